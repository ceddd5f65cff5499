// How a computer player sees the units on the map as groups: its own units and buildings and the
// enemy's filed per isle at mission start, the enemy regrouped at every turn start, the sighting
// state of the enemy groups, and single units put into groups later on.
#include <climits>
#include <memory>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_distance.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Grouping radii in scaled distance: own units to their group's first unit, enemy units.
constexpr int32_t kOwnGroupRadius = 8100;
// Joining needs a distance below this value and leaving needs one above it, so a member at exactly
// 15625 stays in its group but a stranger at 15625 is not taken in.
constexpr int32_t kEnemyGroupRadius = 15625;
// What a Klaywor carries when it carries a military headquarters.
constexpr int32_t kCarriedHeadquarters = kTypeHQMilitary;

// A unit met on an isle's tiles by the mission-start grouping, in the order first met.
struct GroupCandidate {
  // The id is kept instead of a pointer; the grouping loop looks the entity up again and skips it
  // when the lookup finds nothing.
  EntityID id;
  TAISquare* square;
};

// Hands every entity on the tiles of the isle's squares to `visit`, square by square and tile
// by tile.
template <typename Visit>
void ForEachSquareEntity(TAISquare (&isleSquares)[kSquareRows][kSquareColumns], Visit&& visit) {
  for (auto& row : isleSquares) {
    for (TAISquare& square : row) {
      // Squares without a cluster or without tiles hold nothing to visit, and the tile array may
      // only be read after this test.
      if (square.cluster == nullptr || !square.cluster->has_tiles()) continue;
      for (int t = 0; t < kTilesPerCluster; ++t) {
        for (Entity* e : square.cluster->tiles[t].entities) {
          if (e != nullptr) visit(e, square);
        }
      }
    }
  }
}

// Notes a unit once, with the square it was first met in.
void AddCandidate(std::vector<GroupCandidate>& candidates, const Entity* e, TAISquare& square) {
  // An entity listed on several tiles is visited several times, so the list is searched by id
  // before anything is added.
  for (const GroupCandidate& c : candidates) {
    if (c.id == e->Id()) return;
  }
  candidates.push_back({e->Id(), &square});
}

// A negative destructionTime means that no destruction is running; 0 already counts as dying.
bool IsDying(const Entity* e) { return e->state->destructionTime >= 0.0f; }

// A unit counts: it exists, is a unit, is not dying and is no builder drone.
bool Counts(const Entity* e) {
  return e != nullptr && e->Category() == kCategoryUnit && !IsDying(e) && e->TypeCode() != kTypeCreator;
}

// The result is null when the table finds no entity for transpId, which the callers read as
// standing in the open.
Entity* CarrierOf(const Entity* e) { return GetEntityTable().FindEntity(e->state->transpId); }

bool IsInsideUnit(const Entity* e) {
  const Entity* carrier = CarrierOf(e);
  return carrier != nullptr && carrier->Category() == kCategoryUnit;
}

bool IsInsideBuilding(const Entity* e) {
  const Entity* carrier = CarrierOf(e);
  return carrier != nullptr && carrier->Category() == kCategoryBuilding;
}

// A Klaywor that carries a headquarters and stands inside anything is left to the turn level.
bool IsStowedHeadquarters(const Entity* e) {
  if (e->TypeCode() != kTypeKlaywor || CarrierOf(e) == nullptr) return false;
  const auto* klaywor = dynamic_cast<const UnitKlaywor*>(e);
  return klaywor != nullptr && klaywor->entity_inside == kCarriedHeadquarters;
}

bool HasCargoCapacity(const Entity* e) { return e->state->cargoCapacity > 0; }

// Units that may share a group as far as their transports go.
bool PassesCarrierTest(const Entity* a, const Entity* b) {
  // A unit with cargo space may share a group with carried and uncarried units alike. Without one
  // in the pair, both must be carried or both must be in the open.
  if (HasCargoCapacity(a) || HasCargoCapacity(b)) return true;
  return (CarrierOf(a) != nullptr) == (CarrierOf(b) != nullptr);
}

