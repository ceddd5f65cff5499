// The headless renderer: see headless_renderer.h.
#include "render/headless_renderer.h"

#include "platform/gfx/backend.h"
#include "render/renderer.h"

namespace kvz {

// Takes the driver list from the same description the recording back end was made with and uses
// the first driver's first device. The emptiness test must precede both front() calls. A later
// failure leaves the new back end and driver list installed.
bool StartHeadlessRenderer(int width, int height) {
  const platform::gfx::DeviceDescription description = platform::gfx::DefaultDeviceDescription();
  auto backend = platform::gfx::CreateRecordingBackend(description);
  backend->SetRecording(false);
  platform::gfx::SetCurrentBackend(backend);
  CrContext& c = Cr();
  c.drivers = crDriverListOf(description);
  if (c.drivers.empty() || c.drivers.front().devices.empty()) return false;
  const CrDriverInfo& driver = c.drivers.front();
  if (crSelectDevice(&driver, &driver.devices.front()) != 0) return false;
  if (crCreateDevice(width, height, 32, 24, 8, 0, 1) != 0) return false;
  c.crTextureDepth = 32;
  return true;
}

}  // namespace kvz
