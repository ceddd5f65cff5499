// The terrain draw pass: the visible cells sorted into buckets by texture pack, drawn as quads
// in batches of 64 with their fog, then the overlay layers stacked on the cells with growing
// depth offsets, then the detail textures near the eye (their own file), and the two steps
// that draw nothing here.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/float_int.h"
#include "base/log_manager.h"
#include "render/math_tables.h"
#include "world/grid.h"
#include "world/grid_terrain_batch.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace terrain {

namespace {

// The open batch's buffer, as crGetBuffer gives it, read without a call: it is asked for before
// every quad and every triangle.
const CrVertexBuffer* CurrentBuffer(const CrContext& c) {
  const int handle = c.currentBuffer;
  return handle >= 0 && handle < kCrMaxVertexBuffers ? c.vertexBuffers[static_cast<size_t>(handle)].get() : nullptr;
}

}  // namespace

void QuadBatch::Reserve() {
  if (open_) {
    // A batch without room for one more quad is drawn and a new one begun.
    const CrContext& c = Cr();
    const CrVertexBuffer* b = CurrentBuffer(c);
    const bool room = c.batchMode == kCrBatchBuffered && b != nullptr && c.vertexCount + 4 <= c.vertexLimit &&
                      b->indexCount + 6 <= b->indexCapacity;
    if (room) return;
    Close();
  }
  crBeginBuffered(ring_, kBatchVertices, &first_);
  open_ = true;
  quads_ = 0;
}

void QuadBatch::Triangles(bool diagonal) {
  const uint32_t v = first_ + 4 * quads_;
  if (diagonal) {
    grid_.add_buffered_triangle(v, v + 1, v + 2);
    grid_.add_buffered_triangle(v, v + 2, v + 3);
  } else {
    grid_.add_buffered_triangle(v, v + 1, v + 3);
    grid_.add_buffered_triangle(v + 1, v + 2, v + 3);
  }
  if (++quads_ == kQuadsPerBatch) Close();
}

void QuadBatch::Quad(const CrLitVertex (&vertices)[4], bool diagonal) {
  // An open batch with room for the whole quad takes it at once (crQuadLit checks the room as
  // Reserve does, and a little more strictly); otherwise room is made and, if need be, the
  // quad goes in vertex by vertex.
  auto whole = [&] {
    if (!crQuadLit(vertices, first_ + 4 * quads_, diagonal)) return false;
    if (++quads_ == kQuadsPerBatch) Close();
    return true;
  };
  if (open_ && whole()) return;
  Reserve();
  if (whole()) return;
  for (const CrLitVertex& v : vertices) crVertex3DLit(v.x, v.y, v.z, v.diffuse, v.specular, v.u, v.v);
  Triangles(diagonal);
}

CrLitVertex* QuadBatch::Room(uint32_t& room) {
  room = 0;
  return open_ ? crQuadsLitRoom(kQuadsPerBatch - quads_, room) : nullptr;
}

void QuadBatch::Written(uint32_t count, uint64_t diagonals) {
  if (count == 0) return;
  crQuadsLitWritten(count, first_ + 4 * quads_, diagonals);
  quads_ += count;
  if (quads_ == kQuadsPerBatch) Close();
}

void QuadBatch::Close() {
  if (!open_) return;
  crEnd(0);
  open_ = false;
}

void RestoreProjection(const Matrix4& saved) {
  const int previous = crMatrixMode(kCrSlotProjection);
  crLoadMatrix(saved);
  crMatrixMode(previous);
}

}  // namespace terrain

using terrain::CornerVertex;
using terrain::QuadBatch;
using terrain::kQuadsPerBatch;

namespace {

constexpr uint32_t kOverlayLayers = 16;

uint32_t CellColumn(uint32_t code) { return code & 3u; }
uint32_t CellRow(uint32_t code) { return (code >> 2) & 3u; }
bool CellDiagonal(uint32_t code) { return (code & 16u) != 0; }
uint32_t CellCode(int j, int i, uint16_t word) {
  return static_cast<uint32_t>(j) | (static_cast<uint32_t>(i) << 2) | ((word & 0x4000u) ? 16u : 0u);
}

// The fog factor of points seen from one eye with one view distance (255 clear, 0 beyond the
// view distance), with the eye, the distance and the table fetched once for many points.
class FogRamp {
 public:
  FogRamp(const Vector3& eye, int32_t viewDistance)
      : eye_(eye), view_(static_cast<float>(viewDistance)), table_(LookupTables().fogTable) {}
  uint32_t operator()(const Vector3& point) const {
    const Vector3 offset = point - eye_;
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    if (!(d <= view_) || !(view_ > 0.0f)) return 0;
    return table_[std::clamp(TruncToInt(d * 256.0f / view_), 0, kFogTableSize - 1)];
  }

