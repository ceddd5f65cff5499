// While the visible set of a frame is collected, the ground does not change: the ground tests
// then remember each cluster's highest height byte, and a point of a sight line above it needs no
// sample of the ground; above the highest byte of the whole view a rising sight line is clear.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/float_int.h"
#include "world/grid.h"

namespace kvz {

// Opens the remembering for `grid` until the guard goes; the heights must not change meanwhile.
class OcclusionWalk {
 public:
  explicit OcclusionWalk(const Grid& grid);
  // As above, and the clusters of the square of clusters cx - n .. cx + n by cy - n .. cy + n
  // (those inside the world) are its area: a sight line inside it that rises above the area's
  // highest byte stays clear from there on.
  OcclusionWalk(const Grid& grid, int cx, int cy, int n);
  ~OcclusionWalk();
  OcclusionWalk(const OcclusionWalk&) = delete;
  OcclusionWalk& operator=(const OcclusionWalk&) = delete;
};

// The sight test's sample counts, inline: the visible set's walk takes them again for the kept
// tests of a moving eye, a few thousand a frame.
inline int32_t Grid::sight_samples(float dx, float dy, float& length) {
  if (dx * dx + dy * dy < 1.0f) return 0;
  length = std::sqrt(dx * dx + dy * dy);
  return std::clamp(TruncToInt(length / 8.0f + 0.9999f), 1, 1 << 20);
}

inline float Grid::sight_samples_room(int32_t count, float length) {
  // The count stays while the length does not cross 8 (count - 0.9999) or 8 (count + 0.0001);
  // the length changes by no more than the end's move.
  const float lowest = 8.0f * (static_cast<float>(count) - 0.9999f), highest = 8.0f * (static_cast<float>(count) + 0.0001f);
  const float room = std::min({length - lowest, highest - length, length - 2.0f}) - 0.01f;
  return count < (1 << 20) ? room : -1.0f;
}

}  // namespace kvz
