// Scenario scripts: the def file's command tree and its parse errors, the condition lists, the
// interpreter's trace through cond and switch bodies to the main menu, the video path, the
// selection, and the scenario_pos file with its checks.
#include "mission/scenario_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/def_reader.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/scenario_strings.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

class RecordedActions final : public ScenarioActions {
 public:
  void UnloadMission() override { Trace().push_back("unload"); }
  void PlayVideo(const char* path) override { Trace().push_back(std::string("play ") + path); }
  void StartMission(const char* scenario, const char* mission) override {
    Trace().push_back(std::string("map ") + scenario + " " + mission);
  }
  void SetString(const char* name) override {
    Trace().push_back(std::string("set ") + name);
    SetScenarioString(name);
  }
  void SelectSkin(const char* name) override { Trace().push_back(std::string("set_skin ") + name); }
  void EndScript() override { Trace().push_back("menu"); }
};
RecordedActions kRecorder;

constexpr const char* kCamp =
    "scenario \"Camp\" {\n"
    "  set \"a\";\n"
    "  cond \"a\" not(\"b\") {\n"
    "    play \"c1\";\n"
    "    switch {\n"
    "      default { map \"m9\"; }\n"
    "      case \"a\" { map \"m1\"; }\n"
    "    }\n"
    "  }\n"
    "  map \"m2\";\n"
    "}\n";

class ScenarioScriptTest : public ::testing::Test {
 protected:
  ScenarioScriptTest() {
    // The program's object creation: the template reader's conditions and scenario trees.
    InstallObjectCreation(nullptr);
    SetScenarioActions(&kRecorder);
    Trace().clear();
    GetGameState().scenario.strings.clear();
    NetworkGameFlag() = 0;
  }
  ~ScenarioScriptTest() override {
    FreeScenarioList();
    SetScenarioActions(nullptr);
    ScenarioState& runtime = GetGameState().scenario;
    runtime.strings.clear();
    runtime.command = nullptr;
    runtime.depth = 0;
    runtime.exec = false;
    NetworkGameFlag() = 0;
  }

  // Writes scenario folders (name, def text) and reads the catalogue.
  void Catalogue(const std::vector<std::pair<std::string, std::string>>& scenarios) {
    for (const auto& [folder, def] : scenarios) {
      log_.dir().Write("data/scenarios/" + folder + "/def", def);
      log_.dir().Write("data/scenarios/" + folder + "/res", "resource { icon_texture \"i\" 1; }\n");
    }
    LoadScenarioList("data\\scenarios");
  }
  // Resumes the script after a yield `times` times, as the end of a video or a won mission does.
  static void Resume(int times) {
    for (int i = 0; i < times; ++i) {
      GetGameState().scenario.exec = true;
      RunScenario();
    }
  }
  static ScenarioCommand* Parse(DefReader& reader, const std::string& text) {
    reader.SetScenarioGrammar();
    EXPECT_EQ(reader.LoadText(text), 0) << reader.GetErrorText();
    return ParseScenarioBlock(*reader.GetBlock(0));
  }

  test::LogCapture log_;
};

TEST_F(ScenarioScriptTest, TheScriptRunsThroughItsBodiesAndEndsInTheMainMenu) {
  Catalogue({{"camp", kCamp}});
  ASSERT_EQ(SelectScenario("CAMP", true), 0);
  // The play yields; the video's end resumes the script, the maps yield, the won missions too.
  Resume(3);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"unload", "set a", "play data\\cutscenes\\c1.bik", "map Camp m1",
                                               "map Camp m2", "menu"}));
  EXPECT_FALSE(GetGameState().scenario.exec);
  EXPECT_EQ(GetGameState().scenario.depth, 0);
}

