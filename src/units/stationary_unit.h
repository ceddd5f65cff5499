// The base of the units that never move once placed (gun emplacements): the one-time build
// animation when an emplacement is deployed (which also removes the Klaywor that deployed it), a
// beam to the nearest building of the owner's energy net while that animation shows, and the
// energy refill from the owner's stock whenever the emplacement stands near the net.
#pragma once

#include <cstdint>

#include "units/unit_base.h"
#include "world/grid_rays.h"

namespace kvz {

class ConstAnim;

class StationaryUnit : public UnitBase {
 public:
  // Build animation frames per second of game time.
  static constexpr float kBuildFramesPerSecond = 25.0f;
  // The work target is searched again this often while the build animation shows.
  static constexpr float kReaimInterval = 10.0f;

  StationaryUnit();
  ~StationaryUnit() override;

  // Searches the net building the beam points at again (and drops the beam).
  void ResetWorkTarget() override;
  void BuildActionList() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) override;

  // The gun emplacements' frame: while an attack plays, the turret node turns by the pose's
  // turret angle about its rest axis 2, the elevating node by its pitch about rest axis 1 and a
  // gatling spins about rest axis 0 (-1: no such node); then the base's update, whose result it
  // returns.
  int UpdateGunNodes(float gameTime, int32_t turretNode, int32_t pitchNode, int32_t spinNode = -1);

  // The game server asks for the build animation when it creates an emplacement; the next
  // update starts it.
  void RequestBuildAnimation() { build_request = 1; }

  // The "build" model of the template's folder; null without a default model.
  ConstAnim* build_model = nullptr;
  float build_start_time = 0.0f;
  // The energy-net building the beam points at.
  EntityID work_target = kNoEntity;
  RayHandle beam;
  // When the work target is searched again; negative while no time is set.
  float reaim_time = -1.0f;
  uint8_t build_request = 0;

 private:
  bool SeenByLocalTeam() const;
  void CreateBeam();
  void RemoveBeam();
  void RefillEnergy();
};

}  // namespace kvz
