// The game map window, the textured screen quad and the map markers; see game_map.h.
#include "ui/game_map.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/gfx/types.h"
#include "render/cr_context.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "ui/hud_layout.h"
#include "ui/hud_texts.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Draws the map window and answers its mouse input. The view is a square of world, zoom_ units
// wide, around centerX_ and centerZ_; buttons, wheel, arrows and drags change these three fields
// through SetZoom and SetCenter, and Draw reads them anew each frame. World positions become
// fractions of the square in WorldToMap, and Draw turns the vertical one over because world z
// grows upward on the map while screen y grows downward. Draw works in layers, so its order
// matters: background, isles, markers, camera wedge, frame, button row, then the child buttons.
constexpr uint32_t kFvfScreen = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
constexpr uint32_t kFvfScreenTextured = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;

// Sets the colour first because it belongs to the vertex that follows. The half pixel shift lines
// screen coordinates up with pixel centres under Direct3D 9 rules for pretransformed vertices;
// DrawTexturedQuad applies the same shift.
void Vertex(float x, float y, ArgbColor colour) {
  crDiffuse(colour);
  crVertex2D(x - 0.5f, y - 0.5f);
}

// Scales one 8-bit channel and returns it at its own place in the colour, ready to be ORed with
// the others. The clamp comes before the shift, so a factor above 1 cannot spill into the
// neighbouring channel. Example: 0xff at factor 0.75 is 191.25, rounded to 191.
uint32_t Channel(uint32_t colour, int shift, float factor) {
  const float value = std::round(static_cast<float>((colour >> shift) & 0xffu) * factor);
  return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, value))) << shift;
}

}  // namespace

// Draws with the texture and blend mode the caller has already set. Swapped u or v arguments
// mirror the picture, and values above 1 repeat it, which relies on wrapped texture addressing.
// With rotated set, u runs from the bottom edge to the top and v from left to right, so a strip
// that is tiled along v can lie horizontally.
void DrawTexturedQuad(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1, bool rotated) {
  crBegin(gfx::kPtTriangleFan, kFvfScreenTextured);
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  // Turned a quarter: the corners from the bottom left, counter-clockwise in texture space.
  const float rxs[4] = {x0, x0, x1, x1};
  // Both corner lists go clockwise on the screen, so turning the picture does not change the
  // winding of the fan.
  const float rys[4] = {y1, y0, y0, y1};
  for (int i = 0; i < 4; ++i) {
    crDiffuse(0xffffffffu);
    crTexCoord(us[i], vs[i]);
    if (rotated) {
      crVertex2D(rxs[i] - 0.5f, rys[i] - 0.5f);
    } else {
      crVertex2D(xs[i] - 0.5f, ys[i] - 0.5f);
    }
  }
  crEnd(0);
}

// Decides whether an entity gets a marker and in which colour: green for the local player, blue
// for the same alliance, red for the rest. On false, colour is left untouched. DrawMarkers relies
// on the null check of the state here and reads the state afterwards without a check of its own.
bool MapMarkerColour(const Entity& entity, float gameTime, ArgbColor& colour) {
  const EntityState* s = entity.state.get();
  if (s == nullptr || s->presence == 0) return false;
  GameStateStruct& game = GetGameState();
  const PlayerRecord* local = game.LocalPlayer();
  // Without a local player the team mask is 0 and the alliance test below cannot succeed, so
  // foreign entities come out red.
  const uint32_t team = local ? static_cast<uint32_t>(local->teamMask) : 0u;
  if (!s->VisibleToTeam(team)) return false;
  if (s->transpId != kNoEntity) return false;
  uint32_t rgb = 0xff0000u;
  if (s->owner == game.localPlayer) {
    rgb = 0x00ff00u;
  } else if (const PlayerRecord* owner = game.Player(s->owner); owner && local && owner->alliance == local->alliance) {
    rgb = 0x0000ffu;
  }
  // Buildings keep a steady 0.75, while everything else pulses between 0.5 and 1.0. A green unit
  // thus swings between 128 and 255, one cycle taking about 1.26 of gameTime (2 pi / 5).
  const float factor = entity.Category() == kCategoryBuilding ? 0.75f : 0.75f + 0.25f * std::sin(5.0f * gameTime);
  colour = 0xff000000u | Channel(rgb, 16, factor) | Channel(rgb, 8, factor) | Channel(rgb, 0, factor);
  return true;
}

