// A group's journey along its route: each movement step paced by the slowest member, what
// arriving means for each status, cancelling a move, and the terrain tests by group kind that the
// AI uses to choose squares, cells and groups.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz {
namespace {

// A unit takes its steps with action points and energy: the smaller count is its moves. A unit
// that spends no action points on a step cannot move at all (as the range fills treat it); one
// that spends no energy is not held back by its energy.
int32_t MovesOf(const Entity& unit) {
  const EntityState& s = *unit.state;
  if (s.actionPointsPerMove <= 0) return 0;
  int32_t moves = s.actionPoints / s.actionPointsPerMove;
  if (s.energyPerMove > 0) moves = std::min(moves, s.energy / s.energyPerMove);
  return std::max(moves, 0);
}

int64_t GroundDistance2(int64_t ax, int64_t az, int64_t bx, int64_t bz) {
  const int64_t dx = ax - bx;
  const int64_t dz = az - bz;
  return dx * dx + dz * dz;
}

// A path point (grid units) in world units.
void PointToWorld(const MovePoint& p, int32_t& x, int32_t& z) { Grid::grid_to_world_int(p.x, p.y, x, z); }

int64_t Truncated(double value) { return static_cast<int64_t>(value); }

// No own group deals with the enemy group any more. One whose members are all gone stays marked
// destroyed, so the turn level still drops it and the own groups let go of it.
void ReleaseEnemyGroup(TAIGroup& enemy) {
  if (enemy.status != kEnemyDestroyed) enemy.status = kEnemyReleased;
}

// The entity of a group's id field (0 for none).
}  // namespace

AIT* TAIGroup::OwnerAi() const {
  PlayerRecord* record = player < kTacticalAiSlots ? GetGameState().Player(player) : nullptr;
  return record ? record->tacticalAi : nullptr;
}

void TAIGroup::ReturnToSavedStatus() {
  status = savedStatus;
  savedStatus = 0;
}

int32_t TAIGroup::PlanMovement() {
  if (!path) return kMoveOverState;
  if (path->count() == 0 || pathIndex + 1 >= path->count()) {
    path.reset();
    return kMoveOverState;
  }

  // The slowest member paces the group (the first of equals).
  Entity* slowest = nullptr;
  int32_t slowestMoves = 0;
  const uint16_t n = GetUnitCount();
  for (uint16_t i = 0; i < n; ++i) {
    Entity* unit = GetUnit(i);
    if (unit == nullptr || unit->unitTemplate == nullptr) continue;
    const int32_t moves = MovesOf(*unit);
    if (slowest == nullptr || moves < slowestMoves) {
      slowest = unit;
      slowestMoves = moves;
    }
  }
  if (slowest == nullptr) return kMoveOverState;
  const float reach2 = GetReach2();
  const int32_t sx = slowest->state->position[0];
  const int32_t sz = slowest->state->position[2];

  // Arrived at the end of the route, with or without points left.
  int32_t lastX = 0;
  int32_t lastZ = 0;
  PointToWorld(*path->GetPoint(path->count() - 1), lastX, lastZ);
  if (GroundDistance2(sx, sz, lastX, lastZ) < Truncated(0.65 * reach2)) {
    path.reset();
    return kMoveOverState;
  }

  // Near enough to the target entity: within reach of the members' mean position, or for an
  // enemy's entity within reach plus the members' mean weapon range.
  if (Entity* target = FindAiEntity(targetEntity)) {
    int64_t sumX = 0;
    int64_t sumZ = 0;
    int64_t present = 0;
    for (uint16_t i = 0; i < n; ++i) {
      if (Entity* unit = GetUnit(i)) {
        sumX += unit->state->position[0];
        sumZ += unit->state->position[2];
        ++present;
      }
    }
    const int64_t d2 = GroundDistance2(sumX / present, sumZ / present, target->state->position[0],
                                       target->state->position[2]);
    if (d2 < Truncated(reach2)) {
      path.reset();
      return kMoveOverState;
    }
    AIT* ai = OwnerAi();
    if (ai != nullptr && ai->IsEnemyPlayer(target->Owner()) &&
        d2 < Truncated(0.65 * reach2) + GetMeanRange2()) {
      path.reset();
      return kMoveOverState;
    }
  }

  const int32_t reach =
      std::min(CombatMath::PlacementStepForTemplate(*slowest->unitTemplate) * 45, slowestMoves);
  stepReach = (reach / 8) * (reach / 8);
  LogTai("\n The slowest unit in player group : %s minimal point : %d", slowest->TemplateName(), pathIndex);

  // The step's goal: the first point from the path index on that lies beyond the step reach of
  // the slowest member (or the route's last point).
  uint32_t gx = 0;
  uint32_t gy = 0;
  Grid::world_to_grid_int(sx, sz, gx, gy);
  int32_t index = std::max(pathIndex, 0);
  const MovePoint* goal = path->GetPoint(index);
  while (GroundDistance2(goal->x, goal->y, gx, gy) <= stepReach && index + 1 < path->count()) {
    ++index;
    LogTai("\n path point : x : %d count = %d", index, path->count());
    goal = path->GetPoint(index);
  }
  int32_t goalX = 0;
  int32_t goalZ = 0;
  PointToWorld(*goal, goalX, goalZ);

  // A member standing on the goal makes a zero step.
  const auto distance = static_cast<int64_t>(std::sqrt(static_cast<double>(GroundDistance2(sx, sz, goalX, goalZ))));
  const float scale = distance == 0 ? 1.0f : std::min(1.0f, static_cast<float>(reach) / static_cast<float>(distance));
  LogTai("\n Group movement x = %d y = %d", static_cast<int32_t>(static_cast<float>(goalX - sx) * scale),
         static_cast<int32_t>(static_cast<float>(goalZ - sz) * scale));

  // The members move nearest to the goal first.
  if (!ownUnits) ownUnits = std::make_unique<TAIUnitList>(true);
  ownUnits->clear();
  for (uint16_t i = 0; i < n; ++i) {
    if (Entity* unit = GetUnit(i)) {
      const double d = std::sqrt(static_cast<double>(
          GroundDistance2(unit->state->position[0], unit->state->position[2], goalX, goalZ)));
      ownUnits->add_with_value(unit, static_cast<int32_t>(std::min(d, 2147483647.0)));
    }
  }
  ownUnits->sort_by_value_asc();
  return kMoveStepState;
}

