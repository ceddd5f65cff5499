// The unit base's share of the move grids: the buffer sets, the terrain fills of the move and
// exit grids, the painting of a range and a footprint, and the program-wide switches. See
// move_grid.h and unit_base.h.
#include "units/move_grid.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "entities/entity_class_table.h"
#include "entities/entity_rules.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {
namespace {

UnitBase* currentRangeUnit = nullptr;
const RangeUnitLink* currentRangeLink = nullptr;
bool shortRangeMode = false;
uint8_t waterMovementFlag = 0;
MoveBufferSet sharedMoveBuffers;

// The weather's terrain class of ground types 0..9 (sunny, cloudy, rainy, snowy).
constexpr uint8_t kWeatherTerrain[10][4] = {
    {0, 0, 0, 0}, {1, 1, 3, 1}, {2, 2, 3, 5}, {3, 3, 3, 3}, {4, 4, 4, 2},
    {5, 5, 5, 5}, {6, 6, 6, 5}, {7, 7, 7, 9}, {8, 8, 8, 8}, {9, 9, 9, 9},
};

// Terrain-cell index of a world coordinate, or -1 off the grid.
int64_t TerrainCellOf(int64_t world) {
  const int64_t offset = world + 65536;
  if (offset < 0 || offset >= static_cast<int64_t>(kCellsPerSide) * 16) return -1;
  return offset >> 4;
}

uint32_t LocalTeamMask() {
  GameStateStruct& game = GetGameState();
  const PlayerRecord* local = game.playerTable ? game.playerTable->Find(game.localPlayer) : nullptr;
  return local ? static_cast<uint32_t>(local->teamMask) : 0u;
}

uint8_t exitFootprintMask[kFootprintMaskBytes];

// The painting of a texture, locked for the duration; nothing happens for an index of 2048 or
// more, an empty slot or a texture that cannot be locked.
class TexturePainter {
 public:
  explicit TexturePainter(int index) : index_(index) {
    if (index < 0 || index >= 2048) return;
    texture_ = crTGetTexture(index);
    if (texture_ != nullptr && crTLock(index) != 0) texture_ = nullptr;
  }
  ~TexturePainter() {
    if (texture_ != nullptr) crTUnlock(index_);
  }
  TexturePainter(const TexturePainter&) = delete;
  TexturePainter& operator=(const TexturePainter&) = delete;

  bool Locked() const { return texture_ != nullptr; }
  int Width() const { return static_cast<int>(texture_->width); }
  // Pixels outside the texture are left alone.
  void Set(int x, int y, int r, int g, int b, int a) { crTSetPixel(index_, x, y, r, g, b, a); }
  void Clear(int side) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) Set(x, y, 0, 0, 0, 0);
  }

 private:
  int index_;
  CrTexture* texture_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- program-wide state

bool& ShortRangeMode() { return shortRangeMode; }

uint8_t& WaterMovementFlag() { return waterMovementFlag; }

UnitBase* CurrentRangeUnit() { return currentRangeUnit; }

void SetCurrentRangeUnit(UnitBase* unit) {
  currentRangeUnit = unit;
  currentRangeLink = unit ? &unit->rangeLink_ : nullptr;
}

RangeUnitLink::~RangeUnitLink() {
  if (currentRangeLink == this) {
    currentRangeUnit = nullptr;
    currentRangeLink = nullptr;
  }
}

MoveBufferSet& SharedMoveBuffers() { return sharedMoveBuffers; }

uint8_t* ExitFootprintMask() { return exitFootprintMask; }

void ResetMoveGrids() {
  shortRangeMode = false;
  waterMovementFlag = 0;
  currentRangeUnit = nullptr;
  currentRangeLink = nullptr;
  sharedMoveBuffers = MoveBufferSet{};
  std::fill(std::begin(exitFootprintMask), std::end(exitFootprintMask), uint8_t{0});
  ResetExitGrid();
}

int TerrainClassForWeather(int groundType, int weatherType) {
  if (groundType < 0 || groundType > 9 || weatherType < 0 || weatherType > 3) return groundType;
  return kWeatherTerrain[groundType][weatherType];
}

