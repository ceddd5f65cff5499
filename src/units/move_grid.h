// What every movement kind shares of the move grids: the direction tables of the fills, the
// program-wide switches (short range, the unit whose range was computed last), the shared buffer
// set, the terrain class by weather, and the one routine that stamps an entity's footprint into
// a grid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "entities/entity.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/move_buffers.h"

namespace kvz {

class UnitBase;

// ---------------------------------------------------------------- directions

// Grid direction g steps (column, row) by MoveDirStep[g]; world facing f is grid direction
// (8 - f) mod 8 and back the same way.
struct MoveStep {
  int8_t column;
  int8_t row;
};
inline constexpr MoveStep MoveDirStep[kMoveDirections] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1},
                                                          {-1, 0}, {-1, 1}, {0, 1},  {1, 1}};
// The axis bit of a direction: opposite directions share one.
inline constexpr uint8_t MoveAxisBit[kMoveDirections] = {1, 2, 4, 8, 1, 2, 4, 8};

constexpr int GridDirectionOfFacing(int facing) { return (8 - (facing & 7)) & 7; }
constexpr int FacingOfGridDirection(int direction) { return (8 - (direction & 7)) & 7; }

// Eighth turns between two directions, 0..4.
constexpr int MoveTurnStepCount(int a, int b) {
  const int d = ((a - b) % 8 + 8) % 8;
  return d <= 4 ? d : 8 - d;
}

namespace detail {
struct MoveTables {
  uint8_t turnSteps[kMoveDirections][kMoveDirections];
  uint8_t turnSweep[kMoveDirections][kMoveDirections];
};
constexpr MoveTables MakeMoveTables() {
  MoveTables t{};
  for (int a = 0; a < kMoveDirections; ++a) {
    for (int b = 0; b < kMoveDirections; ++b) {
      const int n = MoveTurnStepCount(a, b);
      t.turnSteps[a][b] = static_cast<uint8_t>(n);
      // The axes passed on the shorter way round, both ends included; a half turn needs all.
      uint8_t sweep = 0;
      if (n == 4) {
        sweep = kAllAxes;
      } else {
        const int step = ((b - a + 8) % 8) <= 4 ? 1 : -1;
        for (int i = 0, d = a; i <= n; ++i, d = (d + step + 8) % 8) sweep |= MoveAxisBit[d];
      }
      t.turnSweep[a][b] = sweep;
    }
  }
  return t;
}
inline constexpr MoveTables kMoveTables = MakeMoveTables();
}  // namespace detail

// MoveTurnSteps[a][b]: eighth turns between a and b. MoveTurnSweep[a][b]: the axis bits of
// every direction a turn from a to b passes.
inline constexpr const uint8_t (&MoveTurnSteps)[kMoveDirections][kMoveDirections] = detail::kMoveTables.turnSteps;
inline constexpr const uint8_t (&MoveTurnSweep)[kMoveDirections][kMoveDirections] = detail::kMoveTables.turnSweep;

// ---------------------------------------------------------------- program-wide state

// While set, the fills and path searches cap the budget at 25 steps instead of 45, and the
// obstacle passes and position searches look only at cells 23..76 of each axis. Callers set it
// around one computation.
bool& ShortRangeMode();
// Set by the mission frame around the move-range queries of a ship (unit types Water and
// DeepWater), so that the movement code uses the water rules for them.
uint8_t& WaterMovementFlag();
// The cells 23..76 the short range looks at.
constexpr int kShortRangeFirst = 23;
constexpr int kShortRangeLast = 76;
// Straight steps of a full budget, and of a short one.
constexpr int kMoveBudgetSteps = 45;
constexpr int kShortMoveBudgetSteps = 25;

// The unit whose move range was computed last (null before the first, and once that unit is
// gone). The terrain fill and the footprint painting work on it.
UnitBase* CurrentRangeUnit();
void SetCurrentRangeUnit(UnitBase* unit);

// A member of every unit that forgets it as the current range unit when the unit is destroyed,
// so that no painting or fill ever reaches a unit that is gone.
class RangeUnitLink {
 public:
  RangeUnitLink() = default;
  ~RangeUnitLink();
  RangeUnitLink(const RangeUnitLink&) = delete;
  RangeUnitLink& operator=(const RangeUnitLink&) = delete;
};

// The shared buffer set: the interface's ranges for one frame.
MoveBufferSet& SharedMoveBuffers();

// The footprint mask of the exit searches (a throw-away unit's, kept apart from every range).
uint8_t* ExitFootprintMask();

