// The detail textures of the terrain near the eye: each vertex fades its cell's detail texture
// out with distance, and the cells are drawn again either with a plain detail texture that
// doubles the ground's colour around mid-grey, or with a bump map that distorts an environment
// texture lit from the sun.
#include <bit>
#include <cmath>

#include "base/float_int.h"
#include "render/env_light.h"
#include "world/grid.h"
#include "world/grid_terrain_batch.h"

namespace kvz {

namespace gfx = platform::gfx;
using terrain::CornerVertex;
using terrain::QuadBatch;

namespace {

// The detail colour: mid-grey leaves the ground as it is under the doubling blend.
constexpr uint32_t kDetailGrey = 0x00808080u;
// Layered passes over the same ground are moved this much towards the eye.
constexpr float kDetailDepthOffset = 0.02f;

uint32_t FloatBits(float v) { return std::bit_cast<uint32_t>(v); }

// The texture repeats per cell of a detail name: its first character's code less that of '/'.
float DetailRepeat(const std::string& name) { return static_cast<float>(static_cast<unsigned char>(name[0])) - 47.0f; }

}  // namespace

uint8_t Grid::get_vertex_detail_alpha(const Vector3& position) const {
  const float q = Vector3::LengthSq(position - Cr().eye);
  if (!(q <= detail_distance_sq_)) return 0;
  return static_cast<uint8_t>(std::clamp(255 - TruncToInt(std::sqrt(q) * detail_alpha_scale_), 0, 255));
}

int Grid::compute_tile_detail_alpha(GridTile& tile) {
  ClusterRenderBlock* block = tile.cluster->render_block;
  if (block == nullptr) return 0;
  uint32_t alpha[5][5] = {};
  auto sample = [&](int r, int c) -> uint32_t {
    return get_vertex_detail_alpha(block->positions[static_cast<size_t>(terrain::TileVertex(tile, r, c))]);
  };
  if (!terrain::FillTileGrid(sample, alpha)) return 0;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      block->detail_alpha[static_cast<size_t>(terrain::TileVertex(tile, r, c))] = static_cast<uint8_t>(alpha[r][c]);
    }
  }
  return 1;
}

void Grid::collect_detail_cells(uint32_t& count, CellBuckets& heads) {
  // After the base pass's cells, which the pool keeps for the next frame.
  for (GridTile* t = visible_tiles; t; t = t->next_visible) {
    if (compute_tile_detail_alpha(*t) == 0) continue;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const uint32_t cx = t->x0 / 2 + static_cast<uint32_t>(j), cy = t->y0 / 2 + static_cast<uint32_t>(i);
        const uint16_t* word = get_cell(cx, cy);
        if (word == nullptr) continue;
        const uint32_t slot = get_cell_detail_slot(cx, cy);
        const uint32_t k = take_cell_entry(count);
        RenderCellEntry& e = cell_pool_[k];
        e.tile = t;
        e.code = static_cast<uint32_t>(j) | (static_cast<uint32_t>(i) << 2) | ((*word & 0x4000u) ? 16u : 0u) |
                 (slot << 12);
        // Cells without a detail texture (slot 255) go to a bucket no pass draws.
        file_cell_entry(heads, slot, k, e);
      }
    }
  }
}

namespace {

// The cells of one slot's bucket, with detail-faded grey and the repeat's texture coordinates;
// `second` gives every vertex the same second coordinates (the bump pass's environment).
template <class SecondSet>
void DrawDetailBucket(const std::vector<RenderCellEntry>& pool, uint32_t head, float repeat,
                      QuadBatch& batch, SecondSet&& second) {
  static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  static constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (uint32_t k = head; k != kNoCellEntry; k = pool[k].next) {
    const RenderCellEntry& e = pool[k];
    const GridTile& t = *e.tile;
    const ClusterRenderBlock* block = t.cluster->render_block;
    if (block == nullptr) continue;
    const int i = static_cast<int>((e.code >> 2) & 3u), j = static_cast<int>(e.code & 3u);
    batch.Reserve();
    for (int corner = 0; corner < 4; ++corner) {
      const size_t v = static_cast<size_t>(CornerVertex(t, i, j, corner));
      const Vector3& p = block->positions[v];
      crDiffuse(kDetailGrey | (static_cast<uint32_t>(block->detail_alpha[v]) << 24));
      crTexCoord(repeat * kU[corner], repeat * kV[corner]);
      second();
      crVertex3D(p.x, p.y, p.z);
    }
    batch.Triangles((e.code & 16u) != 0);
  }
  batch.Close();
}

}  // namespace

