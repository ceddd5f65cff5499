// A move path: at most 200 step words (runs, turns, a stop at an interception, the end), the
// action points and energy left after every cell moved, and the totals when the move is done.
// A movement kind's path search builds it, the game server carries it between computers, the
// path movement plays it. Paths also arrive from other computers, so every walk over one is
// bounded and a path can be checked before it is played.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/tai_unit_list.h"

namespace kvz {

class Entity;

class FRPath {
 public:
  static constexpr int kMaxSteps = 200;

  // Step kinds (bits 0-3 of a step word).
  enum StepKind : uint32_t {
    kStepEnd = 0,   // end of the path
    kStepRun = 1,   // count cells of the grid pitch in the step's direction
    kStepTurn = 2,  // turn to the step's direction
    kStepStop = 3,  // the move ends here: the unit was intercepted
  };

  // A step word: bits 0-3 kind, 4-11 count, 12-15 direction (a world facing), 16-31 value (the
  // player mask of the path search; movement does not use it).
  static constexpr uint32_t MakeStep(uint32_t kind, uint32_t count, uint32_t direction, uint32_t value) {
    return (kind & 0xFu) | ((count & 0xFFu) << 4) | ((direction & 0xFu) << 12) | ((value & 0xFFFFu) << 16);
  }

  // All step words 0 and the cursor 0; entries and totals stay.
  void Clear();
  void Rewind() { cursor = 0; }
  // The cursor never passes the last step word.
  void Next() {
    if (cursor < kMaxSteps - 1) ++cursor;
  }

  // Fields of the step at the cursor.
  uint32_t GetKind() const { return GetKindAt(static_cast<int>(cursor)); }
  uint32_t GetCount() const { return GetCountAt(static_cast<int>(cursor)); }
  uint32_t GetDirection() const { return GetDirectionAt(static_cast<int>(cursor)); }
  uint32_t GetValue() const { return GetValueAt(static_cast<int>(cursor)); }

  // Fields of step i (0 outside the path; writes outside it do nothing).
  uint32_t GetKindAt(int i) const { return Word(i) & 0xFu; }
  uint32_t GetCountAt(int i) const { return (Word(i) >> 4) & 0xFFu; }
  uint32_t GetDirectionAt(int i) const { return (Word(i) >> 12) & 0xFu; }
  uint32_t GetValueAt(int i) const { return Word(i) >> 16; }
  void SetKindAt(int i, uint32_t kind) { SetBits(i, 0, 0xFu, kind); }
  void SetCountAt(int i, uint32_t count) { SetBits(i, 4, 0xFFu, count); }
  void SetDirectionAt(int i, uint32_t direction) { SetBits(i, 12, 0xFu, direction); }
  void SetValueAt(int i, uint32_t value) { SetBits(i, 16, 0xFFFFu, value); }

  // Entry i of the points left after each cell moved (0 outside the arrays).
  uint16_t GetActionPointsAt(int i) const { return InRange(i) ? ap_after[i] : 0; }
  uint16_t GetEnergyAt(int i) const { return InRange(i) ? energy_after[i] : 0; }
  void SetActionPointsAt(int i, uint16_t value) {
    if (InRange(i)) ap_after[i] = value;
  }
  void SetEnergyAt(int i, uint16_t value) {
    if (InRange(i)) energy_after[i] = value;
  }
  // Entry i = base + (reach mod 65536) / 10: a reach value of a move grid (tenths) as points,
  // kept within 0..65535.
  void StoreActionPoints(int i, uint32_t reach, int32_t base) { SetActionPointsAt(i, PointsOf(reach, base)); }
  void StoreEnergy(int i, uint32_t reach, int32_t base) { SetEnergyAt(i, PointsOf(reach, base)); }

  uint32_t GetStepCount() const { return entry_count; }
  void SetStepCount(uint32_t count) { entry_count = count; }
  int32_t GetActionPointsTotal() const { return ap_total; }
  void SetActionPointsTotal(int32_t value) { ap_total = value; }
  int32_t GetEnergyTotal() const { return energy_total; }
  void SetEnergyTotal(int32_t value) { energy_total = value; }

  // The number of steps a walk plays: those before the first step that ends the path, a step of
  // an unknown kind or a direction above 7 ending it as well; at most 200.
  int PlayableStepCount() const;
  // Makes a path of unknown origin safe to play by a unit holding `actionPoints` and `energy`:
  // the step after the playable ones becomes the end (when there is room for it), the entry
  // count is cut to the cells the runs move and to the arrays, and no total or entry is above
  // the present values or below 0, so a move never raises a unit's points. True when nothing
  // had to change.
  bool Sanitize(int32_t actionPoints, int32_t energy);

  // What the search's checks for enemy fire and sightings collected at the last place they
  // tested: the unit's seen, heard and attacker lists as they are to be when the move starts.
  // The search leaves the unit's own lists as they were, so a path that never starts leaves
  // nothing behind. Not carried between computers.
  struct Sightings {
    std::unique_ptr<TAIUnitList> seen;
    std::unique_ptr<TAIUnitList> heard;
    std::unique_ptr<TAIUnitList> attackers;
  };
  std::unique_ptr<Sightings> sightings;
  // The unit takes the collected lists over when its move starts (a path without them, such as
  // one received from another computer, changes nothing).
  void CommitSightings(Entity& unit);

  uint32_t steps[kMaxSteps] = {};
  uint16_t ap_after[kMaxSteps] = {};
  uint16_t energy_after[kMaxSteps] = {};
  uint32_t entry_count = 0;
  uint32_t cursor = 0;
  int32_t ap_total = 0;
  int32_t energy_total = 0;

 private:
  static bool InRange(int i) { return i >= 0 && i < kMaxSteps; }
  static uint16_t PointsOf(uint32_t reach, int32_t base) {
    const int64_t points = int64_t{base} + (reach & 0xFFFFu) / 10u;
    return static_cast<uint16_t>(points < 0 ? 0 : points > 0xFFFF ? 0xFFFF : points);
  }
  uint32_t Word(int i) const { return InRange(i) ? steps[i] : 0u; }
  void SetBits(int i, int shift, uint32_t mask, uint32_t value) {
    if (!InRange(i)) return;
    steps[i] = (steps[i] & ~(mask << shift)) | ((value & mask) << shift);
  }
};

}  // namespace kvz
