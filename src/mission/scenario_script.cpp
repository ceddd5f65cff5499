// Scenario scripts: see scenario_script.h.
#include "mission/scenario_script.h"

#include <cmath>

#include "app/registry_key.h"
#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/service_seam.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/scenario_strings.h"
#include "mission/mission_loader.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// ---------------------------------------------------------------- conditions

bool IsToken(const DefToken* tokens, int32_t count, int32_t i, int32_t kind) { return i < count && tokens[i].kind == kind; }

// ---------------------------------------------------------------- the command tree

// The command list of a block's children; false on an error (logged), which frees everything
// built so far. `level` counts the cond and switch bodies around the block.
bool ParseCommandList(const DefBlock& block, int level, ScenarioCommand*& first);

void LogBlockError(const DefNode& node, const char* what) {
  LogGeneral("ERROR at %d:%d %s\n", node.Line(), node.Column(), what);
}

// Level 0 is the scenario block itself, so a cond met at levels 0 to 15 is parsed and one at level
// 16 refused, which leaves at most sixteen bodies entered at once. A null result with `failed` set
// makes ParseCommandList drop the whole list; null without it only skips the child.
ScenarioCommand* ParseCond(const DefBlock& block, int level, bool& failed) {
  if (level >= kScenarioMaxNesting) {
    LogBlockError(block, "cond and switch blocks are nested deeper than 16 levels");
    failed = true;
    return nullptr;
  }
  ScenarioCommand* body = nullptr;
  // An empty body counts as an error here, unlike a switch's default. Nothing needs freeing on
  // this path, because a failed ParseCommandList has already deleted its nodes and reset `body` to
  // null. Each enclosing block may log its own line as the failure travels outwards, so the
  // innermost message, logged first, names the real cause.
  if (!ParseCommandList(block, level + 1, body) || body == nullptr) {
    LogBlockError(block, "cond has invalid block");
    failed = true;
    return nullptr;
  }
  ScenarioCondition* condition = ParseScenarioCondition(block.ParamTokens().data(), block.paramCount);
  if (condition == nullptr) {
    // The body was parsed before the condition and no node owns it yet, so it has to be deleted by
    // hand.
    DeleteScenarioCommands(body);
    LogBlockError(block, "cond has invalid condition");
    failed = true;
    return nullptr;
  }
  auto* node = new ScenarioCondCommand;
  node->condition = condition;
  node->body = body;
  return node;
}

ScenarioCommand* ParseSwitch(const DefBlock& block, int level, bool& failed) {
  if (level >= kScenarioMaxNesting) {
    LogBlockError(block, "cond and switch blocks are nested deeper than 16 levels");
    failed = true;
    return nullptr;
  }
  // The node exists before its entries are parsed. Once an entry is pushed the node owns its
  // condition and body, so `delete node` on a later error frees every entry stored so far.
  auto* node = new ScenarioSwitchCommand;
  int defaultEntry = -1;
  for (const DefNode* child : block.children) {
    if (child == nullptr || !child->IsBlock()) continue;
    const DefBlock& entryBlock = *child->AsBlock();
    const int32_t keyword = entryBlock.KeywordIndex();
    if (keyword == defkw::scenario::kBlockCase) {
      ScenarioCommand* body = nullptr;
      const bool parsed = ParseCommandList(entryBlock, level + 1, body);
      ScenarioCondition* condition = parsed ? ParseScenarioCondition(entryBlock.ParamTokens().data(), entryBlock.paramCount) : nullptr;
      // A case without a condition must not get through: a null condition evaluates to true, which
      // would turn the case into a default that hides the entries after it.
      if (!parsed || body == nullptr || condition == nullptr) {
        // This entry was not pushed, so the node's destructor will not reach its parts. Both
        // delete functions accept null, whichever half is missing.
        DeleteScenarioCommands(body);
        DeleteScenarioConditions(condition);
        LogBlockError(entryBlock, "case block must contain body and condition");
        delete node;
        failed = true;
        return nullptr;
      }
      node->entries.push_back({condition, body});
    } else if (keyword == defkw::scenario::kBlockDefault) {
      if (defaultEntry >= 0) {
        LogBlockError(entryBlock, "Switch block can contain only one default block");
        delete node;
        failed = true;
        return nullptr;
      }
      ScenarioCommand* body = nullptr;
      // A default may have an empty body. Entering it sets the current command to null, and
      // RunScenario then returns straight to the command after the switch.
      if (!ParseCommandList(entryBlock, level + 1, body)) {
        delete node;
        failed = true;
        return nullptr;
      }
      defaultEntry = static_cast<int>(node->entries.size());
      node->entries.push_back({nullptr, body});
    }
  }
  // The default is tried after every case, wherever it was written.
  if (defaultEntry >= 0) std::swap(node->entries[defaultEntry], node->entries.back());
  return node;
}