void TAIGroup::JoinEnemyGroups() {
  path.reset();
  flags &= ~kHasPath;
  turnPathIndex = 0;
  AIT* ai = OwnerAi();

  switch (status) {
    case kGroupMove:
      if (TAIGroup* target = moveTargetGroup) {
        if (target->status <= 29) {
          // An own group is no one to fight.
          moveTargetGroup = nullptr;
          ReturnToSavedStatus();
        } else if (LeaderDistance(target) < 18225.0f) {
          startattackenemygroup(target, 0);
        } else {
          // The enemy got away: nobody deals with it any more.
          ReturnToSavedStatus();
          ReleaseEnemyGroup(*target);
          moveTargetGroup = nullptr;
        }
      } else if (enemyGroup == nullptr) {
        Entity* target = FindAiEntity(targetEntity);
        if (target != nullptr && IsFightableTarget(*target)) {
          status = kGroupFight;
          fightMode = kFightBuilding;
        } else {
          ReturnToSavedStatus();
          flags &= ~kHasPath;
          targetEntity = 0;
        }
      }
      break;

    case kGroupJoin: {
      TAIGroup* target = moveTargetGroup;
      if (target == nullptr || target == this || !(LeaderDistance(target) < 8100.0f)) {
        ReturnToSavedStatus();
        moveTargetGroup = nullptr;
        break;
      }
      LogTai(" groups %d and %d are joining", static_cast<int>(id), static_cast<int>(target->id));
      Merge(target);
      if (target->enemyGroup != nullptr) enemyGroup = target->enemyGroup;
      if (ownerList != nullptr) ownerList->Remove(target, true);
      moveTargetGroup = nullptr;
      // The absorbed group has no members left: it goes, and so does every reference to it.
      if (ai != nullptr) {
        ai->DeleteGroupObject(target);
      } else {
        delete target;
      }
      ReturnToSavedStatus();
      LogTai("\n Enemy group = %d", enemyGroup != nullptr ? static_cast<int>(enemyGroup->id) : 0);
      if (enemyGroup != nullptr) {
        bool listed = false;
        for (int isle = 0; ai != nullptr && isle < kIsleCount && !listed; ++isle) {
          listed = ai->enemyGroups[isle].Contains(enemyGroup);
        }
        if (!listed) {
          LogTai("\n ERROR : Unexists enemy group === > Giving enemy group to 0");
          enemyGroup = nullptr;
        }
      }
      if (enemyGroup == nullptr) break;
      if (LeaderDistance(enemyGroup) < 18225.0f) {
        startattackenemygroup(enemyGroup, 0);
        break;
      }
      if (ai->PlanGroupPaths(this, enemyGroup, true)) {
        status = kGroupMove;
        moveTargetGroup = enemyGroup;
      } else {
        status = kGroupFree;
        ReleaseEnemyGroup(*enemyGroup);
      }
      enemyGroup = nullptr;
      break;
    }

    case kGroupDamaged: {
      // The repairer's group may be on its way too: its arrival is handled now.
      Entity* partner = FindAiEntity(repairPartner);
      TAIGroup* partnerGroup =
          partner != nullptr && player < kTacticalAiSlots ? partner->state->tacticalAiGroups[player] : nullptr;
      if (partnerGroup != nullptr && partnerGroup->path) {
        partnerGroup->JoinEnemyGroups();
      } else {
        flags &= ~kRepairEngaged;
      }
      break;
    }

    case kGroupRepair: {
      Entity* first = GetUnit(0);
      TAIGroup* damaged = ai != nullptr && first != nullptr ? ai->FindDamagedGroupOf(first->Id()) : nullptr;
      if (damaged != nullptr && damaged->path) {
        damaged->JoinEnemyGroups();
      } else {
        flags &= ~kToRepairer;
      }
      break;
    }

    case kGroupConvoy:
      if (targetEntity != 0) {
        if (Entity* target = FindAiEntity(targetEntity)) {
          loadingFlag = GetReach2() > DistanceTo(target) ? 1 : 0;
        } else {
          targetEntity = 0;
          loadingFlag = 0;
        }
      } else if (unloadingFlag != 0 && ai != nullptr) {
        loadingFlag = GetReach2() > DistanceTo(ai->FindDockMarker(this, static_cast<int>(kind()))) ? 1 : 0;
      }
      break;

    default:
      break;
  }
}

