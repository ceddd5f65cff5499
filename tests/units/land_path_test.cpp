// The land move path built on a filled range, and the bounded walks and checks of a path that
// may come from another computer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "units/fr_path.h"
#include "units/land_world.h"

namespace kvz::test {
namespace {

class LandPathTest : public LandWorldTest {
 protected:
  std::unique_ptr<FRPath> PathTo(int32_t x, int32_t z, int32_t facing) {
    unit_->ComputeMoveRange();
    return std::unique_ptr<FRPath>(unit_->FindPath(x, z, facing));
  }
};

TEST_F(LandPathTest, OwnCellGivesOneTurnAndTheTotalsOfNow) {
  struct Case {
    int32_t facing;
    int32_t points;
  };
  // The own facing costs nothing; another one a whole action point and a whole energy point.
  for (const Case& c : {Case{0, 200}, Case{4, 199}, Case{1, 199}}) {
    std::unique_ptr<FRPath> path = PathTo(kX, kZ, c.facing);
    ASSERT_NE(path, nullptr) << c.facing;
    EXPECT_EQ(path->GetKindAt(0), FRPath::kStepTurn) << c.facing;
    EXPECT_EQ(path->GetDirectionAt(0), static_cast<uint32_t>(c.facing)) << c.facing;
    EXPECT_EQ(path->GetKindAt(1), FRPath::kStepEnd) << c.facing;
    EXPECT_EQ(path->GetStepCount(), 0u) << c.facing;
    EXPECT_EQ(path->GetActionPointsTotal(), c.points) << c.facing;
    EXPECT_EQ(path->GetEnergyTotal(), c.points) << c.facing;
  }
}

TEST_F(LandPathTest, FiveStraightCellsGiveATurnAndARunOfFive) {
  std::unique_ptr<FRPath> path = PathTo(kX + 15, kZ, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetKindAt(0), FRPath::kStepTurn);
  EXPECT_EQ(path->GetDirectionAt(0), 0u);
  EXPECT_EQ(path->GetKindAt(1), FRPath::kStepRun);
  EXPECT_EQ(path->GetCountAt(1), 5u);
  EXPECT_EQ(path->GetDirectionAt(1), 0u);
  EXPECT_EQ(path->GetKindAt(2), FRPath::kStepEnd);
  EXPECT_EQ(path->GetStepCount(), 5u);
  // 5 x 30 tenths of action points, 5 x 3 of energy, from 200 each.
  EXPECT_EQ(path->GetActionPointsTotal(), 185);
  EXPECT_EQ(path->GetEnergyTotal(), 198);
  EXPECT_EQ(path->GetActionPointsAt(0), 197);
  EXPECT_EQ(path->GetActionPointsAt(4), 185);
  // The search's sightings wait in the path for its start.
  EXPECT_NE(path->sightings, nullptr);
}

constexpr uint32_t kRun = FRPath::kStepRun;
constexpr uint32_t kTurn = FRPath::kStepTurn;
constexpr uint32_t kHalt = FRPath::kStepStop;

// The steps of a path up to its end: kind, direction (facing), count and, for runs, the value.
struct PathStep {
  uint32_t kind, direction, count, value;
  bool operator==(const PathStep&) const = default;
};
std::vector<PathStep> Steps(const FRPath& path) {
  std::vector<PathStep> steps;
  for (int k = 0; k < FRPath::kMaxSteps && path.GetKindAt(k) != FRPath::kStepEnd; ++k) {
    const uint32_t kind = path.GetKindAt(k);
    steps.push_back({kind, path.GetDirectionAt(k), path.GetCountAt(k), kind == kRun ? path.GetValueAt(k) : 0u});
  }
  return steps;
}
TEST_F(LandPathTest, ARunSplitsWhereTheStepValueChanges) {
  // From the third cell on, player 2 would notice the unit as well.
  unit_->attackersAt = [](const float* point, uint32_t& mask) {
    mask = point[0] >= kX + 9 ? 0x5u : 0x1u;
    return 0;
  };
  unit_->sightingAt = [](const float*, int) { return false; };
  std::unique_ptr<FRPath> path = PathTo(kX + 15, kZ, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Steps(*path), (std::vector<PathStep>{{kTurn, 0, 0, 0}, {kRun, 0, 2, 0x1}, {kRun, 0, 3, 0x5}}));
  EXPECT_EQ(path->GetStepCount(), 5u);
}

TEST_F(LandPathTest, AnEnemyAbleToFireAtTheThirdCellHaltsThePathThere) {
  unit_->attackersAt = [](const float* point, uint32_t& mask) {
    mask = 0x1u;
    return point[0] == static_cast<float>(kX + 9) ? 5 : 0;
  };
  unit_->sightingAt = [](const float*, int) { return false; };
  std::unique_ptr<FRPath> path = PathTo(kX + 15, kZ, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Steps(*path), (std::vector<PathStep>{{kTurn, 0, 0, 0}, {kRun, 0, 3, 0x1}, {kHalt, 0, 0, 0}}));
  // The totals of the third cell: 9 tenths of energy and 90 of action points spent.
  EXPECT_EQ(path->GetStepCount(), 3u);
  EXPECT_EQ(path->GetActionPointsTotal(), 191);
  EXPECT_EQ(path->GetEnergyTotal(), 199);
  EXPECT_EQ(path->GetActionPointsAt(2), 191);
  EXPECT_EQ(path->GetActionPointsAt(3), 0);  // nothing stored beyond the halt
}

TEST_F(LandPathTest, ASightingDuringATurnStopsItAtThatEighth) {
  // The half turn from facing 0 to 4 passes facings 7 and 6; at 6 an enemy comes into sight.
  unit_->attackersAt = [](const float*, uint32_t& mask) {
    mask = 0x1u;
    return 0;
  };
  unit_->sightingAt = [](const float*, int facing) { return facing == 6; };
  std::unique_ptr<FRPath> path = PathTo(kX, kZ, 4);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Steps(*path), (std::vector<PathStep>{{kTurn, 6, 0, 0}, {kHalt, 0, 0, 0}}));
  // Two eighths turned cost 2 tenths of each.
  EXPECT_EQ(path->GetActionPointsTotal(), 199);
  EXPECT_EQ(path->GetEnergyTotal(), 199);
  EXPECT_EQ(path->GetStepCount(), 0u);
  // Without the enemy the whole turn is made.
  unit_->sightingAt = [](const float*, int) { return false; };
  path = PathTo(kX, kZ, 4);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Steps(*path), (std::vector<PathStep>{{kTurn, 4, 0, 0}}));
}

