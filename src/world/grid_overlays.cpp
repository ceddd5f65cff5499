// Overlays the player's planning puts on the world: the building site under the pointer with
// its preview, and the planned tube route with its price.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/text_database.h"
#include "economy/economy_services.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/font.h"
#include "render/model_draw.h"
#include "render/renderer.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"
#include "world/building_placement.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kOverlayFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr ArgbColor kSiteAllowed = 0x4000FF00u;
constexpr ArgbColor kSiteRefused = 0x40FF0000u;
constexpr int kLabelFont = 3;
constexpr float kQuarterTurn = 0.78539816f;
constexpr uint32_t kTubeBuildable = 0x00FF00u;
constexpr uint32_t kTubeBlocked = 0xFF0000u;
constexpr ArgbColor kPointerCell = 0x60FFFFFFu;
constexpr int32_t kWorldCursor = 3;

// A label in the interface font beside the pointer, below the cursor image.
void DrawPointerLabel(const char* text) {
  FontSelect(kLabelFont);
  FontSetColor(0xFFFFFFFFu);
  FontSetScale(1.0f, 1.0f, 0.0f);
  crSetRenderMode(CR_MODE_OVERLAY);
  int32_t x = 0, y = 0;
  Ui().GetPointerPos(x, y);
  FontDrawAt(x, y + Ui().GetCursorHeight(), text);
}

bool Priced(int32_t state) { return state == kTubeSegmentBuildable || state == kTubeSegmentBlocked; }

// The local player's route while its end is previewed, else null.
const TubeRoutePlan* PreviewedRoute() {
  const TubeRoutePlan* plan = Economy().GetTubeRoutePlan(GetGameState().localPlayer);
  return plan != nullptr && plan->drawing >= kTubePreviewed ? plan : nullptr;
}

}  // namespace

void SetFlatOverlayStates() {
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsSpecularEnable, 0);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
}

// ---------------------------------------------------------------- cells under the pointer

void Grid::draw_cell_square(float x0, float z0, ArgbColor colour) {
  const float xa = x0 + 1.0f, xb = x0 + 15.0f, za = z0 + 1.0f, zb = z0 + 15.0f;
  const float corners[4][4] = {{xa, za, 0.0f, 0.0f}, {xb, za, 1.0f, 0.0f}, {xb, zb, 1.0f, 1.0f}, {xa, zb, 0.0f, 1.0f}};
  crBegin(gfx::kPtTriangleFan, kOverlayFormat);
  for (const auto& p : corners) {
    crDiffuse(colour);
    crTexCoord(p[2], p[3]);
    crVertex3D(p[0], surface_height(p[0], p[1]), p[1]);
  }
  crEnd(0);
}

void Grid::draw_cursor_cell() {
  const GameStateStruct& game = GetGameState();
  // The range's bit is cleared by the range drawing whenever no unit is selected.
  if (pointer_cell_overlay == 0 || (selection_marker & 1u) == 0) return;
  if (game.helpMode || game.hoverDelayArmed != 0 || !game.pointerOnTerrain || Ui().GetCursorType() != kWorldCursor) {
    return;
  }
  uint32_t gx = 0, gy = 0;
  world_to_grid_int(static_cast<int32_t>(game.pickPosition[0]), static_cast<int32_t>(game.pickPosition[2]), gx, gy);
  float x0 = 0.0f, z0 = 0.0f;
  grid_to_world(gx & ~1u, gy & ~1u, x0, z0);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  SetFlatOverlayStates();
  crSetTexture(-1, 0);
  draw_cell_square(x0, z0, kPointerCell);
}

// ---------------------------------------------------------------- building placement

