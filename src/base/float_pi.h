// Pi and two pi as the game computes with them: the single-precision float nearest each. Every
// angle step, wave and turn of the simulation reads these, so that one file's results never
// depend on how many digits another file wrote for the same number.
#pragma once

namespace kvz {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 2.0f * kPi;

}  // namespace kvz