// Builds a border 8 pixels thick from one texture: four corners, then four edges between them. It
// expects a rectangle larger than 16 pixels each way, since the corners take 8 pixels at each end.
void DrawGameMapFrame(int texture, float x0, float y0, float x1, float y1) {
  crSetTexture(texture, 0);
  // Corners from the texture's right half, mirrored on the right; v upside down at the bottom.
  DrawTexturedQuad(x0, x0 + 8.0f, y0, y0 + 8.0f, 0.5f, 1.0f, 0.0f, 0.5f, false);
  DrawTexturedQuad(x1 - 8.0f, x1, y0, y0 + 8.0f, 1.0f, 0.5f, 0.0f, 0.5f, false);
  DrawTexturedQuad(x0, x0 + 8.0f, y1 - 8.0f, y1, 0.5f, 1.0f, 0.5f, 0.0f, false);
  DrawTexturedQuad(x1 - 8.0f, x1, y1 - 8.0f, y1, 1.0f, 0.5f, 0.5f, 0.0f, false);
  const float width = x1 - x0 - 16.0f;
  const float height = y1 - y0 - 16.0f;
  // The edges repeat the texture every 64 pixels along v, so an edge of 560 pixels shows 8.75
  // repeats. Top and bottom use the rotated quad to lay that direction horizontally.
  DrawTexturedQuad(x0 + 8.0f, x1 - 8.0f, y0, y0 + 8.0f, 0.0f, 0.5f, 0.0f, width / 64.0f, true);
  DrawTexturedQuad(x0 + 8.0f, x1 - 8.0f, y1 - 8.0f, y1, 0.5f, 0.0f, 0.0f, width / 64.0f, true);
  DrawTexturedQuad(x0, x0 + 8.0f, y0 + 8.0f, y1 - 8.0f, 0.0f, 0.5f, 0.0f, height / 64.0f, false);
  DrawTexturedQuad(x1 - 8.0f, x1, y0 + 8.0f, y1 - 8.0f, 0.5f, 0.0f, 0.0f, height / 64.0f, false);
}

// ---------------------------------------------------------------- GameMap

namespace {

// The tag is stored unsigned; the casts bring back the sign, so the step -1 survives the round
// trip.
void OnZoomButton(Widget* button, void* map) {
  static_cast<GameMap*>(map)->SetZoom(static_cast<int32_t>(static_cast<int>(button->tag)));
}

void OnPanArrow(Widget* button, void* map) { static_cast<GameMap*>(map)->Pan(static_cast<int>(button->tag)); }

// The icon sheet ("icons0".."icons4" of the skin) that holds a button's icon: the one the icon
// table names for it, as for every other HUD icon. A sheet named apart from the table drew the
// buttons from cells that hold other icons or none.
void SetIconSheet(IconButton& button) {
  const std::string sheet = "icons" + std::to_string(button.GetIconSheet(button.Icon()));
  button.SetTexture(GetUiTexture(GetWindowManager().GetSkinDir(), sheet.c_str(), kInterfaceGroup));
}

}  // namespace

