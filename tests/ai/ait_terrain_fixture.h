// What the tests of the computer player's terrain analysis and group routes share: a world grid
// loaded from a test archipelago, its tiles' pass records, and blocks of clusters ringed by
// clusters of no isle so that no cell of an isle slopes down to the unloaded world around.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "datakit/archipelago_writer.h"
#include "world/grid_fixture.h"

namespace kvz::test {

using datakit::Archipelago;
using Map = std::vector<std::string>;

inline const Map kLand(8, "........");
inline const Map kDeep(8, "~~~~~~~~");
inline const Map kHalf = {"........", "........", "........", "........", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~", "~~~~~~~~"};

class AiTerrainTest : public GridTest {
 protected:
  // Writes the archipelago, lets `tweak` change a cluster's file before it is written, and loads
  // the grid.
  using Tweak = std::function<void(const datakit::ArchipelagoCluster&, datakit::ClusterBuilder&)>;
  Grid& Load(const Archipelago& a, const Tweak& tweak = nullptr) {
    EXPECT_TRUE(a.Write(dir_.path()));
    if (tweak) {
      for (const datakit::ArchipelagoCluster& c : a.Clusters()) {
        datakit::ClusterBuilder b = a.Builder(c);
        tweak(c, b);
        EXPECT_TRUE(b.Write(dir_.path(), Archipelago::IsleFolder(c.isle), c.cx, c.cy));
      }
    }
    a.NameIsleFolders();
    Grid& g = Build();
    a.RestoreNoIsle(g);
    return g;
  }
  TilePassInfo& Info(int cx, int cy, int column, int row) {
    return *grid_->get_tile_pass_info(static_cast<uint32_t>(cx * 64 + column * 8),
                                      static_cast<uint32_t>(cy * 64 + row * 8));
  }
  // Sets the ground type of every cell of a tile, as the move grids read it.
  void Ground(int cx, int cy, int column, int row, int ground) {
    GridCluster* c = grid_->get_cluster_at(cx, cy);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        uint8_t& cell = c->cell_classes[static_cast<size_t>((row * 4 + r) * 32 + column * 4 + k)];
        cell = static_cast<uint8_t>((cell & 0x0F) | (ground << 4));
      }
    }
  }
  std::string TaiLog() {
    LogManager().CloseAll();
    return dir_.Exists("logs/tai.log") ? dir_.Read("logs/tai.log") : std::string();
  }
  // Gives the group the entities as members; false while the groups of this tree keep none.
  static bool Fill(TAIGroup& group, std::initializer_list<Entity*> members) {
    for (Entity* e : members) group.AddUnit(e);
    return group.GetUnit(0) != nullptr;
  }
  // The world point of a tile's centre of cluster (cx, cy).
  static int32_t WorldX(int cx, int column) { return cx * 512 - 65536 + column * 64 + 32; }
  static std::string Count(int clear, int all) {
    return "\n Terrain info : SQUARES COUNT ( clear / all ) : " + std::to_string(clear) + " / " + std::to_string(all);
  }
};

// A block of w x 1 clusters of an isle, ringed by clusters of no isle of the same map.
inline void Ringed(Archipelago& a, int cx, int cy, int w, int isle, const Map& map) {
  ASSERT_TRUE(a.AddBlock(cx, cy, w, 1, isle, map));
  for (int x = cx - 1; x <= cx + w; ++x) {
    for (int y = cy - 1; y <= cy + 1; ++y) {
      if (y == cy && x >= cx && x < cx + w) continue;
      ASSERT_TRUE(a.Add(x, y, datakit::kArchNoIsle, map));
    }
  }
}

}  // namespace kvz::test
