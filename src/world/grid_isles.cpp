// Isles: the groups of land clusters joined through their sides, their rectangles, the small map
// texture painted for each, and the centre of an isle's land.
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/log_manager.h"
#include "base/power_of_two.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

// Numbers the connected groups of land clusters, measures their rectangles and paints a small map
// of each. Land is first marked -1 and clusters without tiles -2; the flood fill then claims only
// -1 clusters, so the marking has to be finished before it starts. The rectangles give each
// texture its size, and painting reads them back through the isle list. The centre lookup at the
// end is separate: it selects clusters by their owner, not by the isle number assigned here.
void Grid::init_isles() {
  for (int cx = 0; cx < kClustersPerSide; ++cx) {
    for (int cy = 0; cy < kClustersPerSide; ++cy) {
      GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
      if (c) c->isle = c->has_tiles() ? -1 : -2;
    }
  }
  int count = 0;
  for (int cy = 0; cy < kClustersPerSide; ++cy) {
    for (int cx = 0; cx < kClustersPerSide; ++cx) {
      const GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
      if (c && c->isle == -1) flood_isle(cx, cy, count++);
    }
  }
  isles_.assign(static_cast<size_t>(count), GridIsle{});
  std::vector<int> maxX(static_cast<size_t>(count), 0), maxY(static_cast<size_t>(count), 0);
  // Starting at the largest integer lets the first cluster of an isle set its lower corner through
  // std::min.
  for (GridIsle& isle : isles_) isle.x0 = isle.y0 = INT_MAX;
  for (int cx = 0; cx < kClustersPerSide; ++cx) {
    for (int cy = 0; cy < kClustersPerSide; ++cy) {
      const GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
      if (c == nullptr || c->isle < 0) continue;
      const size_t i = static_cast<size_t>(c->isle);
      isles_[i].x0 = std::min(isles_[i].x0, cx);
      isles_[i].y0 = std::min(isles_[i].y0, cy);
      maxX[i] = std::max(maxX[i], cx);
      maxY[i] = std::max(maxY[i], cy);
    }
  }
  for (int i = 0; i < count; ++i) {
    GridIsle& isle = isles_[static_cast<size_t>(i)];
    isle.width = maxX[static_cast<size_t>(i)] - isle.x0 + 1;
    isle.height = maxY[static_cast<size_t>(i)] - isle.y0 + 1;
    isle.texture = -1;
    // At 32 pixels per cluster, 8 clusters fill 256 pixels. A larger isle keeps texture -1, which
    // makes the painting skip it.
    if (isle.width > 8 || isle.height > 8) {
      LogGeneral("Grid::init_isles: isle %d is too big to fit into 256x256 texture\n", i);
      continue;
    }
    LogGeneral("isle %d: at [%d, %d] size is [%d, %d]\n", i, isle.x0, isle.y0, isle.width, isle.height);
    // The texture is square and sized by the longer side: 5 by 3 clusters need 160 pixels and get
    // 256.
    const int side = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(32 * std::max(isle.width, isle.height))));
    isle.texture = crTCreate(side, side, 32, kCrGroupMissionA, kCrKindRgba, 0, 1, -1);
    render_isle_texture(i);
  }
}

// Joins clusters through their four sides only, so a diagonal contact does not connect two isles.
// Writing the number also marks the cluster as done, so a position pushed twice is dropped the
// second time.
void Grid::flood_isle(int cx, int cy, int isle) {
  // An explicit stack: a large continent would overflow the call stack of a recursive fill.
  std::vector<std::pair<int, int>> pending{{cx, cy}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // The bounds test must come before the lookup: x = 3, y = -1 would give index 767, which
    // belongs to column 2.
    if (!cluster_in_bounds(x, y)) continue;
    GridCluster* c = clusters_[static_cast<size_t>(x * 256 + y)].get();
    if (c == nullptr || c->isle != -1) continue;
    c->isle = isle;
    pending.emplace_back(x, y + 1);
    pending.emplace_back(x, y - 1);
    pending.emplace_back(x + 1, y);
    pending.emplace_back(x - 1, y);
  }
}

// The pointer refers into the isle list and is valid only until that list is rebuilt or cleared.
const GridIsle* Grid::get_isle(int i) const {
  if (i < 0 || i >= static_cast<int>(isles_.size())) return nullptr;
  return &isles_[static_cast<size_t>(i)];
}

void Grid::free_isles() { isles_.clear(); }

