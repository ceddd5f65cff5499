// The post-mission statistics screen (app mode 4): its scene, the mission result and two pages
// of tables; see screens.h.
#include <cstdio>
#include <string>

#include "base/text_database.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_net_services.h"
#include "platform/gfx/types.h"
#include "render/const_anim.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/screens/screen_state.h"
#include "ui/window_manager.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The scene's first 121 frames play once, then the rest loop.
constexpr int kStatisticsIntroFrames = 120;
// Row index and player index are the same in both tables, so row 0 belongs to player 0 in the name
// list and in the value columns alike.
constexpr int kTablePlayers = 8;

// Maps a displayed column to its place in the player's statistics record. The captions below
// follow the same order, so the two arrays change together: column 0 shows values[3] under
// st_aldinium.
constexpr int kResourceColumns[6] = {3, 4, 2, 0, 1, 5};  // aldinium, energy, high-grade steel, iron, steel, water
constexpr const char* kResourceCaptions[6] = {"st_aldinium", "st_energy", "st_highsteel", "st_iron", "st_steel", "st_water"};
constexpr const char* kCategoryCaptions[6] = {"st_light", "st_heavy", "st_air", "st_water", "st_buildings", "st_static"};
// The record holds six resources at 0..5, then six categories created at 6..11 and destroyed at
// 12..17, so it needs at least 18 values.
constexpr int kCreatedBase = 6;
constexpr int kDestroyedBase = 12;

// A category cell: created in cyan over destroyed in red.
std::string CreatedDestroyed(uint32_t created, uint32_t destroyed) {
  char buffer[64];
  // At most 39 characters (two 8-character tags, two numbers of up to 11, one newline), which fits
  // the buffer. The casts match %d, so counts above the int range would show as negative.
  std::snprintf(buffer, sizeof buffer, "%s%d\n%s%d", "{00ffff}", static_cast<int>(created), "{ff0000}",
                static_cast<int>(destroyed));
  return buffer;
}

