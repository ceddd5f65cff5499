// The steps of a group order: for each order type a set-up that puts the members in the order in
// which they are served, and a step that serves one member per call, handing its move, shot or
// entry to the game server; the next call finds the member busy until its action is over.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/group_orders.h"
#include "net/game_server_services.h"
#include "units/group_unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The local move grid is 101 x 101 cells with the unit in (50, 50).
constexpr int32_t kGridCentre = 50;
// A move range is this many steps deep; the short range of the path steps this many.
constexpr int32_t kRangeSteps = 45;
constexpr int32_t kShortRangeSteps = 25;
// The rings of a gather's formation grow by this many world units.
constexpr int32_t kSlotSpacing = 12;

// A unit without a template counts as mobile here, so it still takes part in the search for the
// slowest member and in boarding.
bool IsStatic(const Entity* e) { return e->unitTemplate != nullptr && e->unitTemplate->movementKind == kStaticMovement; }

// A unit takes its steps with action points and energy: the smaller count is its moves.
int32_t MovesOf(const Entity& unit) {
  // A cost of zero action points per move gives no moves instead of a division by zero, while a
  // zero energy cost merely leaves energy out of the limit. With 50 action points at 4 per move
  // and 30 energy at 3 per move the counts are 12 and 10, so the unit has 10 moves.
  const EntityState& s = *unit.state;
  if (s.actionPointsPerMove <= 0) return 0;
  int32_t moves = s.actionPoints / s.actionPointsPerMove;
  if (s.energyPerMove > 0) moves = std::min(moves, s.energy / s.energyPerMove);
  return std::max(moves, 0);
}

// The unit can still act: its action points exceed its maximum times its minimum fraction.
bool CanAct(Entity& unit) {
  // The comparison is strict: with a maximum of 100 and a fraction of 0.25 the minimum is 25, so a
  // unit with 25 points is spent and one with 26 can still act.
  const EntityState& s = *unit.state;
  const int32_t minimum =
      static_cast<int32_t>(static_cast<float>(s.maxActionPoints) * GroupUnits().MinActionFraction(unit));
  return s.actionPoints > minimum;
}

bool CommandLocked(const Entity& unit) { return (unit.state->flags & kStateBusy) != 0; }

int32_t LargerSide(const Entity* e) {
  // A missing template or footprint counts as size 0, so spacing and entry distances then rest on
  // the other entity's size alone.
  const UnitTemplate* t = e->unitTemplate;
  if (t == nullptr || t->footprint == nullptr) return 0;
  return std::max(t->footprint->width, t->footprint->depth);
}

int64_t Square(int64_t v) { return v * v; }

// The goal comes in as 64-bit values so that the differences and their squares are computed in 64
// bits and large world distances do not overflow.
int64_t GroundDistance2To(const Entity* e, int64_t x, int64_t z) {
  return Square(e->state->position[0] - x) + Square(e->state->position[2] - z);
}

// A squared distance as the value of a unit-list entry.
int32_t ListValue(int64_t d2) { return static_cast<int32_t>(std::min<int64_t>(d2, std::numeric_limits<int32_t>::max())); }

// A cell offset kept inside the local move grid.
int32_t ClampCell(int64_t offset) { return static_cast<int32_t>(std::clamp<int64_t>(offset, -kGridCentre, kGridCentre)); }

// scale = min(1, reach / trunc(distance)); a unit standing on its goal takes a zero step at
// scale 1 instead of dividing by zero.
double StepScale(int64_t reach, int64_t dx, int64_t dz) {
  // For an offset of (300, 400) and a reach of 100 the distance is 500 and the scale 0.2, which
  // gives a step of (60, 80). A goal within reach gives 1, so the step never goes beyond it.
  const int64_t distance = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
  if (distance == 0) return 1.0;
  return std::min(1.0, static_cast<double>(reach) / static_cast<double>(distance));
}

void ToWorld(const GroupRoutePoint& p, int32_t& x, int32_t& z) {
  Grid::grid_to_world_int(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.z), x, z);
}

GroupRoutePoint ToGrid(int32_t x, int32_t z) {
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  return {static_cast<int32_t>(gx), static_cast<int32_t>(gz)};
}

int64_t GridDistance2(const GroupRoutePoint& a, const GroupRoutePoint& b) {
  return Square(static_cast<int64_t>(a.x) - b.x) + Square(static_cast<int64_t>(a.z) - b.z);
}

// Short range around one unit's range, position or route.
class ShortRange {
 public:
  // Tying the mode to a scope switches it off again on each early return of a step. The destructor
  // sets plain false and restores no earlier state, so two of these must not be nested.
  ShortRange() { GroupUnits().SetShortRange(true); }
  ~ShortRange() { GroupUnits().SetShortRange(false); }
  ShortRange(const ShortRange&) = delete;
  ShortRange& operator=(const ShortRange&) = delete;
};

bool InsideBuilding(const Entity* unit) {
  // The carrier has to be a building: a unit riding in a transporter of another category does not
  // count as inside.
  const Entity* carrier = unit->state->transpId != kNoEntity ? GetEntityTable().FindEntity(unit->state->transpId) : nullptr;
  return carrier != nullptr && carrier->unitTemplate != nullptr && carrier->unitTemplate->category == kCategoryBuilding;
}

}  // namespace

