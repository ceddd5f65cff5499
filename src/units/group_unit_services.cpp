// The group order steps' services over the unit classes: see group_unit_services.h.
#include "units/group_unit_services.h"

#include "base/service_seam.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "net/game_server_services.h"
#include "units/air_unit.h"
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// Answers the group order steps by casting the entity to UnitBase or AirUnit and forwarding the
// question, with a neutral answer or no action when the cast fails. It holds no data of its own:
// path progress, move target, wait byte and air status live in the unit or its state. The short
// range is a mode shared by all units, so a caller turns it on before a range, position or route
// call and off again after it.
class UnitGroupServices final : public GroupUnitServices {
 public:
  int32_t Pitch(Entity& unit) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    return u != nullptr ? u->GetMoveGridPitch() : -1;
  }
  float MinActionFraction(Entity& unit) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    return u != nullptr ? u->min_ap_fraction : 0.0f;
  }
  int32_t PathIndex(Entity& unit) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    return u != nullptr ? u->path_point_index : 0;
  }
  int32_t PathOffset(Entity& unit) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    return u != nullptr ? u->path_points_pending : 0;
  }
  void SetPathProgress(Entity& unit, int32_t index, int32_t offset) override {
    if (UnitBase* u = dynamic_cast<UnitBase*>(&unit)) {
      u->path_point_index = index;
      u->path_points_pending = offset;
    }
  }
  void GetMoveTarget(Entity& unit, int32_t& x, int32_t& z) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    // An entity that is no UnitBase has no stored target and reports the place where it stands.
    x = u != nullptr ? u->found_x : unit.state->position[0];
    z = u != nullptr ? u->found_z : unit.state->position[2];
  }
  void SetMoveTarget(Entity& unit, int32_t x, int32_t z) override {
    if (UnitBase* u = dynamic_cast<UnitBase*>(&unit)) {
      u->found_x = x;
      u->found_z = z;
    }
  }
  void SetWaitByte(Entity& unit, bool on) override { unit.state->move_wait = on ? 1 : 0; }
  bool TakeWaitByte(Entity& unit) override {
    // Read before it is cleared, so one raised byte holds an order for one call only.
    const bool set = unit.state->move_wait != 0;
    unit.state->move_wait = 0;
    return set;
  }
  void SetShortRange(bool on) override { ShortRangeMode() = on; }
  void ComputeMoveRange(Entity& unit) override {
    if (UnitBase* u = dynamic_cast<UnitBase*>(&unit)) u->ComputeMoveRange();
  }
  bool FindPosition(Entity& unit, int32_t column, int32_t row, int32_t& x, int32_t& z, int32_t& facing) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    if (u == nullptr) return false;
    return u->RTFindAttackPosition(column, row, x, z, facing);
  }
  void MoveTo(Entity& unit, int32_t x, int32_t z, int32_t facing, EntityID enter) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    if (u == nullptr) return;
    // The remainder of a negative number is negative in C++, so 8 is added before the second one:
    // facing 3 gives -3, then 5; facing 0 stays 0, and -1 becomes 1.
    FRPath* path = u->FindPath(x, z, ((-facing) % 8 + 8) % 8);
    Server().MoveUnit(u, path, enter);
  }
  bool ReachesTransporter(Entity& unit, Entity& target) override {
    UnitBase* u = dynamic_cast<UnitBase*>(&unit);
    if (u == nullptr) return false;
    // The transporter search follows a fresh move range, so asking this question overwrites what
    // the unit's move buffers held.
    u->ComputeMoveRange();
    u->RTFindTransporters();
    return u->state->transporters != nullptr && u->state->transporters->contains(&target);
  }
  void FindTargetPosition(Entity& unit, Entity& target, int32_t& x, int32_t& z, int32_t& facing) override {
    // The unit's own place and facing are filled in first, so the outputs are set even for an
    // entity that has no position search.
    x = unit.state->position[0];
    z = unit.state->position[2];
    facing = unit.state->facing;
    if (UnitBase* u = dynamic_cast<UnitBase*>(&unit)) u->RTFindTargetPosition(&target, x, z, facing);
  }
  bool CanFireAt(Entity& unit, Entity& target) override {
    if (UnitBase* u = dynamic_cast<UnitBase*>(&unit)) {
      // Short range covers the grid preparation alone. The mode is off afterwards even if the
      // caller had turned it on.
      ShortRangeMode() = true;
      u->PrepareLocalMoveGrid();
      ShortRangeMode() = false;
    }
    // The list is refreshed after the grid, and for an entity without a grid as well; it may still
    // be null, which counts as no target.
    unit.RefreshAttackableList();
    return unit.state->attackable != nullptr && unit.state->attackable->contains(&target);
  }
  bool IsAircraft(Entity& unit) override { return dynamic_cast<AirUnit*>(&unit) != nullptr; }
  bool IsAirborne(const Entity& unit) override {
    const auto* a = dynamic_cast<const AirUnit*>(&unit);
    return a == nullptr || a->air_status == kAirAirborne;
  }
  bool TakeOff(Entity& unit) override {
    AirUnit* a = dynamic_cast<AirUnit*>(&unit);
    // The check comes first, so a refused take-off leaves the aircraft as it was.
    if (a == nullptr || !a->CanTakeOff()) return false;
    a->StartTakeOff();
    return true;
  }
  bool CanLandHere(Entity& unit) override {
    AirUnit* a = dynamic_cast<AirUnit*>(&unit);
    return a != nullptr && a->CanLand();
  }
  void StartLanding(Entity& unit) override {
    if (AirUnit* a = dynamic_cast<AirUnit*>(&unit)) a->StartLanding();
  }
  bool FindLandingSpot(Entity& unit, int32_t& x, int32_t& z, int32_t& facing) override {
    AirUnit* a = dynamic_cast<AirUnit*>(&unit);
    return a != nullptr && a->FindNearestExit(x, z, facing);
  }
  void SetLanded(Entity& unit) override {
    if (AirUnit* a = dynamic_cast<AirUnit*>(&unit)) a->air_status = kAirLanded;
  }
  void ShowLandingGear(Entity& unit, bool on) override { unit.ShowLandingGear(on); }
};

}  // namespace

GroupUnitServices& ProgramGroupUnits() { return ProgramImplementation<UnitGroupServices>(); }

}  // namespace kvz
