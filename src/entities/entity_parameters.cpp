// The unit parameters of an entity: values from the template at the entity's upgrade level,
// their recalculation into the entity state, and the sight range by day, night and weather.
#include <algorithm>
#include <cstdint>

#include "base/log_manager.h"
#include "economy/economy_services.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"

namespace kvz {

// Stores the level and nothing more: the values derived from it in the entity state stay as they
// were until RecalculateParameters runs. A level out of range is logged and clamped, so -1 becomes
// 0.
void Entity::SetUpgradeLevel(int32_t level) {
  if (level < 0 || level > kMaxUpgradeLevel) {
    LogGeneral("Entity: upgrade level %d of 0x%08x out of range\n", level, state->entityId);
    level = std::clamp(level, 0, kMaxUpgradeLevel);
  }
  state->upgradeLevel = level;
}

// An upgrade entry for the current level wins over the template's base value. The test is on
// whether Lookup finds one, so an entry of 0 counts. Without a template the answer is 0.
int32_t Entity::GetUpgradedParameter(int32_t id) const {
  if (unitTemplate == nullptr) return 0;
  int32_t value = 0;
  if (unitTemplate->upgrades.Lookup(id, state->upgradeLevel, value)) return value;
  return unitTemplate->BaseParameter(id);
}

// Starts again from the template's values, so repeated calls don't compound the reductions made
// further down. Owner, cargo, transpId and upgrade level must be set beforehand.
void Entity::RecalculateParameters() {
  EntityState& s = *state;
  s.maxHealth = GetUpgradedParameter(kParamHealth);
  s.maxEnergy = GetUpgradedParameter(kParamAccTotal);
  s.energyPerMove = GetUpgradedParameter(kParamAccMove);
  s.energyPerAttack = GetUpgradedParameter(kParamAccAttack);
  s.maxActionPoints = GetUpgradedParameter(kParamAPTurn);
  s.actionPointsPerMove = GetUpgradedParameter(kParamAPMove);
  s.actionPointsPerAttack = GetUpgradedParameter(kParamAPAttack);
  s.sightRange = static_cast<uint16_t>(GetUpgradedParameter(kParamSight));
  s.radarRange = static_cast<uint16_t>(GetUpgradedParameter(kParamRadar));
  s.rangeMin = GetUpgradedParameter(kParamRangeMin);
  s.rangeMax = GetUpgradedParameter(kParamRangeMax);
  s.inaccProb = GetUpgradedParameter(kParamInaccProb);
  s.inaccRange = GetUpgradedParameter(kParamInaccRange);
  s.armorBase = GetUpgradedParameter(kParamArmorBase);
  s.armorFront = GetUpgradedParameter(kParamArmorFront);
  s.armorBack = GetUpgradedParameter(kParamArmorBack);
  s.armorSide = GetUpgradedParameter(kParamArmorSide);
  s.armorTop = GetUpgradedParameter(kParamArmorTop);
  // The ids of the attack values are consecutive, as are those of the explosion values, so the
  // unit type serves as the offset.
  for (int32_t i = 0; i < kUnitTypeCount; ++i) s.attack[i] = GetUpgradedParameter(kParamAttackLight + i);
  for (int32_t i = 0; i < kUnitTypeCount; ++i) s.explosion[i] = GetUpgradedParameter(kParamExplosionLight + i);
  s.explosionRange = GetUpgradedParameter(kParamExplosionRange);

  // Empty slots and cargo without a template take no room. A capacity of 10 with two units of
  // volume 3 leaves 4 free.
  int32_t carried = 0;
  for (const Entity* cargo : s.cargo) {
    if (cargo && cargo->unitTemplate) carried += cargo->unitTemplate->cargoVolume;
  }
  s.cargoCapacity = GetUpgradedParameter(kParamCargoSpace);
  s.freeCargoSpace = s.cargoCapacity - carried;

  int32_t type = TypeCode();
  if (type == kTypeHQEconomyMode) {
    if (PlayerRecord* record = GetGameState().Player(s.owner)) {
      // The level indexes rows of four values, so it is clamped here as well.
      int level = std::clamp(s.upgradeLevel, 0, kMaxUpgradeLevel);
      auto capacity = [level](const int (&row)[4]) {
        return static_cast<float>(static_cast<uint32_t>(row[level]));
      };
      record->capacities[kResourceIron] = capacity(EconomyHQ_ReserveIron);
      record->capacities[kResourceAldinium] = capacity(EconomyHQ_ReserveAldinium);
      record->capacities[kResourceSteel] = capacity(EconomyHQ_ReserveSteel);
      record->capacities[kResourceHighSteel] = capacity(EconomyHQ_ReserveHighSteel);
      record->capacities[kResourceEnergy] = capacity(EconomyHQ_ReserveEnergy);
      record->capacities[kResourceWater] = capacity(EconomyHQ_ReserveWater);
    }
  }
  if (Category() == kCategoryBuilding) {
    SetUpgradeModel(s.upgradeLevel);
  }
  // Must follow the assignments above, which it modifies. Integer division rounds the range down:
  // 7 becomes 560 / 100 = 5.
  if (s.transpId != kNoEntity) {
    Entity* transport = GetEntityTable().FindEntity(s.transpId);
    if (transport && transport->TypeCode() == kTypeDogster) {
      s.rangeMax = s.rangeMax * 80 / 100;
      if (s.actionPointsPerAttack > 1) s.actionPointsPerAttack = s.maxActionPoints - 1;
    }
  }
  // Replaces the plain sight range stored above with the one for day or night.
  UpdateSightRange();
}

// Begins from the unreduced parameter, so calling it again at night doesn't shrink the range
// further. The fraction is dropped: 7 at a factor of 0.5 gives 3.
int32_t Entity::UpdateSightRange() {
  int32_t sight = GetUpgradedParameter(kParamSight);
  if (!GetGameState().isDay && unitTemplate) {
    sight = static_cast<int32_t>(static_cast<float>(sight) * unitTemplate->nightSightFactor);
  }
  state->sightRange = static_cast<uint16_t>(sight);
  return state->sightRange;
}

// Ignores the time of day and overwrites what UpdateSightRange stored, so the later call of the
// two decides.
void Entity::UpdateSightRangeByWeather() {
  int32_t sight = GetUpgradedParameter(kParamSight);
  int32_t weather = GetGameState().weatherType;
  if ((weather == 2 || weather == 3) && unitTemplate) {
    float f = unitTemplate->nightSightFactor;
    // Takes half the loss that night would bring: a factor of 0.5 becomes 0.75, turning a sight of
    // 8 into 6.
    sight = static_cast<int32_t>(static_cast<float>(sight) * (1.0f - (1.0f - f) / 2.0f));
  }
  state->sightRange = static_cast<uint16_t>(sight);
}

bool Entity::CanUpgradeFurther() const {
  int level = Economy().ItemsNetUpgradeLevel(this);
  return level > state->upgradeLevel;
}

}  // namespace kvz
