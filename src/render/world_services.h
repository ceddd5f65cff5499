// What the model drawing reads of the world grid of the running mission: the world material
// mode, detail and view distances, the snow flag, the vertex-buffer rings of the world's batches
// and the point lights kept on the tiles. The world grid (world/grid.h) implements it and
// installs itself while it exists; while no mission runs there is no grid. The ground's heights
// and the ambience are the game's (world/ground_services.h).
#pragma once

#include <cstdint>

namespace kvz {

struct PointLight;

// Tiles are 64 world units: column (x) and row (z) 0..2047, (world + 65536) >> 6.
constexpr int kGridTilesPerSide = 2048;
constexpr int kGridTilesPerCluster = 8;  // per side
// The view distance's limits in world units.
constexpr uint32_t kMinViewDistance = 500;
constexpr uint32_t kMaxViewDistance = 4000;
// The detail distance while a world material mode is on.
constexpr float kMaterialDetailDistance = 140.0f;

// World material modes: the second drawing pass of models and terrain.
enum WorldMaterialMode : int32_t {
  kMaterialOff = 0,
  kMaterialDetail = 1,     // detail textures
  kMaterialBumpEnv = 2,    // bump-mapped environment
  kMaterialFourth = 3,     // a fourth set-up choice that draws no second pass
};

class GridServices {
 public:
  virtual ~GridServices() = default;
  virtual int32_t get_material_mode() = 0;
  // 140 while a material mode is on, 0 when off.
  virtual float get_detail_distance() = 0;
  // Set while snow textures are shown.
  virtual bool get_snow_flag() = 0;
  // World units, kMinViewDistance..kMaxViewDistance.
  virtual uint32_t get_view_distance() = 0;
  // Vertex-buffer rings (-1 none): position, colour, specular and one texture set (the world's
  // single-texture batches); position, colour and two texture sets; and the ring the sorted
  // transparent meshes stream through.
  virtual int get_single_texture_ring() = 0;
  virtual int get_two_texture_ring() = 0;
  virtual int get_billboard_ring() = 0;
  // The point lights registered on a tile: null (count 0) outside the map or where no cluster is
  // loaded.
  virtual const PointLight* const* get_tile_point_lights(int column, int row, int& count) = 0;
  // Registers a light on every tile within its outer radius (writing its derived fields), and
  // takes it off them again.
  virtual void add_point_light(PointLight& light) = 0;
  virtual void remove_point_light(PointLight& light) = 0;
  // A registered light whose position changed: a grid that can tell keeps it where it is when it
  // covers the same tiles as before (they read its position when they light themselves); else
  // it is taken off its tiles and registered again.
  virtual void move_point_light(PointLight& light) = 0;
};

// The grid of the running mission, or null while none exists.
GridServices* RunningGrid();
// Installs the running grid (not owned); null when the mission is unloaded. Point lights of
// particles (AddPointLight, RemovePointLight, render/particle_light.h) go to the running grid.
void SetRunningGrid(GridServices* grid);

}  // namespace kvz
