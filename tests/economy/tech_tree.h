// Requirement expressions made in code for the technology trees of the tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "entities/scenario_condition.h"

namespace kvz::test {

// A chain of terms: single names, or an "or" of several; a leading "!" makes a "not" term.
inline ScenarioCondition* Expression(std::initializer_list<std::vector<std::string>> terms) {
  ScenarioCondition* head = nullptr;
  ScenarioCondition** tail = &head;
  for (const std::vector<std::string>& names : terms) {
    auto* term = new ScenarioCondition;
    term->kind = names.size() > 1 ? ScenarioCondition::kAnyOf : ScenarioCondition::kFlagSet;
    for (std::string name : names) {
      if (!name.empty() && name[0] == '!') {
        term->kind = ScenarioCondition::kFlagClear;
        name.erase(0, 1);
      }
      term->names[term->nameCount++] = name;
    }
    *tail = term;
    tail = &term->next;
  }
  return head;
}

}  // namespace kvz::test