// At most one Ant and one Magpie per new group.
bool PassesServiceLimit(const TAIUnitList& list, const Entity* candidate) {
  const int32_t type = candidate->TypeCode();
  if (type != kTypeAnt && type != kTypeMagpie) return true;
  // The limit is per type, so one Ant and one Magpie can stand in the same list, but a second Ant
  // is refused. The first unit counts too, as it is already in the list.
  for (uint16_t i = 0; i < list.count(); ++i) {
    const Entity* member = list.get(i);
    if (member != nullptr && member->TypeCode() == type) return false;
  }
  return true;
}

bool IsConvoyType(const Entity* e) {
  const int32_t type = e->TypeCode();
  return type == kTypeAlligator || type == kTypeCrux || type == kTypeSpider;
}

}  // namespace

// ---------------------------------------------------------------- common tests

bool AIT::IsFiringType(Entity* entity) {
  if (entity == nullptr) return false;
  switch (entity->TypeCode()) {
    case kTypeIonstar:
    case kTypeMedusa:
    case kTypePluton:
    case kTypeRune:
    case kTypeSkull:
      return true;
    default:
      return false;
  }
}

// The test is not symmetric: only b must be a non-static unit other than a Klaywor, while a is
// judged by its movement type alone. Pass the group's first unit as a and the newcomer as b.
bool AIT::CanGroupWith(Entity* a, Entity* b) {
  if (a == nullptr || b == nullptr) return false;
  if (b->Category() != kCategoryUnit || b->UnitTypeOf() == kStaticUnit || b->TypeCode() == kTypeKlaywor) return false;
  const auto isWater = [](const Entity* e) {
    return e->UnitTypeOf() == kWaterUnit || e->UnitTypeOf() == kDeepWaterUnit;
  };
  // One water unit in the pair decides the matter: both must then be water or deep-water units.
  // Ground and air units mix freely with each other below, and any other movement type is refused.
  if (isWater(a) || isWater(b)) return isWater(a) && isWater(b);
  const auto isGroundOrAir = [](const Entity* e) {
    return e->UnitTypeOf() == kLightGroundUnit || e->UnitTypeOf() == kHeavyGroundUnit || e->UnitTypeOf() == kAirUnit;
  };
  return isGroundOrAir(a) && isGroundOrAir(b);
}

// Only the first unit speaks for the group; a null first unit makes the answer false through
// CanGroupWith.
bool AIT::CanJoinLeader(TAIGroup* group, Entity* unit) {
  return group != nullptr && CanGroupWith(group->GetUnit(0), unit);
}

bool AIT::IsEnemyPlayer(int player) const {
  return EnemiesOf(playerIndex).Contains(player);
}

// ---------------------------------------------------------------- helpers of the passes

namespace {

// The filed bit of the AI's player in an entity's mask.
bool IsFiled(const Entity* e, int player) { return (e->state->groupMask & (1u << player)) != 0; }
// Each player owns one bit of the 16-bit mask, so player 2 sets 0x0004 and leaves the filing of
// other players alone. The cast is needed because the expression is computed as a wider integer.
void File(Entity* e, int player) { e->state->groupMask = static_cast<uint16_t>(e->state->groupMask | (1u << player)); }
void Unfile(Entity* e, int player) {
  e->state->groupMask = static_cast<uint16_t>(e->state->groupMask & ~(1u << player));
}

// The status a new own group takes from its first unit.
uint8_t OwnGroupStatus(const Entity* first, const TAIUnitList& list, bool growing) {
  // The order of the tests is the priority: growing beats an order stored in the unit, and that
  // beats the type of a lone unit. A single Ant with aiOrder 0 gets kGroupRepair, but an Ant
  // grouped with another unit gets kGroupFree.
  if (growing) return kGroupGrowing;
  if (first->state->aiOrder != 0) return static_cast<uint8_t>(first->state->aiOrder);
  if (list.count() == 1) {
    switch (first->TypeCode()) {
      case kTypeAnt:
        return kGroupRepair;
      case kTypeKlaywor:
        return kGroupBuilding;
      case kTypeMagpie:
        return kGroupCollect;
      default:
        break;
    }
  }
  return kGroupFree;
}

// The isle of a square of the AI's table.
int IsleOfSquare(const AIT& ai, const TAISquare* square) {
  // The squares of all isles lie in one block, so the distance from the first square divided by
  // the squares per isle gives the isle. With 64 squares per isle, for example, offset 70 would be
  // isle 1. The pointer must point into this AI's own table.
  const TAISquare* first = &ai.squares[0][0][0];
  return static_cast<int>((square - first) / (kSquareRows * kSquareColumns));
}

// The isle whose enemy list holds the group (by its square when no list does); 99 for none.
int IsleOfEnemyGroup(const AIT& ai, const TAIGroup& group) {
  // The owner list is asked first because it says where the group is filed, even if its square
  // lies on another isle.
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (group.ownerList == &ai.enemyGroups[isle]) return isle;
  }
  return group.square != nullptr ? IsleOfSquare(ai, group.square) : kNoIsle;
}