bool ParseCommandList(const DefBlock& block, int level, ScenarioCommand*& first) {
  first = nullptr;
  // `tail` is the address of the pointer that the next node goes into, at first `first` itself and
  // then the `next` of the last node. Source order is kept without a special case for the first
  // node.
  ScenarioCommand** tail = &first;
  for (const DefNode* child : block.children) {
    if (child == nullptr) continue;
    ScenarioCommand* node = nullptr;
    const int32_t keyword = child->KeywordIndex();
    if (child->IsCommand()) {
      // The table is indexed by the grammar's command keyword, so its order has to follow the
      // keyword numbers in defkw::scenario.
      static constexpr int32_t kOpcodes[defkw::scenario::kCommandCount] = {kScenarioPlay, kScenarioSet, kScenarioMap,
                                                                           kScenarioSetSkin};
      if (keyword < 0 || keyword >= defkw::scenario::kCommandCount) continue;
      node = new ScenarioTextCommand(kOpcodes[keyword], child->Param(0).Text());
    } else {
      bool failed = false;
      if (keyword == defkw::scenario::kBlockCond) {
        node = ParseCond(*child->AsBlock(), level, failed);
      } else if (keyword == defkw::scenario::kBlockSwitch) {
        node = ParseSwitch(*child->AsBlock(), level, failed);
      }
      if (failed) {
        // Only the siblings built so far are deleted here; the block that failed has already freed
        // its own parts. Resetting `first` keeps callers from deleting the list a second time.
        DeleteScenarioCommands(first);
        first = nullptr;
        return false;
      }
      if (node == nullptr) continue;  // a nested scenario, or a case or default outside a switch
    }
    *tail = node;
    tail = &node->next;
  }
  return true;
}

// The depth-first walk both index functions share: `visit` gets each node with its index and
// stops the walk by returning true.
template <typename Visit>
bool WalkScenarioCommands(ScenarioCommand* first, int32_t& counter, Visit& visit) {
  // Numbers nodes before their bodies and bodies before the next sibling. For play, cond { set,
  // map }, play the indices are 0, 1, 2 and 3, 4. Saved positions are these numbers, so a change
  // in the walk's order, or in the order of a switch's entries, makes existing scenario_pos files
  // point at other commands.
  for (ScenarioCommand* node = first; node != nullptr; node = node->next) {
    if (visit(node, counter)) return true;
    ++counter;
    // The casts below rely on the opcode matching the node's class, which the constructors of the
    // cond and switch commands ensure by setting it themselves.
    if (node->opcode == kScenarioCond) {
      if (WalkScenarioCommands(static_cast<ScenarioCondCommand*>(node)->body, counter, visit)) return true;
    } else if (node->opcode == kScenarioSwitch) {
      for (const auto& entry : static_cast<ScenarioSwitchCommand*>(node)->entries) {
        if (WalkScenarioCommands(entry.body, counter, visit)) return true;
      }
    }
  }
  return false;
}

