// The computer player's unit intake and growing groups: new own units are put into groups near
// where they appear (scripted units into groups of their class, transporters into convoys, the
// rest into growing groups), and once a turn each growing group keeps waiting, goes to help at
// home or sets out against the enemy. Also the attack tests that decide whether it may.
#include <cstdint>
#include <memory>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/ait_cells.h"
#include "ai/tai_building.h"
#include "ai/tai_distance.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Weighed against the convoy groups of every isle together, and checked for transporters of normal
// order. The scripted branch of AssignNewUnits files its convoys without looking at it.
constexpr int kConvoyLimit = 4;
// Scripted orders of the intake.
constexpr int32_t kOrderNormal = 0;
// AssignNewUnits starts no group from a unit whose order is neither of these two values.
constexpr int32_t kOrderScriptedGroup = 4;

// Each player owns one bit, so player 3 is bit value 8. MarkKnown cuts the mask to 16 bits, so an
// index above 15 would leave no mark and the unit would look new at every intake.
bool IsKnown(const Entity* e, int player) { return (e->state->groupMask & (1u << player)) != 0; }
void MarkKnown(Entity* e, int player) { e->state->groupMask = static_cast<uint16_t>(e->state->groupMask | (1u << player)); }

bool IsTakenType(const Entity* e) { return e->TypeCode() != kTypeCreator && e->TypeCode() != kTypeMine; }

// A unit the intake may put into a group alongside the one it works on.
bool IsCandidate(const Entity* e, int player) {
  return e->Category() == kCategoryUnit && !e->IsBeingDestroyed() && !IsKnown(e, player) && IsTakenType(e);
}

// Transport id 0 means the unit stands on its own. A carrier that is not a unit, or an id that no
// longer resolves, does not count as being aboard, so such a unit is still taken in.
bool IsAboardUnit(const Entity* e) {
  const Entity* carrier = e->state->transpId != 0 ? GetEntityTable().FindEntity(e->state->transpId) : nullptr;
  return carrier != nullptr && carrier->Category() == kCategoryUnit;
}

bool CarriesHeadquarters(Entity* e) {
  if (e->TypeCode() != kTypeKlaywor) return false;
  const auto* klaywor = dynamic_cast<const UnitKlaywor*>(e);
  return klaywor != nullptr && klaywor->entity_inside == kTypeHQMilitary;
}

bool IsTransporter(const Entity* e) {
  const int32_t type = e->TypeCode();
  return type == kTypeAlligator || type == kTypeCrux || type == kTypeSpider;
}

// Kind 0 is air, kinds 5 and 6 are water. Whatever is neither falls through to land in
// NewGroupClassOf and SameMovementClass.
bool IsAirKind(int32_t kind) { return kind == 0; }
bool IsWaterKind(int32_t kind) { return kind == 5 || kind == 6; }

int CountConvoyGroups(const TAIGroupList* lists) {
  int count = 0;
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (uint16_t i = 0; i < lists[isle].Count(); ++i) {
      const TAIGroup* group = lists[isle].Get(i);
      if (group != nullptr && group->status == kGroupConvoy) ++count;
    }
  }
  return count;
}

int64_t Squared(int64_t v) { return v * v; }

// (dx^2 + dz^2) between integer world positions.
int64_t IntegerDistance2(const Entity& a, const Entity& b) {
  // One operand is widened to 64 bits before the subtraction, so neither the difference nor its
  // square can overflow. The middle coordinate is left out: offsets of 300 and 400 give 90000 +
  // 160000 = 250000, whatever the heights.
  return Squared(static_cast<int64_t>(a.state->position[0]) - b.state->position[0]) +
         Squared(static_cast<int64_t>(a.state->position[2]) - b.state->position[2]);
}

}  // namespace

// ---------------------------------------------------------------- classes of new groups

int AIT::NewGroupClassOf(Entity* unit) {
  // Five classes come from movement kind and cargo room: air with room 0, air without 1, water
  // with room 2, water without 3, everything else 4. A water unit with capacity 2 is class 2; a
  // land unit is class 4 even if it can carry something.
  const int32_t kind = AiMovementKindOf(unit);
  const int32_t cargo = unit->state->cargoCapacity;
  if (IsAirKind(kind)) return cargo > 0 ? 0 : 1;
  if (IsWaterKind(kind)) return cargo >= 1 ? 2 : 3;
  return 4;
}

bool AIT::UnitFitsGroupClass(Entity* unit, int groupClass) {
  return unit != nullptr && NewGroupClassOf(unit) == groupClass;
}