GameMap::GameMap(const Grid* grid) : Widget(WidgetRect{}), grid_(grid) {
  LoadTextures();
  SetStyle(3);
  SetZoom(kMapZoomWorld);
  // The map's side is three quarters of the screen height, with 32 more pixels below for the
  // button row. At 1024 by 768 the side is 576 and the window runs from (224, 96) to (800, 704):
  // the centring covers the square, not the row.
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();
  const int32_t c = static_cast<int32_t>(0.75f * static_cast<float>(h));
  const int32_t left = w / 2 - c / 2;
  const int32_t top = h / 2 - c / 2;
  SetRect({left, top, left + c, top + c + 32});
  // Each pair is an icon number and the argument its button passes to SetZoom: a relative step of
  // -1 or 1, or one of the two fixed views.
  const int zooms[4][2] = {{10, -1}, {9, 1}, {11, kMapZoomIsle}, {12, kMapZoomWorld}};
  for (int i = 0; i < 4; ++i) {
    auto* b = new IconButton({8 + 26 * i, c, 32 + 26 * i, c + 24});
    const IconId icon = kHudIconBase + static_cast<uint32_t>(zooms[i][0]);
    b->SetIcon(icon);
    // Must follow SetIcon, because the sheet is looked up from the button's current icon.
    SetIconSheet(*b);
    b->SetTooltip(HudIconText(zooms[i][0]));
    b->SetHelpText(HudIconHelp(zooms[i][0]));
    b->tag = static_cast<uint32_t>(zooms[i][1]);
    b->click = {OnZoomButton, this};
    AddChild(b);
    zoomButtons_[static_cast<size_t>(i)] = b;
  }
  // The tags are direction bits shared with PanFlags and Pan: 1 is up, 2 right, 4 down, 8 left.
  // Corner arrows combine two, for example 3 for up and right. Changing a bit means changing all
  // three places.
  const struct {
    WidgetRect rect;
    int icon;
    uint32_t tag;
  } arrows[8] = {
      {{c / 2 - 16, 8, c / 2 + 16, 40}, 13, 1},       {{c - 40, 8, c - 8, 40}, 14, 3},
      {{c - 40, c / 2 - 16, c - 8, c / 2 + 16}, 15, 2}, {{c - 40, c - 40, c - 8, c - 8}, 16, 6},
      {{c / 2 - 16, c - 40, c / 2 + 16, c - 8}, 17, 4}, {{8, c - 40, 40, c - 8}, 18, 12},
      {{8, c / 2 - 16, 40, c / 2 + 16}, 19, 8},        {{8, 8, 40, 40}, 20, 9},
  };
  for (int i = 0; i < 8; ++i) {
    auto* b = new IconButton(arrows[i].rect);
    b->SetIcon(kHudIconBase + static_cast<uint32_t>(arrows[i].icon));
    SetIconSheet(*b);
    b->SetTooltip(HudIconText(arrows[i].icon));
    b->SetHelpText(HudIconHelp(arrows[i].icon));
    b->tag = arrows[i].tag;
    b->click = {OnPanArrow, this};
    // Arrows start hidden; OnMove shows them when the pointer comes near an edge.
    b->Show(false);
    AddChild(b);
    arrows_[static_cast<size_t>(i)] = b;
  }
}

void GameMap::LoadTextures() {
  const char* skin = GetWindowManager().GetSkinDir();
  frame_ = GetUiTexture(skin, "gamemap", kInterfaceGroup);
  // The detail texture comes from a fixed folder, not from the skin, so it looks the same under
  // every skin.
  detail_ = GetUiTexture("data\\layout", "gm_detail", kInterfaceGroup);
  rowBackgrounds_[0] = GetUiTexture(skin, "gamemap_bg_1", kInterfaceGroup);
  rowBackgrounds_[1] = GetUiTexture(skin, "gamemap_bg_2", kInterfaceGroup);
}

// The buttons hold textures of their own taken from the skin folder, so reloading the window's
// textures alone would leave the old icons in place.
void GameMap::ReloadSkin() {
  LoadTextures();
  for (IconButton* b : zoomButtons_) SetIconSheet(*b);
  for (IconButton* b : arrows_) SetIconSheet(*b);
}

// Gives four zeros when there is no grid. Callers therefore have to cope with a world of no
// extent.
void GameMap::WorldBounds(float& x0, float& x1, float& z0, float& z1) const {
  x0 = x1 = z0 = z1 = 0.0f;
  if (grid_ != nullptr) grid_->get_world_bounds(x0, x1, z0, z1);
}

