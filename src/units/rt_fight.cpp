// The computer player's fight routines of a unit: the choice of targets, the rating of the
// places in its move range from which it could fight (every fifth cell, at most four a step),
// the threat at a place, the approach to the nearest enemy, and the decision what to do next
// read from the rated places.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/engage_watch.h"
#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "units/air_unit.h"
#include "units/classes/unit_magpie.h"
#include "units/move_grid.h"
#include "units/rt_reach.h"
#include "units/rt_work.h"
#include "units/unit_base.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// Work states the fight routines name (the tactical AI's table).
constexpr int32_t kStateRatePositions = 74;
constexpr int32_t kStatePositionsEnd = 75;


// The rated cells: every fifth from 5 to 95 on each axis, record (c - 5) / 5.
constexpr uint32_t kFirstRatedCell = 5;
constexpr uint32_t kLastRatedCell = 95;
constexpr uint32_t kRatedCellStep = 5;
constexpr int kRatingsPerStep = 4;

constexpr int32_t kWreckPlayer = 11;
constexpr float kServeDistance = 50.0f;
// More planned hits than this on one target make it a candidate to pass over.
constexpr float kManyHits = 7.0f;
constexpr float kOverkillRatio = 1.2f;
constexpr float kDangerousShare = 0.23f;

const TAIUnitList& EmptyList() {
  static const TAIUnitList empty;
  return empty;
}
const TAIUnitList& ListOr(const TAIUnitList* list) { return list ? *list : EmptyList(); }


FightPosition& Record(MoveBufferSet& buffers, int ix, int iz) {
  return buffers.fight_ratings[ix * kFightPositionSide + iz];
}

// Whether a fill reached a move-grid cell with some arrival index.
bool ReachedWithAnyIndex(const MoveGridCell& cell) {
  uint16_t any = 0;
  for (uint16_t reach : cell.ap_reach) any = static_cast<uint16_t>(any | reach);
  return any != 0;
}

// The cell of an entity's position in a unit's move grid.
int32_t CellOfOffset(int32_t offset, int32_t pitch) { return offset / pitch + kMoveGridCentre; }


// The owner detects the target itself: its bit in the seen or heard mask, or on radar unjammed.
bool OwnerDetects(const Entity& t, int32_t owner) {
  if (owner < 0 || owner >= 32) return false;
  const uint32_t bit = 1u << owner;
  const EntityState& s = *t.state;
  return (s.seenMask & bit) != 0 || (s.heardMask & bit) != 0 || ((s.radarMask & bit) != 0 && (s.jammedMask & bit) == 0);
}


// The threat of the own units and the enemies together, each once: the line of fire of an
// enemy ignores them.
std::unique_ptr<TAIUnitList> UnitsAndEnemies(const TAIUnitList* own, const TAIUnitList* enemies) {
  auto both = std::make_unique<TAIUnitList>();
  for (const TAIUnitList* list : {own, enemies}) {
    if (list == nullptr) continue;
    for (uint16_t i = 0; i < list->count(); ++i) both->add_unique(list->get(i));
  }
  return both;
}

// The summed low 16 bits of the group hit weights of the enemies that could fire at the unit at
// p facing f; `onEach` sees every such enemy.
template <typename OnEach>
uint32_t IncomingAt(UnitBase& unit, const float p[3], int32_t f, TAIUnitList* enemies, const TAIUnitList* own,
                    OnEach&& onEach) {
  if (enemies == nullptr) return 0;
  const std::unique_ptr<TAIUnitList> both = UnitsAndEnemies(own, enemies);
  CombatMath& math = GetCombatMath();
  uint32_t incoming = 0;
  for (uint16_t i = 0; i < enemies->count(); ++i) {
    Entity* e = enemies->get(i);
    if (e == nullptr || !math.CanFireFromTo(*e, unit, p, f, 15, both.get())) continue;
    incoming += math.GroupHitWeight(*e, unit, p, f, ListOr(own));
    onEach(*e);
  }
  return incoming;
}

}  // namespace

// ---------------------------------------------------------------- the neutral purge

