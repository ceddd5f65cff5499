// The terrain's render data kept current per tile (positions, normals, lit colours, texture
// codes), the pool of render blocks, the cell colour map, the direction rose and the table of
// detail textures the cells refer to.
#include <algorithm>
#include <cmath>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/env_light.h"
#include "render/renderer.h"
#include "platform/sys.h"
#include "world/grid.h"
#include "world/grid_terrain_batch.h"

namespace kvz {
namespace {

// Brings a tile's drawable data up to date on demand. GridTile::update_render_data makes sure the
// cluster holds a block from the pool, then runs the builders whose flags are set, geometry before
// lighting. The tiles of a cluster write into one shared block, which the pool may give to another
// cluster once it has gone untouched long enough. Cell colours feed the vertex lighting, and cell
// words feed the texture codes. The rose keeps its state in the bits of rose_state, which picking
// writes and drawing reads. Detail textures sit in counted slots that cells name by a one-byte
// index.
constexpr char kDetailFolder[] = "data\\tiles\\detail";

// Corner sets (u0 v0 u1 v1 u2 v2 u3 v3) and the table choosing one from the rotations and
// mirror flags of a cell and its texture entry.
constexpr float kCornerSets[8][8] = {{0, 1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 0}, {1, 0, 0, 0, 0, 1, 1, 1},
                                     {1, 1, 1, 0, 0, 0, 0, 1}, {1, 1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 1, 0, 1, 0, 0},
                                     {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 1}};
// Two entries per row, for an unmirrored and a mirrored cell; get_texture_corners computes the
// row. The values run from 0 to 3, and the caller adds 4 to reach the second half of kCornerSets.
constexpr uint8_t kCornerTable[64] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3, 3, 1, 0, 2, 1, 3,
                                      2, 0, 1, 3, 2, 0, 3, 1, 0, 2, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3,
                                      0, 0, 1, 1, 1, 3, 2, 0, 3, 1, 0, 2, 3, 1, 0, 2, 1, 3, 2, 0};

// Takes signed coordinates so that callers can step past the map's edge: the range is checked
// before the cast to unsigned, and points outside count as height 0.
float HeightOrZero(const Grid& grid, int64_t gx, int64_t gz) {
  if (gx < 0 || gz < 0 || gx >= kGridPointsPerSide || gz >= kGridPointsPerSide) return 0.0f;
  return grid.get_height(static_cast<uint32_t>(gx), static_cast<uint32_t>(gz));
}

}  // namespace

// ---------------------------------------------------------------- per-tile refresh

uint32_t& Grid::relight_counter() {
  // One counter shared by the tiles of every grid, so that successive relights get different
  // delays.
  static uint32_t counter = 0;
  return counter;
}

// Must run before the block of a cluster is read: it is the step that links a block to the cluster
// and fills it.
void GridTile::update_render_data() {
  Grid& g = grid();
  if (cluster->render_block == nullptr) {
    cluster->render_block = g.acquire_render_block(cluster);
    g.note_heights_changed();
    for (int i = 0; i < kTilesPerCluster; ++i) {
      // A block taken from the pool may still hold another cluster's data, and its vertices serve
      // the whole cluster. So all tiles are marked to rebuild, not just this one.
      cluster->tiles[i].flags |= kTileRelight | kTileHeights | kTileNormals | kTileTextures;
    }
  }
  if (g.relight_clock > relight_stamp) {
    flags |= kTileRelight;
    uint32_t& counter = Grid::relight_counter();
    // Spreads the periodic relights so that tiles lit together do not all fall due together again.
    // The counter's step of 1721 is 185 modulo 256, so the extra delays run 0, 185, 114 and so on,
    // taking all 256 values before repeating. With the clock at 1000 and an extra of 0 the stamp
    // is 1512, and the tile is due once the clock reads 1513.
    relight_stamp = g.relight_clock + 512 + (counter & 255);
    counter += 1721;
  }
  g.touch_render_block(cluster);
  // The order matters: build_colours reads the positions and normals of the block, so both must be
  // current before it runs.
  if (flags & kTileHeights) update_heights();
  if (flags & kTileNormals) build_normals();
  if (flags & kTileRelight) build_colours();
  if (flags & kTileTextures) build_texture_codes();
}

