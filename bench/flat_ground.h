// The world the model benchmarks draw in: flat ground at the sea level, the world's two vertex
// rings, and point lights that shine on every tile they reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/particle_light.h"
#include "render/renderer.h"
#include "support/level_ground.h"
#include "support/null_grid.h"

namespace kvz::bench {

// Answers the renderer's questions about ground, buffer rings and lights without a real world
// behind it. Lights are kept by address, and each tile query filters them into a scratch list, so
// a light must stay alive until it is removed. The ring getters give usable handles only between a
// successful CreateRings and DestroyRings.
class FlatGround final : public test::NullGrid, public test::LevelGround {
 public:
  FlatGround() : LevelGround(40.0f) {}
  ~FlatGround() override { DestroyRings(); }

  uint32_t get_view_distance() override { return 2000; }
  int get_single_texture_ring() override { return single_; }
  int get_two_texture_ring() override { return two_; }
  int get_billboard_ring() override { return single_; }

  const PointLight* const* get_tile_point_lights(int column, int row, int& count) override {
    found_.clear();
    for (const PointLight* l : lights_) {
      // Tile 1024 starts at world 0, since 1024 * 64 = 65536; x and z are the tile's lower corner.
      const float x = static_cast<float>(column) * 64.0f - 65536.0f, z = static_cast<float>(row) * 64.0f - 65536.0f;
      // One tile of margin covers lights beyond the far edges, as distances are taken from the
      // corner. The test is a box, so a light near its corners may be listed without reaching the
      // tile.
      const float r = l->outer_radius + 64.0f;
      if (std::fabs(l->position.x - x) <= r && std::fabs(l->position.z - z) <= r) found_.push_back(l);
    }
    count = static_cast<int>(found_.size());
    // The array is overwritten by the next query, so callers must use it before asking again.
    return found_.empty() ? nullptr : found_.data();
  }
  void add_point_light(PointLight& light) override {
    light.inner_sq = light.inner_radius * light.inner_radius;
    light.outer_sq = light.outer_radius * light.outer_radius;
    // Radii 10 and 20 give 1 / (400 - 100); equal radii give 0 instead of a division by zero.
    light.falloff = light.outer_sq > light.inner_sq ? 1.0f / (light.outer_sq - light.inner_sq) : 0.0f;
    light.r = static_cast<float>(ArgbRed(light.colour)) / 255.0f;
    light.g = static_cast<float>(ArgbGreen(light.colour)) / 255.0f;
    light.b = static_cast<float>(ArgbBlue(light.colour)) / 255.0f;
    lights_.push_back(&light);
  }
  void remove_point_light(PointLight& light) override { std::erase(lights_, &light); }

  bool CreateRings() {
    namespace gfx = platform::gfx;
    single_ = crCreateBufferRing(1, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1, 2000,
                                 gfx::kPtTriangleList, 12000);
    two_ = crCreateBufferRing(1, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2, 2000, gfx::kPtTriangleList, 12000);
    return single_ >= 0 && two_ >= 0;
  }
  void DestroyRings() {
    if (single_ >= 0) crDestroyBufferRing(single_);
    if (two_ >= 0) crDestroyBufferRing(two_);
    // Resetting to -1 lets the destructor follow an explicit call without releasing a ring twice.
    single_ = two_ = -1;
  }

 private:
  int single_ = -1;
  int two_ = -1;
  std::vector<const PointLight*> lights_;
  std::vector<const PointLight*> found_;
};

}  // namespace kvz::bench
