// The land move range on a generated map read through the real world grid: the terrain classes
// under the weather, and the straight run of a full budget on road.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/renderer.h"
#include "units/land_unit.h"
#include "units/move_grid.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

class LandGridTest : public GridTest {
 protected:
  LandGridTest() { tank_.movementKind = static_cast<int>(MoveKind::Chain); }
  void TearDown() override {
    ResetMoveGrids();
    GridTest::TearDown();
  }
  // Cluster (128, 128) covers world 0..511 on both axes at height 50: road, with one grass cell
  // (terrain cell (18, 18), world 288..303) in it when asked.
  void RoadMap(bool grassCell) {
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder b;
    b.Flat(50).TileNames({"road", "grass"}).AllCells(datakit::CellWord(0));
    if (grassCell) b.Cell(18, 18, datakit::CellWord(1));
    Cluster("maps\\isle0", 128, 128, b);
    Build();
  }
  // A tracked tank on the shared move buffers.
  void MakeTank(LandUnit& unit) {
    unit.unitTemplate = &tank_;
    unit.UseSharedMoveBuffers();
  }

  UnitTemplate tank_;
};

struct Rgba {
  uint32_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// One texel of level 0 read back through the texture's channel masks.
Rgba TexelAt(int texture, int x, int y) {
  const CrTexture& t = *crTGetTexture(texture);
  const uint32_t texel = LevelTexels(t, 0)[static_cast<size_t>(y) * t.width + static_cast<size_t>(x)];
  auto channel = [texel](uint32_t mask) {
    const int32_t shift = crChannelShift(mask);
    return shift > 0 ? (texel & mask) >> shift : (texel & mask) << -shift;
  };
  return {channel(t.format.MaskR()), channel(t.format.MaskG()), channel(t.format.MaskB()), channel(t.format.MaskA())};
}

TEST_F(LandGridTest, MoveGridReadsGroundTypesThroughTheWeather) {
  RoadMap(true);
  LandUnit unit;
  MakeTank(unit);
  EntityState& s = *unit.state;
  s.position[0] = 258;  // the grid's corner is at 107: cell c covers world 107 + 3c
  s.position[2] = 258;
  s.actionPoints = 200;
  s.energy = 200;
  s.actionPointsPerMove = 1;
  s.energyPerMove = 1;

  struct Case {
    int weather;
    int grassClass;
  };
  for (const Case& c : {Case{0, 2}, Case{2, 3}, Case{3, 5}}) {
    GetGameState().weatherType = c.weather;
    unit.ComputeMoveRange();
    const MoveBufferSet& buffers = unit.MoveBuffers();
    EXPECT_EQ(buffers.TerrainClass(62, 62), c.grassClass) << c.weather;
    EXPECT_EQ(buffers.TerrainClass(59, 62), 0) << c.weather;  // world 284: road
    EXPECT_EQ(buffers.SlopeClass(62, 62), 0) << c.weather;
    // The row of the unit is road all the way: 44 cells with 30 tenths left, not 45.
    EXPECT_EQ(buffers.Cell(kMoveGridCentre + 44, kMoveGridCentre).ap_reach[0], 30) << c.weather;
    const MoveGridCell& beyond = buffers.Cell(kMoveGridCentre + 45, kMoveGridCentre);
    EXPECT_EQ(*std::max_element(beyond.ap_reach, beyond.ap_reach + kMoveDirections), 0) << c.weather;
  }
}

TEST_F(LandGridTest, LocalGridHoldsTheGroundAsItLiesAndTheOwnCellsAxes) {
  RoadMap(true);
  LandUnit unit;
  MakeTank(unit);
  unit.state->position[0] = 258;  // the window's corner is at 212: cell c covers world 212 + 3c
  unit.state->position[2] = 258;
  unit.state->arcWord = 0;
  GetGameState().weatherType = 2;  // rain changes no class of the local grid
  unit.PrepareLocalMoveGrid();
  const MoveBufferSet& buffers = unit.MoveBuffers();
  EXPECT_EQ(buffers.TerrainClass(27, 27), 2);  // world 293: grass
  EXPECT_EQ(buffers.TerrainClass(25, 27), 0);  // world 287: road
  EXPECT_EQ(unit.state->arcWord, kAllAxes);
  EXPECT_EQ(buffers.Cell(15, 15).ap_reach[0], 0);  // no points are filled
}

TEST_F(LandGridTest, ExitsAreFreeOnRoadAtTheReferenceHeightAndBlockedFarAboveIt) {
  RoadMap(false);
  UnitTemplate& tank = tank_;
  SetFootprint(&tank, 9, 9, 9, 9, 4);
  LandUnit searcher;
  EXPECT_FLOAT_EQ(searcher.min_ap_fraction, 0.1f);
  struct Case {
    float referenceHeight;
    uint32_t exits;
  };
  // The ground stands at height 50: more than 20 above the reference is no place to stand.
  for (const Case& c : {Case{50.0f, 0xF}, Case{30.5f, 0xF}, Case{29.5f, 0}}) {
    ExitGrid& grid = GetExitGrid();
    for (uint32_t& cell : grid.cells) cell |= ExitGrid::kExitBits;
    // The grid of 71 cells 3 apart around (258, 258) lies inside the cluster.
    searcher.ComputeExits(258, 258, &tank, c.referenceHeight);
    EXPECT_EQ(grid.exits(ExitGrid::kCentre, ExitGrid::kCentre), c.exits) << c.referenceHeight;
    EXPECT_EQ(grid.exits(0, 0), c.exits) << c.referenceHeight;
    EXPECT_EQ(grid.exits(70, 3), c.exits) << c.referenceHeight;
    EXPECT_EQ(grid.groundType(ExitGrid::kCentre, ExitGrid::kCentre), 0u) << c.referenceHeight;
  }
}

TEST_F(LandGridTest, DrawMoveRangePaintsReachedAndRefusedCells) {
  LandUnit unit;
  MakeTank(unit);
  // Painted by hand: one cell reached, one refused for the points held back, one refused for a
  // missing axis.
  MoveBufferSet& buffers = unit.MoveBuffers();
  buffers.Cell(60, 50).ap_reach[3] = 500;
  buffers.Cell(60, 50).energy_reach[3] = 500;
  buffers.Cell(61, 50).SetMark(0, kMoveMarkReserve);
  buffers.Cell(62, 50).SetMark(5, kMoveMarkNoAxis);
  const int texture = crTCreate(128, 128, 32, 1, kCrKindAlpha, 0, 1, -1);
  ASSERT_GE(texture, 0);
  unit.DrawMoveRange(texture);
  // Cell (c, r) is pixel (c + 1, 101 - r); without a cost per attack every reached cell is dark
  // blue.
  EXPECT_EQ(TexelAt(texture, 61, 51), (Rgba{0, 0, 100, 56}));
  EXPECT_EQ(TexelAt(texture, 62, 51), (Rgba{0, 144, 0, 56}));
  EXPECT_EQ(TexelAt(texture, 63, 51), (Rgba{144, 0, 0, 56}));
  EXPECT_EQ(TexelAt(texture, 64, 51), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(TexelAt(texture, 61, 50), (Rgba{0, 0, 0, 0}));
  // The texture is left unlocked; an index without a texture paints nothing.
  EXPECT_EQ(crTLock(texture), 0);
  EXPECT_EQ(crTUnlock(texture), 0);
  unit.DrawMoveRange(texture + 1);
  unit.DrawMoveRange(4096);
}

}  // namespace
}  // namespace kvz::test
