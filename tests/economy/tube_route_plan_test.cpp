// The tube route the local player draws, as the economy answers it to the world grid's preview
// and price: nothing before a drawing starts, the previewed segment with its free or blocked
// state and the price the laying then charges, and nothing once the drawing is cancelled or the
// laid tube connects.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "economy/economy_world.h"
#include "economy/tubes_net.h"
#include "ui/tube_drawing.h"

namespace kvz::test {
namespace {

class TubeRoutePlanTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    std::copy(std::begin(TubeCost_EWS_PerMeter), std::end(TubeCost_EWS_PerMeter), std::begin(savedCosts_));
    const int costs[3] = {kTubeEnergyRate, 1, kTubeSteelRate};
    std::copy(std::begin(costs), std::end(costs), TubeCost_EWS_PerMeter);
    site_->flags |= kTemplateTubesNet;
    grid_ = &FlatTerrain();
    // Two of player 0's plants on one row, their centre cells 16 apart.
    from_ = Finished("plant", 0, 104, 104);
    to_ = Finished("plant", 0, 360, 104);
    Load(0);
    GetGameState().LocalPlayer()->stocks[kResourceEnergy] = 10000.0f;
    GetGameState().LocalPlayer()->stocks[kResourceSteel] = 10000.0f;
  }
  void TearDown() override {
    CancelDrawnTube();
    std::copy(std::begin(savedCosts_), std::end(savedCosts_), TubeCost_EWS_PerMeter);
    EconomyTest::TearDown();
  }

  static const TubeRoutePlan* Plan() { return Economy().GetTubeRoutePlan(0); }
  bool Price(int32_t& energy, int32_t& steel) const { return grid_->tube_route_cost(energy, steel); }
  static float Stock(ResourceKind kind) { return GetGameState().LocalPlayer()->stocks[kind]; }

  static constexpr int32_t kRow = (104 + 65536) >> 4;
  static constexpr int32_t kFromX = (104 + 65536) >> 4;
  Grid* grid_ = nullptr;
  BuildingBase* from_ = nullptr;
  BuildingBase* to_ = nullptr;
  int savedCosts_[3] = {};
};

TEST_F(TubeRoutePlanTest, APreviewedSegmentIsShownWithItsStateAndThePriceTheLayingCharges) {
  int32_t energy = -1, steel = -1;
  EXPECT_EQ(Plan(), nullptr);
  EXPECT_FALSE(Price(energy, steel));

  // Started at the building: a route exists, but nothing is shown before an end is previewed.
  from_->StartTubeFromBuilding();
  ASSERT_NE(Plan(), nullptr);
  EXPECT_EQ(Plan()->drawing, kTubeLaying);
  EXPECT_FALSE(Price(energy, steel));

  // The pointer eight cells along and one cell off the row: the end snaps onto the row. The
  // cells next to the plant's tube rectangle are free for a tube.
  PreviewDrawnTube(kFromX + 8, kRow + 1);
  const TubeRoutePlan* plan = Plan();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->drawing, kTubePreviewed);
  ASSERT_NE(plan->first, nullptr);
  const DrawnTubeSegment& segment = *plan->first;
  EXPECT_EQ(segment.x0, kFromX);
  EXPECT_EQ(segment.y0, kRow);
  EXPECT_EQ(segment.x1, kFromX + 8);
  EXPECT_EQ(segment.y1, kRow);
  EXPECT_EQ(segment.state, kTubeSegmentBuildable);
  EXPECT_EQ(segment.next, nullptr);
  EXPECT_TRUE(DrawnTubeFree());

  // Eight cells of 16 units, less the part in the plant's own tube rectangle.
  ASSERT_TRUE(Price(energy, steel));
  EXPECT_GT(energy, 0);
  EXPECT_LT(energy, kTubeEnergyRate * 8 * 16);
  // The laying charges what the label says; the tube does not reach the other plant, so the
  // drawing goes on from the laid end with nothing shown.
  const float energyBefore = Stock(kResourceEnergy), steelBefore = Stock(kResourceSteel);
  LayDrawnTube();
  EXPECT_FLOAT_EQ(energyBefore - Stock(kResourceEnergy), static_cast<float>(energy));
  EXPECT_FLOAT_EQ(steelBefore - Stock(kResourceSteel), static_cast<float>(steel));
  ASSERT_NE(Plan(), nullptr);
  EXPECT_EQ(Plan()->drawing, kTubeLaying);
  EXPECT_EQ(Plan()->first->x0, kFromX + 8);
  EXPECT_FALSE(Price(energy, steel));
}

TEST_F(TubeRoutePlanTest, ALineThroughAnotherPlayersBuildingIsBlockedAndStillPriced) {
  // Player 1's plant stands across the column below the end of the first tube.
  Finished("plant", 1, (kFromX + 8) * 16 - 65536 + 8, 200);
  from_->StartTubeFromBuilding();
  PreviewDrawnTube(kFromX + 8, kRow);
  LayDrawnTube();
  PreviewDrawnTube(kFromX + 8, kRow + 12);
  const TubeRoutePlan* plan = Plan();
  ASSERT_NE(plan, nullptr);
  ASSERT_NE(plan->first, nullptr);
  EXPECT_EQ(plan->first->state, kTubeSegmentBlocked);
  EXPECT_FALSE(DrawnTubeFree());
  int32_t energy = 0, steel = 0;
  ASSERT_TRUE(Price(energy, steel));
  // Twelve cells of 16 units, all of them outside player 0's rectangles.
  EXPECT_EQ(energy, kTubeEnergyRate * 12 * 16);
  EXPECT_EQ(steel, static_cast<int32_t>(kTubeSteelRate * 12 * 16 * 0.1f));

  // Cancelled: no route, no price.
  CancelDrawnTube();
  EXPECT_EQ(Plan(), nullptr);
  EXPECT_FALSE(Price(energy, steel));
}

TEST_F(TubeRoutePlanTest, ALaidTubeThatReachesAnotherBuildingEndsTheRoute) {
  from_->StartTubeFromBuilding();
  PreviewDrawnTube((360 + 65536) >> 4, kRow);
  ASSERT_NE(Plan(), nullptr);
  EXPECT_EQ(Plan()->first->state, kTubeSegmentBuildable);
  LayDrawnTube();
  EXPECT_EQ(Plan(), nullptr);
  int32_t energy = 0, steel = 0;
  EXPECT_FALSE(Price(energy, steel));
  EXPECT_FALSE(DrawingTube());
}

}  // namespace
}  // namespace kvz::test