TEST_F(LandPathTest, SightingsOfTheSearchReachTheUnitOnlyWhenItsPathStarts) {
  EntityState& s = *unit_->state;
  const TAIUnitList* seen = s.seen.get();
  const TAIUnitList* attackers = s.attackers.get();
  std::unique_ptr<FRPath> path = PathTo(kX + 15, kZ, 0);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->sightings, nullptr);
  const TAIUnitList* collected = path->sightings->seen.get();
  // The search left the unit's lists as they were.
  EXPECT_EQ(s.seen.get(), seen);
  EXPECT_EQ(s.attackers.get(), attackers);
  // A path that starts hands its lists over, once.
  path->CommitSightings(*unit_);
  EXPECT_EQ(s.seen.get(), collected);
  EXPECT_EQ(path->sightings, nullptr);
  path->CommitSightings(*unit_);
  EXPECT_EQ(s.seen.get(), collected);
}

TEST_F(LandPathTest, NoPathOutsideTheGridOrToAnUnreachedFacing) {
  unit_->ground = [](int c, int r) {
    return static_cast<int>(c == C + 3 && r == C + 3 ? TerrainClass::Class10 : TerrainClass::Road);
  };
  EXPECT_EQ(PathTo(kX + 3 * 51, kZ, 0), nullptr);
  EXPECT_EQ(PathTo(kX, kZ - 3 * 51, 0), nullptr);
  EXPECT_EQ(PathTo(kX + 9, kZ + 9, 0), nullptr);  // never entered
  EXPECT_EQ(PathTo(kX + 3 * 45, kZ, 0), nullptr);  // beyond the budget
  EXPECT_NE(PathTo(kX + 3 * 44, kZ, 0), nullptr);
}

