// The tactical AI's turn level: the decisions taken once at the start of its alliance's turn
// (what it sees, its groups, its unit requests, mobile headquarters, unloading, the per-isle
// group pass) and the tidying at the turn's end.
#include <cstdio>
#include <memory>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "ai/tai_trace_dump.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "units/classes/unit_klaywor.h"
#include "units/path_planner.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Expects a non-null entity. The callers pass entries of an owner's entity list, which they have
// already tested for null.
bool IsLivingUnit(const Entity* e) { return e->Category() == kCategoryUnit && !e->IsBeingDestroyed(); }

// Type codes that the census leaves out: the builder drone and the stationary guns.
bool IsUncountedType(int32_t type) {
  return type == 10 || type == 20 || type == 25 || type == 29 || type == 32 || type == 34;
}

// Gives null for a null entity, for another type code and for a failed cast alike, so callers test
// just the result. The type code is compared first, and the cast runs only on a match.
UnitKlaywor* AsKlaywor(Entity* e) {
  return e != nullptr && e->TypeCode() == kTypeKlaywor ? dynamic_cast<UnitKlaywor*>(e) : nullptr;
}

}  // namespace

// The order of the steps matters. Sight is refreshed first, because it changes the status of enemy
// groups that the later steps work with. Finished enemy groups are then dropped before the rest
// are reorganised. The own groups fight next, new units are assigned, and the census is rebuilt
// just before units are requested. Growing, unloading and the status pass come last, on the lists
// as all of this has left them.
void AIT::NewGroupCommand() {
  TaiTracePlayerScope traceScope(playerIndex);
  GameStateStruct& game = GetGameState();
  returnStack.clear();
  // The convoy is formed once: firstTurn is cleared before the call. While the event switch is
  // zero, firstTurn stays untouched here, so a later turn can still form it.
  if (game.aiEventSwitch != 0 && firstTurn == 1) {
    firstTurn = 0;
    FormScriptedConvoy();
  }
  StartTurnVision();
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] != kIsleNoCluster) DropFinishedEnemyGroups(isle);
  }
  ReorganizeEnemyGroups();
  for (int isle = 0; isle < kIsleCount; ++isle) UpdateEnemySighting(isle);
  for (int isle = 0; isle < kIsleCount; ++isle) {
    CheckConvoyTargets(isle);
    DeployMobileHQs(isle);
  }
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] == kIsleNoCluster) continue;
    for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
      TAIGroup* group = ownGroups[isle].Get(i);
      if (group != nullptr && group->status != kGroupDestroyed) group->UpdateFight();
    }
  }
  // A second sweep, for enemy groups whose status has become destroyed since the first one. Unlike
  // the first, it also visits isles without clusters.
  for (int isle = 0; isle < kIsleCount; ++isle) DropFinishedEnemyGroups(isle);
  AssignNewUnits();
  CountUnits();
  RequestUnits();
  for (int isle = 0; isle < kIsleCount; ++isle) {
    LogTai("\n NewCommandGrowing isle = %d", isle);
    GrowGroups(isle);
    LogTai("\n Send land free groups out of building");
    UnloadUnits(isle);
  }
  LogTai("\n NewGroupCommand isles = ");
  // This is a loop of its own, so that the status pass of the first isle already finds the groups
  // of every isle grown and their units unloaded.
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] == kIsleNoCluster) continue;
    LogTai("\n NewGroupCommand isles = %d", isle);
    GroupStatusPass(isle);
  }
  workState = 1;
  if (TaiTraceOn()) {
    // Sixteen characters are enough: the longest 32-bit number, with its sign, takes 11 and the
    // terminator one more.
    char when[16];
    std::snprintf(when, sizeof when, "%d", game.turnCounter);
    DumpAiTrace(*this, when);
  }
}

