// The computer player's work-state machine: one handler per work state, each doing one step and
// naming the next state; the isle pass, the firing buildings, the group dispatch by status, the
// moving group, the group fight and the reaction to an interception; the return-state stack and
// the end of the player's turn. The unit states are in ait_unit_states.cpp.
#include <cstdarg>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "net/game_server_services.h"
#include "units/unit_base.h"

namespace kvz {

namespace {

// Whether a work state has a handler: states 1..79 but those that the machine never enters and
// those whose step does nothing.
bool HasStateHandler(int32_t state) {
  // RunState returns a state refused here unchanged, so the machine rests in it until something
  // else sets workState. State 0, which the end of the turn sets, is refused by the range test.
  switch (state) {
    case 17: case 23: case 38: case 43: case 47: case 50:  // never entered
    case 40: case 41: case 42: case 72:                    // the step does nothing
      return false;
    default:
      return state >= 1 && state < AIT::kWorkStateCount;
  }
}

// The isle number that ends the isle pass.
constexpr uint8_t kIslesDone = kIsleCount;

// The record of the building the scan stands at, null when there is none.
TAIBuilding* CurrentBuilding(AIT& ai) {
  // itemIndex counts groups first and buildings afterwards, so this lookup has meaning only in the
  // building half of an isle's pass.
  if (ai.currentIsle >= kIsleCount) return nullptr;
  return ai.ownBuildings[ai.currentIsle].Get(ai.itemIndex);
}

// The entity of a building record when it is present and of a firing type.
Entity* FiringBuilding(const TAIBuilding* record) {
  // Looks the entity up by its id on each call instead of keeping a pointer between steps, so a
  // building that has gone in the meantime shows up as null.
  if (record == nullptr) return nullptr;
  Entity* entity = GetEntityTable().FindEntity(record->entityId);
  if (entity == nullptr || !IsStationaryGunTypeCode(entity->TypeCode())) return nullptr;
  return entity;
}

// A unit of a group is spent for moving below trunc(maximum action points x its spent fraction).
bool IsSpent(const UnitBase& unit) {
  // With a maximum of 10 points and a fraction of 0.25 the mark is trunc(2.5) = 2: a unit with 2
  // points may still move, one with 1 point is spent.
  const EntityState& s = *unit.state;
  return s.actionPoints < static_cast<int32_t>(static_cast<float>(s.maxActionPoints) * unit.min_ap_fraction);
}

// A group whose fight is over goes back to the status it had before.
void LeaveFight(TAIGroup& group) {
  // The saved status is used up here. A second call without a new save in between would set the
  // status to 0.
  group.enemyGroup = nullptr;
  group.status = group.savedStatus;
  group.savedStatus = 0;
}

}  // namespace

// ---------------------------------------------------------------- machine

int32_t AIT::RunState() {
  // Performs one step per call and stores the handler's answer in workState. A handler that has to
  // wait returns its own state and is called again the next time.
  const int32_t state = workState;
  int32_t next = state;
  if (!HasStateHandler(state)) return state;
  if (TaiTraceOn()) TaiTrace("tai %d state %d", playerIndex, state);
  switch (state) {
    case 1: next = WSStartExecution(); break;
    case 2: next = WSIsleSelectExecution(); break;
    case 3: next = WSEndExecution(); break;
    case 4: next = WSIsleStartExecution(); break;
    case 5: next = WSIsleRunExecution(); break;
    case 6: next = WSIsleRun2Execution(); break;
    case 7: next = WSIsleEndExecution(); break;
    case 8: next = WSBuildingStartExecution(); break;
    case 9: next = WSBuildingRunExecution(); break;
    case 10: next = WSBuildingEndExecution(); break;
    case 11: next = WSBuildingWaitEndAction(); break;
    case 12: next = WSReturnExecution(); break;
    case 13: next = WSGroupStartExecution(); break;
    case 14: next = WSGroupMoveExecution(); break;
    case 15: next = WSGroupMoveRun2Execution(); break;
    case 16: next = WSGroupMoveRun3Execution(); break;
    case 18: next = WSGroupFightDefenceExecution(); break;
    case 19: next = WSGroupBuildingExecution(); break;
    case 22: next = WSGroupCollectingExecution(); break;
    case 24: next = WSGroupConvoyRunExecution(); break;
    case 26: next = GroupEndExecution(); break;
    case 39: next = WSGroupFightDefence2Execution(); break;
    case 44: next = WSUnitFightDefendRunExecution(); break;
    case 45: next = WSUnitGetTargetPosEndExecution(); break;
    case 46: next = WSUnitFindEnemyExecution(); break;
    case 48: next = WSUnitChooseDefendActionExecution(); break;
    case 49: next = WSUnitExecuteAction1Execution(); break;
    case 51: next = WSUnitFightDefendRun2Execution(); break;
    case 65: next = WSLowFindRangeStartExecution(); break;
    case 66: next = WSLowFindRangeRun1Execution(); break;
    case 67: next = WSLowFindRangeRun2Execution(); break;
    case 68: next = WSLowFindRangeEndExecution(); break;
    case 69: next = WSLowFRFillStartExecution(); break;
    case 70: next = WSLowFRFillRun1Execution(); break;
    case 71: next = WSLowFRFillRun2Execution(); break;
    case 73: next = WSLowComputeAttackFightPositionsRunExecution(); break;
    case 74: next = WSLowComputeDefendFightPositionsRunExecution(); break;
    case 75: next = WSLowReturnExecution(); break;
    case 76: next = WSUnitWaitStartActionExecution(); break;
    case 77: next = WSUnitWaitEndActionExecution(); break;
    case 78: next = WaitEndActionExecution(); break;
    case 79: next = WSUnitEnemyInterceptionExecution(); break;
    // States that pass HasStateHandler but have no case above, such as 20 or 52, belong to the
    // service groups.
    default: next = RunServiceGroupState(state); break;
  }
  // This overwrites anything a handler wrote to workState directly; a change made during the step
  // survives only if the handler returns it.
  workState = next;
  return next;
}

// Gives null for an entity that is no unit and for one carried by another unit. A carrier that
// cannot be found, or one of another category, does not rule the unit out. With movingTest a unit
// below its spent mark is refused too.
UnitBase* AIT::WorkableUnit(Entity* entity, bool movingTest) const {
  auto* unit = dynamic_cast<UnitBase*>(entity);
  if (unit == nullptr) return nullptr;
  const EntityState& s = *unit->state;
  if (s.transpId != kNoEntity) {
    const Entity* carrier = GetEntityTable().FindEntity(s.transpId);
    if (carrier != nullptr && carrier->unitTemplate != nullptr && carrier->unitTemplate->category == kCategoryUnit)
      return nullptr;
  }
  if (movingTest && IsSpent(*unit)) return nullptr;
  return unit;
}

// On overflow the whole stack is dropped, since a chain of returns with a missing link would
// resume in the wrong place. The caller must then end the group's work instead of going on to the
// state it had planned.
bool AIT::PushState(int32_t state) {
  if (returnStack.push(state)) return true;
  LogTai("\n ERROR : return-state stack is full, end of group working");
  returnStack.clear();
  return false;
}

// The stack gives back the last state first, so next runs before resume.
// PushStates(kStateGroupMove, 15) leads to 15 on the first pop and to kStateGroupMove on the
// second.
bool AIT::PushStates(int32_t resume, int32_t next) { return PushState(resume) && PushState(next); }

// On an empty stack the output is still set, to kStateGroupEnd, so a caller may return it whether
// or not the pop succeeded.
bool AIT::PopState(int32_t& state) {
  if (returnStack.pop(state)) return true;
  LogTai("\n ERROR : return-state stack is empty, end of group working");
  returnStack.clear();
  state = kStateGroupEnd;
  return false;
}

// The pending returns belong to a unit that no longer exists, so they are dropped and the group
// starts again from its first unit.
int32_t AIT::WorkingUnitGone() {
  returnStack.clear();
  unitIndex = 0;
  return kStateGroupStart;
}

// ---------------------------------------------------------------- isle pass

int32_t AIT::WSStartExecution() {
  // The start time is kept so that WSEndExecution can hold the turn open for its minimum length.
  turnStartTime = GetEntityServices().GetGameTime();
  currentIsle = 0;
  return 2;
}

// Looks at one isle per call and comes back to itself for the next. Isles not marked as worked are
// passed over, and the index reaching kIslesDone leads to the end of the turn.
int32_t AIT::WSIsleSelectExecution() {
  if (currentIsle >= kIslesDone) return 3;
  if (isleStatus[currentIsle] == kIsleWorked) return 4;
  ++currentIsle;
  return 2;
}

int32_t AIT::WSEndExecution() {
  const float now = GetEntityServices().GetGameTime();
  // Too early to end the turn: naming the same state waits without blocking the caller.
  if (now - turnStartTime < static_cast<float>(TAI_TURN_MINIMAL_TIME)) return 3;
  LogTai("\n  END OF TAI REAL TIME WORKING \n");
  if (TaiTraceOn()) TaiTrace("tai %d endturn game %.3f start %.3f", playerIndex, now, turnStartTime);
  // The turn change that follows may already set the next work state (the turn end of this
  // alliance closes the turn): what it sets stays.
  workState = 0;
  Server().EndTurn(false, playerIndex);
  // RunState stores this value over workState, so a fixed 0 here would wipe out a state that
  // EndTurn has just set.
  return workState;
}

int32_t AIT::WSIsleStartExecution() {
  if (currentIsle >= kIslesDone) return 2;
  // The count is taken once, before any group acts, so groups appended during the pass are not
  // visited in it.
  itemCount = ownGroups[currentIsle].Count();
  itemIndex = 0;
  return kStateIsleRun;
}

int32_t AIT::WSIsleRunExecution() {
  if (currentIsle >= kIslesDone) return 2;
  if (itemIndex < itemCount) {
    LogTai("\n\t\tWSIsleRunExecution : group = %d ( isle = %d )", itemIndex, currentIsle);
    currentGroup = ownGroups[currentIsle].Get(itemIndex);
    // itemIndex stays on this group while it works; GroupEndExecution moves it on. Only the
    // skipped groups are counted on below.
    if (currentGroup != nullptr && currentGroup->status != kGroupFree) return kStateGroupStart;
    LogTai(" group_status is free, skip to next group");
    ++itemIndex;
    return kStateIsleRun;
  }
  // The groups are done, and the same two counters now run over the isle's buildings.
  itemCount = ownBuildings[currentIsle].count();
  itemIndex = 0;
  return kStateIsleRun2;
}

// Skips records without a present firing building within one call, and leaves at the first usable
// one. The index is not advanced then, because the building states find their record through it;
// WSBuildingEndExecution advances it.
int32_t AIT::WSIsleRun2Execution() {
  if (currentIsle >= kIslesDone) return 2;
  for (; itemIndex < itemCount && runFlag != 0; ++itemIndex) {
    TAIBuilding* record = CurrentBuilding(*this);
    if (record == nullptr) {
      LogTai("\n\t\tWSIsleRun2Execution : skipping nonexist building");
      continue;
    }
    Entity* building = FiringBuilding(record);
    if (building == nullptr) {
      LogTai("\n\t\tWSIsleRun2Execution : skipping building");
      continue;
    }
    LogTai("\n\t\tWSIsleRun2Execution : building = %s", building->TemplateName());
    return kStateBuildingStart;
  }
  // Reached with items left only when runFlag stopped the loop; the scan goes on from the same
  // index at the next call.
  if (itemIndex < itemCount) return kStateIsleRun2;
  return 7;
}

// Together with state 2 this forms the outer loop over the isles.
int32_t AIT::WSIsleEndExecution() {
  ++currentIsle;
  return 2;
}

// ---------------------------------------------------------------- firing buildings

int32_t AIT::WSBuildingStartExecution() {
  LogTai("\n\t\t\tWSBuildingStartExecution : ");
  Entity* building = FiringBuilding(CurrentBuilding(*this));
  if (building == nullptr) {
    LogTai(" none");
    return kStateBuildingEnd;
  }
  // Refreshed on each entry, because the building comes back here after a shot and its earlier
  // targets may have gone.
  building->RefreshAttackableList();
  const TAIUnitList* targets = building->state->attackable.get();
  const int count = targets != nullptr ? targets->count() : 0;
  LogTai(" %s att_count = %d", building->TemplateName(), count);
  return count != 0 ? 9 : kStateBuildingEnd;
}

// Fires at the best target and arranges to return to the start state, so a building goes on
// shooting until its attackable list is empty or GetBestTarget finds nothing.
int32_t AIT::WSBuildingRunExecution() {
  LogTai("\n\t\t\tWSBuildingRunExecution : ");
  TAIBuilding* record = CurrentBuilding(*this);
  Entity* building = FiringBuilding(record);
  if (building == nullptr) {
    LogTai(" none");
    return kStateBuildingEnd;
  }
  LogTai(" %s", building->TemplateName());
  Entity* target = record->GetBestTarget();
  if (target == nullptr) return kStateBuildingEnd;
  // Pushed before the attack is ordered, so that the return is in place when state 12 pops it
  // after the action.
  if (!PushState(kStateBuildingStart)) return kStateGroupEnd;
  return record->RTCommandAttack(target);
}

int32_t AIT::WSBuildingEndExecution() {
  ++itemIndex;
  return kStateIsleRun2;
}

int32_t AIT::WSBuildingWaitEndAction() {
  LogTai("\n\t\t\tWSBuilding::WSBuildingWaitEndAction");
  TAIBuilding* record = CurrentBuilding(*this);
  // With no record there is no action to wait for. State 12 then pops kStateBuildingStart, which
  // finds no building and moves the scan on.
  return record != nullptr ? record->RTWaitEndAction() : 12;
}

int32_t AIT::WSReturnExecution() {
  int32_t state = 0;
  // The result can be ignored, because an empty stack already yields kStateGroupEnd.
  PopState(state);
  return state;
}

// ---------------------------------------------------------------- groups

int32_t AIT::WSGroupStartExecution() {
  // Sends the group to its work by status. The other handlers return here after a change, such as
  // an arrival or an interception, so that the new status is read afresh.
  if (currentGroup == nullptr) return kStateGroupEnd;
  TAIGroup& group = *currentGroup;
  // The movement and fight loops run up to this count, so it has to be taken before either of them
  // begins.
  unitCount = group.GetUnitCount();
  LogTai("\n Group unit count : %d", unitCount);
  unitIndex = 0;
  LogTai("\n\t\t\tWSGroupStartExecution :");
  const bool hasPath = (group.flags & TAIGroup::kHasPath) != 0;
  switch (group.status) {
    case kGroupFree:
    case kGroupNewFree:
    case kGroupFree19:
      LogTai(" free group");
      return kStateGroupEnd;
    case kGroupDefence:
      LogTai(" defence group");
      return kStateGroupEnd;
    case kGroupKamikazeDefence:
      LogTai(" kamikaze defence group");
      return kStateGroupEnd;
    case kGroupExplore:
    case kGroupMove:
    case kGroupJoin:
    case kGroupPatrol:
      LogTai(" explore / move / join / patrol");
      return GroupMovementStep(group);
    case kGroupDefendPoint:
      LogTai(" defend point group");
      return kStateGroupEnd;
    case kGroupDefendUnit:
      LogTai(" defend unit group");
      return kStateGroupEnd;
    case kGroupBuilding:
      LogTai(" building");
      // For statuses that can travel, a route comes first: the group's own work starts only once
      // kHasPath is no longer set.
      return hasPath ? GroupMovementStep(group) : 19;
    case kGroupFight:
      LogTai(" fight status : ");
      return GroupFightStart(group);
    case kGroupDamaged:
      LogTai(" damaged group");
      // Marked as served with no partner and given a route: it marches to its repair point.
      if (hasPath && group.path != nullptr && group.repairPartner == 0 &&
          (group.flags & TAIGroup::kRepairEngaged) != 0)
        return GroupMovementStep(group);
      return StartServiceGroup();
    case kGroupRepair:
      LogTai(" repair");
      return hasPath ? GroupMovementStep(group) : StartServiceGroup();
    case kGroupCollect:
      LogTai(" collect");
      return hasPath ? GroupMovementStep(group) : 22;
    case kGroupConvoy:
      LogTai(" convoy group");
      return hasPath ? GroupMovementStep(group) : StartServiceGroup();
    case kGroupGrowing: {
      LogTai(" growing group");
      // Assigning a new list releases the one from an earlier call, so the members do not pile up
      // when the group is started again. Missing members are left out, so the list can be shorter
      // than unitCount.
      group.ownUnits = std::make_unique<TAIUnitList>(true);
      for (uint16_t i = 0; i < unitCount; ++i)
        if (Entity* member = group.GetUnit(i)) group.ownUnits->add_with_value(member, 0);
      return kStateGrowingRun;
    }
    default:
      // Destroyed and fleeing groups have nothing to do; own groups carry no other status.
      return kStateGroupEnd;
  }
}

// When PlanMovement names anything but kStateGroupMove, there is nothing to travel now.
// JoinEnemyGroups then gets its chance to change the group, and a changed status or a remaining
// path sends it through the dispatch again.
int32_t AIT::GroupMovementStep(TAIGroup& group) {
  if (group.PlanMovement() == kStateGroupMove) return kStateGroupMove;
  const uint8_t status = group.status;
  group.JoinEnemyGroups();
  // A group that arrived (or got no route) and whose arrival changed nothing would come back
  // here at every call: it ends its execution for this turn.
  if (group.status == status && group.path == nullptr) return kStateGroupEnd;
  return kStateGroupStart;
}

int32_t AIT::GroupFightStart(TAIGroup& group) {
  // The modes that fight another group take the opponent recorded on the group; only the building
  // mode below replaces it.
  partnerGroup = group.enemyGroup;
  Entity* target = GetEntityTable().FindEntity(group.targetEntity);
  // Cleared at the start of the fight, so that when the fight loop tests the flag it sees only
  // removals made since then.
  group.flags &= ~TAIGroup::kMemberRemoved;
  switch (group.fightMode) {
    case kFightAttack1:
    case kFightAttack2:
    case kFightAttack3:
      LogTai("attack mode");
      break;
    case kFightDefend4:
    case kFightDefend5:
    case kFightDefend6:
    case kFightDefend7:
      LogTai("defend mode");
      break;
    case kFightBuilding: {
      LogTai("fight building");
      if (target == nullptr) return kStateGroupEnd;
      // A building group left from a fight that the turn's end cut short goes first.
      if (group.enemyGroup != nullptr && group.enemyGroup->status == kEnemyBuildingTarget)
        DeleteGroupObject(group.enemyGroup);
      // The fight code works between two groups, so a lone building is wrapped in a group of its
      // own. The special status marks it as temporary, and the fight states delete it by that
      // mark.
      TAIGroup* temporary = NewGroup(nullptr, 0);
      temporary->status = kEnemyBuildingTarget;
      temporary->AddUnit(target);
      // The building keeps no record of the temporary group.
      temporary->Unregister(target);
      partnerGroup = temporary;
      group.enemyGroup = temporary;
      break;
    }
    default:
      // A fight that starts no action (mode 8) or has no mode: nothing to do this turn.
      return kStateGroupEnd;
  }
  if (partnerGroup == nullptr) return kStateGroupEnd;
  // The enemies are rated before the first unit acts; the fight loop then rates them again for
  // each shooter.
  group.RateEnemies(partnerGroup, true);
  return kStateFight;
}

// Moves one unit per round. The unit's range is searched first, state 15 follows the path within
// it, state 16 gives the move order, and the stack leads back here for the next unit. After the
// last unit the group either starts another round or ends.
int32_t AIT::WSGroupMoveExecution() {
  LogTai("\n\t\t\t\tGroup : moving execution");
  if (currentGroup == nullptr) return kStateGroupEnd;
  TAIGroup& group = *currentGroup;
  if (unitIndex < unitCount) {
    // Pushed before the unit is checked, which is why the branch for an unusable unit has to clear
    // the stack again.
    if (!PushStates(kStateGroupMove, 15)) return kStateGroupEnd;
    Entity* entry = group.ownUnits != nullptr && unitIndex < group.ownUnits->count() ? group.ownUnits->get(unitIndex)
                                                                                    : nullptr;
    UnitBase* unit = WorkableUnit(entry, true);
    if (unit == nullptr) {
      returnStack.clear();
      ++unitIndex;
      return kStateGroupMove;
    }
    currentUnit = workingUnit = unit->Id();
    // Advanced before the range search, so that the return to this state takes the next unit and a
    // unit lost on the way is not tried again.
    ++unitIndex;
    return kStateFindRangeStart;
  }
  // Spent when a present member is below its spent mark, or when no member is present.
  bool exhausted = true;
  bool present = false;
  for (uint16_t i = 0; i < unitCount; ++i) {
    auto* member = dynamic_cast<UnitBase*>(group.GetUnit(i));
    if (member == nullptr) continue;
    // The first present member lifts the default, and a spent member sets it again. An absent, a
    // fresh and a spent member give true, false, true in turn, so one spent member exhausts the
    // group.
    if (!present) exhausted = false;
    present = true;
    if (IsSpent(*member)) exhausted = true;
  }
  if (exhausted)
    group.markFlags |= TAIGroup::kExhausted;
  else
    group.markFlags &= ~TAIGroup::kExhausted;
  // turnFlag says that some unit found a place to move to in this round. It is cleared before the
  // next one, so the rounds stop as soon as nobody gets any further.
  if (!exhausted && group.turnFlag == 1) {
    LogTai("\n\t\t\t\tgroup continue turn path");
    unitIndex = 0;
    group.markFlags |= TAIGroup::kExhausted;
    group.turnFlag = 0;
    // The next round starts from the path point recorded for the round, so no unit skips the part
    // a slower one has yet to cover.
    group.pathIndex = group.turnPathIndex;
    return kStateGroupMove;
  }
  LogTai("\n\t\t\t\tgroup end this turn path");
  unitIndex = 0;
  group.markFlags &= ~TAIGroup::kExhausted;
  return kStateGroupEnd;
}

int32_t AIT::WSGroupMoveRun2Execution() {
  if (currentGroup == nullptr) return kStateGroupEnd;
  TAIGroup& group = *currentGroup;
  // State 16 carries out the move once the place found here has been settled.
  if (!PushState(16)) return kStateGroupEnd;
  auto* unit = dynamic_cast<UnitBase*>(GetEntityTable().FindEntity(workingUnit));
  // The unit has gone since its range search. Its returns are dropped, and the group goes on with
  // the next unit, whose index is already set.
  if (unit == nullptr) {
    returnStack.clear();
    return kStateGroupMove;
  }
  LogTai("\n\t\t\t\tGroup : moving execution [Run2] unit's last point : %d, unit's energy : %d", unit->path_point_index,
         unit->state->energy);
  // Passed by address: it goes in as the group's current path point and is read back as the point
  // this unit can reach.
  int32_t point = group.pathIndex;
  const int32_t next = unit->RTFollowPath(group.path.get(), &point);
  // A found place that differs from where the unit stands means real progress, which earns the
  // group another round.
  if (unit->found_x != unit->state->position[0] || unit->found_z != unit->state->position[2]) group.turnFlag = 1;
  const int32_t least = group.turnPathIndex;
  // Keeps the lowest point reached by the units; a value equal to pathIndex counts as not yet set.
  // With pathIndex 3, units reaching 7, 5 and 9 leave 7, then 5, then still 5.
  if (group.pathIndex == least || point < least) {
    LogTai(" --> setting next path point from %d to %d", least, point);
    group.turnPathIndex = point;
  } else {
    LogTai(" --> old path point %d remains, lost %d", least, point);
  }
  return next;
}

int32_t AIT::WSGroupMoveRun3Execution() {
  LogTai("\n\t\t\t\tGroup : moving execution [Run3]");
  auto* unit = dynamic_cast<UnitBase*>(GetEntityTable().FindEntity(workingUnit));
  if (unit == nullptr) {
    returnStack.clear();
    return kStateGroupMove;
  }
  unit->tactical_state = 0;
  // Sends the unit to the place that RTFollowPath stored in it. The kStateGroupMove pushed by
  // WSGroupMoveExecution is still on the stack for the time after the move.
  return unit->RTCommandMove(unit->found_x, unit->found_z, unit->found_facing);
}

// First round of the fight, one unit at a time. Each unit gets a fresh rating of the enemies and
// then goes through the range search to state 44, or to state 46 when the rating shows no danger.
// After the last unit the second round follows.
int32_t AIT::WSGroupFightDefenceExecution() {
  if (currentGroup == nullptr) return kStateGroupEnd;
  TAIGroup& group = *currentGroup;
  if (unitIndex >= unitCount) {
    unitIndex = 0;
    return kStateFight2;
  }
  // The opponent may have been destroyed by an earlier unit of this round, so this is tested again
  // for each unit.
  if (partnerGroup == nullptr || partnerGroup->status == kEnemyDestroyed) {
    LeaveFight(group);
    return kStateGroupEnd;
  }
  Entity* member = group.GetUnit(unitIndex);
  workingUnit = kNoEntity;
  if (WorkableUnit(member, false) == nullptr) {
    ++unitIndex;
    return kStateFight;
  }
  workingUnit = member->Id();
  // Rated anew for this shooter, because the shots of the units before it may have changed the
  // enemy group.
  group.RateEnemiesForShooter(partnerGroup, member->Id());
  if (group.dangerList == nullptr || group.dangerList->count() == 0) {
    // An empty danger list does not mean that the enemy is beaten. While the enemy group still has
    // units, this unit is sent to look for one through state 46.
    if (group.enemyGroup != nullptr && group.enemyGroup->GetUnitCount() != 0) {
      LogTai("\n\t\t\tNo enemy units in dangerous list, but in group are some");
      if (!PushStates(kStateFight, 46)) return kStateGroupEnd;
      ++unitIndex;
      return kStateFindRangeStart;
    }
    LogTai("\n\t\t\tNo enemy units in dangerouslist, end of group working");
    // The temporary building group is deleted before LeaveFight clears the group's pointer to it,
    // so the group does not keep a pointer to a deleted object.
    if (partnerGroup->status == kEnemyBuildingTarget) DeleteGroupObject(partnerGroup);
    LeaveFight(group);
    return kStateGroupEnd;
  }
  // A removed member shifts what the indices and ratings refer to, so the group goes back through
  // its start, where GroupFightStart clears the flag if the fight continues.
  if (group.flags & TAIGroup::kMemberRemoved) {
    LogTai("\n Changed state of my or enemy group, continue as in enemy interception");
    return kStateGroupStart;
  }
  currentUnit = kNoEntity;
  Entity* entry = group.ownUnits != nullptr && unitIndex < group.ownUnits->count() ? group.ownUnits->get(unitIndex)
                                                                                  : nullptr;
  UnitBase* unit = WorkableUnit(entry, false);
  if (unit == nullptr) {
    ++unitIndex;
    return kStateFight;
  }
  currentUnit = workingUnit = unit->Id();
  LogTai("\n\t\t\t\tGroup fight defence execution ( %s )", unit->TemplateName());
  if (!PushStates(kStateFight, 44)) return kStateGroupEnd;
  // Counted on before the unit acts, so the pushed kStateFight resumes with the next one.
  ++unitIndex;
  return kStateFindRangeStart;
}

// Second round: each workable unit gets a new range search and goes on to state 51. The bound is
// the list's present length, not unitCount, because units may have dropped out during the first
// round.
int32_t AIT::WSGroupFightDefence2Execution() {
  if (currentGroup == nullptr) return kStateGroupEnd;
  TAIGroup& group = *currentGroup;
  const uint16_t entries = group.ownUnits != nullptr ? group.ownUnits->count() : 0;
  if (unitIndex < entries) {
    UnitBase* unit = WorkableUnit(group.ownUnits->get(unitIndex), false);
    if (unit == nullptr) {
      returnStack.clear();
      ++unitIndex;
      return kStateFight2;
    }
    currentUnit = workingUnit = unit->Id();
    LogTai("\n\t\t\t\tGroup fight defence execution2 ( %s )", unit->TemplateName());
    if (!PushStates(kStateFight2, 51)) return kStateGroupEnd;
    ++unitIndex;
    return kStateFindRangeStart;
  }
  if (partnerGroup != nullptr && partnerGroup->status == kEnemyBuildingTarget) {
    // The pointer is cleared before the object goes. The group keeps its status and fight mode, so
    // a building fight wraps its target anew the next time it starts.
    if (group.enemyGroup == partnerGroup) group.enemyGroup = nullptr;
    DeleteGroupObject(partnerGroup);
  }
  return kStateGroupEnd;
}

// This status has no step of its own while the group has no route. It still has to pass through
// kStateGroupEnd, since that is where the scan moves to the next group.
int32_t AIT::WSGroupBuildingExecution() {
  LogTai("\n\t\t\t\tGroup : building execution");
  return kStateGroupEnd;
}

int32_t AIT::WSGroupCollectingExecution() {
  LogTai("\n\t\t\t\tGroup : Collecting group execution");
  return kStateGroupEnd;
}

int32_t AIT::WSGroupConvoyRunExecution() {
  LogTai("\n\t\t\t\tGroup : Convoy run execution");
  return kStateGroupEnd;
}

// The one place where a group that has been started is counted as done; a path that went back to
// the isle pass without it would pick the same group again.
int32_t AIT::GroupEndExecution() {
  LogTai("\n\t\t\t\tGroupEndExecution [ return to war level ]");
  ++itemIndex;
  return kStateIsleRun;
}

// ---------------------------------------------------------------- interception

int32_t AIT::WSUnitEnemyInterceptionExecution() {
  LogTai("\n\t\t\tWSUnitEnemyInterceptionExecution");
  auto* unit = dynamic_cast<UnitBase*>(GetEntityTable().FindEntity(currentUnit));
  int32_t resume = 0;
  // The interception broke into an action whose return state is on the stack. It is popped first
  // because the reaction depends on what was interrupted.
  if (!PopState(resume)) return resume;
  if (unit != nullptr) {
    const TAIGroup* own = unit->state->tacticalAiGroups[playerIndex];
    if (own != nullptr && own->status == kGroupConvoy) {
      if (resume == kStateConvoyUnloadRepeat) {
        // The unload loop had already counted this unit, so the index steps back and the same unit
        // gets another try. At 0 there is nothing to step back to.
        if (unitIndex > 0) --unitIndex;
        return kStateConvoyUnload;
      }
      return resume;
    }
  }
  if (resume == kStateGroupMove && currentGroup != nullptr) {
    TAIGroup& group = *currentGroup;
    LogTai(" -->Moving group was interupted by enemy group");
    // These groups have an errand to finish, so they go on moving and do not take up the fight.
    if (group.status == kGroupDamaged || group.status == kGroupBuilding || group.status == kGroupConvoy)
      return kStateGroupMove;
    if (unit != nullptr) {
      Entity* interceptor = GetEntityTable().FindEntity(unit->intercepting_enemy);
      // The id is read and then cleared, so that one interception is not answered twice.
      unit->intercepting_enemy = kNoEntity;
      TAIGroup* enemy = interceptor != nullptr ? interceptor->state->tacticalAiGroups[playerIndex] : nullptr;
      // 99000 and above: the group cannot hurt the enemy.
      if (enemy != nullptr && !enemy->IsOwn() && group.CanReachGroup(enemy) &&
          group.CompareGroups(enemy) < kCannotAttack) {
        LogTai("\n\t\t\t\tStart attack enemy group : %u", enemy->id);
        group.CheckInterception(enemy);
      }
    }
  }
  // CheckInterception may have changed the group's status, so the group is dispatched again from
  // its first unit instead of resuming the old loop.
  unitIndex = 0;
  return kStateGroupStart;
}

}  // namespace kvz