void SetOrigin(TAIGroup& group, const Entity* e) {
  group.originX = e->state->position[0];
  group.originZ = e->state->position[2];
}

}  // namespace

// The unit list of a new own group around its first unit: the other units of the player near
// it that may share its group (all filed).
static std::unique_ptr<TAIUnitList> GatherOwnGroup(int player, Entity* first, bool skipInsideUnits) {
  // Later units are measured against the first unit only, so a group does not grow in a chain: a
  // unit near the second member but outside the radius of the first is left for another group.
  auto list = std::make_unique<TAIUnitList>();
  list->add(first);
  // Filing the first unit at once marks it as taken for the walks that follow.
  File(first, player);
  // A Klaywor forms a group alone, whatever stands near it; CanGroupWith likewise keeps it out of
  // the groups of others.
  if (first->TypeCode() == kTypeKlaywor) return list;
  ForEachEntityOf(player, [&](Entity* e) {
    if (e == first || !Counts(e) || IsFiled(e, player)) return;
    // The mission-start isle pass leaves carried units and stowed headquarters out; the pass over
    // the remaining units lets them in as further members.
    if (skipInsideUnits && (IsInsideUnit(e) || IsStowedHeadquarters(e))) return;
    if (!PassesCarrierTest(first, e) || !AIT::CanGroupWith(first, e) || !PassesServiceLimit(*list, e)) return;
    if (ScaledDistance2(*first, *e) >= kOwnGroupRadius) return;
    list->add(e);
    File(e, player);
  });
  return list;
}

// The enemy units near a group's first unit that no group holds yet join the list (filed); with
// an isle, only those standing on it.
static void GatherEnemyGroup(const AIT& ai, TAIUnitList& list, Entity* first, int isle) {
  const int player = ai.playerIndex;
  // There is no movement-type or owner test here, so ground, air and water units of several enemy
  // players can end up in one group.
  for (int32_t enemy : EnemiesOf(player)) {
    ForEachEntityOf(enemy, [&](Entity* e) {
      if (e == first || !Counts(e) || IsFiled(e, player)) return;
      // The radius alone could reach across to a neighbouring isle; this keeps a group made for
      // one isle free of units standing on another.
      if (isle != kNoIsle && CombatMath::IsleNumberUnder(e) != isle) return;
      if (ScaledDistance2(*first, *e) >= kEnemyGroupRadius) return;
      list.add(e);
      File(e, player);
    });
  }
}

// ---------------------------------------------------------------- mission start

void AIT::GroupOwnUnits(int isle) {
  // The pass runs in two stages. The tile walk files buildings and static units and only notes the
  // mobile ones; groups are formed afterwards, when the complete candidate list is known.
  const int player = playerIndex;
  ownGroups[isle].Clear();
  std::vector<GroupCandidate> candidates;
  ForEachSquareEntity(squares[isle], [&](Entity* e, TAISquare& square) {
    if (e->Owner() != player || IsFiled(e, player) || IsDying(e)) return;
    // Carried units are not filed here, so GatherOwnGroup or the pass over the remaining units can
    // still pick them up.
    if (IsInsideUnit(e) || IsStowedHeadquarters(e)) return;
    const bool stationary = e->Category() == kCategoryUnit && e->UnitTypeOf() == kStaticUnit;
    if (e->Category() == kCategoryBuilding || stationary) {
      ownBuildings[isle].register_building(e, &square);
      File(e, player);
    } else if (e->Category() == kCategoryUnit) {
      AddCandidate(candidates, e, square);
    }
  });
  for (const GroupCandidate& c : candidates) {
    Entity* first = GetEntityTable().FindEntity(c.id);
    // An earlier candidate may have gathered this unit already; without the test it would end up
    // in two groups.
    if (first == nullptr || IsFiled(first, player)) continue;
    std::unique_ptr<TAIUnitList> list = GatherOwnGroup(player, first, true);
    // A first unit inside a building makes the whole group start as growing, whatever orders its
    // members hold.
    const uint8_t status = OwnGroupStatus(first, *list, IsInsideBuilding(first));
    TAIGroup* group = NewGroup(&ownGroups[isle], 0);
    group->SetUnits(std::move(list), status);
    group->square = c.square;
    group->UpdateKind();
    ownGroups[isle].Add(group);
  }
}