// ---------------------------------------------------------------- FRPath

TEST(FRPathTest, CursorStopsAtTheLastStepWord) {
  FRPath path;
  for (int i = 0; i < 250; ++i) path.Next();
  EXPECT_EQ(path.cursor, 199u);
  path.Next();
  EXPECT_EQ(path.cursor, 199u);
  // Indices outside the path read 0 and write nothing.
  path.SetKindAt(200, FRPath::kStepRun);
  path.SetActionPointsAt(-1, 5);
  EXPECT_EQ(path.GetKindAt(200), 0u);
  EXPECT_EQ(path.GetActionPointsAt(-1), 0);
}

TEST(FRPathTest, StoredPointsAreTheBasePlusWholePointsOfTheReach) {
  FRPath path;
  path.StoreActionPoints(3, 123, 7);
  EXPECT_EQ(path.GetActionPointsAt(3), 19);
  path.StoreEnergy(4, 0x10000 + 50, 1);  // only the low 16 bits of a reach count
  EXPECT_EQ(path.GetEnergyAt(4), 6);
  path.StoreEnergy(5, 0, -3);  // never below 0
  EXPECT_EQ(path.GetEnergyAt(5), 0);
}

TEST(FRPathTest, WalksEndAtTheFirstStepThatIsNoStep) {
  struct Case {
    uint32_t second;
    int playable;
  };
  for (const Case& c : {Case{FRPath::MakeStep(FRPath::kStepRun, 3, 2, 0), 3},
                        Case{FRPath::MakeStep(7, 3, 2, 0), 1},                  // unknown kind
                        Case{FRPath::MakeStep(FRPath::kStepRun, 3, 9, 0), 1},   // direction above 7
                        Case{FRPath::MakeStep(FRPath::kStepEnd, 0, 0, 0), 1}}) {
    FRPath path;
    path.steps[0] = FRPath::MakeStep(FRPath::kStepTurn, 0, 1, 0);
    path.steps[1] = c.second;
    path.steps[2] = FRPath::MakeStep(FRPath::kStepRun, 2, 1, 0);
    EXPECT_EQ(path.PlayableStepCount(), c.playable) << c.second;
  }
  // Without an end the walk stops after 200 steps.
  FRPath full;
  for (uint32_t& step : full.steps) step = FRPath::MakeStep(FRPath::kStepRun, 1, 0, 0);
  EXPECT_EQ(full.PlayableStepCount(), FRPath::kMaxSteps);
}

TEST(FRPathTest, SanitizeNeverLetsAMoveRaisePoints) {
  FRPath path;
  path.steps[0] = FRPath::MakeStep(FRPath::kStepTurn, 0, 1, 0);
  path.steps[1] = FRPath::MakeStep(FRPath::kStepRun, 2, 1, 0);
  path.steps[2] = FRPath::MakeStep(9, 0, 0, 0);
  path.steps[3] = FRPath::MakeStep(FRPath::kStepRun, 50, 1, 0);
  path.SetStepCount(60);
  path.SetActionPointsTotal(500);
  path.SetEnergyTotal(-4);
  path.SetActionPointsAt(0, 90);
  path.SetActionPointsAt(1, 120);
  EXPECT_FALSE(path.Sanitize(100, 80));
  EXPECT_EQ(path.GetKindAt(2), FRPath::kStepEnd);
  EXPECT_EQ(path.GetStepCount(), 2u);  // the cells the playable runs move
  EXPECT_EQ(path.GetActionPointsTotal(), 100);
  EXPECT_EQ(path.GetEnergyTotal(), 0);
  EXPECT_EQ(path.GetActionPointsAt(0), 90);
  EXPECT_EQ(path.GetActionPointsAt(1), 100);
  // A sound path stays as it is.
  EXPECT_TRUE(path.Sanitize(100, 80));
}

}  // namespace
}  // namespace kvz::test