void PurgeNeutralEntities(TAIUnitList* list) {
  if (list == nullptr) return;
  for (int i = list->count() - 1; i >= 0; --i) {
    const auto index = static_cast<uint16_t>(i);
    Entity* e = list->get(index);
    const bool purge = e == nullptr || e->Owner() == kNeutralPlayer ||
                       (e->Owner() == kWreckPlayer && e->TypeCode() == kTypeScrap);
    if (purge) list->remove_at(index);
  }
}

const TAIUnitList* UnitBase::OwnGroupUnits() const {
  const int32_t owner = state->owner;
  if (owner < 0 || owner >= kTacticalAiSlots) return nullptr;
  const TAIGroup* group = state->tacticalAiGroups[owner];
  return group ? ComputerPlayers().TaiGroupUnits(group) : nullptr;
}

int32_t UnitBase::RatingAttackCost() const {
  const EntityState& s = *state;
  return s.actionPointsPerAttack > s.maxActionPoints ? 0 : s.actionPointsPerAttack;
}

// ---------------------------------------------------------------- rating the positions

int32_t UnitBase::RTComputeAttackFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies) {
  LogTai("\tRTComputeAttackFightPositionsStart ( %s )", TemplateName());
  return RTComputeDefendFightPositionsStart(own, enemies);
}

int32_t UnitBase::RTComputeAttackFightPositionsRun(TAIUnitList*, TAIUnitList*) { return kStatePositionsEnd; }

int32_t UnitBase::RTComputeDefendFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies) {
  LogTai("\tRTComputeDefendFightPositionsStart ( %s )", TemplateName());
  // The target choice moves nothing: each entity's commander bonus is looked up once.
  CommanderBonusMemo bonuses;
  MoveBufferSet& buffers = MoveBuffers();
  std::memset(static_cast<void*>(buffers.fight_ratings), 0, sizeof buffers.fight_ratings);
  rt_work = std::make_unique_for_overwrite<RTWork>();
  rt_work->cursor_x = rt_work->cursor_z = kFirstRatedCell;
  target_list->clear();
  const int32_t shots = GetShotsAvailable();
  PurgeNeutralEntities(enemies);
  if (RatingAttackCost() == 0) return kStateRatePositions;
  if (shots == 0) {
    rt_work.reset();
    return kStatePositionsEnd;
  }
  RTSelectTargets(own, shots, enemies);
  if (target_list->count() != 0) return kStateRatePositions;
  rt_work.reset();
  return kStatePositionsEnd;
}

namespace {

// The world x and z of a move-grid cell of the pitch round a unit's position.
void PlaceOfCell(int32_t pitch, const EntityState& unit, int32_t column, int32_t row, float out[3]) {
  const int32_t half = kMoveGridCentre * pitch;
  out[0] = static_cast<float>(column * pitch - half + unit.position[0]);
  out[2] = static_cast<float>(row * pitch - half + unit.position[2]);
}

}  // namespace

// The world x and z of a move-grid cell (its height left as it is).
void UnitBase::FightPlaceOfCell(int32_t column, int32_t row, float out[3]) const {
  PlaceOfCell(GetMoveGridPitch(), *state, column, row, out);
}

// The world position of a move-grid cell at the height the unit would stand there.
void UnitBase::FightPositionOfCell(int32_t column, int32_t row, float out[3]) {
  FightPlaceOfCell(column, row, out);
  GroundServices* grid = RunningGround();
  out[1] = grid ? grid->get_surface_height(out[0], out[2]) : 0.0f;
  if (unitTemplate != nullptr && unitTemplate->unitType == kAirUnit && IsAirborneAirUnit(this)) {
    out[1] += static_cast<float>(GetFlightHeight());
  }
}