 private:
  Vector3 eye_;
  float view_;
  const uint8_t* table_;
};

// The fog of tiles' 5 x 5 vertices from one eye with one view distance, as FillTileGrid fills a
// tile's grid from FogRamp's samples (all 0 when the four corners are): the eye, the distance
// and the table are taken once for every tile of a pass.
class TileFogRamp {
 public:
  TileFogRamp(const Vector3& eye, int32_t viewDistance)
#if defined(__SSE2__)
      : ex_(_mm_set1_ps(eye.x)),
        ey_(_mm_set1_ps(eye.y)),
        ez_(_mm_set1_ps(eye.z)),
        view_(_mm_set1_ps(static_cast<float>(viewDistance))),
        clear_(static_cast<float>(viewDistance) > 0.0f),
        table_(LookupTables().fogTable)
#else
      : one_(eye, viewDistance)
#endif
  {
  }

  // The fog of the tile whose corner's position is `positions` (rows 33 apart), each vertex's
  // factor put into its colour's alpha (the colour's low three bytes kept) and into `kept`
  // (rows 33 apart, as the colours).
  void operator()(const Vector3* positions, uint32_t* colours, uint8_t* kept) const {
    uint32_t grid[5][5];
    // The corners (0, 0), (0, 4), (4, 0), (4, 4), then the edges' middles (0, 2), (2, 0), (2, 4),
    // (4, 2) and the middle.
    Four<0, 4, 4 * kRow, 4 * kRow + 4>(positions, grid[0][0], grid[0][4], grid[4][0], grid[4][4]);
    if ((grid[0][0] | grid[0][4] | grid[4][0] | grid[4][4]) == 0) {
      for (int r = 0; r < 5; ++r) PutRow(colours, kept, r, 0, 0, 0, 0, 0);
      return;
    }
    Four<2, 2 * kRow, 2 * kRow + 4, 4 * kRow + 2>(positions, grid[0][2], grid[2][0], grid[2][4], grid[4][2]);
    grid[2][2] = One(positions[2 * kRow + 2]);
    terrain::FillTileGridBetween(grid);
    // Row by row, written out: the grid stays in registers.
    PutRow(colours, kept, 0, grid[0][0], grid[0][1], grid[0][2], grid[0][3], grid[0][4]);
    PutRow(colours, kept, 1, grid[1][0], grid[1][1], grid[1][2], grid[1][3], grid[1][4]);
    PutRow(colours, kept, 2, grid[2][0], grid[2][1], grid[2][2], grid[2][3], grid[2][4]);
    PutRow(colours, kept, 3, grid[3][0], grid[3][1], grid[3][2], grid[3][3], grid[3][4]);
    PutRow(colours, kept, 4, grid[4][0], grid[4][1], grid[4][2], grid[4][3], grid[4][4]);
  }

 private:
  static constexpr int kRow = 33;

