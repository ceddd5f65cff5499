// Rounding a size up to a power of two (texture sides, table sizes).
#pragma once

#include <cstdint>

namespace kvz {

// The smallest power of two that is not below n, from 1 (1 for 0 and 1, 4 for 3, 512 for 257).
// Above 2^31 no 32-bit power of two is large enough: 0 then, which callers treat as an error.
uint32_t NextPowerOfTwo(uint32_t n);

}  // namespace kvz
