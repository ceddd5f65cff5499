// Fuzz target of the economic AI's tube pathfinder on a 64 x 64 passability map: the input gives
// the start and goal cells, up to four rectangles (signed cells around the map, so they may
// reach past it) and the map's blocked cells, one bit per cell (missing bytes: free). The
// pathfinder steps until it is ready or failed or a cap; it must end its straightening passes,
// read nothing outside its window and node store (the sanitizers watch), and a found route
// (goal first) must begin on the goal cell, end on the start cell and step between free cells
// or rectangle cells only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ai/tube_pathfinder.h"

namespace {

using namespace kvz;

constexpr int32_t kOrigin = 4096;  // the window's origin cell
constexpr int32_t kMapFirst = kOrigin - 32;
constexpr int kSide = 64;
constexpr int kSearchCap = 400000;
constexpr int kPassCap = 2000000;

uint8_t Take(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t sx = kMapFirst + Take(data, size) % kSide, sz = kMapFirst + Take(data, size) % kSide;
  const int32_t gx = kMapFirst + Take(data, size) % kSide, gz = kMapFirst + Take(data, size) % kSide;
  const int rects = Take(data, size) % 5;
  TubeArea areas[4];
  for (int i = 0; i < rects; ++i) {
    int32_t v[4];
    for (int32_t& x : v) x = kMapFirst + static_cast<int8_t>(Take(data, size));
    areas[i] = TubeArea{v[0], v[1], v[2], v[3]};
  }
  // The window: everything blocked but the map, whose bits come from the input.
  PathWindow& window = TubePathWindow();
  std::memset(window.cells, 1, sizeof window.cells);
  window.originX = kOrigin;
  window.originZ = kOrigin;
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; x += 8) {
      const uint8_t bits = Take(data, size);
      for (int b = 0; b < 8; ++b) {
        window.cells[(z - 32 + kPathWindowHalf) * kPathWindowSize + (x + b - 32 + kPathWindowHalf)] =
            static_cast<uint8_t>((bits >> b) & 1);
      }
    }
  }
  // A site search's mode keeps the window as it is.
  window.mode = PathWindowMode::kSiteSearchFilled;

  // One finder for every input, as the computer player keeps its own: a new one would map and
  // fault in its cell index (a megabyte) for each input, which cost most of a run's time.
  static AiTubePathfinder finder;
  finder.Reset();
  TubeArea* slots[] = {&finder.startArea, &finder.goalArea, &finder.startSide, &finder.goalSide};
  for (int i = 0; i < rects; ++i) *slots[i] = areas[i];
  finder.SetRoute(2 * sx, 2 * sz, 2 * gx, 2 * gz);
  int steps = 0;
  while (finder.state == kTubeExpand && steps < kSearchCap) {
    finder.Step();
    ++steps;
  }
  // Once the goal is reached the passes must end.
  steps = 0;
  while (finder.state != kTubeReady && finder.state != kTubeIdle && finder.state != kTubeExpand) {
    finder.Step();
    if (++steps > kPassCap) std::abort();
  }
  window.mode = PathWindowMode::kIdle;
  if (finder.state != kTubeReady) return 0;

  const auto& path = finder.Path();
  const auto& nodes = finder.Nodes();
  if (path.empty()) std::abort();
  for (int32_t n : path) {
    if (n < 0 || static_cast<size_t>(n) >= nodes.size()) std::abort();
  }
  const TubePathNode& first = nodes[static_cast<size_t>(path.front())];
  const TubePathNode& last = nodes[static_cast<size_t>(path.back())];
  if (first.x != gx || first.z != gz || last.x != sx || last.z != sz) std::abort();
  for (size_t i = 1; i < path.size(); ++i) {
    const TubePathNode& a = nodes[static_cast<size_t>(path[i - 1])];
    const TubePathNode& b = nodes[static_cast<size_t>(path[i])];
    const int32_t dx = b.x - a.x, dz = b.z - a.z;
    const int32_t n = std::abs(dx) > std::abs(dz) ? std::abs(dx) : std::abs(dz);
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t x = a.x + (n == 0 ? 0 : static_cast<int32_t>(std::lround(static_cast<double>(dx) * k / n)));
      const int32_t z = a.z + (n == 0 ? 0 : static_cast<int32_t>(std::lround(static_cast<double>(dz) * k / n)));
      if (!finder.Passable(x, z)) std::abort();
    }
  }
  return 0;
}
