// The base class of all buildings as far as the entity framework calls it: a building is an
// active attack target and no map object, and offers the operations the game server's entity
// commands and the entity creation start.
#pragma once

#include <cstdint>

#include "economy/economy_services.h"
#include "entities/entity.h"

namespace kvz {

class BuildingBase : public Entity {
 public:
  BuildingBase();

  // Network commands 2-5.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  // Network commands 3, 4 and 5.
  virtual void Dismantle(int32_t cancel);
  virtual void RequestCreator(int32_t argument);
  virtual void ReleaseCreator(int32_t argument);
  // Network command 2: keeps the larger of the stored and the reported progress.
  virtual void SetReportedProgress(float fraction);
  // The model of an upgrade level (1..3).
  void SetUpgradeModel(int32_t level) override;
  // A building put down through the game server with a placement argument.
  virtual void OnPlaced(int32_t placement);

  float reportedProgress = 0.0f;
  // The building state, the frames to wait before the next work step and the last work time,
  // read and written by the player tick.
  BuildingWork work;
};

}  // namespace kvz