int32_t UnitBase::RTComputeDefendFightPositionsRun(TAIUnitList* enemies, TAIUnitList* own) {
  if (rt_work == nullptr || rt_work->cursor_z >= kLastRatedCell) {
    rt_work.reset();
    return kStatePositionsEnd;
  }
  MoveBufferSet& buffers = MoveBuffers();
  Entity* t0 = target_list->count() > 0 ? target_list->get(0) : nullptr;
  const int32_t apa = RatingAttackCost();
  const int32_t ea = state->energyPerAttack;
  const bool infantryFit = unitTemplate != nullptr && unitTemplate->movementKind == static_cast<int>(MoveKind::Infantry);
  const bool infantryFlags = IsInfantryTypeCode(TypeCode());
  auto facingAt = [&](const float p[3]) {
    if (t0 == nullptr) return 0;
    const float target[3] = {static_cast<float>(t0->state->position[0]), static_cast<float>(t0->state->position[1]),
                             static_cast<float>(t0->state->position[2])};
    return CombatMath::DirectionTo(p, target);
  };
  // The cells' places: the grid's pitch is the unit's for the whole step.
  const int32_t pitch = GetMoveGridPitch();
  auto placeOf = [&](int32_t c, int32_t r, float out[3]) { PlaceOfCell(pitch, *state, c, r, out); };
  auto fitAt = [&](int32_t c, int32_t r) -> uint8_t {
    if (!IsMoveGridCell(c, r)) return 0;
    const uint8_t fit = buffers.Fit(c, r);
    return infantryFit ? (fit != 0 ? kAllAxes : 0) : fit;
  };

  // The places of one step share what the enemies' notice of the unit does not owe to the
  // place: nothing moves, turns or is found out while they are rated.
  struct WatchScope {
    std::optional<EngageWatch>& watch;
    ~WatchScope() { watch.reset(); }
  } scope{engage_watch_};
  {
    // Every place rated lies on the move grid around the unit.
    float low[3] = {}, high[3] = {};
    FightPlaceOfCell(0, 0, low);
    FightPlaceOfCell(kMoveGridSide - 1, kMoveGridSide - 1, high);
    engage_watch_.emplace(*this, low[0], low[2], high[0], high[2]);
  }
  // Nor does a commander's bonus change: each entity's is looked up once a step; nor the lines
  // of fire, which the threat and the incoming fire of one place both ask about from each enemy;
  // nor the entities on the tiles those lines cross, whose index each tile keeps for the step.
  CommanderBonusMemo bonuses;
  LineOfFireMemo lines;
  const Grid::FrozenEntityLines still(RunningWorldGrid());

  uint32_t xc = rt_work->cursor_x;
  uint32_t zc = rt_work->cursor_z;
  int count = 0;
  do {
    FightPosition& R = Record(buffers, static_cast<int>((xc - kFirstRatedCell) / kRatedCellStep),
                              static_cast<int>((zc - kFirstRatedCell) / kRatedCellStep));
    R.shift = kRTNoShift;
    R.target_mask = 0;
    auto c = static_cast<int32_t>(xc);
    auto r = static_cast<int32_t>(zc);
    // The facing towards the first target and the fit need only the place's x and z: its height
    // is looked up once, for the cell taken, and only when that place is rated.
    float p[3] = {};
    placeOf(c, r, p);
    int32_t f = facingAt(p);
    if ((fitAt(c, r) & MoveAxisBit[f]) == 0) {
      // The place does not suit the body's facing: the first of the neighbours three cells away
      // that does, else the last one tried. A neighbour the body fits along no axis suits no
      // facing: its facing is worked out only when it is the last one, whose facing is kept.
      for (int k = 0; k < kMoveDirections; ++k) {
        c = static_cast<int32_t>(xc) + kRTShiftCells * MoveDirStep[k].column;
        r = static_cast<int32_t>(zc) + kRTShiftCells * MoveDirStep[k].row;
        if (fitAt(c, r) == 0 && k + 1 < kMoveDirections) continue;
        placeOf(c, r, p);
        f = facingAt(p);
        if ((fitAt(c, r) & MoveAxisBit[f]) != 0) {
          R.shift = static_cast<uint8_t>(k);
          break;
        }
      }
    }
    R.facing = static_cast<uint8_t>((8 - f) % 8);
    // A cell that the fill reached with no arrival index gets a reach record of nothing left from
    // every kind's query: an attack rates nothing there and leaves the record as a missing one
    // does, so the query is not made.
    const bool skipQuery = apa != 0 && IsMoveGridCell(c, r) && !ReachedWithAnyIndex(buffers.Cell(c, r));
    const std::unique_ptr<ReachInfo> ri(skipQuery ? nullptr : GetReachInfoAtCell(c, r));
    // The height where the unit would stand: only a place that is rated needs it (most cells of
    // a move grid are out of reach and are never rated).
    auto standAt = [&] {
      FightPositionOfCell(c, r, p);
      p[1] += static_cast<float>(FootprintHeight(this));
    };
    if (ri != nullptr) {
      uint16_t bestAP = ri->ap_left[0];
      uint16_t bestE = ri->energy_left[0];
      int best = 0;
      for (int d = 1; d < kMoveDirections; ++d) {
        if (ri->ap_left[d] > bestAP) {
          bestAP = ri->ap_left[d];
          bestE = ri->energy_left[d];
          best = d;
        }
      }
      if (ri->ap_left[f] == 0 && best != 0) {
        f = best;
        R.facing = static_cast<uint8_t>((8 - best) % 8);
      }
      const int32_t s = buffers.Cell(c, r).EnteredWith(infantryFlags ? 0 : f);
      R.ap_left = bestAP;
      if (apa != 0) {
        // Without an energy cost per attack only the action points limit the attacks.
        const int32_t byAp = bestAP / apa;
        const int32_t n = ea > 0 ? std::min(bestE / ea, byAp) : byAp;
        if (n > 0) {
          standAt();
          RTRateAttackPosition(p, s, f, ri->directions, bestAP, bestE, enemies, own, n, &R);
          ++count;
        }
      } else {
        standAt();
        RTRateDefendPosition(p, s, f, ri->directions, bestAP, bestE, enemies, own, &R);
        ++count;
      }
    }
    xc += kRatedCellStep;
    if (xc > kLastRatedCell) {
      xc = kFirstRatedCell;
      zc += kRatedCellStep;
    }
  } while (zc <= kLastRatedCell && count < kRatingsPerStep);
  rt_work->cursor_x = xc;
  rt_work->cursor_z = zc;
  return kStateRatePositions;
}

