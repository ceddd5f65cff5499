// The solar power plant: energy by daylight, weather and temperature.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BSolarPowerPlant : public BuildingBase {
 public:
  void Work(float gameTime) override;
  // Finds "Panel" and "Stlp", then the building base's nodes.
  void BindModelNodes() override;
  // Turns the panel towards the sun and tilts it by the time of day, every 4 s.
  int Update(float gameTime) override;
  int32_t panelNode = -1;
  float lastPanelTurn = 0.0f;
  int32_t standNode = -1;  // "Stlp"
};

// The panel's tilt 0..1 by the time of day: 1 at noon, 0 up to a quarter and from three quarters
// of the day.
float SolarPanelTilt(float timeOfDay, float dayLength);

}  // namespace kvz
