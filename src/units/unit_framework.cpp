// The unit framework as the rules of play reach it: the exit search of a throw-away unit of a
// template's movement family, and the attack sequence that plays a shot out.
#include <memory>

#include "entities/bullet.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "units/move_grid.h"
#include "units/unit_base.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

class UnitFrameworkServices final : public UnitServices {
 public:
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight, ExitGrid&) override {
    ComputeExitsOnThrowAwayUnit(x, z, unitTemplate, referenceHeight);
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
};

UnitServices*& Installed() {
  static UnitServices* installed = nullptr;
  return installed;
}

}  // namespace

UnitServices& UnitFramework() {
  static UnitFrameworkServices framework;
  UnitServices* installed = Installed();
  return installed ? *installed : framework;
}

void InstallUnitFramework(UnitServices* units) { Installed() = units; }

}  // namespace kvz
