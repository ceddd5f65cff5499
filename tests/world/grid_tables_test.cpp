// Surface, slope and terrain classes, cell occupancy, isles and their map textures, the ambient
// sound sets, the texture packs and class lists, the snow switch, terrain edits, tile render
// data, the render block pool and the tile pass bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "datakit/tga_writer.h"
#include "grid_fixture.h"
#include "render/env_light.h"
#include "sound/sound_world.h"

namespace kvz::test {
namespace {

constexpr float kCluster20 = 20 * 512 - 65536.0f;
constexpr uint32_t kCell20 = 20 * 32;  // first cell of cluster 20
constexpr uint32_t kGrid20 = 20 * 64;  // first grid point of cluster 20

class GridTableTest : public GridTest {
 protected:
  static Entity* Place(const char* name, const char* className, int32_t category, int x, int z, int player = 0) {
    UnitTemplate* t = EntityWorld::Template(name, className, category);
    Footprint(t, 16, 16, 16, 16, 10);
    return EntityWorld::Spawn(name, player, x, z);
  }
};

TEST_F(GridTableTest, SurfaceSlopeAndTerrainClasses) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = Land(60);
  b.Heights([](int x, int y) {
    if (y < 8 && x < 8) return 48;          // tile (0, 0)
    if (y < 8 && x >= 8 && x < 16) return 47;  // tile (1, 0)
    if (y < 8 && x >= 16 && x < 24) return 20; // tile (2, 0)
    // Around the cells with first points (40, 40) and (40, 50): block means 10, 10, 10, 24 or 25.
    if (x >= 39 && x <= 42 && y >= 39 && y <= 42) return x >= 41 && y >= 41 ? 24 : 10;
    if (x >= 39 && x <= 42 && y >= 49 && y <= 52) return x >= 41 && y >= 51 ? 25 : 10;
    return 60;
  });
  b.Water(0, 0, 40, 0).Water(1, 0, 40, 0).Water(2, 0, 41, 0);
  b.TileNames({"grass", "rock", "water"}).Cell(8, 8, datakit::CellWord(1)).Cell(9, 8, datakit::CellWord(2));
  Cluster("maps\\isle0", 20, 20, b);
  Grid& grid = Build();
  GridCluster& c = *grid.get_cluster_at(20, 20);
  EXPECT_EQ(c.tiles[0].get_surface_class(1, 1), 2);  // lowest 48: not below 40 + 8
  EXPECT_EQ(c.tiles[1].get_surface_class(1, 1), 0);  // 47: shallow
  EXPECT_EQ(c.tiles[2].get_surface_class(1, 1), 1);  // 41 - 20 = 21: deep
  EXPECT_EQ(grid.get_slope_class(kCell20 + 20, kCell20 + 20), 3);
  EXPECT_EQ(grid.get_slope_class(kCell20 + 20, kCell20 + 25), 4);
  EXPECT_EQ(grid.get_slope_class(kCell20 + 30, kCell20 + 30), 0);
  // Water classes from the surface class; "grass" is LevelGround, not the earlier "GRASS2" line.
  EXPECT_EQ(grid.get_terrain_class(kGrid20 + 10, kGrid20 + 2), 7);
  EXPECT_EQ(grid.get_terrain_class(kGrid20 + 18, kGrid20 + 2), 8);
  EXPECT_EQ(grid.get_terrain_class(kGrid20 + 30, kGrid20 + 30), 2);
  EXPECT_EQ(grid.get_terrain_class(kGrid20 + 16, kGrid20 + 16), 0);  // rock: Undefined
  EXPECT_EQ(grid.get_ground_type(kCell20 + 9, kCell20 + 8), 7);       // water texture on land: "water" class
  EXPECT_EQ(grid.get_terrain_class(0, 0), 8);
  EXPECT_EQ(grid.get_terrain_class(kGrid20 - 10, kGrid20), 8);  // sea cluster
  // A store clears the cluster's render mark; an invalid tile recomputes.
  c.render_mark = 3;
  c.tiles[21].invalidate_surface_classes();
  EXPECT_EQ(c.tiles[21].get_surface_class(2, 2), 2);
  EXPECT_EQ(c.render_mark, 0);
}

TEST_F(GridTableTest, OccupancyAndBlockers) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  const int x = static_cast<int>(kCluster20) + 8, z = static_cast<int>(kCluster20) + 8;  // cell (0, 0)'s middle
  Place("tube", "BRailwayTube", kCategoryBuilding, x, z);
  EXPECT_FALSE(grid.is_cell_occupied(kCell20, kCell20, false));
  EXPECT_TRUE(grid.is_cell_occupied(kCell20, kCell20, true));
  EXPECT_FALSE(grid.get_cell_blocker(kCell20, kCell20));
  Place("pillbox", "BPillbox", kCategoryBuilding, x + 64, z);
  EXPECT_FALSE(grid.get_cell_blocker(kCell20 + 4, kCell20));
  EXPECT_TRUE(grid.is_cell_occupied(kCell20 + 4, kCell20, false));
  Place("hq", "BHQMilitary", kCategoryBuilding, x + 128, z);
  EXPECT_TRUE(grid.get_cell_blocker(kCell20 + 8, kCell20));
  Entity* tank = Place("tank", "UnitNashorn", kCategoryUnit, x + 190, z);  // on the units' 3-unit lattice
  EXPECT_FALSE(grid.get_cell_blocker(kCell20 + 12, kCell20));
  EXPECT_TRUE(grid.is_cell_occupied(kCell20 + 12, kCell20, false));
  Entity* found[4];
  EXPECT_EQ(grid.get_entities_at_cell(kCell20 + 12, kCell20, found, 4), 1);
  EXPECT_EQ(grid.get_entities_at_cell(kCell20 + 13, kCell20, found, 4), 0);
  EXPECT_EQ(grid.get_entities_at_cell(9000, 9000, found, 4), 0);
  // A template with flag 0x10 never occupies; 0x80 covers.
  tank->unitTemplate->flags |= kTemplateLevelingDestroy | kTemplateLargeFootprint;
  EXPECT_FALSE(grid.is_cell_occupied(kCell20 + 12, kCell20, true));
  EXPECT_TRUE(grid.is_cell_covered(kCell20 + 12, kCell20));
  EXPECT_FALSE(grid.is_cell_covered(kCell20, kCell20));
}

