// The arithmetic of the status bars and the range and drag circles, and the bars of many
// entities drawn in one run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "game/game_state.h"
#include "render/renderer_fixture.h"
#include "render/screen_marks.h"
#include "ui/game_frame.h"
#include "ui/status_bars.h"
#include "ui/view_overlays.h"

namespace kvz {
namespace {

TEST(StatusBars, BarWidthsFollowTheValue) {
  struct Case {
    int32_t full, value, maximum, width;
  };
  for (const Case& c : {Case{31, 90, 90, 31}, Case{31, 30, 90, 10}, Case{31, 0, 90, 0}, Case{53, 50, 100, 26},
                        Case{31, 5, 0, 0}, Case{31, 5, -4, 0}}) {
    EXPECT_EQ(StatusBarWidth(c.full, c.value, c.maximum), c.width) << c.value << "/" << c.maximum;
  }
}

TEST(ViewOverlays, CircleSegmentCountsAreClamped) {
  // A drag circle of radius 100 would need 10 + 157 segments: at most 100.
  EXPECT_EQ(DragCircleSegments(100.0f), 100);
  EXPECT_EQ(DragCircleSegments(2.0f), 13);
  EXPECT_EQ(RangeCircleSegments(1.5f, 0), 12);
  EXPECT_EQ(RangeCircleSegments(30.0f, 0), 23);
  EXPECT_EQ(RangeCircleSegments(30.0f, 6), 29);
  EXPECT_EQ(RangeCircleSegments(500.0f, 6), 100);
}

TEST(MissionFrame, AnIsleIsNamedOnceUntilTheCameraReachesAnother) {
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  game.Player(3)->isleFolder = "data\\isles\\north";
  game.Player(4)->isleFolder = "data\\isles\\south";
  LabelledIsle() = -1;
  EXPECT_TRUE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(11));  // a cluster of no isle changes nothing
  EXPECT_FALSE(TakeIsleForLabel(3));
  EXPECT_FALSE(TakeIsleForLabel(5));   // an isle without a folder neither
  EXPECT_TRUE(TakeIsleForLabel(4));
  EXPECT_TRUE(TakeIsleForLabel(3));
  LabelledIsle() = -1;
  game.FreePlayerTable();
}

// The bars of many entities drawn in one run: the pieces of consecutive entities share one draw,
// and what reaches the screen is what the entities drawn one by one give.
class StatusBarRunTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer();
    OverlayTextures().unitBar = crTCreate(64, 64, 32, 1, kCrKindRgba, 0, 0, -1);
    OverlayTextures().buildBar = crTCreate(64, 64, 32, 1, kCrKindRgba, 0, 0, -1);
    ASSERT_GE(OverlayTextures().unitBar, 0);
    ASSERT_GE(OverlayTextures().buildBar, 0);
    // The screen transform: a world point's x and y are its screen place, z its depth.
    crMatrixMode(0);
    crLoadIdentity();
  }
  void TearDown() override {
    OverlayTextures() = MissionOverlayTextures{};
    UnitBarsOption() = 0;
    ResetStatusBarRects();
    ResetEntityScreenPoints();
    RendererTest::TearDown();
  }

  // A template made in code whose models stand `height` high; player 0 is the local player.
  static void Template(const char* name, const char* className, int32_t category, int32_t height) {
    GetGameState().localPlayer = 0;
    UnitTemplate* t = test::EntityWorld::Template(name, className, category);
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->height = height;
  }

  // An entity of the template for the player at a screen place, with the given values out of 90.
  static Entity* Place(const char* name, int player, float x, float y, int health, int energy) {
    Entity* e = test::EntityWorld::Spawn(name, player);
    EXPECT_NE(e, nullptr);
    EntityState& s = *e->state;
    s.floatPosition[0] = x;
    s.floatPosition[1] = y;
    s.floatPosition[2] = 0.5f;
    s.maxHealth = s.maxEnergy = s.maxActionPoints = 90;
    s.health = health;
    s.energy = energy;
    s.actionPoints = 45;
    return e;
  }

  // What the draws since the log was cleared put on the screen, triangle by triangle in order:
  // each with the texture on stage 0, the render and stage states then, and its three vertices.
  std::vector<std::string> DrawnTriangles() {
    std::vector<std::string> out;
    std::map<std::string, std::string> state;
    for (const gfx::Call& c : Log().calls()) {
      if (c.method == "SetTexture" && !c.args.empty() && c.args[0] == 0) {
        state["texture"] = std::to_string(c.args.size() > 1 ? c.args[1] : 0);
      } else if (c.method == "SetRenderState" && c.args.size() >= 2) {
        state["rs" + std::to_string(c.args[0])] = std::to_string(c.args[1]);
      } else if (c.method == "SetTextureStageState" && c.args.size() >= 3) {
        state["ts" + std::to_string(c.args[0]) + "." + std::to_string(c.args[1])] = std::to_string(c.args[2]);
      }
      const bool indexed = c.method == "DrawIndexedPrimitive";
      if (!indexed && c.method != "DrawPrimitive") continue;
      const uint32_t count = static_cast<uint32_t>(c.args[2]);
      const size_t stride = count > 0 ? c.data.size() / count : 0;
      std::vector<uint32_t> order;
      if (indexed) {
        EXPECT_EQ(c.args[0], gfx::kPtTriangleList);
        order.assign(c.indices.begin(), c.indices.end());
      } else {
        EXPECT_EQ(c.args[0], gfx::kPtTriangleFan);
        for (uint32_t k = 1; k + 1 < count; ++k) order.insert(order.end(), {0, k, k + 1});
      }
      std::string states;
      for (const auto& [key, value] : state) states += key + "=" + value + " ";
      for (size_t t = 0; t + 2 < order.size(); t += 3) {
        std::string triangle = states;
        for (size_t k = 0; k < 3; ++k) {
          const uint8_t* v = c.data.data() + order[t + k] * stride;
          triangle += "|" + std::string(reinterpret_cast<const char*>(v), stride);
        }
        out.push_back(triangle);
      }
    }
    return out;
  }
};

