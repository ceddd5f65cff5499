// The exit search of the placement code on a throw-away unit of the template's movement
// family. See move_grid.h.
#include "game/movement_cost.h"
#include "units/land_unit.h"
#include "units/move_grid.h"

namespace kvz {
namespace {

// The air, water and infantry kinds bring their own exit searches; until they do, every exit
// of every cell stays free on ground the kind can stand on (deep water for ships, a road for
// the others), so that their units are still placed.
void MarkEveryExitFree(const UnitTemplate& t) {
  const int kind = t.movementKind;
  const bool ship = kind == static_cast<int>(MoveKind::SmallWater) || kind == static_cast<int>(MoveKind::Water);
  const uint32_t ground = static_cast<uint32_t>(ship ? TerrainClass::DeepWater : TerrainClass::Road);
  for (uint32_t& cell : GetExitGrid().cells) cell = ExitGrid::kExitBits | (ground << 4);
}

}  // namespace

void ComputeExitsOnThrowAwayUnit(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight) {
  switch (static_cast<MoveKind>(unitTemplate.movementKind)) {
    case MoveKind::Air:
    case MoveKind::Infantry:
    case MoveKind::SmallWater:
    case MoveKind::Water:
      MarkEveryExitFree(unitTemplate);
      return;
    default: {
      LandUnit unit;
      unit.ComputeExits(x, z, &unitTemplate, referenceHeight);
      return;
    }
  }
}

}  // namespace kvz
