// The work states of one unit, the working unit of the AI: its range search, its fight
// positions, the choice of its action, the orders and the waits. Each state calls one tactical
// routine of the unit and takes its answer as the next state; a unit that is gone ends its work
// and the group is dispatched again.
#include <algorithm>
#include <typeinfo>

#include "ai/ait.h"
#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// Action kinds the tactical routines leave in a unit.
enum ActionKind : int32_t {
  // The values double as steps of WSUnitExecuteAction1Execution, which rewrites tactical_state as
  // it goes: 2 becomes 0, 3 becomes 5 and 4 becomes 6.
  kTacticNone = 0,
  kTacticNothing = 1,
  kTacticMove = 2,
  kTacticMoveAttack = 3,
  kTacticMoveSpecial = 4,
  kTacticAttack = 5,
  kTacticSpecial = 6,
};

// The working unit is looked up on every frame it waits: the cast of the last entity found is
// kept with its class, which alone decides it.
UnitBase* FindLivingUnit(EntityID id) {
  // The table is asked on each call, so an id it no longer holds gives null before the kept cast
  // is looked at.
  Entity* entity = GetEntityTable().FindEntity(id);
  if (entity == nullptr) return nullptr;
  struct LastCast {
    const Entity* entity = nullptr;
    const std::type_info* type = nullptr;
    UnitBase* unit = nullptr;
  };
  thread_local LastCast last;
  const std::type_info* type = &typeid(*entity);
  // An address can be reused by an entity of another class, so the pointer alone does not prove
  // the kept cast right; pointer and dynamic type together do. A failed cast is kept too, as null.
  if (entity != last.entity || type != last.type) last = {entity, type, dynamic_cast<UnitBase*>(entity)};
  return last.unit;
}

TAIUnitList* MemberList(TAIGroup* group) { return group != nullptr ? group->units.get() : nullptr; }
TAIUnitList* DangerList(TAIGroup* group) { return group != nullptr ? group->dangerList.get() : nullptr; }

// Attacks the unit can still pay: 0 when either cost per attack is 0.
int32_t AttacksLeft(const EntityState& s) {
  // The zero test also guards the divisions below. With 10 action points at 4 per attack and 9
  // energy at 3, the answer is min(2, 3) = 2.
  if (s.actionPointsPerAttack == 0 || s.energyPerAttack == 0) return 0;
  return std::min(s.actionPoints / s.actionPointsPerAttack, s.energy / s.energyPerAttack);
}

}  // namespace

// ---------------------------------------------------------------- fight

int32_t AIT::WSUnitFightDefendRunExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\tWSUnitFightDefendRunExecution ( working unit : %s )", unit->TemplateName());
  // 48 is pushed as the state to come back to, for a later PopState to take. If the push fails,
  // the answer is kStateGroupEnd and the routine is not started without a way back.
  if (!PushState(48)) return kStateGroupEnd;
  return unit->RTComputeDefendFightPositionsStart(MemberList(currentGroup), DangerList(currentGroup));
}

int32_t AIT::WSUnitGetTargetPosEndExecution() {
  // The unit is needed for the log line alone here, so the stacked state is popped even when the
  // unit is gone.
  if (UnitBase* unit = FindLivingUnit(workingUnit))
    LogTai("\n\t\t\t\tWSUnitGetTargetPosEndExecution ( working unit : %s )", unit->TemplateName());
  int32_t state = 0;
  PopState(state);
  return state;
}

int32_t AIT::WSUnitFindEnemyExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\tWSUnitFindEnemyExecution( working unit : %s )", unit->TemplateName());
  TAIGroup* enemy = currentGroup != nullptr ? currentGroup->enemyGroup : nullptr;
  return unit->RTFindNearestUnit(MemberList(enemy));
}

int32_t AIT::WSUnitChooseDefendActionExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  const EntityState& s = *unit->state;
  // The test uses maxActionPoints, not the points left: a unit with cost 4, maximum 10 and 0 left
  // still gets the fight choice. A cost of 0, or one above the maximum, leads to the non-fight
  // choice.
  if (s.actionPointsPerAttack != 0 && s.actionPointsPerAttack <= s.maxActionPoints) {
    LogTai("\n\t\t\t\tWSUnitChooseDefendFightActionExecution ( working unit : %s )", unit->TemplateName());
    return unit->RTChooseDefendFightAction(DangerList(currentGroup));
  }
  LogTai("\n\t\t\t\tWSUnitChooseDefendNonFightActionExecution ( working unit : %s )", unit->TemplateName());
  return unit->RTChooseDefendNonFightAction(DangerList(currentGroup));
}

