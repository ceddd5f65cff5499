// Forecast, compass, edge unit lists, mission goals and the icon grid; see hud_windows.h.
#include "ui/hud_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/float_pi.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_def_file.h"
#include "mission/goal_list.h"
#include "platform/gfx/types.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/game_map.h"
#include "ui/hud_layout.h"
#include "ui/selection_orders.h"
#include "ui/ui_draw.h"
#include "ui/hud_setup.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Draws and runs the in-game overlay widgets: weather forecast, compass with its small map, strips
// of unit buttons along the screen edges, mission goals, and a plain icon grid. The widgets place
// themselves from the screen size, take their textures from the current skin, and read game state,
// light, camera and goals afresh whenever they draw. The edge lists work in steps instead: Clear
// empties a list, Offer collects the nearest units, and Layout fills, sorts and places the
// buttons. Units offered to a list must stay alive until its Layout has run, because raw pointers
// are held in between.
const char* const kWindKeys[8] = {"wd_east", "wd_north_east", "wd_north", "wd_north_west",
                                  "wd_west", "wd_south_west", "wd_south", "wd_south_east"};
const char* const kWeatherKeys[4] = {"wd_sunny", "wd_cloudy", "wd_rainy", "wd_snowy"};

// A type outside 0 to 3 falls back to "wd_sunny", in step with the default icon of WeatherIconUV.
const char* WeatherKey(int32_t type) { return type >= 0 && type < 4 ? kWeatherKeys[type] : kWeatherKeys[0]; }

// The quarter of "forecast2" a weather type's icon is drawn from.
void WeatherIconUV(int32_t type, float& u0, float& v0) {
  switch (type) {
    case 1:
      u0 = 0.5f;
      v0 = 0.5f;
      break;
    case 2:
      u0 = 0.0f;
      v0 = 0.0f;
      break;
    case 3:
      u0 = 0.5f;
      v0 = 0.0f;
      break;
    // Type 0 and unknown types share the lower left quarter, so the icon agrees with the key
    // WeatherKey gives them.
    default:
      u0 = 0.0f;
      v0 = 0.5f;
      break;
  }
}

// The forecast's and the goals window's tiled background and frame.
void DrawPanelBackground(int background, int frame, float x0, float y0, float x1, float y1) {
  SetLinearFiltering();
  crSetTexture(background, 0);
  // The background is inset by 8 pixels a side and repeats every 64 pixels. A panel of 320 by 216
  // pixels gets 304 / 64 = 4.75 repeats across and 200 / 64 = 3.125 down. The frame is drawn
  // afterwards, over the whole rectangle, and so covers the bare margin.
  DrawTexturedQuad(x0 + 8.0f, x1 - 8.0f, y0 + 8.0f, y1 - 8.0f, 0.0f, (x1 - x0 - 16.0f) / 64.0f, 0.0f,
                   (y1 - y0 - 16.0f) / 64.0f, false);
  DrawGameMapFrame(frame, x0, y0, x1, y1);
}

// The shadow is black with the text's own alpha, since the mask clears just the colour bytes:
// 0xffe25b5b gives 0xff000000. It goes first so that the text lies on top of it.
void DrawShadowed(const UiFont& font, int x, int y, const char* text, ArgbColor colour) {
  DrawText(font, x + 1, y + 1, text, colour & 0xff000000u);
  DrawText(font, x, y, text, colour);
}

}  // namespace

const char* WindDirectionKey(float radians) {
  // Eighths of a turn are counted from east, and adding 0.45 before the cut to an integer makes it
  // nearly a rounding. A quarter turn gives 2 + 0.45, cut to 2, "wd_north". An angle just short of
  // a full turn, say 7.8 eighths, gives 8.25, cut to 8, and the mask brings that back to 0,
  // "wd_east".
  const int index = static_cast<int>(radians * 8.0f / kTwoPi + 0.45f) & 7;
  return kWindKeys[index];
}

void ClockOfDay(float time, float dayLength, int& hours, int& minutes) {
  // The share of the day is scaled to 86400 seconds: time 3 in a day of length 4 gives 64800
  // seconds, or 18:00. A day length of zero or less gives 00:00 and avoids the division.
  int64_t seconds = dayLength > 0.0f ? static_cast<int64_t>(time / dayLength * 86400.0f) : 0;
  seconds %= 86400;
  // The remainder of a negative number is negative in C++, so a time before the day's start is
  // moved up by one day: a quarter day before midnight is -21600, which becomes 64800, or 18:00.
  if (seconds < 0) seconds += 86400;
  hours = static_cast<int>((seconds / 3600) % 24);
  minutes = static_cast<int>((seconds % 3600) / 60);
}

// ---------------------------------------------------------------- forecast