// Paints one pixel per cell, 32 to a cluster side. Nothing is painted when the isle has no texture
// or the lock fails; otherwise the texture is unlocked before the upload.
void Grid::render_isle_texture(int n) {
  const GridIsle* isle = get_isle(n);
  if (isle == nullptr || isle->texture < 0) return;
  const int tex = isle->texture;
  const CrTexture* texture = crTGetTexture(tex);
  if (texture == nullptr || crTLock(tex) != 0) return;
  const int texWidth = static_cast<int>(texture->width);
  const int rows = 32 * isle->height, columns = 32 * isle->width;
  for (int i = 0; i < rows; ++i) {
    // The image is flipped vertically: for an isle 2 clusters high, cell row 0 lands in texture
    // row 63.
    const int texRow = rows - 1 - i;
    for (int j = 0; j < columns; ++j) {
      const uint32_t cx = static_cast<uint32_t>(32 * isle->x0 + j), cy = static_cast<uint32_t>(32 * isle->y0 + i);
      const uint32_t gx = 2 * cx, gy = 2 * cy;
      int rgba[4] = {0, 0, 0, 0};
      const uint16_t* cell = get_cell(cx, cy);
      const int g = get_height(gx, gy);
      const GridTile* tile = get_tile(gx, gy);
      if (cell == nullptr) {
        // transparent
      } else if (g <= 40) {
        rgba[1] = rgba[2] = 255;
        // Low ground is cyan, and its opacity grows with height: 0 is fully transparent, 20 gives
        // alpha 127 and 40 gives 255.
        rgba[3] = static_cast<int>(static_cast<float>(g) / 40.0f * 255.0f);
      } else if (tile == nullptr) {
        rgba[0] = 255;
        rgba[3] = 255;
      } else {
        const GridCluster& c = *tile->cluster;
        const int index = static_cast<int>((*cell >> 2) & 0x3FFu);
        const PackEntry* entry = index < c.tile_name_count ? c.tile_entries[static_cast<size_t>(index)] : nullptr;
        if (entry == nullptr) {
          rgba[0] = 255;
          rgba[3] = 128;
        } else {
          int col[4];
          if (snow_textures_) {
            col[0] = col[1] = col[2] = 224;
            col[3] = 255;
          } else {
            col[0] = static_cast<int>(ArgbRed(entry->colour));
            col[1] = static_cast<int>(ArgbGreen(entry->colour));
            col[2] = static_cast<int>(ArgbBlue(entry->colour));
            col[3] = static_cast<int>(ArgbAlpha(entry->colour));
          }
          for (uint32_t code : tile->overlays) {
            // A tile is 4 by 4 cells and an isle starts on a cluster edge, so the remainders of j
            // and i are the cell's place in its tile. Matching overlays blend in list order, later
            // ones over earlier ones.
            if (static_cast<int>(code & 3u) != j % 4 || static_cast<int>((code >> 2) & 3u) != i % 4) continue;
            const int o = static_cast<int>((code >> 7) & 0xFFFu);
            const PackEntry* over = o < c.overlay_name_count ? c.overlay_entries[static_cast<size_t>(o)] : nullptr;
            if (over == nullptr) continue;
            const float a = static_cast<float>(ArgbAlpha(over->colour)) / 255.0f;
            const int oc[3] = {static_cast<int>(ArgbRed(over->colour)), static_cast<int>(ArgbGreen(over->colour)),
                               static_cast<int>(ArgbBlue(over->colour))};
            for (int k = 0; k < 3; ++k) {
              col[k] = static_cast<int>(a * static_cast<float>(oc[k]) + (1.0f - a) * static_cast<float>(col[k]));
            }
          }
          uint8_t tint[3];
          get_cell_colour(cx, cy, tint);
          // This can almost double the colour, which the halving before shading makes up for. A
          // value of 100 with tint 128 becomes 150, then 75; snow becomes 479, then 239.
          for (int k = 0; k < 3; ++k) col[k] = snow_textures_ ? col[k] + 255 : col[k] + col[k] * tint[k] / 256;
          // The test keeps the unsigned gx - 2 from wrapping at the world's edge, where the left
          // height counts as 0.
          const float hl = gx >= 2 ? static_cast<float>(get_height(gx - 2, gy)) : 0.0f;
          const float hr = static_cast<float>(get_height(gx + 2, gy));
          const float s = (hl - hr) / 2.0f;
          // Shades by the slope along x. Flat ground gives about 1.21, a fall of s = 16 towards
          // larger x gives 1.5, and a rise of s = -16 gives 0.5. Steeper rises can go below zero,
          // hence the clamp.
          const float factor = (16.0f + s) / std::sqrt(s * s + 256.0f) * 0.7071f + 0.5f;
          for (int k = 0; k < 3; ++k) {
            const int v = static_cast<int>(static_cast<float>(col[k] / 2) * factor);
            rgba[k] = std::clamp(v, 0, 255);
          }
          rgba[3] = col[3];
        }
      }
      crTSetPixel(tex, j, texRow, rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    for (int j = columns; j < texWidth; ++j) crTSetPixel(tex, j, texRow, 0, 0, 0, 0);
  }
  crTUnlock(tex);
  crTUpload(tex, nullptr);
}

// Works from the lowest and highest cluster numbers of the matching land and takes the height from
// the ground there. On false, out is left untouched.
bool GetIsleCentre(int isle, float out[3]) {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return false;
  int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
  for (int cx = 0; cx < kClustersPerSide; ++cx) {
    for (int cy = 0; cy < kClustersPerSide; ++cy) {
      const GridCluster* c = grid->get_cluster_at(cx, cy);
      if (c == nullptr || !c->has_tiles() || c->owner != isle) continue;
      minX = std::min(minX, cx);
      minY = std::min(minY, cy);
      maxX = std::max(maxX, cx);
      maxY = std::max(maxY, cy);
    }
  }
  // maxX is still -1 when no cluster matched, and the minimums are then INT_MAX and must not be
  // summed.
  if (maxX < 0) return false;
  float x = 0.0f, z = 0.0f;
  Grid::grid_to_world(static_cast<uint32_t>((minX + maxX) * 32), static_cast<uint32_t>((minY + maxY) * 32), x, z);
  out[0] = x;
  out[1] = grid->surface_height(x, z);
  out[2] = z;
  return true;
}

}  // namespace kvz
