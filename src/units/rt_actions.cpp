// The computer player's choice of a fighting unit's next action, read from the places its
// fight-position rating left: stay and fire, move to a rated place and attack or serve, move
// nearer to the enemy, or nothing.
#include <cstdint>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// The other actions of `tactical_state` the actions routines set.
constexpr int32_t kTacticalMoveAttack = 3;
constexpr int32_t kTacticalMoveSpecial = 4;
// The record of the unit's own cell (50, 50): staying where it stands.
constexpr int kOwnRecord = 9;

Entity* FirstEntity(const TAIUnitList* list) { return list && list->count() > 0 ? list->get(0) : nullptr; }

int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A chosen record of the fight-position field.
struct RecordRef {
  int ix = -1;
  int iz = -1;
  bool Exists() const { return ix >= 0; }
};

// The scans over the rated records. S1 (under fire) prefers a record from which the first
// target takes all its planned attacks, then the most targets, then the rating and the points
// left; S2 (not under fire) also keeps to the safest threat class and remembers a record near
// the enemy while nothing is taken.
class RecordScan {
 public:
  RecordScan(const MoveBufferSet& buffers, bool withThreat, int ei = 0, int ej = 0, int32_t d0 = 0, float rr = 0.0f)
      : buffers_(buffers), withThreat_(withThreat), ei_(ei), ej_(ej), d0_(d0), rr_(rr) {}

  void Run() {
    for (int ix = 0; ix < kFightPositionSide; ++ix) {
      for (int iz = 0; iz < kFightPositionSide; ++iz) Consider(ix, iz);
    }
  }

  RecordRef chosen;
  RecordRef near;
  float bestRating = -1.0f;

 private:
  const FightPosition& At(int ix, int iz) const { return buffers_.fight_ratings[ix * kFightPositionSide + iz]; }

  void Take(int ix, int iz, bool withAp) {
    const FightPosition& r = At(ix, iz);
    chosen = {ix, iz};
    bestRating = r.rating;
    if (withAp) bestAp_ = r.ap_left;
    bestThreat_ = r.threat;
  }

  // S1 skips what S2 hands to the near check.
  void Pass(int ix, int iz) {
    if (withThreat_) NearCheck(ix, iz);
  }

  bool BetterRating(const FightPosition& r) const {
    return r.rating > bestRating || (r.rating == bestRating && r.ap_left > bestAp_);
  }

  void Consider(int ix, int iz) {
    const FightPosition& r = At(ix, iz);
    if (r.ap_left == 0) return;
    if (withThreat_ && r.threat == 0) return;
    const uint8_t m = r.target_mask;
    if (!full_) {
      if (r.first_target_full != 0) {
        Take(ix, iz, true);
        maxMask_ = bestMask_ = m;
        full_ = true;
        return;
      }
      if (withThreat_ && r.threat < bestThreat_) return Pass(ix, iz);
      if (m < maxMask_ || m == 0) return Pass(ix, iz);
      maxMask_ = m;
      if (m > bestMask_) {
        Take(ix, iz, false);
        bestMask_ = m;
      } else if (r.rating > bestRating) {
        Take(ix, iz, false);
      } else if (r.rating == bestRating && r.ap_left > bestAp_) {
        Take(ix, iz, true);
      } else {
        Pass(ix, iz);
      }
      return;
    }
    if (r.first_target_full == 0) return Pass(ix, iz);
    if (withThreat_ && r.threat < bestThreat_) return Pass(ix, iz);
    if (m >= maxMask_ && m != 0) {
      maxMask_ = m;
      if (m > bestMask_) {
        Take(ix, iz, true);
        bestMask_ = m;
      } else {
        Pass(ix, iz);
      }
    } else if (BetterRating(r)) {
      Take(ix, iz, true);
    } else {
      Pass(ix, iz);
    }
  }

  // While nothing is taken: the first record nearer to the enemy's record than the unit's own
  // is, or a better rated one of those; otherwise a better rated one within the range.
  void NearCheck(int ix, int iz) {
    if (chosen.Exists()) return;
    const FightPosition& r = At(ix, iz);
    const int32_t d = (ix - ei_) * (ix - ei_) + (iz - ej_) * (iz - ej_);
    if (d < d0_) {
      if (!nearCloser_ || r.rating > nearRating_) {
        near = {ix, iz};
        nearRating_ = r.rating;
        nearCloser_ = true;
      }
    } else if (static_cast<float>(d) < rr_ * rr_ && r.rating > nearRating_) {
      near = {ix, iz};
      nearRating_ = r.rating;
    }
  }

