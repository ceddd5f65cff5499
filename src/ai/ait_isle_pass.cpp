// The per-isle group pass at the end of the turn start: ended fights are closed and destroyed
// groups deleted, the isle's groups are filed by status into working lists, and one handler per
// kind of work gives each group its task for the turn.
#include <algorithm>
#include <array>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_distance.h"
#include "ai/tai_fight_weights.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "platform/sys.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Help candidates have at most this many members; retreat targets fewer than kRetreatMembers.
constexpr uint16_t kHelperMembers = 21;
constexpr uint16_t kRetreatMembers = 22;
// Scaled distances: a headquarters to retreat to lies farther than this; groups nearer than
// kNearScaledDistance are together.
constexpr int32_t kHqRetreatDistance = 3600;
// A fighting group asks for help with this chance out of 101.
constexpr int kHelpChance = 15;

// May be nullptr even for a group with members, since slot 0 can fail to resolve.
// FirstLivingMember searches on past such slots.
Entity* FirstMember(const TAIGroup* group) { return group != nullptr ? group->GetUnit(0) : nullptr; }

Entity* FirstLivingMember(const TAIGroup* group) {
  for (uint16_t i = 0; i < group->GetUnitCount(); ++i) {
    if (Entity* unit = group->GetUnit(i)) return unit;
  }
  return nullptr;
}

int32_t LeaderDistance(const TAIGroup* a, const TAIGroup* b) { return ScaledDistance2(FirstMember(a), FirstMember(b)); }

bool IsStationaryGun(int32_t type) { return type == 20 || type == 25 || type == 29 || type == 32 || type == 34; }
bool IsHeadquarters(int32_t type) { return type == 62 || type == 68; }

// Drops the groups that are no longer in the isle's list (merged away while the pass ran).
void KeepListed(TAIGroupList& working, const TAIGroupList& isleList) {
  // A working entry may point to a group that is already deleted, so it is looked up here and not
  // read. The index stands still after a removal, because the next entry has moved into the slot.
  for (uint16_t i = 0; i < working.Count();) {
    if (isleList.Contains(working.Get(i))) {
      ++i;
    } else {
      working.RemoveAt(i);
    }
  }
}

// Removes the records whose building is gone (or dying), from the first record again after each
// removal, and deletes them.
void DropLostBuildings(TAIBuildingList& buildings) {
  for (uint16_t i = 0; i < buildings.count();) {
    TAIBuilding* record = buildings.Get(i);
    if (record != nullptr && FindAiEntity(record->entityId) != nullptr) {
      ++i;
      continue;
    }
    // The record leaves the list before it is deleted, so the list holds no dangling pointer.
    // Empty slots are dropped too, which lets HandleFreeGroups read the remaining records
    // unchecked. The restart ends because each removal shortens the list.
    buildings.remove_at(i);
    delete record;
    i = 0;
  }
}

}  // namespace

