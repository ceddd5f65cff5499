// The windmill: energy by the speed of its rotor, which follows the wind strength; its head
// turns into the wind after a short wait.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BWindmill : public BuildingBase {
 public:
  BWindmill();
  bool CanSwitchOff() override { return false; }
  void Work(float gameTime) override;
  int Update(float gameTime) override;
  void BindModelNodes() override;
  int InitModels() override;

  float energyPerSpeed = 0.0f;
  float lastUpdateTime = -1.0f;
  float headWait = 0.0f;
  uint8_t waitNeeded = 1;
  float headAngle = 0.0f;
  int32_t headNode = -1;  // "Hlavica"
  float rotorAngle = 0.0f;
  float rotorSpeed = 0.0f;
  int32_t rotorNode = -1;  // "Vrtula"
};

}  // namespace kvz
