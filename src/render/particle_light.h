// Point lights that particles shine onto the world. The running world grid is the one place that
// keeps them: it registers a light in the light lists of the tiles it covers, where the terrain
// and the model lighting find it.
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

// A dynamic point light. The particle that owns it fills position, radii and colour; the grid
// writes the derived fields when it registers the light and walks the same tile range when it
// removes it again.
struct PointLight {
  Vector3 position;
  float inner_radius = 0.0f;  // the particle's first light value
  float outer_radius = 0.0f;  // the particle's second light value
  uint32_t colour = 0;        // 0x00RRGGBB

  // Written by the grid on registration.
  uint32_t first_column = 0;
  uint32_t first_row = 0;
  uint32_t tiles_per_side = 0;
  float inner_sq = 0.0f;
  float outer_sq = 0.0f;
  float falloff = 0.0f;  // 1 / (outer^2 - inner^2)
  float r = 0.0f;        // colour channels 0..1
  float g = 0.0f;
  float b = 0.0f;
};

// Register and unregister a light with the running grid (RunningGrid, render/world_services.h).
// While no grid runs, lights are kept by their particles only and shine on nothing.
void AddPointLight(PointLight& light);
void RemovePointLight(PointLight& light);
// A registered light moved to `to`: the grid keeps it on its tiles while it covers the same
// ones and registers it again only when it comes to cover others.
void MovePointLight(PointLight& light, const Vector3& to);

}  // namespace kvz
