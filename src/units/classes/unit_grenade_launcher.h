// The grenadier: a foot soldier who also lays mines ("ua_setmine") next to himself at a fixed
// cost in action points and energy, and whose panel opens at the screen's origin.
#pragma once

#include "units/infantry_unit.h"

namespace kvz {

class UnitGrenadeLauncher : public InfantryUnit {
 public:
  UnitGrenadeLauncher() { shotTimePerDistance = 0.02f; }

  void ExecuteAction(int32_t actionId) override;
  void BuildActionList() override;
  void OpenActionPanel() override;

  // Lays a "_mine" of the soldier's owner at the nearest place a mine can stand, and pays for it;
  // nothing happens (and nothing is paid) when he cannot pay, sits in a transport, or no place
  // is found.
  void LayMine();
  // The other computers of a network game charge the soldier what laying the mine cost.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  static constexpr int32_t kLayMineNetCommand = 8;

 private:
  void PayForMine();
};

}  // namespace kvz
