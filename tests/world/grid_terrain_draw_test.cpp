// The terrain draw pass on the recording back end: one bind per texture pack, the quads' corner
// order and split, batches of 64 quads, the fog of a tile, the full pack table, the overlay
// layers' depth offsets, the detail textures' repeats and a pool that outgrows its first size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/tga_writer.h"
#include "render/env_light.h"
#include "render/particle_light.h"
#include "world/grid_terrain_batch.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

constexpr uint32_t kBaseFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;

class TerrainDrawTest : public WorldDrawTest {
 protected:
  // Tile set "two": packs "PackA" (grass) and "PackB" (sand) of one tile each, and an overlay
  // pack of two.
  void WriteTwoPackSet() {
    datakit::TileFolder tiles;
    tiles.packs.push_back({"PackA", 1, 1, {{"grass", 1, 0xFF208020u}}, false});
    tiles.packs.push_back({"PackB", 1, 1, {{"sand", 1, 0xFFC0C080u}}, false});
    tiles.classes = {{"grass", "LevelGround", ""}, {"sand", "Road", ""}};
    datakit::TileFolder overlays;
    overlays.packs.push_back({"Over0", 2, 1, {{"crack", 0, 0x80FF0000u}, {"flower", 1, 0xFFFFFF00u}}, false});
    overlays.classes = {{"crack", "Road", ""}, {"flower", "FieldPath", ""}};
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::TileSetFiles("two", tiles, overlays)));
  }
  // A flat land cluster of the "two" set: every cell grass but those given sand.
  static datakit::ClusterBuilder TwoPackLand() {
    datakit::ClusterBuilder b;
    b.Flat(50).TileNames({"grass", "sand"}).OverlayNames({"crack", "flower"}).AllCells(datakit::CellWord(0));
    return b;
  }
  // The two-pack land cluster (20, 20), built, with one cell of tile (0, 0) sand: cell row 1,
  // column 2, with the other diagonal.
  GridCluster* OneSandCellCluster() {
    WriteTwoPackSet();
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder b = TwoPackLand();
    b.Cell(2, 1, datakit::CellWord(1, 0, false, true));
    Cluster("maps\\isle0", 20, 20, b);
    Build("two");
    return grid_->get_cluster_at(20, 20);
  }
  // The flat land cluster (20, 20) of the default set, built.
  GridCluster* LandCluster() {
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land());
    Build();
    return grid_->get_cluster_at(20, 20);
  }
  // The eye straight above a point, high enough to see a cluster.
  void LookDown(float x, float z, float height = 900.0f) { Look({x, height, z - 1.0f}, {x, 0.0f, z}, 2048); }
  // The draws of the base pass's format.
  std::vector<Drawn> TerrainDraws(size_t from = 0) {
    std::vector<Drawn> out;
    for (Drawn& d : Draws(from)) {
      if (d.fvf == kBaseFvf) out.push_back(std::move(d));
    }
    return out;
  }
};