TEST_F(GridTableTest, IslesAndTheirTextures) {
  Isle(0, "maps\\isle0");
  // A 3 x 2 isle, two clusters touching at a corner, and a 9 x 1 isle.
  for (int cx = 20; cx < 23; ++cx) {
    for (int cy = 20; cy < 22; ++cy) {
      datakit::ClusterBuilder b = Land();
      if (cx == 20 && cy == 20) b.Heights([](int x, int y) { return x < 2 && y < 2 ? 20 : 50; });
      Cluster("maps\\isle0", cx, cy, b);
    }
  }
  Cluster("maps\\isle0", 30, 30, Land());
  Cluster("maps\\isle0", 31, 31, Land());
  for (int cx = 40; cx < 49; ++cx) Cluster("maps\\isle0", cx, 40, Land());
  Grid& grid = Build();
  ASSERT_EQ(grid.isle_count(), 4);
  const GridIsle* big = grid.get_isle(0);
  EXPECT_EQ(big->x0, 20);
  EXPECT_EQ(big->width, 3);
  EXPECT_EQ(big->height, 2);
  EXPECT_EQ(grid.get_isle(1)->x0, 30);
  EXPECT_EQ(grid.get_isle(2)->x0, 31);
  EXPECT_EQ(grid.get_isle(3)->width, 9);
  EXPECT_EQ(grid.get_isle(3)->texture, -1);
  EXPECT_EQ(grid.get_isle(4), nullptr);
  EXPECT_EQ(grid.get_cluster_at(21, 21)->isle, 0);
  EXPECT_EQ(grid.get_cluster_at(25, 25)->isle, -2);
  const CrTexture* t = crTGetTexture(big->texture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 128u);
  const std::vector<uint32_t> texels = LevelTexels(*t, 0);
  ASSERT_EQ(texels.size(), 128u * 128u);
  // Cell (0, 0) of the isle is the seabed at 20: cyan, alpha 127, in the last painted row.
  EXPECT_EQ(texels[63 * 128 + 0], 0x7F00FFFFu);
  EXPECT_EQ(ArgbAlpha(texels[63 * 128 + 5]), 0xFFu);  // grass: the pack colour's alpha
  EXPECT_EQ(texels[63 * 128 + 100], 0u);             // beyond the isle's columns
  EXPECT_EQ(texels[100 * 128 + 5], 0u);              // rows 64..127 stay as created
  const std::string log = Logged();
  EXPECT_NE(log.find("Grid::init_isles: isle 3 is too big to fit into 256x256 texture\n"), std::string::npos);
  EXPECT_NE(log.find("isle 0: at [20, 20] size is [3, 2]\n"), std::string::npos);
}

