// A small stand-in for the computer player's work-state machine as far as a unit's range search
// goes: it calls the unit's routine for each state and follows the state it returns, until the
// search ends (68), a state outside the search comes back, or a step limit is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "units/unit_base.h"

namespace kvz::test {

// The states passed through, the first given and the last returned included.
inline std::vector<int32_t> RunRangeSearchStates(UnitBase& unit, int32_t first, int maxSteps = 10000) {
  std::vector<int32_t> trace{first};
  int32_t state = first;
  for (int step = 0; step < maxSteps; ++step) {
    switch (state) {
      case 65: state = unit.RTFindRangeStart(); break;
      case 66: state = unit.RTFindRangeRun1(); break;
      case 67: state = unit.RTFindRangeRun2(); break;
      case 69: state = unit.RTFRFillStart(); break;
      case 70: state = unit.RTFillRun1(); break;
      case 71: state = unit.RTFRFillRun2(); break;
      default: return trace;
    }
    trace.push_back(state);
  }
  return trace;
}

}  // namespace kvz::test
