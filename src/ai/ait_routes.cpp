// The computer player's route requests for its groups: one route per group from its first
// member to a goal (another group, an entity, a point, a square's cell, water near a building),
// planned by the route planner and kept in the group, which its movement then follows.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/ait.h"
#include "ai/ait_cells.h"
#include "ai/tai_distance.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/game_state.h"
#include "units/move_path.h"
#include "units/path_planner.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int kAirClass = 0;
// The repair points nearest to a damaged group that it tries to find a route to.
constexpr size_t kRepairPointTries = 3;

// Whether an own entity repairs the members of a group of the kind: the service vehicle ground
// units, the service ship and the harbour ships, the small airport aircraft; a service unit only
// while it has more than 30 % of its energy, as a repair order wants of its provider.
bool RepairsKind(const Entity& e, GroupKind kind) {
  const int32_t type = e.TypeCode();
  const bool serviceUnit = type == kTypeAnt || type == kTypeSpider;
  if (serviceUnit && !TAIGroup::HasEnergyToServe(e)) return false;
  switch (kind) {
    case kKindGround: return type == kTypeAnt;
    case kKindWater: return type == kTypeSpider || type == kTypeHarbor;
    case kKindAir: return type == kTypeSmallAirport;
    default: return false;
  }
}

// Inside a transporter or a building.
bool IsCarried(const Entity& e) { return e.state->transpId != kNoEntity && e.state->transpId != 0; }

// The grid point of an entity's integer position.
void GridPointOf(const Entity& e, int32_t& gx, int32_t& gy) {
  AiGridPosition(e.state->position[0], e.state->position[2], gx, gy);
}

// A new route starts from its first point: the group's progress and each member's own.
void RewindRoute(TAIGroup& group) {
  group.pathIndex = 0;
  group.turnPathIndex = 0;
  for (uint16_t i = 0; i < group.GetUnitCount(); ++i) {
    if (auto* unit = dynamic_cast<UnitBase*>(group.GetUnit(i))) {
      unit->path_point_index = 0;
      unit->path_points_pending = 0;
    }
  }
}

// The goal of a land or water group at (x, y): the first cell at or above the point (in grid y)
// that the class may enter; none when the grid's edge comes first.
bool LandGoal(const Grid& grid, int32_t x, int32_t& y, int moveClass) {
  if (x < 0 || x >= kGridPointsPerSide || y < 0) return false;
  for (; y < kGridPointsPerSide; ++y) {
    if (AiCellPassable(grid, x, y, moveClass, false)) return true;
  }
  return false;
}