TEST_F(TerrainDrawTest, EachPackIsBoundOnceAndItsCellsDrawnCornerByCorner) {
  // Tile (0, 0): cell row 1, column 2 is sand with the other diagonal.
  GridTile* tile = OneSandCellCluster()->tile(0, 0);
  const float x0 = ClusterWorld(20), z0 = ClusterWorld(20);
  LookDown(x0 + 32.0f, z0 + 32.0f, 400.0f);
  OnlyVisible({tile});
  ClearLog();
  grid_->render_grid();

  const std::vector<Drawn> draws = TerrainDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(BoundAt(draws[0].callIndex, 0), grid_->pack_texture(0));
  EXPECT_EQ(BoundAt(draws[1].callIndex, 0), grid_->pack_texture(1));
  size_t binds = 0;
  for (const gfx::Call* c : Log().Find("SetTexture")) binds += c->args[0] == 0 ? 1 : 0;
  EXPECT_EQ(binds, 2u);

  // Pack A: 15 cells, the last visited (row 3, column 3) first, split along (i, j + 1)-(i + 1, j).
  ASSERT_EQ(draws[0].vertices.size(), 60u);
  const std::vector<uint16_t> split = {0, 1, 3, 1, 2, 3};
  EXPECT_EQ(std::vector<uint16_t>(draws[0].indices.begin(), draws[0].indices.begin() + 6), split);
  EXPECT_FLOAT_EQ(draws[0].vertices[0].p.x, x0 + 48.0f);
  EXPECT_FLOAT_EQ(draws[0].vertices[0].p.z, z0 + 48.0f);
  // Pack B: its one cell, corners (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j) with x by column.
  ASSERT_EQ(draws[1].vertices.size(), 4u);
  const float xs[4] = {32, 48, 48, 32}, zs[4] = {16, 16, 32, 32};
  // A pack of one tile: the whole texture. Its number 1 turns the entry once, which picks corner
  // set 3: (1, 1), (1, 0), (0, 0), (0, 1).
  const float us[4] = {1, 1, 0, 0}, vs[4] = {1, 0, 0, 1};
  const ClusterRenderBlock* block = tile->cluster->render_block;
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 4; ++k) {
    const DrawnVertex& v = draws[1].vertices[static_cast<size_t>(k)];
    EXPECT_FLOAT_EQ(v.p.x, x0 + xs[k]) << k;
    EXPECT_FLOAT_EQ(v.p.z, z0 + zs[k]) << k;
    EXPECT_FLOAT_EQ(v.p.y, 50.0f) << k;
    EXPECT_FLOAT_EQ(v.u, us[k]) << k;
    EXPECT_FLOAT_EQ(v.v, vs[k]) << k;
    EXPECT_EQ(v.specular, v.diffuse & 0xFF000000u) << k;
  }
  EXPECT_EQ(draws[1].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(TerrainDrawTest, QuadsGoOutSixtyFourToABatch) {
  WriteTwoPackSet();
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, TwoPackLand());
  Build("two");
  GridCluster* c = grid_->get_cluster_at(20, 20);
  LookDown(ClusterWorld(20) + 160.0f, ClusterWorld(20) + 32.0f);
  OnlyVisible({c->tile(0, 0), c->tile(1, 0), c->tile(2, 0), c->tile(3, 0), c->tile(4, 0)});
  ClearLog();
  grid_->render_grid();
  const std::vector<Drawn> draws = TerrainDraws();
  ASSERT_EQ(draws.size(), 2u);  // 80 cells of one pack
  EXPECT_EQ(draws[0].vertices.size(), 256u);
  EXPECT_EQ(draws[0].indices.size(), 384u);
  EXPECT_EQ(draws[1].vertices.size(), 64u);
  EXPECT_EQ(draws[1].indices.size(), 96u);
}

TEST_F(TerrainDrawTest, ATileBeyondTheViewIsFullyFoggedAndANearOneBlendsItsSamples) {
  GridCluster* c = LandCluster();
  const float x0 = ClusterWorld(20);
  Look({x0 + 32.0f, 60.0f, x0 + 32.0f}, {x0 + 300.0f, 50.0f, x0 + 32.0f}, 500);
  GridTile* near = c->tile(0, 0);
  GridTile* far = c->tile(7, 7);  // 450 grid units of world away in x and z: beyond 500
  OnlyVisible({near, far});
  grid_->compute_tile_fog(*near);
  grid_->compute_tile_fog(*far);
  const ClusterRenderBlock& block = *c->render_block;
  auto fog = [&](const GridTile& t, int r, int col) {
    return block.colours[static_cast<size_t>((4 * t.row() + r) * 33 + 4 * t.column() + col)] >> 24;
  };
  for (int r = 0; r < 5; ++r) {
    for (int col = 0; col < 5; ++col) {
      EXPECT_EQ(fog(*far, r, col), 0u) << r << "," << col;
      EXPECT_GT(fog(*near, r, col), 0u) << r << "," << col;
    }
  }
  // The odd vertices take the integer mean of their sample neighbours.
  EXPECT_EQ(fog(*near, 0, 1), (fog(*near, 0, 0) + fog(*near, 0, 2)) / 2);
  EXPECT_EQ(fog(*near, 1, 1), (fog(*near, 0, 0) + fog(*near, 0, 2) + fog(*near, 2, 0) + fog(*near, 2, 2)) / 4);
  EXPECT_EQ(fog(*near, 3, 2), (fog(*near, 2, 2) + fog(*near, 4, 2)) / 2);
  // The eye's own corner is clear.
  EXPECT_EQ(grid_->fog_factor(Vector3(x0 + 32.0f, 60.0f, x0 + 32.0f)), 255u);
}

