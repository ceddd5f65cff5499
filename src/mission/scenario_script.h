// Scenario scripts: the condition chains (also the templates' requirement expressions), the
// command tree of a scenario's def file, its interpreter with the return stack, the selection of
// a scenario and the scenario_pos file that keeps the script's position in a save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entities/scenario_condition.h"

namespace kvz {

struct DefBlock;
struct DefToken;

// The chain of a condition list's tokens; null for a malformed or empty list (an "or" of more
// than eight names is malformed).
ScenarioCondition* ParseScenarioCondition(const DefToken* tokens, int32_t count);
// The chain of the tokens put in front of `front`; the head (`front` when the tokens make no
// chain).
ScenarioCondition* ParseScenarioConditionInFront(const DefToken* tokens, int32_t count, ScenarioCondition* front);
// Deletes every item of a chain.
void DeleteScenarioConditions(ScenarioCondition* chain);
// True when every item holds (a null chain holds); a random item draws from the program's
// 15-bit generator.
bool EvaluateScenarioCondition(const ScenarioCondition* chain);

// ---------------------------------------------------------------- command nodes

enum ScenarioOpcode : int32_t {
  kScenarioPlay = 1,
  kScenarioCond = 2,
  kScenarioSwitch = 3,
  kScenarioMap = 4,
  kScenarioSet = 5,
  kScenarioSetSkin = 6,
};

// Cond and switch bodies nest at most this deep: each entered body takes one return-stack entry.
constexpr int kScenarioMaxNesting = 16;

class ScenarioCommand {
 public:
  explicit ScenarioCommand(int32_t op) : opcode(op) {}
  virtual ~ScenarioCommand() = default;
  ScenarioCommand(const ScenarioCommand&) = delete;
  ScenarioCommand& operator=(const ScenarioCommand&) = delete;

  int32_t opcode;
  ScenarioCommand* next = nullptr;
};

// play, map, set and set_skin.
class ScenarioTextCommand final : public ScenarioCommand {
 public:
  ScenarioTextCommand(int32_t op, std::string_view value) : ScenarioCommand(op), text(value) {}
  std::string text;
};

class ScenarioCondCommand final : public ScenarioCommand {
 public:
  ScenarioCondCommand() : ScenarioCommand(kScenarioCond) {}
  ~ScenarioCondCommand() override;
  ScenarioCondition* condition = nullptr;
  ScenarioCommand* body = nullptr;
};

// The entries are tried in order; the default, if any, is the last one, with a null condition.
class ScenarioSwitchCommand final : public ScenarioCommand {
 public:
  struct Entry {
    ScenarioCondition* condition = nullptr;
    ScenarioCommand* body = nullptr;
  };
  ScenarioSwitchCommand() : ScenarioCommand(kScenarioSwitch) {}
  ~ScenarioSwitchCommand() override;
  std::vector<Entry> entries;
};

// The command list of a scenario block; null on an error (logged "ERROR at line:column ...") or
// when the block has no usable command.
ScenarioCommand* ParseScenarioBlock(const DefBlock& block);
// Deletes a command list with every body.
void DeleteScenarioCommands(ScenarioCommand* first);

// The depth-first index of `command` in the tree of `first` (each node, then its bodies, then
// its next), counted on from `counter`: true when found, `counter` then holding the index;
// otherwise `counter` has advanced by the number of nodes.
bool GetScenarioCommandIndex(const ScenarioCommand* first, const ScenarioCommand* command, int32_t& counter);
// The node at a depth-first index, null past the end.
ScenarioCommand* FindScenarioCommandByIndex(ScenarioCommand* first, int32_t index);

// ---------------------------------------------------------------- the interpreter

// What the commands do outside the script. The program's own serve; a tool that traces a script
// without playing videos or missions installs its own in their place (null gives the program's
// own back).
class ScenarioActions {
 public:
  virtual ~ScenarioActions() = default;
  virtual void UnloadMission() = 0;                // on a selection
  virtual void PlayVideo(const char* path) = 0;    // the resolved video path
  virtual void StartMission(const char* scenario, const char* mission) = 0;
  virtual void SetString(const char* name) = 0;
  virtual void SelectSkin(const char* name) = 0;
  virtual void EndScript() = 0;  // the end of the script: the main menu
};
void SetScenarioActions(ScenarioActions* actions);

// 0, or -1 when no scenario has that name. The return stack starts empty; the script runs at
// once with `runNow`, otherwise on the next tick (never by itself in a network game).
int SelectScenario(const char* name, bool runNow);
// The mission start's selection: the scenario of that name becomes the current one without
// running (the script goes on when the mission is won, or from the position a loaded save
// restores); false when there is no such scenario.
bool SelectMissionScenario(const char* name);
// The name of the current scenario, empty when none is current.
std::string CurrentScenarioName();
// Executes commands until one yields or the script ends.
void RunScenario();
// True to go on with the next command, false at a yield.
bool InterpretScenarioCommand(const ScenarioCommand* command);
// The video a play command opens: "data\cutscenes\<name>.bik", or under the "CDPath" folder
// when the archive lacks it and a folder is set.
std::string ScenarioVideoPath(std::string_view name, std::string_view cdPath);

// The scenario_pos file: 0 written (nothing is written without a current scenario), -1 not.
int SaveScenarioPos(const char* path);
// 0; -1 a missing or unreadable file; -2 an invalid one (an unknown scenario, more than 16
// stack values, a negative or non-numeric one); -3 not exactly one block. Anything but 0 leaves
// no current scenario.
int LoadScenarioPos(const char* path);
// The same of a text in memory (never -1).
int LoadScenarioPosText(std::string_view text);
// Whether LoadScenarioPosText would take the text, without taking it: "" with the name of the
// scenario it names in `scenarioName`, else the reason.
std::string CheckScenarioPosText(std::string_view text, std::string& scenarioName);
// The text SaveScenarioPos writes.
std::string ScenarioPosText();

}  // namespace kvz
