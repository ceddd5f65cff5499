// Tube routing into an empty net: segments split into eight-direction runs, runs that cross or
// overlap share nodes and are never laid twice, and the price share of a segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "economy/tubes_net.h"
#include "support/log_capture.h"

namespace kvz::test {
namespace {

struct TubeRun {
  int x0, y0, x1, y1;  // end cells, the smaller first
  size_t points;
  bool operator<(const TubeRun& o) const {
    return std::tie(x0, y0, x1, y1, points) < std::tie(o.x0, o.y0, o.x1, o.y1, o.points);
  }
  bool operator==(const TubeRun& o) const { return !(*this < o) && !(o < *this); }
};

TubeRun Normal(int ax, int ay, int bx, int by, size_t points) {
  if (std::tie(bx, by) < std::tie(ax, ay)) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  return {ax, ay, bx, by, points};
}

std::multiset<TubeRun> RunsOf(const TubesNet& net) {
  std::multiset<TubeRun> runs;
  for (const TubeGraph* g = net.built; g != nullptr; g = g->next) {
    for (const TubePath* p = g->paths; p != nullptr; p = p->next) {
      runs.insert(Normal(p->from->x, p->from->y, p->to->x, p->to->y, p->points.size()));
    }
  }
  return runs;
}

// Every run's points step between neighbours from its from node's cell to its to node's cell.
void ExpectWellFormed(const TubesNet& net) {
  for (const TubeGraph* g = net.built; g != nullptr; g = g->next) {
    for (const TubePath* p = g->paths; p != nullptr; p = p->next) {
      ASSERT_GE(p->points.size(), 2u);
      EXPECT_EQ(p->points.front().x, p->from->x);
      EXPECT_EQ(p->points.front().y, p->from->y);
      EXPECT_EQ(p->points.back().x, p->to->x);
      EXPECT_EQ(p->points.back().y, p->to->y);
      for (size_t i = 1; i < p->points.size(); ++i) {
        EXPECT_LE(std::abs(p->points[i].x - p->points[i - 1].x), 1);
        EXPECT_LE(std::abs(p->points[i].y - p->points[i - 1].y), 1);
        EXPECT_NE(TubesNet::DirectionBit(p->points[i].x - p->points[i - 1].x, p->points[i].y - p->points[i - 1].y), 0u);
      }
    }
  }
}

TEST(TubesRouting, SegmentsBecomeRunsAsTheTableSays) {
  struct Segment {
    int x0, y0, x1, y1;
  };
  const struct {
    const char* name;
    std::vector<Segment> segments;
    std::vector<TubeRun> runs;
  } cases[] = {
      {"a segment of another slope: diagonal part first",
       {{0, 0, 5, 2}},
       {{0, 0, 2, 2, 3}, {2, 2, 5, 2, 4}}},
      {"two diagonals crossing between cell centres: a node at the rounded crossing, two one-step runs",
       {{0, 0, 3, 3}, {0, 3, 3, 0}},
       {{0, 0, 1, 1, 2}, {1, 1, 3, 3, 3}, {1, 1, 2, 1, 2}, {1, 1, 1, 2, 2}, {0, 3, 1, 2, 2}, {2, 1, 3, 0, 2}}},
      {"a straight segment crossing a run in a cell: four runs meeting there",
       {{0, 2, 4, 2}, {2, 0, 2, 4}},
       {{0, 2, 2, 2, 3}, {2, 2, 4, 2, 3}, {2, 0, 2, 2, 3}, {2, 2, 2, 4, 3}}},
      {"a segment on a run adds nothing; the run is cut at its ends",
       {{0, 0, 4, 0}, {1, 0, 3, 0}},
       {{0, 0, 1, 0, 2}, {1, 0, 3, 0, 3}, {3, 0, 4, 0, 2}}},
      {"a segment extending a run adds only the extension",
       {{0, 0, 4, 0}, {3, 0, 6, 0}},
       {{0, 0, 3, 0, 4}, {3, 0, 4, 0, 2}, {4, 0, 6, 0, 3}}},
      {"a zero-length segment adds nothing", {{3, 3, 3, 3}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TubesNet net(0);
    for (const Segment& s : c.segments) net.RouteSegment(s.x0, s.y0, s.x1, s.y1, nullptr, nullptr);
    EXPECT_EQ(RunsOf(net), std::multiset<TubeRun>(c.runs.begin(), c.runs.end()));
    ExpectWellFormed(net);
    // No two nodes on one cell: crossing and touching runs share their node.
    std::set<std::pair<int, int>> cells;
    for (const TubeNode* n = net.built ? net.built->nodes : nullptr; n != nullptr; n = n->next) {
      EXPECT_TRUE(cells.insert({n->x, n->y}).second) << n->x << "," << n->y;
    }
  }
}

TEST(TubesRouting, LogsTheSegmentsAndTheRepairOnTheGeneralLog) {
  LogCapture logs;
  {
    TubesNet net(0);
    net.RouteSegment(0, 0, 5, 2, nullptr, nullptr);
  }
  const std::string text = logs.Read("log.log");
  EXPECT_NE(text.find("BCP:x0=0 y0=0 x1=5 y1=2 B0=0 B1=0 dxa=5 dya=2 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("REPAIR:adxa=5 , adya=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("BCP:x0=0 y0=0 x1=2 y1=2 B0=0 B1=0 dxa=2 dya=2 \n"), std::string::npos) << text;
}

TEST(TubesRouting, RateSegmentCountsThePaidSteps) {
  TubesNet net(0);
  EXPECT_FLOAT_EQ(net.RateSegment(0, 0, 10, 0), 1.0f);  // no buildings
  auto* rect = new TubeBuildingRect;
  rect->x0 = 10;
  rect->x1 = 14;
  rect->y0 = 10;
  rect->y1 = 13;
  net.rects = rect;
  const struct {
    int x0, y0, x1, y1;
    float share;
  } cases[] = {
      {10, 10, 14, 10, 0.0f},  // both ends on one ring
      {10, 11, 14, 11, 0.0f},  // both ends on the ring, across the building
      {0, 0, 8, 0, 1.0f},      // far from the building
      {6, 11, 10, 11, 1.0f},   // onto the ring from outside: every step paid
      {10, 11, 4, 11, 1.0f},   // out from the ring: paid
      {12, 11, 16, 11, 0.5f},  // inside and onto the border from inside free, two steps outside
      {5, 5, 5, 5, 1.0f},      // no step
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(net.RateSegment(c.x0, c.y0, c.x1, c.y1), c.share) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
  }
}

TEST(TubesRouting, DirectionBitsFollowTheSigns) {
  const struct {
    int dx, dy;
    uint32_t bit;
  } cases[] = {{1, 0, 1}, {5, -2, 2}, {0, -1, 4}, {-3, -3, 8}, {-1, 0, 16}, {-1, 7, 32}, {0, 2, 64}, {4, 4, 128}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TubesNet::DirectionBit(c.dx, c.dy), c.bit) << c.dx << "," << c.dy;
}

TEST(TubesRouting, PlacementKindsByTypeCode) {
  const struct {
    int code, kind;
  } cases[] = {{48, 2}, {49, 3}, {61, 4}, {53, 5}, {60, 5}, {65, 5}, {72, 1}, {62, 1}};
  for (const auto& c : cases) EXPECT_EQ(GetBuildingPlacementKind(c.code), c.kind) << c.code;
}

}  // namespace
}  // namespace kvz::test
