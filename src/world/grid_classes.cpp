// The ground per cell: surface classes of the tiles, slope and terrain classes of the cells,
// which entities stand on a cell, and the steepness overlay that shows the slope classes.
#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "render/renderer.h"
#include "entities/unit_projection.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Classifies ground in a fixed order: the heights give a slope class for each cell, slope and
// water level give the surface class, and surface class and texture give the terrain class. Slope
// and terrain class share one byte per cell, which compute_cell_classes fills; surface classes sit
// packed in the tile and are worked out on first request. The occupancy queries are separate from
// this: they run over the entity list of the cell's tile and test each footprint against the
// cell's square. The overlay only reads the stored slope classes, so it shows what the last
// computation left.
constexpr uint8_t kSlopeTable[15] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3};

// Ranges 0 to 2 give class 0, 3 to 5 class 1, 6 to 9 class 2, 10 to 14 class 3, and everything
// from 15 on class 4.
int SlopeClassOfRange(int range) { return range >= 0 && range < 15 ? kSlopeTable[range] : 4; }

// Takes signed 64-bit coordinates so that a neighbour left of point 0 arrives as -1 and reads as
// height 0 instead of wrapping to a huge index.
uint8_t HeightAt(const Grid& grid, int64_t gx, int64_t gy) {
  if (gx < 0 || gy < 0 || gx >= kGridPointsPerSide || gy >= kGridPointsPerSide) return 0;
  return grid.get_height(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
}

// Whether the entity's footprint covers a point of the square [first, last] of the cell with
// world corner (wx, wz).
bool FootprintCoversCell(const Entity& e, int32_t wx, int32_t wz, int first, int last) {
  const UnitProjection* footprint = e.unitTemplate ? e.unitTemplate->footprint.get() : nullptr;
  if (footprint == nullptr) return false;
  const int64_t s = footprint->get_size();
  const int64_t ex = e.state->position[0], ez = e.state->position[2];
  for (int k = first; k <= last; ++k) {
    // The footprint is centred on the entity: with size 32, an entity at 100 and a world point at
    // 96, the footprint index is 16 + 96 - 100 = 12.
    const int64_t y = s / 2 + wz + k - ez;
    if (y < 0 || y >= s) continue;
    for (int i = first; i <= last; ++i) {
      const int64_t x = s / 2 + wx + i - ex;
      if (x < 0 || x >= s) continue;
      if (footprint->test(e.state->facing & 7, static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0) return true;
    }
  }
  return false;
}

// An entity without a template counts as having no flags set.
uint32_t TemplateFlags(const Entity& e) { return e.unitTemplate ? e.unitTemplate->flags : 0u; }

}  // namespace

// ---------------------------------------------------------------- surface classes

int GridTile::get_surface_class(int column, int row) {
  // Column and row must be 0 to 3: the 16 cells of a tile take two bits each and fill the 32-bit
  // word, so column 1 of row 2 starts at bit 18.
  if ((flags & kTileClassesValid) == 0) compute_surface_classes();
  return static_cast<int>((surface_classes >> (row * 8 + column * 2)) & 3u);
}

// Does not mark the tile's classes as valid; a value set while they are invalid is overwritten by
// the next get_surface_class.
void GridTile::set_surface_class(int column, int row, int value) {
  const int shift = row * 8 + column * 2;
  surface_classes = (surface_classes & ~(3u << shift)) | ((static_cast<uint32_t>(value) & 3u) << shift);
  cluster->render_mark = 0;
}

// Reads the stored slope classes, so these must be up to date before the first request after a
// height change.
void GridTile::compute_surface_classes() {
  const Grid& g = grid();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int64_t gx = x0 + 2 * c, gy = y0 + 2 * r;
      // The lowest of the cell's four points decides, so one wet point is enough to make the cell
      // water.
      const int d = std::min({HeightAt(g, gx, gy), HeightAt(g, gx + 1, gy), HeightAt(g, gx + 1, gy + 1),
                              HeightAt(g, gx, gy + 1)});
      const int l = water_level;
      int value = 0;
      // With water level 50, a lowest point of 58 or more is land, 30 to 57 gives class 0, and 29
      // or less gives class 1.
      if (d < l + 8) {
        value = l - d > 20 ? 1 : 0;
      } else {
        value = g.get_slope_class(static_cast<uint32_t>(gx / 2), static_cast<uint32_t>(gy / 2)) < 3 ? 2 : 3;
      }
      set_surface_class(c, r, value);
    }
  }
  flags |= kTileClassesValid;
}