// The goal of an air group near (x, y): the first of the 8 x 8 points from it (x outer) that
// lies off the map or the loaded clusters or below the highest height.
bool AirGoal(const Grid& grid, int32_t& x, int32_t& y) {
  for (int32_t j = 0; j < 8; ++j) {
    for (int32_t k = 0; k < 8; ++k) {
      const int64_t px = static_cast<int64_t>(x) + j, py = static_cast<int64_t>(y) + k;
      const bool offMap = px < 0 || py < 0 || px >= kGridPointsPerSide || py >= kGridPointsPerSide;
      const uint8_t* h = offMap ? nullptr : grid.get_height_ref(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
      if (offMap || h == nullptr || *h < 255) {
        x = static_cast<int32_t>(px);
        y = static_cast<int32_t>(py);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<MovePath> AIT::PlanGroupPath(TAIGroup* group, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                             int32_t moveClass) {
  std::unique_ptr<MovePath> route = GetPathPlanner().PlanLandPath(sx, sy, gx, gy, moveClass);
  if (route != nullptr && group != nullptr) RewindRoute(*group);
  return route;
}

bool AIT::PlanGroupPaths(TAIGroup* a, TAIGroup* b, bool both) {
  if (a == nullptr || b == nullptr) return false;
  Entity* firstA = a->GetUnit(0);
  Entity* firstB = b->GetUnit(0);
  if (firstA == nullptr || firstB == nullptr) {
    a->path.reset();
    if (both) b->path.reset();
    return false;
  }
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  GridPointOf(*firstA, ax, ay);
  GridPointOf(*firstB, bx, by);
  if (both) {
    const int moveClass = std::max(a->GetGroupMoveClass(), b->GetGroupMoveClass());
    LogTai("\n movement_type : %d", moveClass);
    a->path.reset();
    b->path.reset();
    a->path = PlanGroupPath(a, ax, ay, bx, by, moveClass);
    b->path = PlanGroupPath(b, bx, by, ax, ay, moveClass);
    return a->path != nullptr;
  }
  a->path.reset();
  a->path = PlanGroupPath(a, ax, ay, bx, by, a->GetGroupMoveClass());
  return a->path != nullptr;
}

bool AIT::PathToEntity(TAIGroup* group, Entity* entity) {
  if (group == nullptr) return false;
  group->path.reset();
  Entity* first = group->GetUnit(0);
  if (first == nullptr || entity == nullptr) return false;
  int32_t sx = 0, sy = 0, gx = 0, gy = 0;
  GridPointOf(*first, sx, sy);
  GridPointOf(*entity, gx, gy);
  group->path = PlanGroupPath(group, sx, sy, gx, gy, group->GetGroupMoveClass());
  return group->path != nullptr;
}

bool AIT::PathTowardEntity(TAIGroup* group, EntityID id) {
  if (group == nullptr) return false;
  group->path.reset();
  Entity* first = group->GetUnit(0);
  Entity* entity = GetEntityTable().FindEntity(id);
  const Grid* grid = RunningWorldGrid();
  if (first == nullptr || entity == nullptr || grid == nullptr) return false;
  const int moveClass = group->GetGroupMoveClass();
  int32_t ex = 0, ey = 0;
  GridPointOf(*entity, ex, ey);
  // The rings of half-size 1 to 6 around the entity, each border row by row; the first cell the
  // group may stand on (nothing on it) is the goal.
  for (int32_t ring = 1; ring <= 6; ++ring) {
    for (int32_t dy = -ring; dy <= ring; ++dy) {
      const int32_t step = dy == -ring || dy == ring ? 1 : 2 * ring;
      for (int32_t dx = -ring; dx <= ring; dx += step) {
        if (!AiCellPassable(*grid, ex + dx, ey + dy, moveClass, true)) continue;
        int32_t sx = 0, sy = 0;
        GridPointOf(*first, sx, sy);
        group->path = PlanGroupPath(group, sx, sy, ex + dx, ey + dy, moveClass);
        return group->path != nullptr;
      }
    }
  }
  return false;
}

bool AIT::PathToPoint(TAIGroup* group, int32_t x, int32_t y) {
  if (group == nullptr) return false;
  group->path.reset();
  const Grid* grid = RunningWorldGrid();
  Entity* first = group->GetUnit(0);
  if (grid == nullptr || first == nullptr) return false;
  const int moveClass = group->GetGroupMoveClass();
  const bool goal = moveClass == kAirClass ? AirGoal(*grid, x, y) : LandGoal(*grid, x, y, moveClass);
  if (!goal) return false;
  int32_t sx = 0, sy = 0;
  GridPointOf(*first, sx, sy);
  group->path = PlanGroupPath(group, sx, sy, x, y, moveClass);
  return group->path != nullptr;
}

bool AIT::PathToSquareCell(TAIGroup* group, TAISquare* square, int m, int l) {
  if (square == nullptr || square->cluster == nullptr) {
    if (group != nullptr) group->path.reset();
    return false;
  }
  return PathToPoint(group, static_cast<int32_t>(square->cluster->x0) + 8 * m,
                     static_cast<int32_t>(square->cluster->y0) + 8 * l);
}

bool AIT::PathForRepair(TAIGroup* group) {
  // The repair point is the nearest own entity that repairs the group's kind and that the group
  // can reach by a route: a service unit able to serve (more than 30 % of its energy) or a
  // repair building. A point off the grid, where no route ends, left every damaged group that
  // could not serve itself where it stood.
  if (group == nullptr) return false;
  group->path.reset();
  Entity* first = group->GetUnit(0);
  const PlayerRecord* record = GetGameState().Player(playerIndex);
  if (first == nullptr || record == nullptr) return false;
  struct RepairPoint {
    Entity* entity;
    int32_t distance;
  };
  std::vector<RepairPoint> points;
  for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
    if (!RepairsKind(*e, group->kind()) || e->IsBeingDestroyed() || IsCarried(*e)) continue;
    if (group->units != nullptr && group->units->contains(e)) continue;
    points.push_back({e, ScaledDistance2(*first, *e)});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const RepairPoint& a, const RepairPoint& b) { return a.distance < b.distance; });
  // Within twice the group's reach already: a march would end no nearer, and a repair group
  // comes the rest of the way.
  if (!points.empty() && 4.0f * group->GetReach2() > static_cast<float>(points.front().distance)) return false;
  const size_t tries = std::min(points.size(), kRepairPointTries);
  for (size_t i = 0; i < tries; ++i) {
    if (!PathTowardEntity(group, points[i].entity->Id())) continue;
    LogTai("\n group %d marches for repair to %s", static_cast<int32_t>(group->id), points[i].entity->TemplateName());
    group->flags |= TAIGroup::kHasPath;
    return true;
  }
  return false;
}

bool AIT::WaterPathToBuilding(TAIGroup* group, Entity* building) {
  Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  const Grid* grid = RunningWorldGrid();
  if (first == nullptr || building == nullptr || grid == nullptr) return false;
  group->path.reset();
  int32_t bx = 0, by = 0, gx = 0, gy = 0;
  GridPointOf(*building, bx, by);
  GridPointOf(*first, gx, gy);
  bool found = false;
  int32_t px = 0, py = 0;
  int64_t best = 0;
  for (int32_t ring = 40; ring >= 8 && !found; ring -= 8) {
    for (int32_t dy = -ring; dy <= ring; dy += 8) {
      const int32_t step = dy == -ring || dy == ring ? 8 : 2 * ring;
      for (int32_t dx = -ring; dx <= ring; dx += step) {
        const int32_t x = bx + dx, y = by + dy;
        if (x < 0 || y < 0 || x >= kGridPointsPerSide || y >= kGridPointsPerSide) continue;
        const GridTile* tile = grid->get_tile(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (tile == nullptr || tile->water_level == 0 || (tile->flags & kTileWaterKindMask) != 0) continue;
        const int64_t ddx = static_cast<int64_t>(x) - gx, ddy = static_cast<int64_t>(y) - gy;
        const int64_t d = ddx * ddx + ddy * ddy;
        if (!found || d < best) {
          found = true;
          best = d;
          px = x;
          py = y;
        }
      }
    }
  }
  RewindRoute(*group);
  if (found) group->path = GetPathPlanner().PlanWaterPath(gx, gy, px, py);
  group->targetEntity = group->path != nullptr ? building->state->entityId : 0;
  return group->path != nullptr;
}

bool AIT::ConvoyPathToPoint(TAIGroup* group, int32_t x, int32_t y) {
  Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (first == nullptr) return false;
  group->path.reset();
  int32_t sx = 0, sy = 0;
  GridPointOf(*first, sx, sy);
  // Transporters that fly take the straight line, over land and sea alike: the water planner's
  // routes keep to the sea, where an airport inland has none.
  PathPlanner& planner = GetPathPlanner();
  group->path = group->kind() == kKindAir ? planner.PlanStraightPath(sx, sy, x, y) : planner.PlanWaterPath(sx, sy, x, y);
  RewindRoute(*group);
  group->targetEntity = 0;
  return group->path != nullptr;
}

bool AIT::AirPathToEntity(TAIGroup* group, Entity* entity) {
  Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (first == nullptr || entity == nullptr) return false;
  group->path.reset();
  int32_t sx = 0, sy = 0, gx = 0, gy = 0;
  GridPointOf(*first, sx, sy);
  GridPointOf(*entity, gx, gy);
  group->path = GetPathPlanner().PlanStraightPath(sx, sy, gx, gy);
  RewindRoute(*group);
  group->targetEntity = group->path != nullptr ? entity->state->entityId : 0;
  return group->path != nullptr;
}

}  // namespace kvz