// Each player's name in the colour of their side as the local player sees it.
std::vector<std::string> PlayerRows() {
  GameStateStruct& state = GetGameState();
  const PlayerRecord* local = state.LocalPlayer();
  // A missing record counts as alliance 0 here and in the loop, so an empty slot is green exactly
  // when the local alliance is 0.
  const int localAlliance = local != nullptr ? local->alliance : 0;
  std::vector<std::string> rows;
  for (int p = 0; p < kTablePlayers; ++p) {
    const PlayerRecord* record = state.Player(p);
    const bool friendly = (record != nullptr ? record->alliance : 0) == localAlliance;
    std::string row = friendly ? "{00ff00}" : "{ff0000}";
    // An unnamed or absent player still gets a row, numbered from 1: slot 0 reads as player 1.
    if (record != nullptr && !record->name.empty()) {
      row += record->name;
    } else {
      row += Texts().Get("st_player");
      row += std::to_string(p + 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A negative or NaN height becomes 0, so it never reaches the conversions to int in the callers.
float TextLine() {
  const float h = FontTextHeight(nullptr);
  return h > 0.0f ? h : 0.0f;
}

using CellText = std::string (*)(const uint32_t* values, int column);
// Category k is 0..5; k = 2 reads values[8] over values[14].
std::string CategoryCell(const uint32_t* values, int k) {
  return CreatedDestroyed(values[kCreatedBase + k], values[kDestroyedBase + k]);
}
std::string ResourceCell(const uint32_t* values, int c) {
  return std::to_string(static_cast<int>(values[kResourceColumns[c]]));
}

// Six captioned columns 14g wide and 1g apart from x, one cell per player (empty for a player
// without a statistics record).
void DrawValueColumns(float x, float top, float g, float rowHeight, const char* const captions[6], CellText cell) {
  // One buffer serves all six columns: each pass overwrites every row, so no text from the
  // previous column remains.
  std::vector<std::string> rows(kTablePlayers);
  for (int c = 0; c < 6; ++c) {
    for (int p = 0; p < kTablePlayers; ++p) {
      const uint32_t* values = ProgramNet().GetPlayerStatistics(p);
      rows[static_cast<size_t>(p)] = values != nullptr ? cell(values, c) : std::string();
    }
    DrawFramedList(x, top, 14 * g, rowHeight, 3 * g, kTablePlayers, Texts().Get(captions[c]), rows.data());
    x += 15 * g;
  }
}

void DrawTacticsPage(float g) {
  FontDrawAt(static_cast<int>(3 * g), static_cast<int>(3 * TextLine()), Texts().Get("st_tactics"));
  const float top = 20 * g;
  const float rowHeight = 6 * g;
  std::vector<std::string> rows = PlayerRows();
  DrawFramedList(3 * g, top, 16 * g, rowHeight, 3 * g, kTablePlayers, nullptr, rows.data());
  char legend[256];
  std::snprintf(legend, sizeof legend, "%s%s\n%s%s", "{00ffff}", Texts().Get("st_created"), "{ff0000}",
                Texts().Get("st_destroyed"));
  // The same two-line legend stands beside every player, its colours and order matching those of
  // CreatedDestroyed. Two lines per cell are also why rows here are 6g high against 3g on the
  // economy page.
  rows.assign(kTablePlayers, legend);
  DrawFramedList(20 * g, top, 14 * g, rowHeight, 3 * g, kTablePlayers, nullptr, rows.data());
  // Names span 3g..19g and the legend 20g..34g, so the columns start at 35g; the sixth ends at 35
  // + 5 * 15 + 14 = 124g, inside the 128g width.
  DrawValueColumns(35 * g, top, g, rowHeight, kCategoryCaptions, &CategoryCell);
}

void DrawEconomyPage(float g) {
  FontDrawAt(static_cast<int>(10 * g), static_cast<int>(3 * TextLine()), Texts().Get("st_economy"));
  const float top = 30 * g;
  const float rowHeight = 3 * g;
  const std::vector<std::string> rows = PlayerRows();
  DrawFramedList(10 * g, top, 16 * g, rowHeight, 3 * g, kTablePlayers, nullptr, rows.data());
  // Without a legend the columns follow the names directly, from 27g to 116g.
  DrawValueColumns(27 * g, top, g, rowHeight, kResourceCaptions, &ResourceCell);
}

}  // namespace

// Only raises a flag; the next DrawStatisticsFrame takes the start time, so the intro counts from
// that call.
void ResetStatisticsScreen() { Screens().statisticsRestart = true; }

void DrawStatisticsFrame() {
  ScreenState& screens = Screens();
  const FrameState& frame = GetFrameState();
  if (screens.statisticsRestart) {
    screens.statisticsRestart = false;
    screens.statisticsStart = frame.RealTime();
  }
  const float t = frame.RealTime() - screens.statisticsStart;
  if (!BeginScreenFrame()) return;
  SetCachedRenderState(gfx::kRsZWriteEnable, 1);
  GameStateStruct& state = GetGameState();
  const ConstAnim* scene = state.layoutScenes[kStatisticsScene];
  // The scene frame comes from elapsed time, not from frames drawn, so a slow display skips scene
  // frames instead of slowing the animation.
  const int f = t > 0.0f ? static_cast<int>(t * kSceneFramesPerSecond) : 0;
  DrawSceneView(scene, scene != nullptr ? LoopedSceneFrame(f, kStatisticsIntroFrames, scene->frame_count()) : 0);

  UseScreenTextState();
  FontSetColor(0xFFFFFFFFu);
  const int w = ScreenW();
  const int h = ScreenH();
  const char* bottom = Texts().Get("st_bottom");
  // Text wider than the screen starts at 0 rather than off the left edge. With w = 1024 and a
  // width of 200.7, tw is 200 and x is 412.
  const auto centred = [w](const char* text) {
    const float width = FontTextWidth(text);
    const int tw = width > 0.0f ? static_cast<int>(width) : 0;
    return w > tw ? (w - tw) / 2 : 0;
  };
  FontDrawAt(centred(state.resultText.c_str()), h / 64, state.resultText.c_str());
  FontDrawAt(centred(bottom), static_cast<int>(static_cast<float>(h - h / 64) - TextLine()), bottom);

  FontSelect(kFontSlotNormal);
  // Integer division keeps the layout unit a whole number of pixels: 1366 gives 10, and the 86
  // pixels left over stay at the right.
  const float g = static_cast<float>(w / 128);
  // Any page value other than 1 shows the tactics page.
  if (state.statisticsPage == 1) {
    DrawEconomyPage(g);
  } else {
    DrawTacticsPage(g);
  }

  // The windows come after the tables so that they lie on top, and before crEndFrame ends the
  // frame.
  TouchBackBuffer();
  GetWindowManager().UpdateGameCursor();
  GetWindowManager().DrawAll();
  crEndFrame(1);
}

}  // namespace kvz