// ---------------------------------------------------------------- shared parts

bool GroupOrder::IsPathPoint(const GroupRoutePoint& point) const {
  // The loosest test matches points in the same 8 x 8 block: (17, 9) and (22, 14) both reduce to
  // (16, 8). Blocks have fixed borders, so x values 23 and 24 do not match although they are
  // neighbours.
  for (const GroupRoutePoint& g : given_) {
    if (g == point) return true;
    if ((g.x & ~1) == (point.x & ~1) && (g.z & ~1) == (point.z & ~1)) return true;
    if ((g.x & ~7) == (point.x & ~7) && (g.z & ~7) == (point.z & ~7)) return true;
  }
  return false;
}

int64_t GroupOrder::Distance2(const Entity* a, const Entity* b) {
  // A missing entity gives 0, which a caller comparing against a limit would take for very close,
  // so callers check both entities first.
  if (a == nullptr || b == nullptr) return 0;
  return GroundDistance2To(a, b->state->position[0], b->state->position[2]);
}

// The target is kept by id and looked up on each call, so one that has left the entity table shows
// up as null and the steps can end the order.
Entity* GroupOrder::Target() const { return target_ != 0 ? GetEntityTable().FindEntity(target_) : nullptr; }

bool GroupOrder::TakesPart(const Entity* unit) const {
  // 0xFFFF is the list's answer for an absent unit. Asking the member list here is what keeps a
  // unit that has left the order from being served while it still stands in the ordered list.
  const uint16_t i = units_->index_of(unit);
  return i != 0xFFFF && units_->get_value(i) != 0;
}

Entity* GroupOrder::UnitAtCursor() const {
  // Null covers both a cursor past the end and a unit that no longer takes part. Steps that must
  // tell the two apart compare the cursor with the count themselves.
  if (!ordered_ || cursor_ >= ordered_->count()) return nullptr;
  Entity* unit = ordered_->get(cursor_);
  return unit != nullptr && TakesPart(unit) ? unit : nullptr;
}

int GroupOrder::Guards(bool checkWait) {
  // Callers test for a result of at least 0, because kOrderIdle is 0 and "go on" is -1. A cursor
  // past the end also gives -1, so the end of the list is left to the caller. The busy test comes
  // before the wait byte, so a byte set on a busy unit is kept until its action is over.
  if (units_->count() == 0) return kOrderFinished;
  Entity* unit = ordered_ && cursor_ < ordered_->count() ? ordered_->get(cursor_) : nullptr;
  if (unit == nullptr) return -1;
  if (CommandLocked(*unit)) return kOrderRunning;
  if (checkWait && GroupUnits().TakeWaitByte(*unit)) return kOrderWaiting;
  return -1;
}

void GroupOrder::EnterLoadPhase() {
  // Clearing the ready flag sends the next Run through PrepareLoad, which sorts the members afresh
  // and puts the cursor back to 0. Each of the four phase set-ups raises its own flag and clears
  // the other three, so one phase at most is active.
  load_ = true;
  approach_ = landing_ = inside_ = false;
  stepReady_ = false;
}

void GroupOrder::EnterApproachPhase() {
  // The ordered list and the cursor stay as they are, because the approach goes on with the unit
  // that LoadTurn has just served.
  approach_ = true;
  load_ = landing_ = inside_ = false;
  stepReady_ = true;
}

void GroupOrder::EnterLandingPhase() {
  // Run does not look at the ready flag while a landing is on, so clearing it starts no new
  // set-up. The way out of the phase sets it again.
  landing_ = true;
  load_ = approach_ = inside_ = false;
  stepReady_ = false;
}

void GroupOrder::EnterInsidePhase() {
  inside_ = true;
  load_ = approach_ = landing_ = false;
  stepReady_ = true;
}

int GroupOrder::PassOver() {
  // The ready flag must be set after EnterLoadPhase, which clears it. Run then goes straight to
  // LoadTurn with the advanced cursor; without this PrepareLoad would start again with the first
  // unit.
  ++cursor_;
  EnterLoadPhase();
  stepReady_ = true;
  return kOrderRunning;
}

int GroupOrder::Run() {
  // Each call does either a set-up or one turn, chosen by the ready flag. Enter and unload orders
  // first follow their route like a move; once PrepareMoveTurn finds no path left it raises the
  // load flag, and from then on the phase flags decide.
  switch (type_) {
    case kGroupOrderMove:
      if (followPath_) return stepReady_ ? MoveTurn() : PrepareMoveTurn();
      return stepReady_ ? GatherTurn() : PrepareGather();
    case kGroupOrderBoard:
      return stepReady_ ? ApproachTurn() : PrepareApproach();
    case kGroupOrderAttack:
      return stepReady_ ? AttackTurn() : PrepareAttack();
    case kGroupOrderEnter:
    case kGroupOrderUnload:
      if (load_) return stepReady_ ? LoadTurn() : PrepareLoad();
      if (approach_) return ApproachPhase();
      if (landing_) return LandingPhase();
      if (inside_) return InsidePhase();
      return stepReady_ ? MoveTurn() : PrepareMoveTurn();
    default:
      return kOrderFinished;
  }
}

// ---------------------------------------------------------------- gather at a destination