int32_t UnitBase::RTRateThreat(const float position[3], int32_t arrival, TAIUnitList* enemies) {
  const bool noticed =
      engage_watch_.has_value() ? engage_watch_->AnyEngages(position, arrival) : CanEngageAnyEnemy(position, arrival);
  if (!noticed) return 2;
  const auto health = static_cast<float>(state->health);
  float sum = 0.0f;
  for (uint16_t i = 0; enemies != nullptr && i < enemies->count(); ++i) {
    Entity* e = enemies->get(i);
    if (e == nullptr) continue;
    sum += static_cast<float>(e->GetHitWeightAt(this, position, arrival));
    if (sum > health) return 0;
  }
  if (sum / static_cast<float>(state->maxHealth) > kDangerousShare) return 1;
  return 2;
}

int32_t UnitBase::RTRateAttackPosition(const float position[3], int32_t arrival, int32_t facing, uint32_t directions,
                                       int32_t actionPoints, int32_t energy, TAIUnitList* enemies, TAIUnitList* own,
                                       int32_t attacks, FightPosition* record) {
  FightPosition& R = *record;
  PurgeNeutralEntities(enemies);
  R.threat = static_cast<uint8_t>(RTRateThreat(position, arrival, enemies));
  CombatMath& math = GetCombatMath();
  int32_t n = attacks;
  for (uint16_t j = 0; j < target_list->count(); ++j) {
    Entity* t = target_list->get(j);
    if (t == nullptr) continue;
    int32_t v = target_list->get_value(j);
    // The test assumes the owner sees the target, but reveals nothing: the mask is put back.
    const uint32_t seen = t->state->seenMask;
    if (!OwnerDetects(*t, state->owner)) t->state->seenMask |= 1u << state->owner;
    const bool canFire = math.CanFireFromPos(*this, position, facing, actionPoints, energy, *t,
                                             static_cast<uint8_t>(directions));
    t->state->seenMask = seen;
    if (!canFire) continue;
    R.first_target_full = v <= n && j == 0 ? 1 : 0;
    v = std::min(v, n);
    if (j < 8) R.target_mask = static_cast<uint8_t>(R.target_mask | (1u << (7 - j)));
    const uint16_t weight = CombatMath::HitWeight(math.DamageFromPoint(*this, position, *t));
    R.value = static_cast<uint32_t>(2 * v * weight);
    n -= v;
    if (n <= 0) break;
  }
  // Each enemy that could fire at the place weighs by its squared distance from where the unit
  // stands now.
  float spread = 1.0f;
  const int32_t ux = state->position[0];
  const int32_t uz = state->position[2];
  R.incoming += IncomingAt(*this, position, facing, enemies, own, [&](const Entity& e) {
    const auto dx = static_cast<float>(ux - e.state->position[0]);
    const auto dz = static_cast<float>(uz - e.state->position[2]);
    spread += dx * dx + dz * dz;
  });
  R.value = R.value * R.value;
  R.rating = (static_cast<float>(R.value) + 1.0f) / (static_cast<float>(R.incoming) + 1.0f) * spread;
  return static_cast<int32_t>(R.incoming);
}

