// The computer player's three-step fill of a unit's move grid: the states it passes through,
// the terrain of the first run, and which of the things standing in the window block cells, seen
// with the eyes of the unit's owner and his allies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entities/entity_state.h"
#include "support/log_capture.h"
#include "support/rt_driver.h"
#include "units/air_unit.h"
#include "units/land_unit.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

constexpr uint32_t kOwnerTeam = 1u << 2;  // the unit's owner, player 2, alone in his team
constexpr uint32_t kLocalTeam = 1u << 1;  // whoever sits at this screen, player 1

class RtFillTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    tank_.movementKind = static_cast<int>(MoveKind::Chain);
    Footprint(EntityWorld::Template("enemy", "UnitNashorn", kCategoryUnit), 9, 9, 9, 9, 4);  // 3 cells a side
    Footprint(EntityWorld::Template("jet", "UnitCrux", kCategoryUnit), 9, 9, 9, 9, 4);
    Footprint(&tank_, 9, 9, 9, 9, 4);
    // Cluster (128, 128): world 0..511 of road at height 50, grass under world 288..303.
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder b;
    b.Flat(50).TileNames({"road", "grass"}).AllCells(datakit::CellWord(0));
    b.Cell(18, 18, datakit::CellWord(1));
    Cluster("maps\\isle0", 128, 128, b);
    Build();
    GetGameState().Player(2)->teamMask = static_cast<int32_t>(kOwnerTeam);
    GetGameState().Player(1)->teamMask = static_cast<int32_t>(kLocalTeam);
    GetGameState().localPlayer = 1;
    unit_.unitTemplate = &tank_;
    unit_.state->owner = 2;
    // The window's corner is at 107: cell c covers world 107 + 3c.
    unit_.state->position[0] = 258;
    unit_.state->position[2] = 258;
    unit_.UseSharedMoveBuffers();
  }
  void TearDown() override {
    ResetMoveGrids();
    GridTest::TearDown();
  }

  // An enemy of player 5 standing on the tile under it, seen by the owner's team.
  Entity* Enemy(const char* name, int x, int z) {
    Entity* e = EntityWorld::Spawn(name, 5, x, z);
    EXPECT_NE(e, nullptr);
    e->state->position[0] = x;
    e->state->position[2] = z;
    e->state->seenMask = kOwnerTeam;
    uint32_t gx = 0, gz = 0;
    Grid::world_to_grid_int(x, z, gx, gz);
    GridTile* tile = grid_->get_tile(gx, gz);
    EXPECT_NE(tile, nullptr);
    if (tile != nullptr && tile->find_entity(e) < 0) tile->add_entity(e);
    return e;
  }
  // Moves an entity from the tiles to the grid's list of free entities (aircraft and ships).
  void Free(Entity* e) {
    uint32_t gx = 0, gz = 0;
    Grid::world_to_grid_int(e->state->position[0], e->state->position[2], gx, gz);
    GridTile* tile = grid_->get_tile(gx, gz);
    if (tile->find_entity(e) >= 0) tile->remove_entity(e);
    e->state->SetGridMode(1);
    grid_->register_entity(e);
  }
  bool Blocked(int c, int r) { return unit_.MoveBuffers().SlopeClass(c, r) == 4; }
  std::vector<int32_t> Fill() { return RunRangeSearchStates(unit_, 69); }

  UnitTemplate tank_;
  LandUnit unit_;
};

