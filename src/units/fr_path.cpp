// The move path's walks and checks. See fr_path.h.
#include "units/fr_path.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "entities/entity.h"

namespace kvz {

// Keeps walks over a path's step words bounded and cuts a path down to what a unit can play.
// PlayableStepCount finds where a walk must stop; Sanitize ends the path there and holds the entry
// count, entries and totals to the runs, the arrays and the unit's present points. CommitSightings
// stands apart: it hands the lists the search collected to the unit.
void FRPath::Clear() {
  std::fill(std::begin(steps), std::end(steps), 0u);
  cursor = 0;
}

int FRPath::PlayableStepCount() const {
  for (int i = 0; i < kMaxSteps; ++i) {
    const uint32_t kind = GetKindAt(i);
    if (kind == kStepEnd || kind > kStepStop || GetDirectionAt(i) > 7) return i;
  }
  return kMaxSteps;
}

bool FRPath::Sanitize(int32_t actionPoints, int32_t energy) {
  bool clean = true;
  const int playable = PlayableStepCount();
  if (playable < kMaxSteps && steps[playable] != 0) {
    steps[playable] = 0;
    clean = false;
  }
  if (cursor >= static_cast<uint32_t>(kMaxSteps)) {
    cursor = kMaxSteps - 1;
    clean = false;
  }
  uint32_t cells = 0;
  for (int i = 0; i < playable; ++i)
    if (GetKindAt(i) == kStepRun) cells += GetCountAt(i);
  // Runs of 3 and 4 cells allow 7 entries. Counts go up to 255 a step, so the sum can pass the
  // arrays' 200 slots and is held to them before the loop below indexes by it.
  const uint32_t entries = std::min<uint32_t>(cells, kMaxSteps);
  if (entry_count > entries) {
    entry_count = entries;
    clean = false;
  }
  const int32_t ap = std::max(actionPoints, 0);
  const int32_t en = std::max(energy, 0);
  auto cut = [&clean](auto& value, int32_t limit) {
    if (value > limit || value < 0) {
      value = static_cast<std::remove_reference_t<decltype(value)>>(std::clamp<int32_t>(value, 0, limit));
      clean = false;
    }
  };
  cut(ap_total, ap);
  cut(energy_total, en);
  for (uint32_t i = 0; i < entry_count; ++i) {
    if (ap_after[i] > ap) {
      ap_after[i] = static_cast<uint16_t>(std::min(ap, 0xFFFF));
      clean = false;
    }
    if (energy_after[i] > en) {
      energy_after[i] = static_cast<uint16_t>(std::min(en, 0xFFFF));
      clean = false;
    }
  }
  return clean;
}

void FRPath::CommitSightings(Entity& unit) {
  if (!sightings) return;
  EntityState& state = *unit.state;
  // A null list was not collected and leaves the unit's own in place.
  if (sightings->seen) state.seen = std::move(sightings->seen);
  if (sightings->heard) state.heard = std::move(sightings->heard);
  if (sightings->attackers) state.attackers = std::move(sightings->attackers);
  sightings.reset();
}

}  // namespace kvz
