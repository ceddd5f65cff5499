// The tile pass bits of the route planner.
#include "world/grid.h"

namespace kvz {
namespace {

// Packs pass and search state into bits. A tile's pass word holds three runs of 10 kinds, with
// weather groups 0 and 1 sharing the first. Visited marks take one bit per cell in a 256-byte map
// per cluster, found from grid coordinates.
int WeatherShift(int group) { return group <= 1 ? 0 : group == 2 ? 10 : 20; }

}  // namespace

// Kind 3 in weather group 2 is bit 13. Arguments out of range change nothing, and reading them
// back gives 0.
void TilePassInfo::set_passable(int kind, int value, int weatherGroup) {
  if (kind < 0 || kind > 9 || weatherGroup < 0 || weatherGroup > 3) return;
  const uint32_t bit = 1u << (kind + WeatherShift(weatherGroup));
  pass = (pass & ~bit) | (value ? bit : 0u);
}

int TilePassInfo::is_passable(int kind, int weatherGroup) const {
  if (kind < 0 || kind > 9 || weatherGroup < 0 || weatherGroup > 3) return 0;
  return static_cast<int>(((pass & 0x3FFFFFFFu) >> (kind + WeatherShift(weatherGroup))) & 1u);
}

}  // namespace kvz

namespace kvz {
namespace {

// The x tile is the major index here, whereas the cluster's tiles array is ordered by row first.
size_t PassIndex(uint32_t gx, uint32_t gy) { return ((gx / 8) % 8) * 8 + (gy / 8) % 8; }
// Each byte holds one row of four cells in a tile: (74, 21) gives byte 42, bit 1.
size_t VisitedByte(uint32_t gx, uint32_t gy) { return ((gx / 8) % 8) * 32 + ((gy / 8) % 8) * 4 + (gy / 2) % 4; }
uint8_t VisitedBit(uint32_t gx) { return static_cast<uint8_t>(1u << ((gx / 2) % 4)); }

}  // namespace

TilePassInfo* Grid::get_tile_pass_info(uint32_t gx, uint32_t gy) const {
  GridCluster* c = get_cluster(gx, gy);
  return c ? &c->pass_info[PassIndex(gx, gy)] : nullptr;
}

void Grid::mark_visited(uint32_t gx, uint32_t gy) {
  GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr) return;
  // A sea cluster has no tile data and so no map until a search first marks one of its cells.
  if (c->path_visited.size() != 256) c->path_visited.assign(256, 0);
  c->path_visited[VisitedByte(gx, gy)] |= VisitedBit(gx);
}

bool Grid::is_visited(uint32_t gx, uint32_t gy) const {
  const GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr || c->path_visited.size() != 256) return false;
  return (c->path_visited[VisitedByte(gx, gy)] & VisitedBit(gx)) != 0;
}

// Clears the marks of all four cells sharing the byte.
void Grid::clear_visited(uint32_t gx, uint32_t gy) {
  GridCluster* c = get_cluster(gx, gy);
  if (c == nullptr || c->path_visited.size() != 256) return;
  c->path_visited[VisitedByte(gx, gy)] = 0;
}

void Grid::clear_tile_search_flag(uint32_t gx, uint32_t gy) {
  if (TilePassInfo* p = get_tile_pass_info(gx, gy)) p->flags &= ~kTileSearchMark;
}

}  // namespace kvz