// In the class byte, bits 1 to 3 hold the slope and bits 4 to 7 the terrain; bit 0 is kept as it
// was. Without heights the old bytes stay.
void GridTile::compute_cell_classes() {
  if (cluster->heights.empty()) return;
  const Grid& g = grid();
  // Slopes first for all 16 cells: the surface classes that the terrain classes ask for read
  // the slopes of the whole tile, which must not be the old ones.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int64_t f = x0 + 2 * c, h = y0 + 2 * r;
      auto mean = [&](int64_t a, int64_t b) {
        return (HeightAt(g, a, b) + HeightAt(g, a + 1, b) + HeightAt(g, a, b + 1) + HeightAt(g, a + 1, b + 1)) / 4;
      };
      // The heights at the cell's four corners, each the mean of the 2 x 2 points around it.
      // Points of neighbouring clusters take part, so a height change there can alter slopes here.
      const int means[4] = {mean(f - 1, h - 1), mean(f + 1, h - 1), mean(f - 1, h + 1), mean(f + 1, h + 1)};
      const int range = *std::max_element(means, means + 4) - *std::min_element(means, means + 4);
      uint8_t& cell = cluster->cell_classes[static_cast<size_t>(((h / 2) & 31) * 32 + ((f / 2) & 31))];
      // Corner means of 40, 44, 41 and 47 have range 7, so class 2 is stored as 0x04.
      cell = static_cast<uint8_t>((cell & ~0x0Eu) | (static_cast<uint32_t>(SlopeClassOfRange(range)) << 1));
    }
  }
  invalidate_surface_classes();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t f = x0 + 2u * static_cast<uint32_t>(c), h = y0 + 2u * static_cast<uint32_t>(r);
      uint8_t& cell = cluster->cell_classes[((h / 2) & 31) * 32 + ((f / 2) & 31)];
      cell = static_cast<uint8_t>((cell & 0x0Fu) | (static_cast<uint32_t>(g.get_terrain_class(f, h) & 15) << 4));
    }
  }
}

// Water answers 6, 7 or 8 by depth and water kind; only land asks for the class of the cell's tile
// texture. A const call can still make the tile compute its surface classes.
int Grid::get_terrain_class(uint32_t gx, uint32_t gy) const {
  GridTile* tile = get_tile(gx, gy);
  if (tile == nullptr) return 8;
  const int c = tile->get_surface_class(static_cast<int>((gx / 2) % 4), static_cast<int>((gy / 2) % 4));
  const bool shallow = tile->water_kind() == 3;
  if (c == 0) return shallow ? 6 : 7;
  if (c == 1) return shallow ? 6 : 8;
  const uint16_t* cell = get_cell(gx / 2, gy / 2);
  if (cell == nullptr) return 0;
  const TextureRecord* info = tile->cluster->get_tile_info(static_cast<int>((*cell >> 2) & 0x3FFu));
  return info && info->textureClass >= 0 ? info->textureClass : 0;
}

// ---------------------------------------------------------------- occupancy

int Grid::get_entities_at_cell(uint32_t cx, uint32_t cy, Entity** out, int capacity) const {
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return 0;
  const GridTile* tile = get_tile(2 * cx, 2 * cy);
  if (tile == nullptr) return 0;
  int32_t wx = 0, wz = 0;
  grid_to_world_int(static_cast<int32_t>(tile->x0), static_cast<int32_t>(tile->y0), wx, wz);
  wx += 16 * static_cast<int32_t>(cx % 4);
  wz += 16 * static_cast<int32_t>(cy % 4);
  int n = 0;
  for (Entity* e : tile->entities) {
    if (n >= capacity) break;
    if (e->IsBeingDestroyed()) continue;
    if (FootprintCoversCell(*e, wx, wz, 0, 15)) out[n++] = e;
  }
  return n;
}

bool Grid::is_cell_occupied(uint32_t cx, uint32_t cy, bool any) const {
  Entity* found[64];
  const int n = get_entities_at_cell(cx, cy, found, 64);
  for (int i = 0; i < n; ++i) {
    // Entities with this flag never occupy a cell, even when any is set; the two tube types count
    // only when it is set.
    if (TemplateFlags(*found[i]) & kTemplateLevelingDestroy) continue;
    const int32_t type = found[i]->TypeCode();
    if (!any && (type == kTypeRailwayTube || type == kTypeTubeCenter)) continue;
    return true;
  }
  return false;
}

