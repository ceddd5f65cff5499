// The demo mission's first view as the device gets it: the mission loaded from a fresh demo folder
// as the menu starts it, with the game's fonts, its frames drawn on the recording back end, and
// the glyphs of its texts read back from the draws: each resource counter of the bottom bar shows
// its stock's digits, the weather forecast labels each coming record with its own start, the
// game map shows the units, the camera and its buttons, and the isle label names the isle the
// camera looks at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "base/float_int.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "game/camera.h"
#include "game/commands.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "platform/gfx/backend.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/font.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "support/demo_mission.h"
#include "support/drawn_text.h"
#include "ui/bottom_bar.h"
#include "ui/game_map.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/icon_button.h"
#include "ui/message_list.h"
#include "ui/selection_orders.h"
#include "ui/action_panel.h"
#include "ui/screens/screen_services.h"
#include "ui/screens/screens.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace kvz {
namespace {

class DemoViewTest : public test::DemoMissionTest {
 protected:
  // The renderer's and the interface's fonts, as start-up loads them.
  void BeforeMission() override {
    ASSERT_EQ(GraphInit(), 0);
    ASSERT_EQ(FontInit(), 0);
    LoadFonts();
  }
  void SetUp() override {
    test::DemoMissionTest::SetUp();
    if (HasFatalFailure()) return;
    // The first frames start the briefing, which hides the interface while it runs: it is cut
    // short as Esc does, and the first view follows.
    for (int i = 0; i < 3; ++i) RunTick();
    ASSERT_EQ(GetGameState().appMode, AppMode::Mission);
    GetBriefingPlayer().Stop();
    for (int i = 0; i < 3; ++i) RunTick();
  }
  void TearDown() override {
    if (platform::gfx::Backend* backend = platform::gfx::CurrentBackend()) backend->SetRecording(false);
    test::DemoMissionTest::TearDown();
  }
  void AfterMission() override {
    ResetMessageLists();
    ResetWindowManager();
    ResetFonts();
  }

