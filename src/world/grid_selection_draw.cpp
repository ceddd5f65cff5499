// The ground overlays of the selected unit: its move range draped over the ground or the sea,
// and the arrow at the move target under the pointer turned to the facing the unit will take.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/float_int.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_rules.h"
#include "entities/entity_services.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/renderer.h"
#include "ui/ui_services.h"
#include "world/grid.h"
#include "world/grid_terrain_batch.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kRangeFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr float kRangeDepthOffset = 0.03f;
constexpr ArgbColor kArrowBlocked = 0xFFFF0000u;
constexpr ArgbColor kArrowFree = 0xFF00FF00u;
constexpr int32_t kMoveCursor = 3;
constexpr float kFacingStep = 0.78539816f;  // an eighth of a turn

// The selected entity, when it is a unit with a template.
Entity* SelectedUnit() {
  // Only the head of the selection is looked at, so with several units selected the overlay
  // belongs to that one.
  Entity* e = GetGameState().selectionHead;
  if (e == nullptr || e->unitTemplate == nullptr || e->Category() != kCategoryUnit) return nullptr;
  return e;
}

void LinearFilters() {
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpPoint);
}

}  // namespace

// Returns false and leaves shape untouched for an unknown movement kind. The half side is half the
// cell count times the step: 101 cells of 6 units give 303, 101 of 3 give 151.5, and the 65 cells
// used at sea, 9 units each, give 292.5.
bool MoveRangeLayout(int32_t movementKind, MoveRangeShape& shape) {
  // The 101 x 101 move grid sits at texel 1 of the 128 x 128 texture; ships use its middle.
  constexpr float kFirst = 1.0f / 128.0f, kLast = 101.0f / 128.0f;
  switch (movementKind) {
    case 0:
      shape = {6.0f, 303.0f, kFirst, kLast, false};
      return true;
    case 1:
    case 2:
    case 3:
    case 4:
      shape = {3.0f, 151.5f, kFirst, kLast, false};
      return true;
    case 5:
    case 6:
      shape = {9.0f, 292.5f, 19.0f / 128.0f, 83.0f / 128.0f, true};
      return true;
    default:
      return false;
  }
}

// An extent of 1 gives 16, one of 12 gives 24, and from 32 upwards the size stays at 64.
int32_t MoveArrowSize(int32_t extent) { return std::clamp(2 * extent, 16, 64); }

bool Grid::move_arrow_shown(bool whileTurning) const {
  const GameStateStruct& game = GetGameState();
  // Both low bits of the marker must be set; one alone shows nothing.
  if ((target_marker & 3u) != 3u) return false;
  // whileTurning lifts only the facing drag's veto; the other two flags hide the arrow in either
  // case.
  if (game.inputFlag != 0 || game.dragFlag != 0 || (game.facingDragFlag != 0 && !whileTurning)) return false;
  return Ui().GetCursorType() == kMoveCursor;
}