  // A row's five factors into its colours' alphas, each colour's highest byte, written alone, and
  // into the kept bytes.
  static void PutRow(uint32_t* colours, uint8_t* kept, int r, uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3,
                     uint32_t f4) {
    static_assert(std::endian::native == std::endian::little, "a colour's alpha is its last byte in memory");
    uint8_t* alpha = reinterpret_cast<uint8_t*>(colours + r * kRow) + 3;
    uint8_t* k = kept + r * kRow;
    alpha[0] = k[0] = static_cast<uint8_t>(f0);
    alpha[4] = k[1] = static_cast<uint8_t>(f1);
    alpha[8] = k[2] = static_cast<uint8_t>(f2);
    alpha[12] = k[3] = static_cast<uint8_t>(f3);
    alpha[16] = k[4] = static_cast<uint8_t>(f4);
  }

#if defined(__SSE2__)
  // FogRamp's table indices of four points' offsets from the eye, and the lanes within the view
  // distance: the same operations in the same order in each lane (the square root and the
  // division round as their one-lane forms do). Within the view distance (never a NaN) the index
  // is 0..256 before its clamp, which the 16-bit minimum makes in both halves of each lane; the
  // other lanes' indices are 0.
  void Indices(__m128 x, __m128 y, __m128 z, __m128i& index, __m128i& within) const {
    const __m128 ox = _mm_sub_ps(x, ex_), oy = _mm_sub_ps(y, ey_), oz = _mm_sub_ps(z, ez_);
    const __m128 distance =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz)));
    within = clear_ ? _mm_castps_si128(_mm_cmple_ps(distance, view_)) : _mm_setzero_si128();
    index = _mm_and_si128(_mm_min_epi16(_mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(distance, _mm_set1_ps(256.0f)), view_)),
                                        _mm_set1_epi32(kFogTableSize - 1)),
                          within);
  }

  // FogRamp's factors of the four points at these vertex offsets, four at once, each lane's the
  // one FogRamp gives its point. Each position is read as four floats (a render block goes on
  // past its last position) and the four turned into their x, y and z.
  template <int A, int B, int C, int D>
  void Four(const Vector3* p, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const {
    const __m128 pa = _mm_loadu_ps(&p[A].x), pb = _mm_loadu_ps(&p[B].x);
    const __m128 pc = _mm_loadu_ps(&p[C].x), pd = _mm_loadu_ps(&p[D].x);
    const __m128 xy0 = _mm_unpacklo_ps(pa, pb), xy1 = _mm_unpacklo_ps(pc, pd);
    const __m128 z0 = _mm_unpackhi_ps(pa, pb), z1 = _mm_unpackhi_ps(pc, pd);
    __m128i index, within;
    Indices(_mm_movelh_ps(xy0, xy1), _mm_movehl_ps(xy1, xy0), _mm_movelh_ps(z0, z1), index, within);
    a = table_[_mm_extract_epi16(index, 0)];
    b = table_[_mm_extract_epi16(index, 2)];
    c = table_[_mm_extract_epi16(index, 4)];
    d = table_[_mm_extract_epi16(index, 6)];
    const int in = _mm_movemask_ps(_mm_castsi128_ps(within));
    if (in != 0xF) {
      a &= 0u - static_cast<uint32_t>(in & 1);
      b &= 0u - static_cast<uint32_t>((in >> 1) & 1);
      c &= 0u - static_cast<uint32_t>((in >> 2) & 1);
      d &= 0u - static_cast<uint32_t>((in >> 3) & 1);
    }
  }
  // FogRamp's factor of one point, by the operations of a lane of Four.
  uint32_t One(const Vector3& p) const {
    const __m128 ox = _mm_sub_ss(_mm_load_ss(&p.x), ex_);
    const __m128 oy = _mm_sub_ss(_mm_load_ss(&p.y), ey_);
    const __m128 oz = _mm_sub_ss(_mm_load_ss(&p.z), ez_);
    const __m128 distance =
        _mm_sqrt_ss(_mm_add_ss(_mm_add_ss(_mm_mul_ss(ox, ox), _mm_mul_ss(oy, oy)), _mm_mul_ss(oz, oz)));
    if (!clear_ || !(_mm_cvtss_f32(distance) <= _mm_cvtss_f32(view_))) return 0;
    const int index = _mm_cvttss_si32(_mm_div_ss(_mm_mul_ss(distance, _mm_set_ss(256.0f)), view_));
    return table_[std::min(index, kFogTableSize - 1)];
  }
#else
  template <int A, int B, int C, int D>
  void Four(const Vector3* p, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) const {
    a = one_(p[A]);
    b = one_(p[B]);
    c = one_(p[C]);
    d = one_(p[D]);
  }
  uint32_t One(const Vector3& p) const { return one_(p); }
#endif

#if defined(__SSE2__)
  __m128 ex_, ey_, ez_, view_;
  bool clear_;
  const uint8_t* table_;
#else
  FogRamp one_;
#endif
};

// The block vertices of a cell's corners from its corner (i, j), in CornerVertex's order.
constexpr uint32_t kCornerStep[4] = {0, 1, 34, 33};

// A corner's texture coordinates from its two 4-bit fields of a texture code, u's field in
// bits 0-3 of the index and v's in bits 4-7, each field n meaning n / 8: the pair is read and
// written as one.
struct UvPair {
  float u, v;
};
constexpr std::array<UvPair, 256> kUvPairs = [] {
  std::array<UvPair, 256> pairs{};
  for (uint32_t k = 0; k < 256; ++k) pairs[k] = {static_cast<float>(k & 15u) / 8.0f, static_cast<float>(k >> 4) / 8.0f};
  return pairs;
}();
constexpr uint32_t CornerUvIndex(uint32_t texture, uint32_t corner) {
  return ((texture >> (4 * corner)) & 0x0Fu) | ((texture >> (12 + 4 * corner)) & 0xF0u);
}

// The four corners' indices into kUvPairs of a texture code, corner k's in byte k: each corner's
// u field (bits 4k..4k+3) and v field (bits 16+4k..19+4k) spread into the low and high halves of
// its byte.
constexpr uint32_t CornerUvIndices(uint32_t texture) {
  auto spread = [](uint32_t nibbles) {
    uint32_t x = (nibbles | (nibbles << 8)) & 0x00FF00FFu;
    return (x | (x << 4)) & 0x0F0F0F0Fu;
  };
  return spread(texture & 0xFFFFu) | (spread(texture >> 16) << 4);
}
// Every field of a code at every value, beside the others at other values, gives each corner its
// index as CornerUvIndex takes it out.
constexpr bool CornerUvIndicesAgree() {
  for (uint32_t field = 0; field < 8; ++field) {
    for (uint32_t value = 0; value < 16; ++value) {
      for (const uint32_t rest : {0u, 0xFFFFFFFFu, 0x5A3C96E1u, 0x12345678u}) {
        const uint32_t texture = (rest & ~(15u << (4 * field))) | (value << (4 * field));
        for (uint32_t corner = 0; corner < 4; ++corner) {
          if (((CornerUvIndices(texture) >> (8 * corner)) & 0xFFu) != CornerUvIndex(texture, corner)) return false;
        }
      }
    }
  }
  return true;
}
static_assert(CornerUvIndicesAgree());

