// A moving eye's walk of the visible tiles takes the sight tests that an earlier walk made from a
// nearby eye where they provably stand (their lines keeping their sample counts), and leaves a
// side plane's test out of the squares inside a square wholly in front of it: over a pan of small
// and large moves, turns and zooms it finds at every step exactly what a walk testing every tile
// and square anew finds. A cluster that takes a render block anew as the view comes back to it
// keeps its tiles' height bounds and cell classes: its tiles end as a rebuild from their heights
// leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datakit/world_data.h"
#include "render/const_anim.h"
#include "render/renderer.h"
#include "world/grid_terrain_batch.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

class PanningWalkTest : public WorldDrawTest {
 protected:
  void TearDown() override {
    grid_.reset();
    ConstAnim::release(ConstAnim::kMission);
    WorldDrawTest::TearDown();
  }
  struct Found {
    std::vector<const GridTile*> tiles;
    std::vector<int32_t> words;
    std::vector<uint32_t> flags;
    std::vector<WaterTileWord> water;
    std::vector<WaterTileWord> sea;
    bool operator==(const Found&) const = default;
  };
  Found Collected() const {
    Found f;
    for (const GridTile* t = grid_->visible_tiles; t; t = t->next_visible) {
      f.tiles.push_back(t);
      f.words.push_back(t->visible_word);
      f.flags.push_back(t->flags & (kTileAllZero | kTileWaterKindMask));
    }
    f.water = grid_->water_tiles;
    f.sea = grid_->sea_tiles;
    return f;
  }
  // One view of a pan: the eye, the point it looks at and the view distance.
  struct View {
    Vector3 eye;
    Vector3 target;
    int distance = 2048;
  };
  // A pan over (x, z) as a player makes one: many steps of 2 units (a camera key held), some
  // jumps of hundreds, turns of the view and zooms of the eye's height and the view distance.
  static std::vector<View> Pan(float x, float z) {
    std::vector<View> views;
    float height = 300.0f, heading = 0.0f, reach = 700.0f;
    int distance = 2048;
    auto add = [&] {
      views.push_back({{x, height, z}, {x + reach * std::sin(heading), 40.0f, z + reach * std::cos(heading)}, distance});
    };
    for (int step = 0; step < 240; ++step) {
      switch (step % 60) {
        case 20:
          x += 350.0f;  // a jump, as a click on the map makes
          break;
        case 30:
          heading += 0.35f;  // a turn
          break;
        case 40:
          height -= 120.0f;  // a zoom in
          distance = 1536;
          break;
        case 50:
          height += 120.0f;
          distance = 2048;
          z -= 500.0f;
          break;
        default:
          x += step % 120 < 60 ? 2.0f : -2.0f;
          z += step % 7 == 0 ? 1.0f : 0.0f;
          heading += step % 11 == 0 ? 0.01f : 0.0f;
          break;
      }
      add();
    }
    return views;
  }
  // Each view collected with the earlier walks' sight tests and then with every tile tested
  // anew: the same tiles in the same order with the same words, flags and water.
  void ExpectEveryStepAsAFreshWalk(const std::vector<View>& views) {
    ASSERT_NE(grid_, nullptr);
    size_t seen = 0;
    for (size_t i = 0; i < views.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      Look(views[i].eye, views[i].target, views[i].distance);
      grid_->set_sight_reuse(true);
      grid_->collect_visible();
      const Found reused = Collected();
      grid_->set_sight_reuse(false);
      grid_->collect_visible();
      const Found fresh = Collected();
      grid_->set_sight_reuse(true);
      ASSERT_EQ(reused.tiles, fresh.tiles);
      ASSERT_EQ(reused, fresh);
      seen += fresh.tiles.size();
    }
    EXPECT_GT(seen, views.size() * 50);
  }