// This must run after GroupOwnUnits has handled the isles, since it takes whatever counts as a
// unit and is still unfiled. A unit without a square is left unfiled.
void AIT::GroupRemainingOwnUnits() {
  const int player = playerIndex;
  ForEachEntityOf(player, [&](Entity* first) {
    if (!Counts(first) || IsFiled(first, player) || IsInsideUnit(first) || IsStowedHeadquarters(first)) return;
    TAISquare* square = FindEntitySquare(first);
    if (square == nullptr) return;
    // The group is listed under the isle of its first unit's square, although its other members
    // are gathered by distance alone and may stand on another isle.
    const int isle = IsleOfSquare(*this, square);
    std::unique_ptr<TAIUnitList> list = GatherOwnGroup(player, first, false);
    // Unlike in the isle pass, a unit with cargo space inside a building is not treated as
    // growing.
    const bool growing = IsInsideBuilding(first) && !HasCargoCapacity(first);
    const uint8_t status = OwnGroupStatus(first, *list, growing);
    TAIGroup* group = NewGroup(&ownGroups[isle], 0);
    group->SetUnits(std::move(list), status);
    group->square = square;
    group->UpdateKind();
    ownGroups[isle].Add(group);
  });
}

// Convoy types are pulled out of their mixed groups into groups of their own. A unit joins only a
// convoy made in this same pass; convoys that existed before are left as they are.
void AIT::FormConvoyGroups(int isle) {
  const int player = playerIndex;
  TAIGroupList& groups = ownGroups[isle];
  std::vector<TAIGroup*> convoys;  // made in this pass
  // New convoys are appended to the list being walked, so the count is fixed beforehand to keep
  // the loop on the groups that were there at the start.
  const uint16_t walked = groups.Count();
  for (uint16_t g = 0; g < walked; ++g) {
    TAIGroup* group = groups.Get(g);
    if (group == nullptr || group->status == kGroupConvoy) continue;
    uint16_t i = 0;
    while (i < group->GetUnitCount()) {
      Entity* unit = group->GetUnit(i);
      if (unit == nullptr || !IsConvoyType(unit)) {
        ++i;
        continue;
      }
      // The following unit moves into the freed index, so i is not advanced. Taking out the last
      // unit leaves the old group in the list, empty.
      group->RemoveUnit(unit);
      TAIGroup* convoy = nullptr;
      for (TAIGroup* c : convoys) {
        Entity* leader = c->GetUnit(0);
        if (leader != nullptr && ScaledDistance2(*leader, *unit) < kOwnGroupRadius && CanJoinLeader(c, unit)) {
          convoy = c;
          break;
        }
      }
      if (convoy != nullptr) {
        convoy->AddUnit(unit);
      } else {
        convoy = NewGroup(&groups, 0);
        auto list = std::make_unique<TAIUnitList>();
        list->add(unit);
        convoy->SetUnits(std::move(list), kGroupConvoy);
        // The square is looked up from the group's members, so the list must be set before this
        // call.
        convoy->square = FindGroupSquare(convoy);
        convoy->UpdateKind();
        groups.Add(convoy);
        convoys.push_back(convoy);
      }
      // The unit has just changed groups; setting the bit again makes sure it counts as filed
      // whatever the removal did to it.
      File(unit, player);
    }
  }
  for (uint16_t g = 0; g < groups.Count(); ++g) {
    TAIGroup* group = groups.Get(g);
    if (group == nullptr || group->status != kGroupConvoy) continue;
    for (uint16_t i = 0; i < group->GetUnitCount(); ++i) {
      const Entity* unit = group->GetUnit(i);
      // Free space that differs from the capacity means that something is aboard. One loaded
      // member is enough to flag the convoy, and this loop also covers convoys made before this
      // pass.
      if (unit != nullptr && unit->state->freeCargoSpace != unit->state->cargoCapacity) {
        group->unloadingFlag = 1;
        break;
      }
    }
  }
}