int GroupOrder::PrepareGather() {
  // The old list goes first, so that a set-up that fails leaves no units to be served from an
  // earlier step.
  ordered_.reset();
  if (given_.empty()) {
    route_.clear();
    return kOrderFinished;
  }
  int32_t destX = 0, destZ = 0;
  ToWorld(given_[0], destX, destZ);
  auto ordered = std::make_unique<TAIUnitList>(true);
  Entity* slowest = nullptr;
  int32_t fewest = 0;
  for (uint16_t i = 0; i < units_->count(); ++i) {
    Entity* unit = units_->get(i);
    if (unit == nullptr) continue;
    ordered->add_with_value(unit, ListValue(GroundDistance2To(unit, destX, destZ)));
    // A wait request left over from before is dropped here, otherwise the first turn on this unit
    // would report kOrderWaiting.
    GroupUnits().SetWaitByte(*unit, false);
    // Static units must not count as the slowest, since their moves would hold down the step of
    // the whole group.
    if (IsStatic(unit)) continue;
    const int32_t moves = MovesOf(*unit);
    if (slowest == nullptr || moves < fewest) {
      slowest = unit;
      fewest = moves;
    }
  }
  ordered->sort_by_value_asc();
  Entity* nearest = ordered->count() > 0 ? ordered->get(0) : nullptr;
  if (slowest == nullptr || nearest == nullptr) {
    route_.clear();
    return kOrderFinished;
  }
  // The reach is 45 placement steps, capped by the fewest moves in the group: a step of 3 gives
  // 135, and with 80 moves left it becomes 80. The scale is taken from the nearest member's
  // distance but applied to the slowest member's offset. At 400 units for the nearest the scale is
  // 0.2, so a slowest member 1000 away in x gets a stepX_ of 200.
  const int32_t step = slowest->unitTemplate != nullptr ? CombatMath::PlacementStepForTemplate(*slowest->unitTemplate) : 3;
  const int64_t reach = std::min<int64_t>(static_cast<int64_t>(step) * kRangeSteps, fewest);
  const double scale = StepScale(reach, static_cast<int64_t>(destX) - nearest->state->position[0],
                                 static_cast<int64_t>(destZ) - nearest->state->position[2]);
  stepX_ = static_cast<int32_t>((static_cast<int64_t>(destX) - slowest->state->position[0]) * scale);
  stepZ_ = static_cast<int32_t>((static_cast<int64_t>(destZ) - slowest->state->position[2]) * scale);
  ordered_ = std::move(ordered);

  // The slots are built once per order, so a restarted step sends the members to the same places
  // instead of shuffling them.
  if (!slotsBuilt_) {
    // Rings of growing half-width around the destination, each ring's border taken column by
    // column: the destination itself, then the 8 points of ring 12, the 16 of ring 24, ...
    slots_.clear();
    const size_t wanted = units_->count();
    for (int32_t a = 0; slots_.size() < wanted; a += kSlotSpacing) {
      for (int32_t x = -a; x <= a && slots_.size() < wanted; x += kSlotSpacing) {
        for (int32_t z = -a; z <= a && slots_.size() < wanted; z += kSlotSpacing) {
          // Points inside the border were already handed out by smaller rings. Ten members take
          // the centre, the 8 points of ring 12 and then the first corner of ring 24, at (-24,
          // -24) from the destination.
          if (x != -a && x != a && z != -a && z != a) continue;
          slots_.push_back({destX + x, destZ + z});
        }
      }
    }
    slotsBuilt_ = true;
  }
  stepReady_ = true;
  moveCounter_ = 0;
  cursor_ = 0;
  return kOrderRunning;
}

