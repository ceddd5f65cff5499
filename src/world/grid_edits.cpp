// Terrain edits: the refresh of tiles after heights or cell words changed, a cluster's list of
// tile texture names, and a tile's overlay entries.
#include <algorithm>

#include "platform/sys.h"
#include "world/grid.h"

namespace kvz {

// Brings derived terrain data up to date after an edit and manages the texture slots that cell
// words refer to. A world square becomes a grid rectangle, is handed to the clusters it may touch,
// and each cluster picks its own tiles from it. Texture slots are three parallel arrays under one
// index, which cells store in bits 2 to 11, so a slot may be emptied only when no cell uses it.
int Grid::refresh_area(float x, float z, float r) {
  uint32_t gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
  world_to_grid(x - r, z - r, gx0, gy0);
  world_to_grid(x + r, z + r, gx1, gy1);
  // Rounding up also visits the cluster just past the edge, because a tile starting up to 7 units
  // beyond the rectangle is refreshed too. With gy1 = 57, cluster 1 is included and its first tile
  // row is rebuilt.
  const uint32_t cy1 = std::min<uint32_t>((gy1 + 63) / 64, kClustersPerSide - 1);
  const uint32_t cx1 = std::min<uint32_t>((gx1 + 63) / 64, kClustersPerSide - 1);
  for (uint32_t cy = gy0 / 64; cy <= cy1; ++cy) {
    for (uint32_t cx = gx0 / 64; cx <= cx1; ++cx) {
      GridCluster* c = clusters_[cx * 256 + cy].get();
      if (c) c->refresh_rect(gx0, gy0, gx1, gy1);
    }
  }
  return 0;
}

int GridCluster::refresh_rect(uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by) {
  if (heights.empty()) return -1;
  auto first = [](uint32_t a, uint32_t origin) {
    // The difference is signed and 64 bits wide because the rectangle may start before this
    // cluster. With origin 64, a = 60 gives tile 0 and a = 80 gives tile 2; a start past the
    // cluster gives 8, which leaves the loop empty.
    const int64_t d = int64_t{a} - origin;
    return d < 8 ? 0 : static_cast<int>(std::min<int64_t>(d / 8, 8));
  };
  auto last = [](uint32_t b, uint32_t origin) {
    const int64_t d = int64_t{b} - origin + 7;
    return d < 0 ? -1 : static_cast<int>(std::min<int64_t>(d / 8, 7));
  };
  const int c0 = first(ax, x0), r0 = first(ay, y0), c1 = last(bx, x0), r1 = last(by, y0);
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      GridTile& t = tiles[row * 8 + column];
      t.request_rebuild();
      t.invalidate_surface_classes();
    }
  }
  update_bounds(false);
  render_mark = 0;
  return 0;
}

int GridCluster::refresh_tiles() {
  if (!tiles) return 0;
  for (int i = 0; i < kTilesPerCluster; ++i) {
    tiles[i].request_rebuild();
    tiles[i].invalidate_surface_classes();
  }
  update_bounds(false);
  render_mark = 0;
  return 0;
}

int GridCluster::find_texture(std::string_view name) const {
  for (int32_t i = 0; i < tile_name_count && i < static_cast<int32_t>(tile_names.size()); ++i) {
    const std::string& n = tile_names[static_cast<size_t>(i)];
    if (!n.empty() && platform::EqualsI(n, name)) return i;
  }
  return -1;
}

int GridCluster::add_texture(std::string_view name) {
  if (tile_names.empty()) return -1;
  const int existing = find_texture(name);
  if (existing >= 0) return existing;
  int index = -1;
  for (int32_t i = 0; i < tile_name_count; ++i) {
    // The first emptied slot is reused before the count grows, so indices already stored in cells
    // keep their meaning.
    if (tile_names[static_cast<size_t>(i)].empty()) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    if (tile_name_count >= kMaxClusterNames) return -1;
    index = tile_name_count++;
  }
  const size_t i = static_cast<size_t>(index);
  tile_names[i] = std::string(name);
  tile_entries[i] = grid->find_tile_pack_entry(name);
  tile_infos[i] = grid->register_tile_texture(name);
  return index;
}

// Returns -2 while a cell still uses the index, and -1 for an invalid one. The count is not
// lowered, so later slots keep their index.
int GridCluster::release_texture(int index) {
  if (tile_names.empty() || index == kTexIndexNone || index < 0) return -1;
  for (uint16_t word : cells) {
    if (static_cast<int>((word >> 2) & 0x3FFu) == index) return -2;
  }
  if (index >= tile_name_count || index >= kMaxClusterNames) return 0;
  const size_t i = static_cast<size_t>(index);
  tile_names[i].clear();
  tile_entries[i] = nullptr;
  tile_infos[i] = nullptr;
  return 0;
}

TextureRecord* GridCluster::get_tile_info(int index) const {
  if (tile_infos.empty() || index < 0 || index >= tile_name_count || index >= kMaxClusterNames) return nullptr;
  return tile_infos[static_cast<size_t>(index)];
}

int GridTile::remove_overlay(int cellColumn, int cellRow) {
  // Searching from the end removes the newest of several entries on one cell. Code 0x286 means
  // column 2, row 1, overlay 5.
  for (size_t k = overlays.size(); k-- > 0;) {
    const uint32_t code = overlays[k];
    if (static_cast<int>(code & 3u) == cellColumn && static_cast<int>((code >> 2) & 3u) == cellRow) {
      overlays.erase(overlays.begin() + static_cast<std::ptrdiff_t>(k));
      return static_cast<int>((code >> 7) & 0xFFFu);
    }
  }
  return -1;
}

}  // namespace kvz
