/*
 * Keeps the membership of a tactical AI group and derives from it the figures the AI decides by:
 * kind, movement class, distances, health and energy. Membership is held twice, in the group's
 * unit list and in a per player slot and mask bit on each entity, and the methods that change
 * members update both sides. Losing the last member marks the group destroyed but does not delete
 * it. The list holds ids that may stop resolving, so the measures skip null members. CheckDamage
 * turns the health and energy figures into a status, and ResetTurn clears what was recorded for
 * one turn.
 */
#include "ai/tai_group.h"

#include <algorithm>
#include <cfloat>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/group_orders.h"

namespace kvz {
namespace {

// Finite values for a missing partner, far above every reach in GetReach2, so a plain less-than
// test against a reach fails without a separate null check.
constexpr float kUnitDistanceNone = 1e6f;
constexpr float kGroupDistanceNone = 1e7f;

// An entity without a template gets class 10, the same value GetGroupMoveClass gives for a group
// without a first member.
int32_t MovementTypeOf(const Entity* entity) {
  return entity->unitTemplate ? entity->unitTemplate->movementKind : 10;
}

// Squared distance in three dimensions. The differences are widened first: a delta of 50000
// squares to 2500000000, which no longer fits in 32 bits.
float Distance2(const Entity* a, const Entity* b) {
  const int64_t dx = static_cast<int64_t>(a->state->position[0]) - b->state->position[0];
  const int64_t dy = static_cast<int64_t>(a->state->position[1]) - b->state->position[1];
  const int64_t dz = static_cast<int64_t>(a->state->position[2]) - b->state->position[2];
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ------------------------------------------------------------------ TAIGroupList

void TAIGroupList::InsertOrdered(TAIGroup* group) {
  // Keeps the list in ascending order of the square's kind bits. A group goes before the first
  // entry of equal or higher kind, so among equals the newest comes first: adding kind 2 to 1, 2,
  // 2, 4 inserts at index 1. Where a square is missing there is nothing to compare, and the group
  // is appended.
  if (group == nullptr) return;
  TAIGroup* first = Get(0);
  if (first == nullptr || group->square == nullptr || first->square == nullptr) {
    Add(group);
    return;
  }
  const uint32_t kind = group->square->flags & TAISquare::kKindMask;
  for (uint16_t i = 0; i < count(); ++i) {
    const TAIGroup* entry = Get(i);
    if (entry == nullptr || entry->square == nullptr) break;
    if ((entry->square->flags & TAISquare::kKindMask) >= kind) {
      InsertAt(i, group);
      return;
    }
  }
  Add(group);
}

bool TAIGroupList::Contains(const TAIGroup* group) const {
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i) == group) return true;
  }
  return false;
}

// Takes out the first entry that matches. With clearReferences the groups left in this list also
// forget it as move target; groups in other lists are not touched.
void TAIGroupList::Remove(TAIGroup* group, bool clearReferences) {
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i) == group) {
      RemoveIndex(i);
      break;
    }
  }
  if (!clearReferences) return;
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i)->moveTargetGroup == group) Get(i)->moveTargetGroup = nullptr;
  }
}

void TAIGroupList::RemoveAt(uint16_t index) { RemoveIndex(index); }

// ------------------------------------------------------------------ TAIGroup: life

TAIGroup::TAIGroup()
    : units(std::make_unique<TAIUnitList>(false)),
      dangerList(std::make_unique<TAIUnitList>(true)),
      ownUnits(std::make_unique<TAIUnitList>(true)) {}

// Delegates to the default constructor so that the unit lists exist before the owner is set.
TAIGroup::TAIGroup(uint8_t owner, TAIGroupList* list, int32_t datum) : TAIGroup() {
  player = owner;
  ownerList = list;
  creationDatum = datum;
}

TAIGroup::~TAIGroup() {
  // Players beyond the slot count have no entry on the entities, so there is nothing to undo.
  if (player >= kTacticalAiSlots || !units) return;
  // Members being destroyed are still registered: their slots must not keep this group.
  for (uint16_t i = 0; i < units->count(); ++i) {
    if (Entity* member = GetEntityTable().FindRegisteredEntity(units->get_id(i))) Unregister(member);
  }
}

