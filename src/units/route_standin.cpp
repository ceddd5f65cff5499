// The route planner's stand-in until the unit framework's planners are built: every leg is the
// straight step from its start to its goal, so a group order always has a full route.
#include "units/route_services.h"

namespace kvz {
namespace {

class RoutePlannerStandIn final : public RoutePlannerServices {
 public:
  bool PlanRoute(uint32_t, int32_t, GroupRoutePoint start, GroupRoutePoint goal,
                 std::vector<GroupRoutePoint>& route) override {
    route.push_back(start);
    route.push_back(goal);
    return true;
  }
};

RoutePlannerServices*& Installed() {
  static RoutePlannerServices* installed = nullptr;
  return installed;
}

}  // namespace

RoutePlannerServices& RoutePlanner() {
  static RoutePlannerStandIn standIn;
  RoutePlannerServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallRoutePlanner(RoutePlannerServices* planner) { Installed() = planner; }

}  // namespace kvz