int32_t CountScenarioCommands(ScenarioCommand* first) {
  int32_t counter = 0;
  auto none = [](ScenarioCommand*, int32_t) { return false; };
  WalkScenarioCommands(first, counter, none);
  return counter;
}

// A command's index for scenario_pos: a null command, or one outside the tree, is written as
// the node count, which reads back as null.
int32_t PositionIndex(ScenarioCommand* first, const ScenarioCommand* command) {
  // With the five nodes of a small tree numbered 0 to 4, a null command is written as 5. Null is
  // an ordinary state: it means the current list has run out, and RunScenario will pop the return
  // stack or end the script.
  int32_t counter = 0;
  if (command != nullptr && GetScenarioCommandIndex(first, command, counter)) return counter;
  return CountScenarioCommands(first);
}

// ---------------------------------------------------------------- the program's actions

class ProgramScenarioActions final : public ScenarioActions {
 public:
  // The qualified name reaches the free function of the namespace; without it the method would
  // call itself forever.
  void UnloadMission() override { ::kvz::UnloadMission(); }
  void PlayVideo(const char* path) override {
    GetGameState().appMode = AppMode::CutScene;
    Sound().FadeOutMusic(2.0f);
    Sound().VideoSetStretch(GetGameOptions().videoSize ? 1 : 0);
    Sound().VideoOpen(path);
  }
  void StartMission(const char* scenario, const char* mission) override {
    FreshStartFlag() = 1;
    Net().ResetSession();
    Net().LoadMissionGame(scenario, mission, nullptr);
  }
  void SetString(const char* name) override { SetScenarioString(name); }
  void SelectSkin(const char* name) override { Ui().SelectSkin(name); }
  void EndScript() override {
    ::kvz::UnloadMission();
    ScreenService().RestartMenuScene();
    GetGameState().appMode = AppMode::MainMenu;
    Ui().ShowMainMenu();
    Ui().ShowPointer(true);
  }
};

using ActionsSeam = ServiceSeam<ScenarioActions, &ProgramImplementation<ProgramScenarioActions>>;

ScenarioActions& Actions() { return ActionsSeam::Get(); }

// Compares without regard to case and returns the first match, so of two scenarios with the same
// name the later one cannot be reached. The result points into the game state's table and is not
// the caller's to delete.
Scenario* FindScenario(std::string_view name) {
  ScenarioState& runtime = GetGameState().scenario;
  for (int32_t i = 0; i < runtime.scenarioCount && runtime.scenarios != nullptr; ++i) {
    Scenario* scenario = runtime.scenarios[i];
    if (scenario != nullptr && platform::EqualsI(scenario->name, name)) return scenario;
  }
  return nullptr;
}

// A scenario_pos number as the file's reader takes it: (value + 0.4) truncated; -1 for one
// that is negative or too large to be an index.
int32_t PositionValue(const DefToken& token) {
  // The 0.4 absorbs small rounding errors: 7 becomes 7.4 and 6.99 becomes 7.39, both read as 7,
  // while -1 becomes -0.6 and is refused. The range test has to come before the cast, since
  // converting a float that does not fit an int32_t is undefined.
  const float value = token.AsFloat() + 0.4f;
  if (!std::isfinite(value) || value < 0.0f || value > 1.0e9f) return -1;
  return static_cast<int32_t>(value);
}

}  // namespace

ScenarioCondition* ParseScenarioConditionInFront(const DefToken* tokens, int32_t count, ScenarioCondition* front) {
  ScenarioCondition* chain = ParseScenarioCondition(tokens, count);
  if (chain == nullptr) return front;
  // Linking the two chains makes them one: deleting the returned head also deletes the items of
  // `front`, so the caller must not keep `front` as a separate owner.
  ScenarioCondition* tail = chain;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = front;
  return chain;
}

// ---------------------------------------------------------------- conditions

