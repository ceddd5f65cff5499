// A fill's stamp of footprints through cell patterns: for footprints whose straight and diagonal
// pictures differ in size, every facing, the pitches of the grids, and entities inside the grid,
// across its edges and outside it, the patterns mark exactly the cells StampFootprint marks, each
// once, and a pattern found once serves every entity of the same footprint, facing and corner.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "../entities/entity_world.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "units/move_grid.h"

namespace kvz {
namespace {

std::unique_ptr<ProjectionGrid> RandomPicture(std::mt19937& random, int32_t n) {
  std::vector<uint8_t> pixels(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (uint8_t& p : pixels) p = random() % 3 == 0 ? 0 : 1;
  return UnitProjection::make_grid(pixels.data(), n, 0);
}

using Cells = std::map<std::pair<int, int>, int>;  // cell -> times marked

class FootprintStampTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
};

TEST_F(FootprintStampTest, PatternsMarkTheCellsTheFootprintPointsMarkEachOnce) {
  std::mt19937 random(81);
  struct Case {
    int32_t straight;
    int32_t diagonal;
  };
  const Case sizes[] = {{1, 1}, {5, 7}, {12, 9}, {17, 17}, {24, 31}};
  const int pitches[] = {1, 3, 5};
  constexpr int kSide = 21;
  constexpr int32_t kCornerX = -40, kCornerZ = 25;
  int compared = 0;
  for (const Case& size : sizes) {
    UnitTemplate* t = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->straight = RandomPicture(random, size.straight);
    t->footprint->diagonal = RandomPicture(random, size.diagonal);
    Entity* e = test::EntityWorld::Spawn("tank", 0);
    ASSERT_NE(e, nullptr);
    for (const int pitch : pitches) {
      const int32_t extent = pitch * kSide;
      FootprintCellPatterns patterns(pitch);
      // Positions before the grid, across its low and high edges, inside it and past it.
      for (int32_t dx = -size.straight - 2; dx <= extent + size.straight + 2; dx += pitch + 1) {
        for (const int32_t dz : {-size.straight, -1, 0, 2, extent / 2, extent - 1, extent + 1}) {
          for (int facing = 0; facing < 8; ++facing) {
            e->state->position[0] = kCornerX + dx;
            e->state->position[2] = kCornerZ + dz;
            e->state->facing = facing + 8 * (dx & 1);  // only the low three bits count
            Cells byPoints, byPattern;
            StampFootprint(*e, kCornerX, kCornerZ, pitch, kSide, [&](int c, int r) { ++byPoints[{c, r}]; });
            patterns.Stamp(*e, kCornerX, kCornerZ, kSide, [&](int c, int r) { ++byPattern[{c, r}]; });
            std::set<std::pair<int, int>> pointCells, patternCells;
            for (const auto& [cell, times] : byPoints) pointCells.insert(cell);
            for (const auto& [cell, times] : byPattern) {
              patternCells.insert(cell);
              EXPECT_EQ(times, 1) << "cell " << cell.first << "," << cell.second << " marked twice";
              EXPECT_TRUE(cell.first >= 0 && cell.first < kSide && cell.second >= 0 && cell.second < kSide);
            }
            ASSERT_EQ(patternCells, pointCells) << "size " << size.straight << "/" << size.diagonal << " pitch "
                                                << pitch << " at " << dx << "," << dz << " facing " << facing;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST_F(FootprintStampTest, AnEntityWithoutAFootprintOrAGridWithoutCellsMarksNothing) {
  test::EntityWorld::Template("bare", "UnitNashorn", kCategoryUnit)->footprint.reset();
  Entity* e = test::EntityWorld::Spawn("bare", 0);
  ASSERT_NE(e, nullptr);
  int marks = 0;
  FootprintCellPatterns(3).Stamp(*e, 0, 0, 10, [&](int, int) { ++marks; });
  EXPECT_EQ(marks, 0);
  UnitTemplate* t = test::EntityWorld::Template("small", "UnitNashorn", kCategoryUnit);
  t->footprint = std::make_unique<UnitProjection>();
  const uint8_t full[4] = {1, 1, 1, 1};
  t->footprint->straight = UnitProjection::make_grid(full, 2, 0);
  t->footprint->diagonal = UnitProjection::make_grid(full, 2, 0);
  Entity* small = test::EntityWorld::Spawn("small", 0);
  ASSERT_NE(small, nullptr);
  FootprintCellPatterns(3).Stamp(*small, 0, 0, 0, [&](int, int) { ++marks; });
  FootprintCellPatterns(0).Stamp(*small, 0, 0, 10, [&](int, int) { ++marks; });
  EXPECT_EQ(marks, 0);
  FootprintCellPatterns(3).Stamp(*small, 0, 0, 10, [&](int, int) { ++marks; });
  EXPECT_GT(marks, 0);
}

}  // namespace
}  // namespace kvz
