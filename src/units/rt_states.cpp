/*
 * Steps one unit through its work states by hand: each numbered state calls one unit routine, and
 * the number it returns is the next state. States that start a fight-position scan first push the
 * state to resume, and the end states pop it. The unit and the two lists carry all other data
 * between steps.
 */
#include "units/rt_states.h"

#include "entities/entity_state.h"
#include "units/unit_base.h"

namespace kvz {

std::vector<int32_t> RunUnitStates(UnitBase& unit, int32_t first, TAIUnitList* own, TAIUnitList* enemies,
                                   int maxSteps) {
  // The trace gets each state before it runs, so it holds at most maxSteps + 1 entries.
  std::vector<int32_t> trace{first};
  std::vector<int32_t> stack;
  int32_t state = first;
  auto pop = [&] {
    if (stack.empty()) return int32_t{0};
    const int32_t back = stack.back();
    stack.pop_back();
    return back;
  };
  for (int step = 0; step < maxSteps; ++step) {
    switch (state) {
      case 43:
        // Pushed before the start routine runs: when a later step answers 75, the pop yields 47
        // and the attack action is chosen.
        stack.push_back(47);
        state = unit.RTComputeAttackFightPositionsStart(own, enemies);
        break;
      case 44:
        stack.push_back(48);
        state = unit.RTComputeDefendFightPositionsStart(own, enemies);
        break;
      case 45:
      case 50:
      case 68:
      case 75:
        state = pop();
        break;
      case 46: state = unit.RTFindNearestUnit(enemies); break;
      case 47: state = unit.RTChooseAttackFightAction(enemies); break;
      case 48: {
        const EntityState& s = *unit.state;
        // An attack cost of 0 means no attack, and a cost above the maximum could not be paid even
        // with full action points.
        const bool fights = s.actionPointsPerAttack != 0 && s.actionPointsPerAttack <= s.maxActionPoints;
        state = fights ? unit.RTChooseDefendFightAction(enemies) : unit.RTChooseDefendNonFightAction(enemies);
        break;
      }
      case 51:
        stack.push_back(48);
        state = unit.RTComputeDefendFightPositionsStart(own, enemies);
        break;
      case 65: state = unit.RTFindRangeStart(); break;
      case 66: state = unit.RTFindRangeRun1(); break;
      case 67: state = unit.RTFindRangeRun2(); break;
      case 69: state = unit.RTFRFillStart(); break;
      case 70: state = unit.RTFillRun1(); break;
      case 71: state = unit.RTFRFillRun2(); break;
      // The run routines take the enemies first, the start routines the own list; both have one
      // type, so the compiler does not catch a swap.
      case 73: state = unit.RTComputeAttackFightPositionsRun(enemies, own); break;
      case 74: state = unit.RTComputeDefendFightPositionsRun(enemies, own); break;
      default: return trace;
    }
    trace.push_back(state);
    if (state == 0 || state == 49) return trace;
  }
  return trace;
}

}  // namespace kvz
