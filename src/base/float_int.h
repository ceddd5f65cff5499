// Float-to-integer truncation for numbers read from files: toward zero as a C cast, but values
// beyond 32 bits saturate and NaN gives 0 instead of being undefined. FiniteOrZero for float
// fields of a file that are saved again: an infinity or NaN would be written as "inf" / "nan",
// which no reader takes back.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kvz {

inline int32_t TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace kvz
