// A running grid with nothing on it, for tests, benchmarks and fuzz targets that need one: flat
// ground at height 0, no waves, no material pass, no rings, no point lights and no ambient
// sound. Fakes derive from it and override what they watch or answer.
#pragma once

#include <cstdint>

#include "render/world_services.h"

namespace kvz::test {

class NullGrid : public GridServices {
 public:
  float get_ground_height(float, float) override { return 0.0f; }
  float get_surface_height(float, float) override { return 0.0f; }
  WaveParams get_wave_params() override { return WaveParams{}; }
  int32_t get_material_mode() override { return kMaterialOff; }
  float get_detail_distance() override { return 0.0f; }
  bool get_snow_flag() override { return false; }
  uint32_t get_view_distance() override { return kMinViewDistance; }
  int get_single_texture_ring() override { return -1; }
  int get_two_texture_ring() override { return -1; }
  int get_billboard_ring() override { return -1; }
  const PointLight* const* get_tile_point_lights(int, int, int& count) override {
    count = 0;
    return nullptr;
  }
  void add_point_light(PointLight&) override {}
  void remove_point_light(PointLight&) override {}
  void move_point_light(PointLight& light) override {
    remove_point_light(light);
    add_point_light(light);
  }
  bool get_cluster_sound(int, int, ClusterSound& out) override {
    out = ClusterSound{};
    return false;
  }
  void add_sound_source(int) override {}
};

}  // namespace kvz::test