ScenarioCondition* ParseScenarioCondition(const DefToken* tokens, int32_t count) {
  ScenarioCondition* first = nullptr;
  ScenarioCondition** tail = &first;
  // Frees the items already linked. The item in hand is not in the chain yet, so each failing
  // branch deletes it before calling this.
  auto fail = [&first]() -> ScenarioCondition* {
    DeleteScenarioConditions(first);
    return nullptr;
  };
  for (int32_t i = 0; tokens != nullptr && i < count; ++i) {
    const DefToken& token = tokens[i];
    auto* item = new ScenarioCondition;
    if (token.kind == kDefStr) {
      item->kind = ScenarioCondition::kFlagSet;
      item->names[0] = token.Text();
      item->nameCount = 1;
    } else if (token.kind == kDefOr) {
      item->kind = ScenarioCondition::kAnyOf;
      bool closed = false;
      // For or("a", "b") with the "or" at 0, the names are at 2 and 4 and the closing parenthesis
      // at 5. `i` goes to 2, then 4, then 5, and the loop's own increment moves past the
      // parenthesis. A missing parenthesis, an empty list, a trailing comma or a ninth name leaves
      // `closed` false and rejects the whole chain.
      if (IsToken(tokens, count, i + 1, kDefParenOpen)) {
        i += 2;
        while (i + 1 < count && tokens[i].kind == kDefStr &&
               (tokens[i + 1].kind == kDefComma || tokens[i + 1].kind == kDefParenClose) &&
               item->nameCount < ScenarioCondition::kMaxNames) {
          item->names[item->nameCount++] = tokens[i].Text();
          if (tokens[i + 1].kind == kDefParenClose) {
            closed = true;
            ++i;
            break;
          }
          i += 2;
        }
      }
      if (!closed) {
        delete item;
        return fail();
      }
    } else if (token.kind == kDefNot || token.kind == kDefRnd) {
      const bool isNot = token.kind == kDefNot;
      // Both forms take exactly four tokens, such as not ( "a" ), and IsToken also answers false
      // past the end, so a list cut short is rejected without reading beyond it.
      if (!IsToken(tokens, count, i + 1, kDefParenOpen) || !IsToken(tokens, count, i + 2, isNot ? kDefStr : kDefNum) ||
          !IsToken(tokens, count, i + 3, kDefParenClose)) {
        delete item;
        return fail();
      }
      if (isNot) {
        item->kind = ScenarioCondition::kFlagClear;
        item->names[0] = tokens[i + 2].Text();
        item->nameCount = 1;
      } else {
        item->kind = ScenarioCondition::kRandom;
        item->probability = tokens[i + 2].AsFloat();
      }
      // Stops on the closing parenthesis, which the loop's increment then passes.
      i += 3;
    } else {
      // Other tokens, such as the commas between items, are skipped and do not make the list
      // malformed. A list of nothing else yields null, the same answer as an error.
      delete item;
      continue;
    }
    *tail = item;
    tail = &item->next;
  }
  return first;
}

void DeleteScenarioConditions(ScenarioCondition* chain) {
  while (chain != nullptr) {
    // `next` is read before the delete because it lives in the item being freed.
    ScenarioCondition* next = chain->next;
    delete chain;
    chain = next;
  }
}

bool EvaluateScenarioCondition(const ScenarioCondition* chain) {
  // The items are joined by "and" and tested in order. The first that fails ends the test, so a
  // random item behind it draws no number, and the order of items affects the generator's
  // sequence.
  for (const ScenarioCondition* item = chain; item != nullptr; item = item->next) {
    bool holds = false;
    switch (item->kind) {
      case ScenarioCondition::kFlagSet:
        holds = IsScenarioStringSet(item->names[0].c_str());
        break;
      case ScenarioCondition::kAnyOf:
        for (int32_t n = 0; n < item->nameCount && !holds; ++n) holds = IsScenarioStringSet(item->names[n].c_str());
        break;
      case ScenarioCondition::kFlagClear:
        holds = !IsScenarioStringSet(item->names[0].c_str());
        break;
      case ScenarioCondition::kRandom:
        // A probability of 0 or less fails before Rand is called and so uses up no draw. With 0.5
        // about half of the draws give a smaller ratio.
        holds = item->probability > 0.0f &&
                static_cast<float>(platform::Rand()) / static_cast<float>(platform::kRandMax) < item->probability;
        break;
      default:
        break;
    }
    if (!holds) return false;
  }
  return true;
}