// The fog of a still view is computed once: colours relit since, the tile's own or a neighbour's
// on the edge they share, get it back, and another eye or another visible list computes it anew.
TEST_F(TerrainDrawTest, TheFogOfAStillViewSurvivesARelightAndFollowsTheEye) {
  GridCluster* c = LandCluster();
  const float x0 = ClusterWorld(20);
  GridTile* tile = c->tile(0, 0);
  GridTile* neighbour = c->tile(1, 0);  // shares the column of vertices at x0 + 64
  const ClusterRenderBlock* block = nullptr;
  // The vertex colours of the tile, or of both.
  auto colours = [&](bool both = false) {
    std::vector<uint32_t> out;
    for (const GridTile* t : {tile, neighbour}) {
      if (t == neighbour && !both) break;
      for (int r = 0; r < 5; ++r) {
        for (int col = 0; col < 5; ++col) out.push_back(block->colours[static_cast<size_t>(terrain::TileVertex(*t, r, col))]);
      }
    }
    return out;
  };
  auto fogged = [&](const std::vector<uint32_t>& v) {
    return std::count_if(v.begin(), v.end(), [](uint32_t colour) { return (colour >> 24) != 0xFFu; });
  };
  Look({x0 + 400.0f, 80.0f, x0 + 32.0f}, {x0, 50.0f, x0 + 32.0f}, 500);
  OnlyVisible({tile});
  block = c->render_block;
  ASSERT_NE(block, nullptr);
  grid_->render_grid();
  const std::vector<uint32_t> first = colours();
  ASSERT_GT(fogged(first), 0);

  // Relit, the tile's vertices lose their fog; the next frame of the same view gives it back.
  tile->build_colours();
  ASSERT_NE(colours(), first);
  grid_->render_grid();
  EXPECT_EQ(colours(), first);
  // A neighbour outside the view relights the edge it shares with the tile.
  neighbour->build_colours();
  grid_->render_grid();
  EXPECT_EQ(colours(), first);

  // Another eye: the fog is what the tile's own computation writes there.
  Look({x0 + 250.0f, 80.0f, x0 + 32.0f}, {x0, 50.0f, x0 + 32.0f}, 500);
  grid_->render_grid();
  const std::vector<uint32_t> moved = colours();
  EXPECT_NE(moved, first);
  grid_->compute_tile_fog(*tile);
  EXPECT_EQ(colours(), moved);
  // Another list: the neighbour joins, and is fogged in the same frame.
  OnlyVisible({tile, neighbour});
  grid_->render_grid();
  const std::vector<uint32_t> both = colours(true);
  grid_->compute_tile_fog(*tile);
  grid_->compute_tile_fog(*neighbour);
  EXPECT_EQ(colours(true), both);
  // The neighbour leaves again: the tile's fog is what it was alone.
  OnlyVisible({tile});
  grid_->render_grid();
  EXPECT_EQ(colours(), moved);
}

// A still view files the cells it filed the frame before; a tile whose texture codes were rebuilt
// meanwhile (a cell turned) or whose colours were relit is drawn from its new data, as a pass that
// files every cell anew draws it.
TEST_F(TerrainDrawTest, AStillViewDrawsRebuiltTextureCodesAndColoursAsAFreshPassDoes) {
  GridCluster* c = OneSandCellCluster();
  GridTile* tile = c->tile(0, 0);
  const float x0 = ClusterWorld(20);
  Look({x0 + 300.0f, 80.0f, x0 + 32.0f}, {x0, 50.0f, x0 + 32.0f}, 500);
  OnlyVisible({tile, c->tile(1, 0)});
  // What the base pass drew: per draw its positions, colours and texture coordinates, in order.
  auto frame = [&] {
    ClearLog();
    grid_->render_grid();
    std::vector<float> out;
    for (const Drawn& d : TerrainDraws()) {
      for (const DrawnVertex& v : d.vertices) {
        out.insert(out.end(), {v.p.x, v.p.y, v.p.z, static_cast<float>(v.diffuse >> 8), static_cast<float>(v.diffuse & 0xFFu),
                               static_cast<float>(v.specular >> 24), v.u, v.v});
      }
      out.push_back(-1.0f);
    }
    return out;
  };
  const std::vector<float> first = frame();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(frame(), first);

  // The sand cell turns once more: only its texture codes are rebuilt.
  uint16_t* word = grid_->get_cell(tile->x0 / 2 + 2, tile->y0 / 2 + 1);
  ASSERT_NE(word, nullptr);
  *word = static_cast<uint16_t>((*word & ~3u) | ((*word + 1u) & 3u));
  tile->build_texture_codes();
  const std::vector<float> turned = frame();
  EXPECT_NE(turned, first);
  grid_->note_terrain_changed();  // the next pass files every cell anew
  EXPECT_EQ(frame(), turned);

  // Relit under a point light: the colours drawn are the new ones, with the fog they had.
  PointLight light;
  light.position = Vector3(x0 + 40.0f, 70.0f, x0 + 20.0f);
  light.inner_sq = 0.0f;
  light.outer_sq = 80.0f * 80.0f;
  light.falloff = 1.0f / light.outer_sq;
  light.r = 1.0f;
  light.g = 0.25f;
  tile->lights.push_back(&light);
  tile->build_colours();
  tile->lights.clear();
  const std::vector<float> relit = frame();
  EXPECT_NE(relit, turned);
  grid_->note_terrain_changed();
  EXPECT_EQ(frame(), relit);
}