// Takes either a fixed view or a relative step. The world view spans the longer side of the world,
// the isle view frames the isle under the camera, and a step changes the span by quarters. A
// larger span shows more ground at a smaller scale.
void GameMap::SetZoom(int32_t step) {
  float bx0 = 0.0f;
  float bx1 = 0.0f;
  float bz0 = 0.0f;
  float bz1 = 0.0f;
  WorldBounds(bx0, bx1, bz0, bz1);
  const Vector3& eye = Cr().eye;
  if (step == kMapZoomWorld) {
    zoom_ = static_cast<int32_t>(std::max(bz1 - bz0, bx1 - bx0));
    centerX_ = static_cast<int32_t>((bx0 + bx1) / 2.0f);
    centerZ_ = static_cast<int32_t>((bz0 + bz1) / 2.0f);
  } else if (step == kMapZoomIsle) {
    uint32_t gx = 0;
    uint32_t gy = 0;
    Grid::world_to_grid(eye.x, eye.z, gx, gy);
    // Isles are placed and measured in blocks of 64 grid cells, so the camera's cell is brought to
    // the same unit. The test below includes the far edge, so on a shared border the first isle in
    // the list wins.
    const int32_t cx = static_cast<int32_t>(gx / 64);
    const int32_t cy = static_cast<int32_t>(gy / 64);
    const GridIsle* found = nullptr;
    for (int i = 0; grid_ != nullptr && i < grid_->isle_count(); ++i) {
      const GridIsle* isle = grid_->get_isle(i);
      if (isle && isle->x0 <= cx && cx <= isle->x0 + isle->width && isle->y0 <= cy && cy <= isle->y0 + isle->height) {
        found = isle;
        break;
      }
    }
    if (found != nullptr) {
      // Twice the origin plus the size, times 32, is the isle's middle in cells without losing
      // half a block. With x0 = 3 and width = 3 it gives 288, which is 4.5 blocks of 64.
      Grid::grid_to_world_int((2 * found->x0 + found->width) * 32, (2 * found->y0 + found->height) * 32, centerX_,
                              centerZ_);
      zoom_ = std::max(found->width, found->height) * 512;
    } else {
      // With no isle under the camera only the span changes; the centre stays where it was.
      zoom_ = 2000;
    }
  } else {
    // One step is a quarter of the present span: from 4000, step 1 gives 5000 and step -1 gives
    // 3000.
    zoom_ = zoom_ + step * (zoom_ >> 2);
    zoom_ = std::min(zoom_, 20000);
    zoom_ = std::max(zoom_, 800);
    // This limit comes last and so overrules the minimum of 800 in a world that is narrower than
    // that.
    zoom_ = std::min(zoom_, static_cast<int32_t>(bx1 - bx0));
    // Each step also moves the centre halfway towards the camera, so repeated zooming closes in on
    // it. The new span must be set before this call, since SetCenter limits the centre by it.
    SetCenter((static_cast<int32_t>(eye.x) + centerX_) / 2, (static_cast<int32_t>(eye.z) + centerZ_) / 2, -1);
  }
  // A world without extent would make the map divide by a zero zoom.
  zoom_ = std::max(zoom_, 1);
}

// Moves the view and keeps it inside the world. A zoom of 0 or less, usually -1, leaves the span
// as it is.
void GameMap::SetCenter(int32_t x, int32_t z, int32_t zoom) {
  if (zoom > 0) zoom_ = zoom;
  float bx0 = 0.0f;
  float bx1 = 0.0f;
  float bz0 = 0.0f;
  float bz1 = 0.0f;
  WorldBounds(bx0, bx1, bz0, bz1);
  const int32_t h = zoom_ / 2;
  auto axis = [h, this](int32_t value, float lo, float hi) {
    // On an axis where the world is shorter than the view, the world is centred. This also spares
    // std::clamp a lower bound above its upper one. Otherwise the centre stays half a span from
    // each border: in a world from 0 to 10000 with a span of 2000, between 1000 and 9000.
    if (hi - lo < static_cast<float>(zoom_)) return static_cast<int32_t>((lo + hi) / 2.0f);
    return std::clamp(value, static_cast<int32_t>(lo) + h, static_cast<int32_t>(hi) - h);
  };
  centerX_ = axis(x, bx0, bx1);
  centerZ_ = axis(z, bz0, bz1);
}

// Maps the visible square to 0..1, with v growing with world z; points outside give values beyond
// that range, which the callers use for culling. With centre 4000 and span 2000, x = 3000 gives 0
// and x = 5000 gives 1. It divides by zoom_, which SetZoom keeps at 1 or more.
void GameMap::WorldToMap(float x, float z, float& u, float& v) const {
  const float zoom = static_cast<float>(zoom_);
  u = (x - static_cast<float>(centerX_ - zoom_ / 2)) / zoom;
  v = (z - static_cast<float>(centerZ_ - zoom_ / 2)) / zoom;
}

// Not the exact inverse of WorldToMap: here v is counted from the top down, as a pointer position
// is, so v = 0 is the largest z. Passing in a v from WorldToMap would mirror the point.
void GameMap::MapToWorld(float u, float v, float& x, float& z) const {
  const float zoom = static_cast<float>(zoom_);
  x = zoom * u + static_cast<float>(centerX_ - zoom_ / 2);
  z = static_cast<float>(centerZ_ + zoom_ / 2) - zoom * v;
}