void AIT::GroupStatusPass(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  // Has to come before the working lists are filled: it deletes destroyed groups, and it gives
  // closed fights back the status by which they are then filed.
  CloseFights(isle);
  TAIGroupList fighting, fleeing, damaged, providers, available, busy;
  TAIGroupList& groups = ownGroups[isle];
  // A separate walk, finished before the filing, so that a group whose move is taken up again is
  // filed as moving and isn't offered as a helper.
  for (uint16_t i = 0; i < groups.Count(); ++i) ResumeInterruptedMove(groups.Get(i));
  for (uint16_t i = 0; i < groups.Count(); ++i) {
    TAIGroup* group = groups.Get(i);
    if (group == nullptr) continue;
    // May change the group's status, which is why the status is read afterwards. Fighting and
    // fleeing groups are left out of the check.
    if (group->status != kGroupFight && group->status != kGroupFleeing) group->CheckDamage();
    const uint8_t status = group->status;
    switch (status) {
      case kGroupFight: {
        // Values 0 to 14 of 101 call for help. The number is drawn for every fighting group,
        // whatever its fight mode. A group that doesn't call falls back to kFightDefend4, except
        // in a kFightBuilding fight, which is left as it is.
        const bool callsForHelp = platform::Rand() % 101 < kHelpChance;
        if (callsForHelp && group->fightMode >= kFightDefend6 && group->fightMode != kFightBuilding) {
          fighting.InsertOrdered(group);
        } else if (group->fightMode != kFightBuilding) {
          group->fightMode = kFightDefend4;
        }
        break;
      }
      case kGroupFleeing:
        fleeing.InsertOrdered(group);
        break;
      case kGroupDamaged:
        if ((group->flags & TAIGroup::kRepairEngaged) == 0) damaged.Add(group);
        break;
      case kGroupRepair:
        // A repair group with a target group is already on a job; DeleteGroup clears that target,
        // which brings the repairer back here.
        if (group->moveTargetGroup == nullptr) providers.Add(group);
        break;
      // Groups on the move are filed nowhere, so they are neither called as helpers nor used as a
      // place to retreat to.
      case kGroupMove:
      case kGroupJoin:
        break;
      case kGroupFree:
      case kGroupExplore:
      case kGroupDefendPoint:
      case kGroupPatrol:
      case kGroupGrowing:
      case kGroupFree19:
        available.InsertOrdered(group);
        break;
      case kGroupConvoy:
        // A convoy without a path is filed twice: as a provider for AssignRepairs and, like every
        // convoy, as a busy group to which others may retreat.
        if ((group->flags & TAIGroup::kHasPath) == 0) providers.Add(group);
        busy.InsertOrdered(group);
        break;
      default:  // 1, 2, 3, 8, 10, 12, 16 and above 19
        busy.InsertOrdered(group);
        break;
    }
  }

  LogTai("\n fighting ");
  for (uint16_t i = 0; i < fighting.Count(); ++i) FindHelp(available, busy, fighting.Get(i));
  LogTai(" fleeing ");
  for (uint16_t i = 0; i < fleeing.Count(); ++i) HandleFleeing(available, busy, fleeing.Get(i));
  LogTai(" free ");
  HandleFreeGroups(isle);
  LogTai(" joining ");
  CheckJoining(isle);
  // A merge deletes the absorbed group: the working lists forget it.
  KeepListed(damaged, groups);
  // The other four lists are not read after the merges, so these two are enough to filter.
  KeepListed(providers, groups);
  LogTai(" explore ");
  ExploreIsle(isle);
  LogTai(" patrol ");
  LogTai(" building ");
  GuardHeadquarters(isle);
  LogTai(" repair ");
  AssignRepairs(isle, providers, damaged);
  LogTai(" collect ");
  LogTai(" convoys ");
  RunConvoys(isle);
  LogTai(" free again ");
  // Run a second time for groups that are free by now. Enemies answered in the first run are
  // marked as engaged and are not answered twice.
  HandleFreeGroups(isle);
}

bool AIT::CloseFights(int isle) {
  if (isle < 0 || isle >= kIsleCount) return false;
  bool changed = false;
  TAIGroupList& groups = ownGroups[isle];
  for (uint16_t i = 0; i < groups.Count();) {
    TAIGroup* group = groups.Get(i);
    if (group != nullptr && group->status == kGroupDestroyed) {
      group->damageDealt = 0;
      group->losses = 0;
      const uint16_t before = groups.Count();
      DeleteGroup(isle, group);
      changed = true;
      // If the deletion did not shorten the list, the index has to move on, or the walk would meet
      // the same group forever.
      if (groups.Count() == before) ++i;
      continue;  // the group behind it has moved into its place
    }
    // kFightDefend5 marks a fight that is over. The group returns to the status it had saved when
    // it was drawn in, with its counters back at zero.
    if (group != nullptr && group->fightMode == kFightDefend5) {
      LogTai("\n\t\tClosing fight : damages : %d losses : %d", static_cast<int>(group->damageDealt),
             static_cast<int>(group->losses));
      group->damageDealt = 0;
      group->losses = 0;
      group->fightMode = kFightNone;
      group->status = group->savedStatus;
      changed = true;
    }
    ++i;
  }
  return changed;
}