int GroupOrder::GatherTurn() {
  if (const int guard = Guards(true); guard >= 0) {
    if (guard == kOrderWaiting) route_.clear();
    return guard;
  }
  GroupUnitServices& units = GroupUnits();
  // Units with nothing to do are skipped within the same call, which returns as soon as one has
  // been given an action.
  while (ordered_ && cursor_ < ordered_->count()) {
    Entity* unit = UnitAtCursor();
    if (unit == nullptr) {
      ++cursor_;
      continue;
    }
    const bool aircraft = units.IsAircraft(*unit);
    // A grounded aircraft has to be in the air before it can move to its slot. The cursor stays on
    // it after a take-off, so it gets its move in a later call; one that cannot take off is passed
    // over.
    if (aircraft && !units.IsAirborne(*unit)) {
      if (units.TakeOff(*unit)) return kOrderRunning;
      ++cursor_;
      continue;
    }
    const int32_t pitch = units.Pitch(*unit);
    const int index = IndexOfUnit(unit);
    // The pitch test protects the divisions below. The index is looked up in the member list, not
    // the ordered list, because slots belong to members in member order.
    if (!CanAct(*unit) || pitch <= 0 || index < 0 || static_cast<size_t>(index) >= slots_.size()) {
      ++cursor_;
      continue;
    }
    const GroupRoutePoint& slot = slots_[static_cast<size_t>(index)];
    // World distance becomes cells of the unit's pitch, cut off at the edge of the local grid: at
    // pitch 3 a distance of 100 gives 33 cells, and 300 gives 100, clamped to 50. Division
    // truncates towards zero, so a unit less than one pitch from its slot on both axes counts as
    // arrived.
    const int32_t dx = ClampCell((static_cast<int64_t>(slot.x) - unit->state->position[0]) / pitch);
    const int32_t dz = ClampCell((static_cast<int64_t>(slot.z) - unit->state->position[2]) / pitch);
    if (dx == 0 && dz == 0) {
      ++cursor_;
      continue;
    }
    ShortRange shortRange;
    units.ComputeMoveRange(*unit);
    int32_t x = 0, z = 0;
    int32_t facing = aircraft ? airFacing_ : -1;
    if (!units.FindPosition(*unit, kGridCentre + dx, kGridCentre + dz, x, z, facing)) return kOrderRunning;
    // A position equal to the present one is no move. Counting it as one would set the pass flag
    // again and again, and the gather would never end.
    if (x == unit->state->position[0] && z == unit->state->position[2]) {
      ++cursor_;
      continue;
    }
    movedThisPass_ = true;
    // The facing of the first aircraft to move is kept and handed to the later ones as their
    // starting facing.
    if (airFacing_ == -1 && aircraft) airFacing_ = facing;
    // The cursor is not advanced after a move: the guards hold the order while the unit is busy,
    // then it is served again until it is spent, arrives or finds no better place.
    units.MoveTo(*unit, x, z, facing, kNoEntity);
    moveCounter_ = 0;
    return kOrderRunning;
  }
  // A pass in which someone moved may have freed room for others, so another one starts. The
  // gather is finished after a whole pass without a move.
  if (movedThisPass_) {
    movedThisPass_ = false;
    cursor_ = 0;
    return kOrderRunning;
  }
  route_.clear();
  return kOrderFinished;
}

// ---------------------------------------------------------------- follow the path

int GroupOrder::PrepareMoveTurn() {
  // The end of the path finishes a plain move but only begins the loading part of an enter or
  // unload order. The casts give both returns the same type, which the lambda's deduced return
  // type needs.
  auto noPath = [this] {
    route_.clear();
    if (type_ == kGroupOrderMove) return static_cast<int>(kOrderFinished);
    EnterLoadPhase();
    return static_cast<int>(kOrderRunning);
  };
  if (route_.empty() || pathDone_) return noPath();
  ordered_.reset();
  // The path counts as done until the scan finds a member short of the last route point.
  pathDone_ = true;
  GroupUnitServices& units = GroupUnits();
  const int32_t last = route_.size() == 1 ? 0 : static_cast<int32_t>(route_.size()) - 1;
  int32_t remembered = 0;
  for (uint16_t i = 0; i < units_->count();) {
    Entity* unit = units_->get(i);
    if (unit == nullptr) {
      // Removing an entry shifts the later ones down, so the scan starts over and cannot skip a
      // member.
      units_->remove_at(i);
      i = 0;
      continue;
    }
    const int32_t index = units.PathIndex(*unit);
    bool arrived = index == last;
    if (arrived && kind_ == kGroupKindAir && index >= 0 && index < static_cast<int32_t>(route_.size())) {
      const GroupRoutePoint here = ToGrid(unit->state->position[0], unit->state->position[2]);
      // In an air group the last index is not enough; the aircraft must also be near that point.
      // At pitch 4 the limit is a squared grid distance of 196, which is 14 grid units.
      arrived = GridDistance2(here, route_[static_cast<size_t>(index)]) <= 49 * static_cast<int64_t>(units.Pitch(*unit));
    }
    if (!arrived) {
      pathDone_ = false;
      remembered = index;
      break;
    }
    ++i;
  }
  if (pathDone_) return noPath();
  // Members already inside a building, or aircraft already on the ground, can start entering or
  // unloading now, so one of them is enough to drop the rest of the route.
  if (type_ == kGroupOrderEnter || type_ == kGroupOrderUnload) {
    for (uint16_t i = 0; i < units_->count(); ++i) {
      Entity* unit = units_->get(i);
      if (unit == nullptr) continue;
      const bool atOnce = type_ == kGroupOrderEnter ? InsideBuilding(unit)
                                                    : units.IsAircraft(*unit) && !units.IsAirborne(*unit);
      if (atOnce) {
        EnterLoadPhase();
        return kOrderRunning;
      }
    }
  }
  auto ordered = std::make_unique<TAIUnitList>(true);
  // When the first member short of the end is still at index 0, the members line up by distance to
  // the first route point that matches a given point. Otherwise the one furthest along the route
  // leads. Either way the front unit moves first, which MoveTurn relies on when it holds each unit
  // behind the one before it.
  if (remembered == 0) {
    GroupRoutePoint first = route_[0];
    for (const GroupRoutePoint& p : route_) {
      if (IsPathPoint(p)) {
        first = p;
        break;
      }
    }
    int32_t fx = 0, fz = 0;
    ToWorld(first, fx, fz);
    for (uint16_t i = 0; i < units_->count(); ++i) {
      if (Entity* unit = units_->get(i)) ordered->add_with_value(unit, ListValue(GroundDistance2To(unit, fx, fz)));
    }
    ordered->sort_by_value_asc();
  } else {
    for (uint16_t i = 0; i < units_->count(); ++i) {
      if (Entity* unit = units_->get(i)) ordered->add_with_value(unit, units.PathIndex(*unit));
    }
    ordered->sort_by_value_desc();
  }
  ordered_ = std::move(ordered);
  cursor_ = 0;
  movedThisPass_ = false;
  stepReady_ = true;
  return kOrderRunning;
}