TEST_F(TerrainDrawTest, AFullPackTableIsReportedAndEveryPackStillDrawn) {
  datakit::TileFolder tiles;
  std::vector<std::string> names;
  for (int p = 0; p < 256; ++p) {
    const std::string name = "t" + std::to_string(p);
    tiles.packs.push_back({"Pack" + std::to_string(p), 1, 1, {{name, 1, 0xFF808080u}}, false});
    tiles.classes.push_back({name, "LevelGround", ""});
    names.push_back(name);
  }
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::TileSetFiles("full", tiles, datakit::TileFolder{})));
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b;
  b.Flat(50).TileNames(names);
  for (int x = 0; x < 32; ++x) {
    for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord((y * 32 + x) % 256));
  }
  Cluster("maps\\isle0", 20, 20, b);
  Build("full");
  ASSERT_EQ(grid_->pack_count(), 256);
  GridCluster* c = grid_->get_cluster_at(20, 20);
  std::vector<GridTile*> all;
  for (int i = 0; i < 64; ++i) all.push_back(&c->tiles[i]);
  LookDown(ClusterWorld(20) + 256.0f, ClusterWorld(20) + 256.0f);
  OnlyVisible(all);
  ClearLog();
  grid_->render_grid();
  std::vector<int> bound;
  for (const Drawn& d : TerrainDraws()) bound.push_back(BoundAt(d.callIndex, 0));
  std::sort(bound.begin(), bound.end());
  bound.erase(std::unique(bound.begin(), bound.end()), bound.end());
  EXPECT_EQ(bound.size(), 256u);
  Logged();  // closes the channels
  ASSERT_TRUE(dir_.Exists("logs/fatal.log"));
  EXPECT_NE(dir_.Read("logs/fatal.log").find("Grid::render_grid: too many texture packs 256/256\n"), std::string::npos);
}

TEST_F(TerrainDrawTest, OverlaysStackInLayersEachNearerTheEye) {
  WriteTwoPackSet();
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = TwoPackLand();
  // Three items on cell (1, 2) of tile (0, 0), the middle one naming no entry; one on (0, 0).
  b.Overlay(datakit::OverlayEntry(0, 0, 1, 2, 0));
  b.Overlay(datakit::OverlayEntry(0, 0, 1, 2, 7));
  b.Overlay(datakit::OverlayEntry(0, 0, 1, 2, 1));
  b.Overlay(datakit::OverlayEntry(0, 0, 0, 0, 1));
  Cluster("maps\\isle0", 20, 20, b);
  Build("two");
  GridTile* tile = grid_->get_cluster_at(20, 20)->tile(0, 0);
  LookDown(ClusterWorld(20) + 32.0f, ClusterWorld(20) + 32.0f, 400.0f);
  OnlyVisible({tile});
  ClearLog();
  grid_->render_grid();
  const std::vector<Drawn> draws = TerrainDraws();
  // The base pass (one pack), then layer 0 (two cells in one batch) and layer 2.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].vertices.size(), 8u);
  EXPECT_EQ(draws[2].vertices.size(), 4u);
  EXPECT_NEAR(NearAt(draws[0].callIndex), 2.0f, 1e-4f);
  EXPECT_NEAR(NearAt(draws[1].callIndex), 2.0f + 0.045f, 1e-4f);
  EXPECT_NEAR(NearAt(draws[2].callIndex), 2.0f + 0.039f, 1e-4f);
  // The projection is whole again afterwards.
  EXPECT_NEAR(-Cr().matrices[kCrSlotProjection].m[3][2] / Cr().matrices[kCrSlotProjection].m[2][2], 2.0f, 1e-4f);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaTestEnable), 0u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsFogEnable), 0u);
}