  // One tick's frame recorded: every texture it draws with is bound within it.
  static platform::gfx::Backend& RecordedFrame() {
    platform::gfx::Backend* backend = platform::gfx::CurrentBackend();
    crSetTexture(-1, 0);
    backend->Calls().Clear();
    backend->SetRecording(true);
    RunTick();
    backend->SetRecording(false);
    return *backend;
  }
  // The camera put where the briefing leaves it (its place, pitch and yaw given back) and a
  // frame drawn there.
  static void TakeBriefingView(float view[3], float& pitch, float& yaw) {
    ASSERT_TRUE(GetBriefingPlayer().GetFinalCamera(view, pitch, yaw));
    GetFrameState().SetCameraTarget(view[0], view[2], view[1]);
    GetFrameState().pitch = pitch;
    GetFrameState().yaw = yaw;
    RunTick();
  }
  // The glyphs one tick's frame sent to the device.
  static std::vector<test::DrawnGlyph> DrawnFrame() {
    platform::gfx::Backend& backend = RecordedFrame();
    std::vector<test::DrawnGlyph> glyphs = test::DrawnGlyphs(backend.Calls());
    backend.Calls().Clear();
    return glyphs;
  }
};

// Each counter of the bar draws one icon glyph per digit of the local player's stock (digits
// '0'..'9' are glyphs 26..35 of the icon font), nothing else, inside its own place.
TEST_F(DemoViewTest, EachResourceCounterShowsEveryDigitOfItsStock) {
  BottomBar* bar = GetHudPanels().bottomBar;
  ASSERT_NE(bar, nullptr);
  const std::vector<test::DrawnGlyph> glyphs = DrawnFrame();
  const PlayerRecord* local = GetGameState().LocalPlayer();
  ASSERT_NE(local, nullptr);
  int counters = 0;
  for (int i = 0; i < bar->GetChildCount(); ++i) {
    const auto* counter = dynamic_cast<const ResourceCounter*>(bar->GetChild(i));
    if (counter == nullptr) continue;
    int kind = -1;
    for (int k = 0; k < kResourceCount; ++k) {
      if (counter->Icon() == static_cast<IconId>(kResourceCounterIds[k])) kind = k;
    }
    ASSERT_GE(kind, 0);
    ++counters;
    const WidgetRect r = counter->Rect().Moved(bar->Rect().x0, bar->Rect().y0);
    std::string shown;
    for (const test::DrawnGlyph& g : test::GlyphsWithin(glyphs, static_cast<float>(r.x0), static_cast<float>(r.y0),
                                                        static_cast<float>(r.x1), static_cast<float>(r.y1))) {
      ASSERT_EQ(g.slot, kFontSlotIcons) << "kind " << kind;
      ASSERT_GE(g.code, 26) << "kind " << kind;
      ASSERT_LE(g.code, 35) << "kind " << kind;
      shown += static_cast<char>('0' + g.code - 26);
    }
    EXPECT_EQ(shown, std::to_string(TruncToInt(local->stocks[kind]))) << "kind " << kind;
  }
  EXPECT_EQ(counters, kResourceCount);
}

// The forecast's rows, as drawn in white over their shadows: each coming record of the demo's
// schedule under the time of day at which it takes over (its own start) and its weather's name.
TEST_F(DemoViewTest, TheForecastLabelsEachComingRecordWithItsOwnStart) {
  ToggleForecastPanel(1);
  const ForecastPanel* panel = GetHudPanels().forecastPanel;
  ASSERT_NE(panel, nullptr);
  const GameStateStruct& game = GetGameState();
  ASSERT_GE(game.scheduleCount, 3u);
  const std::vector<test::DrawnGlyph> glyphs = DrawnFrame();
  const WidgetRect r = panel->Rect();
  const EnvironmentLight& light = GetEnvironmentLight();
  const uint32_t rows = std::min<uint32_t>(game.scheduleCount - 1, 3u);
  for (uint32_t i = 0; i < rows; ++i) {
    const float top = static_cast<float>(r.y0 + 104 + 32 * static_cast<int>(i));
    std::vector<test::DrawnGlyph> white;
    for (const test::DrawnGlyph& g : test::GlyphsWithin(glyphs, static_cast<float>(r.x0 + 40), top,
                                                        static_cast<float>(r.x1), top + 32.0f)) {
      if (g.colour == 0xffffffffu) white.push_back(g);
    }
    const std::vector<std::string> lines = test::DrawnLines(white);
    ASSERT_EQ(lines.size(), 1u) << "row " << i;
    // The record's own start as a time of day.
    const WeatherScheduleEntry& record = game.weatherSchedule[i + 1];
    const float when = std::fmod(light.dayLength * light.dayOffset + record.startTime, light.dayLength);
    const int seconds = static_cast<int>(when / light.dayLength * 86400.0f);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", seconds / 3600 % 24, seconds % 3600 / 60);
    const WeatherScheduleEntry& rolled = game.weatherForecast.size() > i + 1 ? game.weatherForecast[i + 1] : record;
    const char* keys[] = {"wd_sunny", "wd_cloudy", "wd_rainy", "wd_snowy"};
    ASSERT_LT(rolled.type, 4u);
    const std::string expected = std::string(clock) + " " + Texts().Get(keys[rolled.type]);
    EXPECT_EQ(lines[0].substr(0, expected.size()), expected) << "row " << i << ": " << lines[0];
  }
}

// The game map (Tab) over the demo's first view: every unit and building it may show is a marker
// (a rotated rectangle, or a short stroke when smaller than a pixel) in its owner's colour, the
// player's own green and the enemy's red; the camera is a red wedge with its point at the
// camera's place on the map; the zoom buttons draw their icons from the sheets that hold them.
TEST_F(DemoViewTest, TheGameMapShowsTheUnitsTheCameraAndItsButtons) {
  ToggleGameMapWindow();
  ASSERT_TRUE(IsGameMapWindowShown());
  const GameMap* map = GetHudPanels().gameMap;
  ASSERT_NE(map, nullptr);
  platform::gfx::Backend* backend = &RecordedFrame();
  // The untextured screen shapes (x, y, z, rhw, colour) drawn inside the map's square.
  const WidgetRect r = map->Rect();
  const float side = static_cast<float>(r.Width() - 16);
  const float sx = static_cast<float>(r.x0 + 8), sy = static_cast<float>(r.y0 + 8);
  struct Shape {
    uint32_t primitive;
    std::vector<std::pair<float, float>> points;
    std::vector<uint32_t> colours;
  };
  std::vector<Shape> shapes;
  constexpr uint64_t kScreenFvf = platform::gfx::kFvfXyzRhw | platform::gfx::kFvfDiffuse;
  // The map draws inside a viewport of its square; the shapes drawn while it is set are its own.
  bool inMap = false;
  for (const platform::gfx::Call& c : backend->Calls().calls()) {
    if (c.method == "SetViewport" && c.args.size() >= 2) {
      inMap = c.args[0] == static_cast<uint64_t>(r.x0 + 8) && c.args[1] == static_cast<uint64_t>(r.y0 + 8);
      continue;
    }
    if (!inMap || c.method != "DrawPrimitive" || c.args.size() < 3 || c.args[1] != kScreenFvf) continue;
    Shape shape{static_cast<uint32_t>(c.args[0]), {}, {}};
    for (size_t v = 0; v + 20 <= c.data.size(); v += 20) {
      float x = 0.0f, y = 0.0f;
      uint32_t colour = 0;
      std::memcpy(&x, c.data.data() + v, 4);
      std::memcpy(&y, c.data.data() + v + 4, 4);
      std::memcpy(&colour, c.data.data() + v + 16, 4);
      shape.points.emplace_back(x + 0.5f, y + 0.5f);
      shape.colours.push_back(colour);
    }
    if (!shape.points.empty()) shapes.push_back(std::move(shape));
  }
  backend->Calls().Clear();
  // The markers: their colour is the owner's, dimmed by the pulse (buildings by 0.75).
  int green = 0, red = 0;
  for (const Shape& s : shapes) {
    if (s.colours.empty() || s.colours[0] == 0x40000000u) continue;  // the shadows
    const uint32_t c = s.colours[0];
    const bool marker = (s.primitive == platform::gfx::kPtTriangleFan && s.points.size() == 4) ||
                        (s.primitive == platform::gfx::kPtLineList && s.points.size() == 2);
    if (!marker) continue;
    if ((c & 0xff00ffu) == 0 && ((c >> 8) & 0xffu) >= 0x80u) ++green;
    if ((c & 0x00ffffu) == 0 && ((c >> 16) & 0xffu) >= 0x80u) ++red;
  }
  // The demo has the player and one enemy among the players the map shows (0 to 9).
  int own = 0, enemy = 0;
  const float now = GetFrameState().GameTime();
  for (int player = 0; player <= 9; ++player) {
    for (const Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) {
      ArgbColor colour = 0;
      if (!MapMarkerColour(*e, now, colour)) continue;
      ASSERT_LE(player, 1);
      (player == 0 ? own : enemy) += 1;
    }
  }
  EXPECT_GT(own, 3);
  EXPECT_GT(enemy, 3);
  EXPECT_EQ(green, own);
  EXPECT_EQ(red, enemy);
  // The camera's wedge: a red point fading out ahead of it.
  const Vector3& eye = Cr().eye;
  float u = 0.0f, v = 0.0f;
  map->WorldToMap(eye.x, eye.z, u, v);
  int wedges = 0;
  for (const Shape& s : shapes) {
    if (s.primitive != platform::gfx::kPtTriangleFan || s.points.size() != 3 || s.colours[0] != 0xffff0000u) continue;
    EXPECT_EQ(s.colours[1], 0u);
    EXPECT_NEAR(s.points[0].first, sx + u * side, 0.01f);
    EXPECT_NEAR(s.points[0].second, sy + side - v * side, 0.01f);
    ++wedges;
  }
  EXPECT_EQ(wedges, 1);
  // The zoom buttons draw from the sheet of their icon, where the demo's artwork puts it.
  int buttons = 0;
  for (int i = 0; i < map->GetChildCount(); ++i) {
    const auto* b = dynamic_cast<const IconButton*>(map->GetChild(i));
    if (b == nullptr || !b->IsVisible()) continue;
    const std::string sheet = "icons" + std::to_string(ComputeIconSheet(b->Icon()));
    EXPECT_EQ(b->Texture(), GetUiTexture(GetWindowManager().GetSkinDir(), sheet.c_str(), kInterfaceGroup)) << i;
    ++buttons;
  }
  EXPECT_EQ(buttons, 4);
}

// A game message written while a building's panel is open at the left edge starts right of the
// panel, as it reaches the screen: its glyphs lie right of the panel's edge ("Camera saved" was
// written across the academy's panel). With the panel closed the list starts at its own x again.
TEST_F(DemoViewTest, GameMessagesStartRightOfAnOpenPanel) {
  Entity* academy = nullptr;
  for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->unitTemplate && e->unitTemplate->name == "academy") academy = e;
  }
  ASSERT_NE(academy, nullptr);
  SelectEntity(false, academy);
  RunTick();
  const ActionPanel* panel = GetHudPanels().actionPanel;
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsVisible());
  const WidgetRect r = panel->Rect();
  ASSERT_LT(r.x0, 16);
  GameMessages().Add("Camera saved");
  // Where the message's first letter is drawn: the leftmost capital C on the left half (no other
  // text drawn there at the start has one).
  auto messageLeft = [](const std::vector<test::DrawnGlyph>& glyphs) {
    float left = -1.0f;
    for (const test::DrawnGlyph& g : glyphs) {
      if (g.code == 'C' && g.x0 < 320.0f && (left < 0.0f || g.x0 < left)) left = g.x0;
    }
    return left;
  };
  const std::vector<test::DrawnGlyph> open = DrawnFrame();
  const float left = messageLeft(open);
  ASSERT_GE(left, 0.0f) << "no message drawn";
  EXPECT_GE(left, static_cast<float>(r.x1)) << "the message starts at " << left << ", the panel ends at " << r.x1;
  SelectEntity(false, nullptr);
  RunTick();
  ASSERT_TRUE(GetHudPanels().actionPanel == nullptr || !GetHudPanels().actionPanel->IsVisible());
  const float closed = messageLeft(DrawnFrame());
  EXPECT_GE(closed, 0.0f);
  EXPECT_LT(closed, 32.0f);
}

