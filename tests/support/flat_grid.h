// A flat world for tests that need a running grid without cluster files: the drawing switches
// the model drawing reads (material mode, snow, view distance), the vertex-buffer rings of the
// world's batches and point lights on the tiles of the clusters it calls loaded. Its ground, at
// the sea level, is a LevelGround of kFlatWorldHeight (support/level_ground.h). All of it lives
// in this header, so that the renderer's tests, which link no support of the higher layers, have
// it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/particle_light.h"
#include "render/renderer.h"
#include "render/world_services.h"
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

// What the flat grid's members share.
namespace flat_grid_detail {

constexpr float kWorldHalf = 65536.0f;
constexpr float kTileSize = 64.0f;
constexpr uint32_t kRingVertices = 2000;
constexpr uint32_t kRingIndices = 12000;

inline uint32_t TileKey(int column, int row) { return static_cast<uint32_t>(column) * kGridTilesPerSide + static_cast<uint32_t>(row); }

// The tile of a world coordinate, limited to the map.
inline int TileOf(float world) {
  const float t = std::floor((world + kWorldHalf) / kTileSize);
  return static_cast<int>(std::clamp(t, 0.0f, static_cast<float>(kGridTilesPerSide - 1)));
}

// The square of tiles a light covers, as the light keeps it: first column, first row and tiles
// per side (0 for a light that covers none).
struct LightRange {
  uint32_t column = 0;
  uint32_t row = 0;
  uint32_t side = 0;
  bool operator==(const LightRange&) const = default;
};

inline LightRange RangeOf(const PointLight& light) {
  const Vector3& p = light.position;
  const float outer = light.outer_radius;
  if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(outer) || outer < 0.0f) return {};
  const int c0 = TileOf(p.x - outer), c1 = TileOf(p.x + outer);
  const int r0 = TileOf(p.z - outer), r1 = TileOf(p.z + outer);
  return {static_cast<uint32_t>(c0), static_cast<uint32_t>(r0), static_cast<uint32_t>(std::max(c1 - c0, r1 - r0) + 1)};
}

inline LightRange StoredRange(const PointLight& light) {
  return {light.first_column, light.first_row, light.tiles_per_side};
}

}  // namespace flat_grid_detail

// ---------------------------------------------------------------- FlatGrid

inline FlatGrid::FlatGrid() = default;

inline FlatGrid::~FlatGrid() {
  DestroyRings();
  if (RunningGrid() == this) SetRunningGrid(nullptr);
}

inline bool FlatGrid::CreateRings() {
  namespace gfx = platform::gfx;
  DestroyRings();
  singleRing_ = crCreateBufferRing(1, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1,
                                   flat_grid_detail::kRingVertices, gfx::kPtTriangleList, flat_grid_detail::kRingIndices);
  twoTextureRing_ = crCreateBufferRing(1, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2, flat_grid_detail::kRingVertices,
                                       gfx::kPtTriangleList, flat_grid_detail::kRingIndices);
  if (singleRing_ < 0 || twoTextureRing_ < 0) {
    DestroyRings();
    return false;
  }
  return true;
}

inline void FlatGrid::DestroyRings() {
  if (singleRing_ >= 0) crDestroyBufferRing(singleRing_);
  if (twoTextureRing_ >= 0) crDestroyBufferRing(twoTextureRing_);
  singleRing_ = -1;
  twoTextureRing_ = -1;
}

inline void FlatGrid::set_view_distance(uint32_t units) {
  viewDistance_ = std::clamp(units, kMinViewDistance, kMaxViewDistance);
}

inline void FlatGrid::SetLoadedClusters(int x0, int z0, int x1, int z1) {
  clusters_[0] = x0;
  clusters_[1] = z0;
  clusters_[2] = x1;
  clusters_[3] = z1;
}

inline bool FlatGrid::ClusterLoaded(int column, int row) const {
  if (column < 0 || row < 0 || column >= kGridTilesPerSide || row >= kGridTilesPerSide) return false;
  const int cx = column / kGridTilesPerCluster, cz = row / kGridTilesPerCluster;
  return cx >= clusters_[0] && cx <= clusters_[2] && cz >= clusters_[1] && cz <= clusters_[3];
}

inline const PointLight* const* FlatGrid::get_tile_point_lights(int column, int row, int& count) {
  count = 0;
  if (!ClusterLoaded(column, row)) return nullptr;
  auto it = tileLights_.find(flat_grid_detail::TileKey(column, row));
  if (it == tileLights_.end() || it->second.empty()) return nullptr;
  count = static_cast<int>(it->second.size());
  return it->second.data();
}

inline void FlatGrid::add_point_light(PointLight& light) {
  remove_point_light(light);
  const float inner = light.inner_radius, outer = light.outer_radius;
  light.inner_sq = inner * inner;
  light.outer_sq = outer * outer;
  // A light without a fading ring (outer at or inside inner) stops at its inner radius.
  light.falloff = light.outer_sq > light.inner_sq ? 1.0f / (light.outer_sq - light.inner_sq) : 0.0f;
  light.r = static_cast<float>(ArgbRed(light.colour)) / 255.0f;
  light.g = static_cast<float>(ArgbGreen(light.colour)) / 255.0f;
  light.b = static_cast<float>(ArgbBlue(light.colour)) / 255.0f;
  // The square the light keeps, which its removal walks again.
  const flat_grid_detail::LightRange range = flat_grid_detail::RangeOf(light);
  light.first_column = range.column;
  light.first_row = range.row;
  light.tiles_per_side = range.side;
  const int c0 = static_cast<int>(range.column), r0 = static_cast<int>(range.row), n = static_cast<int>(range.side);
  for (int row = r0; row < r0 + n && row < kGridTilesPerSide; ++row) {
    for (int column = c0; column < c0 + n && column < kGridTilesPerSide; ++column) {
      if (ClusterLoaded(column, row)) tileLights_[flat_grid_detail::TileKey(column, row)].push_back(&light);
    }
  }
}

inline void FlatGrid::move_point_light(PointLight& light) {
  if (flat_grid_detail::RangeOf(light) == flat_grid_detail::StoredRange(light)) return;
  add_point_light(light);
}

inline void FlatGrid::remove_point_light(PointLight& light) {
  const int n = static_cast<int>(light.tiles_per_side);
  const int c0 = static_cast<int>(light.first_column), r0 = static_cast<int>(light.first_row);
  for (int row = r0; row < r0 + n && row < kGridTilesPerSide; ++row) {
    for (int column = c0; column < c0 + n && column < kGridTilesPerSide; ++column) {
      auto it = tileLights_.find(flat_grid_detail::TileKey(column, row));
      if (it == tileLights_.end()) continue;
      std::erase(it->second, &light);
      if (it->second.empty()) tileLights_.erase(it);
    }
  }
  light.tiles_per_side = 0;
}

inline int FlatGrid::TilesHolding(const PointLight& light) const {
  int n = 0;
  for (const auto& [key, lights] : tileLights_) n += static_cast<int>(std::count(lights.begin(), lights.end(), &light));
  return n;
}

}  // namespace kvz::test