TEST_F(TerrainDrawTest, DetailNamesBeginningWithOneRepeatTwiceOrOnceWhenBumpMapped) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  // The detail texture and its height map.
  datakit::TgaFileSpec spec;
  spec.width = spec.height = 8;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\tiles\\detail\\1rock.tga", spec, datakit::TgaTestPattern(8, 8, 3)));
  ASSERT_TRUE(
      datakit::WriteTga(dir_.path(), "data\\tiles\\detail\\1rock_embm.tga", spec, datakit::TgaTestPattern(8, 8, 3)));
  Build();
  GridCluster* c = grid_->get_cluster_at(20, 20);
  const uint32_t cx = 20 * 32 + 1, cy = 20 * 32 + 1;  // cell (1, 1) of tile (0, 0)
  const float x0 = ClusterWorld(20);
  GetEnvironmentLight().sunDirection = Vector3(0.6f, 0.8f, 0.0f);

  for (int mode : {1, 2}) {
    grid_->set_detail_mode(mode);
    grid_->set_cell_detail_texture(cx, cy, "1rock");
    ASSERT_GE(grid_->detail_slot(0).texture, 0) << mode;
    Look({x0 + 24.0f, 80.0f, x0 + 10.0f}, {x0 + 24.0f, 50.0f, x0 + 24.0f}, 2048);
    OnlyVisible({c->tile(0, 0)});
    ClearLog();
    grid_->render_grid();
    const uint32_t fvf = mode == 1 ? gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1
                                   : gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2;
    std::vector<Drawn> detail;
    for (Drawn& d : Draws()) {
      if (d.fvf == fvf) detail.push_back(std::move(d));
    }
    ASSERT_EQ(detail.size(), 1u) << mode;
    ASSERT_EQ(detail[0].vertices.size(), 4u);
    const float r = mode == 1 ? 2.0f : 1.0f;
    const float us[4] = {0, r, r, 0}, vs[4] = {0, 0, r, r};
    for (int k = 0; k < 4; ++k) {
      const DrawnVertex& v = detail[0].vertices[static_cast<size_t>(k)];
      EXPECT_FLOAT_EQ(v.u, us[k]) << mode << " " << k;
      EXPECT_FLOAT_EQ(v.v, vs[k]) << mode << " " << k;
      EXPECT_EQ(v.diffuse & 0x00FFFFFFu, 0x808080u);
      EXPECT_GT(v.diffuse >> 24, 0u);
      if (mode == 2) {
        EXPECT_FLOAT_EQ(v.u1, 0.5f - 0.6f);
        EXPECT_FLOAT_EQ(v.v1, 0.5f);
      }
    }
    // Corner 2 of cell (1, 1) is the tile's centre, one of its fade samples: 255 at the eye, 0
    // at 140 units.
    const DrawnVertex& centre = detail[0].vertices[2];
    const float d = std::sqrt(Vector3::LengthSq(centre.p - Cr().eye));
    EXPECT_EQ(centre.diffuse >> 24, static_cast<uint32_t>(255 - static_cast<int>(d * (255.0f / 140.0f))));
    EXPECT_EQ(BoundAt(detail[0].callIndex, mode == 1 ? 0 : 1), grid_->detail_slot(0).texture);
    EXPECT_EQ(DeviceRenderState(gfx::kRsSrcBlend), gfx::kBlendDestColor);
    EXPECT_EQ(DeviceRenderState(gfx::kRsDestBlend), gfx::kBlendSrcColor);
  }
  // A vertex 140 away gets nothing, one at the eye everything.
  EXPECT_EQ(grid_->get_vertex_detail_alpha(Cr().eye + Vector3(140.0f, 0.0f, 0.0f)), 0);
  EXPECT_EQ(grid_->get_vertex_detail_alpha(Cr().eye), 255);
}

// A long view over land with an overlay on every cell needs more bucket entries than the pool's
// first 65,536 (one per overlay item): the pool grows and every cell is drawn, under the base
// pass and in the overlay layer.
TEST_F(TerrainDrawTest, ThePoolGrowsWhenAViewNeedsMoreThanItsFirstSize) {
  WriteTwoPackSet();
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = TwoPackLand();
  for (int tile = 0; tile < 64; ++tile) {
    for (int cell = 0; cell < 16; ++cell) b.Overlay(datakit::OverlayEntry(tile % 8, tile / 8, cell % 4, cell / 4, 1));
  }
  for (int cx = 20; cx < 29; ++cx) {
    for (int cy = 20; cy < 29; ++cy) Cluster("maps\\isle0", cx, cy, b);
  }
  Build("two");
  const float centre = ClusterWorld(20) + 9 * 256.0f;
  Look({centre, 2600.0f, centre - 1.0f}, {centre, 0.0f, centre}, 4000);
  grid_->collect_visible();
  const size_t tiles = VisibleTiles().size();
  ASSERT_GT(tiles * 16, 65536u);
  ClearLog();
  grid_->render_grid();
  EXPECT_GE(grid_->cell_pool_size(), tiles * 16);
  size_t quads = 0;
  for (const Drawn& d : TerrainDraws()) quads += d.indices.size() / 6;
  EXPECT_EQ(quads, 2 * tiles * 16);
}

