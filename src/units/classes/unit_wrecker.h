// The destroyer: a warship with a gun tower fore and aft, of which the attack's mount follows the
// target, torpedo tubes on four sides against ships, a radar dish that never stops and spray
// from seven nodes while it moves; it sinks with three explosions.
#pragma once

#include <cstdint>

#include "units/water_unit.h"

namespace kvz {

class UnitWrecker : public WaterUnit {
 public:
  UnitWrecker();

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  // The torpedo side (0 .. 3) of a bearing from the bow, and its tube's angle from the hull.
  static int32_t TorpedoSide(float bearing);
  static float TubeAngle(int32_t side);

  int32_t tower1_node = -1;
  int32_t tower2_node = -1;
  int32_t radar_node = -1;
  // The unit type of the running attack's target; -1 for a building.
  int32_t target_kind = -1;

 private:
  void FireTorpedo(const Entity& target);
};

}  // namespace kvz
