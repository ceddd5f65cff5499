// The grid's entry into the world drawing of a frame (sky, terrain, the grid's overlays and the
// free entities in view), and the water pass: inland water at its level with reflection and
// foam, and the open sea with waves, an animated second layer and foam along the coasts. Each
// layer goes out over all the tiles of the view in few draws (a software driver pays for every
// draw): the sea's patches are kept in vertex buffers from frame to frame, coarser away from the
// eye, and moved by the waves as they are drawn; the other layers are written anew each frame in
// batches of many patches.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/float_int.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/wave_heights.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kWaterFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
// Water layers: an animated second sea layer, the sky's reflection on inland water, foam bands.
constexpr uint32_t kWaterAnimated = 1;
constexpr uint32_t kWaterReflection = 2;
constexpr uint32_t kWaterFoam = 4;
// Foam shows where the ground (or the water over it) is within this height.
constexpr float kFoamHeight = 35.0f;
// A sea patch counts as under the ground when the ground's lowest height clears the highest wave
// by this much: well beyond the depth buffer's resolution at the view's far end.
constexpr float kSeaHiddenMargin = 1.0f;
// A sea patch counts as outside the view when it lies this far (world units) behind a plane of
// the view: beyond the rounding between the planes and the projection.
constexpr float kSeaOutsideMargin = 1.0f;
// The height the waves may grow by before the patches left out are chosen again.
constexpr float kSeaReachHeadroom = 1.0f;

// The layers of a water quality setting.
uint32_t WaterMask(int32_t quality) {
  switch (quality) {
    case 1:
      return kWaterAnimated | kWaterFoam;
    case 2:
      return kWaterAnimated | kWaterReflection | kWaterFoam;
    default:
      return 0;
  }
}

// The vertices and indices of one water tile's patch.
constexpr uint32_t kPatchVertices = 25;
constexpr uint32_t kPatchIndices = 96;
// The patches of one batch or one kept buffer: their vertices are numbered in 16 bits.
constexpr uint32_t kPatchesPerBatch = 2048;
// The texture transform of two coordinates (the count of the transform flags).
constexpr uint32_t kTransformTwoCoordinates = 2;
// The device's matrix slot of stage 0's texture transform (stage n's is n slots on).
constexpr int kTextureSlot0 = 10;

// The 5 x 5 vertices of one water tile, shared by all of its layers.
struct WaterPatch {
  Vector3 positions[kPatchVertices];
  uint32_t fog[kPatchVertices];
};

// The 32 triangles of a patch whose vertices are numbered from `base`: for row r and column c,
// k = 5 r + c gives (k, k + 1, k + 6) and (k, k + 6, k + 5).
void PatchIndices(uint32_t base, uint16_t* out) {
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c, out += 6) {
      const auto k = static_cast<uint16_t>(base + 5 * r + c);
      out[0] = k;
      out[1] = static_cast<uint16_t>(k + 1);
      out[2] = static_cast<uint16_t>(k + 6);
      out[3] = k;
      out[4] = static_cast<uint16_t>(k + 6);
      out[5] = static_cast<uint16_t>(k + 5);
    }
  }
}

// The tile's corner of a water word and the fog of its four corners at `level`, which the patch's
// vertices take spread over it in quarter steps.
struct PatchCorners {
  PatchCorners(const Grid& grid, WaterTileWord word, float level) {
    grid.grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
    f00 = grid.fog_factor(Vector3(x0, level, z0));
    f10 = grid.fog_factor(Vector3(x0 + 64.0f, level, z0));
    f01 = grid.fog_factor(Vector3(x0, level, z0 + 64.0f));
    f11 = grid.fog_factor(Vector3(x0 + 64.0f, level, z0 + 64.0f));
  }
  // Of the vertex of column i and row j (0..4).
  float X(uint32_t i) const { return x0 + 16.0f * static_cast<float>(i); }
  float Z(uint32_t j) const { return z0 + 16.0f * static_cast<float>(j); }
  uint32_t Fog(uint32_t i, uint32_t j) const {
    return (f00 * (4 - i) * (4 - j) + f10 * i * (4 - j) + f01 * (4 - i) * j + f11 * i * j) / 16;
  }

  float x0 = 0.0f, z0 = 0.0f;
  uint32_t f00 = 0, f10 = 0, f01 = 0, f11 = 0;
};

// The 25 positions of a water word's patch at a height by vertex (of column i and row j), and
// their fog at `level`.
template <class Height>
void MakePatch(const Grid& grid, WaterTileWord word, float level, Height&& height, WaterPatch& patch) {
  const PatchCorners corners(grid, word, level);
  for (uint32_t j = 0; j < 5; ++j) {
    for (uint32_t i = 0; i < 5; ++i) {
      const uint32_t n = 5 * j + i;
      patch.positions[n] = Vector3(corners.X(i), height(static_cast<int>(i), static_cast<int>(j)), corners.Z(j));
      patch.fog[n] = corners.Fog(i, j);
    }
  }
}

// The base texture coordinates of patch vertex n: (0.25 i, 0.25 j).
float BaseU(uint32_t n) { return 0.25f * static_cast<float>(n % 5); }
float BaseV(uint32_t n) { return 0.25f * static_cast<float>(n / 5); }

// One layer of many patches in one texture, drawn as few indexed batches: each patch's vertices
// come from `vertex` (index 0..24, out diffuse, out u, out v), its positions and fog from the
// patch; a batch that holds kPatchesPerBatch patches is drawn and the next begun.
class LayerBatch {
 public:
  explicit LayerBatch(int texture) { crSetTexture(texture, 0); }
  ~LayerBatch() {
    if (patches_ > 0) crEnd(0);
  }
  LayerBatch(const LayerBatch&) = delete;
  LayerBatch& operator=(const LayerBatch&) = delete;

