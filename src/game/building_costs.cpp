// Whether the local player can pay for a building: its cost against the player's stocks; and
// the length a drawn tube route is priced by. Both read only the game state and the grid, so the
// world's overlays below the economy may ask them (declared beside the drawn route in
// economy/economy_services.h).
#include <cmath>

#include "economy/economy_services.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "world/grid.h"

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

float DrawnTubeLength(int player, const DrawnTubeSegment* first) {
  float total = 0.0f;
  for (const DrawnTubeSegment* s = first; s != nullptr; s = s->next) {
    if (s->state != kTubeSegmentBuildable && s->state != kTubeSegmentBlocked) continue;
    float ax = 0.0f, az = 0.0f, bx = 0.0f, bz = 0.0f;
    Grid::tube_cell_centre(s->x0, s->y0, ax, az);
    Grid::tube_cell_centre(s->x1, s->y1, bx, bz);
    const float dx = std::fabs(ax - bx), dz = std::fabs(az - bz);
    const float length = dx <= 0.0001f ? dz : dz <= 0.0001f ? dx : dx * 1.4f;
    // The share is rated over the segment's cells, where the buildings' tube rings lie.
    total += length * Economy().RateTubeSegment(player, s->x0, s->y0, s->x1, s->y1);
  }
  return total;
}

}  // namespace kvz
