// The carrier: a ship that carries aircraft and, about once a second of game time, repairs,
// recharges and upgrades them from its own energy (repair first, upgrade last).
#pragma once

#include <cstdint>

#include "units/water_unit.h"

namespace kvz {

class UnitTitan : public WaterUnit {
 public:
  UnitTitan();

  int Update(float gameTime) override;
  bool CanLoad(const UnitTemplate* cargo) override;
  // One act each, paid from the carrier's energy and never more than it can pay or the target
  // misses; a request of -1 (an act replayed without its amount) gives nothing.
  void Recharge(EntityID target, int32_t amount) override;
  void Repair(EntityID target, int32_t amount) override;
  void Upgrade(EntityID target, int32_t amount) override;

  int32_t GetAffordableRecharge(const Entity& target) const;
  int32_t GetAffordableRepair(const Entity& target) const;
  int32_t GetAffordableUpgradeLevels(const Entity& target) const;

  // The game time of the last service step, -1 before the first update.
  float last_service_time = -1.0f;
};

}  // namespace kvz
