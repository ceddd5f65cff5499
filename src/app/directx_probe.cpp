// The version probe; see directx_probe.h.
#include "app/directx_probe.h"

#include "platform/gfx/device.h"

namespace kvz {

void DetectDirectXVersion(uint32_t& version, uint32_t& platformId) {
  version = platform::gfx::DetectGraphicsVersion();
  platformId = version != 0 ? 2 : 0;
}

}  // namespace kvz
