// Fuzz target of the spawn-point files: any bytes read or are refused with an error text, and a
// file that reads is written back to a text that reads to the same spawn point (the delays are
// written with six decimals, so they are not compared).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mission/spawn_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::SpawnPoint point;
  std::string error;
  if (!kvz::ParseSpawnPoint(std::string_view(reinterpret_cast<const char*>(data), size), point, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  kvz::SpawnPoint again;
  if (!kvz::ParseSpawnPoint(kvz::SpawnPointText(point), again, error)) std::abort();
  if (again.player != point.player || again.minCount != point.minCount || again.maxCount != point.maxCount ||
      again.ground != point.ground || again.active != point.active || again.units != point.units) {
    std::abort();
  }
  return 0;
}
