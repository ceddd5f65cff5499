// The visible set of a frame: the cluster walk and its radius, tiles hidden behind the ground,
// the water and sea lists, and which entities the local player sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

class VisibleSetTest : public WorldDrawTest {
 protected:
  static UnitTemplate* Kind(const char* name, int extent, int height) {
    UnitTemplate* t = EntityWorld::Template(name, "UnitNashorn", kCategoryUnit);
    Footprint(t, 16, 16, extent, extent, height);
    return t;
  }
  // What a frame found: the tiles in list order with their words, and the water and sea words.
  struct Found {
    std::vector<std::pair<const GridTile*, int32_t>> tiles;
    std::vector<WaterTileWord> water;
    std::vector<WaterTileWord> sea;
  };
  Found Collected() const {
    Found f;
    for (const GridTile* t = grid_->visible_tiles; t; t = t->next_visible) f.tiles.emplace_back(t, t->visible_word);
    f.water = grid_->water_tiles;
    f.sea = grid_->sea_tiles;
    return f;
  }
  // Frames of a still view until one keeps the last frame's walk (a frame that brings tile
  // heights or render blocks up to date walks again the next).
  void Settle() {
    grid_->collect_visible();
    for (int frame = 0; frame < 4; ++frame) {
      const uint32_t walks = grid_->tile_walks();
      grid_->collect_visible();
      if (grid_->tile_walks() == walks) return;
    }
    FAIL() << "a still view over unchanged ground walks the tiles every frame";
  }
  // A land cluster (20, 20) with `count` tanks of the local team's sight in a row, 40 apart from
  // `firstX` along x in the cluster, 256 in along z.
  std::vector<Entity*> SeenTanksInARow(int count, int firstX) {
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land());
    Kind("tank", 10, 8);
    Build();
    GetGameState().Player(0)->teamMask = 1;
    const int base = static_cast<int>(ClusterWorld(20));
    std::vector<Entity*> made;
    for (int i = 0; i < count; ++i) {
      Entity* e = EntityWorld::Spawn("tank", 1, base + firstX + 40 * i, base + 256);
      e->state->seenMask = 1;
      made.push_back(e);
    }
    return made;
  }
  // The sea words' tile columns.
  std::set<uint32_t> SeaColumns() const {
    std::set<uint32_t> out;
    for (WaterTileWord w : grid_->sea_tiles) out.insert(WaterWordGridX(w) / 8);
    return out;
  }
};

// Cluster 20 is land; the sea is generated eight clusters around it (12 .. 28).
TEST_F(VisibleSetTest, TheClusterWalkAndTheRadiusFollowTheViewDistance) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Build();
  // The eye over the last grid column of cluster 20, looking along +x over the sea.
  const float x = GridWorld(20 * 64 + 63), z = ClusterWorld(20) + 256.0f;
  Look({x, 300.0f, z}, {x + 400.0f, 40.0f, z}, 500);
  grid_->collect_visible();
  EXPECT_EQ(grid_->camera_gx, 20u * 64 + 63);
  EXPECT_EQ(grid_->visible_radius_sq, 95u * 95u);
  // Cluster 21 is walked; cluster 22 begins 69 grid units away, inside r, but beyond n = 1.
  std::set<uint32_t> columns = SeaColumns();
  ASSERT_FALSE(columns.empty());
  EXPECT_GE(*columns.rbegin(), 21u * 8);
  EXPECT_LT(*columns.rbegin(), 22u * 8);

  Look({x, 300.0f, z}, {x + 400.0f, 40.0f, z}, 4000);
  grid_->collect_visible();
  EXPECT_EQ(grid_->visible_radius_sq, 532u * 532u);
  columns = SeaColumns();
  EXPECT_GE(*columns.rbegin(), 28u * 8);  // the last generated cluster, eight away
  // Far more sea than the 1,024 words a fixed list held.
  EXPECT_GT(grid_->sea_tiles.size(), 1024u);
}

TEST_F(VisibleSetTest, ATileWhoseCornersAreAllHiddenIsNotListed) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder ridge = Land(50);
  ridge.Heights([](int x, int) { return x >= 24 && x < 32 ? 250 : 50; });
  Cluster("maps\\isle0", 20, 20, ridge);
  Build();
  GridCluster* c = grid_->get_cluster_at(20, 20);
  const float z = ClusterWorld(20) + 260.0f;
  // Low over the ground at local x 4, looking along +x at the ridge (local x 24 .. 31).
  Look({GridWorld(20 * 64 + 4), 70.0f, z}, {GridWorld(20 * 64 + 60), 60.0f, z}, 2048);
  grid_->collect_visible();
  GridTile* before = c->tile(1, 4);  // local x 8 .. 15
  GridTile* behind = c->tile(6, 4);  // local x 48 .. 55
  EXPECT_TRUE(Listed(before));
  EXPECT_FALSE(Listed(behind));
  // A listed tile holds its squared distance in grid units: the camera's point is (1284, 1313)
  // at height 70, the tile's corner (1288, 1312) with its box bottom at 46: dx = 1288 - 1284 + 4,
  // dy = 1312 - 1313 + 4, dh = (46 - 70) >> 3.
  EXPECT_EQ(before->visible_word, 8 * 8 + 3 * 3 + 3 * 3);
}