void Grid::draw_detail_cells(const CellBuckets& heads) {
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
  Matrix4 saved;
  crOffsetDepthRange(kDetailDepthOffset, &saved);
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);
  crSetColorOp(gfx::kTopBlendDiffuseAlpha, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpPoint);

  QuadBatch batch(*this, rings_[0]);
  for (int slot = 0; slot < kMaxDetailSlots; ++slot) {
    const uint32_t head = heads[static_cast<size_t>(slot)];
    const DetailSlot& s = detail_slots_[static_cast<size_t>(slot)];
    // A slot whose texture could not be had keeps its name for saving but draws nothing.
    if (head == kNoCellEntry || s.name.empty() || s.texture < 0) continue;
    crSetTexture(s.texture, 0);
    DrawDetailBucket(cell_pool_, head, DetailRepeat(s.name), batch, [] {});
  }
  terrain::RestoreProjection(saved);
}

void Grid::draw_bump_detail_cells(const CellBuckets& heads) {
  crSetColorOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  SetCachedTextureStageState(1, gfx::kTssTexCoordIndex, 0);
  crSetColorOp(gfx::kTopBumpEnvMap, gfx::kTaTexture, gfx::kTaDiffuse, 1);
  crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
  crSetTexture(detail_env_texture_, 2);
  SetCachedTextureStageState(2, gfx::kTssTexCoordIndex, 1);
  crSetColorOp(gfx::kTopBlendDiffuseAlpha, gfx::kTaTexture, gfx::kTaDiffuse, 2);
  crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaCurrent, gfx::kTaCurrent, 2);
  SetCachedTextureStageState(1, gfx::kTssBumpEnvMat00, FloatBits(0.5f));
  SetCachedTextureStageState(1, gfx::kTssBumpEnvMat01, FloatBits(0.0f));
  SetCachedTextureStageState(1, gfx::kTssBumpEnvMat10, FloatBits(0.0f));
  SetCachedTextureStageState(1, gfx::kTssBumpEnvMat11, FloatBits(0.5f));
  SetCachedTextureStageState(1, gfx::kTssBumpEnvLScale, FloatBits(1.0f));
  SetCachedTextureStageState(1, gfx::kTssBumpEnvLOffset, FloatBits(0.0f));

  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
  Matrix4 saved;
  crOffsetDepthRange(kDetailDepthOffset, &saved);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 1);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 2);
  SetCachedTextureStageState(1, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(1, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(1, gfx::kTssMipFilter, gfx::kTfpLinear);
  SetCachedTextureStageState(2, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(2, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(2, gfx::kTssMipFilter, gfx::kTfpPoint);
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendSrcColor);

  const Vector3& sun = GetEnvironmentLight().sunDirection;
  const float su = 0.5f - sun.x, sv = 0.5f - sun.z;
  QuadBatch batch(*this, rings_[1]);
  for (int slot = 0; slot < kMaxDetailSlots; ++slot) {
    const uint32_t head = heads[static_cast<size_t>(slot)];
    const DetailSlot& s = detail_slots_[static_cast<size_t>(slot)];
    if (head == kNoCellEntry || s.name.empty() || s.texture < 0) continue;
    crSetTexture(s.texture, 1);
    DrawDetailBucket(cell_pool_, head, DetailRepeat(s.name) * 0.5f, batch, [su, sv] { crTexCoordSet(1, su, sv); });
  }
  terrain::RestoreProjection(saved);
}

}  // namespace kvz