// Classes with cargo room become convoys, the other air and water classes become free groups, and
// land gets kGroupFree19.
uint8_t AIT::NewGroupClassStatus(int groupClass) {
  switch (groupClass) {
    case 0:
    case 2: return kGroupConvoy;
    case 1:
    case 3: return kGroupFree;
    default: return kGroupFree19;
  }
}

bool AIT::SameMovementClass(Entity* a, Entity* b) {
  if (a == nullptr || b == nullptr) return false;
  // Coarser than NewGroupClassOf, because cargo room plays no part: an air transporter and an air
  // fighter match here and may share a growing group, while a scripted intake would keep them
  // apart.
  const auto classOf = [](int32_t kind) { return IsAirKind(kind) ? 0 : IsWaterKind(kind) ? 1 : 2; };
  return classOf(AiMovementKindOf(a)) == classOf(AiMovementKindOf(b));
}

TAIGroup* AIT::FileNewGroup(int isle, std::unique_ptr<TAIUnitList> units, uint8_t status) {
  // Takes ownership of the unit list. The group enters the isle's list as the last step, after its
  // square is known, so a group filed here has a square. Callers must be ready for nullptr.
  TAIGroup* group = NewGroup(&ownGroups[isle], 0);
  group->SetUnits(std::move(units), status);
  group->UpdateKind();
  group->square = FindGroupSquare(group);
  // No square means no group: it is emptied and deleted before any list of the isle has seen it,
  // and nullptr tells the caller that nothing was filed.
  if (group->square == nullptr) {
    while (group->GetUnitCount() > 0) group->RemoveUnitAt(0);
    DeleteGroupObject(group);
    return nullptr;
  }
  ownGroups[isle].Add(group);
  return group;
}

// ---------------------------------------------------------------- intake

void AIT::AssignNewUnits() {
  const int player = playerIndex;
  // Counted once before the walk and raised by hand below, so that several transporters arriving
  // in the same intake are held to the limit together.
  int convoys = CountConvoyGroups(ownGroups);
  PlayerRecord* record = GetGameState().Player(player);
  if (record == nullptr) return;
  for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
    // The known mark does double duty. It keeps units of earlier intakes out, and it also skips a
    // unit that an earlier step of this same walk has already pulled into its neighbour's group.
    if (IsAboardUnit(e) || CarriesHeadquarters(e) || IsKnown(e, player) || e->Category() != kCategoryUnit ||
        !IsTakenType(e) || e->IsBeingDestroyed()) {
      continue;
    }
    if (e->state->aiOrder == kOrderScriptedGroup) {
      const int groupClass = NewGroupClassOf(e);
      auto list = std::make_unique<TAIUnitList>();
      list->add(e);
      MarkKnown(e, player);
      for (Entity* other = record->entityList; other != nullptr; other = other->nextOfOwner) {
        // Nearness is measured from e, not between the members, so two units on opposite sides of
        // e can end up in one group although they are farther apart than the limit.
        if (other == e || other->state->aiOrder != kOrderScriptedGroup || !IsCandidate(other, player) ||
            !UnitFitsGroupClass(other, groupClass) || ScaledDistance2(*e, *other) >= kNearScaledDistance) {
          continue;
        }
        list->add(other);
        MarkKnown(other, player);
      }
      const int isle = GetIsleOfEntity(e);
      if (isle >= kIsleCount) continue;
      const uint8_t status = NewGroupClassStatus(groupClass);
      // Found out before the list is moved into FileNewGroup, since the list can't be read
      // afterwards. A member with capacity 4 and free space 3 has something aboard; one with 4 and
      // 4 is empty.
      bool carrying = false;
      for (uint16_t i = 0; i < list->count(); ++i) {
        const Entity* member = list->get(i);
        if (member != nullptr && member->state->cargoCapacity > 0 &&
            member->state->cargoCapacity != member->state->freeCargoSpace) {
          carrying = true;
        }
      }
      TAIGroup* group = FileNewGroup(isle, std::move(list), status);
      // A convoy that appears already loaded starts with its unloading flag set. Loaded units in a
      // group of another status don't get it.
      if (group != nullptr && status == kGroupConvoy && carrying) group->unloadingFlag = 1;
      continue;
    }
    if (e->state->aiOrder != kOrderNormal) continue;
    const int isle = GetIsleOfEntity(e);
    // The unit has not been marked yet, so one without a valid isle stays unknown and is looked at
    // again at the next intake.
    if (isle >= kIsleCount) continue;
    // A new unit joins every growing group near it that can take it.
    bool joined = false;
    TAIGroupList& groups = ownGroups[isle];
    for (uint16_t g = 0; g < groups.Count(); ++g) {
      TAIGroup* group = groups.Get(g);
      if (group == nullptr || group->status != kGroupGrowing || !group->CanTakeUnit(e)) continue;
      Entity* first = group->GetUnit(0);
      // The group's place is that of its first unit. A group whose first slot does not resolve is
      // passed over, as there is nothing to measure from.
      if (first == nullptr || ScaledDistance2(*first, *e) >= kNearScaledDistance) continue;
      MarkKnown(e, player);
      group->AddUnit(e);
      joined = true;
    }
    if (IsTransporter(e) && convoys < kConvoyLimit) {
      auto list = std::make_unique<TAIUnitList>();
      list->add(e);
      MarkKnown(e, player);
      ++convoys;
      // When no square was found for the convoy, the transporter goes on below and, unless it has
      // joined a growing group, starts one like any other unit.
      if (FileNewGroup(isle, std::move(list), kGroupConvoy) != nullptr) continue;
    }
    if (joined) continue;
    auto list = std::make_unique<TAIUnitList>();
    list->add(e);
    MarkKnown(e, player);
    for (Entity* other = record->entityList; other != nullptr; other = other->nextOfOwner) {
      if (other == e || !IsCandidate(other, player) || !SameMovementClass(e, other) ||
          ScaledDistance2(*e, *other) >= kNearScaledDistance) {
        continue;
      }
      list->add(other);
      MarkKnown(other, player);
    }
    FileNewGroup(isle, std::move(list), kGroupGrowing);
  }
}

