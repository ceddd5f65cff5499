// The AI's logistics once per turn and isle: which damaged groups repair themselves, which repair
// groups and idle convoys go to a damaged group or a damaged own building, and where convoys
// go to load and unload. The work-state machine then carries the work out unit by unit.
#include <cstdint>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_distance.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "units/air_unit.h"
#include "world/grid.h"

namespace kvz {
namespace {

// A building below this share of its maximum health is damaged.
constexpr float kDamagedBuildingHealth = 0.55f;

bool IsMember(const TAIGroup& group, const Entity* entity) {
  return entity != nullptr && group.units != nullptr && group.units->contains(entity);
}

void ServeItself(TAIGroup& group, EntityID partner) {
  group.flags |= TAIGroup::kRepairEngaged;
  group.repairPartner = partner;
}

void ResetRepair(TAIGroup& group) {
  group.repairPartner = 0;
  group.flags &= ~TAIGroup::kRepairEngaged;
}

void GridPoint(const Entity& entity, int32_t& gx, int32_t& gy) {
  uint32_t x = 0;
  uint32_t y = 0;
  Grid::world_to_grid_int(entity.state->position[0], entity.state->position[2], x, y);
  gx = static_cast<int32_t>(x);
  gy = static_cast<int32_t>(y);
}

float FloatDistance2(const Entity& a, const Entity& b) {
  const float dx = static_cast<float>(a.state->position[0]) - static_cast<float>(b.state->position[0]);
  const float dz = static_cast<float>(a.state->position[2]) - static_cast<float>(b.state->position[2]);
  return dx * dx + dz * dz;
}

bool IsHeadquarters(const Entity* e) { return e->TypeCode() == 62 || e->TypeCode() == kTypeHQMilitary; }

}  // namespace

TAIGroup* AIT::FindDamagedGroupOf(EntityID repairer) {
  if (repairer == 0) return nullptr;
  for (auto& list : ownGroups) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* group = list.Get(i);
      if (group != nullptr && group->status == kGroupDamaged && group->repairPartner == repairer) return group;
    }
  }
  return nullptr;
}

void AIT::AssignRepairs(int isle, TAIGroupList& providers, TAIGroupList& damaged) {
  if (isle < 0 || isle >= kIsleCount) return;
  // The damaged groups that can help themselves.
  for (uint16_t i = 0; i < damaged.Count(); ++i) {
    TAIGroup* group = damaged.Get(i);
    if (group == nullptr) continue;
    Entity* partner = FindAiEntity(group->repairPartner);
    if (partner != nullptr && partner->Category() == kCategoryUnit && !IsMember(*group, partner)) continue;
    Entity* repairer = group->FindRepairer();
    switch (group->kind()) {
      case kKindGround:
        if (repairer == nullptr) break;
        // A spent service vehicle counts as spent like any repairer: the repair order refuses a
        // provider at 30 % of its energy or less, so a group that served itself with one was let
        // go again at once and, marked as served, never got a provider either. It marches to a
        // repair point instead (or waits for a provider).
        if (TAIGroup::HasEnergyToServe(*repairer)) {
          ServeItself(*group, repairer->Id());
        } else if (group->HasEnergyForMarch() && PathForRepair(group)) {
          ServeItself(*group, 0);
        } else if (IsMember(*group, partner)) {
          ResetRepair(*group);
        }
        break;
      case kKindWater:
        if (repairer != nullptr && group->IsLowOnEnergy() && TAIGroup::HasEnergyToServe(*repairer))
          ServeItself(*group, repairer->Id());
        else
          ResetRepair(*group);
        break;
      case kKindAir:
        ResetRepair(*group);
        break;
      default:
        break;
    }
  }

  // Repair groups and idle convoys go to the nearest damaged group that can reach them.
  for (uint16_t p = 0; p < providers.Count(); ++p) {
    TAIGroup* provider = providers.Get(p);
    Entity* providerFirst = provider != nullptr ? provider->GetUnit(0) : nullptr;
    if (providerFirst == nullptr) continue;
    TAIGroup* nearest = nullptr;
    int32_t nearestDistance = 0;
    for (uint16_t i = 0; i < damaged.Count(); ++i) {
      TAIGroup* group = damaged.Get(i);
      if (group == nullptr || (group->flags & TAIGroup::kRepairEngaged) != 0) continue;
      Entity* first = group->GetUnit(0);
      if (first == nullptr || !group->CanReachGroup(provider)) continue;
      const int32_t d = ScaledDistance2(first, providerFirst);
      if (nearest == nullptr || d < nearestDistance) {
        nearest = group;
        nearestDistance = d;
      }
    }
    if (nearest == nullptr) continue;
    if (nearest->GetReach2() > static_cast<float>(nearestDistance)) {
      ServeItself(*nearest, providerFirst->Id());
      provider->flags |= TAIGroup::kToRepairer;
      provider->flags &= ~TAIGroup::kHasPath;
    } else {
      if (!PlanGroupPaths(provider, nearest, true)) continue;
      Entity* first = provider->GetUnit(0);
      if (first == nullptr) continue;
      ServeItself(*nearest, first->Id());
      provider->flags |= TAIGroup::kToRepairer | TAIGroup::kHasPath;
    }
    provider->moveTargetGroup = nearest;
    if (provider->status == kGroupConvoy) {
      provider->savedStatus = kGroupConvoy;
      provider->status = kGroupRepair;
    }
  }

  // Damaged own buildings, headquarters first, get the nearest provider without a route.
  TAIBuildingList& buildings = ownBuildings[isle];
  for (int pass = 0; pass < 2; ++pass) {
    for (uint16_t b = 0; b < buildings.count(); ++b) {
      TAIBuilding* record = buildings.Get(b);
      Entity* building = record != nullptr ? FindAiEntity(record->entityId) : nullptr;
      if (building == nullptr || IsHeadquarters(building) != (pass == 0)) continue;
      if ((record->flags & TAIBuilding::kRepairSent) != 0) continue;
      const EntityState& s = *building->state;
      if (!(static_cast<float>(s.health) < kDamagedBuildingHealth * static_cast<float>(s.maxHealth))) continue;
      TAIGroup* nearest = nullptr;
      int32_t nearestDistance = 0;
      for (uint16_t p = 0; p < providers.Count(); ++p) {
        TAIGroup* provider = providers.Get(p);
        Entity* first = provider != nullptr && provider->path == nullptr ? provider->GetUnit(0) : nullptr;
        if (first == nullptr) continue;
        const int32_t d = ScaledDistance2(first, building);
        if (nearest == nullptr || d < nearestDistance) {
          nearest = provider;
          nearestDistance = d;
        }
      }
      if (nearest == nullptr || !PathToEntity(nearest, building)) continue;
      record->flags |= TAIBuilding::kRepairSent;
      nearest->moveTargetGroup = nullptr;
      nearest->flags |= TAIGroup::kHasPath;
      nearest->targetEntity = building->Id();
    }
  }

  // The damaged groups that got no help go back to what they did.
  for (uint16_t i = 0; i < damaged.Count(); ++i) {
    TAIGroup* group = damaged.Get(i);
    if (group != nullptr && (group->flags & TAIGroup::kRepairEngaged) == 0) group->ReturnToSavedStatus();
  }
}

