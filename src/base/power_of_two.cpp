// Rounding up to a power of two: see power_of_two.h.
#include "base/power_of_two.h"

namespace kvz {

uint32_t NextPowerOfTwo(uint32_t n) {
  constexpr uint32_t kLargest = 0x80000000u;
  if (n > kLargest) return 0;
  uint32_t power = 1;
  while (power < n) power *= 2;
  return power;
}

}  // namespace kvz