void AIT::DeleteGroup(int isle, TAIGroup* group) {
  if (group == nullptr || isle < 0 || isle >= kIsleCount) return;
  // Looks for the repairer on its way to this group and releases it. With no target group left it
  // counts as a provider again at the next pass.
  if ((group->flags & TAIGroup::kRepairEngaged) != 0) {
    for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
      TAIGroup* repairer = ownGroups[isle].Get(i);
      if (repairer != nullptr && repairer->status == kGroupRepair && repairer->moveTargetGroup == group) {
        repairer->moveTargetGroup = nullptr;
        repairer->flags &= ~TAIGroup::kHasPath;
        break;
      }
    }
  }
  TAIGroup* target = group->moveTargetGroup;
  // The saved status is asked, since a group sent here by CloseFights has kGroupDestroyed as its
  // current one. It tells which work, and so which partner, has to be undone.
  switch (group->savedStatus) {
    case kGroupMove:
      if (target != nullptr && (target->flags & TAIGroup::kChosenAsTarget) != 0) {
        target->flags &= ~TAIGroup::kChosenAsTarget;
      } else {
        LogTai("\n hmm what is it ? Bug ?!? ");
      }
      break;
    case kGroupJoin:
      // The partner was paired with this group and would wait for a merge that can't come. It
      // drops its path and target and goes back to the work it had saved.
      if (target != nullptr) {
        target->path.reset();
        target->flags &= ~TAIGroup::kHasPath;
        target->moveTargetGroup = nullptr;
        target->status = target->savedStatus;
        target->savedStatus = 0;
      }
      break;
    case kGroupBuilding:
    case kGroupConvoy:
      break;
    default:
      group->path.reset();
      group->flags &= ~TAIGroup::kHasPath;
      break;
  }
  // Out of every list of this AI, every reference to it cleared, then deleted.
  DeleteGroupObject(group);
}

