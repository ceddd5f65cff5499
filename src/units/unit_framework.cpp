// The unit framework as the rules of play and the mission frame reach it: the exit search of a
// throw-away unit of a template's movement family, the attack sequence that plays a shot out,
// and the move-range queries of a unit.
#include <memory>

#include "base/service_seam.h"
#include "entities/bullet.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "units/air_unit.h"
#include "units/infantry_unit.h"
#include "units/land_unit.h"
#include "units/move_grid.h"
#include "units/unit_base.h"
#include "units/unit_services.h"
#include "units/water_unit.h"

namespace kvz {
namespace {

// What the arrival query answers for a cell no way leads into.
constexpr int32_t kNoArrivalDirection = 200;

class UnitFrameworkServices final : public UnitServices {
 public:
  // The exit search of a throw-away unit of the template's movement family, which writes the
  // exit grid the caller reads.
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight,
                    ExitGrid&) override {
    switch (static_cast<MoveKind>(unitTemplate.movementKind)) {
      case MoveKind::Air: {
        AirUnit unit;
        unit.ComputeExits(x, z, &unitTemplate, referenceHeight);
        return;
      }
      case MoveKind::Infantry: {
        InfantryUnit unit;
        unit.ComputeExits(x, z, &unitTemplate, referenceHeight);
        return;
      }
      case MoveKind::SmallWater:
      case MoveKind::Water: {
        WaterUnit unit;
        unit.ComputeExits(x, z, &unitTemplate, referenceHeight);
        return;
      }
      default: {
        LandUnit unit;
        unit.ComputeExits(x, z, &unitTemplate, referenceHeight);
        return;
      }
    }
  }
  void StartAttack(Entity& attacker, Bullet* shot, Entity* target) override {
    if (auto* unit = dynamic_cast<UnitBase*>(&attacker)) {
      unit->StartAttack(shot, target);
      return;
    }
    // Only units play attacks: another shooter's shot goes into flight at once.
    if (shot == nullptr) return;
    shot->SetStartTime(GetEntityServices().GetGameTime());
    GetBulletList().Add(std::unique_ptr<Bullet>(shot));
  }

  void SetWaterMovementFlag(bool on) override { WaterMovementFlag() = on ? 1 : 0; }
  void UseSharedMoveBuffers(Entity& unit) override {
    if (UnitBase* u = AsUnit(unit)) u->UseSharedMoveBuffers();
  }
  void UsePlayerMoveBuffers(Entity& unit) override {
    if (UnitBase* u = AsUnit(unit)) u->UsePlayerMoveBuffers();
  }
  void ComputeMoveRange(Entity& unit) override {
    if (UnitBase* u = AsUnit(unit)) u->ComputeMoveRange();
  }
  void DrawMoveRange(Entity& unit, int32_t texture) override {
    if (UnitBase* u = AsUnit(unit)) u->DrawMoveRange(texture);
  }
  void RTFindTransporters(Entity& unit) override {
    if (UnitBase* u = AsUnit(unit)) u->RTFindTransporters();
  }
  std::unique_ptr<ReachInfo> GetReachInfo(Entity& unit, int32_t x, int32_t z) override {
    UnitBase* u = AsUnit(unit);
    return std::unique_ptr<ReachInfo>(u ? u->GetReachInfo(x, z) : nullptr);
  }
  int32_t GetArrivalDirection(Entity& unit, int32_t x, int32_t z) override {
    UnitBase* u = AsUnit(unit);
    return u ? u->GetArrivalDirection(x, z) : kNoArrivalDirection;
  }

 private:
  static UnitBase* AsUnit(Entity& entity) { return dynamic_cast<UnitBase*>(&entity); }
};

}  // namespace

UnitServices& ProgramUnitFramework() { return ProgramImplementation<UnitFrameworkServices>(); }

}  // namespace kvz