// ---------------------------------------------------------------- growing groups

void AIT::SendGrowingGroup(TAIGroup* group, Entity* target) {
  // Only records the journey. Callers must have planned the route to the target successfully
  // first, because kHasPath is set here without a check.
  group->status = kGroupMove;
  group->savedStatus = 0;
  group->targetEntity = target->Id();
  group->flags |= TAIGroup::kHasPath;
}

void AIT::FreeGrowingGroup(TAIGroup* group) {
  // Once free, the group can be picked by FindGroupToAttack against an enemy group or be given a
  // building to guard by HandleFreeGroups.
  group->status = kGroupFree;
  group->savedStatus = 0;
  group->flags &= ~TAIGroup::kHasPath;
  group->targetEntity = 0;
}

void AIT::GrowGroups(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroupList& groups = ownGroups[isle];
  for (uint16_t g = 0; g < groups.Count(); ++g) {
    TAIGroup* group = groups.Get(g);
    if (group == nullptr || group->status != kGroupGrowing) continue;
    switch (group->kind()) {
      case kKindAir: {
        // Need at home comes before everything else, even for a group that is still too weak to
        // attack.
        if (MyIsleNeedsHelp()) {
          FreeGrowingGroup(group);
          break;
        }
        if (!group->CanAttackTargetArea()) {
          LogTai("\n Air group is keeping growing");
          break;
        }
        // A raid needs the mission rule and a neutral isle that can do without help. If either
        // fails, or no target can be reached, the group flies to the player's own headquarters
        // instead, and is set free when there is none or no route to it.
        const bool raids = (GetGameState().missionRules & kMissionRuleAttackEnemyIsle) != 0;
        if (raids && !NeutralIsleNeedsHelp()) {
          Entity* target = FindAirTarget(group);
          if (target != nullptr && AirPathToEntity(group, target)) {
            SendGrowingGroup(group, target);
            break;
          }
        }
        Entity* hq = FindMilitaryHQ();
        if (hq != nullptr && AirPathToEntity(group, hq)) {
          SendGrowingGroup(group, hq);
        } else {
          FreeGrowingGroup(group);
        }
        break;
      }
      case kKindWater: {
        if (MyIsleNeedsHelp()) {
          FreeGrowingGroup(group);
          break;
        }
        if (group->FindRepairer() == nullptr) {
          LogTai("\n Water group is keeping growing");
          break;
        }
        const bool navalRaids = (GetGameState().missionRules & kMissionRuleWaterAttackMilitaryHq) != 0;
        // The roll stands last, so a random number is drawn only if the rule and the attack test
        // allow the raid. Values run from 0 to 100 and 35 of the 101 pass. A failed roll or route
        // falls back to the port attack below.
        if (navalRaids && group->CanAttackBuildings() && platform::Rand() % 101 < 35) {
          Entity* hq = FindEnemyHQ(group);
          if (hq != nullptr && WaterPathToBuilding(group, hq)) {
            SendGrowingGroup(group, hq);
            break;
          }
        }
        if (group->CanAttackTargetArea()) {
          Entity* port = FindNearestEnemyPort(group->GetUnit(0));
          if (port != nullptr && WaterPathToBuilding(group, port)) {
            SendGrowingGroup(group, port);
          } else {
            FreeGrowingGroup(group);
          }
        }
        break;
      }
      default: {
        if (MyIsleNeedsHelp()) {
          LogTai("\n Land group is going is to help on my isle");
          FreeGrowingGroup(group);
        } else if (group->CanAttackTargetArea()) {
          LogTai("\n Land group is going attack enemy isle");
          // No target or path is given here; the land group is merely released with its own
          // status, which GroupStatusPass files among the available groups.
          group->status = kGroupFree19;
          group->savedStatus = 0;
          group->flags &= ~TAIGroup::kHasPath;
          group->targetEntity = 0;
        } else {
          LogTai("\n Land group is keeping growing");
        }
        break;
      }
    }
  }
}

