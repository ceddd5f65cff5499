// What the entity services ask of the world grid of the running mission: ground, surface and
// wave heights. The grid implements it; while no mission runs there is no grid.
#pragma once

namespace kvz {

// The six wave parameters of the running grid: amplitudes, spatial factors, time factors.
struct WaveParams {
  float amplitude[2] = {0.0f, 0.0f};
  float spatial[2] = {0.0f, 0.0f};
  float temporal[2] = {0.0f, 0.0f};
};

class GridServices {
 public:
  virtual ~GridServices() = default;
  virtual float get_ground_height(float x, float z) = 0;
  // Ground or water, whichever is higher.
  virtual float get_surface_height(float x, float z) = 0;
  virtual WaveParams get_wave_params() = 0;
};

// The grid of the running mission, or null while none exists.
GridServices* RunningGrid();
// Installs the running grid (not owned); null when the mission is unloaded.
void SetRunningGrid(GridServices* grid);

}  // namespace kvz
