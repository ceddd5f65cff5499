// The mission frame's own drawing without a world: the paused picture, the end tints, the
// marker below the world cursor of a selected transformer or service vehicle and the briefing's
// slots and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "datakit/briefing_writer.h"
#include "datakit/datakit.h"
#include "render/font.h"
#include "datakit/font_writer.h"
#include "datakit/world_data.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "entities/entity_world.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "mission/editor_state.h"
#include "mission/mission_events.h"
#include "render/const_anim.h"
#include "render/cr_context.h"
#include "render/render_services.h"
#include "render/renderer_fixture.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/cursor.h"
#include "ui/game_frame.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/window_manager.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz {
namespace {

class MissionFrameDrawTest : public test::RendererTest {
 protected:
  void TearDown() override {
    if (grid_ != nullptr) {
      grid_.reset();
      GetGameState().appMode = savedMode_;
      ConstAnim::release(ConstAnim::kMission);
    }
    GetGameState().paused = false;
    test::RendererTest::TearDown();
  }
  // A world grid of the demo's textures, running as the mission's grid.
  Grid& StartWorldGrid() {
    StartRenderer();
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoWorldTextures()));
    GameStateStruct& game = GetGameState();
    savedMode_ = game.appMode;
    // The grid's construction runs nested ticks, which a mission load runs in a loading mode.
    game.appMode = AppMode::LoadingLocal;
    grid_ = std::make_unique<Grid>("", "", "");
    game.appMode = AppMode::Mission;
    return *grid_;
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

