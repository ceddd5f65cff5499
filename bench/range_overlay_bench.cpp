// The range overlay of one selected unit whose ranges come near the 800-unit limit (attack
// circles, sight wedge and radar circle, each following the ground), on the rolling hills of a
// 4 x 4-cluster archipelago through the recording back end with its call log off. Target: 1 ms
// of our own CPU time.
// Later, the sides of a circle in one colour share one line strip (a side starts where the one
// before it ended): about 800 strips a frame, each drawn four times with the soft offsets and
// with its states set, became about 10 (callgrind, one frame: 10.6 -> 6.1 million instructions).
// Medians of three, alternated on one pinned core at load 4-6: 0.65-0.79 ms -> 0.35-0.38 ms.
#include <benchmark/benchmark.h>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/template_loading.h"
#include "game/game_state.h"
#include "ui/view_overlays.h"
#include "world_scene.h"

namespace {

using namespace kvz;

void BM_RangeOverlayNear800(benchmark::State& state) {
  bench::WorldScene scene("range_overlay", 4, 1);
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  Entity* unit = GetGameState().Player(1)->entityList;
  if (unit == nullptr) {
    state.SkipWithError("the scene has no unit");
    return;
  }
  EntityState& s = *unit->state;
  const float centre = scene.Centre();
  s.position[0] = s.position[2] = static_cast<int32_t>(centre);
  s.floatPosition[0] = s.floatPosition[2] = centre;
  s.rangeMin = 120;
  s.rangeMax = 790;
  s.sightRange = 780;
  s.viewAngle = 1.2f;
  s.radarRange = 795;
  s.facing = 2;
  const int32_t ranges = UnitRangesOption();
  UnitRangesOption() = 1;
  DrawRangeOverlay(unit);
  for (auto _ : state) DrawRangeOverlay(unit);
  UnitRangesOption() = ranges;
}
BENCHMARK(BM_RangeOverlayNear800)->Unit(benchmark::kMicrosecond);

}  // namespace