// Resets the own groups for the next turn, discards building records whose entity can no longer be
// found, and ages the squares.
void AIT::CloseTurn() {
  TaiTracePlayerScope traceScope(playerIndex);
  LogTai("\n ************************** ");
  LogTai("\n    Close turn start");
  LogTai("\n ************************** ");
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
      if (TAIGroup* group = ownGroups[isle].Get(i)) group->ResetTurn();
    }
    TAIBuildingList& buildings = ownBuildings[isle];
    // The index advances only past a record whose entity still exists. After a removal the scan
    // starts again at 0, so a removal at index 3 has records 0 to 2 looked up once more.
    for (uint16_t i = 0; i < buildings.count();) {
      TAIBuilding* record = buildings.Get(i);
      if (record != nullptr && FindAiEntity(record->entityId) != nullptr) {
        ++i;
        continue;
      }
      // Taken out of the list before it is deleted, so the list never holds a dangling pointer. A
      // null record takes the same way, as deleting null does nothing.
      buildings.remove_at(i);
      delete record;
      i = 0;
    }
  }
  for (auto& isle : squares) {
    for (auto& row : isle) {
      for (TAISquare& square : row) {
        // Squares without a cluster are unused places in the table and keep their age.
        if (square.cluster != nullptr) ++square.age;
      }
    }
  }
  LogTai("\n ************************** ");
  LogTai("\n    Close turn end");
  LogTai("\n ************************** ");
  workState = 1;
}

// Rebuilds the counters and headquarters flags from zero by walking the entity lists, so nothing
// carries over from the last turn. Own units at home and away are counted apart, while the isle 10
// counter is a part of the away counter. With three units at home and two away, one of them on the
// neutral isle, the counters read 3, 2 and 1.
void AIT::CountUnits() {
  for (int32_t& counter : unitCounters) counter = 0;
  for (uint8_t& flag : isleHqFlags) flag = 0;
  mobileHqFlag = 0;
  // A player's home isle has the same index as the player.
  const int home = playerIndex;
  GameStateStruct& game = GetGameState();
  if (PlayerRecord* own = game.Player(playerIndex)) {
    for (Entity* e = own->entityList; e != nullptr; e = e->nextOfOwner) {
      const int32_t type = e->TypeCode();
      const int isle = GetIsleOfEntity(e);
      if (type == kTypeHQMilitary || type == kTypeHQEconomyMode) {
        if (isle < kIsleCount) isleHqFlags[isle] = 1;
      } else if (UnitKlaywor* klaywor = AsKlaywor(e); klaywor != nullptr && klaywor->entity_inside == kTypeHQMilitary) {
        // A Klaywor carrying a military headquarters counts as the headquarters of a foreign isle
        // as soon as it is there. On the home isle it sets only the mobile flag, so home is not
        // taken to have a headquarters already standing.
        if (isle < kIsleCount && isle != home) {
          isleHqFlags[isle] = 1;
        } else {
          mobileHqFlag = 1;
        }
      }
      // This filter comes after the headquarters checks, because entities that are not units must
      // still be able to set those flags.
      if (!IsLivingUnit(e) || IsUncountedType(type)) continue;
      if (isle == home) {
        ++unitCounters[kCountOwnHome];
      } else if (e->state->aiOrder != 1) {
        ++unitCounters[kCountOwnAway];
        if (isle == kNeutralPlayer) ++unitCounters[kCountOwnIsle10];
      }
    }
  }
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* enemy = game.Player(p);
    if (enemy == nullptr || !IsEnemyPlayer(p)) continue;
    for (Entity* e = enemy->entityList; e != nullptr; e = e->nextOfOwner) {
      if (!IsLivingUnit(e) || e->TypeCode() == kTypeCreator) continue;
      const int isle = GetIsleOfEntity(e);
      // Enemy units on isles other than home and the neutral one are not counted at all.
      if (isle == home) {
        ++unitCounters[kCountEnemyHome];
      } else if (isle == kNeutralPlayer) {
        ++unitCounters[kCountEnemyIsle10];
      }
    }
  }
  LogTai("\n all_my_units = %d ( %d / %d ) enemy_units = %d %d ", unitCounters[kCountOwnAway],
         unitCounters[kCountOwnHome], unitCounters[kCountOwnIsle10], unitCounters[kCountEnemyHome],
         unitCounters[kCountEnemyIsle10]);
}

