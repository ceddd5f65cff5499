// What the combat code of the entity framework asks of the unit framework: the exit search of
// a movement kind for a template, and the attack sequence that plays a shot out. The unit
// framework implements them (units/unit_framework.cpp); tests may install their own.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
class Bullet;
class UnitTemplate;
struct ExitGrid;

class UnitServices {
 public:
  virtual ~UnitServices() = default;

  // UnitBase::ComputeExits of a throw-away unit of the template's movement family (air,
  // infantry, water or land) at (x, z) with the reference height: marks in the exit grid the
  // directions in which a unit of the template can leave each cell. The caller has set every
  // cell's exit bits to 0xF.
  virtual void ComputeExits(int32_t x, int32_t z, const UnitTemplate& unitTemplate, float referenceHeight,
                            ExitGrid& grid) = 0;
  // UnitBase::StartAttack: the attacker plays the attack with the shot, which it stamps with
  // the game time of its firing moment and hands to the bullet list (which then owns it). A
  // null shot does nothing.
  virtual void StartAttack(Entity& attacker, Bullet* shot, Entity* target) = 0;
};

UnitServices& UnitFramework();
// Installs another unit framework (not owned; tests); null puts the program's back.
void InstallUnitFramework(UnitServices* units);

}  // namespace kvz