bool AIT::FindHelp(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group) {
  if (group == nullptr) return false;
  // Taken before the status is overwritten below. Groups that build, repair or collect get
  // kGroupMove, because CheckJoining merges groups in kGroupJoin: they are to meet their helper
  // without being absorbed.
  const uint8_t pairStatus =
      (group->status == kGroupBuilding || group->status == kGroupRepair || group->status == kGroupCollect)
          ? kGroupMove
          : kGroupJoin;
  Entity* first = FirstLivingMember(group);
  if (first == nullptr) return false;
  const int isle = GetIsleOfEntity(first);
  TAIGroup* enemy = group->enemyGroup;
  if (isle < 0 || isle >= kIsleCount || enemy == nullptr) {
    LogTai("\n AIT::FindHelp group hasn't enemy group or isle index is invalid");
    return false;
  }
  // The stored pointer may be stale, so it is searched in the isle's enemy list before anything is
  // read through it.
  if (!enemyGroups[isle].Contains(enemy)) {
    LogTai("\n AIT::FindHelp Group has invalid pointer to enemy group - change it to NULL, group change to "
           "sec_gr_status ");
    group->enemyGroup = nullptr;
    return false;
  }
  const int32_t under = CombatMath::IsleNumberUnder(first);
  if (under >= 0 && under < kIsleCount) {
    if (TAIGroup* helper = FindHelpCandidate(available, group)) {
      group->flags |= TAIGroup::kChosenAsTarget;
      helper->moveTargetGroup = group;
      // A group pledged to a last stand keeps its place and fights on while the helper comes to
      // it. Otherwise both groups take each other as target and the same pair status, which is the
      // state CheckJoining looks for.
      if (group->savedStatus == kGroupKamikazeDefence) {
        PlanGroupPaths(helper, group, false);
        enemy->status = kEnemyEngaged;
        group->fightMode = kFightDefend4;
        group->status = kGroupFight;
      } else {
        PlanGroupPaths(helper, group, true);
        helper->status = pairStatus;
        group->status = pairStatus;
        enemy->status = kEnemyEngaged;
        group->moveTargetGroup = helper;
      }
      return true;
    }
    // Takes back the mark that an earlier successful call may have left, now that no helper was
    // found.
    group->flags &= ~TAIGroup::kChosenAsTarget;
    if (group->savedStatus == kGroupKamikazeDefence) {
      group->status = kGroupFight;
      enemy->status = kEnemyEngaged;
      group->fightMode = kFightDefend4;
      return true;
    }
    if (TAIGroup* retreat = FindRetreatGroup(busy, group)) {
      // A failed route also returns true, leaving status and enemy as they were. For KeepFighting
      // the difference matters: on false it releases the enemy.
      if (!PlanGroupPaths(group, retreat, false)) return true;
      group->status = pairStatus;
      // The mark keeps both candidate searches from choosing this group again. Releasing the enemy
      // in the next line lets HandleFreeGroups send somebody else against it.
      retreat->flags |= TAIGroup::kToRepairer;
      enemy->status = kEnemyReleased;
      group->enemyGroup = nullptr;
      return true;
    }
    // Retreat to the nearest stationary gun of the isle, else to a headquarters not too near.
    Entity* gun = nullptr;
    Entity* hq = nullptr;
    int32_t gunDistance = 0;
    int32_t hqDistance = 0;
    TAIBuildingList& buildings = ownBuildings[under];
    for (uint16_t i = 0; i < buildings.count(); ++i) {
      TAIBuilding* record = buildings.Get(i);
      Entity* building = record != nullptr ? FindAiEntity(record->entityId) : nullptr;
      if (building == nullptr) continue;
      const int32_t type = building->TypeCode();
      const int32_t d = ScaledDistance2(building, first);
      // Guns and headquarters are tracked apart, each by its nearest, because a gun is preferred
      // below even when a headquarters is closer.
      if (IsStationaryGun(type) && (gun == nullptr || d < gunDistance)) {
        gun = building;
        gunDistance = d;
      } else if (IsHeadquarters(type) && (hq == nullptr || d < hqDistance)) {
        hq = building;
        hqDistance = d;
      }
    }
    if (gun != nullptr) {
      if (!PathToEntity(group, gun)) return true;
      group->status = kGroupMove;
      enemy->status = kEnemyReleased;
      group->enemyGroup = nullptr;
      return true;
    }
    // The nearest headquarters alone is tested. If it lies within 3600 the group is practically
    // there and makes its stand, even if another one is farther off.
    if (hq != nullptr && hqDistance > kHqRetreatDistance) {
      if (!PathToEntity(group, hq)) {
        group->savedStatus = kGroupKamikazeDefence;
        group->status = kGroupFight;
        return true;
      }
      group->status = kGroupMove;
      enemy->status = kEnemyReleased;
      group->enemyGroup = nullptr;
      return true;
    }
  }
  // Last resort: the group fights where it is. The saved kGroupKamikazeDefence makes this lasting,
  // for later calls then skip the retreat and HandleFleeing turns it straight back to fighting.
  group->status = kGroupFight;
  group->savedStatus = kGroupKamikazeDefence;
  enemy->status = kEnemyEngaged;
  group->fightMode = kFightDefend4;
  return false;
}

