// The demo archipelago: it loads with its isles, textures and models, takes entities created
// through the game server onto its tiles and off again, and saves its clusters byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "datakit/world_data.h"
#include "entities/entity_pass.h"
#include "grid_fixture.h"
#include "render/chunk_file.h"
#include "render/const_anim.h"

namespace kvz::test {
namespace {

class DemoMapTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    BuildDemoArchipelago();
  }
  void TearDown() override {
    grid_.reset();
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  // The tile under a world point.
  GridTile* TileAt(int x, int z) const {
    return grid_->get_tile(static_cast<uint32_t>(x + 65536) / 8, static_cast<uint32_t>(z + 65536) / 8);
  }
};

TEST_F(DemoMapTest, LoadsWithItsIslesTexturesAndModels) {
  Grid& grid = *grid_;
  EXPECT_EQ(grid.loaded_cluster_count(), 5);
  ASSERT_EQ(grid.isle_count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_GE(grid.get_isle(i)->texture, 0) << i;
  EXPECT_NE(grid.direction_rose(), nullptr);
  EXPECT_NE(grid.moons[0], nullptr);
  EXPECT_NE(grid.moons[1], nullptr);
  EXPECT_GE(grid.steepness_texture, 0);
  EXPECT_GE(grid.water_textures[2], 0);
  EXPECT_GE(grid.dir_arrow_textures[1], 0);
  EXPECT_GE(grid.sea_border_texture, 0);
  EXPECT_EQ(grid.tile_pack_count(), 8);
  // The lake: water 60 over a bed of 45.
  EXPECT_FLOAT_EQ(grid.get_surface_height(-14000.0f, -14000.0f), 60.0f);
  EXPECT_FLOAT_EQ(grid.get_ground_height(-14000.0f, -14000.0f), 45.0f);
  // Its east edge: the cell at -13953 still lies in the lake's tile (its neighbour begins at
  // -13952), so ships and the camera sit on the water there.
  EXPECT_FLOAT_EQ(grid.get_surface_height(-13953.0f, -14000.0f), 60.0f);
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(-13953.0f, -14000.0f),
                  grid.get_height_with_objects(-14000.0f, -14000.0f));
  // Isle 0's two clusters (100, 100) and (101, 100) are one plateau across their seam at x
  // -13824: no shore runs down between them.
  for (float x : {-13900.0f, -13825.0f, -13824.0f, -13760.0f}) {
    for (float z : {-14250.0f, -14100.0f, -13900.0f}) EXPECT_FLOAT_EQ(grid.get_ground_height(x, z), 60.0f) << x << ", " << z;
  }
  // The centre of isle 2's land (clusters (100, 103) and (100, 104)).
  float centre[3];
  ASSERT_TRUE(GetIsleCentre(2, centre));
  EXPECT_FLOAT_EQ(centre[0], 100 * 512 - 65536.0f);
  EXPECT_FLOAT_EQ(centre[2], (103 * 512 + 104 * 512) / 2.0f - 65536.0f);
  EXPECT_FALSE(GetIsleCentre(7, centre));
  // The rose: hidden until shown; the mouse ray over it finds an arrow, off it none.
  grid.pick_direction_rose(Vector3(0, 100, 0), Vector3(0, -1, 0));
  EXPECT_EQ((grid.rose_state >> 8) & 0x1Fu, 16u);
  grid.rose_state |= 1u << 18;
  grid.rose_position[0] = -14000.0f;
  grid.rose_position[1] = -14000.0f;
  grid.rose_position[2] = 70.0f;
  grid.pick_direction_rose(Vector3(-14000.0f, 100.0f, -14000.0f + 12.0f), Vector3(0, -1, 0));
  EXPECT_EQ((grid.rose_state >> 8) & 0x1Fu, 1u);  // the arrow pointing to +z, the first after the root
  grid.pick_direction_rose(Vector3(-13000.0f, 100.0f, -14000.0f), Vector3(0, -1, 0));
  EXPECT_EQ((grid.rose_state >> 8) & 0x1Fu, 16u);
  grid.draw_direction_rose();
}

TEST_F(DemoMapTest, EntitiesComeOntoTheTilesMoveAndLeave) {
  Grid& grid = *grid_;
  UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  SetFootprint(tank, 20, 20, 20, 20, 8);
  UnitTemplate* plane = EntityWorld::Template("plane", "UnitExterminator", kCategoryUnit);
  SetFootprint(plane, 20, 20, 20, 20, 8);
  Entity* a = EntityWorld::Spawn("tank", 0, -13900, -13970);
  Entity* b = EntityWorld::Spawn("plane", 1, -13900, -13970);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  GridTile* start = TileAt(-13900, -13970);
  ASSERT_NE(start, nullptr);
  EXPECT_GE(start->find_entity(a), 0);
  grid.set_entity_mode(b, 1);
  EXPECT_EQ(start->find_entity(b), -1);
  ASSERT_EQ(grid.free_entities().size(), 1u);
  // A move: off the old tiles, onto the new ones.
  a->SetPosition(-13600, -13970, 50, true, true);
  EXPECT_EQ(start->find_entity(a), -1);
  EXPECT_GE(TileAt(-13600, -13970)->find_entity(a), 0);
  EXPECT_GT(grid.get_height_with_objects(-13600.0f, -13970.0f), grid.get_ground_height(-13600.0f, -13970.0f));
  for (Entity* e : {a, b}) {
    RemoveEntityFromPlayer(e);
    DestroyEntityObject(e);
  }
  EXPECT_TRUE(grid.free_entities().empty());
  for (int cy = 100; cy <= 104; ++cy) {
    for (int cx = 100; cx <= 104; ++cx) {
      const GridCluster* c = grid.get_cluster_at(cx, cy);
      if (c == nullptr || !c->has_tiles()) continue;
      for (int t = 0; t < kTilesPerCluster; ++t) EXPECT_TRUE(c->tiles[t].entities.empty());
    }
  }
}

TEST_F(DemoMapTest, SavesItsClustersByteForByte) {
  std::filesystem::create_directories(dir_.Path("save/work"));
  ASSERT_EQ(grid_->save_clusters("save\\work"), 0);
  int compared = 0;
  for (const datakit::GameFile& file : datakit::DemoArchipelago()) {
    const std::string name = file.path.substr(file.path.rfind('\\') + 1);
    const std::string saved = dir_.Read("save/work/" + name);
    ChunkFileReader original(file.bytes.data(), file.bytes.size()), again(saved.data(), saved.size());
    ASSERT_TRUE(again.is_open()) << name;
    for (const ChunkDirEntry* e = original.next_entry(nullptr); e; e = original.next_entry(e)) {
      if (e->key == kChunkDeposits) continue;  // the amounts of a new game come from the bytes
      std::vector<uint8_t> a, b;
      ASSERT_EQ(original.read_chunk(a, e->key), 0);
      ASSERT_EQ(again.read_chunk(b, e->key), 0) << name << " " << e->key;
      EXPECT_EQ(a, b) << name << " chunk " << e->key;
      ++compared;
    }
  }
  EXPECT_GE(compared, 45);
}

}  // namespace
}  // namespace kvz::test