ForecastPanel::ForecastPanel() : Widget(WidgetRect{}) {
  SetStyle(3);
  // The panel has a fixed size and is centred; on a 1280 by 720 screen its corner is at 480, 252.
  // The offsets in Draw are counted from that corner, and the third forecast row ends at 200 of
  // the 216 pixels.
  const int32_t x0 = (ScreenWidth() - 320) / 2;
  const int32_t y0 = (ScreenHeight() - 216) / 2;
  SetRect({x0, y0, x0 + 320, y0 + 216});
  ReloadSkin();
}

// The constructor uses this for the first load; after a change of skin it has to run again, as
// Draw uses the stored handles.
void ForecastPanel::ReloadSkin() {
  const char* skin = GetWindowManager().GetSkinDir();
  background_ = GetUiTexture(skin, "forecast1", kInterfaceGroup);
  icons_ = GetUiTexture(skin, "forecast2", kInterfaceGroup);
  frame_ = GetUiTexture(skin, "gamemap", kInterfaceGroup);
}

int ForecastPanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  DrawPanelBackground(background_, frame_, x0, y0, static_cast<float>(r.x1), static_cast<float>(r.y1));
  const EnvironmentLight& light = GetEnvironmentLight();
  const GameStateStruct& game = GetGameState();
  char text[256];
  int hours = 0;
  int minutes = 0;
  ClockOfDay(light.timeOfDay, light.dayLength, hours, minutes);
  const UiFont small = PlainFont(0);
  std::snprintf(text, sizeof(text), "Time %02d:%02d", hours, minutes);
  DrawText(small, r.x0 + 24, r.y0 + 8 + (32 - static_cast<int>(TextHeight(small, text))) / 2, text, 0x80ffffffu);
  // The clock above needs no schedule, so it is drawn first. The rest reads the front record,
  // which an empty schedule does not have.
  if (game.scheduleCount == 0 || game.weatherSchedule.empty()) return 1;
  const WeatherScheduleEntry& now = game.weatherSchedule.front();
  float u0 = 0.0f;
  float v0 = 0.0f;
  WeatherIconUV(now.type, u0, v0);
  // The large icon is added to the background rather than blended over it. The blend is put back
  // to ordinary alpha right after, because the texts and the small icons of the rows below rely on
  // it.
  crSetBlend(gfx::kBlendOne, gfx::kBlendOne);
  crSetTexture(icons_, 0);
  DrawTexturedQuad(x0 + 8.0f, x0 + 72.0f, y0 + 40.0f, y0 + 104.0f, u0, u0 + 0.5f, v0, v0 + 0.5f, false);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  TextDatabase& texts = Texts();
  const UiFont font = PlainFont(kFontSlotNormal);
  const int h = static_cast<int>(LineHeight(font));
  // Centres the first text line in a 32 pixel band that starts level with the top of the large
  // icon; the wind and tide lines follow one line height apart.
  int y = r.y0 + 40 + (32 - h) / 2;
  std::snprintf(text, sizeof(text), "%s  %3.1f%s", texts.Get(WeatherKey(now.type)), now.temperature,
                texts.Get("wd_degree_of_celsia"));
  DrawShadowed(font, r.x0 + 80, y, text, 0xffffffffu);
  y += h;
  std::snprintf(text, sizeof(text), "%s   %3.1f%s", texts.Get(WindDirectionKey(now.windDirection)), now.windStrength,
                texts.Get("wd_meter_per_second"));
  DrawShadowed(font, r.x0 + 80, y, text, 0xffffffffu);
  y += h;
  std::snprintf(text, sizeof(text), "%s %d%%", texts.Get("wd_tidal_power"), static_cast<int>(light.moonBrightness * 100.0f));
  DrawShadowed(font, r.x0 + 80, y, text, 0xffffffffu);
  // The schedule's counter and its vector may differ in length, so the smaller one sets the limit
  // and keeps index i + 1 within the vector.
  const uint32_t count = std::min<uint32_t>(game.scheduleCount, static_cast<uint32_t>(game.weatherSchedule.size()));
  // Record 0 is the weather in force, shown above, so the rows name records 1 to 3. With a count
  // of 3 there are two rows, and with a count of 1 none.
  for (uint32_t i = 0; i < 3 && i + 1 < count; ++i) {
    const int rowY = r.y0 + 104 + 32 * static_cast<int>(i);
    // The weather shown comes from the forecast list where it has this record, otherwise from the
    // schedule itself. The start time below is read from the schedule in both cases.
    const WeatherScheduleEntry& rolled =
        i + 1 < game.weatherForecast.size() ? game.weatherForecast[i + 1] : game.weatherSchedule[i + 1];
    WeatherIconUV(rolled.type, u0, v0);
    crSetTexture(icons_, 0);
    DrawTexturedQuad(x0 + 8.0f, x0 + 40.0f, static_cast<float>(rowY), static_cast<float>(rowY + 32), u0, u0 + 0.5f, v0,
                     v0 + 0.5f, false);
    // Each record takes over at its own start (the one in force stays until the next one's
    // start), so a row shows the start of the record it names. The old reading, in which a
    // record took over when the one before it began, labelled record i + 1 with record i's start
    // and showed every change one period early.
    float when = light.dayLength * light.dayOffset + game.weatherSchedule[i + 1].startTime;
    // The start is shifted by the day offset, a fraction of a day, and then reduced to a time
    // within one day. With a day length of 600, an offset of 0.25 and a start of 600, the sum is
    // 750, the remainder 150, and the row shows 06:00.
    if (light.dayLength > 0.0f) when = std::fmod(when, light.dayLength);
    ClockOfDay(when, light.dayLength, hours, minutes);
    std::snprintf(text, sizeof(text), "%02d:%02d %s %3.1f%s %3.1f%s", hours, minutes, texts.Get(WeatherKey(rolled.type)),
                  rolled.temperature, texts.Get("wd_degree_of_celsia"), rolled.windStrength,
                  texts.Get("wd_meter_per_second"));
    DrawShadowed(font, r.x0 + 48, rowY + (32 - h) / 2, text, 0xffffffffu);
  }
  return 1;
}