int GroupOrder::MoveTurn() {
  if (const int guard = Guards(true); guard >= 0) return guard;
  GroupUnitServices& units = GroupUnits();
  const uint16_t count = ordered_ ? ordered_->count() : 0;
  if (cursor_ == count) {
    // A pass is over: it waits while a member is spent, so that nobody runs ahead of the group.
    for (uint16_t i = 0; i < units_->count(); ++i) {
      Entity* unit = units_->get(i);
      if (unit != nullptr && !CanAct(*unit)) return kOrderIdle;
    }
    // Nobody moved in the whole pass, so the route is given up. The flag must be read before
    // PrepareMoveTurn, which clears it when it sets up the next pass.
    if (!movedThisPass_) {
      route_.clear();
      pathDone_ = true;
    }
    return PrepareMoveTurn();
  }
  if (cursor_ > count) return kOrderIdle;
  Entity* unit = UnitAtCursor();
  if (unit == nullptr || !CanAct(*unit)) {
    // A unit that stops for this pass keeps its index but loses its planned offset, so the unit
    // behind it measures from where it really is on the route.
    if (unit != nullptr) units.SetPathProgress(*unit, units.PathIndex(*unit), 0);
    ++cursor_;
    return kOrderRunning;
  }
  int32_t index = units.PathIndex(*unit);
  units.SetPathProgress(*unit, index, 0);
  const int32_t pitch = units.Pitch(*unit);
  if (pitch <= 0) {
    ordered_.reset();
    return kOrderFinished;
  }
  const int32_t routeCount = static_cast<int32_t>(route_.size());
  if (routeCount == 0) {
    ++cursor_;
    return kOrderRunning;
  }

  // The unit before this one holds it back while it still has path ahead of it.
  Entity* previous = cursor_ > 0 ? ordered_->get(static_cast<uint16_t>(cursor_ - 1)) : nullptr;
  bool constrained = false;
  int64_t spacing2 = 0;
  GroupRoutePoint previousTarget;
  int32_t previousReach = 0;
  if (previous != nullptr && TakesPart(previous)) {
    // Index plus offset is the route point the previous unit is heading for. Once that is the last
    // point, it no longer holds this one back.
    previousReach = units.PathIndex(*previous) + units.PathOffset(*previous);
    if (previousReach < routeCount - 1) {
      constrained = true;
      // Sides of 40 and 60 give a spacing of 120 world units. Dividing by 8 turns it into 15 grid
      // units, so route points are compared against a squared distance of 225.
      const int32_t spacing = static_cast<int32_t>(1.2 * (LargerSide(previous) + LargerSide(unit)));
      LogTai("\n inter_units_distance : %s --> %s : %d", previous->TemplateName(), unit->TemplateName(), spacing);
      spacing2 = Square(spacing / 8);
      int32_t tx = 0, tz = 0;
      // The gap is measured from the place the previous unit was sent to, stored by SetMoveTarget
      // below, and not from where it stands.
      units.GetMoveTarget(*previous, tx, tz);
      previousTarget = ToGrid(tx, tz);
    }
  }
  // At pitch 4 the cap is 100 world units; with 80 moves the reach is 80, or 10 grid units, and
  // points are compared against 100 squared.
  const int64_t reach = std::min<int64_t>(MovesOf(*unit), static_cast<int64_t>(pitch) * kShortRangeSteps);
  const int64_t reach2 = Square(reach / 8);
  const GroupRoutePoint here = ToGrid(unit->state->position[0], unit->state->position[2]);
  int32_t reached = std::clamp(index, 0, routeCount - 1);
  // The goal advances while the current point is in reach, so it normally ends on the first point
  // beyond it and the step is scaled down. It stops early near the previous unit's goal or one
  // point short of its index: with index 4 and offset 3 ahead, the follower stops at point 6. It
  // also stops at a given point, so that corners the player set are not cut.
  while (GridDistance2(here, route_[static_cast<size_t>(reached)]) <= reach2) {
    if (constrained && (GridDistance2(route_[static_cast<size_t>(reached)], previousTarget) < spacing2 ||
                        reached + 1 == previousReach)) {
      break;
    }
    if (reached + 1 >= routeCount) break;
    ++reached;
    if (IsPathPoint(route_[static_cast<size_t>(reached)])) break;
  }
  // The clamp above can place the point below an index beyond the route's end, and the offset must
  // not become negative then.
  int32_t offset = std::max(reached - index, 0);
  units.SetPathProgress(*unit, index, offset);

  int32_t wx = 0, wz = 0;
  ToWorld(route_[static_cast<size_t>(reached)], wx, wz);
  const int64_t toX = static_cast<int64_t>(wx) - unit->state->position[0];
  const int64_t toZ = static_cast<int64_t>(wz) - unit->state->position[2];
  const double scale = StepScale(reach, toX, toZ);
  // A point 160 units away in x with a reach of 80 is scaled by 0.5 to a step of 80, which is 20
  // cells at pitch 4.
  stepX_ = static_cast<int32_t>(static_cast<double>(toX) * scale);
  stepZ_ = static_cast<int32_t>(static_cast<double>(toZ) * scale);
  const int32_t dx = ClampCell(stepX_ / pitch);
  const int32_t dz = ClampCell(stepZ_ / pitch);

  ShortRange shortRange;
  units.ComputeMoveRange(*unit);
  // The step is shorter than one cell. Without an offset there is nothing left to do for this
  // unit; with one, the route points are close enough to count as reached, so the index advances
  // and the pass counts as having made progress.
  if (dx == 0 && dz == 0) {
    if (offset == 0) {
      ++cursor_;
      return kOrderRunning;
    }
    index += offset;
    offset = 0;
    units.SetPathProgress(*unit, index, 0);
    movedThisPass_ = true;
  }
  int32_t x = 0, z = 0, facing = -1;
  if (!units.FindPosition(*unit, kGridCentre + dx, kGridCentre + dz, x, z, facing)) return kOrderRunning;
  if (x == unit->state->position[0] && z == unit->state->position[2]) {
    ++cursor_;
    return kOrderRunning;
  }
  units.SetMoveTarget(*unit, x, z);
  // On a one-point route the index cannot grow past 0, so an offset of 1 marks a goal within 7
  // pitches of the point, 28 world units at pitch 4.
  if (routeCount == 1 && Square(static_cast<int64_t>(x) - wx) + Square(static_cast<int64_t>(z) - wz) <=
                             49 * Square(pitch)) {
    units.SetPathProgress(*unit, index, 1);
  }
  movedThisPass_ = true;
  LogTai("\n unit %s is moving to %d %d", unit->TemplateName(), x, z);
  if (airFacing_ == -1 && units.IsAircraft(*unit)) airFacing_ = facing;
  // The cursor stays here too, so one unit goes as far as it can before the next is served.
  units.MoveTo(*unit, x, z, facing, kNoEntity);
  return kOrderRunning;
}