// The sound manager's ambience reads the running grid: the cluster under a cell with its isle and
// sound sets, and a new environment source recorded on the cells near it.
TEST_F(GridTableTest, TheAmbienceReadsTheRunningGridsSoundTables) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  sound_.Add(static_cast<uint16_t>(kCell20 + 3), static_cast<uint16_t>(kCell20 + 3), 0, 200);
  sound_.Add(static_cast<uint16_t>(kCell20 + 20), static_cast<uint16_t>(kCell20 + 20), 0, 100);
  SoundWorld& world = ProgramSoundWorld();
  world.RegisterSoundSource(0);
  SoundCluster cluster;
  ASSERT_TRUE(world.ClusterAt(kCell20 + 3, kCell20 + 3, cluster));
  EXPECT_EQ(cluster.isle, grid.get_cluster_at(20, 20)->isle);
  ASSERT_NE(cluster.soundMap, nullptr);
  const uint8_t set = cluster.soundMap[3 * 32 + 3];
  ASSERT_LT(set, cluster.soundSetCount);
  EXPECT_EQ(cluster.soundSets[set * 8], 0);
  EXPECT_EQ(cluster.soundSets[set * 8 + 1], 0xFFFF);
  // Source 1 is not registered yet: its cell has no set until the sound manager records it.
  EXPECT_EQ(cluster.soundMap[20 * 32 + 20], kNoSoundSet);
  world.RegisterSoundSource(1);
  ASSERT_TRUE(world.ClusterAt(kCell20 + 20, kCell20 + 20, cluster));
  ASSERT_NE(cluster.soundMap[20 * 32 + 20], kNoSoundSet);
  // Its set holds source 1 (a set of the cluster that already holds it serves).
  const uint16_t* heard = cluster.soundSets + cluster.soundMap[20 * 32 + 20] * 8;
  EXPECT_NE(std::find(heard, heard + 8, 1), heard + 8);
  // Open sea and a place without a grid lie over no cluster.
  EXPECT_FALSE(world.ClusterAt(0, 0, cluster));
  grid_.reset();
  EXPECT_FALSE(world.ClusterAt(kCell20 + 3, kCell20 + 3, cluster));
}

TEST_F(GridTableTest, AmbientSoundSetsKeepTheLoudest) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  for (uint16_t j = 0; j < 10; ++j) {
    sound_.Add(static_cast<uint16_t>(kCell20 + 3 + j), static_cast<uint16_t>(kCell20 + 3), 0, 200);
  }
  grid.add_sound_source(0);
  const GridCluster& c = *grid.get_cluster_at(20, 20);
  ASSERT_FALSE(c.sound_map.empty());
  const uint8_t set = c.sound_map[3 * 32 + 3];
  ASSERT_LT(set, c.sound_sets.size());
  const std::array<uint16_t, 8> expected = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(c.sound_sets[set], expected);
  EXPECT_TRUE(grid.sound_dirty(20, 20));
  // The corner of the recomputed square lies beyond every source's reach.
  EXPECT_EQ(c.sound_map[(3 + 14) * 32 + 3 + 14], kNoSoundSet);
  // Entries sort by their unsigned weights.
  const SoundSourceEntry a{1, 65535}, b{2, 10};
  EXPECT_GT(CompareSoundSourceEntries(&a, &b), 0);
  EXPECT_FALSE(Grid::is_sound_source_near(0, 0, 20, 0, 300, nullptr));
  int d = 0;
  EXPECT_TRUE(Grid::is_sound_source_near(0, 0, 3, 4, 64, &d));
  EXPECT_EQ(d, 80);
}