  template <class Vertex>
  void Add(const WaterPatch& patch, Vertex&& vertex) {
    if (patches_ == kPatchesPerBatch) {
      crEnd(0);
      patches_ = 0;
    }
    if (patches_ == 0) crBeginIndexed(kWaterFvf, gfx::kPtTriangleList);
    for (uint32_t n = 0; n < kPatchVertices; ++n) {
      uint32_t diffuse = 0;
      float u = 0.0f, v = 0.0f;
      vertex(n, diffuse, u, v);
      const Vector3& p = patch.positions[n];
      crVertex3DLit(p.x, p.y, p.z, diffuse, patch.fog[n] << 24, u, v);
    }
    uint16_t indices[kPatchIndices];
    PatchIndices(kPatchVertices * patches_, indices);
    for (uint32_t k = 0; k < kPatchIndices; k += 3) crIndex(indices[k], indices[k + 1], indices[k + 2]);
    ++patches_;
  }

 private:
  uint32_t patches_ = 0;
};

// Foam along a measure m of the water: none above kFoamHeight (white, transparent, at the end
// of the band), else strongest at the middle of the band, faded by `a`.
void FoamVertex(float measure, uint32_t a, uint32_t colour, float phase, uint32_t& diffuse, float& u) {
  if (measure > kFoamHeight) {
    diffuse = 0x00FFFFFFu;
    u = 1.0f + phase;
    return;
  }
  const float s = std::max(measure, 0.0f) / kFoamHeight;
  const float w = 1.0f - (2.0f * s - 1.0f) * (2.0f * s - 1.0f);
  diffuse = colour | (static_cast<uint32_t>(TruncToInt(static_cast<float>(a) * w)) << 24);
  u = s + phase;
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// The sea's patches grow coarser away from the eye, where a patch's 16-unit steps shrink below a
// pixel or two and the software driver would still pay for every vertex and triangle of them:
// steps of 16 units (5 x 5 vertices) within kSeaFineDistance of the eye, 32 units (3 x 3) within
// kSeaMediumDistance, 64 units (2 x 2) beyond. The vertices that remain are those of the full
// patch, at the same places with the same texture coordinates and fog.
constexpr float kSeaFineDistance = 1024.0f;
constexpr float kSeaMediumDistance = 2048.0f;
// The column and row of a water word: the tile's place.
constexpr uint32_t kSeaPlaceMask = 0x3FFFFFu;

// The step (1, 2 or 4 patch columns) of the sea tile whose corner is (x0, z0), by the distance of
// its middle from the eye.
uint32_t SeaPatchStep(const Vector3& eye, float x0, float z0) {
  const float dx = x0 + 32.0f - eye.x, dy = static_cast<float>(kSeaWaterLevel) - eye.y, dz = z0 + 32.0f - eye.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  if (d2 < kSeaFineDistance * kSeaFineDistance) return 1;
  return d2 < kSeaMediumDistance * kSeaMediumDistance ? 2 : 4;
}

// The steps of a patch's four borders (towards -x, +x, -z and +z): the coarser of its own and
// its neighbour's.
struct SeaBorders {
  uint32_t west = 1, east = 1, south = 1, north = 1;
};

// The open sea (tiles with no ground drawn in them, so no coast for the waves to move along)
// grows coarser by what shows on the screen: a tile's patch takes steps of 32 or 64 units, and
// far away aligned blocks of 2 x 2 or 4 x 4 tiles are one patch each on the tiles' corners,
// where such a step along the view shows at most kSeaStepPixels tall: the step x focal length x
// eye height over the sea / distance squared (a square on the sea seen from that far is
// foreshortened by height / distance). There a tile's 16-unit steps are far thinner than a pixel,
// and the software driver pays for every thin triangle and the blocks of pixels each partly
// covers. Never finer than kSeaFineDistance and kSeaMediumDistance give.
constexpr float kSeaStepPixels = 3.0f;
// Blocks of at most 2^2 x 2^2 tiles.
constexpr uint32_t kSeaMergeMost = 2;
constexpr uint32_t kSeaBlockMost = 1u << kSeaMergeMost;

// The coarsest step (as a power of 2 of 16 units: 0..2 within a tile, 3 and 4 blocks of 2 x 2
// and 4 x 4 tiles) that the open sea tile whose corner is (x0, z0) may take, seen from `eye`
// with `focal` pixels per unit at unit distance.
uint32_t SeaStepLevel(const Vector3& eye, float focal, float x0, float z0) {
  const float sea = static_cast<float>(kSeaWaterLevel);
  const float dx = x0 + 32.0f - eye.x, dy = sea - eye.y, dz = z0 + 32.0f - eye.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  const float height = std::max(eye.y - sea, 1.0f);
  uint32_t level = 0;
  while (level < 2 + kSeaMergeMost && 16.0f * static_cast<float>(2u << level) * focal * height <= kSeaStepPixels * d2) {
    ++level;
  }
  return level;
}

// The pixels per unit at unit distance of the frame's projection (horizontally and vertically
// alike: its aspect follows the screen's).
float ScreenFocalLength() {
  const CrContext& c = Cr();
  const float width = c.screenWidth > 0 ? static_cast<float>(c.screenWidth) : 640.0f;
  return 0.5f * width / std::tan(0.5f * c.fieldOfView);
}

// Writes a merged block of size x size sea tiles, its lower corner the tile corner (column,
// row), at `level` into a kept buffer: its vertices to `out` (numbered from `base`), its
// triangles to `indices`; adds their counts to `vertices` and `indicesWritten`. Its vertices
// are tile corners with the fog and positions the tiles' own patches give them there, and
// texture coordinates that go on across the block's tiles (the texture repeats across each
// tile and is only offset). Its border takes also the corners of the smaller patches beside it
// (bit m of extras[side] for the point m tiles along the side, the sides towards -z, +x, +z
// and -x): both sides of the border then meet on the same segments, whose ends the waves raise
// alike. Without such points the block is two triangles, the full patch's diagonal; else a fan
// from a corner whose two sides have none, or from the block's middle.
void WriteSeaBlock(const Grid& grid, uint32_t column, uint32_t row, uint32_t size, const uint32_t (&extras)[4],
                   float level, uint32_t base, CrLitVertex* out, uint16_t* indices, uint32_t& vertices,
                   uint32_t& indicesWritten) {
  struct Point {
    uint32_t a, b;
  };
  Point ring[4 * kSeaBlockMost + 1];
  uint32_t n = 0, corners[4] = {};
  corners[0] = n;
  ring[n++] = {0, 0};
  for (uint32_t a = 1; a < size; ++a) {
    if ((extras[0] >> a) & 1u) ring[n++] = {a, 0};
  }
  corners[1] = n;
  ring[n++] = {size, 0};
  for (uint32_t b = 1; b < size; ++b) {
    if ((extras[1] >> b) & 1u) ring[n++] = {size, b};
  }
  corners[2] = n;
  ring[n++] = {size, size};
  for (uint32_t a = size - 1; a > 0; --a) {
    if ((extras[2] >> a) & 1u) ring[n++] = {a, size};
  }
  corners[3] = n;
  ring[n++] = {0, size};
  for (uint32_t b = size - 1; b > 0; --b) {
    if ((extras[3] >> b) & 1u) ring[n++] = {0, b};
  }
  // The corner each side starts at is the side's index: corner k lies between sides k - 1 and k.
  uint32_t apex = 4;
  for (uint32_t k = 0; k < 4 && apex == 4; ++k) {
    if (extras[k] == 0 && extras[(k + 3) & 3] == 0) apex = k;
  }
  const uint32_t count = apex == 4 ? n + 1 : n;
  if (apex == 4) ring[n] = {size / 2, size / 2};
  for (uint32_t k = 0; k < count; ++k) {
    float x = 0.0f, z = 0.0f;
    Grid::grid_to_world((column + ring[k].a) * 8u, (row + ring[k].b) * 8u, x, z);
    out[k] = CrLitVertex{x, level, z, 0xFFFFFFFFu, grid.fog_factor(Vector3(x, level, z)) << 24,
                         static_cast<float>(ring[k].a), static_cast<float>(ring[k].b)};
  }
  uint32_t written = 0;
  auto triangle = [&](uint32_t k0, uint32_t k1, uint32_t k2) {
    indices[written++] = static_cast<uint16_t>(base + k0);
    indices[written++] = static_cast<uint16_t>(base + k1);
    indices[written++] = static_cast<uint16_t>(base + k2);
  };
  if (apex == 4) {
    for (uint32_t k = 0; k < n; ++k) triangle(n, k, (k + 1) % n);
  } else {
    const uint32_t p = corners[apex];
    for (uint32_t t = 1; t + 1 < n; ++t) triangle(p, (p + t) % n, (p + t + 1) % n);
  }
  vertices += count;
  indicesWritten += written;
}

// Writes the patch at `step` and at `level` into a kept buffer: its vertices, ((4 / step) + 1)
// squared of them, to `out` (numbered from `base` in the buffer), its triangles to `indices`;
// returns the count of indices. Where a border is coarser than the patch, the border's vertices
// slide along it (towards the patch's lower corner) onto those of the coarser patch beside it,
// and the triangles that fold flat are left out: both sides of the border then meet on the same
// segments, whose ends the waves raise alike, and no gap opens between them.
uint32_t WriteSeaPatch(const PatchCorners& patch, float level, uint32_t step, const SeaBorders& borders, uint32_t base,
                       CrLitVertex* out, uint16_t* indices) {
  const uint32_t n = 4 / step + 1;
  uint32_t at[kPatchVertices];  // the full patch's vertex each one is written as
  for (uint32_t b = 0; b < n; ++b) {
    for (uint32_t a = 0; a < n; ++a) {
      uint32_t i = a * step, j = b * step;
      if (i == 0) j -= j % borders.west;
      if (i == 4) j -= j % borders.east;
      if (j == 0) i -= i % borders.south;
      if (j == 4) i -= i % borders.north;
      const uint32_t v = 5 * j + i;
      at[n * b + a] = v;
      out[n * b + a] =
          CrLitVertex{patch.X(i), level, patch.Z(j), 0xFFFFFFFFu, patch.Fog(i, j) << 24, BaseU(v), BaseV(v)};
    }
  }
  uint32_t count = 0;
  auto triangle = [&](uint32_t k0, uint32_t k1, uint32_t k2) {
    if (at[k0] == at[k1] || at[k1] == at[k2] || at[k0] == at[k2]) return;
    indices[count++] = static_cast<uint16_t>(base + k0);
    indices[count++] = static_cast<uint16_t>(base + k1);
    indices[count++] = static_cast<uint16_t>(base + k2);
  };
  for (uint32_t r = 0; r + 1 < n; ++r) {
    for (uint32_t c = 0; c + 1 < n; ++c) {
      const uint32_t k = n * r + c;
      triangle(k, k + 1, k + n + 1);
      triangle(k, k + n + 1, k + n);
    }
  }
  return count;
}

// How far the waves move the sea from its level at most: each of the two waves is its amplitude
// times a product of two sines.
float SeaWaveReach(const WaveParams& w) { return std::fabs(w.amplitude[0]) + std::fabs(w.amplitude[1]); }

// Whether the box of a sea patch (the tile with its corner at (x0, z0), between the heights
// `low` and `high`) lies wholly behind one of the view's planes by more than a margin: then no
// pixel of it is drawn.
bool SeaPatchOutside(const Plane (&planes)[6], float x0, float z0, float low, float high) {
  for (const Plane& plane : planes) {
    bool outside = true;
    for (int corner = 0; corner < 8 && outside; ++corner) {
      const Vector3 p(x0 + ((corner & 1) ? 64.0f : 0.0f), (corner & 4) ? high : low, z0 + ((corner & 2) ? 64.0f : 0.0f));
      outside = plane.Distance(p) < -kSeaOutsideMargin;
    }
    if (outside) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the frame entry

int Grid::render_frame() {
  draw_sky();
  render_grid();
  float targetX = 0.0f, targetZ = 0.0f, targetHeight = 0.0f;
  GetFrameState().GetCameraTarget(targetX, targetZ, targetHeight);
  draw_steepness_overlay(targetX, targetZ);
  age_render_blocks();
  draw_tube_route();
  for (Entity* e : free_entities_) {
    if (test_entity_visible(e)) push_visible_entity(e);
  }
  update_shadow_cache();
  return 0;
}

// ---------------------------------------------------------------- water

bool Grid::sea_under_ground(WaterTileWord word, float waveTop) const {
  const GridTile* tile = get_tile(WaterWordGridX(word), WaterWordGridY(word));
  // The terrain's vertices over the tile are means of heights no lower than its lowest (which
  // covers the samples one step beyond its borders too), and a tile without textures has no
  // terrain drawn over it.
  return tile != nullptr && tile->cluster != nullptr && tile->cluster->tile_name_count > 0 &&
         static_cast<float>(tile->min_height) > waveTop + kSeaHiddenMargin;
}

void Grid::update_sea_mesh() {
  SeaMesh& m = sea_mesh_;
  const Vector3 eye = Cr().eye;
  const uint8_t* table = LookupTables().fogTable;
  // The waves' reach changes with the weather: the patches left out are chosen for a reach a
  // little beyond this frame's, and chosen again only once the waves outgrow it.
  const float waveReach = SeaWaveReach(wave_params_);
  const float focal = ScreenFocalLength();
  if (m.valid && m.words == sea_tiles && m.eye.x == eye.x && m.eye.y == eye.y && m.eye.z == eye.z &&
      m.focal == focal && m.view == view_distance_ && m.terrain == terrain_serial_ && waveReach <= m.wave_reach &&
      std::memcmp(m.planes, view_planes_, sizeof m.planes) == 0 &&
      std::memcmp(m.table.data(), table, kFogTableSize) == 0) {
    return;
  }
  m.valid = true;
  m.words = sea_tiles;
  m.eye = eye;
  m.focal = focal;
  m.view = view_distance_;
  m.terrain = terrain_serial_;
  m.wave_reach = waveReach + kSeaReachHeadroom;
  std::memcpy(m.planes, view_planes_, sizeof m.planes);
  std::memcpy(m.table.data(), table, kFogTableSize);

  // The sea's tiles by place over the box of the words' places: each tile's patch step by its
  // distance from the eye, and the blocks the far open sea merges into.
  const float sea = static_cast<float>(kSeaWaterLevel);
  uint32_t firstColumn = 0x7FFu, firstRow = 0x7FFu, lastColumn = 0, lastRow = 0;
  for (const WaterTileWord word : sea_tiles) {
    const uint32_t column = word & 0x7FFu, row = (word >> 11) & 0x7FFu;
    firstColumn = std::min(firstColumn, column);
    firstRow = std::min(firstRow, row);
    lastColumn = std::max(lastColumn, column);
    lastRow = std::max(lastRow, row);
  }
  // Blocks lie on their size's multiples of the world's tiles.
  firstColumn &= ~(kSeaBlockMost - 1);
  firstRow &= ~(kSeaBlockMost - 1);
  m.cells_column = firstColumn;
  m.cells_row = firstRow;
  m.cells_width = sea_tiles.empty() ? 0 : lastColumn + 1 - firstColumn;
  m.cells_height = sea_tiles.empty() ? 0 : lastRow + 1 - firstRow;
  m.cells.assign(static_cast<size_t>(m.cells_width) * m.cells_height, SeaMesh::Cell{});
  // The cell of a place (column and row as the words give them), null outside the box.
  auto cellAt = [&m](uint32_t column, uint32_t row) -> SeaMesh::Cell* {
    const uint32_t a = column - m.cells_column, b = row - m.cells_row;
    return a < m.cells_width && b < m.cells_height ? &m.cells[static_cast<size_t>(b) * m.cells_width + a] : nullptr;
  };
  for (const WaterTileWord word : sea_tiles) {
    float x0 = 0.0f, z0 = 0.0f;
    grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
    SeaMesh::Cell& cell = *cellAt(word & 0x7FFu, (word >> 11) & 0x7FFu);
    uint32_t step = SeaPatchStep(eye, x0, z0);
    const GridTile* tile = get_tile(WaterWordGridX(word), WaterWordGridY(word));
    if (m.merge && (tile == nullptr || (tile->flags & kTileAllZero) != 0)) {
      const uint32_t level = SeaStepLevel(eye, focal, x0, z0);
      step = std::max(step, 1u << std::min(level, 2u));
      cell.merge = static_cast<uint8_t>(level > 2 ? level - 2 : 0);
    }
    cell.step = static_cast<uint8_t>(step);
  }
  // A block merges when all of its tiles are sea words that may join it (a block of 4 x 4 tiles
  // over four of 2 x 2).
  for (uint32_t level = 1; level <= kSeaMergeMost; ++level) {
    const uint32_t size = 1u << level;
    for (const WaterTileWord word : sea_tiles) {
      const uint32_t column = word & 0x7FFu, row = (word >> 11) & 0x7FFu;
      if ((column | row) & (size - 1)) continue;
      bool all = true;
      for (uint32_t b = 0; b < size && all; ++b) {
        for (uint32_t a = 0; a < size && all; ++a) {
          const SeaMesh::Cell* cell = cellAt(column + a, row + b);
          all = cell != nullptr && cell->step != 0 && cell->merge >= level;
        }
      }
      if (!all) continue;
      for (uint32_t b = 0; b < size; ++b) {
        for (uint32_t a = 0; a < size; ++a) cellAt(column + a, row + b)->block = static_cast<uint8_t>(level);
      }
    }
  }
  // The step of a tile's border: the coarser of the two patches that meet there (a tile without
  // sea beside it has only its own; a merged block's border steps only from corner to corner).
  auto borderStep = [&cellAt](uint32_t step, uint32_t column, uint32_t row) {
    const SeaMesh::Cell* cell = cellAt(column, row);
    if (cell == nullptr || cell->step == 0) return step;
    return std::max<uint32_t>(step, cell->block != 0 ? 4u : cell->step);
  };
  // The size of the patch of a place beside a block (0 where there is no sea).
  auto patchSize = [&cellAt](uint32_t column, uint32_t row) -> uint32_t {
    const SeaMesh::Cell* cell = cellAt(column, row);
    return cell == nullptr || cell->step == 0 ? 0u : 1u << cell->block;
  };

  // The patches that can show. The driver sets up and bins every triangle it is given before
  // the depth test or the viewport rejects its pixels: left out are the patches that lie wholly
  // outside the view (behind the far plane, beyond a side), and those under ground that lies all
  // above the highest wave, where the terrain drawn over them hides them. A merged block is
  // drawn once, where the first of its tiles that can show comes in the words.
  const float lowest = sea - m.wave_reach;
  const float highest = sea + m.wave_reach;
  std::vector<uint32_t>& shown = m.shown;
  shown.clear();
  for (uint32_t k = 0; k < sea_tiles.size(); ++k) {
    float x0 = 0.0f, z0 = 0.0f;
    grid_to_world(WaterWordGridX(sea_tiles[k]), WaterWordGridY(sea_tiles[k]), x0, z0);
    if (SeaPatchOutside(view_planes_, x0, z0, lowest, highest)) continue;
    if (sea_under_ground(sea_tiles[k], highest)) continue;
    const uint32_t column = sea_tiles[k] & 0x7FFu, row = (sea_tiles[k] >> 11) & 0x7FFu;
    const SeaMesh::Cell& cell = *cellAt(column, row);
    if (cell.block != 0) {
      const uint32_t mask = ~((1u << cell.block) - 1);
      SeaMesh::Cell& first = *cellAt(column & mask, row & mask);
      if (first.emitted) continue;
      first.emitted = 1;
    }
    shown.push_back(k);
  }
  // What each shown patch is written from: its word, its step and borders, or its block and the
  // corners of the smaller patches beside the block's sides, and the fog at its corners (a
  // block's at every tile corner in it).
  auto blockExtras = [&](uint32_t size, uint32_t c0, uint32_t r0, uint32_t (&extras)[4]) {
    // Point m of a side is one where the patch beside it begins or the one before it ends.
    auto sideExtras = [&](uint32_t side, auto&& place) {
      extras[side] = 0;
      for (uint32_t along = 1; along < size; ++along) {
        uint32_t c = 0, r = 0;
        place(along, c, r);
        const uint32_t here = patchSize(c, r);
        place(along - 1, c, r);
        const uint32_t before = patchSize(c, r);
        if ((here != 0 && along % here == 0) || (before != 0 && along % before == 0)) extras[side] |= 1u << along;
      }
    };
    sideExtras(0, [&](uint32_t along, uint32_t& c, uint32_t& r) {
      c = c0 + along;
      r = r0 - 1;
    });
    sideExtras(1, [&](uint32_t along, uint32_t& c, uint32_t& r) {
      c = c0 + size;
      r = r0 + along;
    });
    sideExtras(2, [&](uint32_t along, uint32_t& c, uint32_t& r) {
      c = c0 + along;
      r = r0 + size;
    });
    sideExtras(3, [&](uint32_t along, uint32_t& c, uint32_t& r) {
      c = c0 - 1;
      r = r0 + along;
    });
  };
  SeaMesh::Written& next = m.next;
  next.records.clear();
  next.at.clear();
  for (const uint32_t k : shown) {
    next.at.push_back(static_cast<uint32_t>(next.records.size()));
    const WaterTileWord word = sea_tiles[k];
    const uint32_t column = word & 0x7FFu, row = (word >> 11) & 0x7FFu;
    const SeaMesh::Cell& cell = *cellAt(column, row);
    next.records.push_back(word);
    if (cell.block != 0) {
      const uint32_t size = 1u << cell.block, c0 = column & ~(size - 1), r0 = row & ~(size - 1);
      uint32_t extras[4] = {};
      blockExtras(size, c0, r0, extras);
      next.records.push_back(0x80000000u | size);
      next.records.insert(next.records.end(), std::begin(extras), std::end(extras));
      for (uint32_t b = 0; b <= size; ++b) {
        for (uint32_t a = 0; a <= size; ++a) {
          float x = 0.0f, z = 0.0f;
          grid_to_world((c0 + a) * 8u, (r0 + b) * 8u, x, z);
          next.records.push_back(fog_factor(Vector3(x, sea, z)));
        }
      }
      continue;
    }
    const uint32_t step = cell.step;
    next.records.push_back(step | borderStep(step, column - 1, row) << 4 | borderStep(step, column + 1, row) << 8 |
                           borderStep(step, column, row - 1) << 12 | borderStep(step, column, row + 1) << 16);
    const PatchCorners patch(*this, word, sea);
    next.records.push_back(patch.f00 | patch.f10 << 8 | patch.f01 << 16 | patch.f11 << 24);
  }
  next.at.push_back(static_cast<uint32_t>(next.records.size()));
  next.places.resize(4 * shown.size());
  SeaMesh::Written& last = m.written;
  // Whether patch s is written from what it was written from last time.
  auto same = [&](size_t s) {
    if (s + 1 >= last.at.size()) return false;
    const uint32_t length = next.at[s + 1] - next.at[s];
    return last.at[s + 1] - last.at[s] == length &&
           std::equal(next.records.begin() + next.at[s], next.records.begin() + next.at[s + 1],
                      last.records.begin() + last.at[s]);
  };

  // A merged block has no more vertices and indices than a tile's full patch.
  const size_t needed = (shown.size() + kPatchesPerBatch - 1) / kPatchesPerBatch;
  const size_t kept = m.buffers.size();
  while (m.buffers.size() < needed) {
    const int handle = crCreateBuffer(kWaterFvf, kPatchesPerBatch * kPatchVertices, gfx::kPtTriangleList,
                                      kPatchesPerBatch * kPatchIndices);
    if (handle < 0) break;
    m.buffers.push_back(handle);
  }
  m.vertices.resize(m.buffers.size(), 0);
  m.patches_written = 0;

  for (size_t chunk = 0; chunk < m.buffers.size(); ++chunk) {
    CrVertexBuffer* b = crGetBuffer(m.buffers[chunk]);
    const size_t first = chunk * kPatchesPerBatch;
    const size_t count = first < shown.size() ? std::min<size_t>(kPatchesPerBatch, shown.size() - first) : 0;
    // A chunk whose patches are all as they were, in the same places, stays as it is, unlocked.
    bool unchanged = chunk < kept && b->indexCount > 0 && last.at.size() == next.at.size();
    for (size_t s = first; s < first + count && unchanged; ++s) unchanged = same(s);
    if (unchanged) {
      std::copy(last.places.begin() + static_cast<ptrdiff_t>(4 * first),
                last.places.begin() + static_cast<ptrdiff_t>(4 * (first + count)),
                next.places.begin() + static_cast<ptrdiff_t>(4 * first));
      continue;
    }
    if (count == 0) {
      b->indexCount = 0;
      m.vertices[chunk] = 0;
      continue;
    }
    auto* out = static_cast<CrLitVertex*>(crLockBuffer(m.buffers[chunk], 0));
    if (out == nullptr) {
      b->indexCount = 0;
      m.vertices[chunk] = 0;
      continue;
    }
    // The buffer keeps what it holds: a patch written from the same record at the same place
    // (vertex and index offset) as before is there already.
    const bool kept_chunk = chunk < kept && b->indexCount > 0;
    uint32_t vertices = 0, indices = 0;
    for (size_t s = first; s < first + count; ++s) {
      uint32_t* place = &next.places[4 * s];
      place[0] = vertices;
      place[1] = indices;
      if (kept_chunk && same(s) && last.places[4 * s] == vertices && last.places[4 * s + 1] == indices) {
        vertices = place[2] = last.places[4 * s + 2];
        indices = place[3] = last.places[4 * s + 3];
        continue;
      }
      // Where the patch ends, once written.
      struct End {
        uint32_t* place;
        const uint32_t& vertices;
        const uint32_t& indices;
        ~End() {
          place[2] = vertices;
          place[3] = indices;
        }
      } end{place, vertices, indices};
      ++m.patches_written;
      const uint32_t k = shown[s];
      const WaterTileWord word = sea_tiles[k];
      const uint32_t column = word & 0x7FFu, row = (word >> 11) & 0x7FFu;
      const SeaMesh::Cell& cell = *cellAt(column, row);
      if (cell.block != 0) {
        const uint32_t size = 1u << cell.block, c0 = column & ~(size - 1), r0 = row & ~(size - 1);
        uint32_t extras[4] = {};
        blockExtras(size, c0, r0, extras);
        WriteSeaBlock(*this, c0, r0, size, extras, sea, vertices, out + vertices, b->indices.data() + indices, vertices,
                      indices);
        continue;
      }
      const uint32_t step = cell.step;
      const SeaBorders borders{borderStep(step, column - 1, row), borderStep(step, column + 1, row),
                               borderStep(step, column, row - 1), borderStep(step, column, row + 1)};
      // Only the vertices the patch's step keeps are made.
      const PatchCorners patch(*this, word, sea);
      const uint32_t added =
          WriteSeaPatch(patch, sea, step, borders, vertices, out + vertices, b->indices.data() + indices);
      vertices += (4 / step + 1) * (4 / step + 1);
      indices += added;
    }
    crUnlockBuffer(m.buffers[chunk]);
    b->indexCount = indices;
    m.vertices[chunk] = vertices;
  }
  std::swap(m.written, m.next);
}

void Grid::free_sea_mesh() {
  for (const int handle : sea_mesh_.buffers) crDestroyBuffer(handle);
  sea_mesh_ = SeaMesh();
}

void Grid::render_water() {
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  crSetTexture(-1, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpLinear);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);

  const uint32_t mask = WaterMask(GetGameOptions().waterQuality);
  const float t = GetFrameState().GameTime();
  const int32_t step = TruncToInt(0.8f * t);
  const float f = 0.8f * t - static_cast<float>(step);
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  uint32_t fade = 0;
  if (mask & kWaterAnimated) {
    u0 = static_cast<float>(step & 3) * 0.13f;
    v0 = static_cast<float>((step >> 2) & 3) * 0.3f;
    u1 = static_cast<float>((step - 1) & 3) * 0.13f;
    v1 = static_cast<float>(((step - 1) >> 2) & 3) * 0.3f;
    const float x = 1.0f - f;
    fade = static_cast<uint32_t>(std::clamp(TruncToInt(255.0f * x * (2.0f - x)), 0, 255));
  }
  const EnvironmentLight& light = GetEnvironmentLight();
  const uint32_t colour = light.farColourPacked & 0x00FFFFFFu;
  const float daylight = std::clamp(light.sunIntensity, 0.0f, 1.0f);
  const uint32_t reflection = static_cast<uint32_t>(TruncToInt(96.0f * daylight));
  const float phase = std::fmod(t, 5.0f) * -0.2f;
  const bool snow = snow_textures_ != 0;
  const Vector3& eye = Cr().eye;
  // The terrain under a vertex, as the foam measures it.
  auto groundUnder = [this](const Vector3& p) { return get_corner_height(TruncToInt(p.x) - 4, TruncToInt(p.z) - 4); };

  // Inland water, layer by layer over all of its tiles: the base layers in the order their
  // textures first come in the list, then the reflections, then the foam.
  std::vector<WaterPatch> patches(water_tiles.size());
  std::vector<int> textures;
  for (size_t k = 0; k < water_tiles.size(); ++k) {
    const float level = static_cast<float>(WaterWordLevel(water_tiles[k]));
    MakePatch(*this, water_tiles[k], level, [level](int, int) { return level; }, patches[k]);
    const int texture = snow ? water_textures[4] : water_textures[WaterWordKind(water_tiles[k])];
    if (std::find(textures.begin(), textures.end(), texture) == textures.end()) textures.push_back(texture);
  }
  if (!water_tiles.empty()) {
    if (snow) {
      crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
    } else {
      crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
    }
  }
  const uint32_t g = 128u + static_cast<uint32_t>(TruncToInt(127.0f * daylight));
  const uint32_t grey = MakeArgb(0xFF, g, g, g);
  for (const int texture : textures) {
    LayerBatch batch(texture);
    for (size_t k = 0; k < water_tiles.size(); ++k) {
      const uint32_t kind = WaterWordKind(water_tiles[k]);
      if ((snow ? water_textures[4] : water_textures[kind]) != texture) continue;
      const uint32_t base = snow ? grey : colour | ((kind == 3 ? 0x80u : 0x60u) << 24);
      batch.Add(patches[k], [&](uint32_t n, uint32_t& d, float& u, float& v) {
        d = base;
        u = BaseU(n);
        v = BaseV(n);
      });
    }
  }
  if (!snow && !water_tiles.empty() && (mask & kWaterReflection) && reflection != 0) {
    const uint32_t tint = colour | (reflection << 24);
    LayerBatch batch(sea_env_texture);
    for (const WaterPatch& patch : patches) {
      batch.Add(patch, [&](uint32_t n, uint32_t& d, float& u, float& v) {
        const Vector3 ray = patch.positions[n] - eye;
        const float length = Vector3::Length(ray);
        const Vector3 dir = length > 0.0f ? ray * (1.0f / length) : Vector3(0.0f, -1.0f, 0.0f);
        d = tint;
        u = 0.5f - 0.45f * dir.x;
        v = 0.5f - 0.45f * dir.z;
      });
    }
  }
  if (!snow && (mask & kWaterFoam)) {
    LayerBatch batch(sea_border_texture);
    for (size_t k = 0; k < water_tiles.size(); ++k) {
      const uint32_t kind = WaterWordKind(water_tiles[k]);
      if (kind == 3) continue;
      const float band = kind == 0 ? 0.0f : kind == 1 ? 0.25f : 0.5f;
      const WaterPatch& patch = patches[k];
      batch.Add(patch, [&](uint32_t n, uint32_t& d, float& u, float& v) {
        const float h = groundUnder(patch.positions[n]);
        const uint32_t a = h > kFoamHeight ? 0u : static_cast<uint32_t>(TruncToInt(255.0f * std::max(h, 0.0f) / kFoamHeight));
        FoamVertex(h, a, colour, phase, d, u);
        v = band;
      });
    }
  }

  // The sea, whose patches are kept between frames: the waves move them as they are drawn, the
  // layers take their colour from the texture factor and their offsets from the texture
  // transforms of the stages that sample them.
  if (!sea_tiles.empty()) {
    update_sea_mesh();
    const WaveParams& w = wave_params_;
    SetCachedRenderState(gfx::kRsWaveEnable, 1);
    SetCachedRenderState(gfx::kRsWaveAmplitude0, FloatBits(w.amplitude[0]));
    SetCachedRenderState(gfx::kRsWaveAmplitude1, FloatBits(w.amplitude[1]));
    SetCachedRenderState(gfx::kRsWaveSpatial0, FloatBits(w.spatial[0]));
    SetCachedRenderState(gfx::kRsWaveSpatial1, FloatBits(w.spatial[1]));
    SetCachedRenderState(gfx::kRsWavePhase0, FloatBits(w.temporal[0] * t));
    SetCachedRenderState(gfx::kRsWavePhase1, FloatBits(w.temporal[1] * t));
    const int slot = crMatrixMode(kTextureSlot0);
    // Offsets a stage's texture coordinates by (du, dv) through its texture transform.
    auto offsetStage = [](uint32_t stage, float du, float dv) {
      crMatrixMode(kTextureSlot0 + static_cast<int>(stage));
      Matrix4 offset;
      Matrix4::SetIdentity(offset);
      offset.m[2][0] = du;
      offset.m[2][1] = dv;
      crLoadMatrix(offset);
      SetCachedTextureStageState(stage, gfx::kTssTextureTransformFlags, kTransformTwoCoordinates);
    };
    auto drawSea = [&] {
      for (size_t k = 0; k < sea_mesh_.buffers.size(); ++k) {
        const CrVertexBuffer* b = crGetBuffer(sea_mesh_.buffers[k]);
        if (b == nullptr || b->indexCount == 0) break;
        crDrawBufferPart(sea_mesh_.buffers[k], sea_mesh_.vertices[k], b->indexCount);
      }
    };
    crSetTexture(water_textures[0], 0);
    crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
    if (!(mask & kWaterAnimated)) {
      offsetStage(0, u0, v0);
      crSetColorOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaTFactor, 0);
      crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaTFactor, 0);
      SetCachedRenderState(gfx::kRsTextureFactor, colour | 0xFF000000u);
      drawSea();
    } else {
      // The opaque layer at this step's offsets and the previous step's fading out over it, in
      // one draw (a software driver pays for every vertex and triangle of each): stage 0 takes
      // the previous step's ripples with their fade (the factor's alpha times the texture's),
      // stage 1 lays them over this step's by that alpha, stage 2 colours the mix.
      crSetTexture(water_textures[0], 1);
      SetCachedTextureStageState(1, gfx::kTssTexCoordIndex, 0);
      SetCachedTextureStageState(1, gfx::kTssMinFilter, gfx::kTfnLinear);
      SetCachedTextureStageState(1, gfx::kTssMagFilter, gfx::kTfgLinear);
      SetCachedTextureStageState(1, gfx::kTssMipFilter, gfx::kTfpLinear);
      crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 1);
      offsetStage(0, u1, v1);
      offsetStage(1, u0, v0);
      crSetColorOp(gfx::kTopSelectArg1, gfx::kTaTexture, gfx::kTaTFactor, 0);
      crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaTFactor, 0);
      crSetColorOp(gfx::kTopBlendCurrentAlpha, gfx::kTaCurrent, gfx::kTaTexture, 1);
      crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaTexture, gfx::kTaCurrent, 1);
      crSetColorOp(gfx::kTopModulate, gfx::kTaCurrent, gfx::kTaTFactor, 2);
      crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaCurrent, gfx::kTaCurrent, 2);
      SetCachedRenderState(gfx::kRsTextureFactor, colour | (fade << 24));
      drawSea();
      crSetColorOp(gfx::kTopDisable, gfx::kTaTexture, gfx::kTaCurrent, 2);
      crSetAlphaOp(gfx::kTopDisable, gfx::kTaTexture, gfx::kTaCurrent, 2);
      crSetTexture(-1, 1);
      crLoadIdentity();
      SetCachedTextureStageState(1, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
      SetCachedTextureStageState(1, gfx::kTssTexCoordIndex, 1);
      crSetColorOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
      crSetAlphaOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
    }
    crMatrixMode(kTextureSlot0);
    crLoadIdentity();
    crMatrixMode(slot);
    SetCachedTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
    crSetColorOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
    crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);

    // Foam along the coasts, its colour and offset from the waves' height at each vertex (the
    // vertices themselves at the sea's level, moved as the sea's): generated sea clusters and
    // sea tiles whose ground is all at 0 have no coast to foam on.
    if (mask & kWaterFoam) {
      const float sea = static_cast<float>(kSeaWaterLevel);
      const WaveHeights waves(t);
      // The reach the patches were chosen for, which is no less than this frame's.
      const float waveTop = sea + sea_mesh_.wave_reach;
      WaveHeights::Factors columns[5], rows[5];
      crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
      LayerBatch batch(sea_border_texture);
      WaterPatch patch;
      for (const WaterTileWord word : sea_tiles) {
        const GridTile* tile = get_tile(WaterWordGridX(word), WaterWordGridY(word));
        if (tile == nullptr || (tile->flags & kTileAllZero)) continue;
        // Ground above the sea everywhere: no vertex has any foam (its depth is not above 0).
        if (sea_under_ground(word, waveTop)) continue;
        float x0 = 0.0f, z0 = 0.0f;
        grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
        if (SeaPatchOutside(view_planes_, x0, z0, sea - sea_mesh_.wave_reach, waveTop)) continue;
        for (int k = 0; k < 5; ++k) {
          columns[k] = waves.AlongX(x0 + 16.0f * static_cast<float>(k));
          rows[k] = waves.AlongZ(z0 + 16.0f * static_cast<float>(k));
        }
        MakePatch(*this, word, sea, [sea](int, int) { return sea; }, patch);
        batch.Add(patch, [&](uint32_t n, uint32_t& d, float& u, float& v) {
          const Vector3& p = patch.positions[n];
          const float h = groundUnder(p);
          const float depth = sea - h;
          const uint32_t a =
              depth > kFoamHeight ? 0u : static_cast<uint32_t>(TruncToInt(255.0f * std::max(depth, 0.0f) / kFoamHeight));
          const float m = sea + WaveHeights::Combine(columns[n % 5], rows[n / 5]);
          FoamVertex(m - h, a, colour, phase, d, u);
          v = 0.0f;
        });
      }
    }
    SetCachedRenderState(gfx::kRsWaveEnable, 0);
  }

  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetColorOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
  crSetAlphaOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
}

}  // namespace kvz