// ---------------------------------------------------------------- board a transporter

int GroupOrder::PrepareApproach() {
  Entity* target = Target();
  if (target == nullptr || units_->count() == 0) return kOrderFinished;
  auto ordered = std::make_unique<TAIUnitList>(true);
  for (uint16_t i = 0; i < units_->count(); ++i) {
    Entity* unit = units_->get(i);
    if (unit == nullptr) continue;
    GroupUnits().SetWaitByte(*unit, false);
    if (IsStatic(unit)) continue;
    // Height counts in this distance, unlike in the ground-plane distances of the other set-ups.
    // The nearest unit boards first.
    ordered->add_with_value(unit, ListValue(static_cast<int64_t>(DistanceSquared3(unit->state->floatPosition, target->state->floatPosition))));
  }
  ordered->sort_by_value_asc();
  ordered_ = std::move(ordered);
  cursor_ = 0;
  stepReady_ = true;
  return kOrderRunning;
}

int GroupOrder::ApproachTurn() {
  Entity* target = Target();
  if (target == nullptr) return kOrderFinished;
  if (const int guard = Guards(true); guard >= 0) {
    if (guard == kOrderWaiting) route_.clear();
    return guard;
  }
  if (!ordered_ || cursor_ >= ordered_->count()) {
    route_.clear();
    return kOrderFinished;
  }
  GroupUnitServices& units = GroupUnits();
  // Each unit gets one try: the cursor moves on whether or not it can reach the transporter, and
  // the order ends after a single pass.
  if (Entity* unit = UnitAtCursor(); unit != nullptr && !IsStatic(unit)) {
    if (units.Pitch(*unit) <= 0) {
      route_.clear();
      return kOrderFinished;
    }
    if (units.ReachesTransporter(*unit, *target)) {
      int32_t x = 0, z = 0, facing = 0;
      units.FindTargetPosition(*unit, *target, x, z, facing);
      // The target's id goes along with this move, where plain moves pass kNoEntity.
      units.MoveTo(*unit, x, z, facing, target_);
    }
  }
  ++cursor_;
  return kOrderRunning;
}

// ---------------------------------------------------------------- attack a target

int GroupOrder::PrepareAttack() {
  Entity* target = Target();
  if (target == nullptr || units_->count() == 0) return kOrderFinished;
  CombatMath& combat = GetCombatMath();
  auto ordered = std::make_unique<TAIUnitList>(true);
  for (uint16_t i = 0; i < units_->count(); ++i) {
    Entity* unit = units_->get(i);
    if (unit == nullptr || !combat.CanDamage(*unit, *target)) continue;
    const double damage = combat.Damage(*unit, *target);
    // The curve keeps weights below 120, so they fit 16 bits: a damage of 0 gives 32, 10 gives 60
    // and 30 gives 105. Sorted in descending order, the units that hurt the target most fire
    // first.
    const double weight = 120.0 / (1.0 + std::exp(1.0 - damage / 10.0));
    ordered->add_with_value(unit, static_cast<int16_t>(std::max(4.0, weight)));
  }
  ordered->sort_by_value_desc();
  ordered_ = std::move(ordered);
  cursor_ = 0;
  stepReady_ = true;
  movedThisPass_ = false;
  return kOrderRunning;
}