TEST_F(GridTableTest, TheHundredTwentyEighthSetTakesTheClosest) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  auto set = [](std::initializer_list<uint16_t> sources) {
    std::array<uint16_t, 8> s;
    s.fill(0xFFFF);
    std::copy(sources.begin(), sources.end(), s.begin());
    return s;
  };
  for (uint16_t i = 0; i < 127; ++i) grid.assign_sound_set(kCell20 + i % 32, kCell20 + i / 32, set({static_cast<uint16_t>(i + 10), 1}));
  const GridCluster& c = *grid.get_cluster_at(20, 20);
  EXPECT_EQ(c.sound_sets.size(), 127u);
  grid.assign_sound_set(kCell20 + 31, kCell20 + 31, set({1, 500}));
  EXPECT_EQ(c.sound_sets.size(), 127u);
  EXPECT_EQ(c.sound_map[31 * 32 + 31], 0);
  // A set inside an existing one shares it, in any order.
  grid.assign_sound_set(kCell20 + 30, kCell20 + 31, set({1, 12}));
  EXPECT_EQ(c.sound_map[31 * 32 + 30], 2);
  grid.assign_sound_set(kCell20 + 29, kCell20 + 31, set({}));
  EXPECT_EQ(c.sound_map[31 * 32 + 29], kNoSoundSet);
}

TEST_F(GridTableTest, PackIndexAndClassList) {
  const std::string text =
      "[Pack7]\n4x2;1x1\n0 ff010203\ngrass\n1 80FFFFFF\nrock stray\n3\nsand\n9 1\n\tx\n4 2\nroad\n5 3\nmud\n6 4\nswamp\n7 "
      "5\nsnow\n[Short]\n2x2\n";
  const std::vector<PackIndexBlock> blocks = ParsePackIndex(text, 2048, 256, "t");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].packName, "Pack7");
  ASSERT_EQ(blocks[0].entries.size(), 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ((blocks[0].entries[i].position >> 2) & 0x3FFu, i);
  EXPECT_EQ(blocks[0].entries[0].position & 3u, 2u);
  EXPECT_EQ(blocks[0].entries[0].colour, 0xFF010203u);
  EXPECT_EQ(blocks[0].entries[1].name, "rock");
  EXPECT_EQ(blocks[0].entries[2].colour, 0xFFFFFFFFu);  // "3" alone
  EXPECT_EQ(blocks[0].entries[3].name, "");             // a name line starting below ' '
  EXPECT_EQ((blocks[0].entries[3].position >> 12) & 7u, 1u);  // 9 & 7
  struct Bad {
    const char* text;
    size_t blocks;
  } bad[] = {{"[a]\n0x2;1x1\n", 0}, {"[a]\n2x0;1x1\n", 0}, {"[a]\n64x32;1x1\n", 0}, {"[a]\n1x1;1x1\n0 1\nx\n[b]\n1x1;1x1\n0 1\ny\n", 1}};
  for (const Bad& b : bad) EXPECT_EQ(ParsePackIndex(b.text, 2048, b.blocks == 1 ? 1 : 256, "t").size(), b.blocks) << b.text;
  EXPECT_EQ(ParsePackIndex(text, 5, 256, "t")[0].entries.size(), 5u);

  const std::vector<std::string> lines =
      SplitTextureList("GRASS2/Mud/x/x\r\ngrass//LevelGround/x/x\r\n\r\nlake/water\nodd/Unknown\nov/Road/x/x/00010002FFFFzz");
  ASSERT_EQ(lines.size(), 5u);
  struct Case {
    const char* name;
    int cls;
    bool found;
  } cases[] = {{"grass", 2, true}, {"GRASS2", 3, true}, {"LAKE", 7, true}, {"odd", -1, true}, {"gras", -1, false}};
  for (const Case& c : cases) {
    TextureRecord r;
    EXPECT_EQ(FindTextureClass(lines, c.name, false, r), c.found) << c.name;
    EXPECT_EQ(r.textureClass, c.cls) << c.name;
  }
  TextureRecord ov;
  ASSERT_TRUE(FindTextureClass(lines, "ov", true, ov));
  EXPECT_EQ(ov.values[0], 1);
  EXPECT_EQ(ov.values[1], 2);
  EXPECT_EQ(ov.values[2], 0xFFFF);
  EXPECT_EQ(ov.values[3], 0);
}