TAIGroup* AIT::FindHelpCandidate(TAIGroupList& list, TAIGroup* group) {
  if (group == nullptr) return nullptr;
  const BonusScope bonuses;
  TAIGroup* best = nullptr;
  float a = 0.0f;  // the chosen candidate's comparison
  float b = 0.0f;  // and its distance
  const float h = group->comparison;
  Entity* leader = FirstMember(group);
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* candidate = list.Get(i);
    if (candidate == nullptr || candidate == group || (candidate->flags & TAIGroup::kToRepairer) != 0) continue;
    if (candidate->GetUnitCount() > kHelperMembers || !candidate->CanReachGroup(group)) continue;
    const float c = candidate->CompareGroups(group->enemyGroup);
    const float g = static_cast<float>(ScaledDistance2(FirstMember(candidate), leader));
    // The first usable candidate is taken without a contest, so HelpCandidateReplaces has a
    // current choice to compare with.
    if (best == nullptr) {
      best = candidate;
      a = c;
      b = g;
      continue;
    }
    if (HelpCandidateReplaces(a, b, c, g, h)) {
      best = candidate;
      a = c;
      b = g;
    }
  }
  return best;
}

// Trades distance against comparison; a and b belong to the current choice, c and g to the
// challenger. With a = 2, b = 100, c = 1, h = 1, a challenger at g = 120 gives 1.86 < 2 and
// replaces it, one at 130 gives 2.015 and doesn't. A lower c thus makes up for a longer way.
bool AIT::HelpCandidateReplaces(float a, float b, float c, float g, float h) {
  // IEEE quotients on purpose: a current candidate at distance 0 never gives way (g / 0 is
  // infinite or NaN), a comparison c of 0 wins while a x h is positive, h = 0 (0 / 0) never
  // replaces.
  return (g / b) * 1.55f < (a * h) / (c * h);
}

