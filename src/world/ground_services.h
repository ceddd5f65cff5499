// What the game asks of the ground of the running mission: ground, surface and wave heights for
// the entities, units and views, and the clusters' ambient sound tables for the ambience. The
// world grid (world/grid.h) implements it and installs itself while it exists; while no mission
// runs there is no ground. What the model drawing reads of the world is the renderer's
// (render/world_services.h).
#pragma once

#include <cstdint>

#include "render/view_lines.h"

namespace kvz {

// The six wave parameters of the running grid: amplitudes, spatial factors, time factors.
struct WaveParams {
  float amplitude[2] = {0.0f, 0.0f};
  float spatial[2] = {0.0f, 0.0f};
  float temporal[2] = {0.0f, 0.0f};
};

class GroundServices {
 public:
  virtual ~GroundServices() = default;
  virtual float get_ground_height(float x, float z) = 0;
  // Ground or water, whichever is higher.
  virtual float get_surface_height(float x, float z) = 0;
  virtual WaveParams get_wave_params() = 0;

  // ------------------------------------------------------------ what the ambience reads
  // The ambient sound table of the cluster holding a 16-unit cell: its isle (99 for open sea),
  // 32 x 32 cells of set numbers (row by row, 255 none) and its sets of eight source indices
  // (0xFFFF-filled). False over no cluster.
  struct ClusterSound {
    int32_t isle = 99;
    const uint8_t* soundMap = nullptr;
    const uint16_t* soundSets = nullptr;
    int32_t soundSetCount = 0;
  };
  virtual bool get_cluster_sound(int cellX, int cellY, ClusterSound& out) = 0;
  // Records the sound manager's environment source `index` on the cells near it.
  virtual void add_sound_source(int index) = 0;
};

// The ground of the running mission, or null while none exists.
GroundServices* RunningGround();
// Installs the running ground (not owned); null when the mission is unloaded.
void SetRunningGround(GroundServices* ground);

// The running ground as the renderer's ground lines follow it: its ground height, 0 while no
// ground runs.
const LineGround& RunningLineGround();

}  // namespace kvz
