// A tile's fog as the terrain pass computes it for a moved eye: over many eyes, view distances
// and fog tables, every tile of a hilly cluster gets in each vertex colour's alpha, and in the
// kept fog bytes, exactly what its nine samples of the point fog factor give when the vertices
// between them take their integer means (all 0 when the four corners are 0), and nothing else of
// the block changes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/math_tables.h"
#include "world/grid_terrain_batch.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

class TileFogTest : public WorldDrawTest {
 protected:
  // A pseudo-random number stream of its own, the same on every run.
  uint32_t Next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }
  float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() % 65536u) / 65536.0f; }

  uint32_t seed_ = 12345u;
};

TEST_F(TileFogTest, EveryTileForEveryEyeGetsTheMeansOfItsNineSamples) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder land;
  land.Heights([](int x, int y) { return 20 + (x * 13 + y * 7) % 150; }).TileNames({"grass", "rock"}).AllCells(datakit::CellWord(0));
  Cluster("maps\\isle0", 20, 20, land);
  Build();
  GridCluster* cluster = grid_->get_cluster_at(20, 20);
  ASSERT_NE(cluster, nullptr);
  std::vector<GridTile*> tiles;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) tiles.push_back(cluster->tile(column, row));
  }
  OnlyVisible(tiles);
  ClusterRenderBlock* block = cluster->render_block;
  ASSERT_NE(block, nullptr);
  const float x0 = ClusterWorld(20), z0 = ClusterWorld(20);

  // The eyes: over the cluster and around it, high and low, some exactly on a vertex, each with
  // a view distance from none to far beyond the cluster.
  struct Eye {
    Vector3 at;
    int view;
  };
  std::vector<Eye> eyes;
  const int views[] = {0, 1, 40, 97, 300, 512, 700, 2048, 5000};
  for (int k = 0; k < 36; ++k) {
    const Vector3 at{x0 + Between(-300.0f, 812.0f), Between(5.0f, 900.0f), z0 + Between(-300.0f, 812.0f)};
    eyes.push_back({at, views[k % 9]});
  }
  for (int k = 0; k < 9; ++k) {
    const size_t vertex = static_cast<size_t>(Next() % static_cast<uint32_t>(ClusterRenderBlock::kVertices));
    eyes.push_back({block->positions[vertex], views[k]});
  }

  size_t clear = 0, mixed = 0, dark = 0, allZeroCorners = 0;
  for (const float power : {2.0f, 1.0f, 0.5f, 6.0f}) {
    crInitFogTable(power);
    for (const Eye& eye : eyes) {
      Look(eye.at, {eye.at.x + 10.0f, eye.at.y - 5.0f, eye.at.z + 7.0f}, eye.view);
      for (GridTile* tile : tiles) {
        // Colours and kept bytes of no meaning: the fog replaces only its own bytes.
        for (uint32_t& colour : block->colours) colour = Next() | (Next() << 24);
        for (uint8_t& kept : block->fog) kept = static_cast<uint8_t>(Next());
        std::array<uint32_t, ClusterRenderBlock::kVertices> colours = block->colours;
        std::array<uint8_t, ClusterRenderBlock::kVertices> fog = block->fog;
        uint32_t expected[5][5] = {};
        const bool sampled = terrain::FillTileGrid(
            [&](int r, int c) {
              return grid_->fog_factor(block->positions[static_cast<size_t>(terrain::TileVertex(*tile, r, c))]);
            },
            expected);
        size_t zero = 0;
        for (int r = 0; r < 5; ++r) {
          for (int c = 0; c < 5; ++c) {
            const size_t v = static_cast<size_t>(terrain::TileVertex(*tile, r, c));
            colours[v] = (colours[v] & 0x00FFFFFFu) | (expected[r][c] << 24);
            fog[v] = static_cast<uint8_t>(expected[r][c]);
            zero += expected[r][c] == 0 ? 1 : 0;
          }
        }
        allZeroCorners += sampled ? 0 : 1;
        (zero == 0 ? clear : zero == 25 ? dark : mixed) += 1;

        tile->fog_lost = true;
        grid_->compute_tile_fog(*tile);
        ASSERT_EQ(block->colours, colours) << "power " << power << " eye " << eye.at.x << "," << eye.at.y << ","
                                           << eye.at.z << " view " << eye.view << " tile " << tile->column() << ","
                                           << tile->row();
        ASSERT_EQ(block->fog, fog) << "power " << power << " eye " << eye.at.x << "," << eye.at.y << "," << eye.at.z
                                   << " view " << eye.view << " tile " << tile->column() << "," << tile->row();
        EXPECT_FALSE(tile->fog_lost);
      }
    }
  }
  // The eyes reach every case: tiles wholly in view, at the view's edge, and beyond it.
  EXPECT_GT(clear, 1000u);
  EXPECT_GT(mixed, 1000u);
  EXPECT_GT(dark, 1000u);
  EXPECT_GT(allZeroCorners, 1000u);
}

}  // namespace
}  // namespace kvz::test
