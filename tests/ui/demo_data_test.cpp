// The demo folder as a player meets it, checked against the program itself: every text key the
// program asks for (the literal keys of its sources, the keys its tables compose, the keys the
// demo's definitions name) has its text in the demo's text files, and every file the demo's
// definitions name loads through the game's own loaders without a missing or refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "entities/entity_class_table.h"
#include "entities/entity_world.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "mission/briefing_player.h"
#include "mission/goal_list.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "ui/hud_texts.h"
#include "demo_fixture.h"
#include "units/infantry_unit.h"
#include "support/build_paths.h"

namespace kvz::test {
namespace {

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadGameFile(const std::string& path) {
  std::string text;
  FileSystem().ReadWholeFile(path, text);
  return text;
}

// Every match of the regex's first group in the text.
void Collect(const std::string& text, const std::regex& pattern, std::set<std::string>& out) {
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    out.insert((*it)[1].str());
  }
}

// What of a source the key patterns below can match: each line without its comment ("//" to the
// line's end), kept where it holds a double quote, with the two lines before it (a look-up's
// name, its dot and its key may stand on three lines). Lines left out are marked by a line of
// their own that no pattern crosses. The patterns then read about a fifth of the sources, which
// took the test 20 s whole (46 s under the sanitizers).
std::string QuotedLines(const std::string& source) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at <= source.size();) {
    const size_t end = std::min(source.find('\n', at), source.size());
    std::string_view line(source.data() + at, end - at);
    const size_t comment = line.find("//");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    lines.push_back(line);
    at = end + 1;
  }
  std::string kept;
  size_t next = 0;  // the first line not yet kept
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('"') == std::string_view::npos) continue;
    const size_t from = std::max(next, i >= 2 ? i - 2 : 0);
    if (from > next) kept += "#\n";
    for (size_t j = from; j <= i; ++j) kept.append(lines[j]).push_back('\n');
    next = i + 1;
  }
  return kept;
}

