// Danger lists of a fighting group: every enemy unit with its importance, the most important
// first, from the hit weights between it and the group's members, its health, its type and its
// distance; for a unit about to fire also the area its shot covers and the own units it would
// hit. At a fight start the own-unit list orders the members by how hard they hit the first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ai/tai_fight_weights.h"
#include "ai/tai_building.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/alliance_players.h"

namespace kvz {

namespace {

// Health factor: below 30 % x8, up to 50 % x4, up to 75 % x2, above x1.
float HealthFactor(const Entity& e) {
  const float f = e.state->maxHealth > 0
                      ? static_cast<float>(e.state->health) / static_cast<float>(e.state->maxHealth)
                      : 1.0f;
  if (f < 0.3f) return 8.0f;
  if (f <= 0.5f) return 4.0f;
  if (f <= 0.75f) return 2.0f;
  return 1.0f;
}

// Squared 3D distance of the integer positions, truncated.
int64_t Dist2(Entity* a, Entity* b) { return static_cast<int64_t>(TAIGroup::UnitDistance2(a, b)); }

// A value for the list: non-negative, at most the largest unsigned 32-bit value (the list sorts
// its values as unsigned), kept in the list's signed word.
int32_t ListValue(double v) {
  const double clamped = std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max()));
  return static_cast<int32_t>(static_cast<uint32_t>(clamped));
}
uint32_t StoredValue(const TAIUnitList& list, uint16_t i) { return static_cast<uint32_t>(list.get_value(i)); }

// The strength sum of an enemy against the members: its weight on each member plus the member's
// weight on it, the latter times `ownFactor` (truncated per member); also the summed squared
// distances and the number of members that resolve.
struct PairSums {
  uint32_t strength = 0;
  int64_t distance = 0;
  uint32_t members = 0;
};
PairSums SumOverMembers(const std::vector<FightFacts>& members, const FightFacts& e, float ownFactor) {
  PairSums sums;
  for (const FightFacts& m : members) {
    ++sums.members;
    sums.distance += Dist2(m.entity, e.entity);
    sums.strength += PairWeight(e, m) + static_cast<uint32_t>(static_cast<float>(PairWeight(m, e)) * ownFactor);
  }
  return sums;
}

// The members' facts of the current call; the buffer keeps its room between calls.
std::vector<FightFacts>& MemberFacts(const TAIUnitList* units) {
  static thread_local std::vector<FightFacts> facts;
  CollectFacts(units, facts);
  return facts;
}

// S squared (1 for S = 0) times the health factor, times the type factor, truncated.
float WeightedStrength(uint32_t strength, const Entity& e) {
  float v = strength == 0 ? 1.0f : static_cast<float>(strength) * static_cast<float>(strength);
  v *= HealthFactor(e);
  return std::trunc(v * TAIBuilding::TargetFactor(e.TypeCode()));
}

bool Detected(const Entity& e, uint32_t team) { return e.state->VisibleToTeam(team); }

void EnsureList(std::unique_ptr<TAIUnitList>& list) {
  if (list == nullptr) {
    list = std::make_unique<TAIUnitList>(true);
  } else {
    list->clear();
  }
}

}  // namespace