// ---------------------------------------------------------------- compass

Compass::Compass() : Widget(WidgetRect{}) {
  SetStyle(3);
  // From a width of 1280 on, the compass is drawn at double size, 256 pixels square instead of
  // 128. Both the drawing offsets and the click area are multiplied by this factor, so they have
  // to change together.
  scale_ = ScreenWidth() >= 1280 ? 2 : 1;
  const int32_t w = ScreenWidth();
  SetRect({w - 128 * scale_, 0, w, 128 * scale_});
  ReloadSkin();
}

void Compass::ReloadSkin() {
  const char* skin = GetWindowManager().GetSkinDir();
  rose_ = GetUiTexture(skin, "compass", kInterfaceGroup);
  // Language index 1 takes the German lettering and all other languages the English one. The
  // choice is made at load time, so a change of language shows after the next reload.
  lettering_ = GetUiTexture(skin, CurrentLanguageIndex == 1 ? "compass2_ger" : "compass2_eng", kInterfaceGroup);
}

// The camera's heading around the vertical axis in radians: 0 when looking along +z and a quarter
// turn when looking along +x.
float Compass::Heading() {
  const CrContext& c = Cr();
  float x = c.cameraForward.x;
  float z = c.cameraForward.z;
  // Looking straight up or down leaves the forward vector with no usable horizontal part. The
  // camera's up vector then gives the direction: as it stands when looking down, reversed when
  // looking up, where it points backwards.
  if (std::fabs(x) < 0.001f && std::fabs(z) < 0.001f) {
    const float sign = c.cameraForward.y > 0.0f ? -1.0f : 1.0f;
    x = sign * c.cameraUp.x;
    z = sign * c.cameraUp.z;
  }
  return std::atan2(x, z);
}

int Compass::OnButton(int button, int pressed, int x, int y) {
  // Releases and other buttons are answered with 0, so they are not taken by the compass.
  if (button != 0 || !pressed) return 0;
  const int s = scale_;
  // This small area in the lower left corner folds and unfolds the compass; a press elsewhere on
  // it toggles the game map window.
  if (x > 2 * s && x < 16 * s && y > 112 * s && y < 124 * s) {
    folded_ = !folded_;
    const int32_t w = ScreenWidth();
    if (folded_) {
      // The rectangle keeps its size and is pushed out past the top right corner of the screen. At
      // scale 1 the fold area, x 2 to 16 and y 112 to 124 in the widget, then lies at x w - 18 to
      // w - 4 and y 0 to 12 on the screen, so it can still be clicked to unfold.
      SetRect({w - 20 * s, -112 * s, w + 108 * s, 16 * s});
    } else {
      SetRect({w - 128 * s, 0, w, 128 * s});
    }
  } else {
    ToggleGameMapWindow();
  }
  return 1;
}

