// The computer player's unit commands and waits: a unit hands its move or attack to the game
// server like any player's, and the two wait routines read the owner's pending command and the
// unit's busy flag to tell the work-state machine whether the action has started or ended. And
// how far along its group's path a unit gets within its move range.
#include <memory>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "world/grid.h"
#include "net/game_server_services.h"
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/move_path.h"
#include "units/rt_reach.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// Work states the routines name (the tactical AI's table).
constexpr int32_t kStateWaitStart = 76;
constexpr int32_t kStateWaitEnd = 77;
constexpr int32_t kStateActionEnded = 78;
constexpr int32_t kStateInterception = 79;
constexpr int32_t kStateTargetPositionEnd = 45;

// Where a path following unit looks around a point's cell for one it can reach, in this order.
constexpr int kProbeOffsets[17][2] = {{0, 0},   {-2, 2}, {0, 2},  {2, 2},  {-2, 0}, {2, 0},
                                      {-2, -2}, {0, -2}, {2, -2}, {-4, 4}, {-4, 0}, {-4, -4},
                                      {0, 4},   {0, -4}, {4, 4},  {4, 0},  {4, -4}};

// A cell index inside the move grid but off its first row and column.
bool Inside(int32_t i, int32_t j) { return i > 0 && i < kMoveGridSide && j > 0 && j < kMoveGridSide; }

// The move-grid reading of one RTFollowPath call.
class PathProbe {
 public:
  explicit PathProbe(UnitBase& unit)
      : unit_(unit),
        pitch_(unit.GetMoveGridPitch()),
        rest_(BudgetBase(unit, unit.MoveBuffers())),
        infantry_(IsInfantryTypeCode(unit.TypeCode())) {}

  int32_t pitch() const { return pitch_; }
  // The move-grid cell of a path point (grid units).
  void CellOf(const MovePoint& p, int32_t& i, int32_t& j) const {
    int32_t wx = 0, wz = 0;
    Grid::grid_to_world_int(p.x, p.y, wx, wz);
    i = (wx - unit_.state->position[0]) / pitch_ + kMoveGridCentre;
    j = (wz - unit_.state->position[2]) / pitch_ + kMoveGridCentre;
  }
  bool Usable(int32_t i, int32_t j) const {
    if (!Inside(i, j)) return false;
    const int32_t v = BestReach(unit_.MoveBuffers().Cell(i, j), infantry_).reach;
    return v != 0 && v / 10 + rest_ > 0;
  }
  // The first usable cell around (i, j); false when none (or the cell is off the grid).
  bool Probe(int32_t i, int32_t j, int32_t& outI, int32_t& outJ) const {
    if (!Inside(i, j)) return false;
    for (const auto& o : kProbeOffsets) {
      if (Usable(i + o[0], j + o[1])) {
        outI = i + o[0];
        outJ = j + o[1];
        return true;
      }
    }
    return false;
  }
  bool Qualifies(const MovePoint& p) const {
    int32_t i = 0, j = 0, fi = 0, fj = 0;
    CellOf(p, i, j);
    return Probe(i, j, fi, fj);
  }
  // The facing a unit arrives with at a cell.
  int32_t FacingAt(int32_t i, int32_t j) const {
    return (8 - BestReach(unit_.MoveBuffers().Cell(i, j), infantry_).index) % 8;
  }

 private:
  UnitBase& unit_;
  int32_t pitch_;
  int32_t rest_;
  bool infantry_;
};

// The first unit (template category 1) of the list, in list order; null when none.
Entity* FirstUnit(const TAIUnitList* list) {
  if (list == nullptr) return nullptr;
  for (uint16_t i = 0; i < list->count(); ++i) {
    Entity* e = list->get(i);
    if (e != nullptr && e->Category() == kCategoryUnit) return e;
  }
  return nullptr;
}

}  // namespace

int32_t UnitBase::RTCommandMove(int32_t x, int32_t z, int32_t facing) {
  FRPath* path = FindPath(x, z, facing);
  PlayerCommands().ClearCommand(state->owner);
  // A null path goes to the server too: it refuses the move and says so in the command table.
  Server().MoveUnit(this, path, kNoEntity);
  return RTWaitStartUnitAction();
}

int32_t UnitBase::RTCommandMoveToTarget(int32_t x, int32_t z, int32_t facing, Entity* target) {
  FRPath* path = FindPath(x, z, facing);
  PlayerCommands().ClearCommand(state->owner);
  Server().MoveUnit(this, path, target != nullptr ? target->Id() : kNoEntity);
  return RTWaitStartUnitAction();
}

int32_t UnitBase::RTCommandAttack(Entity* target) {
  PlayerCommands().ClearCommand(state->owner);
  Server().AttackUnit(this, target, nullptr);
  return RTWaitStartUnitAction();
}

int32_t UnitBase::RTCommandSpecial() {
  // A plain unit has no special action; the service and scrap units have theirs.
  PlayerCommands().ClearCommand(state->owner);
  RTWaitStartUnitAction();
  return 0;
}

