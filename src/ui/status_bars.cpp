#include "ui/status_bars.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_database.h"
#include "buildings/building_base.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "mission/briefing_player.h"
#include "net/net_services.h"
#include "render/cr_context.h"
#include "render/font.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "ui/window_manager.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr float kFarFadeLimit = 0.64f;
constexpr float kIconFadeDistance = 512.0f;
constexpr uint32_t kBarFvf = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;

struct RelationColours {
  ArgbColor health, actionPoints, energy, shots;
};
constexpr RelationColours kOwnColours{0x00FF00, 0x00FFFF, 0xDCD94C, 0xA6D91E};
constexpr RelationColours kAlliedColours{0x808080, 0x606060, 0x404040, 0x707070};
constexpr RelationColours kEnemyColours{0xFF0000, 0, 0, 0};

struct Piece {
  int32_t ax, ay, w, h;
};
// The most pieces one entity's bars take: an own unit's two level marks, six frame pieces and
// four bars.
constexpr int kMaxPieces = 12;
// A run's batch is drawn once it holds this many vertices (28 bytes each): the next one is written
// from the start of the renderer's scratch again, which stays in the caches, where a batch running
// through the whole scratch would write every line of it anew.
constexpr uint32_t kRunBatchVertices = 1024;

int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// The screen point of a world point through matrix slot 0; false behind the eye.
bool ToScreen(const Vector3& p, Vector3& out) { return ProjectToScreen(Cr().matrices[0], p, out); }

float Fade(float distance, float range) {
  const float f = 1.0f - std::min(1.0f, range > 0.0f ? distance / range : 1.0f);
  return f * f;
}

ArgbColor WithAlpha(ArgbColor rgb, uint32_t alpha) { return (alpha << 24) | (rgb & 0x00FFFFFFu); }

// The bars of a frame's entities, drawn one after another between BeginStatusBarRun and
// EndStatusBarRun: the pieces of consecutive entities go into one open batch on the bar atlas,
// and the batch is drawn when anything else is about to be drawn (a name, an icon), when it has
// no room left, and at the run's end. The triangles, their order and their state are those of a
// batch per entity; only the number of draws changes. The icon atlas, which every entity with
// icons shown bound after its bars, is bound only for an icon actually drawn, and once at the
// run's end when the last entity would have left it bound.
struct BarRun {
  bool active = false;      // inside a run
  bool open = false;        // a batch of bar pieces is open, the bar atlas bound
  uint32_t counter = 0;     // the open batch's vertices
  bool owesIconAtlas = false;
};
BarRun& Run() {
  static BarRun run;
  return run;
}

// Draws the open batch of bar pieces, if any.
void CloseBarBatch() {
  BarRun& run = Run();
  if (!run.open) return;
  crEnd(0);
  run.open = false;
  run.counter = 0;
}

void DrawName(Entity& e, int32_t x0, int32_t y0, uint32_t alpha, ArgbColor healthColour) {
  const int32_t owner = e.Owner();
  if (!UnitNamesShown() || owner < 0 || owner >= 10) return;
  CloseBarBatch();
  std::string text;
  if (const char* given = e.state->GetName()) {
    text = given;
  } else if (e.unitTemplate) {
    text = Texts().Get(e.unitTemplate->nameKey);
  }
  if (NetworkGameFlag() != 0) {
    if (PlayerRecord* record = GetGameState().Player(owner); record && !record->name.empty()) {
      text += " (" + record->name + ")";
    }
  }
  FontSelect(3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  const int32_t line = static_cast<int32_t>(FontTextHeight(nullptr));
  FontSetColor(WithAlpha(0, alpha));
  FontDrawAt(x0 + 1, y0 - line + 1, text.c_str());
  FontSetColor(healthColour);
  FontDrawAt(x0, y0 - line, text.c_str());
}

}  // namespace

bool& UnitNamesShown() {
  static bool shown = false;
  return shown;
}

int32_t StatusBarWidth(int32_t full, int32_t value, int32_t maximum) {
  if (maximum <= 0) return 0;
  return Trunc(static_cast<float>(full) * static_cast<float>(value) / static_cast<float>(maximum));
}