// Picks the nearest group, leader to leader, that can be reached and has not yet been chosen as a
// retreat. On equal distance the earlier one stays.
TAIGroup* AIT::FindRetreatGroup(TAIGroupList& list, TAIGroup* group) {
  if (group == nullptr) return nullptr;
  TAIGroup* best = nullptr;
  int32_t bestDistance = 0;
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* candidate = list.Get(i);
    if (candidate == nullptr || candidate == group || candidate->GetUnitCount() >= kRetreatMembers) continue;
    if ((candidate->flags & TAIGroup::kToRepairer) != 0 || !group->CanReachGroup(candidate)) continue;
    const int32_t d = LeaderDistance(candidate, group);
    if (best == nullptr || d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

void AIT::KeepFighting(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group) {
  if (group == nullptr) return;
  if (group->enemyGroup == nullptr) {
    group->status = group->savedStatus;
    return;
  }
  // FindHelp can return false after clearing the enemy itself, hence the second test before the
  // pointer is used.
  if (!FindHelp(available, busy, group) && group->enemyGroup != nullptr) {
    group->enemyGroup->status = kEnemyReleased;
    group->enemyGroup = nullptr;
  }
}

void AIT::HandleFleeing(TAIGroupList& available, TAIGroupList& busy, TAIGroup* group) {
  if (group == nullptr) return;
  if (group->savedStatus == kGroupKamikazeDefence) {
    group->status = kGroupFight;
    if (group->enemyGroup != nullptr) group->enemyGroup->status = kEnemyEngaged;
    group->fightMode = kFightDefend4;
    return;
  }
  // Comes before the look at the saved work, so a group with such a comparison is not sent back
  // into the fight by the defence cases below.
  if (group->comparison >= kCannotAttack) {
    KeepFighting(available, busy, group);
    return;
  }
  // The current status is kGroupFleeing, so the saved one tells what the group was doing.
  // Defenders turn and fight, working groups seek help and let the enemy go if there is none, and
  // the rest just seek help.
  switch (group->savedStatus) {
    case kGroupDefence:
    case kGroupDefendPoint:
      group->status = kGroupFight;
      group->fightMode = kFightDefend4;
      break;
    case kGroupBuilding:
    case kGroupRepair:
    case kGroupCollect:
      KeepFighting(available, busy, group);
      break;
    case kGroupFree:
    case kGroupExplore:
    case kGroupMove:
    case kGroupJoin:
    case kGroupPatrol:
    case kGroupDamaged:
    case kGroupGrowing:
    case kGroupFree19:
      FindHelp(available, busy, group);
      break;
    default:  // 1, 3, 8, 11, 12, 14, 17 and above 19
      break;
  }
}

void AIT::HandleFreeGroups(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroupList toAnswer;
  for (uint16_t i = 0; i < enemyGroups[isle].Count(); ++i) {
    TAIGroup* enemy = enemyGroups[isle].Get(i);
    if (enemy != nullptr && enemy->status != kEnemyEngaged && (enemy->flags & TAIGroup::kSightMask) != 0) {
      toAnswer.InsertOrdered(enemy);
    }
  }
  for (uint16_t i = 0; i < toAnswer.Count(); ++i) {
    TAIGroup* enemy = toAnswer.Get(i);
    TAIGroup* attacker = FindGroupToAttack(isle, enemy);
    if (attacker == nullptr) continue;
    // Leaving kGroupFree at once matters: FindGroupToAttack considers free groups, so the next
    // enemy in the list gets a different attacker.
    attacker->status = kGroupMove;
    attacker->moveTargetGroup = enemy;
    attacker->enemyGroup = nullptr;
    PlanGroupPaths(attacker, enemy, false);
    enemy->status = kEnemyEngaged;
  }

  TAIBuildingList& buildings = ownBuildings[isle];
  DropLostBuildings(buildings);
  // The buildings to guard, nearest to all free groups together first.
  TAIUnitList guarded(true);
  for (uint16_t i = 0; i < buildings.count(); ++i) {
    Entity* building = FindAiEntity(buildings.Get(i)->entityId);
    if (building == nullptr || (building->TypeCode() == 72 && !building->IsSelectable())) continue;
    // Summed in 64 bits and capped at INT32_MAX when stored, so that many distant groups can't
    // wrap the sort value into a small or negative one.
    int64_t sum = 0;
    for (uint16_t k = 0; k < ownGroups[isle].Count(); ++k) {
      TAIGroup* group = ownGroups[isle].Get(k);
      if (group != nullptr && group->status == kGroupFree) sum += ScaledDistance2(FirstMember(group), building);
    }
    guarded.add_with_value(building, static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)));
  }
  guarded.sort_by_value_asc();
  for (uint16_t k = 0; k < ownGroups[isle].Count(); ++k) {
    TAIGroup* group = ownGroups[isle].Get(k);
    if (group == nullptr || group->status != kGroupFree) continue;
    Entity* leader = FirstMember(group);
    Entity* nearest = nullptr;
    int32_t nearestDistance = 0;
    for (uint16_t i = 0; i < guarded.count(); ++i) {
      Entity* building = guarded.get(i);
      if (building == nullptr) continue;
      const int32_t d = ScaledDistance2(leader, building);
      // The strict comparison keeps the earlier building on a tie. That is where the sorting above
      // has its effect: among equally near buildings, the one nearest to all free groups wins.
      if (nearest == nullptr || d < nearestDistance) {
        nearest = building;
        nearestDistance = d;
      }
    }
    if (nearest != nullptr) group->SetTargetEntity(nearest->Id());
  }
}

// The first free group is the default, so the result is nullptr only when the isle has none free,
// and a group with a comparison below 1 can be sent. With 0.8 chosen, one of 1.3 takes over; a
// later 1.5 replaces that one only if its distance is below 1.3.
TAIGroup* AIT::FindGroupToAttack(int isle, TAIGroup* enemy) {
  if (isle < 0 || isle >= kIsleCount || enemy == nullptr) return nullptr;
  const BonusScope bonuses;
  TAIGroup* chosen = nullptr;
  float b = 0.0f;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* group = ownGroups[isle].Get(i);
    if (group == nullptr || group->status != kGroupFree) continue;
    const float c = group->CompareGroups(enemy);
    const float d = static_cast<float>(LeaderDistance(group, enemy));
    if (chosen == nullptr) {
      chosen = group;
      b = c;
      continue;
    }
    if (c > 1.0f && b < 1.0f) {
      chosen = group;
      b = c;
    }
    // A comparison weighed against a distance, as the rule has always been.
    if (b > 1.0f && c > 1.0f && b > d) {
      chosen = group;
      b = c;
    }
  }
  return chosen;
}