  std::unique_ptr<Grid> grid_;
  AppMode savedMode_ = AppMode::MainMenu;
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

// The status icons at the top centre, left to right, from the quads drawn in white with their
// top edge at y = 4: each one's left edge and its atlas corner (u, v).
struct StatusIcon {
  float x, u, v;
};

// The first icon sits at the middle of the screen, each further one 26 pixels to its right: the
// camera following the selection, the path tool, the camera flying on its own, each only while
// its state is on.
TEST_F(MissionFrameDrawTest, TheStatusIconsShowTheFollowCameraThePathToolAndTheCameraFlight) {
  StartRenderer();
  GetWindowManager().SetPointerPos({200, 200});
  const float first = static_cast<float>((Renderer().ScreenWidth() - 24) / 2);
  const StatusIcon follow{0, 0.375f, 0.375f}, path{0, 0.5625f, 0.375f}, flight{0, 0.1875f, 0.5625f};
  struct Case {
    bool following;
    int32_t pathMode;
    bool flying;
    std::vector<StatusIcon> icons;
  };
  const Case cases[] = {{false, kPathToolOff, false, {}},
                        {true, kPathToolOff, false, {follow}},
                        {true, kPathToolIdle, true, {follow, path, flight}},
                        {false, kPathToolIdle, true, {path, flight}},
                        {true, kPathToolOff, true, {follow, flight}}};
  for (const Case& c : cases) {
    GetCameraState().followSelection = c.following;
    GetCameraState().flight.active = c.flying;
    GetUserPaths().mode = c.pathMode;
    ClearLog();
    DrawMissionFrame();
    std::vector<StatusIcon> drawn;
    for (const gfx::Call* call : Log().Find("DrawPrimitive")) {
      if (call->args.size() < 3 || call->args[2] != 4 || call->data.size() != 4 * 28) continue;
      float vertex[7];
      std::memcpy(vertex, call->data.data(), sizeof vertex);
      uint32_t colour = 0;
      std::memcpy(&colour, call->data.data() + 16, 4);
      if (colour == 0xFFFFFFFFu && vertex[1] == 4.0f) drawn.push_back({vertex[0], vertex[5], vertex[6]});
    }
    ASSERT_EQ(drawn.size(), c.icons.size()) << c.following << " " << c.pathMode << " " << c.flying;
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_FLOAT_EQ(drawn[i].x, first + 26.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(drawn[i].u, c.icons[i].u) << i;
      EXPECT_FLOAT_EQ(drawn[i].v, c.icons[i].v) << i;
    }
  }
  ResetCamera();
  GetUserPaths().mode = kPathToolOff;
}

// The direction rose of a move order is drawn by the frame once, after the sorted pass, and only
// while it is shown; the world grid's own drawing leaves it out. Drawing it puts the stage
// states it changes back.
TEST_F(MissionFrameDrawTest, TheDirectionRoseIsDrawnOnceAFrameWhileShown) {
  Grid* grid = &StartWorldGrid();
  ASSERT_EQ(RunningWorldGrid(), grid);
  ASSERT_NE(grid->direction_rose(), nullptr);
  const auto draws = [this] { return Log().Count("DrawPrimitive") + Log().Count("DrawIndexedPrimitive"); };
  const auto frame = [&] {
    ClearLog();
    DrawMissionFrame();
    return draws();
  };
  const auto world = [&] {
    ClearLog();
    grid->render_frame();
    return draws();
  };
  const size_t hiddenFrame = frame(), hiddenWorld = world();
  grid->rose_state |= 1u << 18;
  grid->rose_position[2] = 50.0f;
  ClearLog();
  grid->draw_direction_rose();
  const size_t rose = draws();
  ASSERT_GT(rose, 0u);
  // It draws untextured in its vertex colours and leaves the textured stage the next pass expects.
  EXPECT_EQ(Cr().stageStates[0][gfx::kTssColorOp], gfx::kTopModulate);
  EXPECT_EQ(Cr().stageStates[0][gfx::kTssAlphaOp], gfx::kTopModulate);
  EXPECT_EQ(frame(), hiddenFrame + rose);
  EXPECT_EQ(world(), hiddenWorld);
}

// With the editor camera the frame names the editor's mode in white in the top right corner,
// right-aligned 4 pixels from the edge, above the line of the texture counts.
TEST_F(MissionFrameDrawTest, TheEditorCameraShowsTheEditorsModeTopRight) {
  StartWorldGrid();
  GetEditorState().modeIndex = 15;  // "Units"
  // The glyphs drawn with their top at y, as (left, right) in drawing order.
  const auto row = [this](float y) {
    std::vector<std::pair<float, float>> glyphs;
    for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
      if (c->args.size() < 3 || c->args[2] != 4 || c->data.size() != 4 * 32) continue;
      float top = 0.0f, left = 0.0f, right = 0.0f;
      std::memcpy(&left, c->data.data(), 4);
      std::memcpy(&top, c->data.data() + 4, 4);
      std::memcpy(&right, c->data.data() + 64, 4);
      if (top == y) glyphs.emplace_back(left, right);
    }
    return glyphs;
  };
  for (int32_t cameraMode : {0, 1}) {
    SCOPED_TRACE(cameraMode);
    GetGameOptions().cameraMode = cameraMode;
    ClearLog();
    DrawMissionFrame();
    const auto name = row(7.5f);
    if (cameraMode == 0) {
      EXPECT_TRUE(name.empty());
      continue;
    }
    ASSERT_EQ(name.size(), 5u);
    const float width = static_cast<float>(Renderer().ScreenWidth());
    EXPECT_FLOAT_EQ(name.front().first, width - crTextWidth("Units") - 4.5f);
  }
  GetGameOptions().cameraMode = 0;
  GetEditorState().modeIndex = 0;
}