bool Grid::get_cell_blocker(uint32_t cx, uint32_t cy) const {
  Entity* found[64];
  const int n = get_entities_at_cell(cx, cy, found, 64);
  for (int i = 0; i < n; ++i) {
    // Units and other categories never block here, and of the buildings all but the listed types
    // do.
    if (found[i]->Category() != kCategoryBuilding) continue;
    switch (found[i]->TypeCode()) {
      case kTypeEnergyRelayPost:
      case kTypeRailwayTube:
      case kTypePillbox:
      case kTypeWallSegment:
      case kTypeTubeCenter:
      case kTypeERPMilitary:
        continue;
      default:
        return true;
    }
  }
  return false;
}

bool Grid::is_cell_covered(uint32_t cx, uint32_t cy) const {
  if (cx >= static_cast<uint32_t>(kCellsPerSide) || cy >= static_cast<uint32_t>(kCellsPerSide)) return false;
  const GridTile* tile = get_tile(2 * cx, 2 * cy);
  if (tile == nullptr) return false;
  int32_t wx = 0, wz = 0;
  grid_to_world_int(static_cast<int32_t>(tile->x0), static_cast<int32_t>(tile->y0), wx, wz);
  wx += 16 * static_cast<int32_t>(cx % 4);
  wz += 16 * static_cast<int32_t>(cy % 4);
  for (const Entity* e : tile->entities) {
    if (e->IsBeingDestroyed() || (TemplateFlags(*e) & kTemplateLargeFootprint) == 0) continue;
    // Only the inner 10 x 10 points are tested, so a large footprint that reaches just the outer
    // three units of a cell does not cover it.
    if (FootprintCoversCell(*e, wx, wz, 3, 12)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- steepness overlay

void Grid::draw_steepness_overlay(float targetX, float targetZ) {
  namespace gfx = platform::gfx;
  if (!steepness_overlay_) return;
  uint32_t gx = 0, gy = 0;
  world_to_grid(targetX, targetZ, gx, gy);
  const int64_t cx = gx / 2, cy = gy / 2;
  crSetTexture(steepness_texture, 0);
  crBegin(gfx::kPtTriangleList, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1);
  for (int j = -16; j <= 16; ++j) {
    for (int i = -16; i <= 16; ++i) {
      // Keeps the cells within a circle of 16 cells around the target.
      if (i * i + j * j > 256) continue;
      const int64_t x = cx + i, y = cy + j;
      if (x < 0 || y < 0 || x >= kCellsPerSide || y >= kCellsPerSide) continue;
      const uint16_t* cell = get_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const int b = get_slope_class(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (cell == nullptr || b == 0) continue;
      // The texture holds one quarter per class: 1 top left at (0, 0), 2 at (0.5, 0), 3 at (0,
      // 0.5) and 4 at (0.5, 0.5). Class 0 is not drawn.
      const float u0 = (b % 2 == 0) ? 0.5f : 0.0f, v0 = (b == 3 || b == 4) ? 0.5f : 0.0f;
      const int32_t wx = static_cast<int32_t>(x) * 16 - 65536, wz = static_cast<int32_t>(y) * 16 - 65536;
      // Corners (low x, low z), (high x, low z), (high x, high z), (low x, high z).
      const int32_t px[4] = {wx, wx + 16, wx + 16, wx};
      const int32_t pz[4] = {wz, wz, wz + 16, wz + 16};
      const float u[4] = {u0, u0 + 0.5f, u0 + 0.5f, u0};
      const float v[4] = {v0, v0, v0 + 0.5f, v0 + 0.5f};
      // Bit 14 splits along (low, low)-(high, high) like the ground.
      static const int kSplit[2][6] = {{0, 1, 3, 1, 2, 3}, {0, 1, 2, 0, 2, 3}};
      for (int k : kSplit[(*cell & 0x4000u) ? 1 : 0]) {
        crDiffuse(0xFFFFFFFFu);
        crTexCoord(u[k], v[k]);
        // Heights depend only on the corner's position, so neighbouring squares meet without gaps.
        crVertex3D(static_cast<float>(px[k]), get_corner_height(px[k], pz[k]), static_cast<float>(pz[k]));
      }
    }
  }
  crEnd(0);
}

}  // namespace kvz
