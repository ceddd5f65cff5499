// The unit framework as the entity framework reaches it: the exit searches of the movement
// kinds, and, until the attack sequence is built, a shot that goes into flight at once, stamped
// with the game time, as the attack sequence's firing moment will put it there.
#include <memory>

#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "units/move_grid.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

class UnitStandIn final : public UnitServices {
 public:
  // The exit search of the template's movement kind, which writes the exit grid the caller
  // reads.
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight,
                    ExitGrid&) override {
    ComputeExitsOnThrowAwayUnit(x, z, unitTemplate, referenceHeight);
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