// ---------------------------------------------------------------- command nodes

ScenarioCondCommand::~ScenarioCondCommand() {
  // The node deletes what hangs below it but not its `next`; siblings belong to whoever holds the
  // head of the list. Recursion therefore grows with nesting, not with the length of a script.
  DeleteScenarioConditions(condition);
  DeleteScenarioCommands(body);
}

ScenarioSwitchCommand::~ScenarioSwitchCommand() {
  // Entry has no destructor, so clearing the vector alone would lose the conditions and bodies it
  // points to.
  for (Entry& entry : entries) {
    DeleteScenarioConditions(entry.condition);
    DeleteScenarioCommands(entry.body);
  }
}

ScenarioCommand* ParseScenarioBlock(const DefBlock& block) {
  ScenarioCommand* first = nullptr;
  return ParseCommandList(block, 0, first) ? first : nullptr;
}

void DeleteScenarioCommands(ScenarioCommand* first) {
  while (first != nullptr) {
    ScenarioCommand* next = first->next;
    delete first;
    first = next;
  }
}

bool GetScenarioCommandIndex(const ScenarioCommand* first, const ScenarioCommand* command, int32_t& counter) {
  auto found = [command](ScenarioCommand* node, int32_t) { return node == command; };
  // The cast only lets the const caller share the walk, since this visitor compares pointers and
  // changes nothing. The walk returns before counting the found node, which is why `counter` is
  // left at its index.
  return WalkScenarioCommands(const_cast<ScenarioCommand*>(first), counter, found);
}

ScenarioCommand* FindScenarioCommandByIndex(ScenarioCommand* first, int32_t index) {
  ScenarioCommand* result = nullptr;
  auto at = [index, &result](ScenarioCommand* node, int32_t i) {
    if (i != index) return false;
    result = node;
    return true;
  };
  int32_t counter = 0;
  // A negative index or one past the last node matches nothing and gives null after a full walk.
  // That is how the node count written for a null command reads back as null.
  WalkScenarioCommands(first, counter, at);
  return result;
}

// ---------------------------------------------------------------- the interpreter

void SetScenarioActions(ScenarioActions* actions) { ActionsSeam::Install(actions); }

std::string CurrentScenarioName() {
  const Scenario* current = GetGameState().scenario.current;
  return current != nullptr ? current->name : std::string();
}

int SelectScenario(const char* name, bool runNow) {
  // Comes before the lookup, so the mission is unloaded even when the name turns out to be
  // unknown. In that case the current scenario and its position stay as they were.
  Actions().UnloadMission();
  Scenario* scenario = FindScenario(name != nullptr ? name : "");
  if (scenario == nullptr) return -1;
  ScenarioState& runtime = GetGameState().scenario;
  runtime.current = scenario;
  runtime.command = scenario->commands;
  // A fresh selection keeps no return points of a scenario left inside a body.
  runtime.depth = 0;
  // `exec` asks the tick to run the script. `runNow` does not look at it: RunScenario is then
  // called directly, in a network game too.
  runtime.exec = NetworkGameFlag() == 0;
  if (runNow) RunScenario();
  return 0;
}

bool SelectMissionScenario(const char* name) {
  if (SelectScenario(name, false) != 0) return false;
  // SelectScenario has just turned `exec` on outside a network game. Left on, the next tick would
  // run the script from its first command while the mission is starting.
  GetGameState().scenario.exec = false;
  return true;
}