// Recomputes the player's visibility first, then lets the own groups collect the enemies they see,
// and lastly the buildings. What a building sights is marked as detected, and the enemy groups of
// the sighted units change their status.
void AIT::StartTurnVision() {
  PlayerVisibility& visibility = GetPlayerVisibility();
  visibility.RecomputeForAiPlayer(playerIndex);
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] == kIsleNoCluster) continue;
    for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
      if (TAIGroup* group = ownGroups[isle].Get(i)) group->CollectSeenEnemies();
    }
  }
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] == kIsleNoCluster) continue;
    TAIBuildingList& buildings = ownBuildings[isle];
    for (uint16_t i = 0; i < buildings.count(); ++i) {
      TAIBuilding* record = buildings.Get(i);
      Entity* building = record != nullptr ? FindAiEntity(record->entityId) : nullptr;
      if (building == nullptr || !building->UpdateSight()) continue;
      // Borrowed from the building's state, which keeps ownership of the list.
      const TAIUnitList* seen = building->state->seen.get();
      if (seen == nullptr) continue;
      bool marked = false;
      for (uint16_t k = 0; k < seen->count(); ++k) {
        Entity* sighted = seen->get(k);
        if (sighted == nullptr) continue;
        // Marking the lists is the same for every entry: once is enough.
        if (!marked) {
          visibility.MarkDetected(*seen, playerIndex);
          if (building->state->heard) visibility.MarkSeenThisPass(*building->state->heard, playerIndex);
          marked = true;
        }
        // The group slots exist only for the first kTacticalAiSlots players, so the index is
        // checked before the array is read.
        TAIGroup* group = playerIndex < kTacticalAiSlots ? sighted->state->tacticalAiGroups[playerIndex] : nullptr;
        // An engaged group keeps its status, since being seen by a building must not replace an
        // ongoing fight.
        if (group != nullptr && !group->IsOwn() && group->status != kEnemyEngaged) group->status = kEnemySeenByBuilding;
      }
    }
  }
}

// One group object can stand in several isles' lists. It is therefore removed from this list first
// and deleted only when no enemy or own list of any isle contains it. After a removal the index
// stays, as the next entry has moved into its place.
void AIT::DropFinishedEnemyGroups(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroupList& list = enemyGroups[isle];
  for (uint16_t i = 0; i < list.Count();) {
    TAIGroup* group = list.Get(i);
    if (group == nullptr || (group->status != kEnemyDestroyed && group->status != kGroupDestroyed)) {
      ++i;
      continue;
    }
    list.RemoveAt(i);
    // Deleted once no list of this AI holds it any more.
    bool held = false;
    for (int k = 0; k < kIsleCount && !held; ++k) held = enemyGroups[k].Contains(group) || ownGroups[k].Contains(group);
    if (!held) DeleteGroupObject(group);
  }
}

// Clears a convoy's target group once it is in none of the own lists. The pointer is only compared
// and never followed, so the check works even if the target has already been deleted.
void AIT::CheckConvoyTargets(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* group = ownGroups[isle].Get(i);
    if (group == nullptr || group->status != kGroupConvoy || group->moveTargetGroup == nullptr) continue;
    bool listed = false;
    for (int k = 0; k < kIsleCount && !listed; ++k) listed = ownGroups[k].Contains(group->moveTargetGroup);
    if (!listed) group->moveTargetGroup = nullptr;
  }
}

void AIT::DeployMobileHQs(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* group = ownGroups[isle].Get(i);
    if (group == nullptr) continue;
    // The index advances only when the member stays. After a removal, the member that moved into
    // slot k is looked at next.
    for (uint16_t k = 0; k < group->GetUnitCount();) {
      UnitKlaywor* klaywor = AsKlaywor(group->GetUnit(k));
      bool deploy = false;
      if (klaywor != nullptr && !IsInsideCarrier(klaywor) && !klaywor->deploying) {
        if (klaywor->entity_inside == kTypeHQMilitary) {
          deploy = IsGoodHQPlace(klaywor);
        } else if (klaywor->entity_inside == kTypeERPMilitary) {
          deploy = IsGoodERPPlace(klaywor);
        }
      }
      if (!deploy) {
        ++k;
        continue;
      }
      klaywor->Deploy();
      // Removing the member unregisters it: its slot and mask bit for this player are cleared.
      group->RemoveUnit(klaywor);
    }
  }
}

