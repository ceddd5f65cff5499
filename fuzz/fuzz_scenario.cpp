// Fuzz target of the scenario scripts: the first byte chooses the input. Even: a scenario def
// file, whose command tree keeps the nesting limit and whose every node is found again by its
// index. Odd: a scenario_pos file for a fixed scenario, which is refused leaving no position, or
// gives a position whose text reads back to the same one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/def_reader.h"
#include "entities/template_loading.h"
#include "game/game_state.h"
#include "mission/scenario_script.h"

namespace {

// Siblings are walked in the loop and only bodies are entered by recursion, so a long flat list
// costs no stack. An empty list has depth 0 and a cond with an empty body has depth 1. In the
// fixed scenario below, the switch bodies give 0, the switch 1 and the cond around it 2.
int32_t Depth(const kvz::ScenarioCommand* first) {
  int32_t deepest = 0;
  for (const kvz::ScenarioCommand* node = first; node != nullptr; node = node->next) {
    if (node->opcode == kvz::kScenarioCond) {
      const int32_t d = 1 + Depth(static_cast<const kvz::ScenarioCondCommand*>(node)->body);
      if (d > deepest) deepest = d;
    } else if (node->opcode == kvz::kScenarioSwitch) {
      // The deepest entry decides; a switch without entries adds no level.
      for (const auto& entry : static_cast<const kvz::ScenarioSwitchCommand*>(node)->entries) {
        const int32_t d = 1 + Depth(entry.body);
        if (d > deepest) deepest = d;
      }
    }
  }
  return deepest;
}

void CheckDef(std::string_view text) {
  kvz::DefReader reader;
  reader.SetScenarioGrammar();
  // Text that the reader refuses or that fails validation is dropped here, so only validated
  // blocks reach the parser.
  if (reader.LoadText(text) != 0 || reader.Validate() != 0) return;
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    kvz::ScenarioCommand* tree = kvz::ParseScenarioBlock(*reader.GetBlock(b));
    if (Depth(tree) > kvz::kScenarioMaxNesting) std::abort();
    // Indices run from 0 without gaps, and the first one without a node ends the loop. Index to
    // node and back to index must give the same number.
    for (int32_t i = 0;; ++i) {
      kvz::ScenarioCommand* node = kvz::FindScenarioCommandByIndex(tree, i);
      if (node == nullptr) break;
      int32_t counter = 0;
      if (!kvz::GetScenarioCommandIndex(tree, node, counter) || counter != i) std::abort();
    }
    // The parsed tree belongs to the caller; without this, each block would leak its nodes over
    // the run.
    kvz::DeleteScenarioCommands(tree);
  }
}

// The scenario is built once and kept for the life of the process, so node pointers stay
// comparable between loads. The runtime's list and count are set again on each call.
kvz::Scenario& FixedScenario() {
  static kvz::Scenario* scenario = [] {
    auto* s = new kvz::Scenario;
    s->name = "Camp";
    kvz::DefReader reader;
    reader.SetScenarioGrammar();
    reader.LoadText(
        "scenario \"Camp\" { set \"a\"; cond \"a\" { play \"c\"; switch { case \"b\" { map \"m\"; } default { set "
        "\"d\"; } } } map \"n\"; }");
    s->commands = kvz::ParseScenarioBlock(*reader.GetBlock(0));
    return s;
  }();
  static kvz::Scenario* list[1] = {scenario};
  kvz::ScenarioState& runtime = kvz::GetGameState().scenario;
  runtime.scenarioCount = 1;
  runtime.scenarios = list;
  return *scenario;
}

void CheckPosition(std::string_view text) {
  kvz::Scenario& scenario = FixedScenario();
  kvz::ScenarioState& runtime = kvz::GetGameState().scenario;
  const int result = kvz::LoadScenarioPosText(text);
  if (result != 0) {
    // A refusal has just two codes, and both must leave no current scenario and an empty return
    // stack.
    if ((result != -2 && result != -3) || runtime.current != nullptr || runtime.depth != 0) std::abort();
    return;
  }
  // A full return stack is legal, and this bound also keeps the copy below inside its array.
  if (runtime.current != &scenario || runtime.depth < 0 || runtime.depth > kvz::kScenarioReturnStackSize) std::abort();
  // The position is copied first because the second load overwrites the same runtime state.
  kvz::ScenarioCommand* command = runtime.command;
  kvz::ScenarioCommand* stack[kvz::kScenarioReturnStackSize];
  const int32_t depth = runtime.depth;
  for (int32_t i = 0; i < depth; ++i) stack[i] = runtime.returnStack[i];
  const bool exec = runtime.exec;
  const std::string saved = kvz::ScenarioPosText();
  if (kvz::LoadScenarioPosText(saved) != 0 || runtime.command != command || runtime.depth != depth ||
      runtime.exec != exec) {
    std::abort();
  }
  // Only entries below the depth are compared; slots above it are not part of the position.
  for (int32_t i = 0; i < depth; ++i) {
    if (runtime.returnStack[i] != stack[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckDef(text);
  } else {
    CheckPosition(text);
  }
  return 0;
}
