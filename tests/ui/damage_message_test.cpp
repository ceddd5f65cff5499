// The messages of hits on the player's units in the column of message icons: each is placed where
// the unit stands and where the shot came from, so that a click on its icon takes the camera
// there.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "ui/event_messages.h"
#include "ui/hud_fixture.h"
#include "ui/hud_setup.h"
#include "ui/icon_button.h"

namespace kvz {
namespace {

class DamageMessageTest : public test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    world_.emplace();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    ConnectHudViews();
    panel_ = new EventMessagePanel();
    GetHudPanels().eventMessagePanel = panel_;
    Wm().AddWindow(panel_);
  }
  void TearDown() override {
    GetHudPanels().eventMessagePanel = nullptr;
    Wm().RemoveWindow(panel_, true);
    world_.reset();
    HudTest::TearDown();
  }
  // A click on the icon of message i.
  void ClickIcon(int i) {
    const WidgetRect r = panel_->Button(i)->Rect().Moved(panel_->Rect().x0, panel_->Rect().y0);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }

  std::optional<test::EntityWorld> world_;
  EventMessagePanel* panel_ = nullptr;
};

TEST_F(DamageMessageTest, AClickOnAHitOrALossMessageMovesTheCameraToTheUnit) {
  Entity* hit = test::EntityWorld::Spawn("tank", 0, 400, 300);
  Entity* lost = test::EntityWorld::Spawn("tank", 0, -200, 640);
  Entity* shooter = test::EntityWorld::Spawn("tank", 1, 480, 340);
  ASSERT_TRUE(hit != nullptr && lost != nullptr && shooter != nullptr);
  hit->TakeDamage(hit->state->health / 2, shooter);
  lost->TakeDamage(lost->state->health, nullptr);
  ASSERT_EQ(panel_->Count(), 2);
  const EventMessage& damage = panel_->Message(0);
  EXPECT_EQ(damage.type, 5u);
  EXPECT_EQ(damage.flags, 3u);  // the unit's place and the attacker's
  EXPECT_FLOAT_EQ(damage.place2[0], shooter->state->floatPosition[0]);
  EXPECT_FLOAT_EQ(damage.place2[2], shooter->state->floatPosition[2]);
  EXPECT_EQ(panel_->Message(1).type, 3u);
  EXPECT_EQ(panel_->Message(1).flags, 1u);  // destroyed by no one: one place

  // The camera goes 60 units in front of the place, looking along its yaw.
  FrameState& frame = GetFrameState();
  const struct {
    int message;
    const Entity* unit;
  } cases[] = {{0, hit}, {1, lost}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    frame.yaw = 0.0f;
    frame.SetCameraTarget(0.0f, 0.0f, 100.0f);
    ClickIcon(c.message);
    EXPECT_FLOAT_EQ(frame.CameraX(), c.unit->state->floatPosition[0]);
    EXPECT_FLOAT_EQ(frame.CameraZ(), c.unit->state->floatPosition[2] - 60.0f);
    EXPECT_TRUE(MessageReturnCamera().valid);
    MessageReturnCamera() = SavedMessageCamera{};
  }
}

}  // namespace
}  // namespace kvz
