// The artillery piece: it fires without a line of fire, raises its barrel with the range once
// per attack, recoils, lowers its three pillars while it aims and fires, and turns its radar
// dish all the time.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitPulsar : public TurretVehicle {
 public:
  UnitPulsar() { shotTimePerDistance = 0.01f; }

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  // The barrel's raise for a shot over a distance: tan(d / 500), its argument held below pi / 2
  // so that a far shot cannot raise it without end or turn it negative.
  static float RangeElevation(float distance);

  int32_t gun_tower_node = -1;  // "tower"
  int32_t cannon_node = -1;
  int32_t cannon2_node = -1;
  int32_t pillar_nodes[3] = {-1, -1, -1};  // "pillar", "Pillar2", "Pillar3"
  int32_t radar_node = -1;
  // The barrel has been raised for the running attack (set while turning, cleared when firing).
  uint8_t pitch_raised = 0;
};

}  // namespace kvz
