// Saving into save\work and a slot, the slot kept whole when anything fails, the stale object
// files of players without entities, the work files of a won mission, the slot check and the
// load request; TaiSave and generic_data.
#include "mission/save_game.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "datakit/chunk_writer.h"
#include "datakit/mission_writer.h"
#include "entities/template_loading.h"
#include "mission/briefing_player.h"
#include "mission/mission_fixture.h"
#include "mission/mission_files.h"
#include "mission/object_files.h"
#include "platform/sys.h"
#include "support/fake_game_clock.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

namespace fs = std::filesystem;

class SaveGameTest : public test::MissionTest {
 public:
  SaveGameTest() {
    camp_.name = "Camp";
    GameStateStruct& game = GetGameState();
    game.scenario.current = &camp_;
    game.missionName = "m1";
    game.Player(0)->isleFolder = "data\\isles\\north";
    CreateUnitPool() = 123.0f;
    GetGoalList().Add("g1");
    GetGoalList().SetDone(GetGoalList().Add("g2"), 1);
    game.aiEventSwitch = 1;
    game.aiEventValues[0] = 10;
    game.aiEventValues[1] = 20;
    game.aiEventValues[2] = 30;
  }
  ~SaveGameTest() override {
    GetGameState().scenario.current = nullptr;
    GetBriefingPlayer().Clear();
  }

  // The files of a folder with their contents.
  std::map<std::string, std::string> Folder(const std::string& gamePath) {
    std::map<std::string, std::string> files;
    std::string relative = gamePath;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    const fs::path host = fs::path(log_.dir().path()) / relative;
    if (!fs::exists(host)) return files;
    for (const auto& e : fs::directory_iterator(host)) {
      if (e.is_regular_file()) files[e.path().filename().string()] = Read(gamePath + "\\" + e.path().filename().string());
    }
    return files;
  }
  // An earlier save in the slot.
  void OldSlot() {
    datakit::SaveFolderFiles old;
    old.scenario = "Old";
    old.mission = "m0";
    old.pool = 5.0f;
    old.taiSave = datakit::SaveFolderFiles::Marker{};
    ASSERT_TRUE(datakit::WriteSaveFolder(log_.dir().path(), "save\\save0001", old));
    Write("save\\save0001\\name", "Old (1.2 / 3:04)");
    before_ = Folder("save\\save0001");
  }

  Scenario camp_;  // the current scenario
  test::FakeGameClock clock_;
  std::map<std::string, std::string> before_;
};

TEST_F(SaveGameTest, ASaveIntoASlotWritesEveryFileThenCopiesAndNamesTheSlot) {
  OldSlot();
  EXPECT_EQ(SaveGame("save\\save0001", false), kSaveGameOk);
  const auto slot = Folder("save\\save0001");
  EXPECT_EQ(slot, Folder("save\\work"));  // the slot's old name file is gone with the rest
  EXPECT_EQ(slot.at("generic_data"), "Camp\nm1\n123.000000\n");
  EXPECT_EQ(slot.at("goals.def"), "resource {\n\tadd_goal \"g1\" 0;\n\tadd_goal \"g2\" 1;\n}");
  EXPECT_EQ(slot.at("state.bin").size(), 32u);
  EXPECT_EQ(slot.at("TaiSave"), "1 10 20 30");
  EXPECT_EQ(slot.at("game_data.def").rfind("#\n# File generated with fast script technology. Do not edit.\n#\n\n"
                                           "resource {\n\tgame_time ",
                                           0),
            0u);
  // An ordinary save writes the object files of every player, also of those without entities.
  for (const char* file : {"north.p00", "no_isle.p00", "north.p12", "no_isle.p12"}) EXPECT_TRUE(slot.count(file)) << file;
  EXPECT_TRUE(slot.count("user_paths"));
  EXPECT_EQ(ui_.slotNames, (std::vector<std::string>{"save\\save0001"}));
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Game saved !!!!"}));
}