void GridTile::update_heights() {
  flags &= ~kTileHeights;
  Grid& g = grid();
  g.note_heights_changed();
  // The bounds and the cell classes follow the height bytes around the tile; what else the
  // classes read (the water, the cells' textures) changes only with a height update asked for,
  // which drops the serial. A render block taken anew asks for none: its tiles' heights stand.
  const uint32_t serial = g.height_bytes_serial_;
  // A serial of 0 marks bounds that must be computed whatever the grid's serial is. When the
  // bounds stand, only the scan and the cell classes are skipped; the positions are still written,
  // since the block may be a new one.
  const bool stands = heights_serial != 0 && heights_serial == serial;
  if (stands) {
    ++g.tile_heights_kept_;
  } else {
    int lowest = 255, highest = 0;
    // Scans 10 by 10 points: the tile's own 8 by 8 and a ring of one around them, because the
    // vertices on the edges blend in neighbouring heights. At the map's edge the ring lies outside
    // and reads 0, which pulls the minimum to 0.
    for (int64_t y = int64_t{y0} - 1; y <= int64_t{y0} + 8; ++y) {
      for (int64_t x = int64_t{x0} - 1; x <= int64_t{x0} + 8; ++x) {
        const int h = static_cast<int>(HeightOrZero(g, x, y));
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
      }
    }
    min_height = static_cast<uint8_t>(lowest);
    max_height = static_cast<uint8_t>(highest);
    if (max_height == 0) {
      flags |= kTileAllZero;
    } else {
      flags &= ~kTileAllZero;
    }
  }
  // The entities on the tile may have moved its top since.
  top_height = std::max({max_height, water_level, entity_top});
  if (!stands) {
    compute_cell_classes();
    heights_serial = serial;
  }
  build_positions();
}

// Writes 5 by 5 vertices, 16 world units apart, which is two grid points. Each height is a
// bilinear blend of the four grid points around the vertex.
void GridTile::build_positions() {
  ClusterRenderBlock* block = cluster->render_block;
  if (block == nullptr) return;
  Grid& g = grid();
  g.note_terrain_vertices_changed();
  int32_t wx0 = 0, wz0 = 0;
  Grid::grid_to_world_int(static_cast<int32_t>(x0), static_cast<int32_t>(y0), wx0, wz0);
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const int32_t x = wx0 + 16 * j, z = wz0 + 16 * i;
      // Grid points lie 4 units off the multiples of 8, hence the shift before splitting into
      // index and fraction. For x = 0, ox is 65532, giving gx 8191 and fx 4/8: halfway between two
      // grid columns. For x = 4 it is 65536, exactly on column 8192.
      const int64_t ox = int64_t{x} + 65536 - 4, oz = int64_t{z} + 65536 - 4;
      const int64_t gx = ox >> 3, gz = oz >> 3;
      const float fx = static_cast<float>(ox & 7) / 8.0f, fz = static_cast<float>(oz & 7) / 8.0f;
      const float h = (1.0f - fz) * ((1.0f - fx) * HeightOrZero(g, gx, gz) + fx * HeightOrZero(g, gx + 1, gz)) +
                      fz * ((1.0f - fx) * HeightOrZero(g, gx, gz + 1) + fx * HeightOrZero(g, gx + 1, gz + 1));
      block->positions[static_cast<size_t>(terrain::TileVertex(*this, i, j))] =
          Vector3(static_cast<float>(x), h, static_cast<float>(z));
    }
  }
}

void GridTile::build_normals() {
  // The flag is cleared even when there is no block to write to. The request is not lost, because
  // update_render_data sets the flag again when it takes a block.
  flags &= ~kTileNormals;
  ClusterRenderBlock* block = cluster->render_block;
  if (block == nullptr) return;
  int32_t wx0 = 0, wz0 = 0;
  Grid::grid_to_world_int(static_cast<int32_t>(x0), static_cast<int32_t>(y0), wx0, wz0);
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      block->normals[static_cast<size_t>(terrain::TileVertex(*this, i, j))] = grid().get_terrain_normal(wx0 + 16 * j, wz0 + 16 * i);
    }
  }
}