// Clears the slot only while it still points to this group. A member that has since been
// registered with another group keeps its new entry. For player 3 the mask bit is 8, so a mask of
// 10 becomes 2.
void TAIGroup::Unregister(Entity* entity) {
  if (entity == nullptr || player >= kTacticalAiSlots) return;
  EntityState& state = *entity->state;
  if (state.tacticalAiGroups[player] != this) return;
  state.tacticalAiGroups[player] = nullptr;
  state.groupMask = static_cast<uint16_t>(state.groupMask & ~(1u << player));
}

namespace {

// Overwrites the slot without telling the former group, whose unit list still holds the entity.
// Merge relies on this and empties the other list itself.
void Register(TAIGroup* group, Entity* entity) {
  if (group->player >= kTacticalAiSlots) return;
  EntityState& state = *entity->state;
  state.tacticalAiGroups[group->player] = group;
  state.groupMask = static_cast<uint16_t>(state.groupMask | (1u << group->player));
}

}  // namespace

// ------------------------------------------------------------------ TAIGroup: membership

void TAIGroup::SetUnits(std::unique_ptr<TAIUnitList> list, uint8_t newStatus) {
  // The old members are members no more: none may keep this group in its slot.
  for (uint16_t i = 0; units && i < units->count(); ++i) {
    // The old members must be unregistered before the new ones are registered below; the other way
    // round, an entity in both lists would end up without a group.
    Unregister(GetEntityTable().FindRegisteredEntity(units->get_id(i)));
  }
  // A null list becomes an empty one, because the other methods use units without testing it.
  units = list ? std::move(list) : std::make_unique<TAIUnitList>(false);
  workWord = 0;
  fightMode = kFightNone;
  status = newStatus;
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    if (member == nullptr) continue;
    Register(this, member);
    maxHealthTotal += member->state->maxHealth;
  }
}

// The kind bits are not refreshed here; CanTakeUnit works them out anew before it reads them.
void TAIGroup::AddUnit(Entity* entity) {
  if (entity == nullptr || entity->IsBeingDestroyed()) return;
  units->add(entity);
  Register(this, entity);
}

void TAIGroup::Merge(TAIGroup* other) {
  // Merging a group with itself would append to the list being walked and then empty it.
  if (other == nullptr || other == this) return;
  for (uint16_t i = 0; i < other->units->count(); ++i) {
    Entity* member = other->units->get(i);
    if (member == nullptr) continue;
    Register(this, member);
    maxHealthTotal += member->state->maxHealth;
    units->add(member);
  }
  // The members now belong here: the other group keeps none, so deleting it leaves them alone.
  other->units->clear();
  // The kind depends on the members, so it is worked out only after all of them have been taken
  // over.
  UpdateKind();
}

void TAIGroup::RemoveUnit(Entity* entity) {
  if (entity == nullptr) return;
  const uint16_t index = units->index_of(entity);
  // 0xFFFF is the list's answer for an entity it does not hold.
  if (index == 0xFFFF) return;
  RemoveUnitAt(index);
}

void TAIGroup::RemoveUnitAt(uint16_t index) {
  if (index >= units->count()) return;
  // The entity is looked up before the entry goes, since the index names another member or none
  // afterwards. The lookup among registered entities also finds one that is being destroyed, whose
  // slot must still be cleared.
  Entity* member = GetEntityTable().FindRegisteredEntity(units->get_id(index));
  units->remove_at(index);
  Unregister(member);
  flags |= kMemberRemoved;
  if (units->count() == 0) MarkDestroyed();
}

void TAIGroup::MarkDestroyed() {
  // Status values below 50 belong to own groups and the rest to enemy groups, and each side has
  // its own destroyed value. Only an own group keeps its previous status.
  if (status < 50) {
    savedStatus = status;
    status = kGroupDestroyed;
    LogTai("\n\t\tMy group destroyed");
  } else {
    status = kEnemyDestroyed;
    LogTai("\n        Enemy group destroyed :-)");
  }
}

uint16_t TAIGroup::GetUnitCount() const { return units->count(); }

Entity* TAIGroup::GetUnit(uint16_t index) const { return units->get(index); }

// ------------------------------------------------------------------ TAIGroup: kind

