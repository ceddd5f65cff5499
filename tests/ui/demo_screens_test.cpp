// The demo folder's screen data: its five layout scenes load at start-up with the nodes the
// screens look up, the logos and the menu's logo and notice are there, both cursor sets load
// into all 19 slots, and the credits and the screens' texts read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "demo_fixture.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "ui/cursor.h"
#include "ui/cursor_set.h"
#include "ui/screens/screens.h"

namespace kvz::test {
namespace {

class DemoScreensTest : public DemoFolderTest {
 protected:
  void TearDown() override {
    ResetScreens();
    DemoFolderTest::TearDown();
  }
  int FilledSlots() {
    int n = 0;
    for (int slot = 0; slot < kCursorSlotCount; ++slot) n += Wm().GetCursor(slot) ? 1 : 0;
    return n;
  }
};

TEST_F(DemoScreensTest, ScenesLogosCursorsAndTexts) {
  ASSERT_EQ(GraphInit(), 0);
  const GameStateStruct& state = GetGameState();
  for (int slot = kMenuScene; slot <= kConnectingScene; ++slot) {
    const ConstAnim* scene = state.layoutScenes[slot];
    ASSERT_NE(scene, nullptr) << slot;
    for (const char* node : {"camera", "camera_target", "light"}) EXPECT_GE(scene->find_node(node), 0) << slot << node;
    EXPECT_GT(scene->frame_count(), slot == kMenuScene ? 51 : 1) << slot;  // the menu scene has a loop
  }
  // The statistics scene plays a first part of 121 frames once.
  EXPECT_GT(state.layoutScenes[kStatisticsScene]->frame_count(), 121);
  EXPECT_GE(state.logoTexture, 0);
  EXPECT_GE(state.noticeTexture, 0);

  StartLogoSequence();
  for (const char* logo : {"tessmoor", "ulmbrook", "kvz_1", "kvz_2"}) {
    EXPECT_GE(crTFind("data\\textures\\startup", logo), 0) << logo;
  }
  for (const char* logo : {"kvz_1g", "kvz_2g"}) {
    EXPECT_EQ(FileSystem().Exists(std::string("data\\textures\\startup\\") + logo + ".tga"), 1) << logo;
  }

  ASSERT_EQ(LoadDrawnCursorSet("data\\layout\\cursors\\default"), 0);
  EXPECT_EQ(FilledSlots(), kCursorSlotCount);
  EXPECT_EQ(Wm().GetCursor(4)->FrameCount(), 6);  // the attack cursor pulses
  EXPECT_EQ(Wm().GetCursor(4)->loopFrame, 4);
  for (const char* set : {"default", "system"}) {
    for (bool colour : {true, false}) {
      ASSERT_EQ(LoadHardwareCursorSet(std::string("data\\layout\\cursors\\") + set, colour), 0) << set;
      EXPECT_EQ(FilledSlots(), kCursorSlotCount) << set;
      EXPECT_TRUE(Wm().GetCursor(0)->IsHardware());
    }
  }

  std::string credits;
  ASSERT_EQ(FileSystem().ReadWholeFile("data\\texts\\credits.e", credits), PackedFileSystem::WholeRead::kRead);
  EXPECT_GT(LoadCreditsText(credits.c_str()), 0);
  EXPECT_GT(CreditsLineCount(), 10);

  LoadTextDatabase();
  for (const char* key : {"i_precaching", "i_con_heading", "i_lobbycon", "i_mislost", "i_misaccomp", "st_bottom",
                          "st_tactics", "st_economy", "st_player", "st_created", "st_destroyed", "st_light",
                          "st_heavy", "st_air", "st_water", "st_buildings", "st_static", "st_aldinium", "st_energy",
                          "st_highsteel", "st_iron", "st_steel"}) {
    EXPECT_EQ(Texts().Has(key), 1) << key;
  }
}

}  // namespace
}  // namespace kvz::test