int32_t UnitBase::RTWaitStartUnitAction() {
  LogTai("\n\t\t\t\t\tRTWaitStartUnitAction");
  switch (PlayerCommands().GetCommand(state->owner)) {
    case kCommandNothing:
      LogTai(" -> command_nothink");
      return kStateActionEnded;
    case kCommandStartAttack:
      LogTai(" -> command_start_attack");
      return kStateWaitEnd;
    case kCommandUnnamed:
      return kStateWaitStart;
    case kCommandWorkAction:
      LogTai(" -> work_action");
      return kStateWaitEnd;
    case kCommandStartMove:
      LogTai(" -> command_start_move");
      return kStateWaitStart;
    case kCommandRunMove:
      LogTai(" -> command_run_move");
      return kStateWaitEnd;
    default:
      // A refused move (6) or anything unforeseen is waited for as a running action.
      LogTai(" -> unknown pending command");
      return kStateWaitEnd;
  }
}

int32_t UnitBase::RTWaitEndUnitAction() {
  EntityState& s = *state;
  const bool interceptedMove = PlayerCommands().GetCommand(s.owner) == kCommandRunMove && s.move_intercepted != 0;
  if ((s.flags & kStateBusy) == 0) {
    if (interceptedMove) return kStateInterception;
    PlayerCommands().ClearCommand(s.owner);
    return kStateActionEnded;
  }
  intercepting_enemy = kNoEntity;
  if (interceptedMove) {
    Entity* enemy = FirstUnit(s.attackers.get());
    if (enemy == nullptr) enemy = FirstUnit(s.seen.get());
    if (enemy == nullptr) enemy = FirstUnit(s.heard.get());
    if (enemy != nullptr) intercepting_enemy = enemy->Id();
  }
  return kStateWaitEnd;
}

namespace {

// Aims at the nearest reachable place to a path point's cell (the cell given whatever its range).
void AimAtPoint(UnitBase& unit, const PathProbe& probe, const MovePoint& point) {
  int32_t i = 0, j = 0, k = -1;
  probe.CellOf(point, i, j);
  unit.RTFindAttackPosition(i, j, unit.found_x, unit.found_z, k);
  unit.found_facing = (8 - (k & 7)) % 8;
}

void StayInPlace(UnitBase& unit, const PathProbe& probe) {
  unit.found_x = unit.state->position[0];
  unit.found_z = unit.state->position[2];
  unit.found_facing = probe.FacingAt(kMoveGridCentre, kMoveGridCentre);
}

// Without a reachable point of the group's path: the unit's own next point, or where it stands.
void GoOn(UnitBase& unit, const PathProbe& probe, MovePath* path) {
  if (const MovePoint* next = path != nullptr ? path->GetPoint(unit.path_point_index + 1) : nullptr) {
    LogTai("go to next point");
    ++unit.path_point_index;
    AimAtPoint(unit, probe, *next);
    return;
  }
  LogTai("stating at origin pos");
  StayInPlace(unit, probe);
}

}  // namespace

int32_t UnitBase::RTFollowPath(MovePath* path, int32_t* pointIndex) {
  const PathProbe probe(*this);
  int32_t index = *pointIndex;
  auto point = [path, &index]() { return path != nullptr ? path->GetPoint(index) : nullptr; };
  while (point() != nullptr && !probe.Qualifies(*point())) ++index;
  if (point() == nullptr) {
    *pointIndex = index;
    LogTai("\n no point found -->");
    GoOn(*this, probe, path);
    return kStateTargetPositionEnd;
  }
  ++index;
  int32_t last = -1;
  while (point() != nullptr && probe.Qualifies(*point())) {
    LogTai("\n next point fond");
    last = index;
    ++index;
  }
  *pointIndex = index;
  if (index < path_point_index) {
    // The group lags behind this unit: it never goes back along the path.
    LogTai("\n avoiding backing on path -->");
    GoOn(*this, probe, path);
    return kStateTargetPositionEnd;
  }
  path_point_index = index;
  LogTai("\n tai_last_path_point = %d", index);
  if (last >= 0) {
    LogTai(" next point reachable");
    int32_t i = 0, j = 0, fi = 0, fj = 0;
    probe.CellOf(*path->GetPoint(last), i, j);
    if (probe.Probe(i, j, fi, fj)) {
      LogTai("--> point detected");
      found_x = (fi - kMoveGridCentre) * probe.pitch() + state->position[0];
      found_z = (fj - kMoveGridCentre) * probe.pitch() + state->position[2];
      found_facing = probe.FacingAt(fi, fj);
    }
    return kStateTargetPositionEnd;
  }
  if (const MovePoint* next = point()) {
    AimAtPoint(*this, probe, *next);
    LogTai(" next point not reachable, finding the nearest point ");
    return kStateTargetPositionEnd;
  }
  StayInPlace(*this, probe);
  return kStateTargetPositionEnd;
}

}  // namespace kvz