void Grid::draw_move_range() {
  Entity* unit = (selection_marker & 1u) != 0 ? SelectedUnit() : nullptr;
  if (unit == nullptr) {
    // Clearing the bit drops the stale request, so later calls leave here until it is set again.
    selection_marker &= ~1u;
    return;
  }
  // The vertices below are already in world coordinates, so the world matrix must be identity. The
  // caller's matrix mode is put back, but not the matrix.
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetTexture(move_range_texture, 0);
  // Point sampling keeps the edges between reachable and unreachable cells sharp; blending
  // neighbouring texels would smear them.
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnPoint);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgPoint);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpNone);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 1);
  SetCachedRenderState(gfx::kRsAlphaRef, 0);
  SetCachedRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);

  MoveRangeShape shape;
  // The point filters are already set by now, so this exit has to restore the linear ones too. The
  // depth offset comes later and needs no undoing here.
  if (!MoveRangeLayout(unit->unitTemplate->movementKind, shape)) {
    LinearFilters();
    return;
  }
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  // From here to RestoreProjection there must be no early return, or the offset depth range would
  // stay in force for later drawing.
  Matrix4 saved;
  crOffsetDepthRange(kRangeDepthOffset, &saved);

  // The 16-unit lattice over the range's square.
  const float px = static_cast<float>(selection_position[0]), pz = static_cast<float>(selection_position[1]);
  const float h = shape.halfSide;
  // Masking the low four bits rounds down to a multiple of 16, for negative values too, and adding
  // 15.9999 first rounds up. With px = 1000 and h = 303 the lattice runs from 688 to 1312, which
  // makes n = 39 cells.
  const int32_t x0 = TruncToInt(px - h) & ~15, x1 = TruncToInt(px + h + 15.9999f) & ~15;
  const int32_t z0 = TruncToInt(pz - h) & ~15, z1 = TruncToInt(pz + h + 15.9999f) & ~15;
  const uint32_t n = static_cast<uint32_t>((x1 - x0) / 16), rows = static_cast<uint32_t>((z1 - z0) / 16);
  // The half step puts the unit in the middle of its own texel: with step 6, u at px is 1 + 306 *
  // 100 / 606, about 51.5 texels. The sign is opposite for v because v falls as z grows.
  const float span = shape.last - shape.first, uStart = px - shape.step / 2.0f - h, vStart = pz + shape.step / 2.0f - h;
  const float t = GetFrameState().GameTime();
  EntityServices& services = GetEntityServices();

  crBeginIndexed(kRangeFvf, gfx::kPtTriangleList);
  for (int32_t z = z0; z <= z1; z += 16) {
    for (int32_t x = x0; x <= x1; x += 16) {
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      const float y = shape.onSea ? kOpenSeaHeight + services.GetWaveHeight(fx, fz, t) : get_corner_height(x - 4, z - 4);
      // Fog is switched off, so the fog factor goes into the alpha byte instead and fades the
      // overlay itself.
      crDiffuse(0x00FFFFFFu | fog_factor(Vector3(fx, y, fz)) << 24);
      crTexCoord(shape.first + (fx - uStart) * span / (2.0f * h), shape.last - (fz - vStart) * span / (2.0f * h));
      crVertex3D(fx, y, fz);
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < n; ++c) {
      // Each row holds n + 1 vertices, so a + n + 1 is the vertex one row further in z.
      const uint32_t a = r * (n + 1) + c;
      // The offset moves world coordinate -65536 to cell 0; x = 688 falls in cell 4139. Negative
      // cells are ruled out before the cast to unsigned, which would turn them into huge indices.
      const int32_t cellX = (x0 + 65536) / 16 + static_cast<int32_t>(c), cellZ = (z0 + 65536) / 16 + static_cast<int32_t>(r);
      const uint16_t* word =
          cellX >= 0 && cellZ >= 0 ? get_cell(static_cast<uint32_t>(cellX), static_cast<uint32_t>(cellZ)) : nullptr;
      // Bit 0x4000 chooses the diagonal that splits the square: a to a + n + 2 when it is set or
      // there is no cell, otherwise a + 1 to a + n + 1.
      if (word == nullptr || (*word & 0x4000u) != 0) {
        crIndex(a, a + 1, a + n + 2);
        crIndex(a, a + n + 2, a + n + 1);
      } else {
        crIndex(a, a + 1, a + n + 1);
        crIndex(a + 1, a + n + 2, a + n + 1);
      }
    }
  }
  crEnd(0);
  terrain::RestoreProjection(saved);
  LinearFilters();
}

void Grid::prepare_move_preview() {
  Entity* selected = GetGameState().selectionHead;
  if (selected == nullptr || !move_arrow_shown(true)) return;
  SetFlatOverlayStates();
  // For any other unit move_preview_height keeps its earlier value.
  if (selected->unitTemplate != nullptr && selected->unitTemplate->unitType == kAirUnit && IsFlyingAircraft(selected)) {
    move_preview_height = static_cast<float>(selected->GetFlightHeight());
  }
}

void Grid::draw_move_arrow() {
  if (!move_arrow_shown()) return;
  // The target marker is only set while a unit is selected; without one there is no arrow.
  Entity* selected = GetGameState().selectionHead;
  if (selected == nullptr || selected->unitTemplate == nullptr) return;
  const UnitTemplate& t = *selected->unitTemplate;

  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCCW);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpNone);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 1);
  SetCachedRenderState(gfx::kRsAlphaRef, 0);
  SetCachedRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
  crSetTexture(dir_arrow_textures[0], 0);

  const float size = static_cast<float>(MoveArrowSize(t.footprint ? t.footprint->extent : 1));
  int32_t step = CombatMath::PlacementStepForTemplate(t);
  // A step of zero would divide by zero in the snapping below.
  if (step == 0) step = 1;
  // The division drops the remainder and so snaps the target to the placement step: with a step of
  // 8, 45 becomes 40.
  const float x = static_cast<float>(step * (target_position[0] / step));
  const float z = static_cast<float>(step * (target_position[1] / step));
  // Facing f points f eighths of a turn from the first, which lies a right angle before the texture's.
  const float angle = static_cast<float>(static_cast<int32_t>((target_marker >> 2) & 7u) - 2) * kFacingStep;
  // Bit 1 of selection_marker turns the arrow red; bit 0 of the same field controls the move
  // range.
  const ArgbColor colour = (selection_marker & 2u) != 0 ? kArrowBlocked : kArrowFree;
  draw_ground_decal(x, z, size, size, colour, true, angle, 0.0f);
  LinearFilters();
}

}  // namespace kvz