// A base cell's corner as the batch takes it: the vertex's position and lit colour, the fog (the
// colour's alpha) as its specular, and the corner's texture coordinates. The position is read
// as four floats (the block goes on past its last position) and its fourth slot,
// the colour's, written over.
inline void WriteBaseCorner(CrLitVertex& v, const Vector3& position, uint32_t colour, UvPair uv) {
  static_assert(offsetof(ClusterRenderBlock, positions) + sizeof(ClusterRenderBlock::positions) + sizeof(float) <=
                    sizeof(ClusterRenderBlock),
                "the block's last position is followed by more of the block");
  static_assert(sizeof(CrLitVertex) == 28 && offsetof(CrLitVertex, diffuse) == 12 && offsetof(CrLitVertex, u) == 20,
                "a lit vertex is its position, colour, specular and texture coordinates in this order");
#if defined(__SSE2__)
  _mm_storeu_ps(&v.x, _mm_loadu_ps(&position.x));
#else
  v.x = position.x;
  v.y = position.y;
  v.z = position.z;
#endif
  v.diffuse = colour;
  v.specular = colour & 0xFF000000u;
  std::memcpy(&v.u, &uv, sizeof uv);
}

// Asks for what the base pass's collection reads of a tile (its 5 x 5 positions and colours and
// its 4 x 4 texture codes), so that the loads of the next tile overlap the work on this one.
void PrefetchTileData(const GridTile& t) {
  const ClusterRenderBlock* block = t.cluster != nullptr ? t.cluster->render_block : nullptr;
  if (block == nullptr) return;
  const size_t first = static_cast<size_t>(terrain::TileVertex(t, 0, 0));
  const size_t codes = static_cast<size_t>(4 * t.row() * 32 + 4 * t.column());
  for (size_t r = 0; r < 5; ++r) {
    __builtin_prefetch(&block->positions[first + r * 33]);
    __builtin_prefetch(&block->positions[first + r * 33 + 4]);
    __builtin_prefetch(&block->colours[first + r * 33]);
    __builtin_prefetch(&block->colours[first + r * 33 + 4]);
  }
  for (size_t r = 0; r < 4; ++r) __builtin_prefetch(&block->texture_codes[codes + r * 32]);
}

// The fog of a tile with its render block for the ramp's eye and view distance.
void FogTile(const TileFogRamp& ramp, GridTile& tile) {
  ClusterRenderBlock* block = tile.cluster->render_block;
  if (block == nullptr) return;
  tile.fog_lost = false;
  const size_t first = static_cast<size_t>(terrain::TileVertex(tile, 0, 0));
  ramp(&block->positions[first], &block->colours[first], &block->fog[first]);
}

}  // namespace

// ---------------------------------------------------------------- the pool and the buckets

uint32_t Grid::take_cell_entry(uint32_t& count) {
  // A long view can need more than the pool's first size (16 entries per visible tile, more
  // with overlays): the pool grows rather than running past its end. Links are indices, so
  // entries filed before the growth stay valid.
  if (count >= cell_pool_.size()) cell_pool_.resize(std::max<size_t>(cell_pool_.size() * 2, kCellPoolStart));
  return count++;
}

void Grid::file_cell_entry(CellBuckets& heads, uint32_t bucket, uint32_t i, RenderCellEntry& entry) {
  entry.next = heads[bucket];
  heads[bucket] = i;
}

int Grid::add_buffered_triangle(uint32_t i0, uint32_t i1, uint32_t i2) {
  const CrContext& c = Cr();
  const CrVertexBuffer* b = terrain::CurrentBuffer(c);
  if (c.batchMode != kCrBatchBuffered || b == nullptr || c.writePointer == nullptr) return -1;
  if (b->indexCount + 3 > b->indexCapacity) {
    if (!add_triangle_logged_) {
      LogGeneral("Grid::add_buffered_triangle: the batch's %u indices are used up\n", b->indexCapacity);
      add_triangle_logged_ = true;
    }
    return -1;
  }
  crIndex(i0, i1, i2);
  return 0;
}

// ---------------------------------------------------------------- fog

uint32_t Grid::fog_factor(const Vector3& point) const { return FogRamp(Cr().eye, view_distance_)(point); }