void GridTile::build_colours() {
  flags &= ~kTileRelight;
  ClusterRenderBlock* block = cluster->render_block;
  if (block == nullptr) return;
  // The tile's vertices lose their fog, and so do the edges it shares with its neighbours.
  for (int r = std::max(row() - 1, 0); r <= std::min(row() + 1, 7); ++r) {
    for (int c = std::max(column() - 1, 0); c <= std::min(column() + 1, 7); ++c) cluster->tiles[r * 8 + c].fog_lost = true;
  }
  const Grid& g = grid();
  const bool tint = !cluster->colours.empty() && g.get_snow_textures() == 0;
  int32_t wx0 = 0, wz0 = 0;
  Grid::grid_to_world_int(static_cast<int32_t>(x0), static_cast<int32_t>(y0), wx0, wz0);
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const size_t v = static_cast<size_t>(terrain::TileVertex(*this, i, j));
      // Stays at -1 when there is no tint, a value no sampled colour can take, as those lie
      // between 0 and 1.
      LightColour base{-1.0f, -1.0f, -1.0f};
      if (tint) {
        uint8_t rgb[3];
        g.sample_colour(static_cast<float>(wx0 + 16 * j), static_cast<float>(wz0 + 16 * i), rgb);
        base = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
      }
      // Read back from the block, not computed again, so the light falls on the same point that is
      // drawn.
      const Vector3& p = block->positions[v];
      block->colours[v] = LightVertexPoints(block->normals[v], p, lights.empty() ? nullptr : lights.data(),
                                            static_cast<int>(lights.size()), base);
    }
  }
}

void GridTile::build_texture_codes() {
  flags &= ~kTileTextures;
  ClusterRenderBlock* block = cluster->render_block;
  if (block == nullptr) return;
  // The terrain pass takes the codes of its cells anew, and files its cells by their packs anew
  // (a cell's texture or diagonal may have changed with its code).
  fog_lost = true;
  base_runs_epoch = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The cell word holds the rotation in bits 0-1, the texture index in bits 2-11 and the
      // mirror flag in bit 12. For example 0x1007 is rotation 3, index 1, mirrored.
      const uint16_t word = get_cell_word(j, i);
      const int index = static_cast<int>((word >> 2) & 0x3FFu);
      uint32_t code = 0;
      const PackEntry* entry = cluster->tile_name_count > 0 && index < cluster->tile_name_count
                                   ? cluster->tile_entries[static_cast<size_t>(index)]
                                   : nullptr;
      if (entry) {
        const float* c = Grid::get_texture_corners(word & 3, (word >> 12) & 1, entry->position);
        for (int k = 0; k < 4; ++k) {
          // Corners are stored in eighths of the texture, four bits each: u of corner k at bit 4k,
          // v at bit 16 + 4k. The 0.45 keeps a value just under a whole eighth from being cut to
          // the one below. The full-texture set 0 gives u 0, 8, 8, 0 and v 8, 8, 0, 0, so the code
          // is 0x00880880.
          const uint32_t u = static_cast<uint32_t>(std::clamp(TruncToInt(c[2 * k] / 0.125f + 0.45f), 0, 15));
          const uint32_t vv = static_cast<uint32_t>(std::clamp(TruncToInt(c[2 * k + 1] / 0.125f + 0.45f), 0, 15));
          code |= (u << (4 * k)) | (vv << (16 + 4 * k));
        }
      }
      // The block's codes form 32 rows of 32 cells for the whole cluster. Tile row 2, column 3
      // with i = 1, j = 2 lands at 9 * 32 + 14 = 302. A cell without a texture entry stores 0.
      block->texture_codes[static_cast<size_t>((4 * row() + i) * 32 + 4 * column() + j)] = code;
    }
  }
}

// A cell is two grid points wide, hence the halved origin. A cell the grid does not have reads as
// word 0: texture index 0, no rotation, no mirror.
uint16_t GridTile::get_cell_word(int column, int row) const {
  const uint16_t* cell = grid().get_cell(x0 / 2 + static_cast<uint32_t>(column), y0 / 2 + static_cast<uint32_t>(row));
  return cell ? *cell : 0;
}

