// The per-tick values a building keeps in its entity state's building words: the outputs of its
// work step (cleared by the player tick at the start of every tick), the seconds since its
// previous work step, and the energy and water the nets delivered to it for the next step.
#pragma once

#include <bit>
#include <cstdint>

#include "entities/entity.h"
#include "entities/entity_state.h"

namespace kvz {

// Word indices of EntityState::buildingValues (floats kept as their bits).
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

inline float BuildingValue(const Entity* e, int word) {
  return std::bit_cast<float>(e->state->buildingValues[word]);
}
inline void SetBuildingValue(Entity* e, int word, float value) {
  e->state->buildingValues[word] = std::bit_cast<int32_t>(value);
}

}  // namespace kvz