void TAIGroup::RateEnemies(TAIGroup* enemy, bool withOwnList) {
  const BonusScope bonuses;
  EnsureList(dangerList);
  if (enemy != nullptr) PurgeUnresolved(*enemy);
  const uint32_t team = TeamMaskOf(player);
  const TAIUnitList* foes = enemy != nullptr ? enemy->units.get() : nullptr;
  const uint16_t foeCount = foes != nullptr ? foes->count() : 0;
  const std::vector<FightFacts>& members = MemberFacts(units.get());
  for (uint16_t k = 0; k < foeCount; ++k) {
    Entity* e = foes->get(k);
    if (e == nullptr || !Detected(*e, team)) continue;
    const PairSums sums = SumOverMembers(members, FactsOf(*e), 2.25f);
    // The sums start at 1: one for S, N and T each.
    const uint32_t s = sums.strength + 1;
    const int64_t meanDistance = (sums.distance + 1) / (static_cast<int64_t>(sums.members) + 1);
    const float v = WeightedStrength(s, *e);
    const int64_t divisor = std::max<int64_t>(1, meanDistance / 4);
    dangerList->add_with_value(e, ListValue(std::trunc(v / static_cast<float>(divisor))));
  }
  dangerList->sort_by_value_desc();
  if (dangerList->count() == 0) {
    LogTai("\n no units in dangerous list ");
    return;
  }
  if (!withOwnList) return;
  EnsureList(ownUnits);
  Entity* first = dangerList->get(0);
  const FightFacts firstFacts = first != nullptr ? FactsOf(*first) : FightFacts{};
  for (const FightFacts& m : members) {
    ownUnits->add_with_value(m.entity, first != nullptr ? PairWeight(m, firstFacts) : 0);
  }
  if (first != nullptr) ownUnits->sort_by_value_desc();
}

void TAIGroup::RateEnemiesForUnit(TAIGroup* enemy) {
  const BonusScope bonuses;
  EnsureList(dangerList);
  const uint32_t team = TeamMaskOf(player);
  const TAIUnitList* foes = enemy != nullptr ? enemy->units.get() : nullptr;
  const uint16_t foeCount = foes != nullptr ? foes->count() : 0;
  const std::vector<FightFacts>& members = MemberFacts(units.get());
  for (uint16_t k = 0; k < foeCount; ++k) {
    Entity* e = foes->get(k);
    if (e == nullptr || !Detected(*e, team)) continue;
    const PairSums sums = SumOverMembers(members, FactsOf(*e), 1.0f);
    const float v = WeightedStrength(sums.strength, *e);
    // The product is taken as an unsigned 32-bit value; no distance (no members) divides by 1.
    const uint32_t scaled = static_cast<uint32_t>(static_cast<uint64_t>(std::min(v, 1.0e19f)) * 16u);
    const int64_t divisor = std::max<int64_t>(1, sums.distance);
    dangerList->add_with_value(e, ListValue(static_cast<double>(scaled / divisor)));
  }
  dangerList->sort_by_value_desc();
}