int32_t UnitBase::RTRateDefendPosition(const float position[3], int32_t arrival, int32_t facing, uint32_t,
                                       int32_t, int32_t, TAIUnitList* enemies, TAIUnitList* own, FightPosition* record) {
  FightPosition& R = *record;
  PurgeNeutralEntities(enemies);
  R.threat = static_cast<uint8_t>(RTRateThreat(position, arrival, enemies));
  R.first_target_full = 0;
  R.incoming += IncomingAt(*this, position, facing, enemies, own, [](const Entity&) {});
  R.value = 1;
  if (TypeCode() == kTypeAnt && own != nullptr) {
    // A service unit is worth the damaged own units it could reach from there.
    for (uint16_t i = 0; i < own->count(); ++i) {
      Entity* q = own->get(i);
      if (q != nullptr && q->FootprintDistance(position, true) <= kServeDistance && q->NeedsService()) ++R.value;
    }
  } else if (auto* magpie = dynamic_cast<UnitMagpie*>(this)) {
    // A scrap collector is worth the heaps it could take from where it stands.
    R.value += static_cast<uint32_t>(magpie->FindScrapTargets());
  }
  R.rating = static_cast<float>(R.value) / (static_cast<float>(R.incoming) + 1.0f);
  return 0;
}

// ---------------------------------------------------------------- targets

namespace {

bool IsBuildingTarget(const Entity& e) {
  const int32_t code = e.TypeCode();
  return e.Category() == kCategoryBuilding || code == kTypeEnergyRelayPost || code == kTypeHQMilitary ||
         code == kTypeERPMilitary;
}

// One more planned attack on the entity.
void PlanAttack(TAIUnitList& targets, Entity* e) {
  const uint16_t index = targets.index_of(e);
  if (index == 0xFFFF) {
    targets.add_with_value(e, 1);
  } else {
    targets.set_value(index, targets.get_value(index) + 1);
  }
}

}  // namespace

int32_t UnitBase::RTSelectTargets(TAIUnitList* own, int32_t shots, TAIUnitList* candidates) {
  target_list->clear();
  if (shots <= 0 || candidates == nullptr) return 0;
  PurgeNeutralEntities(candidates);
  // Buildings go behind the units, each moved once, the others keeping their order.
  const uint16_t total = candidates->count();
  uint16_t k = 0;
  for (uint16_t step = 0; step < total && k < candidates->count(); ++step) {
    Entity* e = candidates->get(k);
    if (e != nullptr && IsBuildingTarget(*e)) {
      const int32_t value = candidates->get_value(k);
      candidates->remove_at(k);
      if (candidates->keepsValues()) {
        candidates->add_with_value(e, value);
      } else {
        candidates->add(e);
      }
    } else {
      ++k;
    }
  }
  const uint16_t count = candidates->count();
  std::vector<int32_t> health(count, 0);
  for (uint16_t i = 0; i < count; ++i) {
    Entity* e = candidates->get(i);
    health[i] = e ? e->state->health : 0;
  }
  CombatMath& math = GetCombatMath();
  const TAIUnitList& ownUnits = ListOr(own);
  int32_t choice = -1;
  uint16_t weight = 0;
  auto assign = [&](int32_t c) {
    if (health[c] > 0) {
      health[c] -= weight;
      PlanAttack(*target_list, candidates->get(static_cast<uint16_t>(c)));
    }
  };
  for (int32_t pass = 0; pass < shots; ++pass) {
    bool assigned = false;
    for (uint16_t i = 0; i < count && !assigned; ++i) {
      Entity* t = candidates->get(i);
      if (t == nullptr || health[i] <= 0) continue;
      if (!math.CanDamage(*this, *t)) {
        if (choice >= 0) {
          assign(choice);
          assigned = true;
        }
        continue;
      }
      weight = CombatMath::HitWeight(math.BasicDamage(*this, *t));
      if (static_cast<float>(health[i]) / static_cast<float>(weight) > kManyHits && math.IsInDanger(*t, ownUnits) &&
          math.IsOutgunned(*this, *candidates, health.data(), i, weight)) {
        continue;
      }
      const auto hits = static_cast<uint16_t>(std::min<int32_t>(weight, health[i]));
      const float ratio = static_cast<float>(weight) / static_cast<float>(health[i]);
      choice = i;
      uint16_t later = 0, laterWeight = 0;
      if (ratio >= kOverkillRatio && math.EvaluateTargets(*this, ratio, *t, ownUnits) &&
          math.FindBestTarget(*this, hits, static_cast<uint16_t>(i + 1), *candidates, later, laterWeight)) {
        choice = later;
        weight = laterWeight;
      }
      assign(choice);
      assigned = true;
    }
    if (assigned) continue;
    if (choice < 0) return 0;
    assign(choice);
  }
  LogTai("\n Unit %s[%d] --> targets : ", TemplateName(), static_cast<int32_t>(Id()));
  for (uint16_t i = 0; i < target_list->count(); ++i) {
    Entity* e = target_list->get(i);
    LogTai(" %s(%d) ", e ? e->TemplateName() : "", target_list->get_value(i));
  }
  return 0;
}

