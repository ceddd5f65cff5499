// A running grid with nothing on it, for tests, benchmarks and fuzz targets that need one: no
// material pass, no rings and no point lights (the ground is support/level_ground.h). Fakes
// derive from it and override what they watch or answer.
#pragma once

#include <cstdint>

#include "render/world_services.h"

namespace kvz::test {

class NullGrid : public GridServices {
 public:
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
};

}  // namespace kvz::test