TEST_F(GridTableTest, TextureRecordsSnowAndTheShadowCache) {
  Grid& grid = Build();
  TextureRecord* grass = grid.register_tile_texture("grass");
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(grass->textureClass, 2);
  EXPECT_EQ(grid.register_tile_texture("GRASS"), grass);
  TextureRecord* crack = grid.register_overlay_texture("crack");
  EXPECT_EQ(crack->values[15], 0x16);
  for (int i = grid.tile_texture_count(); i < kMaxTileTextures; ++i) ASSERT_NE(grid.register_tile_texture("t" + std::to_string(i)), nullptr);
  EXPECT_EQ(grid.register_tile_texture("one more"), nullptr);
  EXPECT_EQ(grid.register_tile_texture("grass"), grass);
  // Snow: the pack with a "_s" picture switches, the overlay pack without one stays.
  const int pack = grid.pack_texture(0), overlayPack = grid.pack_texture(1);
  ASSERT_GE(pack, 0);
  ASSERT_GE(overlayPack, 0);
  grid.set_snow_textures(1);
  EXPECT_EQ(crTGetTexture(grid.pack_texture(0))->name, "Pack0_s");
  EXPECT_EQ(crTGetTexture(grid.pack_texture(1))->name, "Over0");
  grid.set_snow_textures(5);  // already on: nothing
  EXPECT_EQ(crTGetTexture(grid.pack_texture(0))->name, "Pack0_s");
  grid.set_snow_textures(0);
  EXPECT_EQ(crTGetTexture(grid.pack_texture(0))->name, "Pack0");
  EXPECT_EQ(grid.get_shadow_texture(1, 2, 3), -1);
  EXPECT_EQ(grid.update_shadow_cache(), 0);
}

TEST_F(GridTableTest, TerrainEditsAndNameLists) {
  Isle(0, "maps\\isle0");
  for (int c = 127; c <= 130; ++c) Cluster("maps\\isle0", c, c, Land());
  Cluster("maps\\isle0", 129, 127, Land());
  Grid& grid = Build();
  for (int c = 127; c <= 130; ++c) grid.get_cluster_at(c, c)->render_mark = 5;
  grid.get_cluster_at(129, 127)->render_mark = 5;
  EXPECT_EQ(grid.refresh_area(0.0f, 0.0f, 10.0f), 0);
  EXPECT_EQ(grid.get_cluster_at(127, 127)->render_mark, 0);
  EXPECT_EQ(grid.get_cluster_at(128, 128)->render_mark, 0);
  EXPECT_EQ(grid.get_cluster_at(129, 129)->render_mark, 0);
  EXPECT_EQ(grid.get_cluster_at(129, 127)->render_mark, 0);
  EXPECT_EQ(grid.get_cluster_at(130, 130)->render_mark, 5);
  // The last tile of (127, 127) and the first of (128, 128) are asked to rebuild.
  EXPECT_NE(grid.get_cluster_at(127, 127)->tiles[63].flags & kTileHeights, 0u);
  EXPECT_NE(grid.get_cluster_at(128, 128)->tiles[0].flags & kTileHeights, 0u);
  EXPECT_NE(grid.get_cluster_at(128, 128)->tiles[9].flags & kTileHeights, 0u);
  EXPECT_EQ(grid.get_cluster_at(128, 128)->tiles[18].flags & kTileHeights, 0u);
  // A rectangle ending inside tile column 5 refreshes column 6 too.
  GridCluster& c = *grid.get_cluster_at(130, 130);
  c.refresh_rect(c.x0 + 8, c.y0, c.x0 + 42, c.y0 + 1);
  EXPECT_NE(c.tiles[6].flags & kTileHeights, 0u);
  EXPECT_EQ(c.tiles[7].flags & kTileHeights, 0u);
  EXPECT_EQ(c.tiles[0].flags & kTileHeights, 0u);
  // Names: the index in use, reuse of a released one, the list's end.
  EXPECT_EQ(c.add_texture("GRASS"), 0);
  EXPECT_EQ(c.release_texture(0), -2);  // painted in every cell
  EXPECT_EQ(c.add_texture("sand"), 2);
  EXPECT_EQ(c.release_texture(2), 0);
  EXPECT_EQ(c.find_texture("sand"), -1);
  EXPECT_EQ(c.add_texture("mud"), 2);
  EXPECT_EQ(c.get_tile_info(2)->textureClass, 3);
  EXPECT_EQ(c.release_texture(kTexIndexNone), -1);
  EXPECT_EQ(c.release_texture(300), 0);
  for (int i = c.tile_name_count; i < kMaxClusterNames; ++i) ASSERT_EQ(c.add_texture("n" + std::to_string(i)), i);
  EXPECT_EQ(c.add_texture("the 385th"), -1);
  // Overlays on one cell leave the later first.
  GridTile& t = c.tiles[0];
  t.add_overlay(datakit::OverlayEntry(0, 0, 1, 2, 7));
  t.add_overlay(datakit::OverlayEntry(0, 0, 1, 2, 9));
  EXPECT_EQ(t.remove_overlay(1, 2), 9);
  EXPECT_EQ(t.remove_overlay(1, 2), 7);
  EXPECT_EQ(t.remove_overlay(1, 2), -1);
}