// Back to the start-up state: short range off, no current unit, shared buffers and exit grid
// cleared (tests).
void ResetMoveGrids();

// ---------------------------------------------------------------- terrain

// The terrain class of a ground type under a weather type (WeatherType): rain turns field paths and level ground
// to mud, snow turns level ground to snow, swamp to level ground, shallow water to snow and
// water to frozen water. Types 10-15 and unknown weathers keep the type.
int TerrainClassForWeather(int groundType, int weatherType);

// The ground type and slope class of the running world grid under a world point: ground 8
// (deep water) and slope 0 off the map, where no cluster is loaded, or while no grid runs.
void GroundAndSlopeAt(int64_t x, int64_t z, int& groundType, int& slopeClass);

// The terrain of a move grid is read as 101 cells of 3 world units whatever the kind's pitch,
// its corner 151 units before the unit on each axis.
constexpr int kMoveGridTerrainPitch = 3;
constexpr int32_t kMoveGridTerrainReach = 151;
// Fills every cell's terrain class (under the weather) and slope class from the running world
// grid, the cell (c, r) read at (cornerX + 3c, cornerZ + 3r); bit 7 of the terrain byte stays.
void FillMoveGridTerrain(MoveBufferSet& buffers, int32_t cornerX, int32_t cornerZ);

// ---------------------------------------------------------------- footprints

// Collects the entities standing in a world rectangle for a grid fill: first those on the
// world-grid tiles overlapping it (by tile column, then row) that are not being destroyed,
// then those of the grid's free list (other than `self`) that `freeFilter` accepts, each once,
// at most `capacity`. Returns the count.
using FreeEntityFilter = bool (*)(const Entity* entity);
// The free-list filters of the fills: not in the air, and also perceived by the local team.
bool GroundFreeEntity(const Entity* entity);
bool PerceivedFreeEntity(const Entity* entity);
int CollectGridEntities(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const Entity* self,
                        FreeEntityFilter freeFilter, Entity** out, int capacity);
constexpr int kMaxGridEntities = 768;

// What blocks ground in a grid fill: a unit, building or object other than `self`, alive, not
// an aircraft in the air, and a tube piece only where it shows a centre or an end adapter.
bool StandsOnGround(Entity* entity, const Entity* self);
// Seen, heard, or on radar and not jammed, by the local player's team.
bool PerceivedByLocalTeam(const Entity* entity);

// Stamps an entity's footprint into a grid of `side` x `side` cells of `pitch` world units whose
// corner is (cornerX, cornerZ): mark(column, row) for the cell holding each covered point.
// Footprint position (j along x, i along z), 0..n - 1 each, covers world point
// (x - n/2 + j, z - n/2 + i) of the entity's integer position when UnitProjection::test
// (facing, j, i) holds: the orientation of the world grid's own occupancy, which every grid
// fill shares. Points outside the grid are skipped; a cell may be marked more than once.
// The same with another picture in place of the template's (a shipyard's dock).
template <typename Mark>
void StampFootprint(const UnitProjection* footprint, const Entity& entity, int32_t cornerX, int32_t cornerZ, int pitch,
                    int side, Mark&& mark) {
  if (footprint == nullptr || pitch <= 0 || side <= 0) return;
  const int32_t n = footprint->get_size();
  const int32_t facing = entity.state->facing & 7;
  const int64_t extent = static_cast<int64_t>(pitch) * side;
  const int64_t left = static_cast<int64_t>(entity.state->position[0]) - n / 2 - cornerX;
  const int64_t top = static_cast<int64_t>(entity.state->position[2]) - n / 2 - cornerZ;
  // The positions whose point lies inside the grid: 0 <= left + j < extent, 0 <= top + i < extent.
  const auto first = [n](int64_t corner) { return static_cast<int32_t>(std::clamp<int64_t>(-corner, 0, n)); };
  const auto end = [n, extent](int64_t corner) {
    return static_cast<int32_t>(std::clamp<int64_t>(extent - corner, 0, n));
  };
  footprint->for_each_covered(facing, first(left), end(left), first(top), end(top), [&](int32_t j, int32_t i) {
    mark(static_cast<int>((left + j) / pitch), static_cast<int>((top + i) / pitch));
  });
}
template <typename Mark>
void StampFootprint(const Entity& entity, int32_t cornerX, int32_t cornerZ, int pitch, int side, Mark&& mark) {
  StampFootprint(entity.unitTemplate ? entity.unitTemplate->footprint.get() : nullptr, entity, cornerX, cornerZ, pitch,
                 side, mark);
}