int GroupOrder::AttackTurn() {
  Entity* target = Target();
  if (target == nullptr) return kOrderFinished;
  if (units_->count() == 0) {
    route_.clear();
    return kOrderFinished;
  }
  const uint16_t count = ordered_ ? ordered_->count() : 0;
  // Here the pass flag means that someone fired. The attack goes round again after such a pass and
  // ends after one without a shot, or at once when no member can damage the target.
  if (cursor_ >= count) {
    if (!movedThisPass_) {
      route_.clear();
      return kOrderFinished;
    }
    movedThisPass_ = false;
    cursor_ = 0;
  }
  // This comes after the cursor has been put back to 0, so the unit checked is the one about to
  // fire. The wait byte is not taken in an attack.
  if (const int guard = Guards(false); guard >= 0) return guard;
  if (Entity* unit = UnitAtCursor()) {
    if (GroupUnits().CanFireAt(*unit, *target)) {
      movedThisPass_ = true;
      Server().AttackUnit(unit, target, nullptr);
    }
  }
  // The cursor moves on after a shot as well, so fire rotates through the group instead of one
  // unit using up its points first.
  ++cursor_;
  return kOrderRunning;
}

// ---------------------------------------------------------------- enter and unload

int GroupOrder::PrepareLoad() {
  if (units_->count() == 0) {
    route_.clear();
    return kOrderFinished;
  }
  GroupUnitServices& units = GroupUnits();
  auto ordered = std::make_unique<TAIUnitList>(true);
  if (type_ == kGroupOrderEnter) {
    Entity* target = Target();
    if (target == nullptr) return kOrderFinished;
    bool someInside = false;
    for (uint16_t i = 0; i < units_->count(); ++i) {
      if (Entity* unit = units_->get(i); unit != nullptr && InsideBuilding(unit)) someInside = true;
    }
    for (uint16_t i = 0; i < units_->count(); ++i) {
      Entity* unit = units_->get(i);
      if (unit == nullptr || units_->get_value(i) == 0) continue;
      // With members already inside a building those are served first, so they are dealt with
      // before others try to enter. The values are then 1 or 0 and the sort is descending, while
      // distances need an ascending one.
      if (someInside) {
        ordered->add_with_value(unit, InsideBuilding(unit) ? 1 : 0);
      } else {
        ordered->add_with_value(unit, ListValue(Distance2(unit, target)));
      }
    }
    if (someInside) {
      ordered->sort_by_value_desc();
    } else {
      ordered->sort_by_value_asc();
    }
  } else {
    bool landedAircraft = false;
    for (uint16_t i = 0; i < units_->count(); ++i) {
      Entity* unit = units_->get(i);
      if (unit != nullptr && units.IsAircraft(*unit) && !units.IsAirborne(*unit)) landedAircraft = true;
    }
    for (uint16_t i = 0; i < units_->count(); ++i) {
      Entity* unit = units_->get(i);
      if (unit == nullptr) continue;
      // Once an aircraft is on the ground, the list holds aircraft alone, landed ones first;
      // ground units are left out of it.
      if (landedAircraft) {
        if (units.IsAircraft(*unit)) ordered->add_with_value(unit, units.IsAirborne(*unit) ? 0 : 1);
      } else {
        ordered->add_with_value(unit, ListValue(GroundDistance2To(unit, targetX_, targetZ_)));
      }
    }
    if (landedAircraft) {
      ordered->sort_by_value_desc();
    } else {
      ordered->sort_by_value_asc();
    }
  }
  ordered_ = std::move(ordered);
  cursor_ = 0;
  stepReady_ = true;
  return kOrderRunning;
}

int GroupOrder::LoadTurn() {
  if (const int guard = Guards(true); guard >= 0) return guard;
  if (!ordered_ || cursor_ >= ordered_->count()) return kOrderFinished;
  LogTai("\n LoadTurn : actual unit : %d", static_cast<int>(cursor_));
  GroupUnitServices& units = GroupUnits();
  Entity* unit = UnitAtCursor();
  if (unit == nullptr) {
    ++cursor_;
    return kOrderRunning;
  }
  const bool aircraft = units.IsAircraft(*unit);
  // A unit that is already in the target, or an aircraft that is already down, needs no move. This
  // is tested before its action points, so a spent unit can still be serviced or unloaded.
  if ((type_ == kGroupOrderEnter && target_ != 0 && unit->state->transpId == target_) ||
      (type_ == kGroupOrderUnload && aircraft && !units.IsAirborne(*unit))) {
    EnterInsidePhase();
    return kOrderRunning;
  }
  if (!CanAct(*unit)) {
    ++cursor_;
    return kOrderRunning;
  }
  units.ComputeMoveRange(*unit);
  if (type_ == kGroupOrderEnter) {
    Entity* target = Target();
    if (target == nullptr) return kOrderFinished;
    // Larger sides of 40 and 20 give a limit of 90, compared as 8100 squared. Being near is not
    // enough, as the target must also accept this kind of unit; otherwise the unit is sent to a
    // position at the target and the approach phase tries again.
    const double near = 1.5 * (LargerSide(target) + LargerSide(unit));
    if (static_cast<double>(Distance2(unit, target)) < near * near && target->CanLoad(unit->unitTemplate)) {
      Server().GoInside(unit, target_, true);
      EnterInsidePhase();
    } else {
      int32_t x = 0, z = 0, facing = 0;
      units.FindTargetPosition(*unit, *target, x, z, facing);
      movedThisPass_ = true;
      units.MoveTo(*unit, x, z, facing, kNoEntity);
      EnterApproachPhase();
    }
    return kOrderRunning;
  }
  const int32_t pitch = units.Pitch(*unit);
  if (pitch > 0) {
    const int32_t dx = ClampCell((static_cast<int64_t>(targetX_) - unit->state->position[0]) / pitch);
    const int32_t dz = ClampCell((static_cast<int64_t>(targetZ_) - unit->state->position[2]) / pitch);
    int32_t x = 0, z = 0, facing = -1;
    if (units.FindPosition(*unit, kGridCentre + dx, kGridCentre + dz, x, z, facing)) {
      movedThisPass_ = true;
      units.MoveTo(*unit, x, z, facing, kNoEntity);
      // An aircraft still has to land after its flight. A ground unit can unload as soon as the
      // move is over, and the guard of InsidePhase holds it until then.
      if (aircraft) {
        EnterApproachPhase();
      } else {
        EnterInsidePhase();
      }
      return kOrderRunning;
    }
  }
  ++cursor_;
  return kOrderRunning;
}