// A place is good when its cluster has tiles and its tile has a water level of 0. A tile with any
// other water level is refused, whatever the height of its ground.
bool AIT::IsGoodHQPlace(Entity* unit) {
  Grid* grid = RunningWorldGrid();
  if (unit == nullptr || grid == nullptr) return false;
  uint32_t gx = 0;
  uint32_t gy = 0;
  Grid::world_to_grid(unit->state->floatPosition[0], unit->state->floatPosition[2], gx, gy);
  GridCluster* cluster = grid->get_cluster(gx, gy);
  if (cluster == nullptr || !cluster->has_tiles()) return false;
  GridTile* tile = grid->get_tile(gx, gy);
  if (tile == nullptr || tile->water_level != 0) return false;
  LogTai("\n Good place for Military HQ");
  return true;
}

bool AIT::IsGoodERPPlace(Entity* unit) {
  UnitKlaywor* klaywor = AsKlaywor(unit);
  if (klaywor == nullptr) return false;
  const int32_t x = klaywor->state->position[0];
  const int32_t z = klaywor->state->position[2];
  if (!klaywor->CanDeployAt(x, z)) return false;
  // The least distance to the own headquarters and ERPs, cut to a whole number. If the rail length
  // were 58, (58 - 8) * 0.4 would give 20.
  const int64_t r = static_cast<int64_t>(static_cast<float>(EAI_EnergyNet_MaxRailLength - 8) * 0.4f);
  if (PlayerRecord* own = GetGameState().Player(playerIndex)) {
    for (Entity* e = own->entityList; e != nullptr; e = e->nextOfOwner) {
      const int32_t type = e->TypeCode();
      if (type != kTypeHQEconomyMode && type != kTypeHQMilitary && type != kTypeERPMilitary) continue;
      const int64_t dx = static_cast<int64_t>(e->state->position[0]) - x;
      const int64_t dz = static_cast<int64_t>(e->state->position[2]) - z;
      // Squares are compared in 64 bits, which avoids a root and an overflow. A building exactly r
      // away does not stand in the way.
      if (dx * dx + dz * dz < r * r) return false;
    }
  }
  LogTai("\n Good Place for Military ERP");
  return true;
}

// Gathers the own living units of movement kinds 5 and 6 with the event name "mwu" into one convoy
// group and plans a water route for it. The last unit found decides the group's isle and the start
// of the route.
void AIT::FormScriptedConvoy() {
  GameStateStruct& game = GetGameState();
  PlayerRecord* own = game.Player(playerIndex);
  if (own == nullptr) return;
  auto list = std::make_unique<TAIUnitList>();
  Entity* last = nullptr;
  for (Entity* e = own->entityList; e != nullptr; e = e->nextOfOwner) {
    if (!IsLivingUnit(e) || e->unitTemplate == nullptr) continue;
    const int32_t movement = e->unitTemplate->movementKind;
    if (movement != 5 && movement != 6) continue;
    const char* eventName = e->state->GetEventName();
    if (eventName == nullptr || !platform::EqualsI(eventName, "mwu")) continue;
    if (playerIndex < kTacticalAiSlots) {
      // A unit leaves its present group before it joins the convoy, so that two groups never
      // command it.
      if (TAIGroup* current = e->state->tacticalAiGroups[playerIndex]) current->RemoveUnit(e);
    }
    list->add(e);
    last = e;
  }
  if (last == nullptr) return;
  const int isle = GetIsleOfEntity(last);
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroup* group = NewGroup(&ownGroups[isle], 0);
  // Taking the members registers the group with them: they are known to this AI from now on.
  group->SetUnits(std::move(list), kGroupConvoy);
  group->square = FindGroupSquare(group);
  ownGroups[isle].Add(group);
  group->UpdateKind();
  uint32_t sx = 0, sy = 0, gx = 0, gy = 0;
  Grid::world_to_grid_int(last->state->position[0], last->state->position[2], sx, sy);
  // Values 0 and 2 are the destination's x and z in world coordinates, turned into grid points
  // like the start.
  Grid::world_to_grid_int(game.aiEventValues[0], game.aiEventValues[2], gx, gy);
  // A new route: the group and its members start from its first point.
  group->pathIndex = 0;
  group->turnPathIndex = 0;
  for (uint16_t i = 0; i < group->GetUnitCount(); ++i) {
    if (auto* unit = dynamic_cast<UnitBase*>(group->GetUnit(i))) {
      unit->path_point_index = 0;
      unit->path_points_pending = 0;
    }
  }
  group->path = GetPathPlanner().PlanWaterPath(static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                                               static_cast<int32_t>(gx), static_cast<int32_t>(gy));
  // The flag is set only with a route in hand; the planner's result may be null.
  if (group->path != nullptr) group->flags |= TAIGroup::kHasPath;
  group->targetEntity = 0;
}