int Compass::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float s = static_cast<float>(scale_);
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  const float y1 = static_cast<float>(r.y1);
  const float heading = Heading();
  const CrContext& c = Cr();
  // Folded, the map, the unit marks and the lettering are skipped; the rose and the coordinates
  // are still drawn at the shifted place.
  if (!folded_) {
    // Limits drawing to the 103 pixel map window inside the rose. Isles are rejected below only
    // when they lie wholly outside, so those crossing the border need this limit to be cut off.
    crSetViewport(r.x0 + 13 * scale_, r.y0 + 18 * scale_, 103 * scale_, 103 * scale_);
    SetLinearFiltering();
    DrawFilledRect(x0 + 13.0f * s, y0 + 18.0f * s, x0 + 116.0f * s, y0 + 121.0f * s, 0xff000080u);
    const float cs = std::cos(heading);
    const float sn = std::sin(heading);
    const float range = range_;
    // Takes a world position to the screen relative to the camera, turned so that the direction of
    // view points up. The range spans 128 pixels at scale 1, so the camera itself lands 64 pixels
    // from the left and 64 above the bottom, and a point a quarter of the range to its right lands
    // at 96. The range must not be zero.
    auto toScreen = [&](float wx, float wz, float& px, float& py) {
      const float dx = wx - c.eye.x;
      const float dz = wz - c.eye.z;
      const float tx = dx * cs - dz * sn;
      const float tz = dx * sn + dz * cs;
      px = x0 + 128.0f * s * (tx + range / 2.0f) / range;
      py = y1 - 128.0f * s * (tz + range / 2.0f) / range;
    };
    // Without a running world there is no grid, and the unit marks are drawn on the plain blue
    // ground.
    if (const Grid* grid = RunningWorldGrid()) {
      for (int i = 0; i < grid->isle_count(); ++i) {
        const GridIsle* isle = grid->get_isle(i);
        // Isle slots may be empty, so the index runs over all of them and skips the gaps.
        if (isle == nullptr) continue;
        float wx[2];
        float wz[2];
        // Isle positions and sizes are multiplied by 64 to get the grid coordinates that
        // grid_to_world takes. Two opposite corners are enough, as the isle is an upright
        // rectangle until toScreen turns it.
        Grid::grid_to_world(static_cast<uint32_t>(isle->x0 * 64), static_cast<uint32_t>(isle->y0 * 64), wx[0], wz[0]);
        Grid::grid_to_world(static_cast<uint32_t>((isle->x0 + isle->width) * 64),
                            static_cast<uint32_t>((isle->y0 + isle->height) * 64), wx[1], wz[1]);
        // An isle uses 32 texels per unit of its size, and the rest of its texture must stay out
        // of the picture. A width of 4 in a texture 256 wide ends at 128 / 256 = 0.5. Both
        // directions are divided by the width, so the texture is taken to be square.
        const float t = TextureWidth(isle->texture);
        const float tu = static_cast<float>(isle->width * 32) / t;
        const float tv = static_cast<float>(isle->height * 32) / t;
        const float corners[4][4] = {{wx[0], wz[0], 0.0f, 0.0f}, {wx[1], wz[0], tu, 0.0f}, {wx[1], wz[1], tu, tv},
                                     {wx[0], wz[1], 0.0f, tv}};
        float px[4];
        float py[4];
        for (int k = 0; k < 4; ++k) toScreen(corners[k][0], corners[k][1], px[k], py[k]);
        const float left = x0 + 13.0f * s;
        const float right = left + 103.0f * s;
        const float top = y0 + 18.0f * s;
        const float bottom = top + 103.0f * s;
        auto all = [&](auto test) { return test(0) && test(1) && test(2) && test(3); };
        // An isle is dropped only if all four corners lie beyond the same side of the window.
        // Testing whether any corner is inside would lose a large isle that covers the window
        // while its corners are all outside.
        if (all([&](int k) { return px[k] < left; }) || all([&](int k) { return px[k] > right; }) ||
            all([&](int k) { return py[k] < top; }) || all([&](int k) { return py[k] > bottom; })) {
          continue;
        }
        crSetTexture(isle->texture, 0);
        crBegin(gfx::kPtTriangleFan, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1);
        for (int k = 0; k < 4; ++k) {
          crDiffuse(0xffffffffu);
          crTexCoord(corners[k][2], corners[k][3]);
          crVertex2D(px[k] - 0.5f, py[k] - 0.5f);
        }
        crEnd(0);
      }
    }
    const float gameTime = GetFrameState().GameTime();
    GameStateStruct& game = GetGameState();
    for (int player = 0; player <= 9; ++player) {
      const PlayerRecord* record = game.Player(player);
      if (record == nullptr) continue;
      for (const Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
        // Buildings get no mark here; the remaining entities are marked if MapMarkerColour returns
        // true, in the colour it sets.
        if (e->Category() == kCategoryBuilding) continue;
        ArgbColor colour = 0;
        if (!MapMarkerColour(*e, gameTime, colour)) continue;
        float px = 0.0f;
        float py = 0.0f;
        toScreen(e->state->floatPosition[0], e->state->floatPosition[2], px, py);
        const UnitProjection* fp = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
        // The footprint's size on the map widens only the border test below; the mark itself is a
        // fixed 2 by 2 pixels. An entity without a template or footprint gets no extra margin.
        const float extent = fp ? static_cast<float>(fp->extent) * 128.0f * s / range : 0.0f;
        const float left = x0 + 13.0f * s;
        const float top = y0 + 18.0f * s;
        if (px < left - 2.0f * extent || px > left + 103.0f * s + 2.0f * extent || py < top - 2.0f * extent ||
            py > top + 103.0f * s + 2.0f * extent) {
          continue;
        }
        DrawFilledRect(px, py, px + 2.0f, py + 2.0f, colour);
      }
    }
    if (lettering_ >= 0) {
      const float cx = x0 + (13.0f + 103.0f / 2.0f) * s;
      const float cy = y0 + (18.0f + 103.0f / 2.0f) * s;
      const float half = 51.0f * s;
      crSetTexture(lettering_, 0);
      crBegin(gfx::kPtTriangleFan, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1);
      const float k[4][4] = {{-half, -half, 0.0f, 0.0f}, {half, -half, 1.0f, 0.0f}, {half, half, 1.0f, 1.0f},
                             {-half, half, 0.0f, 1.0f}};
      for (const auto& p : k) {
        crDiffuse(0xffffffffu);
        crTexCoord(p[2], p[3]);
        crVertex2D(cx + p[0] * cs - p[1] * sn - 0.5f, cy + p[0] * sn + p[1] * cs - 0.5f);
      }
      crEnd(0);
    }
    SetPointFiltering();
    // The rose covers the full square, beyond the map window, so the viewport set for the map has
    // to be lifted before it is drawn. The rose comes after the map so that its rim lies over the
    // map's edge.
    crSetViewport(-1, -1, -1, -1);
  }
  crSetTexture(rose_, 0);
  DrawTexturedQuad(x0, static_cast<float>(r.x1), y0, y1, 0.0f, 1.0f, 0.0f, 1.0f, false);
  char text[64];
  // The eye position is shifted by 65536 and shown in thousands, so -65536 reads 0.0 and the
  // world's zero point reads 65.5.
  std::snprintf(text, sizeof(text), "%3.1f : %3.1f", (c.eye.x + 65536.0f) / 1000.0f, (c.eye.z + 65536.0f) / 1000.0f);
  DrawText(UiFont{1, s, s, 0.0f}, r.x0 + 34 * scale_, r.y0 + scale_, text, 0x80ffffffu);
  return 1;
}