// The player's units of a template, in the order of the player's entity list.
std::vector<Entity*> PlayerUnits(const char* name) {
  std::vector<Entity*> units;
  for (Entity* e = GetGameState().Player(0)->entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->unitTemplate && e->unitTemplate->name == name) units.push_back(e);
  }
  return units;
}

// Whether two glyph boxes share pixels.
bool Overlap(const test::DrawnGlyph& a, const test::DrawnGlyph& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The game messages of a loss and of a hit, as the game writes them at the top left ("A unit of
// yours was destroyed" with the unit's name on a line of its own under it, "A unit of yours was
// hit" with the name, the damage and the health left), each line on a row of its own as it
// reaches the screen: no two glyphs of the list, its shadows left out, share a pixel ("Health 213"
// was printed across another line). The same after the older lines have faded out.
TEST_F(DemoViewTest, NoTwoLinesOfTheGameMessagesShareARow) {
  std::vector<Entity*> tanks = PlayerUnits("nashorn");
  ASSERT_GE(tanks.size(), 2u);
  GetWindowManager().OnPointerMove(320, 300);
  // The centred list at a sixth of the screen down writes the loss and the hit in its wide lines
  // too: it starts empty, as in a mission's first minutes.
  NetMessages().Clear();
  // The glyphs of the list's lines: in its column at the top left, not its black shadows.
  auto lines = [] {
    std::vector<test::DrawnGlyph> drawn;
    for (const test::DrawnGlyph& g : test::GlyphsWithin(DrawnFrame(), 0.0f, 0.0f, 240.0f, 300.0f)) {
      if ((g.colour & 0xffffffu) != 0 && g.code != ' ') drawn.push_back(g);
    }
    return drawn;
  };
  auto expectApart = [](const std::vector<test::DrawnGlyph>& glyphs, const char* when) {
    for (size_t i = 0; i < glyphs.size(); ++i) {
      for (size_t j = i + 1; j < glyphs.size(); ++j) {
        EXPECT_FALSE(Overlap(glyphs[i], glyphs[j]))
            << when << ": '" << static_cast<char>(glyphs[i].code) << "' at (" << glyphs[i].x0 << ", " << glyphs[i].y0
            << ") and '" << static_cast<char>(glyphs[j].code) << "' at (" << glyphs[j].x0 << ", " << glyphs[j].y0 << ")";
      }
    }
  };
  tanks[0]->TakeDamage(tanks[0]->state->health, nullptr);
  tanks[1]->TakeDamage(87, nullptr);
  RunTick();
  const std::vector<test::DrawnGlyph> both = lines();
  EXPECT_GE(test::DrawnLines(both).size(), 5u) << "the five lines of a loss and a hit";
  expectApart(both, "a loss and a hit");
  // A second hit once the loss's lines have faded (two seconds shown, two fading).
  const std::string loss = Texts().Get("war_unitkilled");
  auto lossShown = [&loss] {
    const MessageList& list = GameMessages();
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Line(i).text && *list.Line(i).text == loss && list.LineAlpha(i, GetFrameState().GameTime()) >= 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(lossShown());
  for (int i = 0; i < 3000 && lossShown(); ++i) RunTick();
  ASSERT_FALSE(lossShown());
  tanks[1]->TakeDamage(20, nullptr);
  RunTick();
  expectApart(lines(), "a hit after the others faded");
  // More lines than the list's twelve places: it scrolls.
  for (int i = 0; i < 4; ++i) tanks[1]->TakeDamage(5, nullptr);
  if (tanks.size() > 2) tanks[2]->TakeDamage(tanks[2]->state->health, nullptr);
  RunTick();
  expectApart(lines(), "the list scrolled");
}

// The hovered entity's text beside the pointer as it reaches the screen: near the right edge and
// near the bottom edge it is moved in to touch the edge, all its glyphs on the screen; left of
// the round map, where it runs on over the map, it is drawn after the map's own lettering, over
// it (it ran under the map and was cut there: "Cannot attack: out of ran"). The view is moved so
// that a building of the base stands under each place, and the building is hovered there as a
// player's pointer hovers it; the frame drawn with no texts on mouse-over tells the hover text's
// glyphs from the rest.
TEST_F(DemoViewTest, TheHoverTextStaysOnTheScreenAndOverTheRoundMap) {
  // Only the mission's own HUD is open: a forecast or a game map an earlier test of the program
  // left open would lie under the pointer instead of the ground.
  ToggleForecastPanel(0);
  if (IsGameMapWindowShown()) ToggleGameMapWindow();
  // The pointer away from the screen's edges, where it would scroll the view while it is set.
  GetWindowManager().OnPointerMove(Cr().screenWidth / 2, Cr().screenHeight / 2);
  const Compass* compass = GetHudPanels().compass;
  ASSERT_NE(compass, nullptr);
  const WidgetRect map = compass->Rect();
  const CrContext& c = Cr();
  GameStateStruct& game = GetGameState();
  // The view the briefing leaves, over the home base.
  float view[3] = {};
  float pitch = 0.0f, yaw = 0.0f;
  ASSERT_NO_FATAL_FAILURE(TakeBriefingView(view, pitch, yaw));
  // The hovered entity: the first of the player's in that view (a building of the base).
  Entity* entity = nullptr;
  for (int i = 0; i < EntityScreenPointCount() && entity == nullptr; ++i) {
    Entity* e = EntityOf(GetEntityScreenMark(i).entity);
    if (e != nullptr && e->state->owner == 0) entity = e;
  }
  ASSERT_NE(entity, nullptr);
  const float tx = entity->state->floatPosition[0], tz = entity->state->floatPosition[2];
  auto same = [](const test::DrawnGlyph& a, const test::DrawnGlyph& b) {
    return a.slot == b.slot && a.code == b.code && a.x0 == b.x0 && a.y0 == b.y0;
  };
  const struct {
    const char* where;
    int x, y;
    bool overMap;  // the text reaches over the round map
    bool right, bottom;  // the text would run over that edge: it is moved in to touch it
    float tilt;          // added to the view's pitch: the ground seen up to the screen's top
  } cases[] = {{"the right edge", c.screenWidth - 60, 200, false, true, false, 0.0f},
               {"the bottom edge", 300, c.screenHeight - 48, false, false, true, 0.0f},
               {"left of the round map", map.x0 - 40, 90, true, false, false, 0.25f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.where);
    // The view moved so that the entity stands under the place: the ground point P under it in
    // the briefing's view, then that view moved by the entity's offset from P.
    GetFrameState().SetCameraTarget(view[0], view[2], view[1]);
    GetFrameState().pitch = pitch + k.tilt;
    GetFrameState().yaw = yaw;
    GetWindowManager().OnPointerMove(k.x, k.y);
    RunTick();
    ASSERT_TRUE(game.pointerOnTerrain);
    GetFrameState().SetCameraTarget(view[0] + tx - game.pickPosition[0], view[2] + tz - game.pickPosition[2], view[1]);
    // The entities in view are gathered for the next frame.
    RunTick();
    RunTick();
    // The pointer onto the entity's screen point there.
    int sx = -1, sy = -1;
    for (int i = 0; i < EntityScreenPointCount(); ++i) {
      const EntityScreenMark& mark = GetEntityScreenMark(i);
      if (EntityOf(mark.entity) == entity) sx = mark.x, sy = mark.y;
    }
    ASSERT_GE(sx, 0) << "the entity is not in view";
    // Beside it, within the hover pick's 16 pixels and off the building's status icons, whose
    // own tooltip takes the place of the hover text.
    bool placed = false;
    for (const auto& [dx, dy] : {std::pair{0, 0}, {-14, 0}, {0, -12}, {-12, -10}, {12, 0}, {0, 12}}) {
      GetWindowManager().OnPointerMove(sx + dx, sy + dy);
      RunTick();
      placed = game.hoverEntities[0] == entity && FindStatusIconAt(sx + dx, sy + dy) == nullptr;
      if (placed) break;
    }
    ASSERT_TRUE(placed) << "the entity at (" << sx << ", " << sy << ") cannot be hovered off its icons";
    GetGameOptions().movementOption = 2;
    const std::vector<test::DrawnGlyph> without = DrawnFrame();
    GetGameOptions().movementOption = 0;
    const std::vector<test::DrawnGlyph> with = DrawnFrame();
    // The hover text's glyphs, white in the tooltips' font, with their places in the drawing order.
    std::vector<size_t> hover;
    for (size_t i = 0; i < with.size(); ++i) {
      bool before = false;
      for (const test::DrawnGlyph& g : without) before = before || same(g, with[i]);
      if (!before && with[i].code != ' ' && with[i].colour == 0xffffffffu) hover.push_back(i);
    }
    ASSERT_GE(hover.size(), 6u) << "no hover text drawn";
    bool reaches = false;
    float right = 0.0f, bottom = 0.0f;
    for (size_t i : hover) {
      const test::DrawnGlyph& g = with[i];
      right = std::max(right, g.x1);
      bottom = std::max(bottom, g.y1);
      EXPECT_TRUE(g.x0 >= 0.0f && g.y0 >= 0.0f && g.x1 <= static_cast<float>(c.screenWidth) &&
                  g.y1 <= static_cast<float>(c.screenHeight))
          << "'" << static_cast<char>(g.code) << "' at (" << g.x0 << ", " << g.y0 << ")-(" << g.x1 << ", " << g.y1 << ")";
      reaches = reaches || (g.x1 > static_cast<float>(map.x0) && g.y0 < static_cast<float>(map.y1));
    }
    EXPECT_EQ(reaches, k.overMap);
    EXPECT_TRUE(!k.right || right >= static_cast<float>(c.screenWidth - 8)) << "its right edge at " << right;
    EXPECT_TRUE(!k.bottom || bottom >= static_cast<float>(c.screenHeight - 8)) << "its bottom at " << bottom;
    if (!k.overMap) continue;
    // The round map's lettering (its coordinates line at its top) is drawn before every glyph of
    // the hover text.
    size_t lastMapGlyph = 0;
    bool mapLettering = false;
    for (size_t i = 0; i < with.size(); ++i) {
      const test::DrawnGlyph& g = with[i];
      if (g.x0 >= static_cast<float>(map.x0) && g.y1 <= static_cast<float>(map.y0 + 20) &&
          std::find(hover.begin(), hover.end(), i) == hover.end()) {
        lastMapGlyph = i;
        mapLettering = true;
      }
    }
    ASSERT_TRUE(mapLettering) << "the round map drew no lettering";
    EXPECT_LT(lastMapGlyph, hover.front());
  }
}

// The isle of the cluster under a world point: 0 the north isle, 1 the east isle, -1 none (sea).
int IsleUnder(float x, float z) {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return -1;
  uint32_t gx = 0, gy = 0;
  Grid::world_to_grid(x, z, gx, gy);
  const GridCluster* cluster = grid->get_cluster(gx, gy);
  return cluster != nullptr && cluster->isle >= 0 ? cluster->isle : -1;
}

// The isle label, as drawn, names the isle the camera stands over and looks at, as a player moves
// the camera over the demo's isles: Space's front view at the player's tanks on the east isle's
// shore says "Isle: East" (the view of the enemy's base there, with the compass reading
// 53.4 : 51.3, is the one a player took for the north base), Space again back over the north base
// "Isle: North" and "Your home isle", the sea between the isles says nothing, the east isle's
// middle "Isle: East" again and Space from there the home isle again. Each time the eye and the
// ground point at the screen's centre lie on the isle named.
TEST_F(DemoViewTest, TheIsleLabelNamesTheIsleTheCameraLooksAt) {
  const std::string isle = std::string(Texts().Get("i_isle")) + ": ";
  const std::string home = Texts().Get("i_pbase");
  const float rowZ = static_cast<float>(100 * 512 - 65536 + 256);
  // Over the middle of a cluster of the isles' row, looking down at 45 degrees.
  auto over = [rowZ](int cluster) {
    return [cluster, rowZ] {
      GetFrameState().SetCameraTarget(static_cast<float>(cluster * 512 - 65536 + 256), rowZ, -1.0f);
      GetFrameState().pitch = 0.785f;
    };
  };
  const struct {
    const char* what;
    std::function<void()> move;
    std::vector<std::string> lines;
    int isle;  // the isle under the eye and the screen's centre, -1 none
  } steps[] = {
      {"Space: the front view", [] { ToggleHomeFrontCamera(); }, {isle + "East"}, 1},
      {"Space: the home view", [] { ToggleHomeFrontCamera(); }, {isle + "North", home}, 0},
      {"over the sea between the isles", over(102), {}, -1},
      {"over the east isle's middle", over(104), {isle + "East"}, 1},
      {"Space: home again from there", [] { ToggleHomeFrontCamera(); }, {isle + "North", home}, 0},
  };
  const CrContext& c = Cr();
  const float w = static_cast<float>(c.screenWidth), h = static_cast<float>(c.screenHeight);
  // The pointer rests at the screen's centre, away from the edges that turn the view, once the
  // turn the ticks before gave it (with the pointer in a corner) has coasted out; then the first
  // view as the briefing leaves it.
  GetWindowManager().OnPointerMove(c.screenWidth / 2, c.screenHeight / 2);
  const CameraState& camera = GetCameraState();
  for (int i = 0; i < 1000 && (camera.edgeCoasting || camera.edgeMotion[0] != 0.0f || camera.edgeMotion[1] != 0.0f);
       ++i) {
    RunTick();
  }
  ASSERT_FALSE(camera.edgeCoasting);
  float position[3] = {};
  float pitch = 0.0f, yaw = 0.0f;
  ASSERT_NO_FATAL_FAILURE(TakeBriefingView(position, pitch, yaw));
  for (const auto& step : steps) {
    NetMessages().Clear();
    step.move();
    // The network list's lines, centred in the upper half, in its white over their shadows (the
    // game messages start at the screen's left edge).
    std::vector<test::DrawnGlyph> white;
    for (const test::DrawnGlyph& g : test::GlyphsWithin(DrawnFrame(), w / 4.0f, 0.0f, w * 3.0f / 4.0f, h / 2.0f)) {
      if ((g.colour & 0xffffffu) == 0xffffffu) white.push_back(g);
    }
    std::vector<std::string> labels;
    for (const std::string& line : test::DrawnLines(white)) {
      if (line.rfind(isle, 0) == 0 || line == home) labels.push_back(line);
    }
    EXPECT_EQ(labels, step.lines) << step.what;
    EXPECT_EQ(IsleUnder(c.eye.x, c.eye.z), step.isle) << step.what;
    if (step.isle < 0) continue;
    const GameStateStruct& game = GetGameState();
    ASSERT_TRUE(game.pointerOnTerrain) << step.what;
    EXPECT_EQ(IsleUnder(game.pickPosition[0], game.pickPosition[2]), step.isle) << step.what;
  }
}

}  // namespace
}  // namespace kvz