// Each tile remembers the corner it was last seen by and tests that one first: what a walk finds
// does not depend on the corners remembered, for a view where the ridge hides some tiles whole
// and others in part.
TEST_F(VisibleSetTest, TheCornerATileWasLastSeenByChangesNothingTheWalkFinds) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder ridge = Land(50);
  ridge.Heights([](int x, int y) { return x >= 24 && x < 32 ? 250 - 4 * y : 50 + (x * y) % 7; });
  Cluster("maps\\isle0", 20, 20, ridge);
  Build();
  GridCluster* c = grid_->get_cluster_at(20, 20);
  const float z = ClusterWorld(20) + 260.0f;
  Look({GridWorld(20 * 64 + 4), 90.0f, z}, {GridWorld(20 * 64 + 60), 60.0f, z - 40.0f}, 2048);
  grid_->collect_visible();
  const Found first = Collected();
  ASSERT_FALSE(first.tiles.empty());
  ASSERT_LT(first.tiles.size(), 64u);  // the ridge hides some of the cluster's tiles
  std::set<int> seenBy;
  for (uint8_t corner = 0; corner < 4; ++corner) {
    SCOPED_TRACE(corner);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) c->tile(column, row)->seen_corner = corner;
    }
    grid_->note_terrain_changed();
    grid_->collect_visible();
    const Found again = Collected();
    EXPECT_EQ(again.tiles, first.tiles);
    EXPECT_EQ(again.water, first.water);
    EXPECT_EQ(again.sea, first.sea);
    for (const auto& [tile, word] : again.tiles) seenBy.insert(tile->seen_corner);
  }
  // Tiles were found seen by more than one corner: the remembered one is not always the first.
  EXPECT_GT(seenBy.size(), 1u);
}

TEST_F(VisibleSetTest, WaterTilesAreListedByKindAndLevel) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = Land(50);
  // Ground 0 around tile (1, 1) (local points 7 .. 16): flat sea ground.
  b.Heights([](int x, int y) { return x >= 6 && x <= 17 && y >= 6 && y <= 17 ? 0 : 50; });
  b.Water(1, 1, 30, 0);  // water without a kind: sea
  b.Water(4, 4, 60, 2);  // a lake
  b.Water(5, 4, 55, 3);  // shallow
  Cluster("maps\\isle0", 20, 20, b);
  Build();
  GridCluster* c = grid_->get_cluster_at(20, 20);
  const float centre = ClusterWorld(20) + 256.0f;
  Look({centre, 900.0f, centre - 1.0f}, {centre, 0.0f, centre}, 2048);
  grid_->collect_visible();
  const uint32_t col0 = 20 * 8;
  auto has = [](const std::vector<WaterTileWord>& list, WaterTileWord w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  // The flat tile at height 0 is sea only, not a drawn tile.
  EXPECT_TRUE(has(grid_->sea_tiles, MakeWaterTileWord(col0 + 1, col0 + 1, 0, 40)));
  EXPECT_FALSE(Listed(c->tile(1, 1)));
  EXPECT_TRUE(has(grid_->water_tiles, MakeWaterTileWord(col0 + 4, col0 + 4, 2, 60)));
  EXPECT_TRUE(has(grid_->water_tiles, MakeWaterTileWord(col0 + 5, col0 + 4, 3, 55)));
  EXPECT_TRUE(Listed(c->tile(4, 4)));
  // A generated sea cluster's tiles are sea words only (such a cluster has no tiles to list).
  EXPECT_TRUE(has(grid_->sea_tiles, MakeWaterTileWord(col0 + 8, col0 + 3, 0, 40)));
  EXPECT_EQ(grid_->get_tile((col0 + 8) * 8, (col0 + 3) * 8), nullptr);
  // The word decodes back to the tile's grid point.
  const WaterTileWord w = MakeWaterTileWord(2047, 1234, 3, 200);
  EXPECT_EQ(WaterWordGridX(w), 2047u * 8);
  EXPECT_EQ(WaterWordGridY(w), 1234u * 8);
  EXPECT_EQ(WaterWordKind(w), 3u);
  EXPECT_EQ(WaterWordLevel(w), 200u);
}

