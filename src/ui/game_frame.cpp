#include "ui/game_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "mission/camera_fx.h"
#include "mission/editor_state.h"
#include "mission/mission_events.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/font.h"
#include "render/mesh_instance.h"
#include "render/particle.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "render/transparent_meshes.h"
#include "ui/action_panel.h"
#include "ui/hud_windows.h"
#include "ui/message_list.h"
#include "ui/screens/screens.h"
#include "ui/status_bars.h"
#include "ui/view_overlays.h"
#include "ui/window_manager.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid.h"
#include "world/lens_flares.h"

namespace kvz {

namespace gfx = platform::gfx;


namespace {

constexpr int32_t kWorldCursorSlot = 3;
constexpr int32_t kHelpCursorSlot = 18;
// The mouse-over option that turns the hover text off.
constexpr int32_t kNoHoverText = 2;
constexpr uint32_t kAirUnitType = 2;
constexpr ArgbColor kPauseTint = 0xFFAA8888u;
constexpr ArgbColor kDeployAllowed = 0xFF00FF00u;
constexpr ArgbColor kDeployRefused = 0xFFFF0000u;

void WorldIdentity() {
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
}

// The entities in view this frame, in the order of the grid's list, gathered once for the
// drawing passes over them: their records lie all over memory, and a walk along the list's links
// waits for each record before it can ask for the next one, while from the gathered list a pass
// asks for the records and states a few entities ahead. Gathered after the idle animations, which
// may move an entity and so take it off the list; nothing after them changes the list.
struct DrawnEntityList {
  const Grid* grid = nullptr;
  const Entity* head = nullptr;
  std::vector<Entity*> entities;
};
DrawnEntityList& DrawnEntities() {
  static DrawnEntityList list;
  return list;
}

void GatherDrawnEntities(const Grid& grid) {
  DrawnEntityList& list = DrawnEntities();
  list.grid = &grid;
  list.head = grid.visible_entities();
  list.entities.clear();
  for (Entity* e = grid.visible_entities(); e; e = e->nextVisible) list.entities.push_back(e);
}

// Step 5's first part: every entity in view steps its idle animation; then the list is gathered.
void UpdateIdleAnimations(const Grid& grid) {
  for (Entity* e = grid.visible_entities(); e; e = e->nextVisible) e->UpdateIdleAnimation();
  GatherDrawnEntities(grid);
}

// Visits the entities in view in the list's order (gathered again should the list have been made
// anew since).
template <typename Visit>
void ForDrawnEntities(const Grid& grid, Visit&& visit) {
  DrawnEntityList& list = DrawnEntities();
  if (list.grid != &grid || list.head != grid.visible_entities()) GatherDrawnEntities(grid);
  const std::vector<Entity*>& entities = list.entities;
  const size_t count = entities.size();
  constexpr size_t kRecordAhead = 8, kStateAhead = 4;
  for (size_t i = 0; i < count; ++i) {
    if (i + kRecordAhead < count) {
      const Entity* ahead = entities[i + kRecordAhead];
      __builtin_prefetch(ahead);
      __builtin_prefetch(&ahead->state);
    }
    if (i + kStateAhead < count) {
      // The state's first line, the line of what the model's drawing reads and that of the values
      // the status bars show, and the model's drawing record.
      const Entity* ahead = entities[i + kStateAhead];
      const EntityState* s = ahead->state.get();
      __builtin_prefetch(s);
      __builtin_prefetch(&s->model);
      __builtin_prefetch(&s->maxHealth);
      __builtin_prefetch(ahead->meshInstance);
    }
    visit(entities[i]);
  }
}

// Steps 6 and 7: the visible entities' models, opaque with fog, then their detail layer.
void DrawEntities(Grid& grid) {
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  crSetRenderMode(CR_MODE_OPAQUE);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 1);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  ForDrawnEntities(grid, [](Entity* e) {
    if ((e->state->flags & kStateSeenThisFrame) != 0) e->Draw();
  });
  SetCachedRenderState(gfx::kRsFogEnable, 0);
}

// Step 5: the hook pass, only with land shadows and a shadow to cast: every pixel is touched at
// most once (stencil), the projection moved 0.1 nearer. Drawn entities take part every frame,
// the others every other 512 ms.
void HookPass(Grid& grid) {
  const EnvironmentLight& light = GetEnvironmentLight();
  if (CurrentDisplayOptions().LandShadows == 0 || light.shadowIntensity[2] <= 0) return;
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetRenderMode(CR_MODE_ALPHA);
  WorldIdentity();
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetTexture(-1, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  Matrix4 saved;
  crOffsetDepthRange(0.1f, &saved);
  const bool odd = (platform::GetTickCount() & 0x200u) != 0;
  ForDrawnEntities(grid, [odd](Entity* e) {
    if ((e->state->flags & kStateSeenThisFrame) != 0 || odd) e->DrawExtra();
  });
  crMatrixMode(kCrSlotProjection);
  crLoadMatrix(saved);
  crMatrixMode(kCrSlotWorld);
}

// Step 7: the detail layer of the drawn models (1 detail textures, 2 bump-mapped environment,
// 3 plain), the meshes drawing only that layer.
void DetailPass(Grid& grid) {
  const int mode = grid.get_material_mode();
  if (mode == 0) return;
  if (mode == 1 || mode == 2) crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);
  if (mode == 1) {
    crSetColorOp(gfx::kTopBlendDiffuseAlpha, gfx::kTaTexture, gfx::kTaDiffuse, 0);
    crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  } else if (mode == 2) {
    crSetColorOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
    crSetColorOp(gfx::kTopBumpEnvMap, gfx::kTaTexture, gfx::kTaCurrent, 1);
    crSetColorOp(gfx::kTopBlendDiffuseAlpha, gfx::kTaTexture, gfx::kTaCurrent, 2);
    SetCachedTextureStageState(2, gfx::kTssTexCoordIndex, 1);
  }
  MeshDrawing().MeshSecondPass = 1;
  ForDrawnEntities(grid, [](Entity* e) {
    if ((e->state->flags & kStateSeenThisFrame) != 0) e->Draw();
  });
  MeshDrawing().MeshSecondPass = 0;
  crSetTexture(-1, 1);
  crSetTexture(-1, 2);
  for (uint32_t stage = 0; stage < 3; ++stage) SetCachedTextureStageState(stage, gfx::kTssTexCoordIndex, stage);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  crSetColorOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  crSetColorOp(gfx::kTopDisable, gfx::kTaTexture, gfx::kTaCurrent, 1);
  crSetColorOp(gfx::kTopDisable, gfx::kTaTexture, gfx::kTaCurrent, 2);
}

// The right edge of the debug lines at the top of the screen: the screen's, or the compass's left
// edge while the compass stands in that corner (it is drawn over the world afterwards and would
// cover them).
float TopLinesRightEdge() {
  const Compass* compass = GetHudPanels().compass;
  if (compass && compass->IsVisible()) return static_cast<float>(compass->Rect().x0);
  return static_cast<float>(Renderer().ScreenWidth());
}

// A line of the built-in font 0 at its own size, right-aligned 4 pixels from the right edge of the
// top lines. The size is set here: the font's size is one setting for all three fonts, and what
// another text left there (a menu's large font) would scale the line out of its place.
void RightAlignedLine(const char* text, float y, ArgbColor colour) {
  crSetRenderMode(CR_MODE_OVERLAY);
  crSetFont(0);
  crSetTextSize(-1.0f, -1.0f, 0.0f);
  crSetTextColor(colour);
  const float x = TopLinesRightEdge() - crTextWidth(text) - 4.0f - 0.5f;
  crDrawText(x, y, text, -1);
}

// Step 9: a line from every visible aircraft down to the ground, with a ground mark under it.
void DrawAirMarkers(Grid& grid, int32_t option) {
  if (option == 0) return;
  bool first = true;
  ForDrawnEntities(grid, [&grid, option, &first](Entity* e) {
    if (!e->unitTemplate || static_cast<uint32_t>(e->unitTemplate->unitType) != kAirUnitType) return;
    if (first) {
      SetCachedRenderState(gfx::kRsFogEnable, 0);
      WorldIdentity();
      crSetRenderMode(CR_MODE_ALPHA);
      SetCachedRenderState(gfx::kRsZWriteEnable, 0);
      first = false;
    }
    const EntityState& s = *e->state;
    const float x = s.floatPosition[0], y = s.floatPosition[1], z = s.floatPosition[2];
    if (option == 2) {
      crSetTexture(OverlayTextures().airPlace, 0);
      grid.draw_ground_decal(x, z, 16.0f, 16.0f, 0x8000FFFFu, false, 0.0f, 0.0f);
    }
    const float ground = grid.get_surface_height(x, z);
    const Vector3 top{x, y, z}, bottom{x, ground, z};
    const auto colour = [](const Vector3& p) {
      const uint32_t fade = crDistanceFade(Vector3::Length(p - Cr().eye));
      const uint32_t alpha = std::min<uint32_t>(255u, 16u * fade / 255u);
      return (alpha << 24) | 0x00FFFFu;
    };
    crSetTexture(-1, 0);
    crBegin(gfx::kPtLineList, gfx::kFvfXyz | gfx::kFvfDiffuse);
    crDiffuse(colour(top));
    crVertex3D(top.x, top.y, top.z);
    crDiffuse(colour(bottom));
    crVertex3D(bottom.x, bottom.y, bottom.z);
    crEnd(1);
  });
  if (!first) SetCachedRenderState(gfx::kRsZWriteEnable, 1);
}

// Step 11: brackets around selected buildings, a ground ring under everything else selected.
void DrawSelectionMarks(Grid& grid) {
  WorldIdentity();
  for (Entity* e = GetGameState().selectionHead; e; e = e->nextSelected) {
    if (e->Category() == kCategoryBuilding) {
      DrawSelectionMarker(1.0f, *e, 0xFF00u);
      continue;
    }
    const UnitProjection* p = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
    const float size = std::max(6.0f, p ? static_cast<float>(std::max(p->width, p->depth)) : 0.0f);
    crSetRenderMode(CR_MODE_ALPHA);
    SetCachedRenderState(gfx::kRsZEnable, 1);
    SetCachedRenderState(gfx::kRsZWriteEnable, 0);
    crSetTexture(OverlayTextures().selection, 0);
    crSetAlphaTest(gfx::kCmpGreater, 32);
    grid.draw_ground_decal(e->state->floatPosition[0], e->state->floatPosition[2], size, size, 0x8000FF00u, false,
                           0.0f, 0.0f);
    crSetAlphaTest(gfx::kCmpAlways, 0);
  }
}

// Step 14: entering another isle names it in the network message list.
void IsleLabel(Grid& grid) {
  uint32_t gx = 0, gy = 0;
  const FrameState& frame = GetFrameState();
  Grid::world_to_grid(frame.CameraX(), frame.CameraZ(), gx, gy);
  const GridCluster* cluster = grid.get_cluster(gx, gy);
  if (!cluster || !TakeIsleForLabel(cluster->isle)) return;
  const PlayerRecord* record = GetGameState().Player(cluster->isle);
  const std::string& folder = record->isleFolder;
  const size_t slash = folder.rfind('\\');
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s", Texts().Get("i_isle"), name.c_str());
  NetMessages().Add(line, -1.0f, -1.0f, -1, true, false);
  if (NetworkGameFlag() != 0) {
    if (!record->name.empty()) {
      std::snprintf(line, sizeof line, "%s: %s", Texts().Get("i_pname"), record->name.c_str());
      NetMessages().Add(line, -1.0f, -1.0f, -1, true, false);
    }
  } else if (cluster->isle == 0) {
    NetMessages().Add(Texts().Get("i_pbase"), -1.0f, -1.0f, -1, true, false);
  }
}

// The mission goals' window stands an eighth of the screen down, where the mission's text box
// (drawn over the windows) may lie: while the box is shown the window stands under it.
void PlaceGoalsWindow(int textBoxBottom) {
  MissionGoalsPanel* goals = GetHudPanels().goalsPanel;
  if (goals == nullptr) return;
  const WidgetRect r = goals->Rect();
  const int top = std::max(Renderer().ScreenHeight() / 8, textBoxBottom > 0 ? textBoxBottom + 4 : 0);
  if (r.y0 != top) goals->SetRect({r.x0, top, r.x1, top + r.Height()});
}

// Step 16: the status bars over the drawn entities, through the screen transform in slot 0.
void DrawAllStatusBars(Grid& grid) {
  crMatrixMode(0);
  crLoadIdentity();
  crMultViewportMatrix();
  crMultMatrixSlot(kCrSlotProjection);
  crMultMatrixSlot(kCrSlotView);
  KeepWorldScreenTransform(crGetMatrix());
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetRenderMode(CR_MODE_ALPHA);
  BeginStatusBarRun();
  ForDrawnEntities(grid, [](Entity* e) { DrawStatusBars(*e); });
  EndStatusBarRun();
  crMatrixMode(kCrSlotWorld);
}

// The interface atlas of the status icons: the skin's "buttons" picture, whose 4 x 4 grid of
// cells 0.1875 of its side holds them, kept in the first interface texture slot by the bottom
// bar. The third slot, which they were drawn from, is never filled and keeps texture 0,
// the first texture loaded (a font's page), whose letters stood loose at the top of the view.
int32_t InterfaceAtlas() { return GetGameState().interfaceTextures[0]; }

void ScreenQuad(float x0, float y0, float x1, float y1, ArgbColor colour, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1) {
  crBegin(gfx::kPtTriangleFan, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1);
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 4; ++k) {
    crDiffuse(colour);
    crTexCoord(us[k], vs[k]);
    crVertex2D(xs[k], ys[k]);
  }
  crEnd(0);
}