// The cells of a pack come out in reverse visiting order across the visible tiles (the last
// tile's last cell first), each with its own split, whichever tiles share the pack.
TEST_F(TerrainDrawTest, EachPacksCellsComeInReverseVisitingOrderAcrossTiles) {
  WriteTwoPackSet();
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = TwoPackLand();
  struct SandCell {
    int x, y;
    bool diagonal;
  };
  const SandCell sand[] = {{2, 1, false}, {4, 0, false}, {7, 2, true}, {1, 5, true}, {9, 1, false}, {11, 1, true}};
  for (const SandCell& c : sand) b.Cell(c.x, c.y, datakit::CellWord(1, 0, false, c.diagonal));
  // Cells whose texture index the cluster does not name are not drawn: one among grass, one
  // between two sand cells.
  const SandCell unnamed[] = {{5, 3, false}, {10, 1, false}};
  for (const SandCell& c : unnamed) b.Cell(c.x, c.y, datakit::CellWord(7));
  Cluster("maps\\isle0", 20, 20, b);
  Build("two");
  GridCluster* cluster = grid_->get_cluster_at(20, 20);
  const float x0 = ClusterWorld(20), z0 = ClusterWorld(20);
  LookDown(x0 + 64.0f, z0 + 64.0f, 600.0f);
  // Tiles of both packs, one of grass alone (1, 1), and one of sand and grass around an unnamed
  // cell (2, 0).
  const std::vector<GridTile*> order = {cluster->tile(1, 0), cluster->tile(0, 0), cluster->tile(0, 1),
                                        cluster->tile(1, 1), cluster->tile(2, 0)};
  OnlyVisible(order);
  ClearLog();
  grid_->render_grid();

  // Per pack, the corner (i, j) of each cell and its split, in visiting order, then reversed.
  struct Cell {
    float x, z;
    bool diagonal;
    uint32_t code;  // the cell's texture code, each corner's u and v in eighths
  };
  std::vector<Cell> expected[2];
  for (const GridTile* t : order) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const int x = static_cast<int>(t->column()) * 4 + j, y = static_cast<int>(t->row()) * 4 + i;
        const SandCell* s = std::find_if(std::begin(sand), std::end(sand),
                                         [&](const SandCell& c) { return c.x == x && c.y == y; });
        const bool isSand = s != std::end(sand);
        if (std::any_of(std::begin(unnamed), std::end(unnamed), [&](const SandCell& c) { return c.x == x && c.y == y; })) {
          continue;
        }
        const uint32_t code = t->cluster->render_block->texture_codes[static_cast<size_t>(y * 32 + x)];
        expected[isSand ? 1 : 0].push_back({x0 + 16.0f * x, z0 + 16.0f * y, isSand && s->diagonal, code});
      }
    }
  }
  // A pack's batches of up to 64 quads joined, their indices counted from the pack's first vertex.
  const std::vector<Drawn> draws = TerrainDraws();
  Drawn joined[2];
  int last = 0;
  for (const Drawn& d : draws) {
    const int pack = BoundAt(d.callIndex, 0) == grid_->pack_texture(1) ? 1 : 0;
    EXPECT_EQ(BoundAt(d.callIndex, 0), grid_->pack_texture(pack));
    EXPECT_GE(pack, last);  // every batch of pack 0 before pack 1's
    last = pack;
    const auto base = static_cast<uint16_t>(joined[pack].vertices.size());
    joined[pack].vertices.insert(joined[pack].vertices.end(), d.vertices.begin(), d.vertices.end());
    for (const uint16_t i : d.indices) joined[pack].indices.push_back(static_cast<uint16_t>(base + i));
  }
  EXPECT_EQ(draws.size(), 3u);  // 72 quads of pack 0 in two batches
  for (int pack = 0; pack < 2; ++pack) {
    std::reverse(expected[pack].begin(), expected[pack].end());
    const Drawn& d = joined[pack];
    ASSERT_EQ(d.vertices.size(), 4 * expected[pack].size()) << pack;
    for (size_t k = 0; k < expected[pack].size(); ++k) {
      const Cell& c = expected[pack][k];
      EXPECT_FLOAT_EQ(d.vertices[4 * k].p.x, c.x) << pack << " " << k;
      EXPECT_FLOAT_EQ(d.vertices[4 * k].p.z, c.z) << pack << " " << k;
      for (uint32_t corner = 0; corner < 4; ++corner) {
        const DrawnVertex& v = d.vertices[4 * k + corner];
        EXPECT_EQ(v.u, static_cast<float>((c.code >> (4 * corner)) & 15u) / 8.0f) << pack << " " << k << " " << corner;
        EXPECT_EQ(v.v, static_cast<float>((c.code >> (16 + 4 * corner)) & 15u) / 8.0f) << pack << " " << k << " " << corner;
        EXPECT_EQ(v.specular, v.diffuse & 0xFF000000u) << pack << " " << k << " " << corner;
      }
      const uint16_t v = static_cast<uint16_t>(4 * k);
      const std::vector<uint16_t> split =
          c.diagonal ? std::vector<uint16_t>{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), v,
                                             static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)}
                     : std::vector<uint16_t>{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 3),
                                             static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                             static_cast<uint16_t>(v + 3)};
      EXPECT_EQ(std::vector<uint16_t>(d.indices.begin() + 6 * static_cast<long>(k),
                                      d.indices.begin() + 6 * static_cast<long>(k) + 6),
                split)
          << pack << " " << k;
    }
  }
  // Drawn again from the still view, the kept cells give the same quads.
  ClearLog();
  grid_->render_grid();
  const std::vector<Drawn> again = TerrainDraws();
  ASSERT_EQ(again.size(), draws.size());
  for (size_t k = 0; k < draws.size(); ++k) {
    EXPECT_EQ(again[k].indices, draws[k].indices);
    ASSERT_EQ(again[k].vertices.size(), draws[k].vertices.size());
    for (size_t v = 0; v < draws[k].vertices.size(); ++v) {
      EXPECT_EQ(again[k].vertices[v].p.x, draws[k].vertices[v].p.x);
      EXPECT_EQ(again[k].vertices[v].p.z, draws[k].vertices[v].p.z);
      EXPECT_EQ(again[k].vertices[v].diffuse, draws[k].vertices[v].diffuse);
    }
  }
}