void Grid::draw_placement_overlay() {
  GameStateStruct& game = GetGameState();
  if (game.placementMode == 0 || !game.pointerOnTerrain) return;

  // 1. The site: whole cells from the cell corner under the pointer.
  const PlacementSite site = GetPlacementSite(game.pickPosition[0], game.pickPosition[2], game.placementWidth,
                                              game.placementDepth, game.placementFacing);
  const int cellsW = site.cellsW, cellsD = site.cellsD;
  if (cellsW <= 0 || cellsD <= 0) return;
  const uint32_t gx = site.gx, gy = site.gy;
  const float x0 = site.x0, z0 = site.z0;
  const int32_t cx = site.x, cz = site.z;
  const float hc = std::trunc(surface_height(static_cast<float>(cx), static_cast<float>(cz)));

  // 2. Which cells of the site take the building, and whether all of them are flat enough.
  UnitTemplate* t = game.placementTemplate;
  std::vector<uint8_t> mask(static_cast<size_t>(cellsW) * static_cast<size_t>(cellsD), 0);
  uint32_t reasons = 0;
  const bool any = t != nullptr && (t->flags & kTemplateBuildingKind) != 0;
  const uint8_t flat = CheckBuildingPlacement(mask.data(), game.localPlayer, static_cast<int>(gx), static_cast<int>(gy),
                                              cellsW, cellsD, game.placementMode, game.placementFacing, any, 2,
                                              &reasons);

  // 3-4. Flat overlay states, with the construction texture that says whether the rails reach.
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  SetFlatOverlayStates();
  const bool inReach = Economy().IsWithinRailLength(game.localPlayer, cx, cz);
  crSetTexture(inReach ? construction_texture : construction_ne_texture, 0);

  // 5. A square per cell, a unit in from its edges.
  for (int r = 0; r < cellsD; ++r) {
    for (int c = 0; c < cellsW; ++c) {
      const ArgbColor colour = mask[static_cast<size_t>(r * cellsW + c)] != 0 ? kSiteAllowed : kSiteRefused;
      draw_cell_square(x0 + static_cast<float>(16 * c), z0 + static_cast<float>(16 * r), colour);
    }
  }
  if (t == nullptr) return;

  // 6. The building itself, pulsing, where no cell of the site is steep.
  if (t->stateAnimations.empty()) t = FindUnitTemplate(t->name, true);
  const ConstAnim* model = t && !t->stateAnimations.empty() ? t->stateAnimations.front() : nullptr;
  if (flat != 0 && model != nullptr) {
    Quaternion turn;
    turn.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), static_cast<float>(game.placementFacing) * kQuarterTurn);
    const int alpha = 112 + static_cast<int>(48.0f * std::sin(2.0f * GetFrameState().RealTime()));
    DrawModelFaded(model, 0, Vector3(static_cast<float>(cx), hc, static_cast<float>(cz)), turn, alpha);
  }

  // 7. The pointer says so when the player cannot pay for the building.
  if (!CanAffordBuilding(game.placementTemplate)) DrawPointerLabel(Texts().Get("war_nocreatres"));
}

// ---------------------------------------------------------------- tube route

void Grid::tube_cell_centre(int32_t cx, int32_t cy, float& x, float& z) {
  grid_to_world_f(2.0f * static_cast<float>(cx), 2.0f * static_cast<float>(cy), x, z);
  x += 8.0f;
  z += 8.0f;
}

bool Grid::tube_route_cost(int32_t& energy, int32_t& steel) const {
  energy = steel = 0;
  const TubeRoutePlan* plan = PreviewedRoute();
  if (plan == nullptr) return false;
  const float total = DrawnTubeLength(GetGameState().localPlayer, plan->first);
  energy = static_cast<int32_t>(static_cast<float>(kTubeEnergyRate) * total);
  steel = static_cast<int32_t>(static_cast<float>(kTubeSteelRate) * total * 0.1f);
  return true;
}

void Grid::draw_tube_route() {
  const TubeRoutePlan* plan = PreviewedRoute();
  if (plan == nullptr) return;
  for (const DrawnTubeSegment* s = plan->first; s != nullptr; s = s->next) {
    if (!Priced(s->state)) continue;
    float ax = 0.0f, az = 0.0f, bx = 0.0f, bz = 0.0f;
    tube_cell_centre(s->x0, s->y0, ax, az);
    tube_cell_centre(s->x1, s->y1, bx, bz);
    const uint32_t colour = s->state == kTubeSegmentBlocked ? kTubeBlocked : kTubeBuildable;
    ScreenService().DrawTerrainLine(ax, az, bx, bz, colour, colour);
  }
}

void Grid::draw_tube_cost() {
  int32_t energy = 0, steel = 0;
  if (!tube_route_cost(energy, steel)) return;
  char text[256];
  std::snprintf(text, sizeof(text), "%s: %d\n%s: %d\n", Texts().Get("bm_energy"), energy, Texts().Get("bm_steel"),
                steel);
  DrawPointerLabel(text);
}

}  // namespace kvz