// Step 23: the first status icon under the pointer shows its tooltip; true when one did.
bool StatusIconTooltip(int32_t px, int32_t py) {
  const StatusBarRect* rect = FindStatusIconAt(px, py);
  if (!rect) return false;
  const char* key = StatusIconTooltipKey(rect->kind);
  if (!key) return false;
  GetWindowManager().ShowTooltip(Texts().Get(key));
  return true;
}

// The pointer is inside the main window: it has not left it since it last moved, and its place
// lies on the screen.
bool PointerInMainWindow(const WidgetPoint& p) {
  return GetWindowManager().PointerInside() && p.x >= 0 && p.y >= 0 && p.x < Renderer().ScreenWidth() &&
         p.y < Renderer().ScreenHeight();
}

// Step 24: the hovered entity's text beside the pointer, unless the player chose no texts on
// mouse-over.
void HoverText(int32_t px, int32_t py, int32_t cursorHeight) {
  GameStateStruct& game = GetGameState();
  Entity* hover = game.hoverEntities[0];
  if (!hover || GetWindowManager().PointerOverWindow() || !PointerInMainWindow({px, py}) ||
      GetBriefingPlayer().IsRunning() || GetGameOptions().movementOption == kNoHoverText) {
    return;
  }
  std::string text;
  if (!hover->GetTooltipText(text) || text.empty()) return;
  if (text.size() > 1023) text.resize(1023);
  crSetRenderMode(CR_MODE_OVERLAY);
  FontSelect(3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  // Beside the pointer, kept on the screen as the tooltips are: near the right edge (where the
  // round map is) or the bottom the text, its shadow included, moves in rather than being cut.
  const int32_t w = static_cast<int32_t>(std::ceil(FontTextWidth(text.c_str()))) + 1;
  const int32_t h = static_cast<int32_t>(std::ceil(FontTextHeight(text.c_str()))) + 1;
  const WidgetRect r =
      WindowManager::KeepOnScreen({px + cursorHeight, py + 1, px + cursorHeight + w, py + 1 + h});
  FontSetColor(0xFF000000u);
  FontDrawAt(r.x0 + 1, r.y0 + 1, text.c_str());
  FontSetColor(0xFFFFFFFFu);
  FontDrawAt(r.x0, r.y0, text.c_str());
}

// Step 25: what a move to the previewed cell leaves the unit.
void MoveCostInfo(Grid& grid, int32_t px, int32_t py, int32_t cursorHeight) {
  const GameStateStruct& game = GetGameState();
  if (game.helpMode || (grid.target_marker & 3u) != 3u || GetDragBox().active || game.hoverDelayArmed ||
      GetWindowManager().GetCursorType() != kWorldCursorSlot) {
    return;
  }
  const int32_t* keys = StartupTextIndexes();
  TextDatabase& texts = Texts();
  const auto text = [&texts](int32_t index) {
    const char* t = texts.GetByIndex(index);
    return t ? t : "";
  };
  char line[256];
  std::snprintf(line, sizeof line, "%s: %d\n%s: %d\n%s: %d", text(keys[3]), grid.preview_values[0], text(keys[4]),
                grid.preview_values[1], text(keys[5]), grid.preview_values[2]);
  crSetRenderMode(CR_MODE_OVERLAY);
  FontSelect(3);
  FontSetShadow(0xFF000000u, 1, 1);
  FontSetColor(0xFFFFFFFFu);
  FontDrawShadowedAt(px, py + cursorHeight, line);
}

// Step 28: the paused picture, darkened, with its caption.
// The whole picture multiplied by a colour (source = destination colour, destination = zero),
// then the blend and depth test of the 2D steps back.
void MultiplyScreen(ArgbColor colour) {
  const float w = static_cast<float>(Renderer().ScreenWidth()), h = static_cast<float>(Renderer().ScreenHeight());
  SetCachedRenderState(gfx::kRsZEnable, 0);
  crSetTexture(-1, 0);
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendZero);
  ScreenQuad(-0.5f, -0.5f, w - 0.5f, h - 0.5f, colour);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendZero);
  SetCachedRenderState(gfx::kRsZEnable, 1);
}