// Tells which edges the pointer is near, within a band of 32 pixels. Below the side there are only
// the buttons, hence 0. With a side of 560, the point (10, 10) gives 8 | 1 = 9.
int GameMap::PanFlags(int32_t lx, int32_t ly, int32_t side) {
  if (ly >= side) return 0;
  int flags = 0;
  if (lx < 32) {
    flags = 8;
  } else if (lx > side - 32) {
    flags = 2;
  }
  if (ly < 32) {
    flags |= 1;
  } else if (ly > side - 32) {
    flags |= 4;
  }
  return flags;
}

// Moves the view by an eighth of its span, so the shift looks the same at each zoom. Corner tags
// move both axes, and SetCenter stops the view at the world's border.
void GameMap::Pan(int tag) {
  const int32_t step = zoom_ >> 3;
  int32_t x = centerX_;
  int32_t z = centerZ_;
  if (tag & 1) z += step;
  if (tag & 4) z -= step;
  if (tag & 2) x += step;
  if (tag & 8) x -= step;
  SetCenter(x, z, -1);
}

int GameMap::OnMove(const WidgetPoint& pointer) {
  const WidgetRect r = ScreenRect();
  if (dragging_) {
    // The button's state is asked for here as well, so a drag ends even if its release did not
    // reach OnButton.
    if (GetFrameState().MouseTimer(1).state == 0) {
      dragging_ = false;
    } else {
      // Whole world units per pixel: a span of 5000 over 576 pixels gives 8.
      const int32_t scale = zoom_ / std::max(r.Width(), 1);
      // The pointer is in screen coordinates but dragPointer_ is relative to the window, so the
      // window's origin is taken off too. Working from the centre saved at the press, rather than
      // adding up small moves, keeps rounding and border limits from piling up. The signs make the
      // ground follow the pointer.
      SetCenter(dragCenterX_ - scale * (pointer.x - dragPointer_.x - r.x0),
                dragCenterZ_ + scale * (pointer.y - dragPointer_.y - r.y0), -1);
    }
  }
  const int flags = PanFlags(pointer.x - r.x0, pointer.y - r.y0, r.Width() - 16);
  // An arrow shows when it shares at least one bit with the flags. At the top edge (1) these are
  // tags 1, 3 and 9; in the top left corner (9) tags 8 and 12 join them.
  for (IconButton* a : arrows_) a->Show((static_cast<int>(a->tag) & flags) != 0);
  return 1;
}

int GameMap::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  const float side = static_cast<float>(std::max(Side(), 1));
  if (button == 0 && pressed) {
    float wx = 0.0f;
    float wz = 0.0f;
    // The 8 pixels of frame are taken off before the position becomes a fraction of the square.
    MapToWorld(static_cast<float>(x - 8) / side, static_cast<float>(y - 8) / side, wx, wz);
    GetFrameState().SetCameraTarget(wx, wz, -1.0f);
    EndCameraFollowing();  // the camera stays over the clicked point
  } else if (button == 1 && pressed) {
    dragging_ = true;
    dragPointer_ = {x, y};
    dragCenterX_ = centerX_;
    dragCenterZ_ = centerZ_;
  } else if (button == 1) {
    dragging_ = false;
  }
  return 1;
}

int GameMap::OnWheel(float delta) {
  SetZoom(static_cast<int32_t>(std::lround(delta)));
  return 1;
}

