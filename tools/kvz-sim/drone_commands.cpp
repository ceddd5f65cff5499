// kvz-sim's drone command: a headquarters dispatches one of its free builder drones to a
// building as its dispatch sends one, and the drone's flight is printed point by point; and the
// print line of entities that are no units (buildings, drones).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "sim.h"
#include "units/classes/unit_creator.h"

namespace kvz::sim {

// `drone HQ BUILDING`: the headquarters asks itself for one drone for the building and runs its
// dispatch; the drone sent prints `point X Y Z duration D` for each point of its path, D being
// the time of the segment that starts there.
bool Simulation::Drone(const std::vector<std::string>& w) {
  if (w.size() != 3) return Fail("drone HQ BUILDING");
  Entity* hqEntity = nullptr;
  Entity* buildingEntity = nullptr;
  if (!Named(w[1], hqEntity, "entity") || !Named(w[2], buildingEntity, "entity")) return false;
  auto* hq = dynamic_cast<BHQEconomyMode*>(hqEntity);
  if (hq == nullptr) return Fail("\"%s\" is no economy headquarters", w[1].c_str());
  auto* building = dynamic_cast<BuildingBase*>(buildingEntity);
  if (building == nullptr) return Fail("\"%s\" is no building", w[2].c_str());
  if (building->state->owner != hq->state->owner) {
    return Fail("\"%s\" is not the headquarters' player's", w[2].c_str());
  }
  if (hq->freeCreators.empty()) return Fail("the headquarters has no free drone");
  const std::vector<EntityID> working = hq->workingCreatorIds;
  if (hq->AskForCreator(building->Id(), 1) < 0) return Fail("the headquarters takes no more requests");
  // As the headquarters' frame dispatches: departures are spaced from now on.
  const float now = Now();
  hq->nextDispatchTime = std::max(hq->nextDispatchTime, now);
  hq->Dispatch(now);
  for (EntityID id : hq->workingCreatorIds) {
    auto* drone = dynamic_cast<UnitCreator*>(GetEntityTable().FindEntity(id));
    if (drone == nullptr || drone->GetTarget() != building->Id() ||
        std::find(working.begin(), working.end(), id) != working.end()) {
      continue;
    }
    const CreatorPath& path = drone->Path();
    for (uint32_t i = 0; i < path.count; ++i) {
      std::printf("point %.3f %.3f %.3f duration %.3f\n", static_cast<double>(path.points[i][0]),
                  static_cast<double>(path.points[i][1]), static_cast<double>(path.points[i][2]),
                  static_cast<double>(path.durations[i]));
    }
    return true;
  }
  return Fail("no drone was sent to \"%s\"", w[2].c_str());
}

// `print` of an entity that is no unit (a building, a builder drone): its tile place, its float
// position with the height (a drone flies by its float position alone), its health and a
// building's state.
bool Simulation::PrintEntity(const std::string& name, Entity& entity) {
  const EntityState& s = *entity.state;
  std::printf("t=%.3f %s x=%d z=%d h=%d fx=%.2f fy=%.2f fz=%.2f health=%d", static_cast<double>(Now()), name.c_str(),
              s.position[0], s.position[2], s.position[1], static_cast<double>(s.floatPosition[0]),
              static_cast<double>(s.floatPosition[1]), static_cast<double>(s.floatPosition[2]), s.health);
  if (const BuildingWork* work = entity.GetBuildingWork()) std::printf(" building=%d", work->buildingState);
  std::printf("\n");
  return true;
}

}  // namespace kvz::sim
