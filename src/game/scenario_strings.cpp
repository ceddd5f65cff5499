// Scenario strings on the game state's scenario runtime.
#include "game/scenario_strings.h"

#include <string_view>

#include "base/log_manager.h"
#include "game/game_state.h"

namespace kvz {

// Keeps scenario flags as strings in one list of the game state; a flag counts as set once a
// single entry matches it, so duplicates change nothing but the list's length.
void SetScenarioString(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    LogGeneral("SetScenarioString: empty string\n");
    return;
  }
  GetGameState().scenario.strings.emplace_front(name);
}

bool IsScenarioStringSet(const char* name) {
  if (name == nullptr) return false;
  std::string_view wanted(name);
  for (const std::string& entry : GetGameState().scenario.strings)
    if (entry == wanted) return true;
  return false;
}

}  // namespace kvz