void GameMap::DrawMarkers(float sx, float sy, float side, float gameTime) {
  GameStateStruct& game = GetGameState();
  const CrLookupTables& tables = LookupTables();
  // One pass per kind over all the players puts buildings at the bottom, other units above them
  // and air units on top, whoever owns them. Sorting within one player's list would let a later
  // player's building cover an earlier player's unit.
  for (int pass = 0; pass < 3; ++pass) {
    for (int player = 0; player <= 9; ++player) {
      const PlayerRecord* record = game.Player(player);
      if (record == nullptr) continue;
      for (const Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
        const bool building = e->Category() == kCategoryBuilding;
        const bool air = !building && (e->UnitTypeOf() == 2 || e->TypeCode() == 10);
        const int kind = building ? 0 : (air ? 2 : 1);
        if (kind != pass) continue;
        ArgbColor colour = 0;
        if (!MapMarkerColour(*e, gameTime, colour)) continue;
        const UnitProjection* fp = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
        const float zoom = static_cast<float>(zoom_);
        // Marker sizes are fractions of the square, like u and v; without a footprint the entity
        // counts as one world unit.
        const float e1 = fp ? static_cast<float>(fp->width) / zoom : 1.0f / zoom;
        const float e2 = fp ? static_cast<float>(fp->depth) / zoom : 1.0f / zoom;
        const float reach = std::max(e1, e2);
        float u = 0.0f;
        float v = 0.0f;
        WorldToMap(e->state->floatPosition[0], e->state->floatPosition[2], u, v);
        // The margin of twice the longer side keeps markers whose centre is outside but whose
        // turned corners still reach in.
        if (u < -2.0f * reach || v < -2.0f * reach || u > 2.0f * reach + 1.0f || v > 2.0f * reach + 1.0f) continue;
        float heading = 0.0f;
        if (e->state->GridMode() == 1) {
          const float* q = e->state->rotation;
          heading = Quaternion(q[0], q[1], q[2], q[3]).Heading();
        } else {
          // Facing counts eighths of a turn, so 2 is a quarter turn.
          heading = static_cast<float>(e->state->facing) * 3.14159265f / 4.0f;
        }
        const float px = sx + u * side;
        const float py = sy + side - v * side;
        const float hx = side * e1 / 2.0f;
        const float hy = side * e2 / 2.0f;
        // A marker under 2 pixels both ways could vanish as a polygon, so a short diagonal line
        // stands in for it.
        if (hx < 1.0f && hy < 1.0f) {
          crSetTexture(-1, 0);
          crBegin(gfx::kPtLineList, kFvfScreen);
          Vertex(px, py, colour);
          Vertex(px + 2.0f, py + 2.0f, colour);
          crEnd(0);
          continue;
        }
        const int index = SinTableIndex(heading);
        const float sn = TableSin(tables, index);
        const float cs = TableCos(tables, index);
        const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        const float d = (hx < 12.0f && hy < 12.0f) ? 1.0f : 2.0f;
        crSetTexture(-1, 0);
        // The first layer is a shadow, black at about a quarter opacity and shifted by d; the
        // marker itself then covers all but its rim.
        for (int layer = 0; layer < 2; ++layer) {
          const float off = layer == 0 ? d : 0.0f;
          const ArgbColor c = layer == 0 ? 0x40000000u : colour;
          crBegin(gfx::kPtTriangleFan, kFvfScreen);
          for (const auto& k : corners) Vertex(px + off + k[0] * cs - k[1] * sn, py + off + k[0] * sn + k[1] * cs, c);
          crEnd(0);
        }
      }
    }
  }
}

