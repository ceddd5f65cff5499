// Fuzz target of the lens-flare definition: any bytes give at most 32 elements, each with a kind
// 0..4 and an opaque grey colour.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/lens_flares.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::LensFlares flares;
  const int n = kvz::ParseLensFlareDefinition(std::string_view(reinterpret_cast<const char*>(data), size), flares);
  if (n < 0 || n > kvz::kLensFlareCapacity || n != flares.count) std::abort();
  for (int i = 0; i < n; ++i) {
    const kvz::LensFlareElement& e = flares.elements[i];
    const uint32_t grey = e.colour & 0xFFu;
    if (e.kind > 4 || (e.colour >> 24) != 0xFFu || ((e.colour >> 8) & 0xFFu) != grey || ((e.colour >> 16) & 0xFFu) != grey) {
      std::abort();
    }
  }
  return 0;
}