// A tile's fog samples, worked out four at a time, are each point's own fog factor: from eyes
// moved in small steps across the tile and the view distance, so that the samples cross many of
// the fog table's steps and the view's edge; a tile whose corners are all fogged is fogged whole.
TEST_F(TerrainDrawTest, ATilesFogSamplesAreEachPointsOwnFogFactor) {
  GridCluster* c = LandCluster();
  const float x0 = ClusterWorld(20);
  const std::vector<GridTile*> tiles = {c->tile(0, 0), c->tile(3, 2), c->tile(7, 7)};
  OnlyVisible(tiles);
  ASSERT_NE(c->render_block, nullptr);
  const ClusterRenderBlock& block = *c->render_block;
  const auto lit = block.colours;
  constexpr int kSamples[9][2] = {{0, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 2}, {2, 0}, {2, 4}, {4, 2}, {2, 2}};
  int whole = 0, blended = 0;
  for (float dx = -250.0f; dx < 750.0f; dx += 0.731f) {
    Look({x0 + dx, 90.0f + 0.01f * dx, x0 + 100.0f}, {x0 + dx + 50.0f, 50.0f, x0 + 140.0f}, 400);
    for (GridTile* t : tiles) {
      grid_->compute_tile_fog(*t);
      auto vertex = [&](int r, int col) { return static_cast<size_t>(terrain::TileVertex(*t, r, col)); };
      uint32_t corners = 0;
      for (int k = 0; k < 4; ++k) corners |= grid_->fog_factor(block.positions[vertex(kSamples[k][0], kSamples[k][1])]);
      if (corners == 0) {
        ++whole;
        for (int r = 0; r < 5; ++r) {
          for (int col = 0; col < 5; ++col) ASSERT_EQ(block.colours[vertex(r, col)] >> 24, 0u) << dx << " " << r << "," << col;
        }
        continue;
      }
      ++blended;
      for (const auto& s : kSamples) {
        const size_t v = vertex(s[0], s[1]);
        ASSERT_EQ(block.colours[v] >> 24, grid_->fog_factor(block.positions[v])) << dx << " " << s[0] << "," << s[1];
        ASSERT_EQ(block.fog[v], grid_->fog_factor(block.positions[v])) << dx << " " << s[0] << "," << s[1];
      }
      // The places between the samples take their integer means, the colours keep their low bytes.
      uint32_t expected[5][5] = {};
      terrain::FillTileGrid([&](int r, int col) { return grid_->fog_factor(block.positions[vertex(r, col)]); }, expected);
      for (int r = 0; r < 5; ++r) {
        for (int col = 0; col < 5; ++col) {
          ASSERT_EQ(block.colours[vertex(r, col)] >> 24, expected[r][col]) << dx << " " << r << "," << col;
          ASSERT_EQ(block.fog[vertex(r, col)], expected[r][col]) << dx << " " << r << "," << col;
          ASSERT_EQ(block.colours[vertex(r, col)] & 0x00FFFFFFu, lit[vertex(r, col)] & 0x00FFFFFFu) << r << "," << col;
        }
      }
    }
  }
  EXPECT_GT(whole, 100);
  EXPECT_GT(blended, 100);
}