int GameMap::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const float side = static_cast<float>(r.Width() - 16);
  const float sx = static_cast<float>(r.x0 + 8);
  const float sy = static_cast<float>(r.y0 + 8);
  // Limits drawing to the map square inside the frame while coordinates stay in screen pixels. It
  // must be undone before the frame and the button row, which lie outside.
  crSetViewport(r.x0 + 8, r.y0 + 8, r.Width() - 16, r.Width() - 16);
  SetLinearFiltering();
  DrawFilledRect(sx, sy, sx + side, sy + side, 0xff000080u);
  // These factors give twice the product of texture and background: mid grey changes nothing,
  // lighter texels brighten and darker ones darken. The usual alpha blend has to be restored
  // before the isles are drawn.
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);
  crSetTexture(detail_, 0);
  DrawTexturedQuad(sx, sx + side, sy, sy + side, 0.0f, 3.0f, 0.0f, 11.0f, false);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  if (grid_ != nullptr) {
    for (int i = 0; i < grid_->isle_count(); ++i) {
      const GridIsle* isle = grid_->get_isle(i);
      if (isle == nullptr) continue;
      float wx0 = 0.0f;
      float wz0 = 0.0f;
      float wx1 = 0.0f;
      float wz1 = 0.0f;
      Grid::grid_to_world(static_cast<uint32_t>(isle->x0 * 64), static_cast<uint32_t>(isle->y0 * 64), wx0, wz0);
      Grid::grid_to_world(static_cast<uint32_t>((isle->x0 + isle->width) * 64),
                          static_cast<uint32_t>((isle->y0 + isle->height) * 64), wx1, wz1);
      float u0 = 0.0f;
      float v0 = 0.0f;
      float u1 = 0.0f;
      float v1 = 0.0f;
      WorldToMap(wx0, wz0, u0, v0);
      WorldToMap(wx1, wz1, u1, v1);
      if ((u0 < 0.0f && u1 < 0.0f) || (u0 > 1.0f && u1 > 1.0f) || (v0 < 0.0f && v1 < 0.0f) || (v0 > 1.0f && v1 > 1.0f)) {
        continue;
      }
      // An isle takes 32 texels per block, so 4 blocks in a texture 256 wide use u up to 0.5. The
      // same width divides the height, which fits square textures.
      const float t = TextureWidth(isle->texture);
      crSetTexture(isle->texture, 0);
      DrawTexturedQuad(sx + u0 * side, sx + u1 * side, sy + side - v0 * side, sy + side - v1 * side, 0.0f,
                       static_cast<float>(isle->width * 32) / t, 0.0f, static_cast<float>(isle->height * 32) / t, false);
    }
  }
  // The second detail pass lies over the isles as well, and before the markers, so that their
  // colours stay unchanged.
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);
  crSetTexture(detail_, 0);
  DrawTexturedQuad(sx, sx + side, sy, sy + side, 0.0f, 16.0f, 0.0f, 16.0f, false);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  crSetTexture(-1, 0);
  DrawMarkers(sx, sy, side, GetFrameState().GameTime());
  SetPointFiltering();
  crSetDepth2D(0.4f);
  // The camera's wedge: its apex at the camera, fading out 32 pixels ahead.
  const CrContext& c = Cr();
  float cu = 0.0f;
  float cv = 0.0f;
  WorldToMap(c.eye.x, c.eye.z, cu, cv);
  const float camX = sx + cu * side;
  const float camY = sy + side - cv * side;
  float fx = c.cameraForward.x;
  float fz = c.cameraForward.z;
  // A camera looking straight down has hardly any horizontal direction; its up vector then points
  // to what is at the top of the view.
  if (std::sqrt(fx * fx + fz * fz) < 0.01f) {
    fx = c.cameraUp.x;
    fz = c.cameraUp.z;
  }
  const float length = std::sqrt(fx * fx + fz * fz);
  if (length > 0.0f) {
    const float dx = fx / length * 32.0f;
    // Negated because z grows upward on the map. A camera looking along +z gets dx = 0 and dz =
    // -32, so the wedge's far corners are 32 pixels above the camera and 16 to each side.
    const float dz = -fz / length * 32.0f;
    crSetTexture(-1, 0);
    crBegin(gfx::kPtTriangleFan, kFvfScreen);
    Vertex(camX, camY, 0xffff0000u);
    Vertex(camX + dx + dz / 2.0f, camY + dz - dx / 2.0f, 0x00000000u);
    Vertex(camX + dx - dz / 2.0f, camY + dz + dx / 2.0f, 0x00000000u);
    crEnd(0);
  }
  crSetDepth2D(0.5f);
  crSetViewport(-1, -1, -1, -1);
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  const float x1 = static_cast<float>(r.x1);
  const float y1 = static_cast<float>(r.y1);
  // The frame goes round the square only, ending where the button row begins; the row gets its own
  // background below.
  DrawGameMapFrame(frame_, x0, y0, x1, y0 + 16.0f + side);
  // The separator under the square.
  DrawTexturedQuad(x0 + 8.0f, x1 - 8.0f, y0 + 8.0f + side, y0 + 16.0f + side, 0.0f, 0.5f, 0.0f,
                   (x1 - x0 - 16.0f) / 64.0f, true);
  crSetTexture(rowBackgrounds_[0], 0);
  // The row has a 24 pixel cap at each end, the right one mirrored, and a middle piece repeated
  // every 24 pixels.
  DrawTexturedQuad(x0 + 8.0f, x0 + 32.0f, y1 - 32.0f, y1 - 8.0f, 0.0f, 1.0f, 0.0f, 1.0f, false);
  DrawTexturedQuad(x1 - 32.0f, x1 - 8.0f, y1 - 32.0f, y1 - 8.0f, 1.0f, 0.0f, 0.0f, 1.0f, false);
  crSetTexture(rowBackgrounds_[1], 0);
  DrawTexturedQuad(x0 + 32.0f, x1 - 32.0f, y1 - 32.0f, y1 - 8.0f, 0.0f, (x1 - x0 - 64.0f) / 24.0f, 0.0f, 1.0f, false);
  const WidgetPoint client{r.x0, r.y0};
  // Child rectangles are relative to the window, so its corner is passed on. Drawing them last
  // keeps the arrows above the map and the zoom buttons above their row.
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

}  // namespace kvz