// ---------------------------------------------------------------- edge unit lists

namespace {

// The button carries the unit's id, not a pointer, because the unit may be gone by the time of the
// click; the lookup then finds nothing and the click has no effect.
void OnEdgeButton(Widget* button, void*) {
  Entity* unit = GetEntityTable().FindEntity(static_cast<EntityID>(button->tag));
  if (unit == nullptr || unit->IsBeingDestroyed()) return;
  SelectEntity(SingleClickCentresCamera(), unit);
}

}  // namespace

EdgeUnitList::EdgeUnitList(int side) : Widget(WidgetRect{}), side_(side) {
  SetStyle(3);
  SetFlags(kWidgetPassThrough);
  const uint32_t w = static_cast<uint32_t>(ScreenWidth());
  const uint32_t h = static_cast<uint32_t>(ScreenHeight());
  const int32_t W = static_cast<int32_t>(w);
  const int32_t H = static_cast<int32_t>(h);
  // Side 0 is the right edge, 1 the left, 2 the bottom and any other value the top. Each strip is
  // 64 pixels deep, room for two lines of 32 pixel buttons. The count per line is the strip's
  // length divided by 33, a button and a gap: a screen 768 high leaves 538 pixels and 16 buttons
  // in a side strip.
  switch (side) {
    case 0:
      SetRect({W - 64, 132, W, H - 98});
      perLine_ = static_cast<int>((h - 230u) / 33u);
      break;
    case 1:
      SetRect({0, 132, 64, H - 98});
      perLine_ = static_cast<int>((h - 230u) / 33u);
      break;
    case 2:
      SetRect({256, H - 104, W, H - 40});
      perLine_ = static_cast<int>((w - 256u) / 33u);
      break;
    default:
      SetRect({32, 0, W - 132, 64});
      perLine_ = static_cast<int>((w - 164u) / 33u);
      break;
  }
  // A screen too small for one button a line still lays its buttons out one a line.
  if (perLine_ < 1 || perLine_ > kEdgeListEntries) perLine_ = std::clamp(perLine_, 1, kEdgeListEntries);
  sheets_.fill(-1);
  ReloadSkin();
  // The buttons are made once, hidden, and reused for whichever units are listed later. They are
  // created after the skin is loaded, which is why ReloadSkin has to cope with entries that have
  // no button yet.
  for (Entry& e : entries_) {
    e.button = new IconButton({0, 0, 32, 32});
    e.button->click = {OnEdgeButton, nullptr};
    e.button->Show(false);
    AddChild(e.button);
  }
}

