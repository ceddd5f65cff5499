// Speed of the tubes net: routing one segment that crosses three runs and a building in a net of
// 200 building rectangles and 1,000 runs (target 0.25 ms), the search for what is joined to
// the headquarters over 2,000 nodes and 2,000 paths (target 0.5 ms), and a connection through
// a plan of 1,000 nodes (target 2 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/b_tube_center.h"
#include "economy/tubes_net.h"

namespace {

using namespace kvz;

// 200 rectangles far apart on a 20 x 10 lattice and 1,000 straight runs of 4 cells between them;
// the segment from (1000, 5) to (1040, 5) crosses three vertical runs and one rectangle.
std::unique_ptr<TubesNet> RoutingNet() {
  auto net = std::make_unique<TubesNet>(0);
  for (int i = 0; i < 200; ++i) {
    auto* r = new TubeBuildingRect;
    r->x0 = (i % 20) * 40;
    r->x1 = r->x0 + 4;
    r->y0 = 100 + (i / 20) * 40;
    r->y1 = r->y0 + 4;
    r->next = net->rects;
    net->rects = r;
  }
  auto* lone = new TubeBuildingRect;
  lone->x0 = 1025;
  lone->x1 = 1029;
  lone->y0 = 3;
  lone->y1 = 7;
  lone->next = net->rects;
  net->rects = lone;
  TubeGraph& g = net->BuiltGraph();
  for (int i = 0; i < 1000; ++i) {
    const int x = i < 3 ? 1005 + 6 * i : 2000 + (i % 100) * 8;
    const int y = i < 3 ? 3 : 2000 + (i / 100) * 8;
    TubeNode* a = g.MakeNode(x, y);
    TubeNode* b = g.MakeNode(x, y + 4);
    std::vector<TubePoint> points;
    for (int k = 0; k <= 4; ++k) points.push_back({nullptr, x, y + k});
    g.MakePath(a, b, std::move(points));
  }
  return net;
}

void BM_RouteSegment(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TubesNet> net = RoutingNet();
    state.ResumeTiming();
    net->RouteSegment(1000, 5, 1040, 5, nullptr, nullptr);
    benchmark::DoNotOptimize(net->built->paths);
    state.PauseTiming();
    net.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RouteSegment)->Unit(benchmark::kMicrosecond);

void BM_LookWhoIsWithHQ(benchmark::State& state) {
  TubesNet net(0);
  TubeGraph& g = net.BuiltGraph();
  std::vector<TubeNode*> nodes;
  for (int i = 0; i < 2000; ++i) nodes.push_back(g.MakeNode(i % 50, i / 50));
  // A chain through every node and a second link every other node: 2,000 paths.
  for (int i = 1; i < 2000; ++i) g.MakePath(nodes[i - 1], nodes[i], {{nullptr, 0, 0}, {nullptr, 1, 0}});
  g.MakePath(nodes[1999], nodes[0], {{nullptr, 0, 0}, {nullptr, 1, 0}});
  g.hqNode = nodes[0];
  net.hqGraphNumber = 1;
  for (auto _ : state) {
    net.LookWhoIsWithHQ();
    benchmark::DoNotOptimize(nodes[1999]->connected);
  }
}
BENCHMARK(BM_LookWhoIsWithHQ)->Unit(benchmark::kMicrosecond);

// A plan of 1,000 nodes on a 40 x 25 lattice, 3 cells apart, each joined by a straight run to
// its east and south neighbours; the far corner holds a tube piece joined to the headquarters.
// The connection from the near corner searches the whole plan and builds the way back.
std::unique_ptr<TubesNet> PlanNet(Entity* joined) {
  auto net = std::make_unique<TubesNet>(0);
  auto* plan = new TubeGraph;
  net->planned = plan;
  constexpr int kColumns = 40, kRows = 25, kStep = 3;
  std::vector<TubeNode*> nodes;
  for (int i = 0; i < kColumns * kRows; ++i) nodes.push_back(plan->MakeNode(1000 + (i % kColumns) * kStep, 1000 + (i / kColumns) * kStep));
  auto run = [&](TubeNode* a, TubeNode* b) {
    std::vector<TubePoint> points;
    const int dx = (b->x - a->x) / kStep, dy = (b->y - a->y) / kStep;
    for (int k = 0; k <= kStep; ++k) points.push_back({nullptr, a->x + k * dx, a->y + k * dy});
    plan->MakePath(a, b, std::move(points));
  };
  for (int i = 0; i < kColumns * kRows; ++i) {
    if (i % kColumns + 1 < kColumns) run(nodes[i], nodes[i + 1]);
    if (i + kColumns < kColumns * kRows) run(nodes[i], nodes[i + kColumns]);
  }
  nodes.back()->tubePiece = joined;
  return net;
}

void BM_ConnectViaPlans(benchmark::State& state) {
  BTubeCenter joined;
  joined.state->tubesLink = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TubesNet> net = PlanNet(&joined);
    state.ResumeTiming();
    const bool connected = net->ConnectViaPlans(1000, 1000, nullptr);
    benchmark::DoNotOptimize(connected);
    state.PauseTiming();
    if (!connected) state.SkipWithError("no connection through the plan");
    net.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectViaPlans)->Unit(benchmark::kMicrosecond);

}  // namespace
