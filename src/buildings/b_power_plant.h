// The power plant: burns aldinium from the stock into energy for the energy net.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"
#include "world/grid_rays.h"

namespace kvz {

// Beam nodes of the power plant: the centre, then the four ends.
constexpr int kPowerPlantBeams = 4;

class BPowerPlant : public BuildingBase {
 public:
  ~BPowerPlant() override;
  void Work(float gameTime) override;
  // Finds "beam_center" and "beam_00" .. "beam_03", then the building base's nodes.
  void BindModelNodes() override;
  void ReleaseModelEffects() override;
  void Destroy(float seconds) override;
  // Its four beams stand while it is completed, switched on and joined to the headquarters.
  int Update(float gameTime) override;
  void AddBeams();
  void RemoveBeams();

  uint8_t beamsOn = 0;
  int32_t beamCenterNode = -1;
  int32_t beamNodes[kPowerPlantBeams] = {-1, -1, -1, -1};
  RayHandle beams[kPowerPlantBeams] = {};
};

}  // namespace kvz