bool AIT::MyIsleNeedsHelp() {
  const int own = unitCounters[kCountOwnHome];
  // The 0.1 keeps the division valid with no enemy at home. Against 3 enemies, 10 own units give
  // 10 / 3.1 = 3.23 and are enough, 9 give 2.90 and call for help. The minimum count must be met
  // as well.
  const float ratio = static_cast<float>(own) / (static_cast<float>(unitCounters[kCountEnemyHome]) + 0.1f);
  if (own < minEnemyIsleUnitCount || ratio < 3.0f) {
    LogTai(" My isle need help ");
    return true;
  }
  return false;
}

bool AIT::NeutralIsleNeedsHelp() {
  if (isleStatus[kNeutralPlayer] == kIsleNoCluster) return false;
  // Equal numbers count as need: 5 against 5 gives 5 / 5.1 = 0.98, and 0 against 0 gives 0, while
  // 6 against 5 gives 1.18.
  const float ratio = static_cast<float>(unitCounters[kCountOwnIsle10]) /
                      (static_cast<float>(unitCounters[kCountEnemyIsle10]) + 0.1f);
  if (ratio < 1.0f) {
    LogTai("\n Korvane need help");
    return true;
  }
  LogTai("\n Korvane don't need help");
  return false;
}

// ---------------------------------------------------------------- target searches

Entity* AIT::FindMilitaryHQ() {
  Entity* found = nullptr;
  ForEachEntityOf(playerIndex, [&](Entity* e) {
    if (found == nullptr && e->TypeCode() == kTypeHQMilitary) found = e;
  });
  if (found != nullptr) return found;
  // Without a headquarters of its own, the player gets one from the entities of player 11: a
  // "dc_thq" whose event name has the player's last digit as its second character, so '3' for
  // player 3. The first match stays.
  const char digit = static_cast<char>('0' + playerIndex % 10);
  ForEachEntityOf(11, [&](Entity* e) {
    if (found != nullptr || !platform::EqualsI(e->TemplateName(), "dc_thq")) return;
    const char* name = e->state->GetEventName();
    if (name != nullptr && name[0] != '\0' && name[1] == digit) found = e;
  });
  return found;
}

Entity* AIT::FindEnemyHQ(TAIGroup* group) {
  const Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (first == nullptr) return nullptr;
  return NearestEnemyEntity(*first, [](const Entity& e) { return e.TypeCode() == kTypeHQMilitary; });
}

// ---------------------------------------------------------------- attack tests

bool TAIGroup::CanAttackBuildings() {
  // The kind decides the answer, so it is refreshed first. Air groups need some attack value
  // against static units, water groups a repairer too, and land groups are refused whatever their
  // strength.
  UpdateKind();
  int64_t sum = 0;
  for (uint16_t i = 0; i < GetUnitCount(); ++i) {
    if (const Entity* member = GetUnit(i)) sum += member->state->attack[kStaticUnit];
  }
  switch (kind()) {
    case kKindAir: return sum != 0;
    case kKindWater: return FindRepairer() != nullptr && sum != 0;
    default: return false;
  }
}