int GroupOrder::ApproachPhase() {
  if (const int guard = Guards(true); guard >= 0) return guard;
  GroupUnitServices& units = GroupUnits();
  Entity* unit = UnitAtCursor();
  if (unit == nullptr) return PassOver();
  if (type_ == kGroupOrderEnter) {
    Entity* target = Target();
    if (target == nullptr) return kOrderFinished;
    bool reaches = false;
    {
      // The inner block ends short range right after the reach test, so the entry or move below is
      // not affected by it.
      ShortRange shortRange;
      reaches = units.ReachesTransporter(*unit, *target);
    }
    if (!reaches) return PassOver();
    const double near = 1.5 * (LargerSide(target) + LargerSide(unit));
    if (static_cast<double>(Distance2(unit, target)) < near * near) {
      Server().GoInside(unit, target_, true);
    } else {
      int32_t x = 0, z = 0, facing = 0;
      units.FindTargetPosition(*unit, *target, x, z, facing);
      units.MoveTo(*unit, x, z, facing, target_);
    }
    // The phase changes while the entry or move may still be running. InsidePhase then checks that
    // the unit really is in the target before servicing it.
    EnterInsidePhase();
    return kOrderRunning;
  }
  if (!units.IsAircraft(*unit)) return PassOver();
  // An airborne aircraft lands where it is if it can and goes on to unload; otherwise it flies to
  // a landing spot first and LandingPhase finishes the job. Without a spot it is passed over. One
  // already on the ground goes straight to unloading.
  if (units.IsAirborne(*unit)) {
    if (units.CanLandHere(*unit)) {
      units.StartLanding(*unit);
    } else {
      int32_t x = 0, z = 0, facing = 0;
      if (!units.FindLandingSpot(*unit, x, z, facing)) return PassOver();
      units.MoveTo(*unit, x, z, facing, kNoEntity);
      EnterLandingPhase();
      return kOrderRunning;
    }
  }
  EnterInsidePhase();
  return kOrderRunning;
}

int GroupOrder::LandingPhase() {
  if (const int guard = Guards(true); guard >= 0) return guard;
  GroupUnitServices& units = GroupUnits();
  Entity* unit = UnitAtCursor();
  // This runs once the flight to the spot is over, and the spot is tested again because it may
  // have been taken meanwhile. If so, the unit is passed over.
  if (unit != nullptr && type_ == kGroupOrderUnload && units.IsAircraft(*unit) && units.CanLandHere(*unit)) {
    units.SetLanded(*unit);
    units.ShowLandingGear(*unit, true);
    EnterInsidePhase();
    return kOrderRunning;
  }
  return PassOver();
}

int GroupOrder::InsidePhase() {
  if (const int guard = Guards(true); guard >= 0) return guard;
  LogTai("\n Inside phase : actual unit : %d", static_cast<int>(cursor_));
  Entity* unit = UnitAtCursor();
  if (unit != nullptr && type_ == kGroupOrderEnter) {
    Entity* target = Target();
    // A unit that did not get in is passed over without service.
    if (target != nullptr && unit->state->transpId == target_) {
      // False keeps the cursor on this unit, so the transfer is repeated on later calls until it
      // reports true. The services follow while the unit is still inside, and it is sent out last.
      if (!unit->TakeCargoFromTransport(0.5f)) return kOrderRunning;
      target->Recharge(unit->Id(), -1);
      target->Repair(unit->Id(), -1);
      target->Upgrade(unit->Id(), -1);
      Server().SendEntityOut(target, unit->Id());
    }
  } else if (unit != nullptr && type_ == kGroupOrderUnload) {
    // The same unit is called again until this returns true, so an aircraft does not take off
    // before its unloading has ended.
    if (!unit->SendOutFirstCargo()) return kOrderRunning;
    GroupUnitServices& units = GroupUnits();
    if (units.IsAircraft(*unit)) units.TakeOff(*unit);
  }
  return PassOver();
}

}  // namespace kvz
