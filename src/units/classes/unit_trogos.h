// The charge tank: a turret vehicle whose rotor turns all the time; in an attack its aim phase
// lasts 8.85 s, over which the four cathode arms tilt out and the rotor spins up, and a third of
// the way in four charge beams light between the muzzle and the arms. Its shot is a beam from
// the muzzle to the impact point.
#pragma once

#include <cstdint>

#include "units/turret_vehicle.h"

namespace kvz {

class UnitTrogos : public TurretVehicle {
 public:
  static constexpr float kAimPhase = 8.85f;
  static constexpr float kFirePhase = 3.0f;

  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;

  // The rotor's extra spin (0 .. 9.625) and the arms' tilt (0 .. 1) at a fraction of an attack
  // phase; both 0 outside the aim and fire phases.
  static float Spin(int32_t phase, float fraction);
  static float Tilt(int32_t phase, float fraction);

  int32_t rotor_node = -1;
  int32_t katoda_nodes[4] = {-1, -1, -1, -1};
  // The running attack has made its charge beams.
  uint8_t beams_started = 0;

 private:
  void StartCharge();
};

}  // namespace kvz