void AIT::RunConvoys(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  TAIGroupList& groups = ownGroups[isle];
  for (uint16_t i = 0; i < groups.Count(); ++i) {
    TAIGroup* group = groups.Get(i);
    if (group == nullptr || group->status != kGroupConvoy || (group->flags & TAIGroup::kHasPath) != 0 ||
        group->loadingFlag != 0)
      continue;
    group->UpdateKind();
    Entity* first = group->GetUnit(0);
    if (first == nullptr) continue;
    const auto setPath = [group](bool routed) {
      if (!routed) return;
      group->flags |= TAIGroup::kHasPath;
      // An air transporter still standing where it set its cargo down takes off to set out: on
      // the ground it has no range to fly on.
      for (uint16_t m = 0; m < group->GetUnitCount(); ++m) {
        auto* aircraft = dynamic_cast<AirUnit*>(group->GetUnit(m));
        if (aircraft != nullptr && aircraft->state->transpId == kNoEntity) aircraft->OrderManoeuvre(false);
      }
    };

    if (group->unloadingFlag != 0) {
      int destination = FindNearestEnemyHomeIsle(group, false);
      if (NeutralIsleNeedsHelp()) destination = kIsleCount - 1;
      if (destination >= kIsleCount) {
        LogTai("\n Convoy din't find enemy isle! ");
        continue;
      }
      Entity* marker = FindNearestDockMarker(destination, group, static_cast<int>(group->kind()));
      if (marker == nullptr) {
        LogTai("\n Convoy has no target for unloading");
        continue;
      }
      int32_t gx = 0;
      int32_t gy = 0;
      GridPoint(*marker, gx, gy);
      if (FloatDistance2(*first, *marker) >= group->GetReach2()) {
        LogTai("\n Convoy is going near to unloading point, set unload phase ");
        group->unloadX = gx;
        group->unloadY = gy;
        const bool routed = ConvoyPathToPoint(group, gx, gy);
        group->loadingFlag = 0;
        setPath(routed);
      } else {
        LogTai("\n Convoy in near to unloading point, set unload phase ");
        group->loadingFlag = 1;
        group->targetEntity = 0;
        group->unloadX = gx;
        group->unloadY = gy;
      }
      continue;
    }

    if (Entity* target = FindAiEntity(group->targetEntity)) {
      if (FloatDistance2(*first, *target) >= group->GetReach2()) {
        LogTai("\n Convoy is going near to unloading point, moving phase ");
        setPath(PathToEntity(group, target));
      } else {
        LogTai("\n Convoy in near to target building, set unload phase ");
        group->loadingFlag = 1;
        GridPoint(*target, group->unloadX, group->unloadY);
      }
      continue;
    }

    if (Entity* building = FindNearestTransportBuilding(group, static_cast<int>(group->kind()))) {
      LogTai("\n Convoy found new target --> building");
      const bool routed = PathToEntity(group, building);
      group->targetEntity = building->Id();
      group->loadingFlag = 0;
      setPath(routed);
    }
  }
}

}  // namespace kvz