void Grid::compute_tile_fog(GridTile& tile) { FogTile(TileFogRamp(Cr().eye, view_distance_), tile); }

void Grid::restore_tile_fog(GridTile& tile) {
  tile.fog_lost = false;
  ClusterRenderBlock* block = tile.cluster->render_block;
  if (block == nullptr) return;
  const size_t first = static_cast<size_t>(terrain::TileVertex(tile, 0, 0));
  for (size_t r = 0; r < 5; ++r) {
    uint32_t* row = &block->colours[first + r * 33];
    const uint8_t* kept = &block->fog[first + r * 33];
    for (size_t c = 0; c < 5; ++c) row[c] = (row[c] & 0x00FFFFFFu) | (uint32_t{kept[c]} << 24);
  }
}

bool Grid::fog_key_current() {
  static_assert(sizeof(FogPass::table) == kFogTableSize, "the remembered fog table has the table's size");
  FogPass& p = fog_pass_;
  const Vector3 eye = Cr().eye;
  const uint8_t* table = LookupTables().fogTable;
  if (p.valid && p.eye.x == eye.x && p.eye.y == eye.y && p.eye.z == eye.z && p.view == view_distance_ &&
      p.vertex_serial == terrain_vertex_serial_ && std::memcmp(p.table.data(), table, kFogTableSize) == 0) {
    return true;
  }
  p.valid = true;
  p.eye = eye;
  p.view = view_distance_;
  p.vertex_serial = terrain_vertex_serial_;
  std::memcpy(p.table.data(), table, kFogTableSize);
  p.tiles.clear();
  return false;
}

void Grid::fog_tiles_again(size_t count) {
  // In the order they were first fogged: the last writer of a shared vertex stays the last.
  const TileFogRamp ramp(Cr().eye, view_distance_);
  for (size_t i = 0; i < count; ++i) FogTile(ramp, *fog_pass_.tiles[i]);
  fog_pass_.tiles.resize(count);
}

// ---------------------------------------------------------------- the whole terrain

void Grid::render_grid() {
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  SetCachedRenderState(gfx::kRsAlphaBlendEnable, 0);
  SetCachedRenderState(gfx::kRsSrcBlend, gfx::kBlendOne);
  SetCachedRenderState(gfx::kRsDestBlend, gfx::kBlendZero);
  crSetRenderMode(CR_MODE_OPAQUE);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  if (texture_filter_ == 1) {
    SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
    SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
    SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpLinear);
  } else {
    SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnPoint);
    SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
    SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpPoint);
  }
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 1);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  SetCachedRenderState(gfx::kRsSpecularEnable, 0);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);

  CellBuckets heads;
  uint32_t count = 0;
  // 1-2. The pack loader keeps the packs within the bucket table; a full table is still
  // reported as the limit it is.
  heads.fill(kNoCellEntry);
  if (pack_count() >= kMaxPacks) {
    LogFatal("Grid::render_grid: too many texture packs %d/%d\n", pack_count(), kMaxPacks);
  }
  collect_base_cells(count, heads);
  draw_base_cells(heads);

  // 3. The overlay tiles over the base.
  heads.fill(kNoCellEntry);
  collect_overlay_cells(count, heads);
  draw_overlay_cells(heads);

  // 4. The near cells' detail texture, plain or bumped as the detail mode says.
  if (detail_distance_ > 0.0f) {
    heads.fill(kNoCellEntry);
    collect_detail_cells(count, heads);
    if (detail_mode_ == 1) {
      draw_detail_cells(heads);
    } else if (detail_mode_ == 2) {
      draw_bump_detail_cells(heads);
    }
  }

  // 5-6. The land's shadows, then the cell information overlay (off while its mode is 0).
  draw_land_shadows();
  draw_cell_info();
}

// ---------------------------------------------------------------- the base pass

bool Grid::kept_base_cells_current(bool fog_current) const {
  const KeptBaseCells& k = kept_base_;
  if (!fog_current || !k.valid || k.walks != tile_walks_ || k.terrain_serial != terrain_serial_ ||
      k.packs != pack_count()) {
    return false;
  }
  size_t f = 0;
  for (const GridTile* t = visible_tiles; t; t = t->next_visible, ++f) {
    if (f >= fog_pass_.tiles.size() || fog_pass_.tiles[f] != t) return false;
  }
  return f == fog_pass_.tiles.size();
}

void Grid::refresh_base_runs_epoch() {
  // Epoch 0 stands for none: a tile's runs found under it are never taken.
  if (base_runs_epoch_ != 0 && base_runs_terrain_ == cell_serial_ && base_runs_packs_ == pack_count()) return;
  if (++base_runs_epoch_ == 0) {
    // After 2^32 epochs a tile's stale epoch could come round again: every tile is cleared first.
    for (auto& cluster : clusters_) {
      if (cluster && cluster->has_tiles()) {
        for (int i = 0; i < kTilesPerCluster; ++i) cluster->tiles[i].base_runs_epoch = 0;
      }
    }
    base_runs_epoch_ = 1;
  }
  base_runs_terrain_ = cell_serial_;
  base_runs_packs_ = pack_count();
}