// A moving view files each tile's cells by the runs the tile kept from an earlier pass, and draws
// what a pass that files every cell anew draws: tiles of one, two and six packs, a tile whose
// heights changed, and a tile whose cell took another texture and diagonal (its texture codes
// rebuilt, nothing else told).
TEST_F(TerrainDrawTest, AMovingViewDrawsEachTilesKeptCellsAsAFreshPassDoes) {
  datakit::TileFolder tiles;
  const char* names[6] = {"t0", "t1", "t2", "t3", "t4", "t5"};
  for (int k = 0; k < 6; ++k) {
    tiles.packs.push_back({"Pack" + std::to_string(k), 1, 1, {{names[k], 1, 0xFF102030u + 0x00101010u * static_cast<uint32_t>(k)}}, false});
    tiles.classes.push_back({names[k], "LevelGround", ""});
  }
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::TileSetFiles("six", tiles, datakit::TileFolder{})));
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b;
  b.Flat(50).TileNames({"t0", "t1", "t2", "t3", "t4", "t5"}).AllCells(datakit::CellWord(0));
  for (int k = 0; k < 16; ++k) b.Cell(k % 4, k / 4, datakit::CellWord(k % 6, 0, false, k % 3 == 0));  // tile (0, 0): six packs
  b.Cell(5, 2, datakit::CellWord(3, 0, false, true));                                                   // tile (1, 0): two
  Cluster("maps\\isle0", 20, 20, b);
  Build("six");
  GridCluster* c = grid_->get_cluster_at(20, 20);
  ASSERT_NE(c, nullptr);
  const float x0 = ClusterWorld(20);
  OnlyVisible({c->tile(0, 0), c->tile(1, 0), c->tile(2, 0), c->tile(0, 1)});
  auto frame = [&] {
    ClearLog();
    grid_->render_grid();
    std::vector<float> out;
    for (const Drawn& d : TerrainDraws()) {
      out.push_back(static_cast<float>(BoundAt(d.callIndex, 0)));
      for (const DrawnVertex& v : d.vertices) {
        out.insert(out.end(), {v.p.x, v.p.y, v.p.z, static_cast<float>(v.diffuse >> 8), static_cast<float>(v.specular >> 24), v.u, v.v});
      }
      for (const uint16_t i : d.indices) out.push_back(static_cast<float>(i));
    }
    return out;
  };
  std::vector<float> before;
  for (int step = 0; step < 8; ++step) {
    if (step == 5) {
      // A cell of the two-pack tile takes the six-pack tile's texture 5 with the other diagonal.
      uint16_t* word = grid_->get_cell(c->tile(1, 0)->x0 / 2 + 1, c->tile(1, 0)->y0 / 2 + 3);
      ASSERT_NE(word, nullptr);
      *word = datakit::CellWord(5, 0, false, true);
      c->tile(1, 0)->build_texture_codes();
    }
    if (step == 3) {
      // A hill rises under the six-pack tile: its heights and positions are rebuilt, while the
      // runs the tiles kept stay theirs.
      GridTile* t = c->tile(0, 0);
      uint8_t* height = grid_->get_height_ref(t->x0 + 3, t->y0 + 4);
      ASSERT_NE(height, nullptr);
      *height = 90;
      t->request_height_update();
      t->update_heights();
    }
    Look({x0 + 300.0f + 3.0f * static_cast<float>(step), 80.0f, x0 + 32.0f}, {x0, 50.0f, x0 + 32.0f}, 500);
    const std::vector<float> moved = frame();
    ASSERT_FALSE(moved.empty());
    if (step == 5) {
      EXPECT_NE(moved, before);
    }
    grid_->note_terrain_changed();  // the next pass files every cell anew
    EXPECT_EQ(frame(), moved) << step;
    before = moved;
  }
}

}  // namespace
}  // namespace kvz::test
