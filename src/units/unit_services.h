// What the combat code of the entity framework and the mission frame ask of the unit framework:
// the exit search of a movement kind for a template, the attack sequence that plays a shot out,
// and the move-range queries of the selected unit. The unit framework implements them
// (units/unit_framework.cpp); tests may install their own.
#pragma once

#include <cstdint>
#include <memory>

#include "base/service_seam.h"
#include "game/move_buffers.h"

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

  // ------------------------------------------------------------ the mission frame's queries
  // The operations of UnitBase on a unit; an entity that is no unit does nothing and answers
  // as the base class does (no reach, arrival 200). WaterMovementFlag: water rules for the
  // queries between setting and clearing it.
  virtual void SetWaterMovementFlag(bool on) = 0;
  virtual void UseSharedMoveBuffers(Entity& unit) = 0;
  virtual void UsePlayerMoveBuffers(Entity& unit) = 0;
  virtual void ComputeMoveRange(Entity& unit) = 0;
  virtual void DrawMoveRange(Entity& unit, int32_t texture) = 0;
  virtual void RTFindTransporters(Entity& unit) = 0;
  virtual std::unique_ptr<ReachInfo> GetReachInfo(Entity& unit, int32_t x, int32_t z) = 0;
  virtual int32_t GetArrivalDirection(Entity& unit, int32_t x, int32_t z) = 0;
};

inline UnitServices& UnitFramework() { return ServiceSeam<UnitServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallUnitFramework(UnitServices* units) { ServiceSeam<UnitServices>::Install(units); }
// The program's own, which the program's start-up installs.
UnitServices& ProgramUnitFramework();

}  // namespace kvz