void Grid::collect_base_cells(uint32_t& count, CellBuckets& heads) {
  // The base pass files runs of its own, not entries of the pool: the later passes begin the
  // pool at its start.
  count = 0;
  // The fog of a still view is computed once: only colours relit since get theirs back. It is
  // still, while the same tiles come in the same order as in the pass that computed it.
  bool fog_current = fog_key_current();
  if (kept_base_cells_current(fog_current)) {
    // The same cells in the same buckets: the tiles whose colours were rebuilt since get their
    // fog back (texture codes are read as the cells are drawn).
    for (GridTile* t : fog_pass_.tiles) {
      if (t->fog_lost) restore_tile_fog(*t);
    }
    heads = kept_base_.heads;
    return;
  }
  std::vector<BaseCellRun>& runs = kept_base_.runs;
  runs.clear();
  kept_base_.valid = false;
  refresh_base_runs_epoch();
  size_t fogged = 0;
  // The data of the tile kTilesAhead places on is asked for: one tile's work (a moving view's
  // fog with it) is much shorter than a load from memory on a busy machine. The list's links were
  // all read by this frame's walk and lie in the cache.
  constexpr int kTilesAhead = 4;
  const GridTile* ahead = visible_tiles;
  for (int k = 0; k < kTilesAhead && ahead != nullptr; ++k, ahead = ahead->next_visible) PrefetchTileData(*ahead);
  const TileFogRamp ramp(Cr().eye, view_distance_);
  for (GridTile* t = visible_tiles; t; t = t->next_visible, ++fogged) {
    if (ahead != nullptr) {
      PrefetchTileData(*ahead);
      ahead = ahead->next_visible;
    }
    if (fog_current && (fogged >= fog_pass_.tiles.size() || fog_pass_.tiles[fogged] != t)) {
      fog_current = false;
      fog_tiles_again(fogged);
    }
    if (!fog_current) {
      FogTile(ramp, *t);
      fog_pass_.tiles.push_back(t);
    } else if (t->fog_lost) {
      restore_tile_fog(*t);
    }
    // A run goes at the head of its pack's bucket.
    auto file = [&](int pack, uint32_t cells, uint32_t diagonals) __attribute__((always_inline)) {
      BaseCellRun run;
      run.next = heads[static_cast<size_t>(pack)];
      run.cells = static_cast<uint16_t>(cells);
      run.diagonals = static_cast<uint16_t>(diagonals);
      run.tile = t;
      heads[static_cast<size_t>(pack)] = static_cast<uint32_t>(runs.size());
      runs.push_back(run);
    };
    // A tile whose runs were found under this epoch files them as found (a moving view sees most
    // of its tiles again).
    if (t->base_runs_epoch == base_runs_epoch_) {
      for (int r = 0; r < t->base_run_count; ++r) file(t->base_run_packs[r], t->base_run_cells[r], t->base_run_diagonals[r]);
      continue;
    }
    t->base_runs_epoch = 0;
    t->base_run_count = 0;
    const GridCluster& c = *t->cluster;
    // The tile's 4 x 4 cells lie in one cluster: its cell words from the first.
    const uint16_t* words = c.tile_name_count > 0 ? get_cell(t->x0 / 2, t->y0 / 2) : nullptr;
    if (words == nullptr) {
      t->base_runs_epoch = base_runs_epoch_;
      continue;
    }
    // The tile's cells by pack: most tiles use one or two packs, so the runs are found by
    // taking the first pack not yet filed and all cells of it, until none is left.
    // A cell whose texture index is its predecessor's has its pack: neighbouring cells mostly
    // share their texture.
    int16_t packs[16];
    uint32_t left = 0, diagonals = 0;
    const int entries = std::min(c.tile_name_count, static_cast<int>(std::min<size_t>(c.tile_entries.size(), 0x400)));
    int last_index = -1, last_pack = -1, first_pack = -1;
    bool one_pack = true;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const int cell = i * 4 + j;
        const uint16_t word = words[j * 32 + i];
        const int index = (word >> 2) & 0x3FF;
        if (index != last_index) {
          last_index = index;
          last_pack = -1;
          const PackEntry* entry = index < entries ? c.tile_entries[static_cast<size_t>(index)] : nullptr;
          if (entry != nullptr && entry->pack >= 0 && entry->pack < kCellBuckets) last_pack = entry->pack;
        }
        packs[cell] = static_cast<int16_t>(last_pack);
        if (last_pack < 0) continue;
        if (first_pack < 0) first_pack = last_pack;
        one_pack &= last_pack == first_pack;
        left |= 1u << cell;
        if (word & 0x4000u) diagonals |= 1u << cell;
      }
    }
    int found = 0;
    while (left != 0) {
      const int pack = packs[std::countr_zero(left)];
      uint32_t cells = left;
      if (!one_pack) {
        cells = 0;
        for (uint32_t m = left; m != 0; m &= m - 1) {
          const int cell = std::countr_zero(m);
          if (packs[cell] == pack) cells |= 1u << cell;
        }
      }
      left &= ~cells;
      file(pack, cells, diagonals & cells);
      if (found < GridTile::kKeptBaseRuns) {
        t->base_run_packs[found] = static_cast<uint8_t>(pack);
        t->base_run_cells[found] = static_cast<uint16_t>(cells);
        t->base_run_diagonals[found] = static_cast<uint16_t>(diagonals & cells);
      }
      ++found;
    }
    if (found <= GridTile::kKeptBaseRuns) {
      t->base_run_count = static_cast<uint8_t>(found);
      t->base_runs_epoch = base_runs_epoch_;
    }
  }
  // Fewer tiles than before: those that left may have been the last writers of shared vertices.
  if (fog_current && fogged != fog_pass_.tiles.size()) fog_tiles_again(fogged);
  kept_base_.valid = fogged == fog_pass_.tiles.size();
  kept_base_.walks = tile_walks_;
  kept_base_.terrain_serial = terrain_serial_;
  kept_base_.packs = pack_count();
  kept_base_.heads = heads;
}