TEST_F(ScenarioScriptTest, ConditionsSkipBodiesAndASwitchWithoutMatchDoesNothing) {
  Catalogue({{"c", "scenario \"C\" { cond \"x\" { set \"never\"; } switch { case or(\"y\", \"z\") { set \"no\"; } }"
                   " cond or(\"q\", \"w\") rnd(1) { set \"yes\"; } set \"end\"; }"}});
  SetScenarioString("w");
  ASSERT_EQ(SelectScenario("C", true), 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"unload", "set yes", "set end", "menu"}));
}

TEST_F(ScenarioScriptTest, ConditionListsByKind) {
  struct Case {
    const char* list;
    bool parses;
    bool holds;  // with "a" set and "b" not
  };
  const Case cases[] = {
      {"\"a\"", true, true},           {"\"b\"", true, false},         {"or(\"b\", \"a\")", true, true},
      {"not(\"b\")", true, true},      {"not(\"a\")", true, false},    {"rnd(0)", true, false},
      {"\"a\" , 5 not(\"b\")", true, true},
      {"or(\"b\" \"a\")", false, false},                                 {"not(5)", false, false},
      {"rnd(\"a\")", false, false},    {"", false, false},
      {"or(\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\")", true, false},
      {"or(\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"a\")", false, false},
  };
  SetScenarioString("a");
  for (const Case& c : cases) {
    DefReader reader;
    reader.SetScenarioGrammar();
    ASSERT_EQ(reader.LoadText(std::string("scenario \"s\" { cond ") + c.list + " { set \"x\"; } }"), 0) << c.list;
    const DefNode* cond = reader.GetBlock(0)->Child(0);
    ScenarioCondition* chain = ParseScenarioCondition(cond->ParamTokens().data(), cond->paramCount);
    EXPECT_EQ(chain != nullptr, c.parses) << c.list;
    if (chain != nullptr) {
      EXPECT_EQ(EvaluateScenarioCondition(chain), c.holds) << c.list;
    }
    DeleteScenarioConditions(chain);
  }
  // rnd(0) never holds, whatever the generator draws.
  DefReader reader;
  ScenarioCommand* tree = Parse(reader, "scenario \"s\" { cond rnd(0) { set \"x\"; } }");
  ASSERT_NE(tree, nullptr);
  const auto* cond = static_cast<const ScenarioCondCommand*>(tree);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(EvaluateScenarioCondition(cond->condition));
  DeleteScenarioCommands(tree);
}

TEST_F(ScenarioScriptTest, TheTemplateReadersConditionsPutTheNewChainInFront) {
  DefReader reader;
  reader.SetScenarioGrammar();
  ASSERT_EQ(reader.LoadText("scenario \"s\" { cond \"a\" not(\"b\") { set \"x\"; } cond or(\"c\") { set \"y\"; } }"), 0);
  const DefNode* first = reader.GetBlock(0)->Child(0);
  const DefNode* second = reader.GetBlock(0)->Child(1);
  ObjectCreationServices& objects = ObjectCreation();
  ScenarioCondition* chain = objects.ParseCondition(first->ParamTokens().data(), first->paramCount, nullptr);
  chain = objects.ParseCondition(second->ParamTokens().data(), second->paramCount, chain);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->kind, ScenarioCondition::kAnyOf);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(chain->next->kind, ScenarioCondition::kFlagSet);
  ASSERT_NE(chain->next->next, nullptr);
  EXPECT_EQ(chain->next->next->kind, ScenarioCondition::kFlagClear);
  // A malformed list hands back the chain it was given.
  const DefToken bad[] = {first->Param(1)};  // a lone "not"
  EXPECT_EQ(objects.ParseCondition(bad, 1, chain), chain);
  objects.FreeCondition(chain);
}

