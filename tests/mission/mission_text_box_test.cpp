// The mission text box drawn on the recording back end: its filled quad and its outline in the
// box's colours from (31.5, 31.5), its bottom edge as the top lists read it, and nothing once it
// is hidden.
#include <gtest/gtest.h>

#include "mission/mission_events.h"
#include "render/renderer_fixture.h"

namespace kvz {
namespace {

using test::ReadAt;

class TextBoxDrawTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer();
    ClearLog();
  }
  void TearDown() override {
    GetMissionEvents().Clear();
    RendererTest::TearDown();
  }
};

TEST_F(TextBoxDrawTest, TheBoxIsAQuadAndAnOutlineInItsColours) {
  MissionEventList& events = GetMissionEvents();
  events.SetTextBox("Hold the bridge");
  events.DrawTextBox();
  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_GE(draws.size(), 2u);
  constexpr uint32_t kStride = 20;  // x, y, z, rhw, colour
  const gfx::Call* quad = draws[0];
  EXPECT_EQ(quad->args[0], gfx::kPtTriangleFan);
  EXPECT_EQ(quad->args[2], 4u);
  const gfx::Call* outline = draws[1];
  EXPECT_EQ(outline->args[0], gfx::kPtLineStrip);
  EXPECT_EQ(outline->args[2], 5u);
  for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(ReadAt<uint32_t>(quad->data, v * kStride + 16), 0x8A002800u);
  for (uint32_t v = 0; v < 5; ++v) EXPECT_EQ(ReadAt<uint32_t>(outline->data, v * kStride + 16), 0xFF6ABF6Au);
  EXPECT_EQ(ReadAt<float>(quad->data, 0), 31.5f);
  EXPECT_EQ(ReadAt<float>(quad->data, 4), 31.5f);
  // The outline closes one pixel left of its start.
  EXPECT_EQ(ReadAt<float>(outline->data, 4 * kStride), 30.5f);
  EXPECT_EQ(ReadAt<float>(outline->data, 4 * kStride + 4), 31.5f);
  // The quad's right edge and the outline's agree.
  EXPECT_EQ(ReadAt<float>(quad->data, kStride), ReadAt<float>(outline->data, 2 * kStride));

  // The bottom edge the top lists keep clear of is the box's own.
  EXPECT_EQ(ReadAt<float>(quad->data, 2 * kStride + 4) + 0.5f, events.TextBoxBottom());

  for (const char* hidden : {"-", "", "-anything"}) {
    ClearLog();
    events.SetTextBox(hidden);
    events.DrawTextBox();
    EXPECT_EQ(Log().Count("DrawPrimitive"), 0u) << hidden;
    EXPECT_EQ(events.TextBoxBottom(), 0.0f) << hidden;
  }
}

}  // namespace
}  // namespace kvz