void TAIGroup::UpdateKind() {
  GroupKind k = kKindGround;
  if (units->count() > 0) {
    Entity* first = units->get(0);
    const int32_t firstType = first ? first->UnitTypeOf() : -1;
    if (first == nullptr || firstType == kWaterUnit || firstType == kDeepWaterUnit || firstType == kStaticUnit) {
      k = kKindWater;
    } else {
      k = kKindAir;
      for (uint16_t i = 0; i < units->count(); ++i) {
        Entity* member = units->get(i);
        if (member != nullptr && member->UnitTypeOf() != kAirUnit) {
          k = kKindGround;
          break;
        }
      }
    }
  }
  // Only the kind bits are replaced; the other flags share the word and must survive.
  flags = (flags & ~kKindMask) | (static_cast<uint32_t>(k) << kKindShift);
}

// The kind is refreshed first, as it may be out of date after members came or went. An empty group
// counts as ground and so refuses movement types 0, 5 and 6, while an entity without a template
// (type 10) is accepted there.
bool TAIGroup::CanTakeUnit(Entity* entity) {
  UpdateKind();
  if (entity == nullptr) return false;
  const int32_t type = MovementTypeOf(entity);
  switch (kind()) {
    case kKindAir:
      return type == 0;
    case kKindWater:
      return type == 5 || type == 6;
    default:
      return type != 0 && type != 5 && type != 6;
  }
}

// Takes the highest movement class among the members, with class 4 set aside as a mark for a mixed
// group. Types 1, 4, 2 start at 1, set the mark, rise to 2 and give MixedGroupMoveClass(2). The
// walk stops once class 3 or 6 is reached, and later members no longer count.
int TAIGroup::GetGroupMoveClass() const {
  Entity* first = units->count() > 0 ? units->get(0) : nullptr;
  if (first == nullptr) return 10;
  int moveClass = MovementTypeOf(first);
  bool mixed = moveClass == 4;
  for (uint16_t i = 1; i < units->count() && moveClass != 3 && moveClass != 6; ++i) {
    Entity* member = units->get(i);
    if (member == nullptr) continue;
    const int type = MovementTypeOf(member);
    if (type == 4) {
      mixed = true;
    } else if (moveClass == 4) {
      moveClass = type;
    } else {
      moveClass = std::max(moveClass, type);
    }
  }
  return mixed ? MixedGroupMoveClass(moveClass) : moveClass;
}

// Squared, to be compared with DistanceTo without a root: 300 units for air, 450 for water and 100
// for ground.
float TAIGroup::GetReach2() const {
  switch (kind()) {
    case kKindAir:
      return 90000.0f;
    case kKindWater:
      return 202500.0f;
    default:
      return 10000.0f;
  }
}

// ------------------------------------------------------------------ TAIGroup: measures

float TAIGroup::UnitDistance2(Entity* a, Entity* b) {
  if (a == nullptr || b == nullptr) return kUnitDistanceNone;
  return Distance2(a, b);
}

// Measured from the first member alone, which is cheap but says little about a group that is
// spread out; MinDistance looks at every pair.
float TAIGroup::DistanceTo(Entity* entity) const {
  Entity* first = units->count() > 0 ? units->get(0) : nullptr;
  if (first == nullptr || entity == nullptr) return kGroupDistanceNone;
  return Distance2(first, entity);
}

float TAIGroup::LeaderDistance(const TAIGroup* other) const {
  Entity* mine = units->count() > 0 ? units->get(0) : nullptr;
  Entity* theirs = other && other->units->count() > 0 ? other->units->get(0) : nullptr;
  return UnitDistance2(mine, theirs);
}

float TAIGroup::MinDistance(const TAIGroup* a, const TAIGroup* b) {
  if (a == nullptr || b == nullptr) return kGroupDistanceNone;
  // This value is also the result when neither a null group nor a resolving pair is found, so it
  // reads as infinitely far.
  float best = FLT_MAX;
  for (uint16_t i = 0; i < a->units->count(); ++i) {
    Entity* p = a->units->get(i);
    if (p == nullptr) continue;
    for (uint16_t j = 0; j < b->units->count(); ++j) {
      Entity* q = b->units->get(j);
      if (q != nullptr) best = std::min(best, Distance2(p, q));
    }
  }
  return best;
}