TEST_F(ScenarioScriptTest, ParseErrorsAreLoggedAndGiveNoCommands) {
  struct Case {
    const char* def;
    const char* message;
  };
  std::string deep = "scenario \"s\" {";
  for (int i = 0; i < 17; ++i) deep += " cond \"a\" {";
  deep += " set \"x\";";
  for (int i = 0; i < 17; ++i) deep += " }";
  deep += " }";
  const Case cases[] = {
      {"scenario \"s\" {\n  cond \"a\" { }\n}", "ERROR at 2:3 cond has invalid block\n"},
      {"scenario \"s\" {\n  cond 5 { set \"x\"; }\n}", "ERROR at 2:3 cond has invalid condition\n"},
      {"scenario \"s\" {\n switch {\n  default { map \"a\"; }\n  default { map \"b\"; }\n }\n}",
       "ERROR at 4:3 Switch block can contain only one default block\n"},
      {"scenario \"s\" {\n switch {\n  case { map \"a\"; }\n }\n}", "ERROR at 3:3 case block must contain body and condition\n"},
      {deep.c_str(), "cond and switch blocks are nested deeper than 16 levels\n"},
  };
  for (const Case& c : cases) {
    DefReader reader;
    EXPECT_EQ(Parse(reader, c.def), nullptr) << c.def;
    EXPECT_NE(log_.Read("log.log").find(c.message), std::string::npos) << c.message;
    LogManager().OpenGameLogs();
  }
  // Sixteen levels still fit the return stack.
  std::string fits = "scenario \"s\" {";
  for (int i = 0; i < 16; ++i) fits += " cond \"a\" {";
  fits += " set \"x\";";
  for (int i = 0; i < 16; ++i) fits += " }";
  fits += " }";
  Catalogue({{"deep", fits}});
  SetScenarioString("a");
  ASSERT_EQ(SelectScenario("s", true), 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"unload", "set x", "menu"}));
}

TEST_F(ScenarioScriptTest, TheVideoComesFromTheArchiveOrTheCdFolder) {
  EXPECT_EQ(ScenarioVideoPath("c1", ""), "data\\cutscenes\\c1.bik");
  EXPECT_EQ(ScenarioVideoPath("c1", "D:\\game"), "D:\\game\\cutscenes\\c1.bik");
  EXPECT_EQ(ScenarioVideoPath("c1", "D:\\"), "D:\\cutscenes\\c1.bik");
  log_.dir().Write("data/cutscenes/c1.bik", "video");
  EXPECT_EQ(ScenarioVideoPath("c1", "D:\\game"), "data\\cutscenes\\c1.bik");
}

TEST_F(ScenarioScriptTest, SelectionStartsWithAnEmptyStackAndWaitsInANetworkGame) {
  Catalogue({{"camp", kCamp}});
  ScenarioState& runtime = GetGameState().scenario;
  runtime.depth = 3;
  EXPECT_EQ(SelectScenario("nothing", false), -1);
  ASSERT_EQ(SelectScenario("camp", false), 0);
  EXPECT_EQ(runtime.depth, 0);
  EXPECT_TRUE(runtime.exec);
  EXPECT_EQ(runtime.command, runtime.current->commands);
  NetworkGameFlag() = 1;
  ASSERT_EQ(SelectScenario("camp", false), 0);
  EXPECT_FALSE(runtime.exec);
}

TEST_F(ScenarioScriptTest, APositionInsideTheSwitchBodyRestoresNodeAndStack) {
  Catalogue({{"camp", kCamp}});
  ASSERT_EQ(SelectScenario("camp", true), 0);
  Resume(1);  // past the video, at the map "m1" inside the switch's case
  ScenarioState& runtime = GetGameState().scenario;
  ASSERT_EQ(runtime.depth, 2);
  // Nodes: 0 set, 1 cond, 2 play, 3 switch, 4 map m1 (the case, now first), 5 map m9, 6 map m2.
  // The map m1 was the last of the case body: the current command is null (7, the node count),
  // and so is the switch's return address, the end of the cond body.
  EXPECT_EQ(runtime.command, nullptr);
  EXPECT_EQ(ScenarioPosText(), "state {\n\tscenario \"Camp\";\n\tcur_command 7;\n\tstack 6\n 7\n;\n\texec 0;\n"
                               "\tstrings \"a\";\n}");
  ASSERT_EQ(SaveScenarioPos("pos"), 0);
  ScenarioCommand* const saved[2] = {runtime.returnStack[0], runtime.returnStack[1]};
  ASSERT_EQ(LoadScenarioPos("pos"), 0);
  EXPECT_EQ(runtime.current->name, "Camp");
  EXPECT_EQ(runtime.command, nullptr);
  ASSERT_EQ(runtime.depth, 2);
  EXPECT_EQ(runtime.returnStack[0], saved[0]);
  EXPECT_EQ(runtime.returnStack[1], nullptr);
  EXPECT_TRUE(IsScenarioStringSet("a"));
  // The won mission goes on with map "m2" and ends in the main menu.
  Trace().clear();
  runtime.exec = true;
  RunScenario();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"map Camp m2"}));
}