// The four strips lie over the map's edges (the top one is 64 pixels high across most of the
// screen): with the widgets' usual answer every click on an empty part of a strip would be taken
// by the list, and a unit or the ground there could be neither selected, attacked nor moved to.
// A button of the list takes its own click before the list is asked.
int EdgeUnitList::OnButton(int, int, int, int) { return 0; }

void EdgeUnitList::ReloadSkin() {
  LoadIconSheets(GetWindowManager().GetSkinDir(), "icons", sheets_);
  for (Entry& e : entries_) {
    // The sheet handles have just been replaced, so each button is given the new handle of the
    // sheet its current icon lies on.
    if (e.button) e.button->SetTexture(sheets_[static_cast<size_t>(e.button->GetIconSheet(e.button->Icon()))]);
  }
}

// Starts a new round of offers. Old ids and distances may stay in the entries, since the other
// methods read them only below the count.
void EdgeUnitList::Clear() {
  for (Entry& e : entries_) {
    e.button->Show(false);
    e.pending = nullptr;
  }
  count_ = 0;
}

// Keeps the nearest units when more are offered than fit. It stores just the id, the distance and
// the pointer; the costlier work on the buttons waits for Layout, so a unit pushed out again by a
// nearer one never reaches a button.
void EdgeUnitList::Offer(Entity* unit, float distanceSquared) {
  if (unit == nullptr) return;
  int index = count_;
  if (count_ < kEdgeListEntries) {
    ++count_;
  } else {
    // The list is full, so the farthest entry is looked up and gives way unless the new unit is
    // farther still. If the farthest is at 900, an offer at 1000 is dropped, while one at 400 or
    // at exactly 900 takes its place.
    index = 0;
    for (int i = 1; i < count_; ++i) {
      if (entries_[static_cast<size_t>(i)].distanceSquared > entries_[static_cast<size_t>(index)].distanceSquared) index = i;
    }
    if (distanceSquared > entries_[static_cast<size_t>(index)].distanceSquared) return;
  }
  Entry& e = entries_[static_cast<size_t>(index)];
  e.id = static_cast<int32_t>(unit->Id());
  e.distanceSquared = distanceSquared;
  e.pending = unit;
}

void EdgeUnitList::SetEntry(Entity* unit, float distanceSquared, int index) {
  if (unit == nullptr || index < 0 || index >= kEdgeListEntries) return;
  Entry& e = entries_[static_cast<size_t>(index)];
  e.id = static_cast<int32_t>(unit->Id());
  e.distanceSquared = distanceSquared;
  // Marks the entry as done, so that a second Layout without new offers does not fill the button
  // again from a pointer that may be stale.
  e.pending = nullptr;
  IconButton* b = e.button;
  b->tag = static_cast<uint32_t>(e.id);
  const IconId icon = unit->unitTemplate ? static_cast<IconId>(unit->unitTemplate->buildActionId) : 0u;
  b->SetIcon(icon);
  b->SetTexture(sheets_[static_cast<size_t>(b->GetIconSheet(icon))]);
  std::string info;
  unit->GetInfoText(info);
  b->SetTooltip(info.c_str());
  b->Show(true);
  const EntityState& s = *unit->state;
  // Health and energy give -1 when they are zero or have no maximum. Action points differ: a unit
  // that has used them all still gives 0 as long as its maximum is above zero.
  b->bars[0] = s.health > 0 && s.maxHealth > 0 ? static_cast<float>(s.health) / static_cast<float>(s.maxHealth) : -1.0f;
  b->bars[1] = s.maxActionPoints > 0 ? static_cast<float>(s.actionPoints) / static_cast<float>(s.maxActionPoints) : -1.0f;
  b->bars[2] = s.energy > 0 && s.maxEnergy > 0 ? static_cast<float>(s.energy) / static_cast<float>(s.maxEnergy) : -1.0f;
  const float rangeSquared = GetEdgeIconRange().squared;
  // The button fades with the squared distance, from 255 beside the reference point to 44 at the
  // edge of the range. Half the squared range gives 255 - 105 = 150. Without a range the button is
  // opaque.
  int alpha = rangeSquared > 0.0f ? 255 - static_cast<int>(211.0f * distanceSquared / rangeSquared) : 255;
  if (alpha < 0 || alpha > 255) alpha = 255;
  // The value goes into the top byte, where the colours used here keep their alpha: 150 becomes
  // 0x96000000.
  b->alphaOverride = static_cast<uint32_t>(alpha) << 24;
}

