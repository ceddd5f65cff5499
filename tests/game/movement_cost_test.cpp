// Movement-cost table: every value against the documented table, the rules each kind follows,
// the cell-byte lookup and the shared constants.
#include "game/movement_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "game/shared_constants.h"

namespace kvz {
namespace {

constexpr float X = kMovementCostBlocked;

// The lookup is usable at compile time, so the flood fills can inline it.
static_assert(MovementCost(2, 0, 2) == 1.8f);
static_assert(MovementCost(MoveKind::Infantry, TerrainClass::FrozenWater, 0) == 1.6f);
static_assert(MovementCostIndex(9, 10, 4) == kMovementCostCount - 1);

// The whole table as the game's documentation gives it: a row per movement kind, a cell per
// terrain class 0..9 (road, field path, level ground, mud, swamp, snow, shallow water, water,
// deep water, frozen water), each cell the costs of slope classes 0..4; x is blocked (20.0).
// Terrain class 10 costs 0.0 for every kind and slope.
const char* const kDocumentedTable[10][10] = {
    /* 0 air */ {"0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x", "0 0 0 0 x"},
    /* 1 infantry */ {"1.0 1.1 1.3 1.5 x", "1.2 1.4 1.6 2.0 x", "1.5 1.7 2.0 2.5 x", "2.2 2.6 2.8 2.9 x", "2.0 x x x x", "2.6 2.8 3.0 2.8 x", "3.0 3.2 3.4 x x", "x x x x x", "x x x x x", "1.6 x x x x"},
    /* 2 wheel */ {"1.0 1.3 1.8 x x", "1.2 1.5 2.0 x x", "1.5 1.8 2.2 x x", "2.4 2.6 2.9 x x", "x x x x x", "2.6 2.8 2.9 x x", "3.0 3.2 3.4 x x", "x x x x x", "x x x x x", "2.4 x x x x"},
    /* 3 chain */ {"1.0 1.3 1.6 x x", "1.1 1.4 1.7 x x", "1.4 1.6 2.0 x x", "1.8 2.2 2.6 x x", "x x x x x", "1.9 2.3 2.9 x x", "2.4 2.6 2.8 x x", "x x x x x", "x x x x x", "x x x x x"},
    /* 4 hover */ {"1.0 1.4 1.6 x x", "1.0 1.4 1.6 x x", "1.0 1.4 1.6 x x", "1.0 1.4 1.6 x x", "1.0 x x x x", "1.0 1.4 1.6 x x", "1.0 1.4 1.6 x x", "x x x x x", "x x x x x", "x x x x x"},
    /* 5 small water */ {"x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "1.0 1.0 1.0 1.0 x", "x x x x x"},
    /* 6 water */ {"x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "x x x x x", "1.0 1.0 1.0 1.0 x", "1.0 1.0 1.0 1.0 x", "x x x x x"},
    /* 7 infantry hover */ {"1.0 1.1 1.6 x x", "1.2 1.4 1.7 x x", "1.5 1.7 2.0 x x", "1.8 2.0 2.2 x x", "2.0 1.8 x x x", "1.7 1.9 2.0 x x", "2.0 2.1 2.3 x x", "x x x x x", "x x x x x", "x x x x x"},
    /* 8 wheel hover */ {"1.0 1.3 1.6 x x", "1.2 1.5 1.7 x x", "1.5 1.8 2.0 x x", "1.6 2.0 2.2 x x", "x x x x x", "1.7 2.0 2.0 x x", "3.0 3.1 3.3 x x", "x x x x x", "x x x x x", "x x x x x"},
    /* 9 chain hover */ {"1.0 1.3 1.6 x x", "1.1 1.4 1.7 x x", "1.4 1.6 2.0 x x", "1.4 1.8 2.2 x x", "x x x x x", "1.4 1.8 2.0 x x", "2.4 2.6 2.8 x x", "x x x x x", "x x x x x", "x x x x x"},
};

// A cell of the documented table: the five costs, each the nearest float of its decimal.
std::vector<float> DocumentedCosts(const char* cell) {
  std::vector<float> costs;
  std::istringstream in(cell);
  std::string word;
  while (in >> word) costs.push_back(word == "x" ? 20.0f : std::strtof(word.c_str(), nullptr));
  return costs;
}

TEST(MovementCostTest, EveryValueIsTheDocumentedOneAtKindTerrainSlope) {
  EXPECT_EQ(kMovementCostCount, 550);
  int checked = 0;
  for (int k = 0; k < 10; ++k) {
    for (int t = 0; t < 11; ++t) {
      const std::vector<float> costs = t < 10 ? DocumentedCosts(kDocumentedTable[k][t]) : std::vector<float>(5, 0.0f);
      ASSERT_EQ(costs.size(), 5u) << k << " " << t;
      for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(::testing::Message() << "kind " << k << " terrain " << t << " slope " << s);
        EXPECT_EQ(MovementCostTable[static_cast<size_t>(k * 55 + t * 5 + s)], costs[static_cast<size_t>(s)]);
        EXPECT_EQ(MovementCost(k, t, s), costs[static_cast<size_t>(s)]);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 550);
}

struct CostCase {
  MoveKind kind;
  TerrainClass terrain;
  float costs[5];
};

// Rows taken from both descriptions of the rules, including the ones that are not monotonic in
// the slope class.
const CostCase kCases[] = {
    {MoveKind::Wheel, TerrainClass::Road, {1.0f, 1.3f, 1.8f, X, X}},
    {MoveKind::Infantry, TerrainClass::Snow, {2.6f, 2.8f, 3.0f, 2.8f, X}},
    {MoveKind::Infantry, TerrainClass::Swamp, {2.0f, X, X, X, X}},
    {MoveKind::InfHover, TerrainClass::Swamp, {2.0f, 1.8f, X, X, X}},
    {MoveKind::Hover, TerrainClass::Swamp, {1.0f, X, X, X, X}},
    {MoveKind::Hover, TerrainClass::Mud, {1.0f, 1.4f, 1.6f, X, X}},
    {MoveKind::Chain, TerrainClass::ShallowWater, {2.4f, 2.6f, 2.8f, X, X}},
    {MoveKind::WheelHover, TerrainClass::ShallowWater, {3.0f, 3.1f, 3.3f, X, X}},
    {MoveKind::ChainHover, TerrainClass::Mud, {1.4f, 1.8f, 2.2f, X, X}},
    {MoveKind::Infantry, TerrainClass::LevelGround, {1.5f, 1.7f, 2.0f, 2.5f, X}},
    {MoveKind::Water, TerrainClass::Water, {1.0f, 1.0f, 1.0f, 1.0f, X}},
    {MoveKind::SmallWater, TerrainClass::DeepWater, {1.0f, 1.0f, 1.0f, 1.0f, X}},
};

TEST(MovementCostTest, RowsHoldTheGivenValues) {
  for (const CostCase& c : kCases)
    for (int s = 0; s < 5; ++s)
      EXPECT_EQ(MovementCost(c.kind, c.terrain, s), c.costs[s])
          << "kind " << static_cast<int>(c.kind) << " terrain " << static_cast<int>(c.terrain) << " slope " << s;
}

TEST(MovementCostTest, AirIsFreeUpToSlopeThreeAndBlockedAtFour) {
  for (int t = 0; t < 10; ++t) {
    for (int s = 0; s < 4; ++s) EXPECT_EQ(MovementCost(0, t, s), 0.0f);
    EXPECT_EQ(MovementCost(0, t, 4), 20.0f);
    EXPECT_TRUE(MovementCostBlocks(MovementCost(0, t, 4)));
  }
}

TEST(MovementCostTest, SlopeFourBlocksEveryKindAndClassTenIsFree) {
  for (int k = 0; k < kMovementKindCount; ++k) {
    for (int t = 0; t < 10; ++t) EXPECT_TRUE(MovementCostBlocks(MovementCost(k, t, 4))) << k << " " << t;
    for (int s = 0; s < kSlopeClassCount; ++s) EXPECT_EQ(MovementCost(k, 10, s), 0.0f);
  }
}

// Which kinds pass which terrain at slope 0: only the given ones do.
TEST(MovementCostTest, WaterKindsAndFrozenWaterPassOnlyWhereAllowed) {
  struct Pass {
    TerrainClass terrain;
    std::vector<MoveKind> passing;
  };
  const Pass cases[] = {
      {TerrainClass::DeepWater, {MoveKind::Air, MoveKind::SmallWater, MoveKind::Water}},
      {TerrainClass::Water, {MoveKind::Air, MoveKind::Water}},
      {TerrainClass::FrozenWater, {MoveKind::Air, MoveKind::Infantry, MoveKind::Wheel}},
  };
  for (const Pass& c : cases) {
    for (int k = 0; k < kMovementKindCount; ++k) {
      bool expected = false;
      for (MoveKind p : c.passing) expected |= static_cast<int>(p) == k;
      EXPECT_EQ(!MovementCostBlocks(MovementCost(k, static_cast<int>(c.terrain), 0)), expected)
          << "kind " << k << " terrain " << static_cast<int>(c.terrain);
    }
  }
  EXPECT_EQ(MovementCost(MoveKind::Wheel, TerrainClass::FrozenWater, 0), 2.4f);
  for (int s = 1; s < 5; ++s) {
    EXPECT_TRUE(MovementCostBlocks(MovementCost(MoveKind::Infantry, TerrainClass::FrozenWater, s)));
    EXPECT_TRUE(MovementCostBlocks(MovementCost(MoveKind::Wheel, TerrainClass::FrozenWater, s)));
  }
  // The small-water kind passes nothing but deep water.
  for (int t = 0; t < 10; ++t)
    EXPECT_EQ(!MovementCostBlocks(MovementCost(5, t, 0)), t == 8) << t;
}

TEST(MovementCostTest, ThresholdBlocksAboveTenOnly) {
  EXPECT_FALSE(MovementCostBlocks(10.0f));
  EXPECT_TRUE(MovementCostBlocks(10.000001f));
  EXPECT_FALSE(MovementCostBlocks(0.0f));
  // Every value of the table is either blocked (exactly 20) or a factor of at most 3.4.
  for (float cost : MovementCostTable) EXPECT_TRUE(cost == 20.0f || (cost >= 0.0f && cost <= 3.4f)) << cost;
}

TEST(MovementCostTest, CellByteLookupStaysInsideTheTable) {
  // Terrain in bits 0..3, slope in bits 4..6.
  EXPECT_EQ(MovementCostOfCell(2, 0x20), 1.8f);                  // wheel, road, slope 2
  EXPECT_EQ(MovementCostOfCell(1, 0x09), 1.6f);                  // infantry, frozen water, slope 0
  EXPECT_EQ(MovementCostOfCell(1, 0x8A), 0.0f);                  // bit 7 is not part of the slope
  EXPECT_EQ(MovementCostOfCell(1, 0x0B), kMovementCostBlocked);  // terrain 11 is unknown
  EXPECT_EQ(MovementCostOfCell(1, 0x0F), kMovementCostBlocked);
  EXPECT_EQ(MovementCostOfCell(0, 0x50), kMovementCostBlocked);  // slope 5
  EXPECT_EQ(MovementCostOfCell(0, 0x70), kMovementCostBlocked);  // slope 7
  EXPECT_EQ(MovementCostOfCell(static_cast<int>(MoveKind::Static), 0x00), kMovementCostBlocked);
  EXPECT_EQ(MovementCostOfCell(-1, 0x00), kMovementCostBlocked);
  for (int cell = 0; cell < 256; ++cell) {
    int t = cell & 15, s = (cell >> 4) & 7;
    for (int k = 0; k < kMovementKindCount; ++k) {
      float expected = (t <= 10 && s <= 4) ? MovementCost(k, t, s) : kMovementCostBlocked;
      ASSERT_EQ(MovementCostOfCell(k, static_cast<uint8_t>(cell)), expected);
    }
  }
}

TEST(SharedConstantsTest, ValuesAreTheFloatsOfTheirFormulas) {
  const float pi = kPiF;
  EXPECT_EQ(pi, std::numbers::pi_v<float>);
  EXPECT_EQ(kTwoThirdsPiF, 2.0f * pi / 3.0f);
  EXPECT_EQ(kMinusSqrtHalfF, -std::sqrt(0.5f));
  EXPECT_EQ(k1_25SquaredF, 1.25f * 1.25f);
  EXPECT_EQ(k1_25TimesTwoF, 1.25f * 2.0f);
  EXPECT_EQ(kMinusHalfPiF, pi / -2.0f);
  EXPECT_EQ(kHalfPiF, pi / 2.0f);
  EXPECT_EQ(kClusterWorldSize, 64.0f * 8.0f);
  EXPECT_EQ(kHalfClusterWorldSize, 64.0f * 4.0f);
  EXPECT_EQ(kWorldExtent, 64.0f * 2048.0f);
  EXPECT_EQ(kWorldHalfExtent, kWorldExtent / 2.0f);
  EXPECT_EQ(kWorldExtentInt, 64 * 2048);
  EXPECT_EQ(kClusterDiagonal, 64.0f * 1.414214f);
  EXPECT_NE(kClusterDiagonal, 64.0f * std::sqrt(2.0f));
  EXPECT_EQ(kDegToRadF, pi / 180.0f);
  EXPECT_EQ(kTwoDegToRadF, 2.0f * (pi / 180.0f));
}

}  // namespace
}  // namespace kvz