void RunScenario() {
  ScenarioState& runtime = GetGameState().scenario;
  // A scenario without commands stops here and does not reach EndScript, so the main menu is not
  // brought up for it.
  if (runtime.current == nullptr || runtime.current->commands == nullptr) {
    runtime.exec = false;
    return;
  }
  for (;;) {
    // A return point can itself be null, when the cond or switch was the last command of its list,
    // so one pass may unwind several levels. With two such bodies nested, `depth` goes from 2 to 0
    // and only then does the script end.
    while (runtime.command == nullptr) {
      if (runtime.depth > 0) {
        --runtime.depth;
        runtime.command = runtime.returnStack[runtime.depth];
        continue;
      }
      Actions().EndScript();
      runtime.exec = false;
      return;
    }
    const ScenarioCommand* command = runtime.command;
    // Moves on before the command is interpreted. A body that is entered stores this pointer as
    // its return point, and a play or map that yields resumes after itself. Done afterwards, a
    // cond would return to itself and be evaluated again.
    runtime.command = command->next;
    // On a yield the position is kept and only `exec` is cleared; the script goes on when `exec`
    // is set again or RunScenario is called.
    if (!InterpretScenarioCommand(command)) {
      runtime.exec = false;
      return;
    }
  }
}

std::string ScenarioVideoPath(std::string_view name, std::string_view cdPath) {
  std::string path = "data\\cutscenes\\" + std::string(name) + ".bik";
  if (FileSystem().Exists(path) || cdPath.empty()) return path;
  const bool slash = cdPath.back() == '\\';
  return std::string(cdPath) + (slash ? "" : "\\") + "cutscenes\\" + std::string(name) + ".bik";
}

bool InterpretScenarioCommand(const ScenarioCommand* command) {
  ScenarioState& runtime = GetGameState().scenario;
  // Enters a body: the command after the cond or switch is its return point.
  auto enter = [&runtime](ScenarioCommand* body) {
    if (runtime.depth >= kScenarioReturnStackSize) {
      // Only a tree built past the parser's nesting check gets here.
      LogGeneral("InterpretScenarioCommand(): return stack full, the scenario stops\n");
      runtime.depth = 0;
      runtime.command = nullptr;
      runtime.current = nullptr;
      return false;
    }
    // Relies on RunScenario having already advanced `runtime.command`; a caller that interprets a
    // command directly has to do the same, or the body returns to the wrong place.
    runtime.returnStack[runtime.depth++] = runtime.command;
    runtime.command = body;
    return true;
  };
  switch (command->opcode) {
    case kScenarioPlay: {
      const auto& text = static_cast<const ScenarioTextCommand*>(command)->text;
      Actions().PlayVideo(ScenarioVideoPath(text, ReadCdPath()).c_str());
      return false;
    }
    case kScenarioCond: {
      const auto* cond = static_cast<const ScenarioCondCommand*>(command);
      if (EvaluateScenarioCondition(cond->condition)) return enter(cond->body);
      return true;
    }
    case kScenarioSwitch:
      // Only the first entry that holds is entered. The default's null condition holds at all
      // times, so it catches what the cases let through; without a default the script simply goes
      // on after the switch.
      for (const auto& entry : static_cast<const ScenarioSwitchCommand*>(command)->entries) {
        if (EvaluateScenarioCondition(entry.condition)) return enter(entry.body);
      }
      return true;
    case kScenarioMap: {
      const std::string scenario = runtime.current != nullptr ? runtime.current->name : std::string();
      Actions().StartMission(scenario.c_str(), static_cast<const ScenarioTextCommand*>(command)->text.c_str());
      // Yields, so the commands after the map wait until the script is run again.
      return false;
    }
    case kScenarioSet:
      Actions().SetString(static_cast<const ScenarioTextCommand*>(command)->text.c_str());
      return true;
    case kScenarioSetSkin:
      Actions().SelectSkin(static_cast<const ScenarioTextCommand*>(command)->text.c_str());
      return true;
    default:
      // An unknown opcode is logged and passed over; the script goes on with the next command.
      LogGeneral("InterpretScenarioCommand(): invalid opcode\n");
      return true;
  }
}