namespace {

// GroundAndSlopeAt of terrain cell (cx, cz) of a grid (-1: off the map).
void GroundAndSlopeOfCell(const Grid* grid, int64_t cx, int64_t cz, int& groundType, int& slopeClass) {
  groundType = 8;
  slopeClass = 0;
  if (grid == nullptr || cx < 0 || cz < 0) return;
  groundType = grid->get_ground_type(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz));
  slopeClass = grid->get_slope_class(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz));
}

}  // namespace

void GroundAndSlopeAt(int64_t x, int64_t z, int& groundType, int& slopeClass) {
  GroundAndSlopeOfCell(RunningWorldGrid(), TerrainCellOf(x), TerrainCellOf(z), groundType, slopeClass);
}

bool PerceivedByLocalTeam(const Entity* e) { return e->state->VisibleToTeam(LocalTeamMask()); }
bool GroundFreeEntity(const Entity* e) { return !IsFlyingAircraft(e); }
bool PerceivedFreeEntity(const Entity* e) { return PerceivedByLocalTeam(e) && !IsFlyingAircraft(e); }

bool StandsOnGround(Entity* e, const Entity* self) {
  if (e == self || !IsTargetableEntity(e) || e->state->presence == 0 || IsFlyingAircraft(e)) return false;
  return e->TypeCode() != kTypeTubeCenter || e->IsSelectable();
}

int CollectGridEntities(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const Entity* self,
                        FreeEntityFilter freeFilter, Entity** out, int capacity) {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr || capacity <= 0) return 0;
  int n = 0;
  // An entity standing on several tiles is collected once, where it is first met. Past a few
  // dozen entities those taken so far are remembered in a small open-addressed set: comparing
  // each one with every entity collected before it cost a crowd of hundreds on one spot (a unit
  // placed beside others at a mission's load) a quarter of a million comparisons a fill.
  constexpr int kLinearUpTo = 32;
  constexpr uint32_t kSeenSlots = 2048;  // a power of two, more than twice kMaxGridEntities
  static_assert(kSeenSlots >= 2 * kMaxGridEntities && (kSeenSlots & (kSeenSlots - 1)) == 0);
  const Entity* seen[kSeenSlots];
  bool hashed = false;
  // Whether `e` was in the set; puts it there.
  auto remember = [&seen](const Entity* e) {
    uint32_t slot = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(e) >> 4) * 2654435761u) & (kSeenSlots - 1);
    while (seen[slot] != nullptr) {
      if (seen[slot] == e) return true;
      slot = (slot + 1) & (kSeenSlots - 1);
    }
    seen[slot] = e;
    return false;
  };
  auto add = [&](Entity* e) {
    if (e == nullptr || n >= capacity) return;
    if (hashed) {
      if (remember(e)) return;
    } else {
      for (int k = 0; k < n; ++k)
        if (out[k] == e) return;
      if (n + 1 >= kLinearUpTo && capacity <= kMaxGridEntities) {
        std::fill(std::begin(seen), std::end(seen), nullptr);
        for (int k = 0; k < n; ++k) remember(out[k]);
        remember(e);
        hashed = true;
      }
    }
    out[n++] = e;
  };
  // Tiles are 64 world units; clamp to the 2048 tiles of the grid.
  auto tileOf = [](int64_t w) { return std::clamp<int64_t>((w + 65536) >> 6, 0, kGridTilesPerSide - 1); };
  const int64_t tx0 = tileOf(x0), tx1 = tileOf(x1), tz0 = tileOf(z0), tz1 = tileOf(z1);
  for (int64_t tx = tx0; tx <= tx1 && n < capacity; ++tx) {
    for (int64_t tz = tz0; tz <= tz1 && n < capacity; ++tz) {
      const GridTile* tile = grid->get_tile(static_cast<uint32_t>(tx * 8), static_cast<uint32_t>(tz * 8));
      if (tile == nullptr) continue;
      // A full set stops the walk: a crowd of thousands on one tile was walked to its end by
      // every fill around it, though none of it past the first kMaxGridEntities could be taken.
      for (Entity* e : tile->entities) {
        if (n >= capacity) break;
        if (e != nullptr && !e->IsBeingDestroyed()) add(e);
      }
    }
  }
  for (Entity* e : grid->free_entities()) {
    if (n >= capacity) break;
    if (e == nullptr || e == self || (freeFilter != nullptr && !freeFilter(e))) continue;
    add(e);
  }
  return n;
}