bool TAIGroup::CanAttackTargetArea() {
  UpdateKind();
  AIT* ai = OwnerAi();
  const uint16_t entries = GetUnitCount();
  if (ai == nullptr || entries == 0 || GetUnit(0) == nullptr) return false;
  // A group of full size passes at once, without any look at its weapons, its target or the
  // defence there.
  if (entries >= ai->maxAttackGroupSize) return true;
  int64_t rangeSum = 0;
  int64_t resolvable = 0;
  int64_t heavy = 0;
  Entity* lastMember = nullptr;
  for (uint16_t i = 0; i < entries; ++i) {
    Entity* member = GetUnit(i);
    if (member == nullptr) continue;
    rangeSum += member->state->rangeMax;
    heavy += member->state->attack[kHeavyGroundUnit];
    ++resolvable;
    lastMember = member;
  }
  // Divided by one more than the number of members, which also rules out a division by zero.
  // Ranges 10 and 14 give 24 / 3 = 8, not their mean of 12.
  const int64_t reach = rangeSum / (resolvable + 1);
  if (heavy == 0) return false;
  int64_t defence = 0;
  switch (kind()) {
    case kKindAir: {
      Entity* target = ai->FindAirTarget(this);
      const int isle = target != nullptr ? ai->GetIsleOfEntity(target) : kNoIsle;
      // Target is dereferenced right below, so this exit must also catch the missing target:
      // kNoIsle has to be at least kIsleCount.
      if (isle >= kIsleCount) return false;
      const int64_t x = target->state->position[0];
      const int64_t z = target->state->position[2];
      // Defence counts when (its range squared - its squared distance to the target) > R, as
      // the game has always weighed it.
      if (FindTemplateByTypeCode(kTypeMedusa) != nullptr) {
        const TAIBuildingList& buildings = ai->enemyBuildings[isle];
        for (uint16_t i = 0; i < buildings.count(); ++i) {
          const TAIBuilding* record = buildings.Get(i);
          Entity* building = record != nullptr ? GetEntityTable().FindEntity(record->entityId) : nullptr;
          if (building == nullptr || building->TypeCode() != kTypeMedusa) continue;
          if (Squared(building->state->rangeMax) - IntegerDistance2(*building, *target) > reach) {
            defence += building->state->attack[kAirUnit];
          }
        }
      }
      if (const Grid* grid = RunningWorldGrid()) {
        int32_t gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        AiGridPosition(static_cast<int32_t>(x - 16), static_cast<int32_t>(z - 16), gx0, gy0);
        AiGridPosition(static_cast<int32_t>(x + 79), static_cast<int32_t>(z + 79), gx1, gy1);
        // Starts are rounded down to a multiple of 8, the step from tile to tile. From 13 to 30
        // the walk visits 8, 16 and 24, so the tile holding the lower edge isn't missed.
        for (int32_t gy = gy0 & ~7; gy <= gy1; gy += 8) {
          for (int32_t gx = gx0 & ~7; gx <= gx1; gx += 8) {
            const GridTile* tile = grid->get_tile(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
            if (tile == nullptr) continue;
            for (Entity* e : tile->entities) {
              if (e == nullptr || e->IsBeingDestroyed()) continue;
              if (Squared(e->state->rangeMax) - IntegerDistance2(*e, *target) > reach) {
                defence += e->state->attack[kAirUnit];
              }
            }
          }
        }
      }
      break;
    }
    case kKindWater: {
      if (FindRepairer() == nullptr) return false;
      // Measured from the last member that resolved. There is one, because the first slot was
      // checked to be filled before the loop.
      Entity* target = ai->FindNearestEnemyPort(lastMember);
      const int isle = target != nullptr ? ai->GetIsleOfEntity(target) : kNoIsle;
      if (isle >= kIsleCount) return false;
      // Here the defence counts when the difference is below R: the sign differs from the air
      // test's, and both are kept as the game weighs them.
      const TAIBuildingList& buildings = ai->enemyBuildings[isle];
      for (uint16_t i = 0; i < buildings.count(); ++i) {
        const TAIBuilding* record = buildings.Get(i);
        Entity* defender = record != nullptr ? GetEntityTable().FindEntity(record->entityId) : nullptr;
        if (defender == nullptr || defender->Category() != kCategoryUnit || defender->TypeCode() == kTypeMedusa) continue;
        if (Squared(defender->state->rangeMax) - IntegerDistance2(*defender, *target) < reach) {
          defence += defender->state->attack[kWaterUnit];
        }
      }
      break;
    }
    default: {
      // Of the 101 values 51 refuse, so the same land group may fail on one turn and pass on the
      // next. Past the roll, half the full size is enough; the defence is not weighed for land.
      if (platform::Rand() % 101 <= 50) return false;
      return entries >= ai->maxAttackGroupSize / 2;
    }
  }
  // The added 1 covers an undefended target. With a defence of 49, an attack of 45 gives 0.90 and
  // passes, while 39 gives 0.78 and the group goes on growing.
  return static_cast<float>(heavy) / static_cast<float>(defence + 1) >= 0.8f;
}

}  // namespace kvz
