// The mission frame's own drawing without a world: the paused picture, the end tints and the
// briefing's slots and fade.
#include <gtest/gtest.h>

#include <cstring>

#include "datakit/briefing_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "render/renderer_fixture.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/game_frame.h"

namespace kvz {
namespace {

class MissionFrameDrawTest : public test::RendererTest {
 protected:
  void TearDown() override {
    GetGameState().paused = false;
    test::RendererTest::TearDown();
  }
  // Screen quads drawn in one colour: each vertex is x, y, z, rhw, colour, u, v.
  int QuadsOfColour(uint32_t colour) {
    int n = 0;
    for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
      if (c->args.size() < 3 || c->args[2] != 4 || c->data.size() != 4 * 28) continue;
      uint32_t first = 0;
      std::memcpy(&first, c->data.data() + 16, 4);
      if (first == colour) ++n;
    }
    return n;
  }
};

TEST_F(MissionFrameDrawTest, APausedFrameIsMultipliedByItsTint) {
  StartRenderer();
  ClearLog();
  DrawMissionFrame();
  EXPECT_EQ(QuadsOfColour(0xFFAA8888u), 0);
  EXPECT_EQ(Log().Count("EndScene"), 1u);

  GetGameState().paused = true;
  ClearLog();
  DrawMissionFrame();
  EXPECT_EQ(QuadsOfColour(0xFFAA8888u), 1);
  EXPECT_EQ(Log().Count("EndScene"), 1u);
}

// The frame runs the briefing: its text slot's box is drawn, and while it fades the whole
// picture is multiplied by the fade colour (black once a fade out of 0 s has run).
TEST_F(MissionFrameDrawTest, TheFrameDrawsTheBriefingsSlotsAndMultipliesThePictureByItsFade) {
  StartRenderer();
  test::NullUi ui;
  test::NullSound sound;
  InstallUi(&ui);
  InstallSound(&sound);
  std::vector<BriefingCommand> steps;
  ASSERT_TRUE(ParseBriefing(datakit::BriefingText({datakit::BriefText(0, 0.0f, 0.0f, 0, 0x336699u, "Briefing"),
                                                   datakit::BriefFade(false, 0.0f), datakit::BriefWait(1.0e6f)}),
                            steps));
  BriefingPlayer& briefing = GetBriefingPlayer();
  briefing.Clear();
  for (const BriefingCommand& step : steps) briefing.AddCommand(step);
  briefing.Start();
  briefing.Update(GetFrameState().GameTime());  // takes the time; the frame runs the steps
  ClearLog();
  DrawMissionFrame();
  EXPECT_EQ(QuadsOfColour(0xFF000000u), 1);
  bool box = false;
  for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
    uint32_t colour = 0;
    if (c->data.size() >= 20) std::memcpy(&colour, c->data.data() + 16, 4);
    box = box || colour == 0x80336699u;
  }
  EXPECT_TRUE(box);
  briefing.Stop();
  ClearLog();
  DrawMissionFrame();
  EXPECT_EQ(QuadsOfColour(0xFF000000u), 0) << "no fade once the briefing stopped";
  briefing.Clear();
  InstallUi(nullptr);
  InstallSound(nullptr);
}

}  // namespace
}  // namespace kvz