TEST_F(GridTableTest, TileRenderData) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder tinted = Land();
  for (int x = 0; x < 32; ++x) {
    for (int y = 0; y < 32; ++y) tinted.Colour(x, y, 255, 40, 40);
  }
  Cluster("maps\\isle0", 20, 20, tinted);
  Cluster("maps\\isle0", 22, 20, Land(0));
  Grid& grid = Build();
  GridCluster& c = *grid.get_cluster_at(20, 20);
  ASSERT_EQ(c.render_block, nullptr);
  grid.relight_clock = 1000;
  c.tiles[9].update_render_data();
  ASSERT_NE(c.render_block, nullptr);
  EXPECT_EQ(c.tiles[9].relight_stamp, 1512u);
  EXPECT_EQ(Grid::relight_counter(), 1721u);
  EXPECT_EQ(c.tiles[9].flags & (kTileRelight | kTileHeights | kTileNormals | kTileTextures), 0u);
  // Every tile of a cluster seen first is flagged; each rebuilds when visited.
  for (int i = 0; i < 64; ++i) {
    if (i == 9) continue;
    EXPECT_EQ(c.tiles[i].flags & (kTileRelight | kTileHeights | kTileNormals | kTileTextures),
              kTileRelight | kTileHeights | kTileNormals | kTileTextures)
        << i;
  }
  c.tiles[10].update_render_data();
  EXPECT_EQ(c.tiles[10].relight_stamp, 1000u + 512u + (1721u & 255u));
  EXPECT_EQ(Grid::relight_counter(), 3442u);
  const ClusterRenderBlock& block = *c.render_block;
  const size_t v = (4 * 1 + 2) * 33 + 4 * 1 + 2;  // the middle vertex of tile 9
  EXPECT_FLOAT_EQ(block.positions[v].y, 50.0f);
  EXPECT_FLOAT_EQ(block.normals[v].y, 1.0f);
  // "grass" is the first quarter of a pack of 4 columns, and its number 1 turns it once: corner
  // set 3, (.25, .25) (.25, 0) (0, 0) (0, .25), in eighths.
  EXPECT_EQ(block.texture_codes[(4 * 1) * 32 + 4], 0x20020022u);
  const uint32_t tintedColour = block.colours[v];
  grid.set_snow_textures(1);  // rebuilds the colours of clusters with a block
  EXPECT_NE(block.colours[v], tintedColour);
  const LightColour none{-1.0f, -1.0f, -1.0f};
  const PointLight* const* noLights = nullptr;
  EXPECT_EQ(block.colours[v], LightVertexPoints(block.normals[v], block.positions[v], noLights, 0, none));
  grid.set_snow_textures(0);
  c.tiles[9].build_colours();
  EXPECT_EQ(block.colours[v], tintedColour);
  // An all-zero tile.
  GridTile& zero = grid.get_cluster_at(22, 20)->tiles[27];
  EXPECT_NE(zero.flags & kTileAllZero, 0u);
  EXPECT_EQ(zero.top_height, 0);
  EXPECT_EQ(c.tiles[27].flags & kTileAllZero, 0u);
  EXPECT_EQ(c.tiles[27].top_height, 50);
}

