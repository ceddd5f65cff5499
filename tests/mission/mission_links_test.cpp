// Links in a mission's folders and in the save folders: a path a mission names that is a link (or
// lies in one) is refused by name, an object file that is a link is not read, a save into a slot
// that is a link is refused and a save\work that is a link is replaced, and nothing outside the
// game folder changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mission/mission_files.h"
#include "mission/mission_fixture.h"
#include "mission/save_game.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

namespace fs = std::filesystem;

class MissionLinksTest : public test::MissionTest {
 public:
  MissionLinksTest() {
    outside_.Write("North/player0", "object2 \"tank\" 0x00000001 { }\n");
    outside_.Write("slot/generic_data", "Other\nm9\n1.0\n");
    before_ = Outside();
    GetGameState().missionName = "m1";
    GetGameState().Player(0)->isleFolder = "data\\isles\\north";
  }
  std::vector<std::string> Outside() const { return outside_.Tree(); }
  void Link(const std::string& target, const std::string& relative) {
    fs::create_directories(fs::path(log_.dir().Path(relative)).parent_path());
    fs::create_symlink(outside_.Path(target), log_.dir().Path(relative));
  }

  test::TempDir outside_;
  std::vector<std::string> before_;
};

TEST_F(MissionLinksTest, APathAMissionNamesThatIsALinkIsRefusedByName) {
  Write("data\\isles\\north\\player1", "object2 \"tank\" 0x00000002 { }\n");
  Link("North", "data/isles/north2");
  Link("North/player0", "data/isles/north/player0");
  const struct {
    const char* path;
    bool accepted;
    const char* logged;
  } cases[] = {
      {"data\\isles\\north", true, ""},
      {"data\\isles\\NORTH2", false, "path \"data\\isles\\NORTH2\" refused: data\\isles\\NORTH2 is a link to somewhere else"},
      {"Data\\isles\\north2\\player0", false, "refused: Data\\isles\\north2 is a link to somewhere else"},
      {"data\\isles\\north\\player0", false, "refused: data\\isles\\north\\player0 is a link to somewhere else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckNamedPath(c.path, "LoadResFile", "data\\m\\res", 7), c.accepted);
    const std::string logged = Logged();
    if (c.accepted) {
      EXPECT_EQ(logged.find("refused"), std::string::npos) << logged;
    } else {
      EXPECT_NE(logged.find(std::string("LoadResFile: data\\m\\res line 7: ") + "path \"" + c.path + "\""), std::string::npos)
          << logged;
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
      EXPECT_NE(logged.find("put the folder or file itself there"), std::string::npos) << logged;
    }
  }
  // The object files: the real one is there, the link is not, and the log names it.
  EXPECT_TRUE(MissionFileExists("data\\isles\\north\\player1", "LoadObjects"));
  EXPECT_FALSE(MissionFileExists("data\\isles\\north\\player0", "LoadObjects"));
  EXPECT_NE(Logged().find("LoadObjects: data\\isles\\north\\player0 refused: data\\isles\\north\\player0 is a link"),
            std::string::npos);
  EXPECT_FALSE(MissionFileExists("data\\isles\\north2\\player0", "LoadObjects"));
  EXPECT_NE(Logged().find("LoadObjects: data\\isles\\north2\\player0 refused: data\\isles\\north2 is a link"),
            std::string::npos);
  EXPECT_FALSE(MissionFileExists("data\\isles\\north\\player9", "LoadObjects"));
  EXPECT_EQ(Logged().find("refused"), std::string::npos);
  EXPECT_EQ(Outside(), before_);
}

TEST_F(MissionLinksTest, ASlotThatIsALinkIsNotSavedIntoAndSaveWorkIsMadeAFolder) {
  Link("slot", "save/save0002");
  fs::remove_all(log_.dir().Path("save/work"));
  Link("slot", "save/work");
  EXPECT_EQ(SaveGame("save\\save0002", false), kSaveGameSlotIsLink);
  const std::string logged = Logged();
  EXPECT_NE(logged.find("save\\work is a link to somewhere else: it is replaced by an empty folder"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("SaveGame: save\\save0002 not saved: save\\save0002 is a link to somewhere else"), std::string::npos)
      << logged;
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Game not saved !!!!"}));
  EXPECT_TRUE(fs::is_symlink(log_.dir().Path("save/save0002")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(log_.dir().Path("save/work"))));
  EXPECT_EQ(Outside(), before_);
  // Nor is it loaded: the check refuses it before anything is copied.
  EXPECT_EQ(LoadGame("save\\save0002"), kLoadGameRefused);
  EXPECT_NE(Logged().find("LoadGame: save\\save0002 not loaded: the folder is a link"), std::string::npos);
  // With a folder of its own in its place, the save goes through.
  fs::remove(log_.dir().Path("save/save0002"));
  ui_.messages.clear();
  EXPECT_EQ(SaveGame("save\\save0002", false), kSaveGameOk);
  EXPECT_TRUE(Exists("save\\save0002\\generic_data"));
  EXPECT_EQ(Outside(), before_);
}

}  // namespace
}  // namespace kvz
