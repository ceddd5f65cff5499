// The route planner of the unit framework as the group orders ask it: a route over the world
// grid, in grid coordinates, for the planner of a group's kind (straight for air groups, water
// routes for ships, land routes with the group's movement class). The unit framework implements
// it (units/path_planner.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "base/service_seam.h"
#include "game/group_orders.h"

namespace kvz {

class RoutePlannerServices {
 public:
  virtual ~RoutePlannerServices() = default;
  // PathPlanner::PlanStraightPath (kind air), PathPlanner::PlanWaterPath (kind water) or
  // PathPlanner::PlanLandPath with the movement class (kind land): the points from start to
  // goal, start first, appended to `route`; false when there is no route.
  virtual bool PlanRoute(uint32_t kind, int32_t moveClass, GroupRoutePoint start, GroupRoutePoint goal,
                         std::vector<GroupRoutePoint>& route) = 0;
};

inline RoutePlannerServices& RoutePlanner() { return ServiceSeam<RoutePlannerServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallRoutePlanner(RoutePlannerServices* planner) { ServiceSeam<RoutePlannerServices>::Install(planner); }

}  // namespace kvz
