// The cruiser: a warship with two gun towers fore and two aft, of which the attack's mount
// follows ships, and vertical rocket launchers against aircraft and everything on land; it sinks
// with five explosions.
#pragma once

#include <cstdint>

#include "units/water_unit.h"

namespace kvz {

class UnitZenit : public WaterUnit {
 public:
  UnitZenit();

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  int32_t tower_nodes[4] = {-1, -1, -1, -1};  // "TOWER_1" .. "TOWER_4"
  // The unit type of the running attack's target when it is an aircraft or a ship; -1 for
  // anything on land (buildings, ground units, emplacements).
  int32_t target_kind = -1;

 private:
  void FireRocket(const Entity& target);
};

}  // namespace kvz