TEST_F(SaveGameTest, WithoutAScenarioTheFirstLineIsEmpty) {
  GetGameState().scenario.current = nullptr;
  EXPECT_EQ(SaveGame("save\\work", true), kSaveGameOk);
  EXPECT_EQ(Read("save\\work\\generic_data"), "\nm1\n123.000000\n");
  // The carry-over save writes no object file for a player without entities.
  EXPECT_FALSE(Exists("save\\work\\north.p00"));
  EXPECT_FALSE(Exists("save\\work\\no_isle.p00"));
  // Into save\work itself: nothing is copied and no slot is named.
  EXPECT_TRUE(ui_.slotNames.empty());
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Game saved !!!!"}));
}

TEST_F(SaveGameTest, AFailedSaveLeavesTheOldSlotByteForByte) {
  const struct {
    const char* what;
    std::function<void(SaveGameTest&)> arrange;
    int result;
    const char* logged;
  } cases[] = {
      {"generic_data cannot be created",
       [](SaveGameTest& t) { fs::create_directories(t.log_.dir().Path("save/work/generic_data")); },
       kSaveGameWriteFailed, "SaveGame: save\\save0001 not saved: save\\work\\generic_data cannot be written\n"},
      {"a writer fails halfway",
       [](SaveGameTest& t) { fs::create_directories(t.log_.dir().Path("save/work/north.p01")); }, kSaveGameWriteFailed,
       "SaveGame: save\\save0001 not saved: the object files of player 1\n"},
      {"a late writer fails",
       [](SaveGameTest& t) { fs::create_directories(t.log_.dir().Path("save/work/scenario_pos")); },
       kSaveGameWriteFailed, "SaveGame: save\\save0001 not saved: scenario_pos cannot be written\n"},
      {"the copy into the slot fails",
       [](SaveGameTest& t) { fs::create_directories(t.log_.dir().Path("save/save0001/goals.def")); },
       kSaveGameCopyFailed, "SaveGame: save\\save0001 not saved: save\\work could not be put in its place\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(log_.dir().Path("save"));
    OldSlot();
    ui_.messages.clear();
    c.arrange(*this);
    const auto old = Folder("save\\save0001");
    EXPECT_EQ(SaveGame("save\\save0001", false), c.result);
    EXPECT_EQ(Folder("save\\save0001"), old);
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Game not saved !!!!"}));
    EXPECT_TRUE(ui_.slotNames.empty());
    EXPECT_NE(Logged().find(c.logged), std::string::npos);
  }
}

TEST_F(SaveGameTest, NothingIsSavedWithoutAMissionOrAFolder) {
  GetGameState().missionName.clear();
  EXPECT_EQ(SaveGame("save\\save0002", false), kSaveGameNothing);
  GetGameState().missionName = "m1";
  EXPECT_EQ(SaveGame(nullptr, false), kSaveGameNothing);
  EXPECT_FALSE(Exists("save\\save0002"));
  EXPECT_NE(Logged().find("SaveGame: save\\save0002 not saved: no mission is loaded\n"), std::string::npos);
}

// The object files of an earlier save in save\work go before the save: a player whose last entity
// is gone writes an empty file, and the old one would bring its entities back.
TEST_F(SaveGameTest, TheObjectFilesOfAnEarlierSaveDoNotOutliveTheirEntities) {
  Write("save\\work\\north.p03", "object2 \"tank\" 0x30000001 { }\n");
  Write("save\\work\\no_isle.p12", "object2 \"rock\" 0xc0000001 { }\n");
  Write("save\\work\\south.p03", "kept: no isle of this mission");
  Write("save\\work\\units_to_move", "object \"tank\" { }\n");
  EXPECT_EQ(SaveGame("save\\work", false), kSaveGameOk);
  EXPECT_EQ(Read("save\\work\\north.p03").find("tank"), std::string::npos);
  EXPECT_EQ(Read("save\\work\\no_isle.p12").find("rock"), std::string::npos);
  EXPECT_FALSE(Exists("save\\work\\units_to_move"));
  EXPECT_TRUE(Exists("save\\work\\south.p03"));
  EXPECT_TRUE(Exists("save\\work\\north.p00"));
}

TEST_F(SaveGameTest, TheWorkFilesOfAWonMissionAreRemoved) {
  const char* files[] = {"goals.def", "event_flags.def", "event_counts.def", "state.bin", "TaiSave", "game_data.def", "north.p11",
                         "NO_ISLE.P12", "north.p10", "eaibldpl3", "eaipthpl3", "eaipaths3", "eaiitm3",
                         "eaibldpl4", "xcl0808", "user_paths", "scenario_pos", "generic_data"};
  for (int initialise = 0; initialise < 2; ++initialise) {
    for (const char* f : files) Write(std::string("save\\work\\") + f, "x");
    GetGameState().Player(0)->missionFlags = initialise ? static_cast<uint32_t>(kPlayerInitializeGameData) : 0u;
    GetGameState().Player(3)->missionFlags = kPlayerEraseInfrastructure;
    DeleteMissionWorkFiles("save\\work");
    std::vector<std::string> left;
    for (const auto& [name, contents] : Folder("save\\work")) left.push_back(name);
    std::vector<std::string> expected = {"eaibldpl4", "eaiitm3", "generic_data", "north.p10", "scenario_pos",
                                         "user_paths", "xcl0808"};
    if (!initialise) expected.insert(expected.begin() + 2, "game_data.def");
    EXPECT_EQ(left, expected) << initialise;
  }
}

// A name in save\work that a game path reads as several components names another file: the
// clean-up of a won mission deletes the files it found, never what such a name reaches.
TEST_F(SaveGameTest, TheWonMissionCleanUpDeletesOnlyTheFilesItFound) {
  Write("save\\victim.p11", "beside save\\work");
  Write("victim.p12", "in the game folder");
  Write("save\\work\\north.p11", "x");
  const std::string work = log_.dir().path() + "/save/work/";
  for (const char* name : {"..\\victim.p11", "..\\..\\victim.p12"}) std::ofstream(work + name) << "odd";
  DeleteMissionWorkFiles("save\\work");
  EXPECT_FALSE(Exists("save\\work\\north.p11"));
  EXPECT_EQ(Read("save\\victim.p11"), "beside save\\work");
  EXPECT_EQ(Read("victim.p12"), "in the game folder");
}

// ---------------------------------------------------------------- loading

class LoadGameTest : public SaveGameTest {
 public:
  // A slot the check accepts, and a save\work of a running game.
  void GoodSlot() {
    datakit::SaveFolderFiles save;
    save.scenario = "Camp";
    save.mission = "m1";
    save.pool = 77.5f;
    save.state = datakit::SaveFolderFiles::State{};
    save.taiSave = datakit::SaveFolderFiles::Marker{1, {10, 20, 30}};
    save.gameData = datakit::GameDataFile{};
    save.gameData->turn = 4;
    save.goals = datakit::GoalsFile{{{"g1", true}}};
    datakit::ObjectFile objects;
    objects.objects.push_back({"tank", 0x00000005u, {datakit::PositionCmd(10, 0, 20), datakit::HealthCmd(80)}});
    save.objectFiles["north.p00"] = objects;
    save.extraFiles["spawn1"] = "resource {\n\tadd_spawn_unit \"tank\";\n}\n";
    save.extraFiles["scenario_pos"] = "state {\n\tscenario \"Camp\";\n\tcur_command 3;\n\tstack;\n\texec 1;\n\tstrings;\n}";
    save.extraFiles["name"] = "Camp (1.2 / 3:04)";
    save.extraFiles["goals.def.tmp1234"] = "resource {";  // left over by an interrupted write
    ASSERT_TRUE(datakit::WriteSaveFolder(log_.dir().path(), "save\\save0003", save));
    ASSERT_TRUE(datakit::ChunkFileBuilder(64000, 0x10000).Add(64001, std::string(4, '\0')).Write(
        log_.dir().path(), "save\\save0003\\eaiitm0"));
    Write("save\\work\\running.p00", "the running game's");
    work_ = Folder("save\\work");
    // The game's scenarios "Camp" (with the mission m1) and "Other".
    Write("data\\scenarios\\Camp\\m1\\res", "resource {\n}\n");
    for (const char* name : {"Camp", "Other"}) {
      if (catalogue_.size() == 2) break;
      scenarios_.push_back(std::make_unique<Scenario>());
      scenarios_.back()->name = name;
      catalogue_.push_back(scenarios_.back().get());
    }
    GetGameState().scenario.scenarios = catalogue_.data();
    GetGameState().scenario.scenarioCount = static_cast<int32_t>(catalogue_.size());
  }
  ~LoadGameTest() override {
    GetGameState().scenario.scenarios = nullptr;
    GetGameState().scenario.scenarioCount = 0;
  }
  // A file beside the game folder, which no check or load may read.
  std::string Outside() {
    outside_.Write("victim.txt", "not part of any game");
    return outside_.Path("victim.txt");
  }
  // A file under its host name as it stands (a backslash is part of the name).
  void WriteHost(const std::string& relative, const std::string& contents) {
    std::ofstream(log_.dir().path() + "/" + relative, std::ios::binary) << contents;
  }
  std::map<std::string, std::string> work_;
  test::TempDir outside_;
  std::vector<std::unique_ptr<Scenario>> scenarios_;
  std::vector<Scenario*> catalogue_;
};

TEST_F(LoadGameTest, AGoodSlotReplacesSaveWorkAndFilesTheLoad) {
  GoodSlot();
  FreshStartFlag() = 1;
  BriefingCommand wait;  // a briefing plays: the load stops it
  wait.type = kBriefWait;
  wait.p4 = 10.0f;
  GetBriefingPlayer().AddCommand(wait);
  GetBriefingPlayer().Start();
  ASSERT_TRUE(GetBriefingPlayer().IsRunning());
  EXPECT_EQ(LoadGame("save\\save0003"), kLoadGameFiled);
  EXPECT_EQ(Folder("save\\work"), Folder("save\\save0003"));
  const PendingLoadRequest& request = GetGameTickState().pendingLoad;
  EXPECT_EQ(request.flag, 1);
  EXPECT_EQ(request.scenario, "Camp");
  EXPECT_EQ(request.mission, "m1");
  EXPECT_EQ(request.saveFolder, "save\\work");
  EXPECT_FLOAT_EQ(CreateUnitPool(), 77.5f);
  EXPECT_EQ(FreshStartFlag(), 0);
  EXPECT_EQ(ui_.menusForgotten, 1);
  EXPECT_FALSE(GetBriefingPlayer().IsRunning());
}

TEST_F(LoadGameTest, ABadSlotIsRefusedAndSaveWorkStaysAsItWas) {
  const struct {
    const char* what;
    std::function<void(LoadGameTest&)> spoil;
    const char* slot;
    const char* logged;
  } cases[] = {
      {"a truncated object file", [](LoadGameTest& t) { t.Write("save\\save0003\\north.p00", "object2 \"tank\" 0x5 { position 1"); },
       "save\\save0003", "north.p00: syntax error: "},
      {"a state.bin of 20 bytes", [](LoadGameTest& t) { t.Write("save\\save0003\\state.bin", std::string(20, '\0')); },
       "save\\save0003", "state.bin: not 32 bytes of camera values"},
      {"no generic_data", [](LoadGameTest& t) { fs::remove(t.log_.dir().Path("save/save0003/generic_data")); },
       "save\\save0003",
       "generic_data: missing"},
      {"generic_data without a mission", [](LoadGameTest& t) { t.Write("save\\save0003\\generic_data", "Camp\n\n1.0\n"); },
       "save\\save0003", "generic_data: no mission name"},
      {"a mission name leaving its folder",
       [](LoadGameTest& t) { t.Write("save\\save0003\\generic_data", "Camp\n..\\..\\x\n1.0\n"); }, "save\\save0003",
       "a mission name that is no folder name"},
      {"an economy file of another type",
       [](LoadGameTest& t) {
         ASSERT_TRUE(datakit::ChunkFileBuilder(63233, 0x10000).Write(t.log_.dir().path(), "save\\save0003\\eaiitm0"));
       },
       "save\\save0003", "eaiitm0: type 63233 version 0x10000 instead of type 64000 version 0x10000"},
      {"a TaiSave of three numbers", [](LoadGameTest& t) { t.Write("save\\save0003\\TaiSave", "1 2 3"); },
       "save\\save0003", "TaiSave: not four numbers"},
      {"goals.def of two blocks",
       [](LoadGameTest& t) { t.Write("save\\save0003\\goals.def", "resource {\n}\nresource {\n}"); }, "save\\save0003",
       "goals.def: 2 blocks instead of one"},
      {"a spawn-point file that does not parse",
       [](LoadGameTest& t) { t.Write("save\\save0003\\spawn1", "resource { add_spawn_unit; }"); }, "save\\save0003",
       "spawn1: "},
      // Slots that pass the file checks but would not start: the running game stays.
      {"a mission the game has not",
       [](LoadGameTest& t) { t.Write("save\\save0003\\generic_data", "Camp\nm2\n1.0\n"); }, "save\\save0003",
       "generic_data: the mission m2 has no res file in data\\scenarios\\Camp\\m2"},
      {"a mission outside its scenario's folder",
       [](LoadGameTest& t) { t.Write("save\\save0003\\generic_data", "Other\nm1\n1.0\n"); }, "save\\save0003",
       "generic_data: the mission m1 has no res file in data\\scenarios\\Other\\m1"},
      {"a scenario position of no scenario of the game",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\scenario_pos", "state {\n\tscenario \"Gone\";\n\tcur_command 3;\n\tstack;\n}");
       },
       "save\\save0003", "scenario_pos: names no known scenario"},
      {"a scenario position of another scenario",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\scenario_pos", "state {\n\tscenario \"Other\";\n\tcur_command 3;\n\tstack;\n}");
       },
       "save\\save0003", "scenario_pos: names the scenario Other, generic_data Camp"},
      {"a scenario position with seventeen return points",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\scenario_pos",
                 "state {\n\tscenario \"Camp\";\n\tstack 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1;\n}");
       },
       "save\\save0003", "scenario_pos: has an invalid stack"},
      // Folders handed on by other players: what a slot holds must be ordinary files with plain
      // names, and values a game reaches.
      {"a link to a device as a spawn-point file",
       [](LoadGameTest& t) { fs::create_symlink("/dev/zero", t.log_.dir().Path("save/save0003/east_wave")); },
       "save\\save0003", "east_wave: a link, not a file"},
      {"a link under a left-over name",
       [](LoadGameTest& t) { fs::create_symlink("/dev/zero", t.log_.dir().Path("save/save0003/junk.tmp1")); },
       "save\\save0003", "junk.tmp1: a link, not a file"},
      {"a link to a file beside the game folder",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\north.p00", "");
         fs::remove(t.log_.dir().Path("save/save0003/north.p00"));
         fs::create_symlink(t.Outside(), t.log_.dir().Path("save/save0003/north.p00"));
       },
       "save\\save0003", "north.p00: a link, not a file"},
      {"a FIFO",
       [](LoadGameTest& t) { ASSERT_EQ(::mkfifo(t.log_.dir().Path("save/save0003/east_wave").c_str(), 0644), 0); },
       "save\\save0003", "east_wave: a FIFO, not a file"},
      {"a folder where a file belongs",
       [](LoadGameTest& t) { fs::create_directory(t.log_.dir().Path("save/save0003/north.p01")); }, "save\\save0003",
       "north.p01: a folder where a file belongs"},
      {"a name that a game path reads as another file",
       [](LoadGameTest& t) { t.WriteHost("save/save0003/x\\..\\North.p00", "object \"tank\" { }"); }, "save\\save0003",
       "x\\..\\North.p00: a name that is no plain file name"},
      {"a name that climbs out of the game folder",
       [](LoadGameTest& t) { t.WriteHost("save/save0003/..\\..\\..\\victim.p11", "garbage"); }, "save\\save0003",
       "..\\..\\..\\victim.p11: a name that is no plain file name"},
      {"a slot that is a link to a folder",
       [](LoadGameTest& t) {
         fs::rename(t.log_.dir().Path("save/save0003"), t.log_.dir().Path("save/real0003"));
         fs::create_directory_symlink(t.log_.dir().Path("save/real0003"), t.log_.dir().Path("save/save0003"));
       },
       "save\\save0003", "save\\save0003 not loaded: the folder is a link"},
      {"a file larger than any file of a save",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\north.p02", "");
         fs::resize_file(t.log_.dir().Path("save/save0003/north.p02"), 64u << 20);
       },
       "save\\save0003", "north.p02: larger than any file of a save"},
      {"a game time no game reaches",
       [](LoadGameTest& t) { t.Write("save\\save0003\\game_data.def", "resource {\n\tgame_time 1.0 3e38;\n}\n"); },
       "save\\save0003", "game_data.def: line 2: game_time 3e+38 lies outside 0..1e+07"},
      {"a turn no game reaches",
       [](LoadGameTest& t) { t.Write("save\\save0003\\game_data.def", "resource {\n\tturn 0xffffffff;\n}\n"); },
       "save\\save0003", "game_data.def: line 2: turn -1 lies outside 0..1e+07"},
      {"stocks no game reaches",
       [](LoadGameTest& t) { t.Write("save\\save0003\\game_data.def", "resource {\n\tresources_cur 1 2 3 4 5 1e20;\n}\n"); },
       "save\\save0003", "game_data.def: line 2: resources_cur 1e+20 lies outside -1e+09..1e+09"},
      {"an experience pool no game reaches",
       [](LoadGameTest& t) { t.Write("save\\save0003\\generic_data", "Camp\nm1\n1e38\n"); }, "save\\save0003",
       "generic_data: an experience pool outside -1e9..1e9"},
      {"a unit outside the world",
       [](LoadGameTest& t) {
         t.Write("save\\save0003\\north.p00", "object2 \"tank\" 0x5 {\n\tposition 10 40 10;\n\tanim_position 1e9 40 10;\n}\n");
       },
       "save\\save0003", "north.p00: line 3: a float position outside the world"},
      {"an experience no game reaches",
       [](LoadGameTest& t) { t.Write("save\\save0003\\north.p00", "object2 \"tank\" 0x5 {\n\texperience 1e30;\n}\n"); },
       "save\\save0003", "north.p00: line 2: an experience outside 0..1e7"},
      {"more objects than a file may create",
       [](LoadGameTest& t) {
         std::string text;
         for (int i = 0; i <= kMaxObjectsPerFile; ++i) text += "object \"tank\" { }\n";
         t.Write("save\\save0003\\north.p00", text);
       },
       "save\\save0003", "north.p00: 16385 objects, more than the 16384 a file may create"},
      {"save\\work itself", [](LoadGameTest&) {}, "SAVE/Work/", "it is the running game's own folder"},
      {"no such slot", [](LoadGameTest&) {}, "save\\save0009", "the folder cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(log_.dir().Path("save"));
    GoodSlot();
    GetGameTickState() = GameTickState{};
    FreshStartFlag() = 1;
    ui_.messages.clear();
    c.spoil(*this);
    EXPECT_EQ(LoadGame(c.slot), kLoadGameRefused);
    EXPECT_EQ(Folder("save\\work"), work_);
    EXPECT_EQ(GetGameTickState().pendingLoad.flag, 0);
    EXPECT_EQ(FreshStartFlag(), 1);
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Game not loaded !!!!"}));
    EXPECT_NE(Logged().find(c.logged), std::string::npos) << c.logged;
  }
}


