// While the visible set of a frame is collected, the ground does not change: the ground tests
// then remember each cluster's highest height byte, and a point of a sight line above it needs no
// sample of the ground.
#pragma once

namespace kvz {

class Grid;

// Opens the remembering for `grid` until the guard goes; the heights must not change meanwhile.
class OcclusionWalk {
 public:
  explicit OcclusionWalk(const Grid& grid);
  ~OcclusionWalk();
  OcclusionWalk(const OcclusionWalk&) = delete;
  OcclusionWalk& operator=(const OcclusionWalk&) = delete;
};

}  // namespace kvz
