// What the factories share: production in their work step, queue edits from the unit tab and
// the production panel; the light weapon and airplane factories also smoke while they produce.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

class BFactory : public BuildingBase {
 public:
  void Work(float gameTime) override;
  void OnUnitTabCommand(int32_t actionId, int32_t editType, int32_t index) override;
  void OpenActionPanel() override { OpenProductionPanel(); }
};

// A factory with two smoke nodes that smoke while it produces.
class BSmokingFactory : public BFactory {
 public:
  BSmokingFactory(const char* firstSmoke, const char* secondSmoke);
  void BindModelNodes() override;
  int Update(float gameTime) override;

  uint8_t smokeOn = 0;
  int32_t smokeNodes[2] = {-1, -1};

 private:
  const char* smokeNames_[2];
};

}  // namespace kvz