const FootprintCellPatterns::Pattern& FootprintCellPatterns::Find(const UnitProjection& footprint, int facing,
                                                                  int leftRest, int topRest) {
  for (const Pattern& p : patterns_) {
    if (p.footprint == &footprint && p.facing == facing && p.leftRest == leftRest && p.topRest == topRest) return p;
  }
  Pattern& p = patterns_.emplace_back();
  p.footprint = &footprint;
  p.facing = facing;
  p.leftRest = leftRest;
  p.topRest = topRest;
  const int32_t n = footprint.get_size();
  const int span = (pitch_ - 1 + n) / pitch_ + 1;
  std::vector<uint8_t> taken(static_cast<size_t>(span) * static_cast<size_t>(span), 0);
  footprint.for_each_covered(facing, 0, n, 0, n, [&](int32_t j, int32_t i) {
    const int dc = (leftRest + j) / pitch_, dr = (topRest + i) / pitch_;
    uint8_t& t = taken[static_cast<size_t>(dc) * static_cast<size_t>(span) + static_cast<size_t>(dr)];
    if (t != 0) return;
    t = 1;
    p.cells.emplace_back(static_cast<int16_t>(dc), static_cast<int16_t>(dr));
  });
  return p;
}

// ---------------------------------------------------------------- UnitBase: buffers

int32_t UnitBase::GetMoveGridPitch() const {
  return MoveGridPitchOfKind(unitTemplate ? unitTemplate->movementKind : static_cast<int>(MoveKind::Chain));
}

void UnitBase::UsePlayerMoveBuffers() {
  GameStateStruct& game = GetGameState();
  PlayerRecord* owner = game.playerTable ? game.playerTable->Find(Owner()) : nullptr;
  move_buffers = owner && owner->moveBuffers ? owner->moveBuffers.get() : &sharedMoveBuffers;
}

void UnitBase::UseSharedMoveBuffers() { move_buffers = &sharedMoveBuffers; }

MoveBufferSet& UnitBase::MoveBuffers() {
  if (move_buffers == nullptr) UsePlayerMoveBuffers();
  return *move_buffers;
}

// ---------------------------------------------------------------- UnitBase: terrain fills

void FillMoveGridTerrain(MoveBufferSet& buffers, int32_t cornerX, int32_t cornerZ) {
  const int weather = GetGameState().weatherType;
  const Grid* grid = RunningWorldGrid();
  // A terrain cell is 16 world units, a move cell 3: about five move cells in a row read the
  // same terrain cell. Each column reads the world grid once per terrain cell it crosses, and a
  // column over the same terrain cells as the one before it takes that column's values.
  int64_t rowCells[kMoveGridSide];
  for (int r = 0; r < kMoveGridSide; ++r) {
    rowCells[r] = TerrainCellOf(static_cast<int64_t>(cornerZ) + kMoveGridTerrainPitch * r);
  }
  // The column's terrain bytes without bit 7, which each cell keeps (SetTerrain's packing).
  uint8_t column[kMoveGridSide];
  int64_t columnCell = 0;
  for (int c = 0; c < kMoveGridSide; ++c) {
    const int64_t cx = TerrainCellOf(static_cast<int64_t>(cornerX) + kMoveGridTerrainPitch * c);
    if (c == 0 || cx != columnCell) {
      columnCell = cx;
      for (int r = 0; r < kMoveGridSide; ++r) {
        if (r > 0 && rowCells[r] == rowCells[r - 1]) {
          column[r] = column[r - 1];
          continue;
        }
        int ground = 0, slope = 0;
        GroundAndSlopeOfCell(grid, cx, rowCells[r], ground, slope);
        uint8_t packed = 0;
        MoveBufferSet::PackTerrain(packed, TerrainClassForWeather(ground, weather), slope);
        column[r] = packed;
      }
    }
    uint8_t* terrain = &buffers.Terrain(c, 0);
    int r = 0;
#if defined(__SSE2__)
    // Sixteen cells at a time: the compiler leaves this loop of a length that is no multiple of
    // sixteen byte by byte.
    const __m128i kept = _mm_set1_epi8(static_cast<char>(0x80));
    for (; r + 16 <= kMoveGridSide; r += 16) {
      auto* to = reinterpret_cast<__m128i*>(terrain + r);
      _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), kept),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + r))));
    }