// The mean is taken first and squared afterwards, and members without a range do not lower it.
// Ranges 10, 15 and 0 give 25 / 2 = 12 in whole numbers, hence 144.
int TAIGroup::GetMeanRange2() const {
  int64_t sum = 0;
  int64_t counted = 0;
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    if (member == nullptr || member->state->rangeMax == 0) continue;
    sum += member->state->rangeMax;
    ++counted;
  }
  if (counted == 0) return 0;
  const int64_t mean = sum / counted;
  return static_cast<int>(mean * mean);
}

Entity* TAIGroup::FindRepairer() const {
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    if (member != nullptr && (member->TypeCode() == 2 || member->TypeCode() == 36)) return member;
  }
  return nullptr;
}

bool TAIGroup::IsRepairUnit(Entity* entity) { return entity != nullptr && entity->TypeCode() == 2; }

// startattackenemygroup does not let a small group flee.
bool TAIGroup::IsSmall() const { return units->count() < 5; }

bool TAIGroup::HasEnergyForMarch() const {
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    // A unit that spends nothing per move marches as far as it likes.
    if (member == nullptr || member->state->energyPerMove <= 0) continue;
    // Every member must have energy for at least 45 moves, in whole numbers: 134 at 3 per move
    // gives 44 and holds back the entire group.
    if (member->state->energy / member->state->energyPerMove < 45) return false;
  }
  return true;
}

void TAIGroup::ComputeHealthRatio() {
  int64_t health = 0;
  int64_t maximum = 0;
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    if (member == nullptr) continue;
    health += member->state->health;
    maximum += member->state->maxHealth;
  }
  // Health is pooled over the group and scaled so that full health is 0.75. The limit of 0.45 in
  // CheckDamage is therefore reached at 60 percent of the total. A group without any maximum
  // counts as unhurt.
  healthRatio = maximum > 0 ? 0.75f * static_cast<float>(health) / static_cast<float>(maximum) : 0.75f;
}

// The weakest member sets the ratio, not the average, so one nearly empty unit is enough to make
// the group low. Type code 2 and units without an energy store are left out; with nobody left the
// ratio is 1.
void TAIGroup::ComputeEnergyRatio() {
  float lowest = 1.0f;
  for (uint16_t i = 0; i < units->count(); ++i) {
    Entity* member = units->get(i);
    if (member == nullptr || member->TypeCode() == 2 || member->state->maxEnergy <= 0) continue;
    lowest = std::min(lowest, static_cast<float>(member->state->energy) / static_cast<float>(member->state->maxEnergy));
  }
  energyRatio = lowest;
}

bool TAIGroup::IsLowOnEnergy() {
  ComputeEnergyRatio();
  return energyRatio < 0.3f;
}

void TAIGroup::CheckDamage() {
  spareWord = 0;
  bool anyResolves = false;
  for (uint16_t i = 0; i < units->count() && !anyResolves; ++i) anyResolves = units->get(i) != nullptr;
  if (!anyResolves) {
    // No member left to measure: the group is gone, not damaged.
    if (status != kGroupDestroyed && status != kEnemyDestroyed) MarkDestroyed();
    return;
  }
  ComputeHealthRatio();
  ComputeEnergyRatio();
  if (healthRatio < 0.45f || energyRatio < 0.3f) {
    // During a fight savedStatus already holds what the group was doing before it, so it is
    // replaced only when no fight is on.
    if (fightMode == kFightNone) savedStatus = status;
    if (status == kGroupMove || status == kGroupJoin) CancelMove();
    status = kGroupDamaged;
    // Being damaged ends a running fight, using the same mode with which EndFight marks a finished
    // one.
    if (fightMode != kFightNone) fightMode = kFightDefend5;
  } else if (status == kGroupFight) {
    status = savedStatus;
    savedStatus = 0;
  }
}

// Drops the record of an attack, which UpdateFight reads through kAttacked and attackerGroup, so
// anything that depends on it has to run before this. The path index goes back to the one kept for
// the turn.
void TAIGroup::ResetTurn() {
  attackerGroup = nullptr;
  flags &= ~(kAttacked | kToRepairer);
  pathIndex = turnPathIndex;
  turnFlag = 0;
}

}  // namespace kvz
