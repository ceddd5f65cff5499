// Ground decals: a texture the caller has bound, draped over a rectangle of the terrain as a
// mesh of the 16-unit cell corners, optionally turned about its centre and lifted onto the waves.
#include <algorithm>
#include <cmath>

#include "entities/entity_services.h"
#include "game/frame_state.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"
#include "world/grid_terrain_batch.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kDecalFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr float kDecalDepthOffset = 0.02f;
// One batch holds at most this many points (its indices are 16-bit): a larger decal is drawn
// as several bands of rows that share their border rows.
constexpr int64_t kDecalBatchPoints = 32768;

// The multiple of 16 at or below the truncated value (its low four bits cleared). The edges are
// summed in double: in float, 4000 + 15.9999 already rounds up to 4016 and adds a needless row.
int64_t CellFloor(double v) { return static_cast<int64_t>(std::trunc(std::clamp(v, -1.0e6, 1.0e6))) & ~int64_t{15}; }

}  // namespace

void Grid::draw_ground_decal(float cx, float cz, float width, float depth, ArgbColor colour, bool onWater,
                             float angle, float minHeight) {
  // Texture coordinates are divided by the width: a decal without size (or with no number for
  // one) covers nothing.
  if (!(width > 0.0f) || !(depth > 0.0f) || !std::isfinite(cx) || !std::isfinite(cz) || !std::isfinite(width) ||
      !std::isfinite(depth)) {
    return;
  }
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
  Matrix4 saved;
  crOffsetDepthRange(kDecalDepthOffset, &saved);

  // The points, limited to the world.
  constexpr int64_t kEdge = 65536;
  const double halfWidth = static_cast<double>(width) / 2.0, halfDepth = static_cast<double>(depth) / 2.0;
  const int64_t x0 = std::clamp<int64_t>(CellFloor(cx - halfWidth), -kEdge, kEdge);
  const int64_t x1 = std::clamp<int64_t>(CellFloor(cx + halfWidth + 15.9999), -kEdge, kEdge);
  const int64_t z0 = std::clamp<int64_t>(CellFloor(cz - halfDepth), -kEdge, kEdge);
  const int64_t z1 = std::clamp<int64_t>(CellFloor(cz + halfDepth + 15.9999), -kEdge, kEdge);
  const int64_t n = (x1 - x0) / 16 + 1, rows = (z1 - z0) / 16 + 1;

  const CrLookupTables& tables = LookupTables();
  const int turn = SinTableIndex(angle);
  const float sine = TableSin(tables, turn), cosine = TableCos(tables, turn);
  const float t = GetFrameState().GameTime();
  EntityServices& services = GetEntityServices();
  const int64_t firstCellX = (x0 + 65536) / 16, firstCellZ = (z0 + 65536) / 16;

  const int64_t band = std::max<int64_t>(2, kDecalBatchPoints / n);
  for (int64_t r0 = 0;;) {
    const int64_t r1 = std::min(rows - 1, r0 + band - 1);
    crBeginIndexed(kDecalFvf, gfx::kPtTriangleList);
    for (int64_t r = r0; r <= r1; ++r) {
      const float pz = static_cast<float>(z0 + 16 * r);
      for (int64_t c = 0; c < n; ++c) {
        const float px = static_cast<float>(x0 + 16 * c);
        float qx = px, qz = pz;
        if (angle != 0.0f) {
          const float dx = px - cx, dz = pz - cz;
          qx = cx + (dz * sine + dx * cosine);
          qz = cz + (dz * cosine - dx * sine);
        }
        const float u = (qx - cx + width / 2.0f) / width;
        const float v = 1.0f - (qz - (cz - depth / 2.0f)) / width;
        float y = std::max(get_corner_height(static_cast<int32_t>(px), static_cast<int32_t>(pz)), minHeight);
        if (onWater) y = std::max(y, kOpenSeaHeight + services.GetWaveHeight(px, pz, t));
        crDiffuse(colour);
        crTexCoord(u, v);
        crVertex3D(px, y, pz);
      }
    }
    for (int64_t r = r0; r < r1; ++r) {
      for (int64_t c = 0; c + 1 < n; ++c) {
        const uint32_t p = static_cast<uint32_t>((r - r0) * n + c), m = static_cast<uint32_t>(n);
        const int64_t cellX = firstCellX + c, cellZ = firstCellZ + r;
        const uint16_t* word = cellX >= 0 && cellZ >= 0 ? get_cell(static_cast<uint32_t>(cellX), static_cast<uint32_t>(cellZ))
                                                        : nullptr;
        if (word == nullptr || (*word & 0x4000u) != 0) {
          crIndex(p, p + 1, p + m + 1);
          crIndex(p, p + m + 1, p + m);
        } else {
          crIndex(p, p + 1, p + m);
          crIndex(p + 1, p + m + 1, p + m);
        }
      }
    }
    crEnd(0);
    if (r1 >= rows - 1) break;
    r0 = r1;
  }
  terrain::RestoreProjection(saved);
}

}  // namespace kvz
