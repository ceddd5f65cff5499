// The demo folder that mkdemo writes is a game folder the engine reads: an archive that mounts,
// archived texts, and a loose file that wins over its archived copy.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/game_constants.h"
#include "mission/briefing_player.h"
#include "mission/goal_list.h"
#include "mission/mission_events.h"
#include "platform/sys.h"
#include "render/jpeg_dib.h"
#include "support/temp_dir.h"
#include "support/build_paths.h"

namespace kvz {
namespace {

// Options are not folders: --help prints the usage, another option or no folder is refused with
// it, and nothing is written.
TEST(MkdemoTest, OptionsAreNoFolders) {
  test::TempDir dir;
  const struct {
    const char* arguments;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0}, {"--force", 2}, {"", 2}, {"a b", 2}};
  for (const auto& c : cases) {
    const std::string command = "cd '" + dir.path() + "' && " + kvz::test::kBinaryDir + "/mkdemo " + c.arguments +
                                " > out.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    EXPECT_NE(dir.Read("out.txt").find("usage: mkdemo DIR"), std::string::npos) << c.arguments;
    EXPECT_TRUE(std::filesystem::remove(dir.path() + "/out.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.arguments << " wrote into the folder";
  }
}

TEST(MkdemoTest, WritesAFolderTheEngineReads) {
  test::TempDir dir;
  std::string command = std::string(kvz::test::kBinaryDir) + "/mkdemo " + dir.path() + "/demo > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  test::ScopedChdir cd(dir.path() + "/demo");

  PackedFileSystem fs;
  ASSERT_EQ(fs.Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  EXPECT_EQ(fs.Exists("data\\texts\\demo.eng"), 1);

  FileSystem().UnmountAll();
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  ResetGameConstants();
  MinimumTurnTime = 0;
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);  // the loose copy, not the archived 90

  ResetTexts();
  LoadTextDatabase();
  EXPECT_STREQ(Texts().Get("DEMO_TITLE"), "Korvane demo");

  // The slide show's two pictures lie loose, one colour and one grey, and decode.
  for (const auto& [name, bits] : {std::pair{"data/slideshow/slide1.jpg", 24}, std::pair{"data/slideshow/slide2.jpg", 8}}) {
    std::string jpeg;
    ASSERT_TRUE(platform::ReadWholeFile(name, jpeg)) << name;
    uint32_t header = 0, total = 0;
    ASSERT_EQ(JpegGetDibSize(reinterpret_cast<const uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()), &header,
                             &total),
              1)
        << name;
    EXPECT_EQ(header, bits == 8 ? 40u + 1024u : 40u) << name;
    EXPECT_EQ(total - header, (bits == 8 ? 640u : 640u * 3) * 480u) << name;
  }

  // The demo mission's briefing: camera moves, texts of the text database, a picture, a wait and
  // fades.
  LoadBriefing("data\\scenarios\\demo\\demo");
  const BriefingPlayer& briefing = GetBriefingPlayer();
  int counts[11] = {};
  for (int32_t i = 0; i < briefing.StepCount(); ++i) {
    const BriefingCommand& step = briefing.Step(i);
    ASSERT_GE(step.type, 0);
    ASSERT_LE(step.type, 10);
    ++counts[step.type];
    if (step.type == kBriefText || step.type == kBriefTextLarge) {
      EXPECT_EQ(Texts().Has(*step.text), 1) << *step.text;
    }
  }
  EXPECT_GE(counts[kBriefCameraMove], 2);
  EXPECT_GE(counts[kBriefText] + counts[kBriefTextLarge], 2);
  EXPECT_GE(counts[kBriefWait], 1);
  EXPECT_GE(counts[kBriefFadeIn], 1);
  EXPECT_GE(counts[kBriefFadeOut], 1);
  // Its map picture lies in the archive, where the briefing's picture step looks for it.
  EXPECT_GE(counts[kBriefPicture], 1);
  EXPECT_EQ(FileSystem().Exists("data\\briefings\\pictures\\demo_isles.tga"), 1);
  float position[3] = {};
  float pitch = 0.0f, yaw = 0.0f;
  EXPECT_TRUE(briefing.GetStartCamera(position, pitch, yaw));
  GetBriefingPlayer().Clear();

  // The campaign's missions keep their word. A turn condition is met when the computer's side
  // starts its turn, with the number of the turn the player has just ended: a goal reached on
  // "turn >= N" says it is held to the end of the player's turn N. The event that reaches the
  // last goal first tells in the text box what a click on the won screen does, and in the last
  // mission that the campaign is over.
  const struct {
    const char* folder;
    bool last;
  } missions[] = {{"data\\scenarios\\demo\\demo", false}, {"data\\scenarios\\demo\\demo2", true}};
  for (const auto& m : missions) {
    SCOPED_TRACE(m.folder);
    ASSERT_EQ(LoadEvents(m.folder), 0);
    LoadGoals(m.folder, "goals.def");
    GoalList& goals = GetGoalList();
    ASSERT_GT(goals.Count(), 0);
    int turnGoals = 0;
    bool wonSaysSo = false;
    for (int32_t e = 0; e < GetMissionEvents().Count(); ++e) {
      const MissionEvent& event = *GetMissionEvents().GetEvent(e);
      int turn = 0;
      bool squareBesideTurn = false;
      for (const auto* list : {&event.activation, &event.start}) {
        for (const auto& c : *list) {
          if (c->kind == kCondTurn && c->numbers[0] == 1.0f) turn = static_cast<int>(c->numbers[1]);
          if (c->kind == kCondUnitsInSquare && list == &event.activation) squareBesideTurn = true;
        }
      }
      // A square tested beside the turn stays met from whenever it first held (a goal "to the end
      // of turn N" then counted units long lost); as a start condition it is tested once the turn
      // has come.
      EXPECT_FALSE(turn > 0 && squareBesideTurn) << "event " << e;
      std::string shown;
      for (const auto& a : event.actions) {
        if (a->kind == kActDisplayTextBox && a->Name() != nullptr) shown = Texts().Get(a->Name());
        if (a->kind != kActGoalReached) continue;
        const Goal* goal = goals.Get(a->words[0]);
        ASSERT_TRUE(goal != nullptr && goal->name.has_value());
        const std::string words = Texts().Get(goal->name->c_str());
        if (turn > 0) {
          ++turnGoals;
          EXPECT_NE(words.find("to the end of your turn " + std::to_string(turn)), std::string::npos) << words;
        }
        if (a->words[0] == goals.Count() - 1) {
          EXPECT_NE(shown.find("Click, or press Esc, to"), std::string::npos) << shown;
          EXPECT_EQ(shown.find("campaign is over") != std::string::npos, m.last) << shown;
          wonSaysSo = true;
        }
      }
    }
    EXPECT_EQ(turnGoals, 1);
    EXPECT_TRUE(wonSaysSo);
  }
  GetMissionEvents().Clear();
  GetGoalList().Clear();

  ResetTexts();
  FileSystem().UnmountAll();
  ResetGameConstants();
}

}  // namespace
}  // namespace kvz
