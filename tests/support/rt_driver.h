// The work-state driver as far as a unit's range search goes: the states from `first` until the
// search ends (68, which returns to no pushed state here), a state outside the search comes back,
// or a step limit is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "units/rt_states.h"
#include "units/unit_base.h"

namespace kvz::test {

// The states passed through, the first given and the last returned included.
inline std::vector<int32_t> RunRangeSearchStates(UnitBase& unit, int32_t first, int maxSteps = 10000) {
  std::vector<int32_t> trace = RunUnitStates(unit, first, nullptr, nullptr, maxSteps);
  if (trace.size() >= 2 && trace.back() == 0 && trace[trace.size() - 2] == 68) trace.pop_back();
  return trace;
}

}  // namespace kvz::test