// ---------------------------------------------------------------- scenario_pos

std::string ScenarioPosText() {
  const ScenarioState& runtime = GetGameState().scenario;
  if (runtime.current == nullptr) return {};
  ScenarioCommand* first = runtime.current->commands;
  DefWriter out;
  out.Raw("state {\n");
  out.Command("scenario").Str(runtime.current->name).End();
  out.Command("cur_command").Int(PositionIndex(first, runtime.command)).End();
  out.Raw("\tstack");
  // Written from the outermost return point to the innermost, the order in which the loader fills
  // the stack again. With no body entered the line has no values and reads back as depth 0.
  for (int32_t i = 0; i < runtime.depth && i < kScenarioReturnStackSize; ++i) {
    out.Raw(" " + std::to_string(PositionIndex(first, runtime.returnStack[i])) + "\n");
  }
  out.Raw(";\n");
  out.Command("exec").Int(runtime.exec ? 1 : 0).End();
  out.Raw("\tstrings");
  for (const std::string& name : runtime.strings) out.Str(name);
  out.Raw(";\n}");
  return out.Take();
}

int SaveScenarioPos(const char* path) {
  if (GetGameState().scenario.current == nullptr) return 0;
  DefWriter out;
  out.Raw(ScenarioPosText());
  return out.Save(path != nullptr ? path : "") ? 0 : -1;
}

namespace {

// Runs before a file or text is read, so any failure afterwards leaves no current scenario.
// Emptying `strings` matters as well, because the load adds names to the list and would otherwise
// mix them with those of the running game. `exec` is not touched.
void ClearScenarioPosition() {
  ScenarioState& runtime = GetGameState().scenario;
  runtime.current = nullptr;
  runtime.command = nullptr;
  runtime.depth = 0;
  runtime.strings.clear();
}

// Whether a read scenario_pos (`loaded` the reader's result) can be applied: 0, -2 invalid (an
// unreadable file, an unknown scenario, a bad stack or cur_command) or -3 not one block, the
// reason into `fault` (": " and the reader's error for an unreadable file) and the scenario it
// names into `scenario`. Everything is checked before anything is applied, so an invalid file
// leaves nothing behind, and the check of a slot before a load answers as the load will.
int ScenarioPosFault(DefReader& reader, int loaded, Scenario*& scenario, std::string& fault) {
  scenario = nullptr;
  if (loaded != 0 || reader.Validate() != 0) {
    fault = std::string(": ") + reader.GetErrorText();
    return -2;
  }
  if (reader.GetBlockCount() != 1) {
    fault = " has " + std::to_string(reader.GetBlockCount()) + " blocks instead of one";
    return -3;
  }
  const DefBlock& block = *reader.GetBlock(0);
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    // With several scenario lines the last one decides, and an unknown name there resets the
    // result to null even if an earlier line was valid.
    if (node->KeywordIndex() == defkw::script_state::kScenario) scenario = FindScenario(node->Param(0).Text());
  }
  // The reason is stored before each test so that the test can simply return; it is cleared at the
  // end once all have passed.
  fault = " names no known scenario";
  if (scenario == nullptr) return -2;
  // Every stack line is checked, not only the last: the load applies each in turn, and a longer
  // one before the last would be written past the end of the return stack.
  fault = " has an invalid stack";
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand() || node->KeywordIndex() != defkw::script_state::kStack) continue;
    // The count is tested first, so a line of 17 values is refused without looking at them. An
    // index beyond the tree is accepted, as it stands for a null return point.
    bool valid = node->paramCount <= kScenarioReturnStackSize;
    for (int32_t i = 0; valid && i < node->paramCount; ++i) valid = PositionValue(node->Param(i)) >= 0;
    if (!valid) return -2;
  }
  fault = " has an invalid cur_command";
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand() || node->KeywordIndex() != defkw::script_state::kCurCommand) continue;
    // A file without a cur_command line passes too; the command then stays null from
    // ClearScenarioPosition.
    if (PositionValue(node->Param(0)) < 0) return -2;
  }
  fault.clear();
  return 0;
}