TEST_F(ScenarioScriptTest, ANodeInsideABodyIsFoundByItsIndex) {
  DefReader reader;
  ScenarioCommand* tree = Parse(reader, kCamp);
  ASSERT_NE(tree, nullptr);
  for (int32_t i = 0; i < 7; ++i) {
    ScenarioCommand* node = FindScenarioCommandByIndex(tree, i);
    ASSERT_NE(node, nullptr) << i;
    int32_t counter = 0;
    EXPECT_TRUE(GetScenarioCommandIndex(tree, node, counter));
    EXPECT_EQ(counter, i);
  }
  EXPECT_EQ(FindScenarioCommandByIndex(tree, 7), nullptr);
  EXPECT_EQ(static_cast<ScenarioTextCommand*>(FindScenarioCommandByIndex(tree, 5))->text, "m9");
  DeleteScenarioCommands(tree);
}

TEST_F(ScenarioScriptTest, InvalidPositionFilesAreRefusedAndResolveNothing) {
  Catalogue({{"camp", kCamp}});
  struct Case {
    const char* text;
    int result;
  };
  std::string seventeen = "state { scenario \"Camp\"; stack";
  for (int i = 0; i < 17; ++i) seventeen += " 1";
  seventeen += "; }";
  // A stack too long or invalid before a valid last one: every stack line is applied in turn.
  std::string longFirst = seventeen.substr(0, seventeen.size() - 2) + " stack 6; }";
  const Case cases[] = {
      {"state { scenario \"Other\"; cur_command 1; exec 1; strings \"a\"; }", -2},
      {"state { scenario \"Camp\"; cur_command 1; stack -2; exec 1; }", -2},
      {"state { scenario \"Camp\"; cur_command -3; exec 1; }", -2},
      {"state { scenario \"Camp\"; stack \"x\"; }", -2},
      {seventeen.c_str(), -2},
      {longFirst.c_str(), -2},
      {"state { scenario \"Camp\"; stack -1; stack 6; }", -2},
      {"state { scenario \"Camp\"; } state { }", -3},
      {"state { scenario \"Camp\"; cur_command 2; stack 6 7; exec 1; strings \"b\" \"a\"; }", 0},
  };
  ScenarioState& runtime = GetGameState().scenario;
  for (const Case& c : cases) {
    ASSERT_EQ(SelectScenario("camp", false), 0);
    log_.dir().Write("pos", c.text);
    EXPECT_EQ(LoadScenarioPos("pos"), c.result) << c.text;
    if (c.result != 0) {
      EXPECT_EQ(runtime.current, nullptr) << c.text;
      EXPECT_EQ(runtime.depth, 0) << c.text;
    }
  }
  EXPECT_EQ(runtime.depth, 2);
  EXPECT_TRUE(runtime.exec);
  EXPECT_EQ(static_cast<ScenarioTextCommand*>(runtime.command)->text, "c1");
  // The strings come back in the reverse order of the file, as a save writes them head first.
  EXPECT_EQ(runtime.strings.front(), "a");
  EXPECT_EQ(LoadScenarioPos("missing"), -1);
}

}  // namespace
}  // namespace kvz
