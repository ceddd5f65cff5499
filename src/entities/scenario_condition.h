// The record of a condition list as templates and scenario scripts keep it: parsed and
// evaluated by the scenario scripts (mission/scenario_script.h), read by the items net.
#pragma once

#include <cstdint>
#include <string>

namespace kvz {

// One item of a condition list; the items of a list are linked by `next` and must all hold.
class ScenarioCondition {
 public:
  enum Kind : int32_t { kFlagSet = 0, kAnyOf = 1, kFlagClear = 2, kRandom = 3 };
  static constexpr int kMaxNames = 8;

  int32_t kind = kFlagSet;
  std::string names[kMaxNames];
  float probability = 0.0f;  // kRandom
  int32_t nameCount = 0;
  ScenarioCondition* next = nullptr;
};

}  // namespace kvz
