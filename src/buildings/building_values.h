// The per-tick values a building keeps in its entity state: the outputs of its work step
// (cleared by the player tick at the start of every tick), the seconds since its previous work
// step, and the energy and water the nets delivered to it for the next step.
#pragma once

#include "entities/entity.h"
#include "entities/entity_state.h"

namespace kvz {

// The values by index: the seven outputs of the step, then the work time and what was received.
enum BuildingValueWord : int {
  kOutputWater = 0,
  kOutputEnergy = 1,
  kOutputSteel = 2,
  kOutputHighSteel = 3,
  kOutputIron = 4,
  kOutputAldinium = 5,
  kWorkTimeWord = 7,
  kEnergyReceivedWord = 8,
  kWaterReceivedWord = 9,
};

inline float& BuildingValueRef(Entity* e, int word) {
  EntityState& s = *e->state;
  switch (word) {
    case kWorkTimeWord: return s.workTime;
    case kEnergyReceivedWord: return s.energyReceived;
    case kWaterReceivedWord: return s.waterReceived;
    default: return s.tickOutput[word];
  }
}
inline float BuildingValue(const Entity* e, int word) { return BuildingValueRef(const_cast<Entity*>(e), word); }
inline void SetBuildingValue(Entity* e, int word, float value) { BuildingValueRef(e, word) = value; }

}  // namespace kvz
