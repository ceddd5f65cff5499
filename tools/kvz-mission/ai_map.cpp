// kvz-mission --ai-map: the squares of a computer player's tactical AI and the terrain classes
// its analysis wrote into the tiles of their clusters.
#include "ai_map.h"

#include <cstdio>
#include <vector>

#include "ai/ait.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz_mission {

// Works in two passes, so all square lines come before the first tile line. Without a player
// record or a tactical AI nothing is printed; without a running grid the squares still are.
void PrintAiMap(int player) {
  const kvz::PlayerRecord* record = kvz::GetGameState().Player(player);
  const kvz::AIT* ai = record != nullptr ? record->tacticalAi : nullptr;
  const kvz::Grid* grid = kvz::RunningWorldGrid();
  if (ai == nullptr) return;
  std::vector<const kvz::TAISquare*> squares;
  for (int i = 0; i < kvz::kIsleCount; ++i) {
    for (int r = 0; r < kvz::kSquareRows; ++r) {
      for (int c = 0; c < kvz::kSquareColumns; ++c) {
        const kvz::TAISquare& square = ai->squares[i][r][c];
        // A slot without a cluster has no tiles to look up, so it stays out of both passes.
        if (square.cluster == nullptr) continue;
        std::printf("square %d %d %d cluster %d %d class %u\n", i, r, c, square.clusterX, square.clusterY,
                    square.terrainClass());
        squares.push_back(&square);
      }
    }
  }
  if (grid == nullptr) return;
  for (const kvz::TAISquare* square : squares) {
    for (int t = 0; t < kvz::kTilesPerCluster; ++t) {
      // The lookup takes grid points, 64 to a cluster and 8 to a tile, with t counting row by row.
      // In cluster (3, 0), t = 10 is column 2 of row 1, so the point is (208, 8).
      const kvz::TilePassInfo* info = grid->get_tile_pass_info(static_cast<uint32_t>(square->clusterX * 64 + (t % 8) * 8),
                                                               static_cast<uint32_t>(square->clusterY * 64 + (t / 8) * 8));
      if (info == nullptr) continue;
      std::printf("tile %d %d %d water 0x%02x pass 0x%08x cost %u\n", square->clusterX, square->clusterY, t,
                  info->flags & 0x1Fu, info->pass & 0x3FFFFFFFu,
                  (info->flags & kvz::kTileRoughnessMask) >> kvz::kTileRoughnessShift);
    }
  }
}

}  // namespace kvz_mission