// A still view over unchanged ground keeps the last walk's tiles; after any change of what the
// walk reads, the view, the eye, the view distance, the heights, the water or the clusters, a
// frame finds exactly what a fresh walk finds, and not what it found before.
TEST_F(VisibleSetTest, AKeptWalkFindsWhatAFreshWalkFindsAfterEachChange) {
  // A ridge (local x 24 .. 31) over the half y < 32 of cluster 20 hides what lies behind it there;
  // over the other half the eye sees the sea cluster 21 beyond.
  auto ridged = [](int lakeLevel) {
    datakit::ClusterBuilder b = Land(50);
    b.Heights([](int x, int y) { return x >= 24 && x < 32 && y < 32 ? 250 : 50; });
    if (lakeLevel > 0) b.Water(1, 5, static_cast<uint8_t>(lakeLevel), 2);
    return b;
  };
  const std::string lake = ridged(60).Build();
  const std::string land = Land(50).Build();
  const float eyeX = GridWorld(20 * 64 + 4), eyeZ = GridWorld(20 * 64 + 40);
  const Vector3 eye{eyeX, 120.0f, eyeZ}, ahead{eyeX + 600.0f, 40.0f, eyeZ};
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the ridge lowered through get_height_ref",
       [this] {
         for (uint32_t x = 24; x < 32; ++x) {
           for (uint32_t y = 0; y < 32; ++y) *grid_->get_height_ref(20 * 64 + x, 20 * 64 + y) = 50;
         }
       }},
      {"a lake loaded into the cluster",
       [this, &lake] { ASSERT_EQ(grid_->load_cluster_image(20, 20, lake.data(), lake.size(), -1, false), 0); }},
      {"land loaded over the sea beyond",
       [this, &land] { ASSERT_EQ(grid_->load_cluster_image(21, 20, land.data(), land.size(), -1, false), 0); }},
      {"the cluster's data freed", [this] { grid_->get_cluster_at(20, 20)->free_data(); }},
      {"the eye lowered behind the ridge, the view as it was",
       [&] {
         CameraRecord r;
         r.x = eyeX;
         r.y = 70.0f;
         r.z = GridWorld(20 * 64 + 16);
         GetFrameState().RestoreCamera(r);
       }},
      {"the view turned", [&] { Look(eye, {eyeX, 40.0f, eyeZ + 600.0f}); }},
      {"a shorter view distance, the view as it was", [this] { grid_->set_view_distance(600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, ridged(0));
    Build();
    Look(eye, ahead);
    Settle();
    const Found before = Collected();
    ASSERT_FALSE(before.tiles.empty());
    c.change();
    Settle();
    const Found kept = Collected();
    grid_->note_terrain_changed();
    const uint32_t walks = grid_->tile_walks();
    grid_->collect_visible();
    ASSERT_EQ(grid_->tile_walks(), walks + 1);
    const Found fresh = Collected();
    EXPECT_EQ(kept.tiles, fresh.tiles);
    EXPECT_EQ(kept.water, fresh.water);
    EXPECT_EQ(kept.sea, fresh.sea);
    // The change matters to the walk: a frame that kept the walk from before it would differ.
    EXPECT_TRUE(fresh.tiles != before.tiles || fresh.water != before.water || fresh.sea != before.sea);
  }
}

// Entities on the drawn tiles: what the local team sees (by sight, hearing, or radar unless
// jammed) is drawn, once per frame however many tiles it stands on.
TEST_F(VisibleSetTest, TheLocalTeamSeesWhatItSeesHearsOrHasOnRadarUnjammed) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Kind("tank", 10, 8);
  Build();
  GetGameState().localPlayer = 0;
  GetGameState().Player(0)->teamMask = 1;
  const int base = static_cast<int>(ClusterWorld(20));
  struct Case {
    const char* what;
    uint32_t seen, heard, radar, jammed;
    bool drawn;
  };
  const Case cases[] = {
      {"seen", 1, 0, 0, 0, true},        {"only heard", 0, 1, 0, 0, true},
      {"on radar", 0, 0, 1, 0, true},    {"on radar, jammed", 0, 0, 1, 1, false},
      {"unknown", 0, 0, 0, 0, false},    {"seen by another team", 2, 2, 2, 0, false},
  };
  std::vector<Entity*> made;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Entity* e = EntityWorld::Spawn("tank", 1, base + 100 + 40 * static_cast<int>(i), base + 256);
    ASSERT_NE(e, nullptr);
    e->state->seenMask = cases[i].seen;
    e->state->heardMask = cases[i].heard;
    e->state->radarMask = cases[i].radar;
    e->state->jammedMask = cases[i].jammed;
    made.push_back(e);
  }
  const float centre = ClusterWorld(20) + 256.0f;
  Look({centre, 700.0f, centre - 300.0f}, {centre, 50.0f, centre}, 2048);
  grid_->collect_visible();
  std::vector<Entity*> drawn;
  for (Entity* e = grid_->visible_entities(); e; e = e->nextVisible) drawn.push_back(e);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bool listed = std::count(drawn.begin(), drawn.end(), made[i]) == 1;
    EXPECT_EQ(listed, cases[i].drawn) << cases[i].what;
    EXPECT_EQ((made[i]->state->flags & kStateSeenThisFrame) != 0, cases[i].drawn) << cases[i].what;
    EXPECT_EQ((made[i]->state->flags & kStateMarkerDrawn) != 0, cases[i].drawn) << cases[i].what;
  }

  // The next frame looks away: nothing is drawn and last frame's marks are gone.
  Look({centre, 700.0f, centre - 300.0f}, {centre, 700.0f, centre - 900.0f}, 2048);
  grid_->collect_visible();
  EXPECT_EQ(grid_->visible_entities(), nullptr);
  for (Entity* e : made) EXPECT_EQ(e->state->flags & kStateMarkerDrawn, 0u);
}