  // What a tile's height update and render data leave of it: its bounds, flags and classes, its
  // cells' classes, and its 5 x 5 vertices' positions, normals and colours and its 16 texture
  // codes in its cluster's render block.
  struct TileData {
    uint8_t min_height = 0, max_height = 0, top_height = 0;
    uint32_t flags = 0;
    uint32_t surface_classes = 0;
    std::vector<uint8_t> cell_classes;
    std::vector<uint8_t> block;
    bool operator==(const TileData&) const = default;
  };
  static TileData DataOf(const GridTile& t) {
    TileData d;
    d.min_height = t.min_height;
    d.max_height = t.max_height;
    d.top_height = t.top_height;
    d.flags = t.flags & (kTileAllZero | kTileClassesValid | kTileWaterKindMask | kTileHeights);
    d.surface_classes = t.surface_classes;
    const GridCluster& c = *t.cluster;
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        d.cell_classes.push_back(c.cell_classes[static_cast<size_t>((4 * t.row() + r) * 32 + 4 * t.column() + k)]);
      }
    }
    auto put = [&d](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      d.block.insert(d.block.end(), b, b + n);
    };
    const ClusterRenderBlock* block = c.render_block;
    if (block == nullptr) return d;
    for (int r = 0; r <= 4; ++r) {
      for (int k = 0; k <= 4; ++k) {
        const size_t v = static_cast<size_t>(terrain::TileVertex(t, r, k));
        put(&block->positions[v], sizeof(Vector3));
        put(&block->normals[v], sizeof(Vector3));
        put(&block->colours[v], sizeof(uint32_t));
      }
    }
    for (int r = 0; r < 4; ++r) put(&block->texture_codes[static_cast<size_t>((4 * t.row() + r) * 32 + 4 * t.column())], 16);
    return d;
  }
  // The clusters of the world that have tiles.
  std::vector<GridCluster*> LandClusters() const {
    std::vector<GridCluster*> out;
    for (int cx = 0; cx < 256; ++cx) {
      for (int cy = 0; cy < 256; ++cy) {
        GridCluster* c = grid_->get_cluster_at(cx, cy);
        if (c != nullptr && c->has_tiles()) out.push_back(c);
      }
    }
    return out;
  }
  // Six views moving 2 units a step over cluster column cx, each collected with the render
  // blocks aged after it as a frame ages them, and after the last for as many frames as a block
  // not drawn keeps its hold. After each view, every visible tile of a cluster that took a render
  // block during it is compared with what a rebuild of its heights, normals, colours and texture
  // codes leaves: the same. `compared` counts them.
  void LookAroundComparingBlocksTakenAnew(int cx, size_t& compared) {
    const std::vector<GridCluster*> land = LandClusters();
    std::vector<ClusterRenderBlock*> blocks(land.size());
    for (int step = 0; step < 6; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      for (size_t k = 0; k < land.size(); ++k) blocks[k] = land[k]->render_block;
      const float x = ClusterWorld(cx) + 2.0f * static_cast<float>(step), z = ClusterWorld(19) - 200.0f;
      Look({x, 300.0f, z}, {x + 40.0f, 40.0f, z + 700.0f}, 1024);
      grid_->collect_visible();
      for (size_t k = 0; k < land.size(); ++k) {
        if (land[k]->render_block == nullptr || land[k]->render_block == blocks[k]) continue;
        for (GridTile* t : VisibleTiles()) {
          if (t->cluster != land[k]) continue;
          const TileData taken = DataOf(*t);
          t->request_rebuild();
          t->update_render_data();
          ASSERT_EQ(taken, DataOf(*t)) << "tile " << t->x0 << ", " << t->y0;
          ++compared;
        }
      }
      grid_->age_render_blocks();
    }
    const int hold = 2 * std::max(crGetFps(), 0) + 1;
    for (int f = 0; f < hold; ++f) grid_->age_render_blocks();
  }
};