// The position of a scenario_pos file the reader has read (`loaded` its result); `path` names it
// in the log.
int ApplyScenarioPos(DefReader& reader, int loaded, const char* path) {
  ScenarioState& runtime = GetGameState().scenario;
  Scenario* scenario = nullptr;
  std::string fault;
  const int refused = ScenarioPosFault(reader, loaded, scenario, fault);
  // A wrong number of blocks is returned without a log line; the other refusals are logged with
  // their reason.
  if (refused == -3) return refused;
  if (refused != 0) {
    LogGeneral("LoadScenarioPos: %s%s\n", path, fault.c_str());
    return refused;
  }
  const DefBlock& block = *reader.GetBlock(0);
  runtime.current = scenario;
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    switch (node->KeywordIndex()) {
      case defkw::script_state::kCurCommand:
        runtime.command = FindScenarioCommandByIndex(scenario->commands, PositionValue(node->Param(0)));
        break;
      case defkw::script_state::kStack:
        // The depth and the writes below have no bounds check of their own. They depend on
        // ScenarioPosFault having refused any stack line longer than the return stack.
        runtime.depth = node->paramCount;
        for (int32_t i = 0; i < node->paramCount; ++i) {
          runtime.returnStack[i] = FindScenarioCommandByIndex(scenario->commands, PositionValue(node->Param(i)));
        }
        break;
      case defkw::script_state::kExec:
        // (value + 0.4) truncated is not 0.
        runtime.exec = std::fabs(node->Param(0).AsFloat() + 0.4f) >= 1.0f;
        break;
      case defkw::script_state::kStrings:
        for (int32_t i = 0; i < node->paramCount; ++i) runtime.strings.emplace_front(node->Param(i).Text());
        break;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

int LoadScenarioPos(const char* path) {
  ClearScenarioPosition();
  const std::string file = path != nullptr ? path : "";
  DefReader reader;
  reader.SetScriptStateGrammar();
  const int loaded = reader.Load(file);
  // Separates a file that is not there from one that is there but cannot be parsed. The second
  // goes on to ApplyScenarioPos, which logs the reader's error and answers -2.
  if (loaded == -2 || (loaded == -1 && !FileSystem().Exists(file))) return -1;
  return ApplyScenarioPos(reader, loaded, file.c_str());
}

std::string CheckScenarioPosText(std::string_view text, std::string& scenarioName) {
  DefReader reader;
  reader.SetScriptStateGrammar();
  const int loaded = reader.LoadText(text);
  Scenario* scenario = nullptr;
  std::string fault;
  // The reasons start with a colon or blank so that they can follow a path in the log; standing
  // alone, " has an invalid stack" becomes "has an invalid stack". On a refusal `scenarioName` is
  // left unchanged, and the running scenario's position is not touched in either case.
  if (ScenarioPosFault(reader, loaded, scenario, fault) != 0) return fault.substr(fault.find_first_not_of(": "));
  scenarioName = scenario->name;
  return {};
}

int LoadScenarioPosText(std::string_view text) {
  ClearScenarioPosition();
  DefReader reader;
  reader.SetScriptStateGrammar();
  const int loaded = reader.LoadText(text);
  return ApplyScenarioPos(reader, loaded, "(text)");
}

}  // namespace kvz
