// Level ground for tests, benchmarks and fuzz targets that need a running ground: one height
// for the ground and the surface, no waves and no ambient sound. Fakes derive from it and
// override what they answer.
#pragma once

#include "world/ground_services.h"

namespace kvz::test {

// The height of the flat test world (support/flat_grid.h): its ground lies at the sea level.
constexpr float kFlatWorldHeight = 40.0f;

class LevelGround : public GroundServices {
 public:
  explicit LevelGround(float height = 0.0f) : height_(height) {}
  ~LevelGround() override {
    if (RunningGround() == this) SetRunningGround(nullptr);
  }
  LevelGround(const LevelGround&) = delete;
  LevelGround& operator=(const LevelGround&) = delete;

  float get_ground_height(float, float) override { return height_; }
  float get_surface_height(float, float) override { return height_; }
  WaveParams get_wave_params() override { return WaveParams{}; }
  bool get_cluster_sound(int, int, ClusterSound& out) override {
    out = ClusterSound{};
    return false;
  }
  void add_sound_source(int) override {}

 private:
  float height_;
};

}  // namespace kvz::test