// Carries out one step of the chosen action per call and leaves the following step in
// tactical_state. For a unit that is found the answer is 76, except for 77 when the target list
// turns out to hold no existing entity.
int32_t AIT::WSUnitExecuteAction1Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\tWSUnitExecuteAction1Execution ( working unit : %s )", unit->TemplateName());
  const int32_t attacks = AttacksLeft(*unit->state);
  TAIUnitList* targets = unit->target_list.get();
  switch (unit->tactical_state) {
    case kTacticNone:
      GetPlayerCommandTable().ClearCommand(unit->Owner());
      break;
    case kTacticNothing:
      break;
    case kTacticMove:
      LogTai(" move ");
      unit->tactical_state = kTacticNone;
      unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
      break;
    case kTacticMoveAttack: {
      // get(0) can be null although the list has entries, so a filled list is no proof of a
      // target. The move is dropped as well in that case.
      Entity* target = targets != nullptr && targets->count() != 0 ? targets->get(0) : nullptr;
      if (target == nullptr) {
        LogTai("attack on nonexist target");
        unit->tactical_state = kTacticNone;
        break;
      }
      LogTai(" move_attack on %s", target->TemplateName());
      // The move goes out now; the next call finds kTacticAttack and starts on the same target
      // list.
      unit->tactical_state = kTacticAttack;
      unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
      break;
    }
    case kTacticMoveSpecial:
      LogTai(" move_spec ");
      GetPlayerCommandTable().ClearCommand(unit->Owner());
      unit->tactical_state = kTacticSpecial;
      unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
      break;
    case kTacticAttack: {
      LogTai("\n attacks_count %s = %d", unit->TemplateName(), attacks);
      if (targets == nullptr || targets->count() == 0 || attacks == 0) {
        unit->tactical_state = kTacticNone;
        break;
      }
      // Null entries are dropped from the front until an existing target leads the list. The count
      // is tested first, so an emptied list is not read.
      while (targets->count() != 0 && targets->get(0) == nullptr) {
        targets->remove_at(0);
        LogTai("\n  enemy from target list doesn't exist ");
      }
      if (targets->count() == 0) {
        LogTai("\n  no enemy from target list exist ");
        unit->tactical_state = kTacticNone;
        return 77;
      }
      Entity* target = targets->get(0);
      const int32_t remaining = targets->get_value(0);
      LogTai("\n  attack on %s, remainig attacks : %d", target->TemplateName(), remaining - 1);
      // The value counts the attacks still planned on this target. With 2, two calls attack and
      // store 1, then 0; a third call removes the entry without an attack, and the one after that
      // turns to the next target.
      if (remaining != 0) {
        targets->set_value(0, remaining - 1);
        unit->RTCommandAttack(target);
      } else {
        targets->remove_at(0);
      }
      break;
    }
    case kTacticSpecial:
      LogTai(" spec ");
      GetPlayerCommandTable().ClearCommand(unit->Owner());
      // A nonzero answer keeps kTacticSpecial, so the next call gives the special order again;
      // zero ends the action.
      unit->tactical_state = unit->RTCommandSpecial() != 0 ? kTacticSpecial : kTacticNone;
      break;
    default:
      break;
  }
  return 76;
}

int32_t AIT::WSUnitFightDefendRun2Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\tWSUnitFightDefendRun2Execution ( working unit : %s )", unit->TemplateName());
  if (!PushState(48)) return kStateGroupEnd;
  return unit->RTComputeDefendFightPositionsStart(MemberList(currentGroup), DangerList(currentGroup));
}

// ---------------------------------------------------------------- range search and fill

int32_t AIT::WSLowFindRangeStartExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\t\tWSLowFindRangeStartExecution ( working unit : %s )", unit->TemplateName());
  return unit->RTFindRangeStart();
}

int32_t AIT::WSLowFindRangeRun1Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  return unit != nullptr ? unit->RTFindRangeRun1() : WorkingUnitGone();
}

int32_t AIT::WSLowFindRangeRun2Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  return unit != nullptr ? unit->RTFindRangeRun2() : WorkingUnitGone();
}

int32_t AIT::WSLowFindRangeEndExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  // The check comes before the pop, so for a gone unit the stacked state is not taken here.
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\t\tWSLowFindRangeEndExecution ( working unit : %s )", unit->TemplateName());
  int32_t state = 0;
  PopState(state);
  return state;
}

int32_t AIT::WSLowFRFillStartExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  LogTai("\n\t\t\t\t\tWSLowFRFillStartExecution ( working unit : %s )", unit->TemplateName());
  return unit->RTFRFillStart();
}

int32_t AIT::WSLowFRFillRun1Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  return unit != nullptr ? unit->RTFillRun1() : WorkingUnitGone();
}

int32_t AIT::WSLowFRFillRun2Execution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  return unit != nullptr ? unit->RTFRFillRun2() : WorkingUnitGone();
}

int32_t AIT::WSLowComputeAttackFightPositionsRunExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  // The danger list goes first here, while RTComputeDefendFightPositionsStart takes the members
  // first. Both have the same type, so the compiler would not report a swap.
  return unit->RTComputeAttackFightPositionsRun(DangerList(currentGroup), MemberList(currentGroup));
}

int32_t AIT::WSLowComputeDefendFightPositionsRunExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit == nullptr) return WorkingUnitGone();
  return unit->RTComputeDefendFightPositionsRun(DangerList(currentGroup), MemberList(currentGroup));
}

int32_t AIT::WSLowReturnExecution() {
  // The unit itself is not used, but its existence decides between WorkingUnitGone and the return
  // to the stacked state.
  if (FindLivingUnit(workingUnit) == nullptr) return WorkingUnitGone();
  int32_t state = 0;
  PopState(state);
  return state;
}

// ---------------------------------------------------------------- waits

int32_t AIT::WSUnitWaitStartActionExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  return unit != nullptr ? unit->RTWaitStartUnitAction() : WorkingUnitGone();
}

int32_t AIT::WSUnitWaitEndActionExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  // A gone unit answers 78 here and not through WorkingUnitGone as in the start wait.
  return unit != nullptr ? unit->RTWaitEndUnitAction() : 78;
}

int32_t AIT::WaitEndActionExecution() {
  UnitBase* unit = FindLivingUnit(workingUnit);
  if (unit != nullptr) {
    LogTai("\n\t\t\t\t\tWaitEndActionExecution ( %s )", unit->TemplateName());
    // 49 is returned for as long as tactical_state still names a step; the stacked state is popped
    // once it is kTacticNone. A gone unit skips this test and goes straight to the pop.
    if (unit->tactical_state != kTacticNone) return 49;
  }
  int32_t state = 0;
  PopState(state);
  return state;
}

}  // namespace kvz
