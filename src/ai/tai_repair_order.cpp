// The repair of a damaged group: the order in which its repairer serves the members with the
// energy it may spend on each this turn, the end of a repairer's visit, and letting go of the
// repair partner.
#include <algorithm>
#include <cstdint>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"

namespace kvz {
namespace {

// What one member needs of the provider: energy (a service unit is topped up to 30 % only),
// repair energy for its lost health, and the provider's upgrade cost while it can be upgraded.
struct RepairNeeds {
  int32_t energy = 0;
  int32_t health = 0;
  int32_t upgrade = 0;
};

RepairNeeds NeedsOf(Entity& member, Entity& provider) {
  const EntityState& s = *member.state;
  RepairNeeds needs;
  needs.energy = member.IsServiceUnit()
                     ? std::max(0, static_cast<int32_t>(0.3f * static_cast<float>(s.maxEnergy)) - s.energy)
                     : s.maxEnergy - s.energy;
  needs.health = (s.maxHealth - s.health) * Ant_RepairEnergyPerHealthPoint;
  needs.upgrade = member.CanUpgradeFurther() ? provider.GetUpgradeCostB() : 0;
  return needs;
}

}  // namespace

bool TAIGroup::HasEnergyToServe(const Entity& provider) {
  const EntityState& s = *provider.state;
  return static_cast<float>(s.energy) > 0.3f * static_cast<float>(s.maxEnergy);
}

int32_t TAIGroup::BuildRepairOrder() {
  Entity* provider = FindAiEntity(repairPartner);
  if (provider == nullptr) return 0;
  const EntityState& ps = *provider->state;
  if (!HasEnergyToServe(*provider)) return 0;
  if ((flags & kRepairOrderBuilt) != 0) return 1;
  if (DistanceTo(provider) > GetReach2()) return 3;

  const int32_t providerType = provider->TypeCode();
  const bool energyOnly = providerType == kTypeSpider;
  int64_t sum = 0;
  const uint16_t n = GetUnitCount();
  for (uint16_t i = 0; i < n; ++i) {
    Entity* member = GetUnit(i);
    if (member == nullptr || member == provider) continue;
    const RepairNeeds needs = NeedsOf(*member, *provider);
    sum += energyOnly ? needs.energy : int64_t{needs.energy} + needs.health + needs.upgrade;
  }
  // Nothing needed: the provider may give all it has to spare.
  const float budget = static_cast<float>(ps.energy - static_cast<int32_t>(0.25f * static_cast<float>(ps.maxEnergy)));
  const float share = sum <= 0 ? 1.0f : std::min(1.0f, budget / static_cast<float>(sum));

  if (!ownUnits) ownUnits = std::make_unique<TAIUnitList>(true);
  ownUnits->clear();
  for (uint16_t i = 0; i < n; ++i) {
    Entity* member = GetUnit(i);
    if (member == nullptr || member == provider) continue;
    ownUnits->add_with_value(
        member, static_cast<int32_t>(std::min(static_cast<double>(UnitDistance2(member, provider)), 2147483647.0)));
  }
  ownUnits->sort_by_value_asc();
  for (uint16_t i = 0; i < ownUnits->count(); ++i) {
    Entity* member = ownUnits->get(i);
    const RepairNeeds needs = NeedsOf(*member, *provider);
    switch (providerType) {
      case kTypeAnt:
        ownUnits->set_value(i, static_cast<int32_t>(share * static_cast<float>(needs.energy + needs.health)));
        break;
      case kTypeSpider:
        ownUnits->set_value(i, static_cast<int32_t>(share * static_cast<float>(needs.energy)));
        break;
      case kTypeHarbor:
      case kTypeSmallAirport:
        ownUnits->set_value(i, 0);
        break;
      default:
        // No provider of a kind that serves: the list keeps its distances and no order is built.
        return 0;
    }
  }
  if (units && units->contains(provider)) ownUnits->add_with_value(provider, -1);

  LogTai("\n\t\tOrder list for damaged group : ");
  for (uint16_t i = 0; i < ownUnits->count(); ++i) {
    const Entity* member = ownUnits->get(i);
    LogTai("\n\t\t\t%s --> %d ", member != nullptr ? member->TemplateName() : "", ownUnits->get_value(i));
  }
  // Only a list that was built counts as built: a provider out of reach is asked again.
  flags |= kRepairOrderBuilt;
  return 1;
}

void TAIGroup::EndRepairVisit() {
  flags &= ~(kToRepairer | kHasPath);
  AIT* ai = OwnerAi();
  Entity* first = GetUnit(0);
  if (TAIGroup* damaged = ai != nullptr && first != nullptr ? ai->FindDamagedGroupOf(first->Id()) : nullptr) {
    damaged->repairPartner = 0;
    damaged->flags &= ~(kRepairEngaged | kRepairOrderBuilt);
    damaged->ReturnToSavedStatus();
  }
  if (savedStatus == kGroupConvoy) status = kGroupConvoy;
}

void TAIGroup::ReleaseRepairTarget() {
  flags &= ~kRepairOrderBuilt;
  Entity* partner = FindAiEntity(repairPartner);
  repairPartner = 0;
  flags &= ~kRepairEngaged;
  ReturnToSavedStatus();
  if (partner == nullptr || partner->Category() == kCategoryBuilding) return;
  // A repairer of another group of this AI is free again.
  if (units && units->contains(partner)) return;
  if (player < kTacticalAiSlots) {
    if (TAIGroup* group = partner->state->tacticalAiGroups[player]) group->flags &= ~(kToRepairer | kHasPath);
  }
}

}  // namespace kvz