TEST_F(VisibleSetTest, ALargeModelBehindAHillIsHiddenASmallOneIsNot) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder hill = Land(50);
  hill.Heights([](int x, int) { return x >= 24 && x < 32 ? 200 : 50; });
  Cluster("maps\\isle0", 20, 20, hill);
  Kind("big", 60, 10);
  Kind("small", 30, 10);
  Build();
  GetGameState().Player(0)->teamMask = 1;
  const int base = static_cast<int>(ClusterWorld(20));
  Entity* big = EntityWorld::Spawn("big", 1, base + 8 * 44, base + 200);
  Entity* small = EntityWorld::Spawn("small", 1, base + 8 * 44, base + 320);
  for (Entity* e : {big, small}) {
    e->state->seenMask = 1;
    e->state->floatPosition[1] = 50.0f;
  }
  // The hidden tiles' entities are never tested; test the two directly with the frame's view.
  const float z = ClusterWorld(20) + 260.0f;
  Look({GridWorld(20 * 64 + 4), 70.0f, z}, {GridWorld(20 * 64 + 60), 60.0f, z}, 2048);
  grid_->collect_visible();
  EXPECT_EQ(grid_->test_entity_visible(big), 0);
  EXPECT_EQ(grid_->test_entity_visible(small), 1);
  // Outside the view both are out, with their draw marks cleared.
  Look({GridWorld(20 * 64 + 4), 70.0f, z}, {GridWorld(20 * 64 - 60), 60.0f, z}, 2048);
  grid_->collect_visible();
  small->state->flags |= kStateVisibleTestClear;
  EXPECT_EQ(grid_->test_entity_visible(small), 0);
  EXPECT_EQ(small->state->flags & (kStateSeenThisFrame | kStateVisibleTestClear), 0u);
}

// An entity that leaves the grid (it moves off its tiles, or is deleted) leaves the visible
// list with it: the list never holds an entity that is gone.
TEST_F(VisibleSetTest, AnEntityLeavingTheGridLeavesTheVisibleList) {
  const std::vector<Entity*> made = SeenTanksInARow(3, 200);
  const float centre = ClusterWorld(20) + 256.0f;
  Look({centre, 700.0f, centre - 300.0f}, {centre, 50.0f, centre}, 2048);
  grid_->collect_visible();
  auto listed = [this] {
    std::vector<Entity*> out;
    for (Entity* e = grid_->visible_entities(); e; e = e->nextVisible) out.push_back(e);
    return out;
  };
  ASSERT_EQ(listed().size(), 3u);
  // The middle one dies and the entity pass deletes it; the first leaves the grid.
  made[1]->Destroy(-1.0f);
  RunEntityPass(1.0f);
  grid_->set_entity_mode(made[0], 2);
  const std::vector<Entity*> left = listed();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], made[2]);
  EXPECT_EQ(made[0]->state->flags & kStateMarkerDrawn, 0u);
  grid_->collect_visible();  // walks last frame's list: only live entities are on it
  EXPECT_EQ(listed().size(), 1u);
  // A mission's unload deletes every entity at once, without taking them off their tiles first:
  // each leaves its tiles and the visible list all the same, so neither the grid's end nor an
  // entity registered there later walks a deleted entity.
  grid_->set_entity_mode(made[0], 0);
  grid_->collect_visible();
  ASSERT_EQ(listed().size(), 2u);
  const int32_t* tiles = made[2]->state->footprintTiles;
  GridTile* tile = grid_->get_tile(static_cast<uint32_t>(tiles[0]) * 8, static_cast<uint32_t>(tiles[1]) * 8);
  ASSERT_NE(tile, nullptr);
  ASSERT_GE(tile->find_entity(made[2]), 0);
  DeleteAllEntities();
  EXPECT_EQ(grid_->visible_entities(), nullptr);
  EXPECT_TRUE(tile->entities.empty());
}

}  // namespace
}  // namespace kvz::test