// Returns a pointer to one static buffer that the next call overwrites, so the caller must use the
// corners before calling again, and calls must not run on several threads at once.
const float* Grid::get_texture_corners(int rotation, int mirror, uint32_t position) {
  static float corners[8];
  const uint32_t entryMirror = (position >> 14) & 1u, entryRotation = (position >> 12) & 3u;
  const uint32_t cellMirror = static_cast<uint32_t>(mirror) & 1u;
  const uint32_t row = (static_cast<uint32_t>(rotation) & 3u) + 4u * (entryMirror + 2u * entryRotation);
  // Two mirrors cancel out, so the second half of the sets is used only when exactly one of cell
  // and entry is mirrored. A mirrored cell with rotation 1 and a plain entry reads index 3, value
  // 1, and so takes set 5.
  const int set = kCornerTable[row * 2 + cellMirror] + (entryMirror != cellMirror ? 4 : 0);
  std::copy(kCornerSets[set], kCornerSets[set] + 8, corners);
  const uint32_t subdivision = position & 3u;
  if (subdivision == 0) return corners;
  static constexpr float kScale[4] = {1.0f, 0.5f, 0.25f, 0.125f};
  const float scale = kScale[subdivision];
  // The entry may cover only a sub-square of its texture: halves, quarters or eighths per side.
  // Bits 0-1 give the level, the column follows from bit 2 and the row comes right above it.
  // Position 0x1E is level 2, column 3, row 1, so the corner (1, 1) becomes (1.0, 0.5).
  const uint32_t bits = subdivision;  // bits per coordinate of the sub-square
  const uint32_t mask = (1u << bits) - 1u;
  const float uOffset = static_cast<float>((position >> 2) & mask) * scale;
  const float vOffset = static_cast<float>((position >> (2 + bits)) & mask) * scale;
  for (int k = 0; k < 4; ++k) {
    corners[2 * k] = scale * corners[2 * k] + uOffset;
    corners[2 * k + 1] = scale * corners[2 * k + 1] + vOffset;
  }
  return corners;
}

// ---------------------------------------------------------------- the cell colour map

void Grid::get_cell_colour(uint32_t cx, uint32_t cy, uint8_t rgb[3]) const {
  rgb[0] = rgb[1] = rgb[2] = 255;
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return;
  // Clusters are indexed by column first, but the cells inside one by row first. Cell (70, 33) is
  // in cluster 2 * 256 + 1 = 513, with its colour at byte (1 * 32 + 6) * 3 = 114. Cells without a
  // colour map stay white.
  const GridCluster* c = clusters_[(cx >> 5) * 256 + (cy >> 5)].get();
  if (c == nullptr || c->colours.empty()) return;
  const size_t i = ((cy & 31) * 32 + (cx & 31)) * 3;
  std::copy(&c->colours[i], &c->colours[i] + 3, rgb);
}

void Grid::set_cell_colour(uint32_t cx, uint32_t cy, uint8_t rgb[3]) {
  GridCluster* c = cx < static_cast<uint32_t>(kCellsPerSide) && cy < static_cast<uint32_t>(kCellsPerSide)
                       ? clusters_[(cx >> 5) * 256 + (cy >> 5)].get()
                       : nullptr;
  if (c == nullptr || c->colours.empty()) {
    // Nothing can be stored here, so the caller's own array is turned white, matching what
    // get_cell_colour would answer for this cell.
    rgb[0] = rgb[1] = rgb[2] = 255;
    return;
  }
  const size_t i = ((cy & 31) * 32 + (cx & 31)) * 3;
  std::copy(rgb, rgb + 3, &c->colours[i]);
}

