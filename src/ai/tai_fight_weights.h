// What the fight comparison and the danger lists share: whether one unit can hurt another, the
// hit weight of a pair, and the purge of members that no longer resolve.
#pragma once

#include <cstdint>

#include "ai/tai_group.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"

namespace kvz {

// A can hurt T when its attack value for T's unit type is not zero.
inline bool CanHurt(const Entity& a, const Entity& t) {
  const int32_t kind = t.UnitTypeOf();
  return kind >= 0 && kind < 6 && a.state->attack[kind] != 0;
}

// The hit weight of A on T: W(basic damage), at least 4, truncated to 16 bits.
inline uint16_t PairWeight(Entity& a, Entity& t) { return CombatMath::HitWeight(GetCombatMath().BasicDamage(a, t)); }

// Removes every entry of the group that no longer resolves (the group may be marked destroyed).
inline void PurgeUnresolved(TAIGroup& group) {
  if (group.units == nullptr) return;
  for (uint16_t i = group.units->count(); i-- > 0;) {
    if (i < group.units->count() && group.units->get(i) == nullptr) group.RemoveUnitAt(i);
  }
}

}  // namespace kvz