BuildingStatusStates BuildingStatusOf(Entity& building) {
  BuildingStatusStates out;
  auto* base = dynamic_cast<BuildingBase*>(&building);
  const EntityState& s = *building.state;
  if (base) {
    const uint8_t* w = base->warnings;
    out.states[0] = w[kWarningWater];
    out.states[1] = w[kWarningEnergy];
    out.states[2] = w[kWarningAldinium];
    out.states[3] = w[kWarningIron];
    out.states[4] = w[kWarningSteel];
    out.states[5] = w[kWarningHighSteel];
    out.states[6] = w[kWarningDelivery];
  }
  // The switched-off icon: the work switch is 1 on, 0 off (the panel's "Working" reads it the
  // same way); shown while it was on, the icon called every working building "Switched off".
  if (s.workState == 0) out.states[7] = (s.flags & kStateBuildingSwitch) != 0 ? 2 : 1;
  out.states[8] = (s.flags & kStateHitLastTurn) != 0 ? 1 : 0;
  const bool needsNet = building.unitTemplate && (building.unitTemplate->flags & 0x20u) != 0;
  out.states[9] = s.energyLink == 0 && needsNet && building.TypeCode() != kTypeHQEconomyMode ? 1 : 0;
  return out;
}

void DrawStatusBars(Entity& e) {
  const int32_t type = e.TypeCode();
  if (type == kTypeCreator || type == kTypeRocket || type == kTypeTubeCenter) return;
  if (e.IsBeingDestroyed()) return;
  const int32_t category = e.Category();
  if (category != kCategoryBuilding && category != kCategoryUnit) return;
  if (GetBriefingPlayer().IsRunning()) return;

  const EntityState& s = *e.state;
  const float height = e.unitTemplate && e.unitTemplate->footprint
                           ? static_cast<float>(e.unitTemplate->footprint->height)
                           : 0.0f;
  const Vector3 base{s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]};
  const Vector3 middle{base.x, base.y + height * 0.5f, base.z};
  const Vector3 top{base.x, base.y + height, base.z};
  Vector3 m, t;
  if (!ToScreen(middle, m) || !ToScreen(top, t)) return;
  const float width = static_cast<float>(Renderer().ScreenWidth()), screenHeight = static_cast<float>(Renderer().ScreenHeight());
  if (t.z < 0.0f || t.z > 1.0f || t.x < 0.0f || t.x > width || t.y < 0.0f || t.y > screenHeight) return;

  const float sx = t.x - m.x, sy = t.y - m.y;
  AddEntityScreenPoint(Trunc(m.x), Trunc(m.y), Trunc(sx * sx + sy * sy), &e);
  const int32_t x0 = Trunc(t.x) - 24, y0 = Trunc(t.y) - 22;

  const GameStateStruct& game = GetGameState();
  const int32_t local = game.localPlayer;
  const bool own = e.Owner() == local;
  const bool allied = !own && AllianceOfPlayer(e.Owner()) == AllianceOfPlayer(local);
  const RelationColours& rgb = own ? kOwnColours : allied ? kAlliedColours : kEnemyColours;

  const Vector3 eye = Cr().eye;
  const float d1 = Vector3::Length(middle - eye);
  const Vector3 level{base.x, GetFrameState().CameraY(), base.z};
  const float d2 = Vector3::Length(level - eye);
  Grid* grid = RunningWorldGrid();
  const float view = grid ? static_cast<float>(grid->get_view_distance()) : 2048.0f;
  const float fadeA = Fade(d1, view), fadeB = Fade(d1, kIconFadeDistance);
  const bool far = Fade(d2, view) < kFarFadeLimit;
  const uint32_t alphaA = static_cast<uint32_t>(Trunc(255.0f * fadeA));
  const uint32_t alphaB = static_cast<uint32_t>(Trunc(255.0f * fadeB));
  const ArgbColor health = WithAlpha(rgb.health, alphaA), ap = WithAlpha(rgb.actionPoints, alphaA),
                  energy = WithAlpha(rgb.energy, alphaA), shots = WithAlpha(rgb.shots, alphaA);

  DrawName(e, x0, y0, alphaA, health);

  const int32_t mode = UnitBarsOption();
  BarRun& run = Run();
  crSetDepth2D(0.5f);
  // An open batch has the bar atlas bound: nothing else was bound or drawn since it was opened.
  if (!run.open) crSetTexture(OverlayTextures().unitBar, 0);
  run.owesIconAtlas = false;
  // The pieces of the entity's bars, written together at its end; all of them share one offset.
  AtlasPiece pieces[kMaxPieces];
  uint32_t count = 0;
  int32_t oy = y0;
  bool batch = false;
  const auto begin = [&](int32_t offsetY) {
    batch = true;
    oy = offsetY;
  };
  const auto piece = [&](const Piece& p, ArgbColor c) {
    if (p.w != 0 && p.h != 0) pieces[count++] = {p.ax, p.ay, p.w, p.h, c};
  };
  // The six pieces of a frame, none of them empty.
  const auto frame = [&](const Piece (&sides)[6]) {
    for (const Piece& p : sides) pieces[count++] = {p.ax, p.ay, p.w, p.h, health};
  };
  const bool detailed = mode == 0 && !far;

  if (category == kCategoryUnit && (own || allied) && type != kTypeScrap) {
    AddStatusBarRect(x0, y0, 49, 18, kStatusBarBlock, &e);
    if (mode != 2) {
      begin(y0);
      if (detailed) piece({0, 1, 4, 4 * s.upgradeLevel}, health);
      static constexpr Piece kFrame[6] = {{5, 1, 4, 2}, {5, 3, 2, 11}, {5, 14, 4, 2},
                                           {38, 1, 4, 2}, {40, 3, 2, 11}, {38, 14, 4, 2}};
      frame(kFrame);
      if (detailed) piece({43, 0, 6, 6 * s.level}, health);
      piece({8, 3, StatusBarWidth(31, s.health, s.maxHealth), 3}, health);
      piece({8, 7, StatusBarWidth(31, s.actionPoints, s.maxActionPoints), 3}, ap);
      piece({8, 11, StatusBarWidth(31, s.energy, s.maxEnergy), 3}, energy);
      if (!far) piece({11, 15, 5 * e.GetShotsAvailable(), 4}, shots);
    }
  } else if (category == kCategoryUnit) {
    AddStatusBarRect(x0, y0, 49, 12, kStatusBarBlock, &e);
    if (mode != 2) {
      begin(y0 - 32);
      if (detailed) piece({0, 35, 4, 4 * s.upgradeLevel}, health);
      if (detailed) piece({43, 33, 6, 6 * s.level}, health);
      static constexpr Piece kFrame[6] = {{5, 36, 4, 2}, {5, 38, 2, 5}, {5, 43, 4, 2},
                                           {38, 36, 4, 2}, {40, 38, 2, 5}, {38, 43, 4, 2}};
      frame(kFrame);
      piece({8, 39, StatusBarWidth(31, s.health, s.maxHealth), 3}, health);
    }
  } else {
    AddStatusBarRect(x0, y0, 64, 14, kStatusBarBlock, &e);
    if (mode != 2) {
      begin(y0 - 18);
      piece({0, 18, 4, 4 * s.upgradeLevel}, health);
      static constexpr Piece kFrame[6] = {{5, 18, 4, 2}, {5, 20, 2, 10}, {5, 30, 4, 2},
                                           {60, 18, 4, 2}, {62, 20, 2, 10}, {60, 30, 4, 2}};
      frame(kFrame);
      piece({8, 21, StatusBarWidth(53, s.health, s.maxHealth), 4}, health);
      float fraction = 0.0f;
      uint32_t ignored = 0;
      if (e.GetProgressBar(fraction, ignored)) piece({8, 25, Trunc(53.0f * fraction + 0.5f), 4}, energy);
    }
  }
  if (batch) {
    // An open batch that has grown long enough or has no room for the pieces is drawn first and
    // another one opened.
    if (run.open && (run.counter + 4 * count > kRunBatchVertices || crScreenQuadsRoom(count) == nullptr)) {
      CloseBarBatch();
    }
    if (!run.open) {
      crBeginIndexed(kBarFvf, gfx::kPtTriangleList);
      run.open = true;
      run.counter = 0;
    }
    DrawAtlasPieces(x0, oy, pieces, count, run.counter);
    if (!run.active) CloseBarBatch();
  }
  if (mode == 2) return;

  // The state icons, on the icon atlas. Inside a run the bars' batch is drawn and the atlas bound
  // before the first icon drawn; outside one the atlas is bound at once, as for any icon.
  bool iconAtlas = false;
  const auto bindIconAtlas = [&iconAtlas]() {
    if (iconAtlas) return;
    CloseBarBatch();
    crSetTexture(OverlayTextures().buildBar, 0);
    iconAtlas = true;
  };
  if (!run.active) bindIconAtlas();
  const auto icon = [&bindIconAtlas](int32_t state, ArgbColor on, ArgbColor other, int32_t x, int32_t y,
                                     int32_t size, float u, float v, int32_t kind) {
    if (state != 0) bindIconAtlas();
    return DrawStatusIcon(state, on, other, x, y, size, u, v, kind);
  };
  const ArgbColor yellow = (alphaB << 24) | 0xFFFF00u, red = (alphaB << 24) | 0xFF0000u,
                  green = (alphaB << 24) | 0x00FF00u;
  if (category == kCategoryUnit && (own || allied) && type != kTypeScrap &&
      static_cast<float>(s.energy) < 0.25f * static_cast<float>(s.maxEnergy)) {
    icon(1, yellow, red, x0 - 12, y0 + 2, 14, 0.0f, 0.0f, kStatusIconNoRect);
  }
  // A transformer selected or pointed at: whether the energy net reaches its place (nothing
  // unchecked). Without a selection only the entity pointed at can be one, and the class is asked
  // only then.
  const bool pointedAt = game.hoverEntities[0] == &e;
  if (pointedAt || game.selectionHead != nullptr) {
    if (const auto* klaywor = dynamic_cast<const UnitKlaywor*>(&e);
        klaywor != nullptr && (pointedAt || IsSelected(&e))) {
      icon(klaywor->deploy_state, green, red, x0 + 16, y0 + 18, 16, 0.0f, 0.0f, kStatusIconNoRect);
    }
  }
  if ((s.flags & kStateFrameMark) != 0) icon(1, green, green, x0 - 2, y0 + 18, 16, 0.0f, 0.25f, kStatusIconNoRect);
  if (category == kCategoryBuilding && own) {
    const BuildingStatusStates row = BuildingStatusOf(e);
    struct Cell {
      float u, v;
      ArgbColor on, other;
    };
    const ArgbColor amber = (alphaB << 24) | 0xFFE000u;
    const Cell cells[10] = {{0.25f, 0.0f, yellow, red},  {0.0f, 0.0f, yellow, red},    {0.5f, 0.5f, yellow, red},
                            {0.75f, 0.5f, yellow, red},  {0.5f, 0.75f, yellow, red},   {0.75f, 0.75f, yellow, red},
                            {0.75f, 0.25f, yellow, red}, {0.25f, 0.25f, red, amber},   {0.5f, 0.0f, yellow, yellow},
                            {0.5f, 0.25f, red, red}};
    int32_t x = x0 + 34 - 12 * row.Count();
    for (int k = 0; k < 10; ++k) {
      x += icon(row.states[k], cells[k].on, cells[k].other, x, y0 + 36, 24, cells[k].u, cells[k].v,
                kStatusIconWater + k);
    }
  }
  // Drawn alone, the entity would have left the icon atlas bound.
  run.owesIconAtlas = !iconAtlas;
}

void BeginStatusBarRun() {
  EndStatusBarRun();
  Run().active = true;
}

void EndStatusBarRun() {
  BarRun& run = Run();
  CloseBarBatch();
  if (run.owesIconAtlas) crSetTexture(OverlayTextures().buildBar, 0);
  run = BarRun{};
}

}  // namespace kvz
