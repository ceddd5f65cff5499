// The unit framework as the rules of play reach it: the exit search of a throw-away unit of a
// template's movement family, and the attack sequence that plays a shot out.
#include <memory>

#include "entities/bullet.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "units/unit_base.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

// The unit of a movement kind whose exit search stands for the template's: air, infantry,
// water, and land for every other kind.
std::unique_ptr<UnitBase> ExitSearcher(int32_t movementKind) {
  switch (movementKind) {
    case 0:
      return std::make_unique<AirUnit>();
    case 1:
      return std::make_unique<InfantryUnit>();
    case 5:
    case 6:
      return std::make_unique<WaterUnit>();
    default:
      return std::make_unique<LandUnit>();
  }
}

class UnitFrameworkServices final : public UnitServices {
 public:
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight, ExitGrid&) override {
    std::unique_ptr<UnitBase> unit = ExitSearcher(unitTemplate.movementKind);
    unit->ComputeExits(x, z, &unitTemplate, referenceHeight);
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
