/*
 * Draws the marks laid over the 3D view: the corner lines of a building, the shape of a drag, the
 * range, sight and radar outlines of an entity, the ring of eight direction arrows and the user
 * paths. Ground outlines are gathered as terrain lines in one shared buffer that is emptied for
 * each shape, so a shape has to be drawn before the next is begun. Arrows and path marks are
 * ground decals and need the states of DecalStates first. The draw functions read the game state
 * afresh, return early when there is nothing to show, and put back only some of the render states
 * they change.
 */
#include "ui/view_overlays.h"

#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/tai_unit_list.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "render/view_lines.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr int32_t kMoveCursorSlot = 3;

// Lets the following vertices be given in world coordinates. The matrix mode is put back, so the
// caller's choice of matrix survives.
void WorldIdentity() {
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
}

// An entity without a template or a footprint counts as having no height, so lines to it end at
// its position.
float ProjectionHeight(const Entity& e) {
  return e.unitTemplate && e.unitTemplate->footprint ? static_cast<float>(e.unitTemplate->footprint->height) : 0.0f;
}

// The terrain lines of a circle (or arc) around (cx, cz), added to `lines`.
void AddTerrainCircle(TerrainLines& lines, float cx, float cz, float radius, int32_t n, float from, float sweep) {
  // The curve is made of n chords, each starting where the last one ended; a sweep of a full turn
  // comes back to the start. With n = 4 and radius 10 around the origin it runs through (10, 0),
  // (0, 10), (-10, 0), (0, -10) and (10, 0).
  float px = cx + radius * std::cos(from), pz = cz + radius * std::sin(from);
  for (int32_t k = 1; k <= n; ++k) {
    const float a = from + sweep * static_cast<float>(k) / static_cast<float>(n);
    const float x = cx + radius * std::cos(a), z = cz + radius * std::sin(a);
    lines.Add(RunningLineGround(), px, pz, x, z);
    px = x;
    pz = z;
  }
}

// The overlays' lines of one shape; its buffers are kept from frame to frame.
TerrainLines& ShapeLines() {
  // Every call returns this same object, emptied. A reference from an earlier call therefore loses
  // its lines as soon as the next shape is begun.
  static TerrainLines lines;
  lines.Clear();
  return lines;
}

// A circle of terrain lines around (cx, cz) in one colour.
void TerrainCircle(float cx, float cz, float radius, int32_t n, float from, float sweep, ArgbColor colour) {
  TerrainLines& lines = ShapeLines();
  AddTerrainCircle(lines, cx, cz, radius, n, from, sweep);
  lines.Draw(colour, colour);
}

// Draws the lines twice: the base colour with depth test off at alpha 0x10, then the over colour
// with depth test on at alpha 0x20.
void TwoPasses(ArgbColor base, ArgbColor over, const TerrainLines& lines) {
  // The pass without depth test leaves a faint trace of lines hidden behind terrain or objects.
  // The alpha of the given colours is thrown away: 0xFFFF0000 becomes 0x10FF0000 here. Depth
  // testing is on at the end.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  const ArgbColor under = 0x10000000u | (base & 0xFFFFFFu);
  lines.Draw(under, under);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  const ArgbColor top = 0x20000000u | (over & 0xFFFFFFu);
  lines.Draw(top, top);
}

// Common states for ground decals. Depth is tested but not written, so overlapping decals do not
// hide one another, and the alpha test drops fully transparent pixels. Callers set the alpha test
// back to "always" when they finish.
void DecalStates() {
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCCW);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpNone);
  crSetAlphaTest(gfx::kCmpGreater, 0);
}

// Scales only the alpha byte: 0x80 at a factor of 0.5 becomes 0x40. The clamp keeps the product
// within eight bits, so it cannot spill over when shifted back.
ArgbColor ScaleAlpha(ArgbColor c, float f) {
  const auto a = static_cast<uint32_t>(static_cast<float>(c >> 24) * std::clamp(f, 0.0f, 1.0f));
  return (a << 24) | (c & 0xFFFFFFu);
}

