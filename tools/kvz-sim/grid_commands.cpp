// The move-grid commands of kvz-sim: the unit's move range into the shared buffers, one cell of
// it, and the path its movement kind builds, printed without moving the unit; the computer
// player's range search and fight of a unit.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "entities/combat_math.h"
#include "entities/entity_rules.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "sim.h"
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/path_planner.h"
#include "units/rt_states.h"
#include "units/unit_base.h"

namespace kvz::sim {
namespace {

// Computes the unit's range into the shared buffers, with the short range when asked for.
void ComputeRange(UnitBase& unit, bool shortRange) {
  // `ShortRangeMode()` hands out a setting that lives outside the unit, so it is set only for this
  // one computation. It ends as false rather than at its earlier value; left on, it would carry
  // over into ranges computed later.
  ShortRangeMode() = shortRange;
  unit.UseSharedMoveBuffers();
  unit.ComputeMoveRange();
  ShortRangeMode() = false;
}

}  // namespace

namespace {

// The move grid as 101 lines of 101 numbers, the best action left in each cell (tenths), line c
// holding the cells (c, 0) to (c, 100).
void PrintRange(const MoveBufferSet& buffers) {
  std::string line;
  for (int c = 0; c < kMoveGridSide; ++c) {
    line.clear();
    for (int r = 0; r < kMoveGridSide; ++r) {
      const MoveGridCell& cell = buffers.Cell(c, r);
      // A cell keeps one reach value per direction, and the line shows the largest of them.
      // Entries of 120 and 90 with zeros elsewhere print 120, which is 12 action points.
      const uint16_t best = *std::max_element(std::begin(cell.ap_reach), std::end(cell.ap_reach));
      if (r > 0) line.push_back(' ');
      line += std::to_string(best);
    }
    std::printf("%s\n", line.c_str());
  }
}

// The states of a unit's range search from 65 to its end (68).
std::vector<int32_t> SearchRange(UnitBase& unit) {
  // The buffers are chosen before the states run. `RangeSearch` afterwards prints whatever
  // `MoveBuffers()` gives, without choosing again.
  unit.UsePlayerMoveBuffers();
  std::vector<int32_t> states = RunUnitStates(unit, 65);
  // A closing 0 is dropped so that the list ends with the last state that ran: 65, 66, 67, 68, 0
  // becomes 65 to 68. The empty test has to come first, because `back()` on an empty vector is
  // undefined.
  if (!states.empty() && states.back() == 0) states.pop_back();
  return states;
}

}  // namespace

bool Simulation::Range(UnitBase& unit) {
  ComputeRange(unit, short_);
  PrintRange(unit.MoveBuffers());
  return true;
}

// Unlike `Range`, this does not read `short_`. The search must run before the grid is printed,
// since it selects the buffers read here.
bool Simulation::RangeSearch(UnitBase& unit) {
  const std::vector<int32_t> states = SearchRange(unit);
  std::string line = "states";
  for (const int32_t state : states) line += " " + std::to_string(state);
  std::printf("%s\n", line.c_str());
  PrintRange(unit.MoveBuffers());
  return true;
}

// Runs the range search and then the states from 44 with both lists, and reads the outcome from
// the unit's own fields and its target list. The state lists that both runs return are not
// printed.
bool Simulation::Fight(UnitBase& unit, const std::vector<std::string>& enemyNames) {
  TAIUnitList enemies;
  for (const std::string& name : enemyNames) {
    UnitBase* enemy = nullptr;
    // A name that cannot be resolved ends the command here, before any state has run on the unit.
    if (!Unit(name, enemy)) return false;
    enemies.add_unique(enemy);
  }
  // The unit's group: every unit of the script of the unit's owner.
  TAIUnitList own;
  for (const auto& entry : units_) {
    // `units_` holds ids, not pointers, so each is looked up afresh and an id without an entity is
    // skipped. The unit itself joins the group too if the script has named it.
    Entity* e = GetEntityTable().FindEntity(entry.second);
    if (e != nullptr && e->Owner() == unit.Owner()) own.add_unique(e);
  }
  SearchRange(unit);
  RunUnitStates(unit, 44, &own, &enemies);
  std::printf("tactical_state=%d found_x=%d found_z=%d found_facing=%d\n", unit.tactical_state, unit.found_x,
              unit.found_z, unit.found_facing);
  for (uint16_t i = 0; i < unit.target_list->count(); ++i) {
    const EntityID id = unit.target_list->get_id(i);
    std::string name;
    // Searches the names by id. The scan does not stop at a match, so if two names share an id the
    // later one in `units_` is printed.
    for (const auto& entry : units_) {
      if (entry.second == id) name = entry.first;
    }
    if (name.empty()) {
      // A target the script has not named is shown by its id: "0x", eight digits and the
      // terminator take 11 of the 16 bytes.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(id));
      name = hex;
    }
    std::printf("target %s value=%d\n", name.c_str(), unit.target_list->get_value(i));
  }
  return true;
}

bool Simulation::Cell(UnitBase& unit, int32_t column, int32_t row) {
  // Refused before the range is computed, so a bad cell leaves the shared buffers as they were.
  // With a side of 101 the last valid index is 100.
  if (column < 0 || column >= kMoveGridSide || row < 0 || row >= kMoveGridSide) {
    return Fail("cell (%d, %d) outside 0..%d", column, row, kMoveGridSide - 1);
  }
  ComputeRange(unit, short_);
  const MoveGridCell& cell = unit.MoveBuffers().Cell(column, row);
  for (int k = 0; k < kMoveDirections; ++k) {
    std::printf("k=%d ap=%d en=%d state=%d from=%d dir=%d mark=%d\n", k, cell.ap_reach[k], cell.energy_reach[k],
                cell.State(k), cell.EnteredWith(k), cell.EnteredBy(k), cell.Mark(k));
  }
  return true;
}

bool Simulation::Path(UnitBase& unit, int32_t x, int32_t z, int32_t facing) {
  ComputeRange(unit, short_);
  // `ComputeRange` has cleared the setting, so it is set again for `FindPath` to search in the
  // same mode as the range it builds on. It is cleared before the first return below.
  ShortRangeMode() = short_;
  // `FindPath` returns a raw pointer that this command owns; the `unique_ptr` frees it on every
  // way out.
  const std::unique_ptr<FRPath> path(unit.FindPath(x, z, facing));
  ShortRangeMode() = false;
  // Having no path is an answer, not an error: returning true lets the script go on.
  if (path == nullptr) {
    std::printf("none\n");
    return true;
  }
  const int steps = path->PlayableStepCount();
  for (int i = 0; i < steps; ++i) {
    switch (path->GetKindAt(i)) {
      case FRPath::kStepTurn:
        std::printf("turn %u\n", path->GetDirectionAt(i));
        break;
      case FRPath::kStepRun:
        std::printf("run %u %u\n", path->GetDirectionAt(i), path->GetCountAt(i));
        break;
      case FRPath::kStepStop:
        std::printf("halt\n");
        break;
      // A step of another kind prints nothing, so there can be fewer lines than playable steps.
      default:
        break;
    }
  }
  std::printf("ap=%d energy=%d cells=%u\n", path->GetActionPointsTotal(), path->GetEnergyTotal(), path->GetStepCount());
  return true;
}

bool Simulation::Exits(const std::string& templateName, int32_t x, int32_t z) {
  const UnitTemplate* t = FindUnitTemplate(templateName, true);
  if (t == nullptr) return Fail("no template \"%s\"", templateName.c_str());
  // The result goes into the program-wide grid that `GetExitGrid()` reads next, so this call must
  // come first.
  GetCombatMath().ComputeExitsForTemplate(x, z, *t, GroundHeightAt(static_cast<float>(x), static_cast<float>(z)));
  const ExitGrid& grid = GetExitGrid();
  std::string line;
  for (int c = 0; c < ExitGrid::kSize; ++c) {
    line.clear();
    // One hexadecimal digit per cell keeps the columns aligned: 10 prints as "a". This needs
    // values from 0 to 15.
    for (int r = 0; r < ExitGrid::kSize; ++r) line.push_back("0123456789abcdef"[grid.exits(c, r)]);
    std::printf("%s\n", line.c_str());
  }
  return true;
}

// The setting stays for later `Range`, `Cell` and `Path` calls; nothing is recomputed here.
bool Simulation::ShortRange(bool on) {
  short_ = on;
  return true;
}

// The caller must pass four or five numbers, as the first four are read without a check. The fifth
// matters only to a land route, which is also what a planner name other than "straight" or "water"
// gets.
bool Simulation::Route(const std::string& planner, const std::vector<int32_t>& v) {
  PathPlanner& p = GetPathPlanner();
  // Without a kind a land route is a tracked vehicle's.
  const int32_t kind = v.size() == 5 ? v[4] : static_cast<int32_t>(MoveKind::Chain);
  std::unique_ptr<MovePath> route = planner == "straight" ? p.PlanStraightPath(v[0], v[1], v[2], v[3])
                                    : planner == "water"  ? p.PlanWaterPath(v[0], v[1], v[2], v[3])
                                                          : p.PlanLandPath(v[0], v[1], v[2], v[3], kind);
  if (route == nullptr) {
    std::printf("none\n");
    return true;
  }
  for (int32_t i = 0; i < route->count(); ++i) std::printf("%d %d\n", route->GetPoint(i)->x, route->GetPoint(i)->y);
  return true;
}

}  // namespace kvz::sim