TEST_F(GridTableTest, TextureCornersAndCodes) {
  struct Case {
    int rotation, mirror;
    uint32_t position;
    float expected[8];
  } cases[] = {
      {0, 0, 0, {0, 1, 1, 1, 1, 0, 0, 0}},
      {1, 0, 0, {0, 0, 0, 1, 1, 1, 1, 0}},
      {0, 1, 0, {1, 1, 0, 1, 0, 0, 1, 0}},                   // the cell's mirror alone: set T[1] + 4
      {0, 0, 1u << 14, {1, 1, 0, 1, 0, 0, 1, 0}},             // the entry's mirror: T[8] + 4
      {0, 0, 3u | (5u << 2) | (2u << 5), {0.625f, 0.375f, 0.75f, 0.375f, 0.75f, 0.25f, 0.625f, 0.25f}},
      {2, 0, 1u | (1u << 2) | (1u << 3), {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const float* got = Grid::get_texture_corners(c.rotation, c.mirror, c.position);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.rotation << " " << c.mirror << " " << i;
  }
}

TEST_F(GridTableTest, RenderBlockPoolAndPassBits) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Cluster("maps\\isle0", 21, 20, Land());
  Grid& grid = Build();
  GridCluster* a = grid.get_cluster_at(20, 20);
  GridCluster* b = grid.get_cluster_at(21, 20);
  Cr().fpsRounded = 30;
  a->render_block = grid.acquire_render_block(a);
  grid.touch_render_block(a);
  EXPECT_EQ(a->render_block->use_counter, 61u);
  for (int i = 0; i < 60; ++i) grid.age_render_blocks();
  b->render_block = grid.acquire_render_block(b);
  grid.touch_render_block(b);
  EXPECT_NE(a->render_block, b->render_block);
  EXPECT_EQ(grid.render_block_count(), 2);
  grid.age_render_blocks();  // a's block reaches 0 after 61 frames
  GridCluster* sea = grid.get_cluster_at(22, 20);
  ClusterRenderBlock* taken = grid.acquire_render_block(sea);
  EXPECT_EQ(a->render_block, nullptr);
  EXPECT_EQ(taken->cluster, sea);
  EXPECT_EQ(grid.render_block_count(), 2);

  TilePassInfo pass;
  pass.pass = 0xC0000000u;
  pass.set_passable(3, 1, 1);
  EXPECT_EQ(pass.is_passable(3, 0), 1);
  EXPECT_EQ(pass.is_passable(3, 2), 0);
  pass.set_passable(9, 1, 3);
  EXPECT_EQ(pass.pass, 0xC0000000u | (1u << 3) | (1u << 29));
  pass.set_passable(3, 0, 0);
  EXPECT_EQ(pass.pass, 0xC0000000u | (1u << 29));
  Plane plane;
  plane.FromPointNormal(Vector3(0, 0, 0), Vector3(1, 0, 0));
  EXPECT_EQ(BoxInFrontOfPlane(plane, 0.0f, 0.0f, 5.0f, 0.0f, 10.0f), 1);
  EXPECT_EQ(BoxInFrontOfPlane(plane, -10.0f, 0.0f, 5.0f, 0.0f, 10.0f), 0);
  EXPECT_EQ(BoxInFrontOfPlane(plane, -5.0f, 0.0f, 5.0f, 0.0f, 10.0f), 1);  // touching counts
}

// The box test asks the plane about one corner: it answers as the eight corners asked one by one
// do, for planes of every orientation (normal parts positive, negative and zero) and boxes just
// in front, just behind and across the plane, down to the rounding of the distances.
TEST(GridTablesTest, TheBoxTestAnswersAsItsEightCornersDo) {
  const auto anyCorner = [](const Plane& p, float x, float z, float h, float low, float high) {
    for (float cx : {x - h, x + h}) {
      for (float cy : {low, high}) {
        for (float cz : {z - h, z + h}) {
          if (p.IsInFront(Vector3(cx, cy, cz))) return 1;
        }
      }
    }
    return 0;
  };
  const Vector3 normals[] = {{1, 0, 0},      {-1, 0, 0},        {0, 1, 0},          {0, -1, 0},
                             {0, 0, 1},      {0, 0, -1},        {0.6f, -0.8f, 0.0f}, {-0.3f, 0.4f, -0.866f},
                             {0.7f, 0.1f, 0.7f}, {-0.577f, -0.577f, 0.577f}};
  uint32_t seed = 12345;
  const auto next = [&seed](float span) {
    seed = seed * 1103515245u + 12345u;
    return (static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * span;
  };
  int inFront = 0, behind = 0;
  for (const Vector3& n : normals) {
    for (int k = 0; k < 400; ++k) {
      Plane plane;
      plane.FromPointNormal(Vector3(next(4000.0f), next(200.0f), next(4000.0f)), n);
      // Boxes of tile to cluster size whose nearest corner lies within a few units of the plane.
      const float h = 8.0f * static_cast<float>(4 << (k % 4));
      const float x = next(4000.0f), z = next(4000.0f), low = next(100.0f), high = low + 8.0f + next(40.0f) + 20.0f;
      const float centre = plane.Distance(Vector3(x, 0.5f * (low + high), z));
      const float reach = h * (std::abs(n.x) + std::abs(n.z)) + 0.5f * (high - low) * std::abs(n.y);
      // Moves the box along the normal so that its farthest corner lies near the plane.
      const float shift = (k % 3 == 0) ? 0.0f : -(centre + reach) + next(2.0f);
      const float sx = x + shift * n.x, sz = z + shift * n.z;
      const float sl = low + shift * n.y, sh = high + shift * n.y;
      const int expected = anyCorner(plane, sx, sz, h, sl, sh);
      (expected ? inFront : behind) += 1;
      ASSERT_EQ(BoxInFrontOfPlane(plane, sx, sz, h, sl, sh), expected)
          << "normal " << n.x << " " << n.y << " " << n.z << " case " << k;
    }
  }
  // Both answers were met many times.
  EXPECT_GT(inFront, 500);
  EXPECT_GT(behind, 500);
}

}  // namespace
}  // namespace kvz::test