// Hills of every slope, a steep ridge and a deep valley over 3 x 3 land clusters: most tiles are
// hidden from some eyes of the pan and seen from others.
TEST_F(PanningWalkTest, OverHillsTheWalkFindsWhatAFreshWalkFinds) {
  datakit::ClusterBuilder hills = Land(40);
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      datakit::ClusterBuilder b = Land(40);
      b.Heights([cx, cy](int x, int y) {
        const float gx = static_cast<float>(cx * 64 + x), gy = static_cast<float>(cy * 64 + y);
        float h = 90.0f + 60.0f * std::sin(gx * 0.09f) * std::cos(gy * 0.07f) + 25.0f * std::sin(gx * 0.31f + gy * 0.23f);
        if (x >= 30 && x < 33) h = 240.0f;                 // the ridge
        if (y >= 40 && y < 44 && cx == 20) h = 5.0f;        // the valley
        return static_cast<int>(std::clamp(h, 0.0f, 255.0f));
      });
      Cluster("maps\\isle0", cx, cy, b);
    }
  }
  Isle(0, "maps\\isle0");
  Build();
  const uint32_t before = grid_->sight_tests_reused();
  const uint32_t recounted_before = grid_->sight_tests_recounted();
  const uint32_t counts_kept_before = grid_->sight_counts_kept();
  const uint32_t planes_before = grid_->plane_tests_left_out();
  ExpectEveryStepAsAFreshWalk(Pan(ClusterWorld(19) + 100.0f, ClusterWorld(19) - 300.0f));
  // The pan reused tests: the comparison is of the reusing walk, not of two fresh ones; and
  // many of them past the move that surely keeps their lines' sample counts, once counted again.
  EXPECT_GT(grid_->sight_tests_reused() - before, 1000u);
  EXPECT_GT(grid_->sight_tests_recounted() - recounted_before, 500u);
  // More still were taken without counting again, within the room of the eye their counts were
  // last taken for.
  EXPECT_GT(grid_->sight_counts_kept() - counts_kept_before, 5000u);
  EXPECT_GT(grid_->plane_tests_left_out() - planes_before, 1000u);
}

// Blocks and quadrants whose bounds no longer hold their tiles' (a tile's top rises with an
// entity standing on it, its heights come up to date, and the cluster's bounds are not taken
// again): the tiles outside their block's bounds are tested against every plane, and the walk
// still finds what a fresh walk finds.
TEST_F(PanningWalkTest, TilesOutsideTheirBlocksBoundsAreTestedAgainstEveryPlane) {
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      datakit::ClusterBuilder b = Land(40);
      b.Heights([cx, cy](int x, int y) {
        const float gx = static_cast<float>(cx * 64 + x), gy = static_cast<float>(cy * 64 + y);
        return static_cast<int>(std::clamp(120.0f + 80.0f * std::sin(gx * 0.05f) * std::cos(gy * 0.04f), 0.0f, 255.0f));
      });
      Cluster("maps\\isle0", cx, cy, b);
    }
  }
  Isle(0, "maps\\isle0");
  Build();
  // Of every three blocks one's bounds lie above its tiles and one's below them; of the
  // quadrants likewise.
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      GridCluster* c = grid_->get_cluster_at(cx, cy);
      ASSERT_NE(c, nullptr);
      ASSERT_TRUE(c->has_tiles());
      for (int k = 0; k < 16; ++k) {
        if (k % 3 == 0) c->block_bounds[k][0] = 250, c->block_bounds[k][1] = 255;
        if (k % 3 == 1) c->block_bounds[k][0] = 0, c->block_bounds[k][1] = 2;
      }
      c->quadrant_bounds[(cx + cy) % 4][0] = 0;
      c->quadrant_bounds[(cx + cy) % 4][1] = 1;
    }
  }
  const uint32_t planes_before = grid_->plane_tests_left_out();
  ExpectEveryStepAsAFreshWalk(Pan(ClusterWorld(19) + 100.0f, ClusterWorld(19) - 300.0f));
  EXPECT_GT(grid_->plane_tests_left_out() - planes_before, 1000u);
}