void AIT::CheckJoining(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroupList& groups = ownGroups[isle];
  for (uint16_t i = 0; i < groups.Count();) {
    TAIGroup* group = groups.Get(i);
    TAIGroup* target = group != nullptr ? group->moveTargetGroup : nullptr;
    if (group == nullptr || group->status != kGroupJoin || target == nullptr) {
      ++i;
      continue;
    }
    LogTai("\n group has target : %u", target->id);
    if (LeaderDistance(group, target) >= kNearScaledDistance) {
      ++i;
      continue;
    }
    LogTai("\n group is near target");
    // The join may delete this group. The test below therefore asks for the count first, then
    // whether slot i still holds the same pointer, and only then reads the group's fields.
    const uint16_t countBefore = groups.Count();
    group->JoinEnemyGroups();
    // After a merge the walk starts again; a join that changed nothing goes on with the next
    // group, so the walk always ends.
    if (groups.Count() != countBefore || groups.Get(i) != group || group->status != kGroupJoin ||
        group->moveTargetGroup != target) {
      i = 0;
    } else {
      ++i;
    }
  }
}

void AIT::ExploreIsle(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  Grid* grid = RunningWorldGrid();
  TAIGroupList& groups = ownGroups[isle];
  for (uint16_t i = 0; i < groups.Count(); ++i) {
    TAIGroup* group = groups.Get(i);
    if (group == nullptr || group->status != kGroupExplore || (group->flags & TAIGroup::kHasPath) != 0) continue;
    TAISquare* chosen = nullptr;
    for (auto& row : squares[isle]) {
      for (TAISquare& square : row) {
        if (square.cluster == nullptr || (square.flags & TAISquare::kExploreChosen) != 0) continue;
        if (!group->CanUseSquare(&square)) continue;
        // The square with the highest age wins, and the first found stays on a tie.
        if (chosen == nullptr || square.age > chosen->age) chosen = &square;
      }
    }
    if (chosen == nullptr) {
      group->flags &= ~TAIGroup::kHasPath;
      continue;
    }
    group->flags |= TAIGroup::kHasPath;
    // Marked at once, so that the next exploring group in this walk chooses another square.
    chosen->flags |= TAISquare::kExploreChosen;
    // The 9 x 9 tile offsets in an order shuffled by the program's random numbers; the first
    // usable one wins. A tile outside a loaded cluster is never usable.
    std::array<uint8_t, 81> order;
    for (uint8_t k = 0; k < order.size(); ++k) order[k] = k;
    // Swaps each place from the last down with a random one at or before it, so every offset stays
    // in the order exactly once and each tile is tried at most once.
    for (int k = static_cast<int>(order.size()) - 1; k > 0; --k) std::swap(order[k], order[platform::Rand() % (k + 1)]);
    int m = -1;
    int l = -1;
    for (uint8_t offset : order) {
      // The offset is split into column and row steps of 8 from the cluster's corner: offset 40
      // gives 4 and 4, the tile at x0 + 32, y0 + 32.
      const int om = offset / 9;
      const int ol = offset % 9;
      const uint32_t gx = chosen->cluster->x0 + 8u * static_cast<uint32_t>(om);
      const uint32_t gy = chosen->cluster->y0 + 8u * static_cast<uint32_t>(ol);
      GridCluster* cluster = grid != nullptr ? grid->get_cluster(gx, gy) : nullptr;
      if (cluster == nullptr || !cluster->has_tiles()) continue;
      if (!group->CanUseCell(chosen, om, ol)) continue;
      m = om;
      l = ol;
      break;
    }
    // No tile was usable: both marks are taken back, so the group may try again and the square is
    // open to others.
    if (m < 0) {
      group->flags &= ~TAIGroup::kHasPath;
      chosen->flags &= ~TAISquare::kExploreChosen;
      continue;
    }
    PathToSquareCell(group, chosen, m, l);
  }
}