void EdgeUnitList::Layout() {
  if (count_ == 0) return;
  // Has to come before the sort: it fills the button belonging to each newly offered entry. The
  // sort then moves whole entries, so each button travels with its unit.
  for (int i = 0; i < count_; ++i) {
    const Entry& e = entries_[static_cast<size_t>(i)];
    if (e.pending != nullptr) SetEntry(e.pending, e.distanceSquared, i);
  }
  // Nearest first, compared by the squared distances themselves.
  std::stable_sort(entries_.begin(), entries_.begin() + count_,
                   [](const Entry& a, const Entry& b) { return a.distanceSquared < b.distanceSquared; });
  for (int i = 0; i < count_; ++i) {
    const int line = i / perLine_;
    const int k = i % perLine_;
    int32_t x = 0;
    int32_t y = 0;
    switch (side_) {
      case 0:
        x = std::max(0, 32 - 32 * line);
        y = 33 * k;
        break;
      case 1:
        x = 32 * line;
        y = 33 * k;
        break;
      case 2:
        x = 33 * k;
        y = std::max(0, 32 - 32 * line);
        break;
      default:
        x = 33 * k;
        y = 32 * line;
        break;
    }
    IconButton* b = entries_[static_cast<size_t>(i)].button;
    b->SetRect({x, y, x + 32, y + 32});
    // The button may have moved away from the mouse pointer, so its old hover mark is dropped and
    // worked out anew below.
    b->ClearFlags(kWidgetHovered);
  }
  WindowManager& wm = GetWindowManager();
  // The setting is switched off just while the hover is worked out for the moved buttons, then
  // gets its former value back, so a new layout leaves the window manager's behaviour unchanged.
  const bool hide = wm.HidesTooltipOnHover();
  wm.SetHideTooltipOnHover(false);
  wm.UpdateHover();
  wm.SetHideTooltipOnHover(hide);
}

int EdgeUnitList::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const WidgetPoint client{r.x0, r.y0};
  // Layout's positions are relative to the strip, so the buttons are handed its screen corner as
  // their origin.
  for (const Entry& e : entries_) e.button->Draw(&client);
  return 1;
}

// ---------------------------------------------------------------- mission goals

namespace {

std::string MissionLine() {
  TextDatabase& texts = Texts();
  // The mission is named by its definition's "mission_name" (a text key, or a name as it
  // stands); the game state's name is the mission's folder, which saves need, so it names only
  // a mission whose definition gives none.
  const std::optional<std::string>& given = GetMissionDefinition().displayName;
  const std::string& name = given && !given->empty() ? *given : GetGameState().missionName;
  return std::string(texts.Get("mi_mission")) + ": " + texts.TextOrSelf(name);
}

std::string TurnLine() {
  char text[128];
  // A label too long for the buffer is cut by snprintf, which still ends the text with a zero.
  std::snprintf(text, sizeof(text), "%s: %d", Texts().Get("mi_turn"), GetGameState().turnCounter);
  return text;
}

}  // namespace

// Measures the heading, the mission and turn lines and the goals to find the widest, and adds up
// the heights. The size is fixed here while Draw walks the goal list anew, so goals added later do
// not enlarge the rectangle. Texts, fonts, mission and goals must be ready before the panel is
// built.
MissionGoalsPanel::MissionGoalsPanel() : Widget(WidgetRect{}) {
  SetStyle(3);
  LoadTextures();
  const UiFont title = PlainFont(0);
  const UiFont goals = PlainFont(kFontSlotBold);
  TextDatabase& texts = Texts();
  float d = TextWidth(title, texts.Get("mis_goals"));
  d = std::max(d, TextWidth(title, MissionLine().c_str()));
  d = std::max(d, TextWidth(title, TurnLine().c_str()));
  int32_t l = static_cast<int32_t>(TextHeight(title, nullptr)) + 4;
  const GoalList& list = GetGoalList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    // A goal without a name counts as an empty string. The copy must outlive the text pointer,
    // which may point into it when the database has no such key.
    const std::string goal = list.Get(i)->name.value_or("");
    const char* text = texts.TextOrSelf(goal);
    d = std::max(d, TextWidth(goals, text));
    l += static_cast<int32_t>(TextHeight(goals, text)) + 4;
  }
  const int32_t width = static_cast<int32_t>(d);
  const int32_t x0 = (ScreenWidth() - width - 16) / 2;
  const int32_t y0 = ScreenHeight() / 8;
  // Draw puts goal texts 20 pixels in from the left, so the extra 28 leave 8 pixels free on the
  // right of the widest one.
  SetRect({x0, y0, x0 + width + 28, y0 + l + 12});
}