TEST_F(RtFillTest, TheFillTakesThreeStepsAndHandsOnToTheRangeSearch) {
  test::LogCapture log;
  EXPECT_EQ(unit_.RTFRFillStart(), 70);
  ASSERT_NE(unit_.rt_work, nullptr);
  EXPECT_EQ(unit_.rt_work->origin_x, 258 - 151 + 65536);
  EXPECT_EQ(unit_.rt_work->origin_z, 258 - 151 + 65536);
  EXPECT_EQ(unit_.rt_work->phase, 0u);
  Enemy("enemy", 300, 300);
  EXPECT_EQ(unit_.RTFillRun1(), 70);
  EXPECT_EQ(unit_.rt_work->phase, kRTFillTerrainDone);
  EXPECT_EQ(unit_.rt_work->id_count, 0u);
  // The first run read the terrain: grass under world 293, road beside it, nothing blocked yet.
  EXPECT_EQ(unit_.MoveBuffers().TerrainClass(62, 62), 2);
  EXPECT_EQ(unit_.MoveBuffers().TerrainClass(59, 62), 0);
  EXPECT_FALSE(Blocked(64, 64));
  EXPECT_EQ(unit_.RTFillRun1(), 71);
  EXPECT_EQ(unit_.rt_work->id_count, 1u);
  EXPECT_EQ(unit_.RTFRFillRun2(), 66);
  EXPECT_EQ(unit_.rt_work, nullptr);
  EXPECT_TRUE(Blocked(64, 64));
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\tRTFRFillStart ( "), std::string::npos) << tai;
  EXPECT_NE(tai.find("\tRTFillRun1 ( "), std::string::npos) << tai;
  EXPECT_NE(tai.find("\tFRFill run1 end ( "), std::string::npos) << tai;
  // Driven as the work-state machine does: 69, 70, 70, 71, then the range search's first run,
  // which without a search under way ends it.
  EXPECT_EQ(Fill(), (std::vector<int32_t>{69, 70, 70, 71, 66, 68}));
}

TEST_F(RtFillTest, AnEnemyBlocksTheCellsUnderItsFootprintOnlyWhenTheOwnersTeamKnowsOfIt) {
  Entity* enemy = Enemy("enemy", 300, 300);  // world 296..304: cells 63..65
  struct Case {
    uint32_t seen, heard, radar, jammed;
    bool blocks;
  };
  const Case cases[] = {
      {kOwnerTeam, 0, 0, 0, true},           {0, kOwnerTeam, 0, 0, true},
      {0, 0, kOwnerTeam, 0, true},           {0, 0, kOwnerTeam, kOwnerTeam, false},
      {kLocalTeam, kLocalTeam, 0, 0, false}, {0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    enemy->state->seenMask = c.seen;
    enemy->state->heardMask = c.heard;
    enemy->state->radarMask = c.radar;
    enemy->state->jammedMask = c.jammed;
    Fill();
    for (int cell = 63; cell <= 65; ++cell) EXPECT_EQ(Blocked(cell, 64), c.blocks) << c.seen << " " << cell;
    EXPECT_FALSE(Blocked(62, 64));
    EXPECT_FALSE(Blocked(66, 64));
  }
}

TEST_F(RtFillTest, AnAircraftBlocksOnlyWhenLanded) {
  auto* jet = dynamic_cast<AirUnit*>(Enemy("jet", 300, 240));  // world 236..244: rows 43..45
  ASSERT_NE(jet, nullptr);
  Free(jet);
  for (const uint8_t status : {kAirAirborne, kAirLanded}) {
    jet->air_status = status;
    Fill();
    EXPECT_EQ(Blocked(64, 44), status == kAirLanded) << int{status};
  }
}

TEST_F(RtFillTest, WhatWentBetweenCollectionAndStampingAndTheUnitItselfBlockNothing) {
  Entity* enemy = Enemy("enemy", 300, 300);
  unit_.RTFRFillStart();
  unit_.RTFillRun1();
  unit_.RTFillRun1();
  enemy->state->destructionTime = 0.5f;
  unit_.RTFRFillRun2();
  EXPECT_FALSE(Blocked(64, 64));
  // The unit stands on its own tile with its own footprint: its cells stay free.
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(258, 258, gx, gz);
  grid_->get_tile(gx, gz)->add_entity(&unit_);
  unit_.state->seenMask = kOwnerTeam;
  Fill();
  EXPECT_FALSE(Blocked(kMoveGridCentre, kMoveGridCentre));
  grid_->get_tile(gx, gz)->remove_entity(&unit_);
}

TEST_F(RtFillTest, AFootprintOverTheWindowsEdgeBlocksOnlyTheCellsInside) {
  Enemy("enemy", 106, 300);  // world 102..110: window offsets -5..3, cells 0 and 1
  Enemy("enemy", 411, 300);  // world 407..415: offsets 300..308, cell 100 only
  Fill();
  EXPECT_TRUE(Blocked(0, 64));
  EXPECT_TRUE(Blocked(1, 64));
  EXPECT_FALSE(Blocked(2, 64));
  EXPECT_TRUE(Blocked(100, 64));
  EXPECT_FALSE(Blocked(99, 64));
}

}  // namespace
}  // namespace kvz::test