// ---------------------------------------------------------------- the nearest enemy

int32_t UnitBase::RTFindNearestUnit(TAIUnitList* units) {
  const int32_t ux = state->position[0];
  const int32_t uz = state->position[2];
  Entity* nearest = nullptr;
  int64_t best = 0;
  for (uint16_t i = 0; units != nullptr && i < units->count(); ++i) {
    Entity* e = units->get(i);
    if (e == nullptr) continue;
    const int64_t dx = e->state->position[0] - ux;
    const int64_t dz = e->state->position[2] - uz;
    const int64_t d = dx * dx + dz * dz;
    if (nearest == nullptr || d < best) {
      nearest = e;
      best = d;
    }
  }
  auto giveUp = [&] {
    tactical_state = kRTTacticalNone;
    PlayerCommands().ClearCommand(state->owner);
    return kRTStateExecuteAction;
  };
  if (nearest == nullptr) return giveUp();
  const int32_t pitch = GetMoveGridPitch();
  const int32_t ti = CellOfOffset(nearest->state->position[0] - ux, pitch);
  const int32_t tj = CellOfOffset(nearest->state->position[2] - uz, pitch);
  const int32_t a = (8 - CombatMath::NearestDirection(CombatMath::AngleBetweenEntities(*this, *nearest))) % 8;
  const MoveBufferSet& buffers = MoveBuffers();
  const int32_t rest = BudgetBase(*this, buffers);
  const bool infantry = IsInfantryTypeCode(TypeCode());
  int foundI = -1, foundJ = -1;
  for (int i = 0; i < kMoveGridSide; ++i) {
    for (int j = 0; j < kMoveGridSide; ++j) {
      const MoveGridCell& cell = buffers.Cell(i, j);
      int32_t value = 0;
      if (infantry) {
        const int32_t v = cell.ap_reach[0] - MoveTurnSteps[cell.EnteredWith(0)][a];
        value = v < 0 ? 0 : v / 10 + rest;
      } else {
        value = cell.ap_reach[a] == 0 ? 0 : cell.ap_reach[a] / 10 + rest;
      }
      if (static_cast<uint16_t>(value) == 0) continue;
      const int64_t d = int64_t{i - ti} * (i - ti) + int64_t{j - tj} * (j - tj);
      if (d < best) {
        best = d;
        foundI = i;
        foundJ = j;
      }
    }
  }
  if (foundI < 0) {
    // No cell brings the unit nearer: it stays as it is and does nothing.
    found_x = ux;
    found_z = uz;
    found_facing = state->facing;
    return giveUp();
  }
  found_x = (foundI - kMoveGridCentre) * pitch + ux;
  found_z = (foundJ - kMoveGridCentre) * pitch + uz;
  found_facing = (8 - a) % 8;
  tactical_state = kRTTacticalMove;
  return kRTStateExecuteAction;
}

}  // namespace kvz