// Measures from the camera to the ground at (x, z) and divides the fade by 255 to make it a factor
// for ScaleAlpha.
float DistanceFade(float x, float z, Grid& grid) {
  const Vector3 p{x, grid.get_ground_height(x, z), z};
  return static_cast<float>(crDistanceFade(Vector3::Length(p - Cr().eye))) / 255.0f;
}

}  // namespace

// About one chord for every 8 units of circumference, plus the base, held between 12 and 100.
// Radius 100 with base 0 gives 78; radius 10 with base 6 gives 7 + 6 = 13.
int32_t RangeCircleSegments(float radius, int32_t base) {
  return std::clamp(base + static_cast<int32_t>(kTwoPi * radius / 8.0f), 12, 100);
}

// Finer than the range circles, with a chord for every 4 units on top of 10: radius 20 gives 31 +
// 10 = 41.
int32_t DragCircleSegments(float radius) { return std::min(10 + static_cast<int32_t>(kTwoPi * radius / 4.0f), 100); }

// Draws three short lines at each of the four upper corners of the building's footprint box. The
// unnamed float and colour arguments have no effect; the colour is fixed below.
void DrawSelectionMarker(float, Entity& building, ArgbColor) {
  const UnitProjection* p = building.unitTemplate ? building.unitTemplate->footprint.get() : nullptr;
  if (!p) return;
  WorldIdentity();
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTexture(-1, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  float w = static_cast<float>(p->width), d = static_cast<float>(p->depth);
  // A tenth of the template's width, at most 5: width 30 gives 3, width 80 gives 5. It is taken
  // before the swap, so turning the building does not change it.
  const float arm = std::min(0.1f * w, 5.0f);
  // Facing counts eighths of a turn, and this bit is set for 2, 3, 6 and 7. At the quarter turns 2
  // and 6 the footprint lies crosswise, so width and depth change places.
  if ((building.state->facing & 2) != 0) std::swap(w, d);
  const EntityState& s = *building.state;
  const float cx = s.floatPosition[0], cz = s.floatPosition[2];
  const float top = s.floatPosition[1] + 1.0f + static_cast<float>(p->height);
  constexpr ArgbColor kColour = 0x3000FF00u;
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  crBegin(gfx::kPtLineList, gfx::kFvfXyz | gfx::kFvfDiffuse);
  for (int sx : {-1, 1}) {
    for (int sz : {-1, 1}) {
      const float x = cx + static_cast<float>(sx) * w * 0.5f, z = cz + static_cast<float>(sz) * d * 0.5f;
      const Vector3 corner{x, top, z};
      // Two arms run inward along the upper edges and one runs down; subtracting the sign points
      // them toward the centre from any corner.
      const Vector3 ends[3] = {{x - static_cast<float>(sx) * arm, top, z}, {x, top - arm, z},
                               {x, top, z - static_cast<float>(sz) * arm}};
      for (const Vector3& e : ends) {
        crDiffuse(kColour);
        crVertex3D(corner.x, corner.y, corner.z);
        crDiffuse(kColour);
        crVertex3D(e.x, e.y, e.z);
      }
    }
  }
  crEnd(1);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
}

void DrawDragSelection(const DragBox& box) {
  if (!box.active) return;
  struct {
    int32_t shape;
    Vector3 start, end;
  } drag{box.shape, {box.first[0], box.first[1], box.first[2]}, {box.moving[0], box.moving[1], box.moving[2]}};
  const Vector3 d = drag.end - drag.start;
  // The minimum length holds only for the ground shapes, whose points are in world units. Shape 0
  // uses fractions of the view, where a good box is often shorter than 1.
  if (drag.shape != 0 && Vector3::Length(d) < 1.0f) return;
  WorldIdentity();
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  constexpr ArgbColor kColour = 0x4000FFFFu;
  if (drag.shape == 0) {
    Vector3 corner, horizontal, vertical, up, right, forward;
    crGetNearPlane(corner, horizontal, vertical);
    crGetCameraAxes(up, right, forward);
    // Pushed slightly beyond the near plane so that the lines are not clipped by it.
    const Vector3 origin = corner + forward * 0.01f;
    const float x0 = std::min(drag.start.x, drag.end.x), x1 = std::max(drag.start.x, drag.end.x);
    // The drag's y runs opposite to the near plane's vertical edge and is turned over: 0.25
    // becomes 0.75. Sorting afterwards makes the direction of the drag irrelevant.
    const float y0 = std::min(1.0f - drag.start.y, 1.0f - drag.end.y), y1 = std::max(1.0f - drag.start.y, 1.0f - drag.end.y);
    const auto at = [&](float fx, float fy) { return origin + horizontal * fx + vertical * fy; };
    // The first corner is repeated at the end because a line strip does not close itself.
    const Vector3 points[5] = {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at(x0, y0)};
    crSetTexture(-1, 0);
    crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
    crBegin(gfx::kPtLineStrip, gfx::kFvfXyz | gfx::kFvfDiffuse);
    for (const Vector3& p : points) {
      crDiffuse(kColour);
      crVertex3D(p.x, p.y, p.z);
    }
    crEnd(1);
    crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
    return;
  }
  if (drag.shape == 1) {
    // The radius is the flat distance, so a difference in ground height between the two points
    // does not enlarge the circle.
    const float r = std::sqrt(d.x * d.x + d.z * d.z);
    const int32_t n = DragCircleSegments(r);
    TerrainCircle(drag.start.x, drag.start.z, r, n, 0.0f, kTwoPi, kColour);
    return;
  }
  // A ground rectangle whose sides run along and across the camera's right axis laid flat.
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  Vector3 across{right.x, 0.0f, right.z};
  // With a unit axis, the dot products below are side lengths in world units. The second axis is
  // this one turned by 90 degrees on the ground.
  Vector3::Normalize(across, across);
  const Vector3 along{-across.z, 0.0f, across.x};
  float a = d.x * across.x + d.z * across.z, b = d.x * along.x + d.z * along.z;
  Vector3 p0 = drag.start;
  // A drag to the negative side moves the start corner instead of keeping a negative length: a =
  // -5 shifts p0 by 5 against the axis and leaves a = 5, the same rectangle.
  if (a < 0.0f) {
    p0 = p0 + across * a;
    a = -a;
  }
  if (b < 0.0f) {
    p0 = p0 + along * b;
    b = -b;
  }
  const Vector3 p1 = p0 + across * a, p2 = p1 + along * b, p3 = p0 + along * b;
  DrawTerrainLine(RunningLineGround(), p0.x, p0.z, p1.x, p1.z, kColour, kColour);
  DrawTerrainLine(RunningLineGround(), p1.x, p1.z, p2.x, p2.z, kColour, kColour);
  DrawTerrainLine(RunningLineGround(), p2.x, p2.z, p3.x, p3.z, kColour, kColour);
  DrawTerrainLine(RunningLineGround(), p3.x, p3.z, p0.x, p0.z, kColour, kColour);
}

// Shows what an entity can reach: lines to its attackable targets, then range, sight and radar
// outlines. Nothing is drawn without a pointer or during a briefing. With the option at 0, one of
// the two tested keys must be held.
void DrawRangeOverlay(Entity* e) {
  if (!e || !GetWindowManager().PointerShown() || GetBriefingPlayer().IsRunning()) return;
  const bool ctrl = GetFrameState().IsKeyDown(29) || GetFrameState().IsKeyDown(157);
  if (UnitRangesOption() == 0 && !ctrl) return;
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  const GameStateStruct& game = GetGameState();
  const EntityState& s = *e->state;
  const int32_t type = e->TypeCode();

  // Target lines appear only for the local player's own entity, while it can take orders and its
  // alliance has the turn.
  if (e->Owner() == game.localPlayer && !e->IsOrderBlocked() &&
      game.allianceWithTurn == static_cast<uint16_t>(AllianceOfPlayer(game.localPlayer))) {
    const float h = ProjectionHeight(*e);
    const Vector3 from{s.floatPosition[0], s.floatPosition[1] + h, s.floatPosition[2]};
    // A scrap collector's targets are its scrap heaps; it has none until it is built.
    const TAIUnitList* targets = type == kTypeMagpie ? nullptr : s.attackable.get();
    for (uint16_t i = 0; targets && i < targets->count(); ++i) {
      if (Entity* t = targets->get(i)) {
        const Vector3 to{t->state->floatPosition[0], t->state->floatPosition[1] + ProjectionHeight(*t),
                         t->state->floatPosition[2]};
        DrawLine3D(from, to, 0x20FF0000u, 0x20FF0000u);
      }
    }
  }

  Matrix4 saved;
  // Alters the projection and keeps the former matrix in saved. Any return added below this point
  // must restore it first, or later drawing keeps the offset.
  crOffsetDepthRange(0.1f, &saved);
  const bool waiting = e->IsOrderBlocked();
  // An entity blocked for orders is followed at its floatPosition; otherwise the outlines are
  // centred on the position field.
  const float cx = waiting ? s.floatPosition[0] : static_cast<float>(s.position[0]);
  const float cz = waiting ? s.floatPosition[2] : static_cast<float>(s.position[2]);

  // The types below replace the attack range with a reach of their own. Their inner radius of -1
  // suppresses the inner circle.
  float inner = static_cast<float>(s.rangeMin), outer = static_cast<float>(s.rangeMax);
  if (type == kTypeAnt || type == kTypeSpider) {
    inner = -1.0f;
    outer = static_cast<float>(e->GetServiceReach());
  } else if (type == kTypeMagpie) {
    inner = -1.0f;
    outer = 80.0f;
  } else if (type == kTypeSmallAirport) {
    inner = -1.0f;
    outer = 60.0f;
  }
  // Every shape is drawn twice: its lines' heights are looked up once.
  if (outer > 1.0f && outer < 800.0f) {
    if (inner >= 0.0f) {
      TerrainLines& lines = ShapeLines();
      AddTerrainCircle(lines, cx, cz, inner, RangeCircleSegments(inner, 6), 0.0f, kTwoPi);
      TwoPasses(Color_AttackRangeInnerBase, Color_AttackRangeInnerOver, lines);
    }
    TerrainLines& lines = ShapeLines();
    AddTerrainCircle(lines, cx, cz, outer, RangeCircleSegments(outer, 0), 0.0f, kTwoPi);
    TwoPasses(Color_AttackRangeOuterBase, Color_AttackRangeOuterOver, lines);
  }

  const float facing = static_cast<float>(s.facing) * (kTwoPi / 8.0f);
  const float a = s.viewAngle, sight = static_cast<float>(s.sightRange);
  // The view angle is half of the sector, which spans facing - a to facing + a. Near pi the sector
  // is a full circle and has no side lines to draw.
  if (a > -0.01f && std::fabs(a - 3.1415927f) > 0.01f) {
    TerrainLines& lines = ShapeLines();
    for (float side : {facing - a, facing + a}) {
      lines.Add(RunningLineGround(), cx, cz, cx + sight * std::cos(side), cz + sight * std::sin(side));
    }
    TwoPasses(Color_SightRangeBase, Color_SightRangeOver, lines);
  }
  // The arc is 2 * a * sight long, so this gives about one chord for every 4 units: a quarter-turn
  // half-angle with sight 40 gives 31.
  const int32_t arc = std::clamp(static_cast<int32_t>(a * sight / 2.0f), 12, 100);
  {
    TerrainLines& lines = ShapeLines();
    AddTerrainCircle(lines, cx, cz, sight, arc, facing - a, 2.0f * a);
    TwoPasses(Color_SightRangeBase, Color_SightRangeOver, lines);
  }

  const float radar = static_cast<float>(s.radarRange);
  if (radar > 1.0f) {
    TerrainLines& lines = ShapeLines();
    AddTerrainCircle(lines, cx, cz, radar, RangeCircleSegments(radar, 6), 0.0f, kTwoPi);
    // Same order as in TwoPasses: dark grey without depth test, then white with it, leaving the
    // test on.
    SetCachedRenderState(gfx::kRsZEnable, 0);
    lines.Draw(0x10404040u, 0x10404040u);
    SetCachedRenderState(gfx::kRsZEnable, 1);
    lines.Draw(0x20FFFFFFu, 0x20FFFFFFu);
  }
  crMatrixMode(kCrSlotProjection);
  // Loading acts on the matrix selected just before, so the projection slot must be chosen first;
  // the mode is then left on the world matrix.
  crLoadMatrix(saved);
  crMatrixMode(kCrSlotWorld);
}

// Draws eight arrows around the preview lock point while an entity is selected, the hover delay is
// armed and the cursor is the one in kMoveCursorSlot.
void DrawMoveDirectionRing() {
  const GameStateStruct& game = GetGameState();
  Grid* grid = RunningWorldGrid();
  Entity* selected = game.selectionHead;
  if (!grid || !game.hoverDelayArmed || !selected || GetWindowManager().GetCursorType() != kMoveCursorSlot) return;
  DecalStates();
  crSetTexture(grid->dir_arrow_textures[0], 0);
  const UnitProjection* p = selected->unitTemplate ? selected->unitTemplate->footprint.get() : nullptr;
  const float largest = p ? static_cast<float>(std::max({p->width, p->depth, p->height})) : 0.0f;
  // Arrow size and ring radius follow the footprint's largest dimension: 20 gives size 40 and
  // radius 20. Without a footprint the lower limits apply, 16 and 12.
  const float size = std::clamp(2.0f * largest, 16.0f, 64.0f);
  const float radius = std::max(largest, 12.0f);
  const uint32_t word = game.previewState;
  // The low three bits hold the chosen direction and bits 3 to 10 mark one direction each. For
  // 0x12, direction 2 is chosen and direction 1 is marked: arrow 2 is bright green, arrow 1 dark
  // red and the rest dark green.
  const uint32_t chosen = word & 7u;
  static constexpr float kDirs[8][2] = {{1, 0},  {0.7071f, 0.7071f},   {0, 1},  {-0.7071f, 0.7071f},
                                        {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
  for (uint32_t i = 0; i < 8; ++i) {
    const bool marked = (word & (1u << (3 + i))) != 0;
    const bool isChosen = i == chosen;
    const ArgbColor colour = 0xFF000000u | (marked ? (isChosen ? 0xFF0000u : 0x800000u) : (isChosen ? 0x00FF00u : 0x008000u));
    const float x = game.previewLockPoint[0] + radius * kDirs[i][0];
    const float z = game.previewLockPoint[1] + radius * kDirs[i][1];
    // Direction 2, which is +z in kDirs, gets angle 0, hence the quarter turn taken off.
    grid->draw_ground_decal(x, z, size, size, colour, false, static_cast<float>(i) * (kTwoPi / 8.0f) - kHalfPi, 0.0f);
  }
  crSetAlphaTest(gfx::kCmpAlways, 0);
}

// Draws the moving dots first and the path's points over them. The decal states must already be
// set, as DrawUserPaths does.
void DrawUserPath(const UserPath& path, float spacing, float speed, bool beingDrawn) {
  Grid* grid = RunningWorldGrid();
  if (!grid || path.points.empty()) return;
  const UserPaths& paths = GetUserPaths();
  const bool editing = paths.mode == kPathDrawing;
  ArgbColor pointColour = 0xA000FFFFu, dotColour = 0x8000FFFFu;
  if (paths.hover.path == &path) {
    pointColour = dotColour = 0xFF80FFFFu;
  } else if (beingDrawn) {
    pointColour = 0xA0A0A0FFu;
    dotColour = 0x80A0A0FFu;
  }
  if (!editing) {
    pointColour = HalveAlpha(pointColour);
    dotColour = HalveAlpha(dotColour);
  }
  const MissionOverlayTextures& textures = OverlayTextures();
  const float time = GetFrameState().GameTime();
  // Starts up to four spacings before the path and moves forward with time. At time 3, speed 0.5
  // and spacing 64 it is 96 - 256 = -160. The wrap jumps by four whole spacings, so the row of
  // dots shows no break.
  float offset = std::fmod(time * speed, 4.0f) * spacing - 4.0f * spacing;
  const size_t count = path.points.size();
  std::vector<float> fades(count);
  for (size_t i = 0; i < count; ++i) fades[i] = DistanceFade(path.points[i].x, path.points[i].z, *grid);

  crSetTexture(textures.userPath[2], 0);
  for (size_t i = 0; i + 1 < count; ++i) {
    const UserPathPoint& a = path.points[i];
    const UserPathPoint& b = path.points[i + 1];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A long segment may cross the visible area while both its ends are faded out, so it is not
    // skipped and each of its dots gets its own fade.
    const bool longSegment = length > 200.0f;
    if (!(fades[i] > 0.0f || fades[i + 1] > 0.0f || longSegment) || length <= 0.0f) {
      // A skipped segment still uses up its length, which keeps the dots of later segments in
      // step. Skipping zero lengths also protects the divisions below.
      offset -= length;
      continue;
    }
    const float angle = std::atan2(dz, dx) - kHalfPi;
    float along = offset;
    while (along < 0.0f) along += spacing;
    for (; along < length; along += spacing) {
      const float x = a.x + dx * along / length, z = a.z + dz * along / length;
      const float fade = longSegment ? DistanceFade(x, z, *grid) : fades[i];
      const ArgbColor c = ScaleAlpha(dotColour, fade);
      if ((c >> 24) == 0) continue;
      grid->draw_ground_decal(x, z, 8.0f, 8.0f, c, false, angle, 0.0f);
    }
    // Carries the spacing across the corner: from -160, a segment of 100 has dots at 32 and 96,
    // and the next would be at 160, so the following segment begins at 60.
    offset = along - length;
  }

  const bool hasGroups = !path.forwardGroups.empty() || !path.reverseGroups.empty();
  for (size_t i = 0; i < count; ++i) {
    if (!(fades[i] > 0.0f)) continue;
    const UserPathPoint& p = path.points[i];
    // A point is turned along the segment that leaves it; the last one uses the segment that
    // reaches it. On a path of one point both ends are the same point, and the index does not go
    // below zero.
    const UserPathPoint& from = i + 1 < count ? p : path.points[i - (i > 0 ? 1 : 0)];
    const UserPathPoint& to = i + 1 < count ? path.points[i + 1] : p;
    const float angle = std::atan2(to.z - from.z, to.x - from.x) + kHalfPi;
    ArgbColor colour = pointColour;
    if (paths.hover.path == &path && paths.hover.point == static_cast<int32_t>(i)) {
      colour = 0xFFFFFFFFu;
    } else if (p.kind() == kPathEntityPoint) {
      colour = 0xFF0000FFu;
    } else if (p.kind() == kPathUnloadPoint) {
      colour = 0xFF00FF00u;
    }
    // The point colour was already halved above, so only a colour that replaced it is halved here.
    if (!editing && colour != pointColour) colour = HalveAlpha(colour);
    colour = ScaleAlpha(colour, fades[i]);
    // Set for every point because the turn mark below changes the texture.
    crSetTexture(hasGroups ? textures.userPath[0] : textures.userPath[1], 0);
    grid->draw_ground_decal(p.x, p.z, p.radius, p.radius, colour, false, angle, 0.0f);
    if ((p.flags & kPathReturnFlag) != 0) {
      crSetTexture(textures.turnPoint, 0);
      // The turn mark is white but takes over the point's alpha, so both fade together.
      grid->draw_ground_decal(p.x, p.z, p.radius, p.radius, (colour & 0xFF000000u) | 0xFFFFFFu, false, angle, 0.0f);
    }
  }
}

// With the path tool off, paths are drawn only if showPaths is set.
void DrawUserPaths() {
  const UserPaths& paths = GetUserPaths();
  if (paths.mode == kPathToolOff && !paths.showPaths) return;
  DecalStates();
  for (const auto& path : paths.paths) {
    if (path) DrawUserPath(*path, 64.0f, 0.5f, false);
  }
  // Half the spacing at twice the speed moves the dots at the same pace as on finished paths, 32
  // units per unit of time, but packs them twice as densely.
  if (paths.mode == kPathDrawing && paths.drawing) DrawUserPath(*paths.drawing, 32.0f, 1.0f, true);
  crSetAlphaTest(gfx::kCmpAlways, 0);
}

}  // namespace kvz
