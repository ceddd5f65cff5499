// The route planner: routes across the whole world grid in grid units, far beyond a unit's move
// range, for the computer player's groups and the group orders. Straight routes for aircraft,
// tile-by-tile water routes for ships, and land routes that cross free tiles whole and search
// the tiles the terrain analysis marked cell by cell.
#pragma once

#include <cstdint>
#include <memory>

#include "units/move_path.h"

namespace kvz {

class Grid;
class RoutePlannerServices;

class PathPlanner {
 public:
  PathPlanner() = default;
  virtual ~PathPlanner() = default;
  PathPlanner(const PathPlanner&) = delete;
  PathPlanner& operator=(const PathPlanner&) = delete;

  // The searches give up beyond these many points in their lists.
  static constexpr int32_t kStraightPointCap = 3500;
  static constexpr int32_t kWaterPointCap = 3500;
  static constexpr int32_t kLandPointCap = 9500;

  // Each returns the route (start first) or null when there is none. The water and land
  // searches read the running world grid and leave no search mark on it.
  std::unique_ptr<MovePath> PlanStraightPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
  std::unique_ptr<MovePath> PlanWaterPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
  std::unique_ptr<MovePath> PlanLandPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t kind);

  // The routes asked for since the planner was made (the benchmarks report them).
  uint64_t requests() const { return requests_; }

 private:
  uint64_t requests_ = 0;
  int32_t goal_x_ = 0;
  int32_t goal_y_ = 0;
  int32_t weather_type_ = 0;
  int32_t kind_ = 0;
  float line_a_ = 0.0f;
  float line_b_ = 0.0f;
  float line_c_ = 0.0f;

  void SetLine(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
  float LineDistance(int32_t x, int32_t y) const;
};

// The program's one planner (made on first use, kept to the end).
PathPlanner& GetPathPlanner();
// Back to a fresh planner (tests).
void ResetPathPlanner();

// The group orders' route planner on the path planner, which the program's start-up installs.
RoutePlannerServices& ProgramRoutePlanner();

// The factor of a tile's roughness class (classes above 16 count as 16).
float RoughnessFactor(uint32_t roughnessClass);

}  // namespace kvz
