// The harbour: see b_harbor.h.
#include "buildings/b_harbor.h"

#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "units/cargo_rules.h"

namespace kvz {
namespace {

bool IsShipType(const Entity& unit) {
  const int32_t type = unit.UnitTypeOf();
  return type == kWaterUnit || type == kDeepWaterUnit;
}

}  // namespace

// Judged by movement kind, where the big airport goes by unit type.
bool BHarbor::IsServedInside(const Entity& unit) const { return IsOwnMovementKind(unit); }

bool BHarbor::IsOwnMovementKind(const Entity& unit) const {
  const int32_t kind = unit.unitTemplate ? unit.unitTemplate->movementKind : -1;
  return kind == static_cast<int32_t>(MoveKind::Water) || kind == static_cast<int32_t>(MoveKind::SmallWater);
}

bool BHarbor::IsOwnUnitType(const Entity& unit) const { return IsShipType(unit); }

// Without the big airport's exclusion of ships; space alone decides.
bool BHarbor::CanLoad(const UnitTemplate* cargo) { return FitsCargoSpace(*this, cargo); }

void BHarbor::CollectServiceTargets() {
  // A harbour without energy offers nothing and logs nothing.
  if (state->energyReceived == 0.0f) {
    // Emptied so that CanRecharge, CanRepair and CanUpgrade do not answer from an earlier
    // collection.
    serviceList->clear();
    return;
  }
  CollectFromGrid();
}

void BHarbor::ShipCenter(float out[3]) {
  // A model without the node falls back to the building's own position.
  if (GetNodePosition("ship_center", out)) return;
  for (int i = 0; i < 3; ++i) out[i] = state->floatPosition[i];
}

std::vector<Entity*> BHarbor::NearbyShips() {
  std::vector<Entity*> ships;
  const PlayerRecord* owner = GetGameState().Player(state->owner);
  if (owner == nullptr) return ships;
  float centre[3];
  ShipCenter(centre);
  for (Entity* e = owner->entityList; e != nullptr; e = e->nextOfOwner) {
    // Ships carried by a transport are left out, and so are those inside the harbour if it is
    // their carrier; GridTransports adds its cargo separately.
    if (e->Category() != kCategoryUnit || !IsShipType(*e) || e->state->transpId != kNoEntity) continue;
    const float dx = e->state->floatPosition[0] - centre[0];
    const float dz = e->state->floatPosition[2] - centre[2];
    // Compares squares and ignores height. A ship 36 and 48 away along the two axes gives 1296 +
    // 2304 = 3600, exactly 60, and is no longer at the quay.
    if (dx * dx + dz * dz < kQuayReach * kQuayReach) ships.push_back(e);
  }
  return ships;
}

std::vector<Entity*> BHarbor::GridTransports() {
  // Ships at the quay enter the grid even without cargo space, since the service list is collected
  // from its cells; those inside need cargo space.
  std::vector<Entity*> transports = NearbyShips();
  for (Entity* unit : state->cargo) {
    if (unit != nullptr && unit->state->cargoCapacity > 0 && IsShipType(*unit)) transports.push_back(unit);
  }
  return transports;
}

}  // namespace kvz