void Grid::sample_colour(float x, float z, uint8_t rgb[3]) const {
  float gx = 0.0f, gy = 0.0f;
  world_to_grid_f(x, z, gx, gy);
  // Measured from cell centres: cell 2 spans grid points 4 to 6, so gx = 5 gives exactly 2.0 and
  // takes that cell's colour alone. At gx = 0 the result is -0.5, and floor, unlike truncation,
  // gives cell -1 with a fraction of 0.5, so half the blend is the white outside the map.
  const float fx0 = gx / 2.0f - 0.5f, fy0 = gy / 2.0f - 0.5f;
  const float ix = std::floor(fx0), iy = std::floor(fy0);
  const float fx = fx0 - ix, fy = fy0 - iy;
  const int32_t cx = TruncToInt(ix), cy = TruncToInt(iy);
  uint8_t c[4][3];
  auto cell = [this](int64_t a, int64_t b, uint8_t out[3]) {
    if (a < 0 || b < 0) {
      out[0] = out[1] = out[2] = 255;
      return;
    }
    get_cell_colour(static_cast<uint32_t>(a), static_cast<uint32_t>(b), out);
  };
  cell(cx, cy, c[0]);
  cell(int64_t{cx} + 1, cy, c[1]);
  cell(cx, int64_t{cy} + 1, c[2]);
  cell(int64_t{cx} + 1, int64_t{cy} + 1, c[3]);
  for (int k = 0; k < 3; ++k) {
    const float v = (1.0f - fy) * ((1.0f - fx) * c[0][k] + fx * c[1][k]) + fy * ((1.0f - fx) * c[2][k] + fx * c[3][k]);
    rgb[k] = static_cast<uint8_t>(std::clamp(TruncToInt(v), 0, 255));
  }
}

// ---------------------------------------------------------------- render block pool

ClusterRenderBlock* Grid::acquire_render_block(GridCluster* cluster) {
  note_terrain_vertices_changed();
  for (ClusterRenderBlock* b = render_blocks_; b; b = b->next) {
    if (b->use_counter != 0) continue;
    // The former holder must lose its pointer, or two clusters would write to one block. It takes
    // a block again at its next update.
    if (b->cluster) b->cluster->render_block = nullptr;
    b->cluster = cluster;
    b->use_counter = 1;
    return b;
  }
  // The storage owns the blocks and the list only links them. Each is allocated on its own, so the
  // raw pointers stay valid when the vector grows.
  block_storage_.push_back(std::make_unique<ClusterRenderBlock>());
  ClusterRenderBlock* b = block_storage_.back().get();
  b->cluster = cluster;
  b->use_counter = 1;
  b->next = render_blocks_;
  render_blocks_ = b;
  return b;
}

void Grid::touch_render_block(GridCluster* cluster) {
  if (cluster && cluster->render_block) {
    // Restarts the block's lifetime, counted in calls of age_render_blocks: at 60 frames per
    // second that is 121 calls, about two seconds if it is called once a frame. The added 1 keeps
    // the block in use even when the frame rate reads 0.
    cluster->render_block->use_counter = static_cast<uint32_t>(2 * std::max(crGetFps(), 0) + 1);
  }
}

void Grid::age_render_blocks() {
  for (ClusterRenderBlock* b = render_blocks_; b; b = b->next) {
    if (b->use_counter != 0) --b->use_counter;
  }
}

// Counts every block made since the last destroy_cgd, idle ones included.
int Grid::render_block_count() const { return static_cast<int>(block_storage_.size()); }

void Grid::destroy_cgd() {
  note_terrain_vertices_changed();
  LogGeneral("Grid::destroy_cgd: %d items used\n", render_block_count());
  for (ClusterRenderBlock* b = render_blocks_; b; b = b->next) {
    // The clusters outlive the blocks, so their pointers are cleared before the storage goes. The
    // next update of a tile then takes a fresh block and rebuilds everything.
    if (b->cluster) b->cluster->render_block = nullptr;
  }
  render_blocks_ = nullptr;
  block_storage_.clear();
}

// ---------------------------------------------------------------- direction rose

int Grid::init_direction_rose(const char* folder) {
  // Bits 0-7 are flags, of which drawing reads the low four; bits 8-12 hold the hovered node, bits
  // 13-17 the marked one, and bit 18 shows the rose. The rose starts hidden, with 16 as hovered
  // node, the value picking stores on a miss.
  rose_state &= ~((1u << 18) | 0xFFu | (0x1Fu << 8) | (0x1Fu << 13));
  rose_state |= 16u << 8;
  rose_ = ConstAnim::get_mission(folder, "ruza.ani");
  return rose_ ? 0 : -1;
}

