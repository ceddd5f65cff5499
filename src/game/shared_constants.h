// Mathematical and world constants shared by the game code, as the single-precision values the
// game's arithmetic uses (pi is the float 3.1415927 in every formula).
#pragma once

#include <cstdint>

namespace kvz {

constexpr float kPiF = 3.1415927f;
constexpr float kTwoThirdsPiF = 2.0943952f;     // 2 pi / 3
constexpr float kMinusSqrtHalfF = -0.70710677f;  // -sqrt(1/2)
constexpr float k1_25SquaredF = 1.5625f;         // 1.25 x 1.25
constexpr float k1_25TimesTwoF = 2.5f;           // 1.25 x 2
constexpr float kMinusHalfPiF = -1.5707964f;     // pi / -2
constexpr float kHalfPiF = 1.5707964f;           // pi / 2
constexpr float kClusterWorldSize = 512.0f;      // 64 grid units x 8
constexpr float kHalfClusterWorldSize = 256.0f;  // 64 x 4
constexpr float kWorldExtent = 131072.0f;        // 64 x 2048, each horizontal axis
constexpr float kWorldHalfExtent = 65536.0f;     // world coordinates -65536..65535 -> 0..131072
constexpr int32_t kWorldExtentInt = 131072;
constexpr float kClusterDiagonal = 90.509697f;   // 64 x 1.414214 (not exactly 64 sqrt 2)
constexpr float kDegToRadF = 0.017453292f;       // pi / 180
constexpr float kTwoDegToRadF = 0.034906585f;    // 2 x (pi / 180)

}  // namespace kvz
