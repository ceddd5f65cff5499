// The mission frame of the program's renderer until the interface's frame function is built: the
// world in its drawing order (the grid's sky and terrain, the visible entities' models, the
// water and the passes over them), the end-of-mission overlays once a mission has ended, and
// the least terrain line the tube route needs.
#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/game_renderer.h"
#include "render/particle.h"
#include "render/renderer.h"
#include "render/screens.h"
#include "render/transparent_meshes.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Lines of this length or more (more than 1500 steps) are not drawn.
constexpr float kMaxTerrainLine = 1500.0f;
// A terrain line floats this much above the ground.
constexpr float kTerrainLineLift = 0.25f;

void DrawWorld(Grid& grid) {
  EnvironmentLight& light = GetEnvironmentLight();
  light.Update(GetFrameState().GameTime());
  SetCachedRenderState(gfx::kRsFogColor, light.farColourPacked);
  ResetBillboards();

  grid.render_frame();

  // The models of the visible entities, opaque, with fog.
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  crSetRenderMode(CR_MODE_OPAQUE);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 1);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  for (Entity* e = grid.visible_entities(); e; e = e->nextVisible) e->Draw();
  SetCachedRenderState(gfx::kRsFogEnable, 0);

  grid.render_water();
  // Their transparent parts, far to near over the water.
  DrawBillboards();

  // Over the world: the selection overlays, beams, particles, the weather, and the placement
  // and tube overlays.
  grid.draw_move_range();
  grid.prepare_move_preview();
  grid.draw_move_arrow();
  grid.draw_rays();
  DrawParticles();
  grid.draw_precipitation();
  grid.draw_placement_overlay();
  grid.draw_tube_cost();
}

}  // namespace

void GameRenderer::DrawGameFrame() {
  if (crBeginFrame() != 0) return;
  if (Grid* grid = RunningWorldGrid()) DrawWorld(*grid);
  const AppMode mode = GetGameState().appMode;
  if (mode == AppMode::MissionLost) DrawMissionLostOverlay();
  if (mode == AppMode::MissionWon) DrawMissionAccomplishedOverlay();
  crEndFrame(1);
}

void GameRenderer::DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) {
  const float dx = x1 - x0, dz = z1 - z0;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length < kMaxTerrainLine)) return;
  GridServices* grid = RunningGrid();
  auto ground = [grid](float x, float z) { return (grid ? grid->get_ground_height(x, z) : 0.0f) + kTerrainLineLift; };
  // A colour without alpha is drawn faint rather than not at all.
  auto visible = [](ArgbColor c) { return (c >> 24) == 0 ? (c | 0x40000000u) : c; };
  const ArgbColor a = visible(colour0), b = visible(colour1);
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTexture(-1, 0);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  const int n = static_cast<int>(length) + 1;
  crBegin(gfx::kPtLineStrip, gfx::kFvfXyz | gfx::kFvfDiffuse);
  for (int k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float x = k == n ? x1 : x0 + dx * f, z = k == n ? z1 : z0 + dz * f;
    const auto channel = [f](ArgbColor p, ArgbColor q, int shift) {
      const float v = static_cast<float>((p >> shift) & 0xFFu) * (1.0f - f) + static_cast<float>((q >> shift) & 0xFFu) * f;
      return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << shift;
    };
    crDiffuse(channel(a, b, 24) | channel(a, b, 16) | channel(a, b, 8) | channel(a, b, 0));
    crVertex3D(x, ground(x, z), z);
  }
  crEnd(1);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
}

void GameRenderer::ResetStatusBarRects() {}
void GameRenderer::ResetEntityScreenPoints() {}
// Nothing draws the entities' status markers yet, so the frame has no screen points.
int GameRenderer::EntityScreenPointCount() { return 0; }
EntityScreenPoint GameRenderer::GetEntityScreenPoint(int) { return {}; }

}  // namespace kvz