// The frames-per-second line (key I) in built-in font 0 at its own 8 x 12 size, whatever size
// another text left set, right-aligned 4 pixels left of the compass in the top right corner
// (the round map is drawn over the world afterwards and covered the line), or of the screen's
// edge without a compass.
TEST_F(MissionFrameDrawTest, TheFramesPerSecondLineStandsBesideTheCompassAtItsOwnSize) {
  StartWorldGrid();
  const auto line = [this]() {
    std::vector<std::pair<float, float>> glyphs;  // (left, bottom) of each glyph with its top at 13.5
    float right = 0.0f;
    for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
      if (c->args.size() < 3 || c->args[2] != 4 || c->data.size() != 4 * 32) continue;
      float left = 0.0f, top = 0.0f, bottom = 0.0f;
      std::memcpy(&left, c->data.data(), 4);
      std::memcpy(&top, c->data.data() + 4, 4);
      std::memcpy(&bottom, c->data.data() + 64 + 4, 4);
      if (top != 13.5f) continue;
      glyphs.emplace_back(left, bottom);
      std::memcpy(&right, c->data.data() + 64, 4);
    }
    return std::pair{glyphs, right};
  };
  const float width = static_cast<float>(Renderer().ScreenWidth());
  ShowFramesPerSecond() = true;
  for (bool compass : {false, true}) {
    SCOPED_TRACE(compass);
    if (compass) CreateCompass();
    crSetFont(2);
    crSetTextSize(-1.0f, 66.0f, 4.0f);  // a large text drawn before
    ClearLog();
    DrawMissionFrame();
    const auto [glyphs, right] = line();
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %2.1f", static_cast<double>(GetFramesPerSecond()));
    ASSERT_EQ(glyphs.size(), std::strlen(text) - 1);  // but the blank
    for (const auto& g : glyphs) EXPECT_FLOAT_EQ(g.second, 13.5f + 12.0f);
    const float edge = compass ? static_cast<float>(GetHudPanels().compass->Rect().x0) : width;
    if (compass) {
      EXPECT_FLOAT_EQ(edge, width - 128.0f);
    }
    EXPECT_FLOAT_EQ(right, edge - 4.5f);
    EXPECT_FLOAT_EQ(glyphs.front().first, edge - 8.0f * static_cast<float>(std::strlen(text)) - 4.5f);
  }
  ShowFramesPerSecond() = false;
  GetWindowManager().RemoveWindow(GetHudPanels().compass, true);
  GetHudPanels().compass = nullptr;
}

// The mission goals' window stands an eighth of the screen down, and under the mission's text box
// while the box is shown there (the box is drawn over the windows and covered the goals' title).
TEST_F(MissionFrameDrawTest, TheGoalsWindowStandsUnderTheMissionsTextBox) {
  StartRenderer();
  // The text box is measured in font slot 3: lines 16 high.
  for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", "ten", datakit::FixedWidthFace(32, 224, 16, 10), true)) {
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
  }
  ASSERT_EQ(FontInit(), 0);
  ASSERT_EQ(FontLoad(3, "data\\layout\\fonts", "ten", 5, 256), 0);
  auto* goals = new MissionGoalsPanel();
  GetWindowManager().AddWindow(goals);
  GetHudPanels().goalsPanel = goals;
  const int eighth = Renderer().ScreenHeight() / 8;
  const int height = goals->Rect().Height();
  DrawMissionFrame();
  EXPECT_EQ(goals->Rect().y0, eighth);
  GetMissionEvents().SetTextBox("Call a tank.\nHold the isle.\nEnd the turn.");
  DrawMissionFrame();
  const int box = static_cast<int>(std::ceil(GetMissionEvents().TextBoxBottom()));
  ASSERT_GT(box, eighth);
  EXPECT_EQ(goals->Rect().y0, box + 4);
  EXPECT_EQ(goals->Rect().Height(), height);
  GetMissionEvents().SetTextBox(nullptr);
  DrawMissionFrame();
  EXPECT_EQ(goals->Rect().y0, eighth);
  GetWindowManager().RemoveWindow(goals, true);
  GetHudPanels().goalsPanel = nullptr;
  ResetFonts();
}

