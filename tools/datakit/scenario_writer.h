// A scenario folder's files for fixtures and the demo: the def file (the script) and the res file
// (the menu's icon).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

// One command or block of a script: play, set, map and set_skin with their string; cond and
// case with their condition list written as it stands (`"a" not("b") rnd(0.5)`), switch and
// default without; blocks hold their body.
struct ScenarioItem {
  std::string keyword;
  std::string argument;
  std::vector<ScenarioItem> body;
};

std::string ScenarioDefText(std::string_view name, const std::vector<ScenarioItem>& items);
std::string ScenarioResText(std::string_view iconTexture, int iconNumber);

}  // namespace kvz::datakit