namespace {

void DrawRoseNode(const ConstAnim& rose, int node, uint32_t state, int depth) {
  namespace gfx = platform::gfx;
  if (node < 0 || node >= rose.node_count() || depth > 256) return;
  // A node without a matrix is drawn in its parent's space, so the push and the pop both hang on
  // the key to keep the stack balanced.
  const Matrix4* key = rose.node_matrix(node, 0);
  if (key) {
    crPushMatrix();
    crMultMatrix(*key);
  }
  if (const ConstMesh* mesh = rose.node_mesh(node)) {
    const uint32_t alpha = ArgbAlpha(mesh->material().diffuse);
    const uint32_t hovered = (state >> 8) & 0x1Fu, marked = (state >> 13) & 0x1Fu;
    ArgbColor colour = MakeArgb(alpha, 0, 255, 0);
    float shift = 0.0f;
    // Grey wins over hovered, and hovered over marked. Each of the low four bits greys every
    // fourth node: bit 1 covers nodes 1, 5, 9 and 13.
    if (state & (1u << (node % 4))) {
      colour = MakeArgb(alpha, 64, 64, 64);
    } else if (static_cast<uint32_t>(node) == hovered) {
      colour = MakeArgb(alpha, 255, 0, 0);
      shift = -0.03f;
    } else if (static_cast<uint32_t>(node - 8) == marked) {
      colour = MakeArgb(alpha, 255, 0, 255);
    }
    crBegin(gfx::kPtTriangleList, gfx::kFvfXyz | gfx::kFvfDiffuse);
    for (int f = 0; f < mesh->face_count(); ++f) {
      for (int k = 0; k < 3; ++k) {
        const Vector3& p = mesh->face_vertex_position(f, k);
        crDiffuse(colour);
        crVertex3D(p.x, p.y, p.z + shift);
      }
    }
    crEnd(0);
  }
  for (int j = 0; j < rose.child_count(node); ++j) DrawRoseNode(rose, rose.child(node, j), state, depth + 1);
  if (key) crPopMatrix();
}

}  // namespace

void Grid::draw_direction_rose() {
  if (rose_ == nullptr || (rose_state & (1u << 18)) == 0) return;
  namespace gfx = platform::gfx;
  crSetRenderMode(CR_MODE_ALPHA);
  crSetColorOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  crSetTexture(-1, 0);
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  // rose_position keeps its height last, so the second and third values swap places here.
  crTranslate(Vector3(rose_position[0], rose_position[2], rose_position[1]));
  crScale(Vector3(20.0f, 20.0f, 20.0f));
  DrawRoseNode(*rose_, rose_->root_node(), rose_state, 0);
  crMatrixMode(previous);
  // Back to the textured stage the passes after it expect.
  crSetColorOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
}

void Grid::pick_direction_rose(const Vector3& rayStart, const Vector3& rayDirection) {
  if (rose_ == nullptr || (rose_state & (1u << 18)) == 0) return;
  Matrix4 place;
  Matrix4::SetIdentity(place);
  // The same placement as in draw_direction_rose, written as a matrix: scale 20 and the swapped
  // position. Change both together, or the hovered node will not be the one under the pointer.
  place.m[0][0] = place.m[1][1] = place.m[2][2] = 20.0f;
  place.m[3][0] = rose_position[0];
  place.m[3][1] = rose_position[2];
  place.m[3][2] = rose_position[1];
  int node = 16;
  const float t = intersect_model(rose_, nullptr, 0, rose_->root_node(), place, rayStart, rayDirection, &node);
  // A miss returns a parameter far above this limit. The node is cut to five bits so that it
  // cannot spill into the marked field.
  const uint32_t hovered = t < 1000000.0f ? static_cast<uint32_t>(node) & 0x1Fu : 16u;
  rose_state = (rose_state & ~(0x1Fu << 8)) | (hovered << 8);
}

// ---------------------------------------------------------------- detail texture table

void Grid::set_detail_mode(int mode) {
  switch (mode) {
    case 0:
      detail_mode_ = 0;
      set_detail_distance(0.0f);
      break;
    case 1:
    case 2:
    case 3:
      detail_mode_ = mode;
      set_detail_distance(kMaterialDetailDistance);
      if (mode == 2) detail_env_texture_ = crTGet("data\\textures", "embm_env", kCrGroupMissionA);
      break;
    default:
      break;
  }
  // The textures were loaded for the former mode, plain for 1 and 3 and a bump map for 2, so the
  // table is emptied. This happens for an unknown mode too, although the mode itself then stays.
  for (DetailSlot& slot : detail_slots_) slot = DetailSlot{};
}