void Grid::draw_base_cells(const CellBuckets& heads) {
  const int packs = std::min(pack_count(), kCellBuckets);
  const std::vector<BaseCellRun>& runs = kept_base_.runs;
  QuadBatch batch(*this, rings_[3]);
  for (int p = 0; p < packs; ++p) {
    uint32_t k = heads[static_cast<size_t>(p)];
    if (k == kNoCellEntry) continue;
    crSetTexture(pack_texture(p), 0);
    // The quads of a pack go straight into the open batch, as many as it takes; a quad it has
    // no room for goes in the careful way, which makes room.
    CrLitVertex* room = nullptr;
    uint32_t fits = 0, made = 0;
    uint64_t diagonals = 0;
    // The bucket's first two tiles are asked for before the loop keeps two ahead.
    for (uint32_t a = k, n = 0; a != kNoCellEntry && n < 2; a = runs[a].next, ++n) PrefetchTileData(*runs[a].tile);
    // Made once: the loop writes all of a quad's fields, and the vertices' own zeroing, per
    // quad, cost as much as filling them.
    CrLitVertex careful[4];
    for (; k != kNoCellEntry; k = runs[k].next) {
      const BaseCellRun& run = runs[k];
      // The tiles of a pack lie all over the view: the data of the one two runs on is asked for
      // while this one's quads are written.
      if (run.next != kNoCellEntry) {
        const BaseCellRun& n = runs[run.next];
        if (n.next != kNoCellEntry) PrefetchTileData(*runs[n.next].tile);
      }
      const GridTile& t = *run.tile;
      const ClusterRenderBlock* block = t.cluster->render_block;
      if (block == nullptr) continue;
      // The tile's corner (0, 0): its vertices, colours and texture codes.
      const size_t first = static_cast<size_t>(terrain::TileVertex(t, 0, 0));
      const Vector3* positions = &block->positions[first];
      const uint32_t* colours = &block->colours[first];
      const uint32_t* codes = &block->texture_codes[static_cast<size_t>(4 * t.row() * 32 + 4 * t.column())];
      // The run's cells from the last visited (highest bit) to the first.
      for (uint32_t cells = run.cells; cells != 0;) {
        const uint32_t cell = 31u - static_cast<uint32_t>(std::countl_zero(cells));
        cells ^= 1u << cell;
        const uint32_t i = cell >> 2, j = cell & 3u;
        const uint32_t diagonal = (static_cast<uint32_t>(run.diagonals) >> cell) & 1u;
        if (made == fits) {
          batch.Written(made, diagonals);
          made = 0;
          diagonals = 0;
          room = batch.Room(fits);
        }
        CrLitVertex* quad = room != nullptr ? &room[4 * made] : careful;
        const uint32_t uv = CornerUvIndices(codes[i * 32 + j]);
        const Vector3* p = &positions[i * 33 + j];
        const uint32_t* c = &colours[i * 33 + j];
        WriteBaseCorner(quad[0], p[kCornerStep[0]], c[kCornerStep[0]], kUvPairs[uv & 0xFFu]);
        WriteBaseCorner(quad[1], p[kCornerStep[1]], c[kCornerStep[1]], kUvPairs[(uv >> 8) & 0xFFu]);
        WriteBaseCorner(quad[2], p[kCornerStep[2]], c[kCornerStep[2]], kUvPairs[(uv >> 16) & 0xFFu]);
        WriteBaseCorner(quad[3], p[kCornerStep[3]], c[kCornerStep[3]], kUvPairs[uv >> 24]);
        if (room == nullptr) {
          batch.Quad(careful, diagonal != 0);
          continue;
        }
        diagonals |= uint64_t{diagonal} << made;
        ++made;
      }
    }
    batch.Written(made, diagonals);
    batch.Close();
  }
}

