// The military headquarters: always built at once; its panel turns and its beam lamp follows
// the owner's energy stock.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

// Radians per second the panel turns.
constexpr float kHQPanelTurnSpeed = 2.0f;

class BHQMilitary : public BuildingBase {
 public:
  BHQMilitary();

  bool CanSwitchOff() override { return false; }
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;

  int32_t beamNode = -1;
  int32_t panelNode = -1;
  float panelAngle = 0.0f;
  float lastUpdateTime = -1.0f;
  bool lampOn = false;
};

}  // namespace kvz