void PauseOverlay() {
  MultiplyScreen(kPauseTint);
  const char* text = Texts().Get("i_gamepaused");
  crSetRenderMode(CR_MODE_OVERLAY);
  FontSelect(0);
  FontSetScale(1.0f, 1.0f, 0.0f);
  FontSetShadow(0xFF000000u, 1, 1);
  FontSetColor(0xFFFFFFFFu);
  const int32_t sw = Renderer().ScreenWidth(), sh = Renderer().ScreenHeight();
  FontDrawShadowedAt((sw - static_cast<int32_t>(FontTextWidth(text))) / 2, sh / 8, text);
}

// The deploy preview: with one transformer selected whose carried type is checked, or one service
// vehicle, a marker below the world cursor tells whether it could deploy (the transformer) or be
// supplied from the energy net (the service vehicle) at the terrain point under the pointer.
void DeployPreview(const WidgetPoint& pointer, int32_t cursorHeight) {
  const GameStateStruct& game = GetGameState();
  if (game.selectionHead == nullptr || game.selectionHead->nextSelected != nullptr) return;
  auto* klaywor = dynamic_cast<UnitKlaywor*>(game.selectionHead);
  auto* ant = dynamic_cast<UnitAnt*>(game.selectionHead);
  if ((klaywor == nullptr || !klaywor->IsCheckedDeployType()) && ant == nullptr) return;
  if (GetWindowManager().GetCursorType() != kWorldCursorSlot || !game.pointerOnTerrain ||
      !PointerInMainWindow(pointer)) {
    return;
  }
  const int32_t x = static_cast<int32_t>(game.pickPosition[0]), z = static_cast<int32_t>(game.pickPosition[2]);
  const bool allowed = klaywor != nullptr ? klaywor->CanDeployAt(x, z) : ant->CanPlaceAt(x, z);
  const ArgbColor colour = allowed ? kDeployAllowed : kDeployRefused;
  crSetRenderMode(CR_MODE_OVERLAY);
  crSetTexture(OverlayTextures().buildBar, 0);
  DrawStatusIcon(1, colour, colour, pointer.x + (cursorHeight - 16) / 2, pointer.y + cursorHeight + 1, 16, 0.0f, 0.0f,
                 kStatusIconNoRect);
}