// The cells of a grid of `pitch` world units a footprint covers, each once, for one facing and
// one place of the footprint's corner inside a cell (0 .. pitch - 1 on each axis): a cell
// (dc, dr) from the cell holding that corner. Kept for one fill, which stamps a crowd of one
// template through a few of them instead of walking every footprint point of every entity.
class FootprintCellPatterns {
 public:
  explicit FootprintCellPatterns(int pitch) : pitch_(pitch) {}
  // StampFootprint through the patterns: mark(column, row) for the same cells, each once.
  template <typename Mark>
  void Stamp(const Entity& entity, int32_t cornerX, int32_t cornerZ, int side, Mark&& mark) {
    const UnitProjection* footprint = entity.unitTemplate ? entity.unitTemplate->footprint.get() : nullptr;
    if (footprint == nullptr || pitch_ <= 0 || side <= 0) return;
    const int32_t n = footprint->get_size();
    const int64_t left = static_cast<int64_t>(entity.state->position[0]) - n / 2 - cornerX;
    const int64_t top = static_cast<int64_t>(entity.state->position[2]) - n / 2 - cornerZ;
    // The cell holding the corner (rounded down) and the corner's place inside it: a point j of
    // the footprint lies in cell leftCell + (leftRest + j) / pitch, inside the grid exactly when
    // that cell is.
    const auto cellOf = [this](int64_t w) { return w >= 0 ? w / pitch_ : -((-w + pitch_ - 1) / pitch_); };
    const int64_t leftCell = cellOf(left), topCell = cellOf(top);
    const Pattern& pattern = Find(*footprint, entity.state->facing & 7, static_cast<int>(left - leftCell * pitch_),
                                  static_cast<int>(top - topCell * pitch_));
    for (const auto& [dc, dr] : pattern.cells) {
      const int64_t c = leftCell + dc, r = topCell + dr;
      if (c >= 0 && c < side && r >= 0 && r < side) mark(static_cast<int>(c), static_cast<int>(r));
    }
  }

 private:
  struct Pattern {
    const UnitProjection* footprint = nullptr;
    int facing = 0;
    int leftRest = 0;
    int topRest = 0;
    std::vector<std::pair<int16_t, int16_t>> cells;
  };
  const Pattern& Find(const UnitProjection& footprint, int facing, int leftRest, int topRest);
  int pitch_;
  std::vector<Pattern> patterns_;
};

// Marks the cells of a grid (corner, pitch, side) under every entity that stands on ground
// there (StampFootprint), at most kMaxGridEntities of them; with `perceivedOnly` only those the
// local player's team perceives. `mark` must give a cell the same word however often it is
// called for it (every fill's mark sets the cell's slope class): an entity whose footprint,
// integer position and facing are those of the entity stamped just before it covers the same
// cells, and is skipped, so that a crowd stacked on one spot is stamped once, not hundreds of
// times a fill.
template <typename Mark>
void StampGroundEntities(const Entity* self, int32_t cornerX, int32_t cornerZ, int pitch, int side,
                         bool perceivedOnly, Mark&& mark) {
  Entity* found[kMaxGridEntities];
  const int32_t extent = pitch * side;
  const int n = CollectGridEntities(cornerX, cornerZ, cornerX + extent - 1, cornerZ + extent - 1, self,
                                    perceivedOnly ? &PerceivedFreeEntity : &GroundFreeEntity, found,
                                    kMaxGridEntities);
  const Entity* last = nullptr;
  auto sameStamp = [](const Entity& a, const Entity& b) {
    const UnitProjection* fa = a.unitTemplate ? a.unitTemplate->footprint.get() : nullptr;
    const UnitProjection* fb = b.unitTemplate ? b.unitTemplate->footprint.get() : nullptr;
    return fa == fb && a.state->position[0] == b.state->position[0] && a.state->position[2] == b.state->position[2] &&
           (a.state->facing & 7) == (b.state->facing & 7);
  };
  FootprintCellPatterns patterns(pitch);
  for (int k = 0; k < n; ++k) {
    if (!StandsOnGround(found[k], self) || (perceivedOnly && !PerceivedByLocalTeam(found[k]))) continue;
    if (last != nullptr && sameStamp(*last, *found[k])) continue;
    patterns.Stamp(*found[k], cornerX, cornerZ, side, mark);
    last = found[k];
  }
}

}  // namespace kvz
