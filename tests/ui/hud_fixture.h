// What the HUD tests share: the interface fixture with a skin folder of their own (files written
// by the data kit), the HUD colours and message lists at their start, a game clock the test sets,
// and the screen quads of the recorded draws.
#pragma once

#include <string>
#include <vector>

#include "datakit/hud_writer.h"
#include "game/game_state.h"
#include "render/screen_marks.h"
#include "ui/hud_layout.h"
#include "ui/hud_setup.h"
#include "ui/message_list.h"
#include "ui/ui_fixture.h"

namespace kvz::test {

// One textured screen quad as drawn: its corners, texture rectangle and first vertex's colour.
struct DrawnQuad {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
  uint32_t colour = 0;
};

class HudTest : public UiTest {
 protected:
  static constexpr const char* kSkin = "data\\layout\\skins\\test";

  void SetUp() override {
    UiTest::SetUp();
    ResetHudColors();
    ResetMessageLists();
    ResetStatusBarRects();
    Wm().SetSkinDir(kSkin);
    tick_ = 0;
    GetFrameState().StartGameClock(0.0f);
    GetFrameState().ReadFrameClocks();
  }

  void TearDown() override {
    HudPanels& hud = GetHudPanels();
    hud = HudPanels{};
    ResetMessageLists();
    ResetHudColors();
    ResetStatusBarRects();
    UiTest::TearDown();
  }

  // A file of the test skin.
  void WriteSkinFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), std::string(kSkin) + "\\" + name, contents));
  }

  // The game clock (and the tick count every clock reads) at `seconds`.
  void SetGameTime(float seconds) {
    tick_ = static_cast<uint32_t>(seconds * 1000.0f + 0.5f);
    GetFrameState().ReadFrameClocks();
  }

  // The textured quads among the recorded draws since the log was last cleared.
  std::vector<DrawnQuad> TexturedQuads() {
    std::vector<DrawnQuad> quads;
    constexpr uint64_t kTexturedScreenFvf = 0x144;
    for (const auto* call : Calls().Find("DrawPrimitive")) {
      if (call->args.size() < 3 || call->args[1] != kTexturedScreenFvf || call->args[2] != 4) continue;
      auto f = [&](size_t vertex, size_t offset) {
        float v = 0.0f;
        std::memcpy(&v, call->data.data() + vertex * 28 + offset, 4);
        return v;
      };
      DrawnQuad q;
      q.x0 = f(0, 0) + 0.5f;
      q.y0 = f(0, 4) + 0.5f;
      q.x1 = f(2, 0) + 0.5f;
      q.y1 = f(2, 4) + 0.5f;
      q.u0 = f(0, 20);
      q.v0 = f(0, 24);
      q.u1 = f(2, 20);
      q.v1 = f(2, 24);
      std::memcpy(&q.colour, call->data.data() + 16, 4);
      quads.push_back(q);
    }
    return quads;
  }
};

}  // namespace kvz::test