#endif
    for (; r < kMoveGridSide; ++r) terrain[r] = static_cast<uint8_t>((terrain[r] & 0x80u) | column[r]);
  }
}

void UnitBase::PrepareMoveGrid() {
  if (CurrentRangeUnit() == nullptr) return;
  MoveBufferSet& buffers = MoveBuffers();
  constexpr int kPitch = kMoveGridTerrainPitch;
  const int32_t cornerX = state->position[0] - kMoveGridTerrainReach;
  const int32_t cornerZ = state->position[2] - kMoveGridTerrainReach;
  FillMoveGridTerrain(buffers, cornerX, cornerZ);
  StampGroundEntities(this, cornerX, cornerZ, kPitch, kMoveGridSide, true,
                      [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
}

void UnitBase::PrepareExitGrid(int32_t x, int32_t z, float referenceHeight) {
  ExitGrid& exits = GetExitGrid();
  Grid* grid = RunningWorldGrid();
  constexpr int kPitch = 3;
  const int32_t cornerX = x - 106;
  const int32_t cornerZ = z - 106;
  // A terrain cell is 16 world units, an exit cell 3: as in FillMoveGridTerrain, each column
  // reads the ground type and slope class once per terrain cell it crosses, and a column over the
  // same terrain cells as the one before it keeps that column's values. A placement of a crowd
  // builds this grid once for every unit it places.
  int64_t rowCells[ExitGrid::kSize];
  for (int r = 0; r < ExitGrid::kSize; ++r) rowCells[r] = TerrainCellOf(static_cast<int64_t>(cornerZ) + kPitch * r);
  int columnGround[ExitGrid::kSize];
  int columnSlope[ExitGrid::kSize];
  // The highest of the terrain cell's four corner heights (and 0, the height off the map): a
  // point's ground height inside the cell is a weighted mean of its corners, so a cell whose
  // corners lie a unit or more below the limit needs no height read at its points.
  float columnHigh[ExitGrid::kSize];
  // The world grid's tile holding the terrain cell: a tile is 64 world units, four whole cells.
  const GridTile* columnTile[ExitGrid::kSize];
  const float tooHigh = referenceHeight + 20.0f;
  int64_t columnCell = 0;
  for (int c = 0; c < ExitGrid::kSize; ++c) {
    const int64_t px = static_cast<int64_t>(cornerX) + kPitch * c;
    const int64_t cx = TerrainCellOf(px);
    if (c == 0 || cx != columnCell) {
      columnCell = cx;
      for (int r = 0; r < ExitGrid::kSize; ++r) {
        if (r > 0 && rowCells[r] == rowCells[r - 1]) {
          columnGround[r] = columnGround[r - 1];
          columnSlope[r] = columnSlope[r - 1];
          columnHigh[r] = columnHigh[r - 1];
          columnTile[r] = columnTile[r - 1];
          continue;
        }
        GroundAndSlopeOfCell(grid, cx, rowCells[r], columnGround[r], columnSlope[r]);
        columnHigh[r] = 0.0f;
        columnTile[r] = nullptr;
        if (grid != nullptr && cx >= 0 && rowCells[r] >= 0) {
          // Grid points are 8 units: the cell's first point lies in the tile of all its points.
          columnTile[r] = grid->get_tile(static_cast<uint32_t>(cx * 2), static_cast<uint32_t>(rowCells[r] * 2));
          const auto wx = static_cast<int32_t>(cx * 16 - 65536), wz = static_cast<int32_t>(rowCells[r] * 16 - 65536);
          columnHigh[r] = std::max({0.0f, grid->get_corner_height(wx, wz), grid->get_corner_height(wx + 16, wz),
                                    grid->get_corner_height(wx, wz + 16), grid->get_corner_height(wx + 16, wz + 16)});
        }
      }
    }
    for (int r = 0; r < ExitGrid::kSize; ++r) {
      const int64_t pz = static_cast<int64_t>(cornerZ) + kPitch * r;
      const int ground = columnGround[r];
      int slope = columnSlope[r];
      // Ground or water higher than 20 units above the reference is no place to stand.
      if (grid != nullptr && cx >= 0 && rowCells[r] >= 0) {
        // The surface height is the higher of the ground and the water level of this same tile
        // (the tile holding an integer point on the map is the one of its grid point).
        const GridTile* tile = columnTile[r];
        if (tile != nullptr && (static_cast<float>(tile->water_level) > tooHigh ||
                                (columnHigh[r] + 1.0f > tooHigh &&
                                 grid->get_surface_height(static_cast<float>(px), static_cast<float>(pz)) > tooHigh))) {
          slope = 4;
        }
      }
      uint32_t& cell = exits.at(c, r);
      cell = (cell & ~0x7F0u) | ((static_cast<uint32_t>(ground) & 0xFu) << 4) | ((static_cast<uint32_t>(slope) & 7u) << 8);
    }
  }
  StampGroundEntities(this, cornerX, cornerZ, kPitch, ExitGrid::kSize, false, [&](int c, int r) {
    uint32_t& cell = exits.at(c, r);
    cell = (cell & ~0x700u) | (4u << 8);
  });
}

// ---------------------------------------------------------------- UnitBase: painting

void UnitBase::DrawMoveRange(int32_t texture) {
  TexturePainter painter(texture);
  if (!painter.Locked()) return;
  constexpr int kSide = 128;
  painter.Clear(kSide);
  const MoveBufferSet& buffers = MoveBuffers();
  const int32_t apAttack = state->actionPointsPerAttack;
  const int32_t enAttack = state->energyPerAttack;
  int64_t a[5] = {0, 124999, 124999, 124999, 124999};
  int64_t e[5] = {0, 124999, 124999, 124999, 124999};
  if (apAttack != 0) {
    for (int i = 1; i <= 4; ++i) {
      a[i] = 10LL * i * apAttack;
      e[i] = 10LL * i * enAttack;
    }
  }
  // The reach values count from the budget of the fill; the unit's points beyond it are added.
  const int64_t apExtra = 10LL * (state->actionPoints - buffers.budget.actionPoints);
  const int64_t enExtra = 10LL * (state->energy - buffers.budget.energy);
  for (int c = 0; c < kMoveGridSide; ++c) {
    for (int r = 0; r < kMoveGridSide; ++r) {
      const MoveGridCell& cell = buffers.Cell(c, r);
      int best = 0;
      uint16_t mark = 0;
      for (int k = 0; k < kMoveDirections; ++k) {
        if (cell.ap_reach[k] > cell.ap_reach[best]) best = k;
        if (cell.Mark(k) != 0) mark = cell.Mark(k);
      }
      const uint32_t v = cell.ap_reach[best], w = cell.energy_reach[best];
      const int x = c + 1, y = 101 - r;
      if (v != 0 && w != 0) {
        const int64_t vv = v + apExtra, ww = w + enExtra;
        int blue = 0;
        if (vv < a[2] || ww < e[2]) {
          blue = (vv < a[1] || ww < e[1]) ? 100 : 244;
        } else {
          blue = ((vv >= a[4] && ww >= e[4]) || vv < a[3] || ww < e[3]) ? 100 : 244;
        }
        painter.Set(x, y, 0, 0, blue, 56);
      } else if (mark == 1) {
        painter.Set(x, y, 0, 144, 0, 56);
      } else if (mark >= 2) {
        painter.Set(x, y, 144, 0, 0, 56);
      }
    }
  }
}

void UnitBase::DrawFootprint(int32_t facing, int32_t texture) {
  const UnitBase* unit = CurrentRangeUnit();
  const UnitProjection* footprint =
      unit && unit->unitTemplate ? unit->unitTemplate->footprint.get() : nullptr;
  if (footprint == nullptr) return;
  const CrTexture* t = texture >= 0 && texture < 2048 ? crTGetTexture(texture) : nullptr;
  const int n = footprint->get_size();
  if (t == nullptr || static_cast<int>(t->width) < n) return;
  TexturePainter painter(texture);
  if (!painter.Locked()) return;
  const int w = painter.Width();
  painter.Clear(w);
  const int o = (w - n) / 2;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (footprint->test(facing, j, i) != 0) painter.Set(o + j, o + i, 255, 255, 255, 255);
}

}  // namespace kvz