namespace kvz::test {
namespace {

class RtLandRangeTest : public RtFillTest {
 protected:
  void SetUp() override {
    RtFillTest::SetUp();
    EntityState& s = *unit_.state;
    s.actionPoints = 200;
    s.energy = 200;
    s.actionPointsPerMove = 1;
    s.energyPerMove = 1;
  }
  int Best(int c, int r) {
    const MoveGridCell& cell = unit_.MoveBuffers().Cell(c, r);
    return *std::max_element(cell.ap_reach, cell.ap_reach + kMoveDirections);
  }
};

TEST_F(RtLandRangeTest, AUnitShortOfOneMoveEndsTheSearchAtOnce) {
  struct Case {
    int32_t ap, energy, apPerMove;
  };
  for (const Case& c : {Case{0, 200, 1}, Case{200, 0, 1}, Case{200, 200, 0}, Case{4, 200, 5}}) {
    unit_.state->actionPoints = c.ap;
    unit_.state->energy = c.energy;
    unit_.state->actionPointsPerMove = c.apPerMove;
    EXPECT_EQ(unit_.RTFindRangeStart(), 68) << c.ap << " " << c.energy << " " << c.apPerMove;
    EXPECT_EQ(unit_.range_search, nullptr);
  }
}

TEST_F(RtLandRangeTest, TheSearchRunsInBoundedStepsToTheRangeOfTheMoveRange) {
  Enemy("enemy", 300, 258);  // world 296..304 on the unit's row: cells 63..65
  const std::vector<int32_t> trace = RunRangeSearchStates(unit_, 65);
  ASSERT_GE(trace.size(), 9u);
  EXPECT_EQ((std::vector<int32_t>(trace.begin(), trace.begin() + 8)),
            (std::vector<int32_t>{65, 69, 70, 70, 71, 66, 67, 67}));
  EXPECT_EQ(trace.back(), 68);
  EXPECT_EQ(unit_.range_search, nullptr);
  EXPECT_EQ(unit_.rt_work, nullptr);
  // Straight along the facing on road: 30 tenths a cell from 1350, up to the enemy's body.
  EXPECT_EQ(unit_.MoveBuffers().Cell(kMoveGridCentre + 1, kMoveGridCentre).ap_reach[0], 1320);
  EXPECT_EQ(unit_.MoveBuffers().Cell(kMoveGridCentre + 9, kMoveGridCentre).ap_reach[0], 1080);
  EXPECT_EQ(Best(64, kMoveGridCentre), 0);
  // Past the enemy, round it, the range still reaches.
  EXPECT_NE(Best(70, kMoveGridCentre), 0);
  EXPECT_EQ(Best(kMoveGridCentre + 45, kMoveGridCentre), 0);
  EXPECT_EQ(unit_.MoveBuffers().budget.actionPoints, 135);
}

// A unit that rates fight positions with attacks reads the fit only near the cells its fill
// reaches (the fill one cell beyond them, the rating six): its search may lay the fit over that
// neighbourhood alone, but there, and in what the fill reaches, it must agree with the pass over
// the whole grid that a unit rating without attacks gets.
TEST_F(RtLandRangeTest, AUnitRatingWithAttacksHasTheWholeGridsFitWhereverItsReadersLook) {
  Enemy("enemy", 285, 258);  // nine cells along x
  Enemy("enemy", 258, 234);  // eight cells back along z
  Enemy("enemy", 246, 270);  // four cells back along x and along z
  Enemy("enemy", 400, 258);  // near the window's far edge
  EntityState& s = *unit_.state;
  s.maxActionPoints = 200;
  s.actionPointsPerAttack = 10;
  s.energyPerAttack = 1;
  struct Range {
    std::vector<uint8_t> fit;
    std::vector<uint16_t> reach;
    uint8_t arcWord = 0;
  };
  auto search = [&](int32_t apPerAttack) {
    s.actionPointsPerAttack = apPerAttack;
    EXPECT_EQ(RunRangeSearchStates(unit_, 65).back(), 68);
    const MoveBufferSet& b = unit_.MoveBuffers();
    Range range{std::vector<uint8_t>(b.move_fit, b.move_fit + kMoveGridCells), {}, s.arcWord};
    for (const MoveGridCell& cell : b.move_cells) range.reach.push_back(*std::max_element(cell.ap_reach, cell.ap_reach + kMoveDirections));
    return range;
  };
  for (int32_t ap : {4, 12, 40, 200}) {
    s.actionPoints = ap;
    const Range rated = search(10);
    const Range whole = search(0);  // no attack cost: the rating reads every place's fit
    ASSERT_EQ(rated.reach, whole.reach) << ap;
    EXPECT_EQ(rated.arcWord, whole.arcWord) << ap;
    int reached = 0, compared = 0;
    for (int c = 0; c < kMoveGridSide; ++c) {
      for (int r = 0; r < kMoveGridSide; ++r) {
        if (whole.reach[MoveCellIndex(c, r)] == 0) continue;
        ++reached;
        for (int i = std::max(c - 7, 0); i <= std::min(c + 7, kMoveGridSide - 1); ++i) {
          for (int j = std::max(r - 7, 0); j <= std::min(r + 7, kMoveGridSide - 1); ++j) {
            ++compared;
            ASSERT_EQ(rated.fit[MoveCellIndex(i, j)], whole.fit[MoveCellIndex(i, j)]) << ap << " " << i << " " << j;
          }
        }
      }
    }
    EXPECT_GT(reached, 1) << ap;
    EXPECT_GT(compared, 0) << ap;
  }
}

}  // namespace
}  // namespace kvz::test