// A unit block as the game writes it (every command of an entity's save, with values a game
// reaches), for the largest save the per-file bounds allow.
std::string WrittenUnitBlock(uint32_t id) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "object2 \"tank\" 0x%08x {\n\tprev_time 12345.678900;\n\tservice_energy 100.000000;\n"
                "\tposition 10 40 10;\n\tanim_position 10.000000 40.000000 10.000000;\n\tdirection 128;\n"
                "\thealh 80;\n\tupgrade 0;\n\tdestruction_time_begin 0.000000;\n\tdestruction_time 0.000000;\n"
                "\tis_dead 0;\n\tcon_priority 1.000000;\n\tscrap_resources 0 0 0 0;\n}\n\n",
                id);
  return text;
}

// The largest save the per-file bounds allow (each of the thirteen players' object files of an
// isle at the 16,384 objects a file may hold, as the game writes them) lies within the slot's
// limit and loads.
TEST_F(LoadGameTest, TheLargestSaveThePerFileBoundsAllowLoads) {
  GoodSlot();
  uint64_t objectBytes = 0;
  for (int player = 0; player < kPlayerCount; ++player) {
    std::string text;
    text.reserve(size_t{kMaxObjectsPerFile} * 360);
    for (int i = 0; i < kMaxObjectsPerFile; ++i) text += WrittenUnitBlock(static_cast<uint32_t>(player << 24 | (i + 1)));
    Write("save\\save0003\\" + ObjectFileName("north", player), text);
    objectBytes += text.size();
  }
  // A mission of eleven isles and the objects on none would write twelve such sets.
  EXPECT_LT(objectBytes * 12, kMaxSaveSlotBytes);
  EXPECT_EQ(LoadGame("save\\save0003"), kLoadGameFiled) << Logged();
  EXPECT_EQ(Folder("save\\work"), Folder("save\\save0003"));
}