TEST_F(StatusBarRunTest, ARunDrawsTheTrianglesOfTheEntitiesDrawnOneByOne) {
  test::EntityWorld world;
  Template("tank", "UnitNashorn", kCategoryUnit, 4);
  Template("plant", "BPowerPlant", kCategoryBuilding, 10);
  // Own and enemy tanks (some with an icon: low energy, the frame mark), a damaged own building
  // with its icon row, and one off the screen, in the order the frame finds them.
  std::vector<Entity*> entities = {Place("tank", 0, 100, 100, 90, 80),  Place("tank", 1, 160, 100, 30, 80),
                                   Place("tank", 0, 220, 100, 60, 10),  Place("tank", 0, 280, 100, 90, 80),
                                   Place("plant", 0, 340, 200, 45, 80), Place("tank", 1, 400, 100, 10, 80),
                                   Place("tank", 0, 9000, 100, 90, 80), Place("tank", 0, 460, 100, 20, 70),
                                   Place("tank", 1, 520, 300, 90, 80)};
  entities[3]->state->flags |= kStateFrameMark;
  entities[4]->state->flags |= kStateHitLastTurn;
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    UnitBarsOption() = mode;
    // Each way starts from the same bound texture: the one a frame's other steps left.
    crSetTexture(-1, 0);
    ClearLog();
    ResetStatusBarRects();
    for (Entity* e : entities) DrawStatusBars(*e);
    const std::vector<std::string> alone = DrawnTriangles();
    const int boundAlone = Cr().boundTexture[0];
    const size_t drawsAlone = Log().Count("DrawIndexedPrimitive");
    const int rectsAlone = StatusBarRectCount();

    crSetTexture(-1, 0);
    ClearLog();
    ResetStatusBarRects();
    BeginStatusBarRun();
    for (Entity* e : entities) DrawStatusBars(*e);
    EndStatusBarRun();
    EXPECT_EQ(DrawnTriangles(), alone);
    EXPECT_EQ(Cr().boundTexture[0], boundAlone);
    EXPECT_EQ(StatusBarRectCount(), rectsAlone);
    if (mode == 2) {
      EXPECT_TRUE(alone.empty());
    } else {
      EXPECT_FALSE(alone.empty());
      // The bars drawn between icons share draws: the eight entities on the screen take four
      // (the low-energy tank's, the frame mark's and the building's icons end a draw each).
      EXPECT_EQ(drawsAlone, 8u);
      EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 4u);
    }
  }
}

TEST_F(StatusBarRunTest, ARunThatOutgrowsItsBatchGoesOnInAnother) {
  test::EntityWorld world;
  Template("tank", "UnitNashorn", kCategoryUnit, 4);
  // 400 own tanks of nine pieces each: over 14,000 vertices, more than one batch takes.
  std::vector<Entity*> entities;
  for (int i = 0; i < 400; ++i) {
    entities.push_back(Place("tank", 0, 50.0f + static_cast<float>(i % 20) * 25.0f,
                             60.0f + static_cast<float>(i / 20) * 20.0f, 90, 80));
  }
  ClearLog();
  for (Entity* e : entities) DrawStatusBars(*e);
  const std::vector<std::string> alone = DrawnTriangles();
  ClearLog();
  BeginStatusBarRun();
  for (Entity* e : entities) DrawStatusBars(*e);
  EndStatusBarRun();
  EXPECT_EQ(DrawnTriangles(), alone);
  const size_t draws = Log().Count("DrawIndexedPrimitive");
  EXPECT_GT(draws, 1u);
  EXPECT_LT(draws, entities.size() / 10);
}

// The switched-off icon of a building of the player's row stands for the work switch off (0), as
// the panel's "Stopped" does: none while the building works (the icon said "Switched off" over
// every working building, the headquarters' panel "Working"), and its tooltip says so while the
// switch is off, with or without the switching by stock levels.
TEST_F(StatusBarRunTest, TheSwitchedOffIconShowsOnlyWhileTheWorkSwitchIsOff) {
  test::EntityWorld world;
  Template("plant", "BPowerPlant", kCategoryBuilding, 10);
  const struct {
    uint8_t workState;
    bool byStock;
    bool icon;
  } cases[] = {{1, false, false}, {1, true, false}, {0, false, true}, {0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workState) + (c.byStock ? " by stock levels" : ""));
    Entity* plant = Place("plant", 0, 340, 200, 90, 80);
    plant->state->workState = c.workState;
    if (c.byStock) {
      plant->state->flags |= kStateBuildingSwitch;
    } else {
      plant->state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
    }
    ResetStatusBarRects();
    DrawStatusBars(*plant);
    int icons = 0;
    for (int i = 0; i < StatusBarRectCount(); ++i) {
      const StatusBarRect* r = GetStatusBarRect(i);
      if (r->kind != kStatusIconNotWorking) continue;
      ++icons;
      EXPECT_STREQ(StatusIconTooltipKey(r->kind), "bt_not_working");
    }
    EXPECT_EQ(icons, c.icon ? 1 : 0);
  }
}

}  // namespace
}  // namespace kvz
