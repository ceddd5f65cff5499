// The builder drone's interface with its plain behaviour: see unit_creator.h.
#include "units/classes/unit_creator.h"

#include <algorithm>

#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"

namespace kvz {

UnitCreator::UnitCreator() = default;

BHQEconomyMode* UnitCreator::Home() const { return dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(state->owner)); }

void UnitCreator::LoadKey(const DefCommand& command) {
  // A drone read from a file is in its headquarters' lists already.
  needsRegistration = false;
  LightEntity::LoadKey(command);
}

int UnitCreator::InitModels() {
  if (needsRegistration) {
    if (BHQEconomyMode* hq = Home()) {
      workBuilding = kNoEntity;
      hq->RegisterCreator(this);
      needsRegistration = false;
    }
  }
  return LightEntity::InitModels();
}

void UnitCreator::PlaceAtHome() {
  BHQEconomyMode* hq = Home();
  if (hq == nullptr) return;
  float p[3];
  hq->GetCreatorNodePosition(p);
  SetPosition(static_cast<int32_t>(p[0]), static_cast<int32_t>(p[2]), static_cast<int32_t>(p[1]), false, false);
  SetFloatPosition(p);
  workBuilding = hq->Id();
  target = hq->Id();
}

void UnitCreator::SetTarget(EntityID building) {
  BHQEconomyMode* hq = Home();
  travelling_ = false;
  if (building == kNoEntity || (hq != nullptr && building == hq->Id())) {
    PlaceAtHome();
    departureDelay = 0.0f;
    return;
  }
  auto* site = dynamic_cast<BuildingBase*>(GetEntityTable().FindEntity(building));
  if (site == nullptr) {
    GoHome();
    return;
  }
  target = building;
  workBuilding = kNoEntity;
  // Its place in the stack above the site is taken as it sets off: the headquarters lists it as
  // working for the site already, so the drone counts itself. Counted on arrival instead, drones
  // sent together would all stop at the height of the last one.
  stackPlace_ = hq != nullptr ? hq->CountCreatorsWorkingFor(site) : 1;
  site->AddMovingCreator(this);
  if (hq != nullptr) hq->OpenDoor();
  departedAt_ = -1.0f;  // the delay counts from the drone's next update
  // The delay belongs to this trip; later spacing values are for the next one.
  tripDelay_ = departureDelay;
  departureDelay = 0.0f;
  travelling_ = true;
}

void UnitCreator::GoHome() {
  travelling_ = false;
  departureDelay = 0.0f;
  PlaceAtHome();
  if (BHQEconomyMode* hq = Home()) hq->ReturnCreator(this);
}

int UnitCreator::Update(float gameTime) {
  if (travelling_) {
    auto* site = dynamic_cast<BuildingBase*>(GetEntityTable().FindEntity(target));
    if (departedAt_ < 0.0f) departedAt_ = gameTime;
    if (site == nullptr) {
      GoHome();
    } else if (gameTime >= departedAt_ + tripDelay_) {
      travelling_ = false;
      const int32_t n = stackPlace_;
      const UnitProjection* shape = site->unitTemplate ? site->unitTemplate->footprint.get() : nullptr;
      const float x = site->state->floatPosition[0];
      const float z = site->state->floatPosition[2];
      const float height = GetEntityServices().GetSurfaceHeight(x, z) +
                           static_cast<float>(shape ? shape->height : 0) + 5.0f * static_cast<float>(n) + 5.0f;
      const float point[3] = {x, height, z};
      SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(z), static_cast<int32_t>(height), false, false);
      SetFloatPosition(point);
      workBuilding = target;
      site->AddWorkingCreator(this);
    }
  } else if (workBuilding != kNoEntity) {
    BHQEconomyMode* hq = Home();
    if (hq == nullptr || workBuilding != hq->Id()) {
      auto* site = dynamic_cast<BuildingBase*>(GetEntityTable().FindEntity(workBuilding));
      if (site == nullptr) {
        GoHome();
      } else if (site->State() == kBuildingFinished) {
        site->RemoveWorkingCreator();
        GoHome();
      }
    }
  }
  UpdateDestruction(gameTime, nullptr);
  return 0;
}

}  // namespace kvz