void MissionGoalsPanel::LoadTextures() {
  const char* skin = GetWindowManager().GetSkinDir();
  // The goal marker comes from the common layout folder, so it is the same in every skin.
  circle_ = GetUiTexture("data\\layout", "GoalCircle.tga", kInterfaceGroup);
  background_ = GetUiTexture(skin, "forecast1", kInterfaceGroup);
  icons_ = GetUiTexture(skin, "forecast2", kInterfaceGroup);
  frame_ = GetUiTexture(skin, "gamemap", kInterfaceGroup);
}

void MissionGoalsPanel::ReloadSkin() { LoadTextures(); }

int MissionGoalsPanel::DrawnBottom() const {
  // The goal lines end 2 pixels above the rectangle's bottom (they start 14 below the title, the
  // rectangle ends 16 below it and their heights); the mission's box reaches 49 + 2 lines below.
  const int h0 = static_cast<int>(TextHeight(PlainFont(0), nullptr));
  return Rect().y1 - 2 + 49 + 2 * h0;
}

int MissionGoalsPanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float x0 = static_cast<float>(r.x0);
  const float x1 = static_cast<float>(r.x1);
  DrawPanelBackground(background_, frame_, x0, static_cast<float>(r.y0), x1, static_cast<float>(r.y1));
  const UiFont title = PlainFont(0);
  const UiFont goals = PlainFont(kFontSlotBold);
  const char* heading = Texts().Get("mis_goals");
  DrawShadowed(title, r.x0 + (r.Width() - static_cast<int>(TextWidth(title, heading))) / 2, r.y0 + 6, heading, 0xffdddddd);
  int y = r.y0 + static_cast<int>(TextHeight(title, heading)) + 14;
  const GoalList& list = GetGoalList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const Goal& entry = *list.Get(i);
    const std::string goal = entry.name.value_or("");
    // A goal is named by a text key: the player reads its text ("Hold the north isle"), not the
    // key; a name the texts lack is shown as it stands.
    const char* text = Texts().TextOrSelf(goal);
    // Red marks an open goal and green a finished one; the same colour tints the marker in front
    // of the text.
    const ArgbColor colour = entry.done != 0 ? 0xff44ff44u : 0xffe25b5bu;
    DrawShadowed(goals, r.x0 + 20, y, text, colour);
    DrawTexturedRect(circle_, x0 + 8.0f, static_cast<float>(y + 2), x0 + 16.0f, static_cast<float>(y + 10), 0.0f, 0.0f,
                     1.0f, 1.0f, colour);
    y += static_cast<int>(TextHeight(goals, text)) + 4;
  }
  const int h0 = static_cast<int>(TextHeight(title, nullptr));
  // The lower box begins 17 pixels below the goal lines, outside the widget's own rectangle, which
  // is why DrawnBottom exists. It is two title lines plus 32 pixels high, and the text starts 16
  // pixels inside it.
  DrawPanelBackground(background_, frame_, x0, static_cast<float>(y + 17), x1, static_cast<float>(y + 49 + 2 * h0));
  DrawShadowed(title, r.x0 + 8, y + 33, MissionLine().c_str(), 0xffddddddu);
  DrawShadowed(title, r.x0 + 8, y + 33 + h0, TurnLine().c_str(), 0xffddddddu);
  return 1;
}

// ---------------------------------------------------------------- icon grid

IconGrid::IconGrid(int columns, int rows) : Widget({0, 0, 32 * columns, 32 * rows}), columns_(columns), rows_(rows) {
  SetStyle(3);
}

// Cells are 33 pixels apart and buttons 32 wide, which leaves a one pixel gap: column 2 covers x
// 66 to 98. A null button is ignored and its cell stays empty.
void IconGrid::AddIcon(IconButton* button, int column, int row) {
  if (button == nullptr) return;
  button->SetRect({33 * column, 33 * row, 33 * column + 32, 33 * row + 32});
  AddChild(button);
}

int IconGrid::OnButton(int button, int pressed, int x, int y) {
  // The base class still gets the event, but its answer is dropped: the grid always reports the
  // click as taken, so one on a gap or an empty cell does not pass to what lies behind.
  Widget::OnButton(button, pressed, x, y);
  return 1;
}

int IconGrid::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  WidgetPoint offset;
  GetClientOffset(offset);
  // The children are placed relative to the client area, so its offset is added to the grid's own
  // corner before they are drawn.
  const WidgetPoint client{r.x0 + offset.x, r.y0 + offset.y};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

}  // namespace kvz