// The text keys the program's sources ask for with a literal: the first argument of the text
// database's look-ups and of the helpers that look a key up (or show the text of a key), and
// the literals of the key families the interface composes its tables of.
std::set<std::string> SourceKeys() {
  // (A literal that only begins a composed key, "hl" + key, is not a key itself.)
  static const std::regex kLookups(R"re((?:Texts\(\)|\btexts)\s*\.\s*(?:Get|GetIndex|Has)\(\s*"([^"]+)"\s*[,)])re");
  static const std::regex kHelpers(
      R"re((?:^|[^\w.>:])(?:Text|Label|TextIfAny|AddGameMessage|Announce|GiveServiceWarning)\(\s*"([^"]+)"\s*[,)])re");
  static const std::regex kFamilies(
      R"re("((?:ua|hlua|ic2|hlic2|bm|hlbm|bt|war|msg|st|lm|wd|i|tt|par|mi|mis|cht|bl|hlbl|hlbldtab|pw)_[a-z0-9_]+)")re");
  std::set<std::string> keys;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(kvz::test::kSourceDir) + "/src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = QuotedLines(ReadHostFile(entry.path()));
    Collect(text, kLookups, keys);
    Collect(text, kHelpers, keys);
    Collect(text, kFamilies, keys);
  }
  return keys;
}

// The folders of the demo's missions: data\scenarios\<scenario>\<mission> with a mission.def.
std::vector<std::string> MissionFolders() {
  std::vector<std::string> folders;
  PackedFileFind* scenario = nullptr;
  while (FileSystem().FindNextDirectory("data\\scenarios", "*", &scenario)) {
    const std::string s = "data\\scenarios\\" + scenario->currentName;
    PackedFileFind* mission = nullptr;
    while (FileSystem().FindNextDirectory(s, "*", &mission)) {
      const std::string m = s + "\\" + mission->currentName;
      if (FileSystem().Exists(m + "\\mission.def")) folders.push_back(m);
    }
  }
  return folders;
}

class DemoDataTest : public DemoFolderTest {
 protected:
  void SetUp() override {
    DemoFolderTest::SetUp();
    world_.emplace();
    LogManager().OpenGameLogs();
  }
  void TearDown() override {
    GetBriefingPlayer().Clear();
    GetGoalList().Clear();
    world_.reset();
    DemoFolderTest::TearDown();
  }

  // What log.log received (the channels are closed).
  std::string LogText() {
    LogManager().CloseAll();
    return dir_.Exists("logs/log.log") ? dir_.Read("logs/log.log") : std::string();
  }

  std::optional<EntityWorld> world_;
};

TEST_F(DemoDataTest, EveryKeyTheProgramAndTheDemoNameHasItsText) {
  ASSERT_GT(LoadTextDatabase(), 0);
  std::set<std::string> wanted = SourceKeys();
  ASSERT_GT(wanted.size(), 200u);  // the scan finds the program's keys
  // The interface's name tables, each key with its help ("hl" + key), as start-up looks them up.
  auto withHelp = [&wanted](const auto& table) {
    for (const char* key : table) {
      if (key != nullptr && *key != '\0') wanted.insert({key, std::string("hl") + key});
    }
  };
  withHelp(UnitActionNames);
  withHelp(HudIconNames);
  withHelp(BottomBarButtonNames);
  withHelp(ResourceNames);
  // The keys help's pages.
  for (int page = 1; page <= 3; ++page) wanted.insert("keys" + std::to_string(page));

  // The demo's templates: their names, their mouse-over texts, and the help of every unit and
  // building ("ht_" + its name).
  ASSERT_EQ(Prepare(), 0);
  int templates = 0;
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      ++templates;
      if (FindUnitTemplate(t->name, false) == nullptr) continue;
      if (!t->nameKey.empty()) wanted.insert(t->nameKey);
      if (!t->mouseOverKey.empty()) wanted.insert(t->mouseOverKey);
      if (t->category == kCategoryUnit || t->category == kCategoryBuilding) wanted.insert("ht_" + t->name);
    }
  }
  ASSERT_GT(templates, 100);

  // The missions: goal names, briefing texts and the events' text boxes.
  static const std::regex kTextBox(R"re(display_text_box\s+"([^"]+)")re");
  const std::vector<std::string> missions = MissionFolders();
  ASSERT_GE(missions.size(), 2u);
  for (const std::string& folder : missions) {
    LoadGoals(folder, nullptr);
    for (int32_t i = 0; i < GetGoalList().Count(); ++i) {
      if (GetGoalList().Get(i)->name) wanted.insert(*GetGoalList().Get(i)->name);
    }
    LoadBriefing(folder);
    for (int32_t i = 0; i < GetBriefingPlayer().StepCount(); ++i) {
      const BriefingCommand& step = GetBriefingPlayer().Step(i);
      if ((step.type == kBriefText || step.type == kBriefTextLarge) && step.text) wanted.insert(*step.text);
    }
    Collect(ReadGameFile(folder + "\\events"), kTextBox, wanted);
  }

  // The menu: its texts, tooltips and the keys among its list items.
  static const std::regex kMenuStrings(R"re(\b(?:string|caption)\s+"([^"]+)")re");
  static const std::regex kMenuListKeys(R"re(\blist\s+"([a-z][a-z0-9]*_[a-z0-9_]+)")re");
  const std::string menu = ReadGameFile("data\\game\\def");
  ASSERT_FALSE(menu.empty());
  Collect(menu, kMenuStrings, wanted);
  Collect(menu, kMenuListKeys, wanted);

  std::string missing;
  for (const std::string& key : wanted) {
    if (Texts().Has(key) == 0) missing += "  " + key + "\n";
  }
  EXPECT_TRUE(missing.empty()) << "keys without a text in the demo's text files:\n" << missing;
  // Every text reads as English a player understands, not as a stand-in.
  std::string odd;
  for (int32_t i = 0; i < Texts().GetCount(); ++i) {
    const TextEntry* e = Texts().EntryAt(i);
    if (e->text.empty() || e->text == kMissingText || e->text == e->key) odd += "  " + e->key + "\n";
  }
  EXPECT_TRUE(odd.empty()) << "texts that are empty or repeat their key:\n" << odd;
}

TEST_F(DemoDataTest, EveryFileTheDemoNamesLoadsThroughTheGamesLoaders) {
  // The archive holds every path once.
  {
    PackedFileSystem archive;
    std::vector<std::pair<std::string, uint32_t>> repeated;
    ASSERT_EQ(archive.Mount("data\\system.fs", 0, nullptr, &repeated), PackedFileSystem::kMountOk);
    std::string twice;
    for (const auto& [path, count] : repeated) twice += "  " + path + " " + std::to_string(count) + " times\n";
    EXPECT_TRUE(twice.empty()) << "paths the archive holds more than once:\n" << twice;
  }
  ASSERT_GT(LoadTextDatabase(), 0);
  ASSERT_EQ(Prepare(), 0);

  // Every template with its models, animations and textures; the foot soldiers' eight
  // animations; the emplacements' build models, which a Klaywor's deploy shows.
  std::string refused;
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (FindUnitTemplate(t->name, true) != t || t->loadState != kTemplateLoaded) {
        refused += "  template " + t->name + "\n";
        continue;
      }
      const ConstAnim* model = t->stateAnimations.empty() ? nullptr : t->stateAnimations.front();
      if (model == nullptr) continue;
      const int32_t code = t->typeCode;
      const bool infantry = code == 7 || code == 8 || code == 14 || code == 15 || code == 18 || code == 19 ||
                            code == 22 || code == 24 || code == 44;
      if (infantry) {
        const std::string base = InfantryUnit::AnimationBaseName(model->name());
        for (const char* pose : {"_nude1", "_nude2", "_nude3", "_fire1", "_fire2", "_fire3", "_die", "_run"}) {
          const std::string file = base + pose + ".ani";
          if (ConstAnim::get_mission(t->folder.c_str(), file.c_str()) == nullptr) {
            refused += "  animation " + t->folder + "\\" + file + "\n";
          }
        }
      }
      if (code == 20 || code == 25 || code == 29 || code == 32 || code == 34) {
        const std::string build = t->folder + "\\build";
        if (ConstAnim::get_mission(build.c_str(), nullptr) == nullptr) refused += "  build model " + build + "\n";
      }
    }
  }
  // A Klaywor carrying an emplacement (type code 20) deploys the template the game finds for it.
  const UnitTemplate* carried = FindTemplateByTypeCode(20);
  ASSERT_NE(carried, nullptr);
  EXPECT_NE(ConstAnim::get_mission((carried->folder + "\\build").c_str(), nullptr), nullptr) << carried->name;

  // The missions' briefing pictures and the logos their players show.
  static const std::regex kIcon(R"re(add_player_icon\s+\S+\s+"([^"]+)")re");
  for (const std::string& folder : MissionFolders()) {
    LoadBriefing(folder);
    for (int32_t i = 0; i < GetBriefingPlayer().StepCount(); ++i) {
      const BriefingCommand& step = GetBriefingPlayer().Step(i);
      if (step.type != kBriefPicture || !step.text) continue;
      if (crTGet("data\\briefings\\pictures", *step.text, 1) < 0) refused += "  picture " + *step.text + "\n";
    }
    std::set<std::string> icons;
    Collect(ReadGameFile(folder + "\\mission.def"), kIcon, icons);
    for (const std::string& icon : icons) {
      if (crTGet("data\\textures\\logos", icon, 1) < 0) refused += "  logo " + icon + "\n";
    }
  }
  EXPECT_TRUE(refused.empty()) << "files that do not load:\n" << refused;

  // Nothing the loaders read was missing or refused.
  std::string failures;
  std::istringstream log(LogText());
  for (std::string line; std::getline(log, line);) {
    for (const char* word : {"not found", "failed to", "cannot", "Syntax error", "Lexical error", "refused", "invalid",
                             "ERROR", "WARNING"}) {
      if (line.find(word) != std::string::npos) {
        failures += "  " + line + "\n";
        break;
      }
    }
  }
  EXPECT_TRUE(failures.empty()) << "log.log:\n" << failures;
}

// A campaign's later mission starts from the carry-over save of the one before, and reads that
// save's event flags by the events' names: an event of a name the earlier mission had would start
// out done (the second mission's opening text never showed while both were named "opening").
TEST_F(DemoDataTest, TheMissionsOfAScenarioNameTheirEventsApart) {
  static const std::regex kEventName(R"re(\bname\s+"([^"]+)")re");
  std::map<std::string, std::map<std::string, std::string>> byScenario;  // scenario: event: mission
  std::string shared;
  int missions = 0;
  for (const std::string& folder : MissionFolders()) {
    const std::string events = ReadGameFile(folder + "\\events");
    if (events.empty()) continue;
    ++missions;
    const std::string scenario = folder.substr(0, folder.rfind('\\'));
    std::set<std::string> names;
    Collect(events, kEventName, names);
    for (const std::string& name : names) {
      auto [it, added] = byScenario[scenario].emplace(name, folder);
      if (!added) shared += "  " + name + " in " + it->second + " and " + folder + "\n";
    }
  }
  EXPECT_GE(missions, 2);
  EXPECT_TRUE(shared.empty()) << "events of one name in two missions of a scenario:\n" << shared;
}

}  // namespace
}  // namespace kvz::test