// The counterpart of GroupOwnUnits for the other side. Static units become group candidates here
// instead of being registered with the buildings.
void AIT::GroupEnemyUnits(int isle) {
  const int player = playerIndex;
  enemyGroups[isle].Clear();
  std::vector<GroupCandidate> candidates;
  ForEachSquareEntity(squares[isle], [&](Entity* e, TAISquare& square) {
    if (IsDying(e) || IsFiled(e, player) || e->TypeCode() == kTypeCreator) return;
    const int owner = e->Owner();
    // The range test comes first, so the alliance lookup is only made for owners below
    // kNeutralPlayer.
    if (owner >= kNeutralPlayer || owner == player || AlliesOf(owner).Contains(player)) return;
    if (e->Category() == kCategoryBuilding) {
      enemyBuildings[isle].register_building(e, &square);
      File(e, player);
    } else if (e->Category() == kCategoryUnit) {
      AddCandidate(candidates, e, square);
    }
  });
  for (const GroupCandidate& c : candidates) {
    Entity* first = GetEntityTable().FindEntity(c.id);
    if (first == nullptr || IsFiled(first, player)) continue;
    auto list = std::make_unique<TAIUnitList>();
    list->add(first);
    File(first, player);
    // Each gathered unit is filed, so when its own turn as a candidate comes the loop above skips
    // it.
    GatherEnemyGroup(*this, *list, first, isle);
    TAIGroup* group = NewGroup(&enemyGroups[isle], 0);
    group->SetUnits(std::move(list), kEnemyReleased);
    SetOrigin(*group, first);
    group->square = c.square;
    group->UpdateKind();
    enemyGroups[isle].Add(group);
  }
}

void AIT::GroupRemainingEnemyUnits() {
  const int player = playerIndex;
  for (int32_t enemy : EnemiesOf(player)) {
    ForEachEntityOf(enemy, [&](Entity* first) {
      if (!Counts(first) || IsFiled(first, player)) return;
      TAISquare* square = FindEntitySquare(first);
      if (square == nullptr) return;
      const int isle = IsleOfSquare(*this, square);
      auto list = std::make_unique<TAIUnitList>();
      list->add(first);
      File(first, player);
      // With kNoIsle the isle test is off, so members on other isles can join; the group is still
      // listed under the isle of its first unit.
      GatherEnemyGroup(*this, *list, first, kNoIsle);
      TAIGroup* group = NewGroup(&enemyGroups[isle], 0);
      group->SetUnits(std::move(list), kEnemyReleased);
      SetOrigin(*group, first);
      group->square = square;
      group->UpdateKind();
      enemyGroups[isle].Add(group);
    });
  }
}

// The state lives in group->flags: one bit for being in sight and, above it, a two-bit counter
// that runs down after sight is lost. A group seen once and then hidden goes through bit 1 with
// counter 0, bit 0 with 2, bit 0 with 1, and then stays at 0.
void AIT::UpdateEnemySighting(int isle) {
  const uint32_t team = TeamMaskOf(playerIndex);
  TAIGroupList& groups = enemyGroups[isle];
  for (uint16_t g = 0; g < groups.Count(); ++g) {
    TAIGroup* group = groups.Get(g);
    if (group == nullptr) continue;
    bool seen = false;
    // One member visible to the team is enough, so the walk stops at the first.
    for (uint16_t i = 0; i < group->GetUnitCount() && !seen; ++i) {
      const Entity* e = group->GetUnit(i);
      seen = e != nullptr && e->state->VisibleToTeam(team);
    }
    constexpr uint32_t kInSight = 1u << TAIGroup::kSightShift;
    constexpr int kCounterShift = TAIGroup::kSightShift + 1;
    constexpr uint32_t kCounterMask = 3u << kCounterShift;
    const bool inSight = (group->flags & kInSight) != 0;
    uint32_t counter = (group->flags & kCounterMask) >> kCounterShift;
    if (!inSight && seen) {
      group->flags |= kInSight;
      counter = 0;
    } else if (!inSight) {
      if (counter > 0) --counter;
    } else if (!seen) {
      group->flags &= ~kInSight;
      counter = 2;
    }
    // The old counter bits are cleared before the new value is put in; a bare OR would mix 2 and 1
    // into 3.
    group->flags = (group->flags & ~kCounterMask) | (counter << kCounterShift);
  }
}