void TAIGroup::CancelMove() {
  if (status == kGroupMove || status == kGroupJoin) {
    TAIGroup* target = moveTargetGroup;
    if (status == kGroupJoin && target != nullptr) {
      target->moveTargetGroup = nullptr;
      target->ReturnToSavedStatus();
      target->path.reset();
    }
    if (target != nullptr) {
      if (target->status == kGroupMove || target->status == kGroupJoin) {
        // It is on its own way: it stays so.
      } else if (target->status >= 30) {
        LogTai(" it's origin target");
        ReleaseEnemyGroup(*target);
      } else {
        target->flags &= ~kChosenAsTarget;
      }
    } else {
      targetEntity = 0;
    }
    ReturnToSavedStatus();
    path.reset();
    flags &= ~kHasPath;
    return;
  }
  if ((flags & kHasPath) == 0) return;
  path.reset();
  flags &= ~(kHasPath | kToRepairer);
  if (status == kGroupRepair && moveTargetGroup != nullptr) {
    TAIGroup* damaged = moveTargetGroup;
    damaged->flags &= ~(kRepairEngaged | kHasPath);
    damaged->repairPartner = 0;
    damaged->path.reset();
  }
}

void TAIGroup::DropEnemyMoveTarget() {
  if (moveTargetGroup == nullptr || moveTargetGroup->status <= 30) return;
  moveTargetGroup = nullptr;
  status = savedStatus;
  path.reset();
}

bool TAIGroup::CanUseSquare(const TAISquare* square) const {
  if (square == nullptr) return false;
  switch (kind()) {
    case kKindGround:
      return square->terrainClass() != TAISquare::kClassWater;
    case kKindAir:
      return true;
    case kKindWater:
      return square->terrainClass() != TAISquare::kClassLand;
    default:
      return false;
  }
}

bool TAIGroup::CanUseCell(const TAISquare* square, int i, int j) const {
  const Grid* grid = RunningWorldGrid();
  if (square == nullptr || grid == nullptr) return false;
  const int64_t gx = static_cast<int64_t>(square->clusterX) * kClusterPoints + 8 * static_cast<int64_t>(i);
  const int64_t gy = static_cast<int64_t>(square->clusterY) * kClusterPoints + 8 * static_cast<int64_t>(j);
  if (gx < 0 || gy < 0 || gx >= kGridPointsPerSide || gy >= kGridPointsPerSide) return false;
  // A tile of no loaded cluster is no place to go, whatever the kind.
  const TilePassInfo* tile = grid->get_tile_pass_info(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
  if (tile == nullptr) return false;
  switch (kind()) {
    case kKindGround:
      return (tile->flags & 3u) == 2u;
    case kKindAir:
      return true;
    case kKindWater:
      return (tile->flags & 3u) == 1u;
    default:
      return false;
  }
}

bool TAIGroup::CanReachGroup(const TAIGroup* other) const {
  if (other == nullptr) return false;
  switch (kind()) {
    case kKindGround:
      return other->kind() != kKindWater;
    case kKindAir:
      return true;
    case kKindWater:
      return other->kind() != kKindGround;
    default:
      return false;
  }
}

}  // namespace kvz
