// Particle lights go to the tiles of the running world grid.
#include "render/particle_light.h"

#include "render/world_services.h"

namespace kvz {

void AddPointLight(PointLight& light) {
  if (GridServices* grid = RunningGrid()) grid->add_point_light(light);
}

void RemovePointLight(PointLight& light) {
  if (GridServices* grid = RunningGrid()) grid->remove_point_light(light);
}

void MovePointLight(PointLight& light, const Vector3& to) {
  light.position = to;
  if (GridServices* grid = RunningGrid()) grid->move_point_light(light);
}

}  // namespace kvz