  const MoveBufferSet& buffers_;
  bool withThreat_;
  int ei_, ej_;
  int32_t d0_;
  float rr_;
  uint16_t bestAp_ = 0;
  uint8_t maxMask_ = 0;
  uint8_t bestMask_ = 0;
  uint8_t bestThreat_ = 0;
  bool full_ = false;
  float nearRating_ = -1.0f;
  bool nearCloser_ = false;
};

}  // namespace

// ---------------------------------------------------------------- shared steps

void UnitBase::StayWhereStanding(bool keepFacing) {
  found_x = state->position[0];
  found_z = state->position[2];
  if (keepFacing) found_facing = state->facing;
}

void UnitBase::MoveToRecord(int ix, int iz, bool logShift) {
  const FightPosition& r = MoveBuffers().fight_ratings[ix * kFightPositionSide + iz];
  const int32_t pitch = GetMoveGridPitch();
  found_x = state->position[0] + (5 * ix + 5 - kMoveGridCentre) * pitch;
  found_z = state->position[2] + (5 * iz + 5 - kMoveGridCentre) * pitch;
  LogTai("\n FindRange coords : %d %d", 5 * ix + 5, 5 * iz + 5);
  if (r.shift != kRTNoShift && r.shift < kMoveDirections) {
    found_x += kRTShiftCells * pitch * MoveDirStep[r.shift].column;
    found_z += kRTShiftCells * pitch * MoveDirStep[r.shift].row;
    if (logShift) LogTai(" new_point ");
  }
  found_facing = (8 - r.facing) % 8;
}

void UnitBase::TurnTowardsFirstEnemy(const TAIUnitList* enemies) {
  if (Entity* e = FirstEntity(enemies)) {
    LogTai("\n\t\t\tturning against : %s", e->TemplateName());
    found_facing = CombatMath::NearestDirection(CombatMath::AngleBetweenEntities(*this, *e));
  } else {
    LogTai("\n\t\t\tturning : staing in origin direction");
    found_facing = state->facing;
  }
}

int32_t UnitBase::AttackFromHere(TAIUnitList* enemies, bool clearWhenNone) {
  TAIUnitList* attackable = state->attackable.get();
  tactical_state = kTacticalMoveAttack;
  StayWhereStanding(true);
  if (attackable != nullptr) {
    for (int i = enemies != nullptr ? enemies->count() - 1 : -1; i >= 0; --i) {
      const auto index = static_cast<uint16_t>(i);
      Entity* e = enemies->get(index);
      if (e == nullptr || !attackable->contains(e)) enemies->remove_at(index);
    }
  }
  TAIUnitList* candidates = enemies != nullptr && enemies->count() > 0 ? enemies : attackable;
  RTSelectTargets(const_cast<TAIUnitList*>(OwnGroupUnits()), GetShotsAvailable(), candidates);
  StayWhereStanding(true);
  if (!clearWhenNone || target_list->count() != 0) return kRTStateExecuteAction;
  PlayerCommands().ClearCommand(state->owner);
  tactical_state = kRTTacticalNone;
  return kRTStateExecuteAction;
}

// Refreshes the unit's attackable list and purges it: true when it names an enemy.
bool UnitBase::RefreshPurgedAttackable() {
  RefreshAttackableList();
  PurgeNeutralEntities(state->attackable.get());
  return state->attackable != nullptr && state->attackable->count() != 0;
}

// ---------------------------------------------------------------- the three choices

int32_t UnitBase::RTChooseAttackFightAction(TAIUnitList*) {
  LogTai("\tRTChooseAttackFightAction ( %s )", TemplateName());
  return kRTStateExecuteAction;
}

int32_t UnitBase::RTChooseDefendNonFightAction(TAIUnitList* enemies) {
  LogTai("\tRTChooseDefendNonFightAction ( %s )", TemplateName());
  const MoveBufferSet& buffers = MoveBuffers();
  tactical_state = kTacticalMoveSpecial;
  if (buffers.fight_ratings[kOwnRecord * kFightPositionSide + kOwnRecord].threat <= 1) {
    LogTai("\n\t\t\ttoo strong opponent fire, stay at origin pos");
    StayWhereStanding(false);
    TurnTowardsFirstEnemy(enemies);
    return kRTStateExecuteAction;
  }
  RecordRef best;
  float bestRating = -1.0f;
  uint16_t bestAp = 0;
  uint8_t bestThreat = 0;
  for (int ix = 0; ix < kFightPositionSide; ++ix) {
    for (int iz = 0; iz < kFightPositionSide; ++iz) {
      const FightPosition& r = buffers.fight_ratings[ix * kFightPositionSide + iz];
      if (r.ap_left == 0 || r.threat == 0 || r.threat < bestThreat) continue;
      if (r.rating > bestRating || (r.rating == bestRating && r.ap_left > bestAp)) {
        best = {ix, iz};
        bestRating = r.rating;
        bestAp = r.ap_left;
        bestThreat = r.threat;
      }
    }
  }
  if (best.Exists()) {
    MoveToRecord(best.ix, best.iz, true);
    LogTai("choosed position : %d %d target dir : %d att_factor : %f", best.ix, best.iz, found_facing,
           static_cast<double>(bestRating));
    return kRTStateExecuteAction;
  }
  StayWhereStanding(false);
  TurnTowardsFirstEnemy(enemies);
  return kRTStateExecuteAction;
}

