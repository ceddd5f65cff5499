// The unit framework's stand-in until the movement kinds and the attack sequence are built:
// every exit is free, and a shot goes into flight at once, stamped with the game time, as the
// attack sequence's firing moment will put it there.
#include <memory>

#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "game/movement_cost.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

class UnitStandIn final : public UnitServices {
 public:
  // Every direction of every cell is free, on ground the template's movement kind can stand
  // on: deep water for ships, a road for everything else.
  void ComputeExits(int32_t, int32_t, const UnitTemplate& unitTemplate, float, ExitGrid& grid) override {
    const int kind = unitTemplate.movementKind;
    const bool ship = kind == static_cast<int>(MoveKind::SmallWater) || kind == static_cast<int>(MoveKind::Water);
    const uint32_t ground = static_cast<uint32_t>(ship ? TerrainClass::DeepWater : TerrainClass::Road);
    for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits | (ground << 4);
  }
  void StartAttack(Entity&, Bullet* shot, Entity*) override {
    if (shot == nullptr) return;
    shot->SetStartTime(GetEntityServices().GetGameTime());
    GetBulletList().Add(std::unique_ptr<Bullet>(shot));
  }
};

UnitServices*& Installed() {
  static UnitServices* installed = nullptr;
  return installed;
}

}  // namespace

UnitServices& UnitFramework() {
  static UnitStandIn standIn;
  UnitServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallUnitFramework(UnitServices* units) { Installed() = units; }

}  // namespace kvz
