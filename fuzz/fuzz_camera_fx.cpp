// Fuzz target of the .cfx camera-effect reader: any bytes parse or are refused with an error
// text, and every step read has a known kind, destination and codes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mission/camera_fx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kvz::CameraFXStep> steps;
  std::string error;
  const bool ok = kvz::ParseCameraEffect(std::string_view(reinterpret_cast<const char*>(data), size), steps, error);
  if (!ok && (error.empty() || !steps.empty())) std::abort();
  for (const kvz::CameraFXStep& s : steps) {
    if (s.kind < 0 || s.kind > 1 || s.destination < 0 || s.destination > 3 || s.directionCode < 0 ||
        s.directionCode > 6 || s.yawCode < 0 || s.yawCode > 6) {
      std::abort();
    }
  }
  return 0;
}
