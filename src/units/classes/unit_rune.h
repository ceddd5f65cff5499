// The rune: an emplacement whose turret turns without pause at 0.4 radians a game second and
// which offers the player no commands and no panel.
#pragma once

#include <cstdint>

#include "units/stationary_unit.h"

namespace kvz {

class UnitRune : public StationaryUnit {
 public:
  UnitRune();

  void BindModelNodes() override;
  void BuildActionList() override;
  void OpenActionPanel() override;
  int InitModels() override;
  int Update(float gameTime) override;

  int32_t turret_node = -1;
  float last_update = -1.0f;  // game seconds; -1 before the first update
  float turret_angle = 0.0f;
};

}  // namespace kvz