int32_t UnitBase::RTChooseDefendFightAction(TAIUnitList* enemies) {
  LogTai("\tRTChooseDefendFightAction ( %s )", TemplateName());
  // The choice gives no order and moves nothing: each entity's commander bonus is looked up
  // once (the attackable list asks for the unit's own with every enemy it tests).
  CommanderBonusMemo bonuses;
  const MoveBufferSet& buffers = MoveBuffers();
  const int32_t pitch = GetMoveGridPitch();
  const int32_t shots = GetShotsAvailable();
  Entity* e0 = FirstEntity(enemies);
  if (e0 == nullptr) {
    if (!RefreshPurgedAttackable()) {
      PlayerCommands().ClearCommand(state->owner);
      tactical_state = kRTTacticalNone;
      return kRTStateExecuteAction;
    }
    return AttackFromHere(enemies, true);
  }
  // The enemy's record, and how far the unit's own lies from it.
  const int32_t ei = FloorDiv((e0->state->position[0] - state->position[0]) / pitch + kMoveGridCentre - 5, 5);
  const int32_t ej = FloorDiv((e0->state->position[2] - state->position[2]) / pitch + kMoveGridCentre - 5, 5);
  const int32_t d0 = (ei - kOwnRecord) * (ei - kOwnRecord) + (ej - kOwnRecord) * (ej - kOwnRecord);
  const auto rr = static_cast<float>(state->rangeMax / (5 * pitch));

  const FightPosition& own = buffers.fight_ratings[kOwnRecord * kFightPositionSide + kOwnRecord];
  if (own.threat <= 1 && shots != 0) {
    RefreshAttackableList();
    LogTai("\n\t\tunit choose targets via AttackAbleUnits because Opponent fire");
    PurgeNeutralEntities(state->attackable.get());
    if (state->attackable != nullptr && state->attackable->count() != 0) return AttackFromHere(enemies, true);
    RecordScan scan(buffers, false);
    scan.Run();
    if (!scan.chosen.Exists()) {
      tactical_state = kRTTacticalNone;
      return kRTStateExecuteAction;
    }
    tactical_state = kTacticalMoveAttack;
    MoveToRecord(scan.chosen.ix, scan.chosen.iz, true);
    return kRTStateExecuteAction;
  }

  RecordScan scan(buffers, true, ei, ej, d0, rr);
  scan.Run();
  if (scan.chosen.Exists()) {
    tactical_state = kTacticalMoveAttack;
    MoveToRecord(scan.chosen.ix, scan.chosen.iz, true);
    LogTai("choosed position : %d %d target dir : %d att_factor : %f", scan.chosen.ix, scan.chosen.iz, found_facing,
           static_cast<double>(scan.bestRating));
    return kRTStateExecuteAction;
  }
  if (GetShotsAvailable() != 0) {
    RefreshAttackableList();
    LogTai("\n\t\tunit choose targets via AttackAbleUnits ");
    PurgeNeutralEntities(state->attackable.get());
    // The execution reports an attack without a target when none is chosen here.
    if (state->attackable != nullptr && state->attackable->count() != 0) return AttackFromHere(enemies, false);
  }
  LogTai("\n\t\t\tunit can't attack targets");
  const EntityState& s = *state;
  const int32_t apa = s.actionPointsPerAttack;
  if (apa != 0 && apa < s.maxActionPoints && apa > s.actionPoints) {
    tactical_state = kRTTacticalMove;
    StayWhereStanding(false);
    TurnTowardsFirstEnemy(enemies);
    return kRTStateExecuteAction;
  }
  if (scan.near.Exists()) {
    LogTai(" move nearer to enemy");
    tactical_state = kRTTacticalMove;
    MoveToRecord(scan.near.ix, scan.near.iz, false);
    LogTai(" choosed position : %d %d target dir : %d", scan.near.ix, scan.near.iz, found_facing);
    return kRTStateExecuteAction;
  }
  LogTai(" --> nothink to do");
  PlayerCommands().ClearCommand(state->owner);
  tactical_state = kRTTacticalNone;
  return kRTStateExecuteAction;
}

}  // namespace kvz