void Grid::set_detail_distance(float d) {
  detail_distance_ = d;
  detail_distance_sq_ = d * d;
  // Alpha per unit of distance, so that 255 is reached at the full distance: 2.55 for a distance
  // of 100. A distance of 0 gives 0, avoiding the division.
  detail_alpha_scale_ = d > 0.0f ? 255.0f / d : 0.0f;
}

void Grid::set_cell_detail_texture(uint32_t cx, uint32_t cy, const char* name) {
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return;
  GridCluster* c = clusters_[(cx >> 5) * 256 + (cy >> 5)].get();
  // A cluster without a detail map (open sea) has no cell that could hold a slot: counting a
  // use there would keep the slot taken for good.
  if (c == nullptr || c->detail_map.empty()) return;
  uint8_t* cell = &c->detail_map[(cy & 31) * 32 + (cx & 31)];
  if (*cell != kNoDetailSlot && *cell < kMaxDetailSlots) {
    DetailSlot& old = detail_slots_[*cell];
    // Tests the count before lowering it: from 3 it drops to 2 and the slot stays, while from 1
    // the last user is gone and the slot is free for another name.
    if (old.count-- == 1) old = DetailSlot{};
  }
  *cell = kNoDetailSlot;
  if (name == nullptr || *name == '\0') return;
  int found = -1, free = -1;
  // The search goes on past the first free slot, since the name may stand further along and must
  // not get a second slot.
  for (int i = 0; i < kMaxDetailSlots; ++i) {
    const DetailSlot& s = detail_slots_[static_cast<size_t>(i)];
    if (s.name.empty()) {
      if (free < 0) free = i;
    } else if (platform::EqualsI(s.name, name)) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    if (free < 0) {
      if (!detail_overflow_logged_) {
        LogGeneral("Grid::set_cell_detail_texture: no free slot for \"%s\": more than %d detail textures\n", name,
                   kMaxDetailSlots);
        // Logged once only, as a full table would otherwise report each further cell. The cell is
        // left without a detail.
        detail_overflow_logged_ = true;
      }
      return;
    }
    // The name is kept even when its texture cannot be had, so that saving keeps the cell's
    // detail; the drawing skips slots without a texture.
    DetailSlot& s = detail_slots_[static_cast<size_t>(free)];
    if (detail_mode_ == 1 || detail_mode_ == 3) {
      s.texture = crTGet(kDetailFolder, name, kCrGroupMissionA);
    } else if (detail_mode_ == 2) {
      s.texture = crTGetBumpmap(kDetailFolder, std::string(name) + "_embm", kCrGroupMissionA, 0, 1.0f);
    } else {
      s.texture = -1;
    }
    s.name = name;
    // Starts at 0 because the shared step at the end counts this cell, for new and found slots
    // alike.
    s.count = 0;
    found = free;
  }
  *cell = static_cast<uint8_t>(found);
  ++detail_slots_[static_cast<size_t>(found)].count;
}

uint8_t Grid::get_cell_detail_slot(uint32_t cx, uint32_t cy) const {
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return kNoDetailSlot;
  const GridCluster* c = clusters_[(cx >> 5) * 256 + (cy >> 5)].get();
  if (c == nullptr || c->detail_map.empty()) return kNoDetailSlot;
  return c->detail_map[(cy & 31) * 32 + (cx & 31)];
}

// The pointer leads into the slot's own string, so it holds only until that slot is emptied or
// refilled; copy the name to keep it longer.
const char* Grid::get_cell_detail_texture_name(uint32_t cx, uint32_t cy) const {
  const uint8_t slot = get_cell_detail_slot(cx, cy);
  if (slot >= kMaxDetailSlots) return nullptr;
  const std::string& name = detail_slots_[slot].name;
  return name.empty() ? nullptr : name.c_str();
}

void Grid::free_detail_textures() {
  for (DetailSlot& slot : detail_slots_) slot = DetailSlot{};
}

}  // namespace kvz