// Works in two passes. The first sends the members of this isle's ground groups out of buildings.
// The second does not depend on the isle: it walks all of the player's entities on each call, and
// the group mask passes over units that have already joined a group.
void AIT::UnloadUnits(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* group = ownGroups[isle].Get(i);
    if (group == nullptr || group->kind() != kKindGround) continue;
    for (uint16_t k = 0; k < group->GetUnitCount(); ++k) {
      Entity* unit = group->GetUnit(k);
      if (unit == nullptr || !IsInsideCarrier(unit)) continue;
      Entity* building = FindAiEntity(unit->state->transpId);
      if (building == nullptr || building->Category() != kCategoryBuilding) continue;
      LogTai("\n Unloading unit %s from free group from building %s ", unit->TemplateName(), building->TemplateName());
      Server().SendEntityOut(building, unit->Id());
    }
  }
  // Units this AI does not know yet leave the transport units that carry them (not the
  // Alligator, the Crux and the Spider) and join its groups.
  PlayerRecord* own = GetGameState().Player(playerIndex);
  if (own == nullptr || playerIndex >= kTacticalAiSlots) return;
  // Player 3, for example, has the bit 1 << 3 = 8. The slot check above keeps the shift within the
  // mask.
  const uint16_t bit = static_cast<uint16_t>(1u << playerIndex);
  for (Entity* e = own->entityList; e != nullptr; e = e->nextOfOwner) {
    if ((e->state->groupMask & bit) != 0 || e->IsBeingDestroyed() || !IsInsideCarrier(e)) continue;
    Entity* transporter = FindAiEntity(e->state->transpId);
    // A transporter that is itself aboard another carrier is left alone, as are its passengers.
    if (transporter == nullptr || transporter->Category() != kCategoryUnit || IsInsideCarrier(transporter)) continue;
    const int32_t type = transporter->TypeCode();
    if (type == 1 || type == 9 || type == 36) continue;
    Server().SendEntityOut(transporter, e->Id());
    bool aboard = false;
    // The cargo list shows whether the unit really got out. One still aboard joins no group, so
    // its mask bit stays clear and the next call tries again.
    for (const Entity* cargo : transporter->state->cargo) aboard = aboard || cargo == e;
    if (!aboard) AssignUnitToGroup(e);
  }
}

// Searches the tables of the entity owner's AI, not of this one, so the result is null for an
// owner without a tactical AI. It is also null where a cluster found no room in the square table,
// since FindIsleClusters enters only those within its rows and columns.
TAISquare* AIT::SquareOfEntity(Entity* entity) {
  Grid* grid = RunningWorldGrid();
  if (entity == nullptr || grid == nullptr) return nullptr;
  PlayerRecord* owner = GetGameState().Player(entity->Owner());
  AIT* ai = owner != nullptr ? owner->tacticalAi : nullptr;
  if (ai == nullptr) return nullptr;
  uint32_t gx = 0;
  uint32_t gy = 0;
  Grid::world_to_grid(entity->state->floatPosition[0], entity->state->floatPosition[2], gx, gy);
  GridCluster* cluster = grid->get_cluster(gx, gy);
  if (cluster == nullptr || cluster->owner < 0 || cluster->owner >= kIsleCount) return nullptr;
  for (auto& row : ai->squares[cluster->owner]) {
    for (TAISquare& square : row) {
      if (square.cluster == cluster) return &square;
    }
  }
  return nullptr;
}

}  // namespace kvz
