// Whether the local player can pay for a building: its cost against the player's stocks.
#include "economy/economy_services.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz {

bool CanAffordBuilding(const UnitTemplate* unitTemplate) {
  const PlayerRecord* player = GetGameState().LocalPlayer();
  if (unitTemplate == nullptr || player == nullptr) return false;
  const TimeCost& cost = unitTemplate->buildCost;
  const struct {
    int32_t cost;
    ResourceKind stock;
  } needs[] = {{cost.energy, kResourceEnergy},
               {cost.highSteel, kResourceHighSteel},
               {cost.steel, kResourceSteel},
               {cost.water, kResourceWater}};
  for (const auto& need : needs) {
    if (static_cast<float>(need.cost) > player->stocks[need.stock]) return false;
  }
  return true;
}

}  // namespace kvz