void AIT::ResumeInterruptedMove(TAIGroup* group) {
  if (group == nullptr || (group->flags & TAIGroup::kMoveInterrupted) == 0) return;
  // Leaving for a fight or repair keeps kMoveInterrupted, so the move is taken up after it. A free
  // group, or a moving one that has lost its path, resumes now; with any other status the mark is
  // dropped.
  switch (group->status) {
    case kGroupFight:
    case kGroupFleeing:
    case kGroupDamaged:
      return;  // the fight (or the repair) comes first
    case kGroupFree:
    case kGroupNewFree:
    case kGroupFree19:
      break;
    case kGroupMove:
      if (group->path == nullptr) break;
      [[fallthrough]];
    default:
      // Given other work meanwhile: that work stands.
      group->flags &= ~TAIGroup::kMoveInterrupted;
      return;
  }
  group->flags &= ~TAIGroup::kMoveInterrupted;
  TAIGroup* target = group->moveTargetGroup;
  // A move may aim at an own group or at an enemy group, and the two use different destroyed
  // values, so both are tested.
  if (target != nullptr && (target->status == kGroupDestroyed || target->status == kEnemyDestroyed)) target = nullptr;
  Entity* entity = FindAiEntity(group->targetEntity);
  if (entity != nullptr && entity->IsBeingDestroyed()) entity = nullptr;
  group->moveTargetGroup = target;
  if (entity == nullptr) group->targetEntity = 0;
  bool routed = false;
  // The group target goes first. If no route to it is found, the entity is not tried and the move
  // is given up.
  if (target != nullptr) {
    routed = PlanGroupPaths(group, target, false);
  } else if (entity != nullptr) {
    routed = PathTowardEntity(group, group->targetEntity);
  }
  if (routed) {
    LogTai("\n group %d goes on with its interrupted move", static_cast<int32_t>(group->id));
    group->status = kGroupMove;
    group->flags |= TAIGroup::kHasPath;
    return;
  }
  // Nothing left to go to, or no route to it: the move ends as a cancelled one does.
  LogTai("\n group %d gives up its interrupted move", static_cast<int32_t>(group->id));
  const uint8_t status = group->status;
  group->status = kGroupMove;
  // Set up as a running move whose saved status is the present one, so a kGroupFree19 group saves
  // kGroupFree19. A group that was already moving has no earlier work and saves 0. The targets are
  // cleared after CancelMove has run.
  group->savedStatus = status == kGroupMove ? 0 : status;
  group->CancelMove();
  group->moveTargetGroup = nullptr;
  group->targetEntity = 0;
}

void AIT::GuardHeadquarters(int isle) {
  // The isle whose number equals the player's index is left out; this guard is for headquarters
  // elsewhere.
  if (isle < 0 || isle >= kIsleCount || isle == playerIndex) return;
  Entity* hq = nullptr;
  TAIBuildingList& buildings = ownBuildings[isle];
  for (uint16_t i = 0; i < buildings.count(); ++i) {
    TAIBuilding* record = buildings.Get(i);
    Entity* building = record != nullptr ? FindAiEntity(record->entityId) : nullptr;
    if (building == nullptr || !IsHeadquarters(building->TypeCode())) continue;
    // The choice is replaced for as long as it lacks flag 8. The first headquarters with the flag
    // therefore stays, and if none has it, the last one in the list is used.
    if (hq == nullptr || (hq->state->flags & 8u) == 0) hq = building;
  }
  if (hq == nullptr) return;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* group = ownGroups[isle].Get(i);
    if (group == nullptr || group->status != kGroupBuilding) continue;
    // A building group that already has a way to go is left alone, so its route isn't replaced on
    // each turn.
    if (group->path != nullptr || (group->flags & TAIGroup::kHasPath) != 0) continue;
    FindUnloadTile(isle, hq, group);
  }
}

}  // namespace kvz
