// Fuzz target of the cluster loader: arbitrary bytes as a cluster file image, read into one slot
// of a grid without clusters; whatever is read must answer the grid's queries and keep every
// index inside its tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "world/grid.h"

namespace {

kvz::Grid& FuzzGrid() {
  static kvz::Grid* grid = new kvz::Grid("", "", "");
  return *grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::Grid& grid = FuzzGrid();
  const bool saved = size > 0 && (data[0] & 1) != 0;
  if (grid.load_cluster_image(20, 20, data, size, -1, saved) != 0) return 0;
  const kvz::GridCluster* c = grid.get_cluster_at(20, 20);
  if (c == nullptr || !c->has_tiles()) std::abort();
  if (c->tile_name_count > kvz::kMaxClusterNames || c->overlay_name_count > kvz::kMaxClusterNames) std::abort();
  for (uint16_t word : c->cells) {
    const uint32_t index = (word >> 2) & 0x3FFu;  // 1023: a cell the file left without a word
    if (index >= static_cast<uint32_t>(kvz::kMaxClusterNames) && index != kvz::kTexIndexNone) std::abort();
  }
  for (int t = 0; t < kvz::kTilesPerCluster; ++t) {
    for (uint32_t code : c->tiles[t].overlays) {
      if (((code >> 7) & 0xFFFu) >= static_cast<uint32_t>(kvz::kMaxClusterNames)) std::abort();
    }
  }
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint8_t slot = grid.get_cell_detail_slot(640 + x, 640 + y);
      if (slot != kvz::kNoDetailSlot && slot >= kvz::kMaxDetailSlots) std::abort();
    }
  }
  const float origin = 20 * 512 - 65536.0f;
  for (int i = 0; i < 16; ++i) {
    const float x = origin + static_cast<float>(i * 37 % 512), z = origin + static_cast<float>(i * 91 % 512);
    const float g = grid.get_ground_height(x, z);
    if (!(g >= 0.0f && g <= 255.0f)) std::abort();
    (void)grid.get_terrain_class(static_cast<uint32_t>(1280 + i * 4), static_cast<uint32_t>(1280 + i * 3));
  }
  kvz::GridTile* tiles[8];
  grid.collect_tiles_on_segment(kvz::Vector3(origin, 100, origin), kvz::Vector3(origin + 511, 0, origin + 300), tiles, 8);
  return 0;
}