namespace kvz::test {
namespace {

TEST_F(GridTableTest, DetailTextureSlots) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  datakit::TgaFileSpec spec;
  spec.width = spec.height = 8;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\tiles\\detail\\1stone.tga", spec, datakit::TgaTestPattern(8, 8, 3)));
  CurrentDisplayOptions().DetailTextures = 1;
  Grid& grid = Build();
  EXPECT_EQ(grid.get_material_mode(), 1);
  EXPECT_FLOAT_EQ(grid.get_detail_distance(), 140.0f);
  grid.set_cell_detail_texture(kCell20, kCell20, "1Stone");
  grid.set_cell_detail_texture(kCell20 + 1, kCell20, "1STONE");
  EXPECT_EQ(grid.get_cell_detail_slot(kCell20, kCell20), 0);
  EXPECT_EQ(grid.get_cell_detail_slot(kCell20 + 1, kCell20), 0);
  EXPECT_EQ(grid.detail_slot(0).count, 2);
  EXPECT_GE(grid.detail_slot(0).texture, 0);
  EXPECT_STREQ(grid.get_cell_detail_texture_name(kCell20 + 1, kCell20), "1Stone");
  // A name whose picture is missing keeps its slot without a texture.
  grid.set_cell_detail_texture(kCell20 + 2, kCell20, "2gone");
  EXPECT_EQ(grid.detail_slot(1).texture, -1);
  EXPECT_STREQ(grid.get_cell_detail_texture_name(kCell20 + 2, kCell20), "2gone");
  grid.set_cell_detail_texture(kCell20, kCell20, nullptr);
  grid.set_cell_detail_texture(kCell20 + 1, kCell20, nullptr);
  EXPECT_EQ(grid.detail_slot(0).count, -1);
  EXPECT_TRUE(grid.detail_slot(0).name.empty());
  EXPECT_EQ(grid.get_cell_detail_slot(kCell20, kCell20), kNoDetailSlot);
  // A cell of the open sea has no map: it takes no slot, and none stays taken for it.
  ASSERT_NE(grid.get_cluster_at(19, 20), nullptr);
  grid.set_cell_detail_texture(kCell20 - 5, kCell20, "1Stone");
  EXPECT_EQ(grid.get_cell_detail_slot(kCell20 - 5, kCell20), kNoDetailSlot);
  EXPECT_EQ(grid.detail_slot(0).count, -1);
  EXPECT_TRUE(grid.detail_slot(0).name.empty());
  // With every slot taken a new name leaves the cell without detail (logged once).
  for (uint32_t i = 0; i < 64; ++i) grid.set_cell_detail_texture(kCell20 + i % 32, kCell20 + 1 + i / 32, ("n" + std::to_string(i)).c_str());
  grid.set_cell_detail_texture(kCell20 + 5, kCell20 + 5, "one more");
  grid.set_cell_detail_texture(kCell20 + 6, kCell20 + 5, "and another");
  EXPECT_EQ(grid.get_cell_detail_slot(kCell20 + 5, kCell20 + 5), kNoDetailSlot);
  EXPECT_EQ(grid.get_cell_detail_slot(9000, 0), kNoDetailSlot);
  const std::string log = Logged();
  const size_t first = log.find("no free slot");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("no free slot", first + 1), std::string::npos);
}

}  // namespace
}  // namespace kvz::test