// ---------------------------------------------------------------- turn start

void AIT::ReorganizeEnemyGroups() {
  // The order of the steps matters: gone members leave before distances are measured, units change
  // groups before new groups are made, and references to emptied groups are handed over before the
  // squares and isles are settled. The steps rely on the filed bit and tacticalAiGroups agreeing
  // for each unit.
  const int player = playerIndex;
  LogTai("\n +++ ReorganizeEnemyGroups +++");
  // 1. Members that are gone leave; every group remembers where its last member stood.
  for (TAIGroupList& groups : enemyGroups) {
    for (uint16_t g = 0; g < groups.Count(); ++g) {
      TAIGroup* group = groups.Get(g);
      if (group == nullptr) continue;
      // INT_MAX marks a group without a known position. Every living member overwrites it below,
      // so it remains only where no member is left.
      group->originX = INT_MAX;
      group->originZ = INT_MAX;
      uint16_t i = 0;
      while (i < group->GetUnitCount()) {
        const Entity* e = group->GetUnit(i);
        if (e == nullptr) {
          // The list closes up on removal, so the same index is read again.
          group->RemoveUnitAt(i);
          continue;
        }
        SetOrigin(*group, e);
        ++i;
      }
    }
  }
  // 2. Every enemy unit: too far from its group's first unit it leaves; near another group it
  // joins (the last such group keeps it).
  const auto recordOf = [player](Entity* e) { return e->state->tacticalAiGroups[player]; };
  for (int32_t enemy : EnemiesOf(player)) {
    ForEachEntityOf(enemy, [&](Entity* e) {
      if (!Counts(e)) return;
      // A bit without a group record is stale. Clearing it lets the unit be grouped anew and
      // guarantees that own is not null in the branch below.
      if (recordOf(e) == nullptr) Unfile(e, player);
      if (IsFiled(e, player)) {
        TAIGroup* own = recordOf(e);
        Entity* leader = own->GetUnit(0);
        const int32_t d = leader != nullptr ? ScaledDistance2(*leader, *e) : kMissingScaledDistance;
        if (d > kEnemyGroupRadius) {
          LogTai("\n Unit %s is too far from origin group, remove", e->TemplateName());
          // The position is stored before the unit goes, so a group that loses its last member
          // here still has a place from which step 5 can look for a neighbour.
          SetOrigin(*own, e);
          own->RemoveUnit(e);
          e->state->tacticalAiGroups[player] = nullptr;
          Unfile(e, player);
        }
      }
      // The walk does not stop at the first match. A member of a late group can move to an earlier
      // one and then back, provided its old group still has a first unit within the radius; if it
      // was the only member, the old group is empty by then and is passed over.
      for (TAIGroupList& groups : enemyGroups) {
        for (uint16_t g = 0; g < groups.Count(); ++g) {
          TAIGroup* group = groups.Get(g);
          if (group == nullptr || group->GetUnitCount() == 0) continue;
          Entity* leader = group->GetUnit(0);
          if (leader == nullptr || ScaledDistance2(*leader, *e) >= kEnemyGroupRadius) continue;
          if (group->units->contains(e)) continue;
          // The holder is read anew for each match, because an earlier turn of this loop may have
          // moved the unit already.
          TAIGroup* previous = IsFiled(e, player) ? recordOf(e) : nullptr;
          if (previous != nullptr) {
            SetOrigin(*previous, e);
            previous->RemoveUnit(e);
            LogTai("\n\t\tAdding unit %s(%d) to %d unit is changing group", e->TemplateName(),
                   static_cast<int>(e->Id()), static_cast<int>(group->id));
          } else {
            LogTai("\n\t\tAdding unit %s(%d) to %d ungrouped unit assign to group", e->TemplateName(),
                   static_cast<int>(e->Id()), static_cast<int>(group->id));
          }
          group->AddUnit(e);
          File(e, player);
        }
      }
    });
  }
  // 3. Units in no group form new groups.
  for (int32_t enemy : EnemiesOf(player)) {
    ForEachEntityOf(enemy, [&](Entity* first) {
      if (!Counts(first) || IsFiled(first, player)) return;
      // The group starts without an owner list, because its isle is only known once its members
      // are set and its square is found.
      TAIGroup* group = NewGroup(nullptr, 0);
      LogTai("\n\t\tCREATING NEW GROUP : %d, 1st unit %s(%d)", static_cast<int>(group->id), first->TemplateName(),
             static_cast<int>(first->Id()));
      auto list = std::make_unique<TAIUnitList>();
      list->add(first);
      File(first, player);
      for (int32_t other : EnemiesOf(player)) {
        ForEachEntityOf(other, [&](Entity* e) {
          // Filed units are skipped, so a new group draws only on units that step 2 left without a
          // group.
          if (e == first || !Counts(e) || IsFiled(e, player)) return;
          if (ScaledDistance2(*first, *e) >= kEnemyGroupRadius) return;
          LogTai("\n\t\tAdding to NEW GROUP : %s(%d) group (%d)", e->TemplateName(), static_cast<int>(e->Id()),
                 static_cast<int>(group->id));
          list->add(e);
          File(e, player);
        });
      }
      group->SetUnits(std::move(list), kEnemyReleased);
      SetOrigin(*group, first);
      group->UpdateKind();
      group->square = FindGroupSquare(group);
      LogTai("\n\t\tEnd of creating NEW GROUP :");
      if (group->square != nullptr) {
        const int isle = IsleOfSquare(*this, group->square);
        LogTai(" isle = %d", isle);
        // NewGroup was given no list, so the owner is set by hand before the group is added.
        group->ownerList = &enemyGroups[isle];
        group->status = kEnemyReleased;
        enemyGroups[isle].Add(group);
      } else {
        // Without a square there is no isle to list the group under. Its members are taken out one
        // by one before the object is deleted.
        LogTai(" no cluster - DELETE ");
        while (group->GetUnitCount() > 0) group->RemoveUnitAt(0);
        DeleteGroupObject(group);
      }
    });
  }
  // 4. Lists drop null entries, groups the members that are gone.
  for (TAIGroupList& groups : enemyGroups) {
    uint16_t g = 0;
    while (g < groups.Count()) {
      TAIGroup* group = groups.Get(g);
      if (group == nullptr) {
        groups.RemoveAt(g);
        continue;
      }
      uint16_t i = 0;
      while (i < group->GetUnitCount()) {
        if (group->GetUnit(i) == nullptr) {
          group->RemoveUnitAt(i);
        } else {
          ++i;
        }
      }
      ++g;
    }
  }
  // 5. An emptied group hands what own groups knew of it to the nearest enemy group.
  for (TAIGroupList& groups : enemyGroups) {
    for (uint16_t g = 0; g < groups.Count(); ++g) {
      TAIGroup* empty = groups.Get(g);
      if (empty == nullptr || empty->GetUnitCount() != 0) continue;
      TAIGroup* nearest = FindNearestEnemyGroup(empty);
      // With no nearest group the isle is kNoIsle and the loop moves on, so nearest is not null
      // below.
      const int isle = nearest != nullptr ? IsleOfEnemyGroup(*this, *nearest) : kNoIsle;
      if (isle == kNoIsle) continue;
      TAIGroupList& own = ownGroups[isle];
      for (uint16_t o = 0; o < own.Count(); ++o) {
        TAIGroup* mine = own.Get(o);
        if (mine == nullptr) continue;
        // The three references are tested separately, as one own group can point to the emptied
        // group in several roles. Only own groups on the nearest group's isle are redirected.
        if (mine->enemyGroup == empty) mine->enemyGroup = nearest;
        if (mine->moveTargetGroup == empty) mine->moveTargetGroup = nearest;
        if (mine->linkedGroup == empty) mine->linkedGroup = nearest;
      }
      // A status below kEnemyReleased is passed on only to a group that is still released, so a
      // status the neighbour already holds is not overwritten.
      if (empty->status < kEnemyReleased && nearest->status == kEnemyReleased) nearest->status = empty->status;
    }
  }
  // 6. Groups with members take their square again: none deletes them, another isle moves them.
  for (int isle = 0; isle < kIsleCount; ++isle) {
    TAIGroupList& groups = enemyGroups[isle];
    // Deleting or moving a group shortens the list under the walk, so the walk starts again after
    // each such change. Every restart follows a removal, which bounds the number of rounds.
    bool again = true;
    while (again) {
      again = false;
      const uint16_t length = groups.Count();
      for (uint16_t g = 0; g < groups.Count(); ++g) {
        TAIGroup* group = groups.Get(g);
        // Empty groups have no member to take a square from and keep their place in the list.
        if (group == nullptr || group->GetUnitCount() == 0) continue;
        group->square = FindGroupSquare(group);
        if (group->square == nullptr) {
          LogTai(" 2, no cluster - DELETE ");
          while (group->GetUnitCount() > 0) group->RemoveUnitAt(0);
          // The list lets go of the group first, so it holds no pointer to the object deleted
          // next.
          groups.Remove(group, false);
          DeleteGroupObject(group);
        } else if (const int to = IsleOfSquare(*this, group->square); to != isle) {
          MoveEnemyGroupToIsle(group, isle, to);
        }
        if (groups.Count() != length) {
          again = true;
          break;
        }
      }
    }
  }
}

