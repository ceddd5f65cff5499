// A small driver of the computer player's work states as far as one unit's routines go, until
// the tactical AI that owns the work-state machine calls them: it runs the routine of each state
// on the unit, follows the state it returns and keeps the stack of return states that some
// states push and others pop. Tests and kvz-sim drive a unit's range search and fight with it.
#pragma once

#include <cstdint>
#include <vector>

namespace kvz {

class TAIUnitList;
class UnitBase;

// Runs the states from `first` until a state outside the unit's range search and fight comes
// back (0, or a pop with nothing pushed), the action state 49 is reached, or `maxSteps` states
// have run. The lists are the group's own units and its enemies. Returns the states passed
// through, `first` and the last returned included.
std::vector<int32_t> RunUnitStates(UnitBase& unit, int32_t first, TAIUnitList* own = nullptr,
                                   TAIUnitList* enemies = nullptr, int maxSteps = 100000);

}  // namespace kvz