// Another process swaps a file of the slot between a small one and one of 200 MB while loads
// run: a load either refuses the slot or brings in the small file, never the large one that no
// check read.
TEST_F(LoadGameTest, AFileSwappedWhileTheSlotLoadsIsNeverLoadedUnchecked) {
  GoodSlot();
  const std::string small = "resource {\n\tadd_spawn_unit \"tank\";\n}\n";
  Write("save\\save0003\\east_wave", small);
  // The large one waits beside the slot and takes the small one's place, and back, and so on.
  Write("save\\east_wave.swap", "");
  fs::resize_file(log_.dir().Path("save/east_wave.swap"), 200u << 20);
  const std::string a = log_.dir().Path("save/save0003/east_wave");
  const std::string b = log_.dir().Path("save/east_wave.swap");
  // One swap at some moment of each load (the swapper's own pace), so that loads begin with
  // either file and meet the other one anywhere in their course.
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::thread swapper([&] {
    int seen = 0;
    while (!stop) {
      const int now = started.load();
      if (now == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = now;
      ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  });
  int loaded = 0, refused = 0;
  for (int i = 0; i < 2000 && (i < 40 || loaded == 0 || refused == 0); ++i) {
    ++started;
    const int result = LoadGame("save\\save0003");
    if (result == kLoadGameFiled) {
      ++loaded;
      EXPECT_EQ(Read("save\\work\\east_wave"), small);
    } else {
      ++refused;
      EXPECT_EQ(result, kLoadGameRefused);
    }
    for (const auto& e : fs::directory_iterator(log_.dir().Path("save/work"))) {
      EXPECT_LE(fs::file_size(e.path()), MaxSaveFileBytes()) << e.path();
    }
  }
  stop = true;
  swapper.join();
  // Both happened: the swaps reached the loads, and a load between them went through.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

// ---------------------------------------------------------------- small files

TEST(TaiSaveTest, FourIntegersOrNothing) {
  const struct {
    const char* text;
    bool ok;
    TaiSaveValues values;
  } cases[] = {
      {"1 10 20 30", true, {1, {10, 20, 30}}},
      {"0 -5 0 99999999999\r\n", true, {0, {-5, 0, 2147483647}}},
      {"  1\t2 3 4  ", true, {1, {2, 3, 4}}},
      {"1 2 3", false, {}},
      {"1 2 3 4 5", false, {}},
      {"1 2 x 4", false, {}},
      {"1.5 2 3 4", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    TaiSaveValues v;
    EXPECT_EQ(ParseTaiSave(c.text, v), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(v.flag, c.values.flag) << c.text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.position[i], c.values.position[i]) << c.text;
  }
  EXPECT_EQ(TaiSaveText({1, {-3, 0, 7}}), "1 -3 0 7");
}

TEST_F(SaveGameTest, TaiSaveRestoresTheMarkerAndABadOneLeavesItOff) {
  ASSERT_EQ(SaveTaiSave(), 0);
  GetGameState().aiEventSwitch = 0;
  GetGameState().aiEventValues[1] = 0;
  EXPECT_EQ(LoadTaiSave(), 0);
  EXPECT_EQ(GetGameState().aiEventSwitch, 1);
  EXPECT_EQ(GetGameState().aiEventValues[1], 20);
  Write("save\\work\\TaiSave", "7 1 2");
  EXPECT_EQ(LoadTaiSave(), -1);
  EXPECT_EQ(GetGameState().aiEventSwitch, 0);
  std::remove((log_.dir().path() + "/save/work/TaiSave").c_str());
  GetGameState().aiEventSwitch = 1;
  EXPECT_EQ(LoadTaiSave(), 0);  // none: the marker stays as the mission set it
  EXPECT_EQ(GetGameState().aiEventSwitch, 1);
}

TEST(GenericDataTest, ThreeLinesWithFolderNamesAndANumber) {
  const struct {
    const char* text;
    bool ok;
    const char* scenario;
    const char* mission;
    float pool;
  } cases[] = {
      {"Camp\nm1\n123.000000\n", true, "Camp", "m1", 123.0f},
      {"\nm1\n0.500000\n", true, "", "m1", 0.5f},
      {"Camp\r\nm1\r\n-2\r\n", true, "Camp", "m1", -2.0f},
      {"Camp\nm1\n7", true, "Camp", "m1", 7.0f},
      {"Camp\nm1\n", false, "", "", 0},
      {"Camp\nm1\nlots\n", false, "", "", 0},
      {"Camp\nm1\n1e300\n", false, "", "", 0},
      {"Ca/mp\nm1\n1\n", false, "", "", 0},
      {"Camp\nm\x01\n1\n", false, "", "", 0},
  };
  for (const auto& c : cases) {
    GenericData data;
    EXPECT_EQ(ParseGenericData(c.text, data), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(data.scenario, c.scenario);
    EXPECT_EQ(data.mission, c.mission);
    EXPECT_FLOAT_EQ(data.pool, c.pool);
  }
  EXPECT_EQ(GenericDataText({"", "m", 1.5f}), "\nm\n1.500000\n");
}

TEST_F(SaveGameTest, TheExperiencePoolComesFromTheThirdLineOfSaveWork) {
  CreateUnitPool() = 1.0f;
  LoadExperiencePool();
  EXPECT_FLOAT_EQ(CreateUnitPool(), 1.0f);  // no generic_data
  Write("save\\work\\generic_data", "Camp\nm1\n4567.250000\n");
  LoadExperiencePool();
  EXPECT_FLOAT_EQ(CreateUnitPool(), 4567.25f);
}

TEST_F(SaveGameTest, WholeFilesThroughTheFileSystem) {
  const std::string bytes("a\0b\xff", 4);
  fs::create_directories(log_.dir().Path("data/cursors"));
  ASSERT_TRUE(WriteWholeFile("data\\cursors\\copy.cur", bytes.data(), bytes.size()));
  std::vector<uint8_t> out;
  EXPECT_EQ(ReadWholeFile("data\\cursors\\copy.cur", out), 4);
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
  EXPECT_EQ(ReadWholeFile("data\\cursors\\none.cur", out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadWholeFile("data\\cursors\\copy.cur", out, 2), 2);
}

}  // namespace
}  // namespace kvz