// The group is released first and engaged again only if an own group that is not of the ground
// kind still has it as enemy or move target. Ground groups end the fight or drop the target; the
// others keep theirs across the isles.
void AIT::MoveEnemyGroupToIsle(TAIGroup* group, int oldIsle, int newIsle) {
  if (group == nullptr) return;
  group->status = kEnemyReleased;
  for (TAIGroupList& groups : ownGroups) {
    for (uint16_t o = 0; o < groups.Count(); ++o) {
      TAIGroup* mine = groups.Get(o);
      if (mine == nullptr) continue;
      if (mine->enemyGroup == group || mine->moveTargetGroup == group) {
        if (mine->kind() == kKindGround) {
          if (mine->enemyGroup == group) mine->EndFight();
          if (mine->moveTargetGroup == group) mine->DropEnemyMoveTarget();
        } else {
          group->status = kEnemyEngaged;
        }
      }
      // The link itself stays; only the status saved with it is cleared.
      if (mine->linkedGroup == group) mine->savedStatus = 0;
    }
  }
  // The group is used again right after this, so the removal must leave the object alive. The
  // owner list is switched before the group enters the new list, keeping the two in step for
  // IsleOfEnemyGroup.
  enemyGroups[oldIsle].Remove(group, false);
  group->ownerList = &enemyGroups[newIsle];
  enemyGroups[newIsle].Add(group);
}

