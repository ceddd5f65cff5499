// The mission frame's own drawing without a world: the paused picture and the end tints.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game_state.h"
#include "render/renderer_fixture.h"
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

}  // namespace
}  // namespace kvz
