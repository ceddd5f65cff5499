// While the visible set of a frame is collected, the ground does not change: the ground tests
// then remember each cluster's highest height byte, and a point of a sight line above it needs no
// sample of the ground; above the highest byte of the whole view a rising sight line is clear.
#pragma once

namespace kvz {

class Grid;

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

}  // namespace kvz