// Step 29: while the briefing fades, the whole picture is multiplied by its fade colour.
void BriefingFade() {
  const BriefingPlayer& briefing = GetBriefingPlayer();
  if (briefing.IsFading()) MultiplyScreen(briefing.GetFadeColour());
}

}  // namespace

bool& ShowFramesPerSecond() {
  static bool shown = false;
  return shown;
}

bool& ShowAiStatusMessages() {
  static bool shown = false;
  return shown;
}

int& LabelledIsle() {
  static int isle = -1;
  return isle;
}

bool TakeIsleForLabel(int isle) {
  if (isle < 0 || isle > 10 || isle == LabelledIsle()) return false;
  const PlayerRecord* record = GetGameState().Player(isle);
  if (!record || record->isleFolder.empty()) return false;
  LabelledIsle() = isle;
  return true;
}

void DrawMissionFrame() {
  // The game tick has set the clear colour for the mode: a running mission keeps the picture
  // (only depth is cleared), an ended one clears it.
  if (crBeginFrame() < 0) {
    platform::SleepMs(30);
    return;
  }
  GameStateStruct& game = GetGameState();
  const FrameState& frame = GetFrameState();
  const float gameTime = frame.GameTime();
  Grid* grid = RunningWorldGrid();

  ResetBillboards();
  EnvironmentLight& light = GetEnvironmentLight();
  light.Update(gameTime);
  SetCachedRenderState(gfx::kRsFogColor, light.farColourPacked);
  UpdateSoundListener();

  WindowManager& windows = GetWindowManager();
  const WidgetPoint pointer = windows.GetPointerPos();
  const int32_t cursorHeight = windows.GetCursorHeight();

  if (grid) {
    grid->render_frame();
    UpdateIdleAnimations(*grid);
    HookPass(*grid);
    DrawEntities(*grid);
    DetailPass(*grid);

    // The world overlays of the grid.
    grid->render_water();
    SetCachedRenderState(gfx::kRsZEnable, 0);
    grid->draw_move_range();
    grid->prepare_move_preview();
    grid->draw_move_arrow();
    grid->draw_cursor_cell();
    if (game.hoverDelayArmed && game.selectionHead && windows.GetCursorType() == kWorldCursorSlot) {
      DrawMoveDirectionRing();
    }
    WorldIdentity();
    grid->draw_placement_overlay();
    crFlushSorted();

    DrawAirMarkers(*grid, GetGameOptions().airMarker);
    const bool editorCamera = GetGameOptions().cameraMode == 1;
    crShowStatistics(editorCamera);
    if (editorCamera) {
      RightAlignedLine(GetEditorState().GetModeName(), 7.5f, 0xFFFFFFFFu);
      char line[96];
      std::snprintf(line, sizeof line, "TEX: %2d ATEX: %2d MEM: %4d kB", grid->tile_texture_count(),
                    static_cast<int>(Cr().textureCount), static_cast<int>(Cr().textureBytes >> 10));
      RightAlignedLine(line, 23.5f, 0xFFFFFFFFu);
    }
    DrawSelectionMarks(*grid);

    DrawDragSelection(GetDragBox());
    DrawBillboards();
    grid->draw_rays();
    DrawUserPaths();
    DrawParticles();
    DrawRangeOverlay(game.selectionHead);
    if (game.hoverEntities[0] && game.hoverEntities[0] != game.selectionHead) DrawRangeOverlay(game.hoverEntities[0]);
    grid->draw_tube_cost();
    if (ShowFramesPerSecond()) {
      char line[32];
      std::snprintf(line, sizeof line, "FPS: %2.1f", static_cast<double>(GetFramesPerSecond()));
      RightAlignedLine(line, 13.5f, 0x80FFFF00u);
    }

    IsleLabel(*grid);
    crFlushSorted();
    grid->draw_direction_rose();
    grid->draw_precipitation();
  }
  ResetStatusBarRects();
  ResetEntityScreenPoints();
  if (grid) DrawAllStatusBars(*grid);

  WorldIdentity();
  DrawLensFlares();
  windows.UpdateGameCursor();
  // The mission's text box lies over the top left corner from 31.5 down, drawn over the windows.
  const int textBoxBottom =
      GetBriefingPlayer().IsRunning() ? 0 : static_cast<int>(std::ceil(GetMissionEvents().TextBoxBottom()));
  PlaceGoalsWindow(textBoxBottom);
  windows.DrawAll();

  // Status icons at the top centre, 26 pixels apart: the camera following the selection, the
  // path tool, the camera flying on its own.
  {
    crSetRenderMode(CR_MODE_OVERLAY);
    crSetTexture(InterfaceAtlas(), 0);
    float x = static_cast<float>((Renderer().ScreenWidth() - 24) / 2);
    const auto icon = [&x](float u, float v) {
      ScreenQuad(x, 4.0f, x + 24.0f, 28.0f, 0xFFFFFFFFu, u, v, u + 0.1875f, v + 0.1875f);
      x += 26.0f;
    };
    if (GetCameraState().followSelection) icon(0.375f, 0.375f);
    if (GetUserPaths().mode != kPathToolOff) icon(0.5625f, 0.375f);
    if (GetCameraState().flight.active) icon(0.1875f, 0.5625f);
  }

  // The text box covers where the game messages start (16, 16) and where the centred network
  // list's line (a sixth of the screen down) meets a box of three lines: the lists at the top
  // start under the box while it is shown, so that neither covers the other.
  int boxBottom = textBoxBottom;
  // The mission goals' window lies in the same upper band, centred: while it is open the lists
  // start under it, so that a passing line (the isle's name) does not run through its title.
  if (const MissionGoalsPanel* goals = GetHudPanels().goalsPanel; goals && goals->IsVisible()) {
    boxBottom = std::max(boxBottom, goals->DrawnBottom() + 4);
  }
  // The game messages at the top left start right of a building's or unit's panel docked at the
  // left edge while it is shown (written across it, they covered its buttons and texts). They
  // start under the network list's lines, which run across the middle of the screen a sixth of it
  // down, while those reach into their columns (a long game message and a wide centred line, "A
  // unit of yours was destroyed" in both, were written across each other).
  int panelRight = 0;
  int gameTop = boxBottom;
  if (const ActionPanel* panel = GetHudPanels().actionPanel; panel && panel->IsVisible() && panel->Rect().x0 < 16) {
    panelRight = panel->Rect().x1;
  }
  int gameLeft = 0, gameRight = 0, netLeft = 0, netRight = 0;
  if (GameMessages().LinesSpan(panelRight, gameLeft, gameRight) && NetMessages().LinesSpan(0, netLeft, netRight) &&
      netLeft < gameRight && gameLeft < netRight) {
    gameTop = std::max(gameTop, NetMessages().LinesBottom(boxBottom));
  }
  GameMessages().Draw(gameTime, gameTop, panelRight);
  NetMessages().Draw(gameTime, boxBottom);
  ChatMessages().Draw(gameTime);
  if (ShowAiStatusMessages()) AIStatusMessages().Draw(gameTime, boxBottom);

  if (game.helpMode) windows.SetCursorType(kHelpCursorSlot);
  windows.DrawCursor(frame.RealStep());
  // The path tool's icon beside the pointer.
  if (GetUserPaths().mode != kPathToolOff && PointerInMainWindow(pointer)) {
    crSetRenderMode(CR_MODE_OVERLAY);
    crSetTexture(InterfaceAtlas(), 0);
    const float x = static_cast<float>(pointer.x + cursorHeight), y = static_cast<float>(pointer.y + cursorHeight);
    ScreenQuad(x, y, x + 24.0f, y + 24.0f, 0xFFFFFFFFu, 0.5625f, 0.375f, 0.75f, 0.5625f);
  }

  DeployPreview(pointer, cursorHeight);

  if (!StatusIconTooltip(pointer.x, pointer.y)) HoverText(pointer.x, pointer.y, cursorHeight);
  if (grid) MoveCostInfo(*grid, pointer.x, pointer.y, cursorHeight);

  if (game.appMode == AppMode::MissionLost) DrawMissionLostOverlay();
  if (game.appMode == AppMode::MissionWon) DrawMissionAccomplishedOverlay();

  GetBriefingPlayer().Update(gameTime);
  // The mission's text box belongs to the interface, which a briefing hides: drawn over the
  // briefing, it covered the briefing's own texts (both are placed near the top left corner).
  // It shows once the briefing has ended or been skipped.
  if (!GetBriefingPlayer().IsRunning()) GetMissionEvents().DrawTextBox();
  GetCameraFx().Update();
  if (game.paused) PauseOverlay();
  BriefingFade();
  crEndFrame(1);
}

}  // namespace kvz
