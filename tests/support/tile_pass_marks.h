// Marks the loaded world grid as the computer players' terrain analysis does in the game: which
// tiles the route planner searches cell by cell for a movement kind, and their roughness class.
// No cluster file carries these, so tests and benchmarks set them on the grid in memory.
#pragma once

#include <cstdint>

#include "world/grid.h"

namespace kvz::test {

// The tile holding grid point (gx, gy): searched by cells for the kind in every weather group
// (or crossed whole), with the roughness class 0-16.
inline void SetTileSearch(Grid& grid, int32_t gx, int32_t gy, int kind, bool byCells, uint32_t roughness = 0) {
  TilePassInfo* info = grid.get_tile_pass_info(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
  if (info == nullptr) return;
  for (int group = 0; group <= 3; ++group) info->set_passable(kind, byCells ? 1 : 0, group);
  info->flags = (info->flags & ~kTileRoughnessMask) | ((roughness << kTileRoughnessShift) & kTileRoughnessMask);
}

// Every tile of clusters cx0..cx1 x cy0..cy1 (inclusive) that is loaded.
inline void SetClusterSearch(Grid& grid, int cx0, int cy0, int cx1, int cy1, int kind, bool byCells,
                             uint32_t roughness = 0) {
  for (int cx = cx0; cx <= cx1; ++cx) {
    for (int cy = cy0; cy <= cy1; ++cy) {
      for (int t = 0; t < 64; ++t) {
        SetTileSearch(grid, cx * 64 + (t / 8) * 8, cy * 64 + (t % 8) * 8, kind, byCells, roughness);
      }
    }
  }
}

// Whether any tile mark or visited cell of a route search is left on the clusters.
inline bool AnySearchMark(const Grid& grid, int cx0, int cy0, int cx1, int cy1) {
  for (int cx = cx0; cx <= cx1; ++cx) {
    for (int cy = cy0; cy <= cy1; ++cy) {
      const GridCluster* c = grid.get_cluster_at(cx, cy);
      if (c == nullptr) continue;
      for (const TilePassInfo& info : c->pass_info) {
        if (info.flags & kTileSearchMark) return true;
      }
      for (uint8_t b : c->path_visited) {
        if (b != 0) return true;
      }
    }
  }
  return false;
}

}  // namespace kvz::test