// With the rail reach at 200 the net reaches 192 units for a transformer: a pointer 194 units out
// counts as 192 (green), 195 is too far (red). A service vehicle's reach from the net is its
// supply range less 8: at 140, 134 counts as 132 (green), 135 is too far (red). No marker off the
// terrain, without the world cursor, for a transformer whose carried type is not checked, or with
// a second unit selected.
TEST_F(MissionFrameDrawTest, TheSelectedTransformerOrServiceVehicleShowsWhetherItCouldWorkUnderThePointer) {
  StartRenderer();
  test::EntityWorld world;
  const int32_t savedRail = EAI_EnergyNet_MaxRailLength;
  const int savedSupply = Ant_RangeFromERP;
  EAI_EnergyNet_MaxRailLength = 200;
  Ant_RangeFromERP = 140;
  // Player 0's energy net: its economy headquarters at the origin.
  test::EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding)->flags |= kTemplateEnergyNet;
  ASSERT_NE(test::EntityWorld::Spawn("hq", 0, 0, 0), nullptr);
  PlayerRecord* owner = GetGameState().Player(0);
  // The record may own an economy of its own (made by the program's hooks): it comes back at the end.
  PlayerEconomy* const ownEconomy = owner->economy;
  owner->economy = new PlayerEconomy();
  owner->economy->OnLoad(owner);
  ASSERT_NE(owner->economy->energyNet->Root(), nullptr);
  test::EntityWorld::Template("klay", "UnitKlaywor", kCategoryUnit);
  test::EntityWorld::Template("ant", "UnitAnt", kCategoryUnit);
  Entity* klaywor = test::EntityWorld::Spawn("klay", 0, 0, 0);
  Entity* ant = test::EntityWorld::Spawn("ant", 0, 0, 30);
  Entity* other = test::EntityWorld::Spawn("klay", 0, 30, 0);
  ASSERT_NE(klaywor, nullptr);
  ASSERT_NE(ant, nullptr);
  GameStateStruct& game = GetGameState();
  WindowManager& windows = GetWindowManager();
  windows.SetPointerPos({200, 200});
  struct Case {
    bool ant;
    float x;
    bool onTerrain;
    int cursor;
    int32_t carried;
    bool two;
    int green, red;
  };
  const Case cases[] = {{false, 194, true, 3, 79, false, 1, 0}, {false, 195, true, 3, 79, false, 0, 1},
                        {false, 194, true, 3, 71, false, 1, 0}, {false, 194, false, 3, 79, false, 0, 0},
                        {false, 194, true, 4, 79, false, 0, 0}, {false, 194, true, 3, 25, false, 0, 0},
                        {false, 194, true, 3, 79, true, 0, 0},  {true, 134, true, 3, 0, false, 1, 0},
                        {true, 135, true, 3, 0, false, 0, 1},   {true, -134, true, 3, 0, false, 0, 1},
                        {true, 134, false, 3, 0, false, 0, 0},  {true, 134, true, 4, 0, false, 0, 0},
                        {true, 134, true, 3, 0, true, 0, 0}};
  for (const Case& c : cases) {
    // The frame picks the cursor of the selected unit's command; a slot without a cursor is not
    // taken.
    for (int slot : {0, 3}) {
      auto drawn = std::make_unique<CursorRecord>();
      drawn->frames = {-1};
      drawn->delays = {0};
      windows.SetCursor(slot, slot == c.cursor || slot == 0 ? std::move(drawn) : nullptr);
    }
    windows.SetCursorType(0);
    Entity* selected = c.ant ? ant : klaywor;
    game.selectionHead = selected;
    selected->nextSelected = c.two ? other : nullptr;
    if (!c.ant) static_cast<UnitKlaywor*>(klaywor)->SetEntityInside(c.carried);
    game.pickPosition[0] = c.x;
    game.pickPosition[2] = 0.0f;
    game.pointerOnTerrain = c.onTerrain;
    ClearLog();
    DrawMissionFrame();
    EXPECT_EQ(windows.GetCursorType(), c.cursor == 3 ? 3 : 0);
    EXPECT_EQ(QuadsOfColour(0xFF00FF00u), c.green)
        << c.ant << " " << c.x << " " << c.onTerrain << " " << c.cursor << " " << c.carried;
    EXPECT_EQ(QuadsOfColour(0xFFFF0000u), c.red)
        << c.ant << " " << c.x << " " << c.onTerrain << " " << c.cursor << " " << c.carried;
    selected->nextSelected = nullptr;
  }
  game.selectionHead = nullptr;
  EAI_EnergyNet_MaxRailLength = savedRail;
  Ant_RangeFromERP = savedSupply;
  owner->economy->Clear();
  delete owner->economy;
  owner->economy = ownEconomy;
  windows.FreeCursors();
  windows.Reset();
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