// ---------------------------------------------------------------- overlay layers

void Grid::collect_overlay_cells(uint32_t& count, CellBuckets& heads) {
  // After the base pass's cells, which the pool keeps for the next frame.
  for (GridTile* t = visible_tiles; t; t = t->next_visible) {
    const GridCluster& c = *t->cluster;
    uint32_t layers[16] = {};
    for (const uint32_t item : t->overlays) {
      const int j = static_cast<int>(item & 3u), i = static_cast<int>((item >> 2) & 3u);
      uint32_t& layer = layers[i * 4 + j];
      const uint32_t k = take_cell_entry(count);
      const uint16_t* word = get_cell(t->x0 / 2 + static_cast<uint32_t>(j), t->y0 / 2 + static_cast<uint32_t>(i));
      if (word == nullptr) {
        ++layer;
        continue;
      }
      RenderCellEntry& e = cell_pool_[k];
      e.tile = t;
      e.code = CellCode(j, i, *word) | ((layer & 15u) << 5) | (((item >> 4) & 3u) << 9) | (((item >> 6) & 1u) << 11);
      const int index = static_cast<int>((item >> 7) & 0xFFFu);
      const PackEntry* entry = index < c.overlay_name_count && static_cast<size_t>(index) < c.overlay_entries.size()
                                   ? c.overlay_entries[static_cast<size_t>(index)]
                                   : nullptr;
      const PackEntry* first = overlay_packs_.data();
      const bool ours = entry != nullptr && !std::less<const PackEntry*>()(entry, first) &&
                        std::less<const PackEntry*>()(entry, first + overlay_packs_.size());
      if (ours && entry->pack >= 0 && entry->pack < kCellBuckets) {
        e.code |= static_cast<uint32_t>(entry - first) << 12;
        file_cell_entry(heads, static_cast<uint32_t>(entry->pack), k, e);
      }
      ++layer;
    }
  }
}

void Grid::draw_overlay_cells(const CellBuckets& heads) {
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  crSetAlphaTest(gfx::kCmpGreater, 32);
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  SetCachedTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
  SetCachedTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);

  const int packs = std::min(pack_count(), kCellBuckets);
  QuadBatch batch(*this, rings_[3]);
  for (uint32_t layer = 0; layer < kOverlayLayers; ++layer) {
    Matrix4 saved;
    crOffsetDepthRange(static_cast<float>(15 - layer) * 0.003f, &saved);
    for (int p = 0; p < packs; ++p) {
      uint32_t k = heads[static_cast<size_t>(p)];
      if (k == kNoCellEntry) continue;
      crSetTexture(pack_texture(p), 0);
      // Made once, as in the base pass: every quad writes all its fields.
      CrLitVertex quad[4];
      for (; k != kNoCellEntry; k = cell_pool_[k].next) {
        const RenderCellEntry& e = cell_pool_[k];
        if (((e.code >> 5) & 15u) != layer) continue;
        const GridTile& t = *e.tile;
        const ClusterRenderBlock* block = t.cluster->render_block;
        const size_t index = (e.code >> 12) & 0x3FFFu;
        if (block == nullptr || index >= overlay_packs_.size()) continue;
        const float* corners =
            get_texture_corners(static_cast<int>((e.code >> 9) & 3u), static_cast<int>((e.code >> 11) & 1u),
                                overlay_packs_[index].position);
        const int i = static_cast<int>(CellRow(e.code)), j = static_cast<int>(CellColumn(e.code));
        for (int corner = 0; corner < 4; ++corner) {
          const size_t v = static_cast<size_t>(CornerVertex(t, i, j, corner));
          const Vector3& position = block->positions[v];
          const uint32_t colour = block->colours[v];
          quad[corner] = {position.x,           position.y, position.z, colour, colour & 0xFF000000u,
                          corners[2 * corner], corners[2 * corner + 1]};
        }
        batch.Quad(quad, CellDiagonal(e.code));
      }
      batch.Close();
    }
    terrain::RestoreProjection(saved);
  }
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
}

// The grid's shadow cache is never given a size, so the land shadows have nothing to draw.
void Grid::draw_land_shadows() {
  if (shadow_size_ == 0) return;
}

// Nothing sets the cell-information mode during a game.
void Grid::draw_cell_info() {
  if (cell_overlay_mode_ == 0) return;
}

}  // namespace kvz
