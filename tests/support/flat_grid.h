// A flat world for tests that need a running grid without cluster files: the drawing switches
// the model drawing reads (material mode, snow, view distance), the vertex-buffer rings of the
// world's batches and point lights on the tiles of the clusters it calls loaded. Its ground, at
// the sea level, is a LevelGround of kFlatWorldHeight (support/level_ground.h).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "support/null_grid.h"

namespace kvz::test {

class FlatGrid : public NullGrid {
 public:
  // Every cluster counts as loaded; no rings until CreateRings.
  FlatGrid();
  ~FlatGrid() override;
  FlatGrid(const FlatGrid&) = delete;
  FlatGrid& operator=(const FlatGrid&) = delete;

  int32_t get_material_mode() override { return materialMode_; }
  float get_detail_distance() override { return materialMode_ != kMaterialOff ? kMaterialDetailDistance : 0.0f; }
  bool get_snow_flag() override { return snow_; }
  uint32_t get_view_distance() override { return viewDistance_; }
  int get_single_texture_ring() override { return singleRing_; }
  int get_two_texture_ring() override { return twoTextureRing_; }
  int get_billboard_ring() override { return singleRing_; }
  const PointLight* const* get_tile_point_lights(int column, int row, int& count) override;
  void add_point_light(PointLight& light) override;
  void remove_point_light(PointLight& light) override;
  void move_point_light(PointLight& light) override;

  // The world's rings as the grid makes them: one buffer of 2000 vertices and 12000 indices per
  // vertex format. Needs a device; false when a ring cannot be made.
  bool CreateRings();
  void DestroyRings();

  void set_material_mode(int32_t mode) { materialMode_ = mode; }
  void set_snow_flag(bool on) { snow_ = on; }
  // Limited to kMinViewDistance..kMaxViewDistance.
  void set_view_distance(uint32_t units);
  // Only the clusters of this inclusive rectangle (cluster indices 0..255) count as loaded.
  void SetLoadedClusters(int x0, int z0, int x1, int z1);
  // The number of tiles a light is registered on (tests).
  int TilesHolding(const PointLight& light) const;

 private:
  bool ClusterLoaded(int column, int row) const;

  int32_t materialMode_ = kMaterialOff;
  bool snow_ = false;
  uint32_t viewDistance_ = 2000;
  int singleRing_ = -1;
  int twoTextureRing_ = -1;
  int clusters_[4] = {0, 0, kGridTilesPerSide / kGridTilesPerCluster - 1, kGridTilesPerSide / kGridTilesPerCluster - 1};
  std::unordered_map<uint32_t, std::vector<const PointLight*>> tileLights_;
};

}  // namespace kvz::test
