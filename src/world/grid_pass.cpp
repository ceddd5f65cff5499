// The tile pass bits of the route planner, the box-in-front-of-plane test of the visible set.
#include "world/grid.h"

namespace kvz {
namespace {

int WeatherShift(int group) { return group <= 1 ? 0 : group == 2 ? 10 : 20; }

}  // namespace

void TilePassInfo::set_passable(int kind, int value, int weatherGroup) {
  if (kind < 0 || kind > 9 || weatherGroup < 0 || weatherGroup > 3) return;
  const uint32_t bit = 1u << (kind + WeatherShift(weatherGroup));
  pass = (pass & ~bit) | (value ? bit : 0u);
}

int TilePassInfo::is_passable(int kind, int weatherGroup) const {
  if (kind < 0 || kind > 9 || weatherGroup < 0 || weatherGroup > 3) return 0;
  return static_cast<int>(((pass & 0x3FFFFFFFu) >> (kind + WeatherShift(weatherGroup))) & 1u);
}

int BoxInFrontOfPlane(const Plane& plane, float x, float z, float h, float lowY, float highY) {
  const float xs[2] = {x - h, x + h}, zs[2] = {z - h, z + h}, ys[2] = {lowY, highY};
  for (float cx : xs) {
    for (float cy : ys) {
      for (float cz : zs) {
        if (plane.IsInFront(Vector3(cx, cy, cz))) return 1;
      }
    }
  }
  return 0;
}

}  // namespace kvz
