// What the fight comparison and the danger lists share: whether one unit can hurt another, the
// hit weight of a pair, the purge of members that no longer resolve, and the facts of each
// member that its pairs read (worked out once per call: the commander bonus looks at the tiles
// around the unit).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ai/tai_group.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"

namespace kvz {

// Within a comparison or a danger list nothing moves, turns or is destroyed: each entity's
// commander bonus (a walk over the tiles around it) is looked up once. An outer scope's memo,
// where one lives, serves as it is.
class BonusScope {
 public:
  BonusScope() {
    if (CommanderBonusMemo::Current() == nullptr) memo_.emplace();
  }

 private:
  std::optional<CommanderBonusMemo> memo_;
};

// A can hurt T when its attack value for T's unit type is not zero.
inline bool CanHurt(const Entity& a, const Entity& t) {
  const int32_t kind = t.UnitTypeOf();
  return kind >= 0 && kind < 6 && a.state->attack[kind] != 0;
}

// A member that resolved, with its commander bonus and base armour.
struct FightFacts {
  Entity* entity = nullptr;
  float commanderBonus = 0.0f;
  int32_t armour = 0;
};

inline FightFacts FactsOf(Entity& e) { return FightFacts{&e, e.GetCommanderBonus(), e.GetBaseArmour()}; }

// The hit weight of A on T: W(basic damage), at least 4, truncated to 16 bits.
inline uint16_t PairWeight(const FightFacts& a, const FightFacts& t) {
  return CombatMath::HitWeight(GetCombatMath().BasicDamageWith(*a.entity, a.commanderBonus, *t.entity, t.armour));
}

// The facts of every member of the list that resolves, in list order, into a buffer that keeps
// its room between calls (so that a call allocates nothing once the buffers have grown).
inline void CollectFacts(const TAIUnitList* units, std::vector<FightFacts>& out) {
  out.clear();
  const uint16_t count = units != nullptr ? units->count() : 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (Entity* e = units->get(i)) out.push_back(FactsOf(*e));
  }
}

// Removes every entry of the group that no longer resolves (the group may be marked destroyed).
inline void PurgeUnresolved(TAIGroup& group) {
  if (group.units == nullptr) return;
  for (uint16_t i = group.units->count(); i-- > 0;) {
    if (i < group.units->count() && group.units->get(i) == nullptr) group.RemoveUnitAt(i);
  }
}

}  // namespace kvz