// ---------------------------------------------------------------- later grouping

void AIT::AssignUnitToGroup(Entity* unit) {
  // Only groups on the unit's own isle are considered, and a unit on no isle is left alone.
  const int player = playerIndex;
  const int isle = GetIsleOfEntity(unit);
  if (unit == nullptr || isle == kNoIsle) return;
  TAIGroupList& groups = ownGroups[isle];
  bool joined = false;
  for (uint16_t g = 0; g < groups.Count(); ++g) {
    TAIGroup* group = groups.Get(g);
    if (group == nullptr) continue;
    if (group->units != nullptr && group->units->contains(unit)) return;
    Entity* leader = group->GetUnit(0);
    // Being near the first unit is not enough; the group itself must also accept the unit through
    // CanTakeUnit.
    if (leader == nullptr || ScaledDistance2(*leader, *unit) >= kOwnGroupRadius || !group->CanTakeUnit(unit)) continue;
    group->AddUnit(unit);
    File(unit, player);
    joined = true;
  }
  if (joined) return;
  // No group on the isle took the unit, so it starts one of its own with kGroupFree; its type and
  // stored order are not consulted as they are at mission start.
  TAIGroup* group = NewGroup(&groups, 0);
  auto list = std::make_unique<TAIUnitList>();
  list->add(unit);
  File(unit, player);
  group->SetUnits(std::move(list), kGroupFree);
  group->square = FindGroupSquare(group);
  group->UpdateKind();
  groups.Add(group);
}

}  // namespace kvz