void TAIGroup::RateEnemiesForShooter(TAIGroup* enemy, EntityID shooter) {
  const BonusScope bonuses;
  EnsureList(dangerList);
  Entity* u = GetEntityTable().FindEntity(shooter);
  if (enemy != nullptr) PurgeUnresolved(*enemy);
  const TAIUnitList* foes = enemy != nullptr ? enemy->units.get() : nullptr;
  const uint16_t foeCount = foes != nullptr ? foes->count() : 0;
  bool hurtsAny = false;
  if (u != nullptr) {
    for (uint16_t k = 0; k < foeCount && !hurtsAny; ++k) {
      if (const Entity* e = foes->get(k)) hurtsAny = CanHurt(*u, *e);
    }
  }

  const uint32_t team = TeamMaskOf(player);
  const uint16_t ownEntries = units != nullptr ? units->count() : 0;
  const std::vector<FightFacts>& members = MemberFacts(units.get());
  uint16_t rated = 0;
  bool hurtsDetected = false;
  for (uint16_t k = 0; k < foeCount; ++k) {
    Entity* e = foes->get(k);
    if (e == nullptr || !Detected(*e, team)) continue;
    ++rated;
    const PairSums sums = SumOverMembers(members, FactsOf(*e), 2.25f);
    const float v = WeightedStrength(sums.strength, *e);
    const int64_t meanDistance = sums.distance / (static_cast<int64_t>(ownEntries) + 1);
    const int64_t divisor = std::max<int64_t>(1, meanDistance / 4);
    dangerList->add_with_value(e, ListValue(std::trunc(v / static_cast<float>(divisor))));
    if (u != nullptr && CanHurt(*u, *e)) hurtsDetected = true;
  }
  // Enemies the shooter alone knows how to hurt: the unseen ones it can hit lead the list.
  if (u != nullptr && hurtsAny && !hurtsDetected) {
    for (uint16_t k = 0; k < foeCount; ++k) {
      Entity* e = foes->get(k);
      if (e == nullptr || Detected(*e, team) || !CanHurt(*u, *e)) continue;
      ++rated;
      const PairSums sums = SumOverMembers(members, FactsOf(*e), 2.25f);
      const float v = WeightedStrength(sums.strength, *e);
      const int64_t divisor = std::max<int64_t>(1, Dist2(u, e) / 4);
      const float value = v * 100.0f / static_cast<float>(divisor) + 1.0f;
      dangerList->add_with_value(e, ListValue(std::trunc(static_cast<double>(value))));
    }
  }

  LogTai("\n\t\t\t\tImportance of enemy units : old flags");
  dangerList->sort_by_value_desc();
  for (uint16_t i = 0; i < rated && i < dangerList->count(); ++i) {
    const Entity* e = dangerList->get(i);
    LogTai("\n\t\t\t\t%s : %d", e != nullptr ? e->TemplateName() : "", dangerList->get_value(i));
  }

  if (u != nullptr) {
    // New values come from the sorted old ones and are stored together at the end; the buffer
    // is kept between calls so that a fight's many calls allocate nothing.
    static thread_local std::vector<uint32_t> revised;
    const uint16_t dangerCount = dangerList->count();
    revised.assign(dangerCount, 0);
    const CombatMath& math = GetCombatMath();
    for (uint16_t i = 0; i < dangerCount; ++i) {
      const uint32_t old = StoredValue(*dangerList, i);
      revised[i] = old;
      Entity* e = dangerList->get(i);
      if (e == nullptr || !math.CanDamage(*u, *e)) continue;
      const float p[3] = {static_cast<float>(e->state->position[0]), static_cast<float>(e->state->position[1]),
                          static_cast<float>(e->state->position[2])};
      const int kind = e->UnitTypeOf();
      uint64_t value = old;
      // Area bonus: what the shot at e's place also does to the other enemies.
      for (uint16_t o = 0; o < dangerCount; ++o) {
        Entity* other = o != i ? dangerList->get(o) : nullptr;
        if (other == nullptr) continue;
        const uint16_t s = static_cast<uint16_t>(math.ShotDamage(*u, *other, p, kind));
        const float r = other->state->health > 0
                            ? std::min(1.0f, static_cast<float>(s) / static_cast<float>(other->state->health))
                            : 1.0f;
        value += static_cast<uint64_t>(static_cast<float>(StoredValue(*dangerList, o)) * r);
      }
      // Friendly fire: what it does to the own units, weighed less for the later entries.
      int32_t c = ownEntries;
      const uint16_t ownCount = ownUnits != nullptr ? std::min(ownUnits->count(), ownEntries) : 0;
      for (uint16_t j = 0; j < ownCount; ++j, --c) {
        Entity* m = ownUnits->get(j);
        if (m == nullptr) continue;
        const uint16_t s = static_cast<uint16_t>(math.ShotDamage(*u, *m, p, kind));
        const float r = (m->state->health > 0
                             ? std::min(1.0f, static_cast<float>(s) / static_cast<float>(m->state->health))
                             : 1.0f) *
                        100.0f;
        const uint64_t penalty = static_cast<uint64_t>(static_cast<float>(c / 2) * r);
        value = penalty < value ? value - penalty : 0;
      }
      revised[i] = static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
    }
    for (uint16_t i = 0; i < dangerCount; ++i) dangerList->set_value(i, static_cast<int32_t>(revised[i]));
  }
  dangerList->sort_by_value_desc();
  if (dangerList->count() == 0) LogTai("\n no units in dangerous list ");
}

}  // namespace kvz