// Two groups of hill clusters far apart: the view looks at one, jumps to the other, whose
// clusters take the first group's render blocks, and comes back; meanwhile entities have come
// to stand on some of the first group's tiles. The first group's clusters take blocks anew over
// heights that did not change: their tiles keep their height bounds and cell classes and take
// their tops again, and every visible one ends as a rebuild of it leaves it.
TEST_F(PanningWalkTest, ARenderBlockTakenAnewOverUnchangedHeightsGivesWhatARebuildGives) {
  for (const int first : {11, 25}) {
    for (int cx = first; cx < first + 3; ++cx) {
      for (int cy = 19; cy <= 21; ++cy) {
        datakit::ClusterBuilder b = Land(40);
        b.TileNames({"grass", "rock"});
        b.Heights([cx, cy](int x, int y) {
          const float gx = static_cast<float>(cx * 64 + x), gy = static_cast<float>(cy * 64 + y);
          const float h = 90.0f + 60.0f * std::sin(gx * 0.09f) * std::cos(gy * 0.07f) + 25.0f * std::sin(gx * 0.31f + gy * 0.23f);
          return static_cast<int>(std::clamp(h, 0.0f, 255.0f));
        });
        // Two textures in stripes with every rotation, and a pond and a shallow.
        for (int x = 0; x < 32; ++x) {
          for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord((x / 3 + y / 5) % 2, (x + y) % 4, false, (x + y) % 3 == 0));
        }
        b.Water(2, 5, 120, 1);
        b.Water(6, 1, 110, 3);
        Cluster("maps\\isle0", cx, cy, b);
      }
    }
  }
  Isle(0, "maps\\isle0");
  Build();
  size_t first = 0, second = 0, back = 0;
  LookAroundComparingBlocksTakenAnew(12, first);
  LookAroundComparingBlocksTakenAnew(26, second);
  // The second group took the first group's blocks. Entities come to stand on some tiles of the
  // first group and raise their tops.
  GridCluster* stood = grid_->get_cluster_at(12, 20);
  ASSERT_NE(stood, nullptr);
  ASSERT_EQ(stood->render_block, nullptr);
  for (int k = 0; k < 64; k += 5) stood->tiles[k].entity_top = 230;
  const uint32_t kept_before = grid_->tile_heights_kept();
  LookAroundComparingBlocksTakenAnew(12, back);
  // The first group took blocks back from the second, over kept heights.
  ASSERT_NE(stood->render_block, nullptr);
  EXPECT_GT(grid_->tile_heights_kept() - kept_before, 200u);
  EXPECT_GT(first, 200u);
  EXPECT_GT(second, 200u);
  EXPECT_GT(back, 200u);
  // A raised top is the tile's top.
  bool raised = false;
  for (int k = 0; k < 64; k += 5) raised |= stood->tiles[k].top_height == 230 && !(stood->tiles[k].flags & kTileHeights);
  EXPECT_TRUE(raised);
}

// The demo mission's archipelago: its ridge, its lake, its shallow water and the open sea.
TEST_F(PanningWalkTest, OverTheDemoIslesTheWalkFindsWhatAFreshWalkFinds) {
  BuildDemoArchipelago();
  // The pan starts south-west of the isles' middle and sweeps over them.
  float sx = 0.0f, sz = 0.0f;
  int count = 0;
  for (int cx = 0; cx < 256; ++cx) {
    for (int cy = 0; cy < 256; ++cy) {
      const GridCluster* c = grid_->get_cluster_at(cx, cy);
      if (c == nullptr || !c->has_tiles() || c->heights.empty()) continue;
      sx += ClusterWorld(cx) + 256.0f;
      sz += ClusterWorld(cy) + 256.0f;
      ++count;
    }
  }
  ASSERT_GT(count, 0);
  const uint32_t before = grid_->sight_tests_reused();
  const uint32_t recounted_before = grid_->sight_tests_recounted();
  const uint32_t counts_kept_before = grid_->sight_counts_kept();
  const uint32_t planes_before = grid_->plane_tests_left_out();
  ExpectEveryStepAsAFreshWalk(Pan(sx / static_cast<float>(count) - 600.0f, sz / static_cast<float>(count) - 900.0f));
  EXPECT_GT(grid_->sight_tests_reused() - before, 1000u);
  EXPECT_GT(grid_->sight_tests_recounted() - recounted_before, 500u);
  // More still were taken without counting again, within the room of the eye their counts were
  // last taken for.
  EXPECT_GT(grid_->sight_counts_kept() - counts_kept_before, 5000u);
  EXPECT_GT(grid_->plane_tests_left_out() - planes_before, 1000u);
}

}  // namespace
}  // namespace kvz::test
