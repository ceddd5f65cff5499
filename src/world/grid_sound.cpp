// The ambient sound map: for every cell the set of up to eight environment sources heard
// there, kept per cluster as a cell map of set numbers and a list of distinct sets.
#include <algorithm>
#include <cmath>

#include "base/float_int.h"
#include "sound/sound_services.h"
#include "world/grid.h"

namespace kvz {

// Builds the per-cell table of audible sources and hands it out per cluster. Adding a source walks
// the square of cells around it, and each cell is worked out afresh from the sound services' whole
// source list, then sorted by weight, cut to eight and stored as the number of a set shared within
// the cluster. The source must therefore be in that list before it is added here, as the position
// and radius passed in only choose which cells are redone.
int CompareSoundSourceEntries(const void* a, const void* b) {
  const auto* x = static_cast<const SoundSourceEntry*>(a);
  const auto* y = static_cast<const SoundSourceEntry*>(b);
  return static_cast<int>(x->weight) - static_cast<int>(y->weight);
}

void Grid::add_sound_source(int index) {
  const EnvSoundSource* source = Sound().GetEnvSource(index);
  if (source == nullptr) return;
  add_sound_source_at(source->x, source->y, source->radius2);
}

// The pointers put in out lead straight into the cluster's vectors, so a later added source that
// grows them can leave the pointers dangling. On false, out holds its defaults.
bool Grid::get_cluster_sound(int cellX, int cellY, ClusterSound& out) {
  out = ClusterSound{};
  if (cellX < 0 || cellY < 0 || cellX >= kCellsPerSide || cellY >= kCellsPerSide) return false;
  const GridCluster* c = clusters_[static_cast<size_t>((cellX >> 5) * 256 + (cellY >> 5))].get();
  if (c == nullptr) return false;
  out.isle = c->isle >= 0 ? c->isle : 99;
  if (!c->sound_map.empty()) out.soundMap = c->sound_map.data();
  if (!c->sound_sets.empty()) out.soundSets = c->sound_sets.front().data();
  out.soundSetCount = static_cast<int32_t>(c->sound_sets.size());
  return true;
}

void Grid::add_sound_source_at(int x, int y, int radius) {
  // Radii count 16 to a cell: 100 gives r = 6, and the loops reach 7 cells out.
  const int r = std::max(radius, 0) / 16;
  const int y0 = std::max(0, y - r - 1), y1 = std::min(y + r + 1, kCellsPerSide - 1);
  const int x0 = std::max(0, x - r - 1), x1 = std::min(x + r + 1, kCellsPerSide - 1);
  for (int cy = y0; cy <= y1; ++cy) {
    for (int cx = x0; cx <= x1; ++cx) {
      std::vector<SoundSourceEntry> candidates = collect_sound_sources(cx, cy);
      // The loudest eight are kept: weight 65535 is a listener inside the inner radius.
      std::stable_sort(candidates.begin(), candidates.end(), [](const SoundSourceEntry& a, const SoundSourceEntry& b) {
        // Swapped arguments sort the heaviest first; on equal weights the stable sort keeps the
        // lower source index ahead.
        return CompareSoundSourceEntries(&b, &a) < 0;
      });
      std::array<uint16_t, 8> set;
      set.fill(0xFFFF);
      for (size_t i = 0; i < candidates.size() && i < 8; ++i) set[i] = candidates[i].source;
      assign_sound_set(cx, cy, set);
    }
  }
}

// The test is a square but the distance is straight-line: 6 cells off on both axes is 96 each way,
// near for radius 100, yet distance is 135.
bool Grid::is_sound_source_near(int x, int y, int sx, int sy, int radius, int* distance) {
  const int64_t dx = std::llabs(16 * (int64_t{x} - sx)), dy = std::llabs(16 * (int64_t{y} - sy));
  if (distance) *distance = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  return dx <= radius && dy <= radius;
}

std::vector<SoundSourceEntry> Grid::collect_sound_sources(int x, int y) const {
  std::vector<SoundSourceEntry> out;
  SoundServices& sound = Sound();
  // The cap keeps source numbers below 0xFFFF, which marks an unused slot.
  const int count = std::min(sound.GetEnvSourceCount(), 0xFFFF);
  for (int j = 0; j < count; ++j) {
    const EnvSoundSource* s = sound.GetEnvSource(j);
    int distance = 0;
    if (s == nullptr || !is_sound_source_near(x, y, s->x, s->y, s->radius2, &distance)) continue;
    uint16_t weight = 0xFFFF;
    if (distance > s->radius1) {
      // Near means within the outer square, so outer is not 0 here. Past inner + outer the
      // source is as faint as can be, not wrapped round to loud.
      const float w = static_cast<float>(s->radius1 + s->radius2 - distance) / static_cast<float>(s->radius2) * 65535.0f;
      // With radius1 50 and radius2 100, distance 100 gives 0.5 * 65535, cut to 32767.
      weight = static_cast<uint16_t>(std::clamp(TruncToInt(w), 0, 0xFFFF));
    }
    out.push_back({static_cast<uint16_t>(j), weight});
  }
  return out;
}

void Grid::assign_sound_set(int x, int y, const std::array<uint16_t, 8>& set) {
  if (x < 0 || y < 0 || x >= kCellsPerSide || y >= kCellsPerSide) return;
  const int cx = x >> 5, cy = y >> 5;
  GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
  if (c == nullptr) return;
  sound_dirty_[static_cast<size_t>(cx * 256 + cy)] |= 1;
  if (c->sound_map.empty()) c->sound_map.assign(1024, kNoSoundSet);
  // Cells run y first, clusters x first: cell (70, 33) is entry 38 of cluster 513.
  uint8_t& cell = c->sound_map[static_cast<size_t>((y & 31) * 32 + (x & 31))];
  // Sets fill from the front, so an unused first slot means no source is heard.
  if (set[0] == 0xFFFF) {
    cell = kNoSoundSet;
    return;
  }
  // Nine exceeds the most a set can miss, so the first stored set always becomes closest.
  int closest = -1, fewest = 9;
  for (size_t k = 0; k < c->sound_sets.size(); ++k) {
    int missing = 0;
    for (uint16_t source : set) {
      if (source == 0xFFFF) break;
      // Order and extra sources don't count: {3, 7} is met by a stored {7, 3, 9}.
      if (std::find(c->sound_sets[k].begin(), c->sound_sets[k].end(), source) == c->sound_sets[k].end()) ++missing;
    }
    if (missing < fewest) {
      fewest = missing;
      closest = static_cast<int>(k);
    }
    if (missing == 0) break;
  }
  if (fewest == 0) {
    cell = static_cast<uint8_t>(closest);
  } else if (static_cast<int>(c->sound_sets.size()) < kMaxSoundSets) {
    c->sound_sets.push_back(set);
    cell = static_cast<uint8_t>(c->sound_sets.size() - 1);
  } else {
    // With the table full, the cell takes the stored set missing the fewest of its sources, the
    // earliest on a tie.
    cell = static_cast<uint8_t>(closest);
  }
}

}  // namespace kvz
