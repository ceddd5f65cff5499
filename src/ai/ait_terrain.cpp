// The isle and terrain analysis of a computer player at mission start: the isles' square
// tables, the water, pass and cost classes of their tiles (written into the world grid, where
// the route planner reads them), and the small searches of the terrain: an unloading tile, the
// nearest airport or harbour, the nearest enemy home isle.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/ait.h"
#include "ai/ait_cells.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "game/weather.h"
#include "net/game_server_services.h"
#include "units/move_grid.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Water class bits of a tile's pass flags.
constexpr uint32_t kWaterClassMask = 0x1Fu;
constexpr uint32_t kWaterClassWet = 0x09u;  // bits 0 and 3: class value 2, water in the tile
constexpr uint32_t kWaterClassDry = 0x02u;  // bit 1
constexpr int kWaterClassValueShift = 2;
constexpr uint32_t kWaterClassValueMask = 7u << kWaterClassValueShift;
constexpr uint32_t kUnloadTileValue = 3;  // may serve as an unloading place
constexpr uint32_t kUnloadTakenValue = 4; // taken as one
constexpr uint32_t kPassBits = 0x3FFFFFFFu;

// The weather groups whose pass bits the analysis decides: 0 (shared with 1), 2 and 3.
constexpr int kAnalysedWeathers[3] = {kWeatherSunny, kWeatherRainy, kWeatherSnowy};

// The cost classes' reference values.
constexpr float kCostClassValues[17] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f,
                                        1.9f, 2.0f, 2.2f, 2.4f, 2.5f, 2.6f, 2.8f, 2.9f};

// The cost class of a tile's mean cost: the nearest reference value, the first on equal distance.
uint32_t CostClassOf(float value) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < 17; ++i) {
    if (std::fabs(value - kCostClassValues[i]) < std::fabs(value - kCostClassValues[best])) best = i;
  }
  return best;
}

// The tile of a square's cluster at (column, row) with its pass record, by the tile's grid origin.
struct SquareTile {
  GridTile* tile = nullptr;
  TilePassInfo* info = nullptr;
};
SquareTile TileOf(const Grid& grid, const GridCluster& cluster, int column, int row) {
  const uint32_t gx = cluster.x0 + 8u * static_cast<uint32_t>(column);
  const uint32_t gy = cluster.y0 + 8u * static_cast<uint32_t>(row);
  return {grid.get_tile(gx, gy), grid.get_tile_pass_info(gx, gy)};
}

// Whether a dry tile borders open water a transport can reach: a tile beside it (along x or z)
// holds water (its lowest point under its water level: the coast or the sea beyond) of no water
// kind of its own, as a lake or a river has.
bool BordersOpenWater(const Grid& grid, const GridTile& tile) {
  static constexpr int32_t kSteps[4][2] = {{8, 0}, {-8, 0}, {0, 8}, {0, -8}};
  for (const auto& step : kSteps) {
    const int64_t x = static_cast<int64_t>(tile.x0) + step[0], y = static_cast<int64_t>(tile.y0) + step[1];
    if (x < 0 || y < 0 || x >= kGridPointsPerSide || y >= kGridPointsPerSide) continue;
    const GridTile* next = grid.get_tile(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    if (next != nullptr && next->min_height < next->water_level && next->water_kind() == 0) return true;
  }
  return false;
}

uint32_t WaterClassValue(const TilePassInfo& info) { return (info.flags & kWaterClassValueMask) >> kWaterClassValueShift; }

void SetWaterClassValue(TilePassInfo& info, uint32_t value) {
  info.flags = (info.flags & ~kWaterClassValueMask) | (value << kWaterClassValueShift);
}

}  // namespace

uint8_t AiCellByte(const Grid& grid, uint32_t cellX, uint32_t cellY, int weather) {
  const int terrain = TerrainClassForWeather(grid.get_ground_type(cellX, cellY), weather);
  const int slope = grid.get_slope_class(cellX, cellY);
  return static_cast<uint8_t>((terrain & 0x0F) | ((slope & 0x07) << 4));
}

bool AiCellPassable(const Grid& grid, int32_t gx, int32_t gy, int moveClass, bool coveredBlocks) {
  if (gx < 0 || gy < 0 || gx >= kGridPointsPerSide || gy >= kGridPointsPerSide) return false;
  const uint32_t cx = static_cast<uint32_t>(gx) / 2, cy = static_cast<uint32_t>(gy) / 2;
  if (coveredBlocks && grid.is_cell_covered(cx, cy)) return false;
  const int32_t weather = GetGameState().weatherType;
  const int group = weather >= kWeatherSunny && weather <= kWeatherSnowy ? weather : kWeatherSunny;
  return !MovementCostBlocks(MovementCostOfCell(moveClass, AiCellByte(grid, cx, cy, group)));
}

void AiGridPosition(int32_t x, int32_t z, int32_t& gx, int32_t& gy) {
  uint32_t ux = 0, uy = 0;
  Grid::world_to_grid_int(x, z, ux, uy);
  gx = static_cast<int32_t>(ux);
  gy = static_cast<int32_t>(uy);
}

void AIT::FindIsleClusters() {
  const Grid* grid = RunningWorldGrid();
  // The loaded clusters of each isle, in the order of the cluster table.
  std::array<std::vector<GridCluster*>, kIsleCount> clusters;
  if (grid != nullptr) {
    for (int x = 0; x < kClustersPerSide; ++x) {
      for (int y = 0; y < kClustersPerSide; ++y) {
        GridCluster* c = grid->get_cluster_at(x, y);
        if (c == nullptr || !c->has_tiles() || c->owner < 0 || c->owner >= kIsleCount) continue;
        clusters[static_cast<size_t>(c->owner)].push_back(c);
      }
    }
  }
  for (int i = 0; i < kIsleCount; ++i) {
    const std::vector<GridCluster*>& own = clusters[static_cast<size_t>(i)];
    if (own.empty()) {
      isleStatus[i] = kIsleNoCluster;
      continue;
    }
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX;
    for (const GridCluster* c : own) {
      x0 = std::min(x0, c->x0 / kClusterPoints);
      y0 = std::min(y0, c->y0 / kClusterPoints);
    }
    for (GridCluster* c : own) {
      isleStatus[i] = kIsleWorked;
      const uint32_t x = c->x0 / kClusterPoints, y = c->y0 / kClusterPoints;
      const int r = static_cast<int>(y - y0), col = static_cast<int>(x - x0);
      if (r < kSquareRows && col < kSquareColumns) {
        TAISquare& square = squares[i][r][col];
        square.clusterY = static_cast<uint16_t>(y);
        square.clusterX = static_cast<uint16_t>(x);
        square.cluster = c;
      } else {
        LogTai("\n ERROR : Bad isle, cluster distance from start insle cluster is bad ( %d, %d )", r, col);
      }
    }
  }
}

void AIT::AnalyseTiles() {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  for (int i = 0; i < kIsleCount; ++i) {
    if (isleStatus[i] == kIsleNoCluster) continue;
    for (auto& row : squares[i]) {
      for (TAISquare& square : row) {
        if (square.cluster == nullptr) continue;
        bool dryOrKindCoast = false, plainCoast = false, plainSubmerged = false;
        for (int t = 0; t < kTilesPerCluster; ++t) {
          const SquareTile st = TileOf(*grid, *square.cluster, t % 8, t / 8);
          if (st.tile == nullptr || st.info == nullptr) continue;
          const uint32_t e = st.tile->min_height, h = st.tile->max_height, w = st.tile->water_level;
          const bool plain = st.tile->water_kind() == 0;
          uint32_t water = kWaterClassDry;
          if (h < w) {
            water = kWaterClassWet;
            plainSubmerged = plainSubmerged || plain;
          } else if (e < w) {
            water = kWaterClassWet;
            plainCoast = plainCoast || plain;
            dryOrKindCoast = dryOrKindCoast || !plain;
          } else {
            dryOrKindCoast = true;
            // A dry tile beside open water is where a transport can set units down and take
            // them aboard: an unloading tile.
            if (BordersOpenWater(*grid, *st.tile)) water |= kUnloadTileValue << kWaterClassValueShift;
          }
          st.info->flags = (st.info->flags & ~kWaterClassMask) | water;
        }
        uint32_t cls = TAISquare::kClassMixed;
        if (!plainCoast && !dryOrKindCoast) {
          cls = TAISquare::kClassWater;
        } else if (!plainCoast && !plainSubmerged) {
          cls = TAISquare::kClassLand;
        }
        square.flags = (square.flags & ~TAISquare::kClassMask) | (cls << TAISquare::kClassShift);
      }
    }
  }
  for (int i = 0; i < kIsleCount; ++i) {
    if (isleStatus[i] != kIsleNoCluster) AnalyseIsleTerrain(i);
  }
}

void AIT::AnalyseIsleTerrain(int isle) {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr || isle < 0 || isle >= kIsleCount) return;
  int32_t clear = 0, all = 0;
  for (auto& row : squares[isle]) {
    for (TAISquare& square : row) {
      if (square.cluster == nullptr) continue;
      LogTai("\n CLUSTER [ %d , %d ]", square.cluster->x0, square.cluster->y0);
      for (int t = 0; t < kTilesPerCluster; ++t) {
        const SquareTile st = TileOf(*grid, *square.cluster, t % 8, t / 8);
        if (st.tile == nullptr || st.info == nullptr) continue;
        TilePassInfo& info = *st.info;
        info.pass &= ~kPassBits;
        info.flags &= ~kTileSearchMark;
        // The tile's 16 cells, 2 grid units apart from its corner, under each weather group.
        const uint32_t cx0 = st.tile->x0 / 2, cy0 = st.tile->y0 / 2;
        uint8_t cells[3][16];
        for (int w = 0; w < 3; ++w) {
          for (uint32_t c = 0; c < 16; ++c) cells[w][c] = AiCellByte(*grid, cx0 + c % 4, cy0 + c / 4, kAnalysedWeathers[w]);
        }
        for (int kind = 0; kind < kMovementKindCount; ++kind) {
          for (int w = 0; w < 3; ++w) {
            bool blocked = false;
            // Aircraft fly over every cell.
            for (uint32_t c = 0; kind != 0 && c < 16 && !blocked; ++c) {
              blocked = MovementCostBlocks(MovementCostOfCell(kind, cells[w][c]));
            }
            ++all;
            if (!blocked) ++clear;
            // Every tile is searched cell by cell, whatever the result.
            info.set_passable(kind, 1, kAnalysedWeathers[w]);
          }
        }
        float sum = 0.0f;
        for (uint32_t c = 0; c < 16; ++c) sum += MovementCostOfCell(static_cast<int>(MoveKind::Infantry), cells[0][c]);
        info.flags = (info.flags & ~kTileRoughnessMask) | (CostClassOf(sum / 64.0f) << kTileRoughnessShift);
      }
    }
  }
  LogTai("\n Terrain info : SQUARES COUNT ( clear / all ) : %d / %d", clear, all);
}

void AIT::FindUnloadTile(int isle, Entity* entity, TAIGroup* group) {
  if (group == nullptr) return;
  Grid* grid = RunningWorldGrid();
  // The unloading tile the group holds from an earlier turn, when it is still marked taken.
  TilePassInfo* held = nullptr;
  if (grid != nullptr && group->unloadX >= 0 && group->unloadY >= 0) {
    held = grid->get_tile_pass_info(static_cast<uint32_t>(group->unloadX), static_cast<uint32_t>(group->unloadY));
    if (held != nullptr && WaterClassValue(*held) != kUnloadTakenValue) held = nullptr;
  }
  const auto release = [&] {
    if (held != nullptr) SetWaterClassValue(*held, kUnloadTileValue);
    group->unloadX = group->unloadY = -1;
  };
  if (grid == nullptr || entity == nullptr || isle < 0 || isle >= kIsleCount) {
    release();
    return;
  }
  // At the tile it holds (as near as a movement counts as arrived): the group keeps it and
  // needs no route.
  if (Entity* first = group->GetUnit(0); held != nullptr && first != nullptr) {
    int32_t x = 0, z = 0;
    Grid::grid_to_world_int(group->unloadX, group->unloadY, x, z);
    const int64_t dx = static_cast<int64_t>(first->state->position[0]) - x;
    const int64_t dz = static_cast<int64_t>(first->state->position[2]) - z;
    if (static_cast<double>(dx * dx + dz * dz) < 0.65 * static_cast<double>(group->GetReach2())) return;
  }
  // An unloading tile is free when no other group took it and nothing stands on its centre, which
  // the group can enter; the one nearest to the entity wins (in three dimensions, the first on
  // equal distance).
  const int moveClass = group->GetGroupMoveClass();
  const float* p = entity->state->floatPosition;
  TilePassInfo* best = nullptr;
  const GridTile* bestTile = nullptr;
  float bestDistance = 0.0f;
  bool done = false;
  for (int r = 0; r < kSquareRows && !done; ++r) {
    for (int c = 0; c < kSquareColumns && !done; ++c) {
      const TAISquare& square = squares[isle][r][c];
      if (square.cluster == nullptr) {
        done = true;
        break;
      }
      for (int t = 0; t < kTilesPerCluster; ++t) {
        const SquareTile st = TileOf(*grid, *square.cluster, t % 8, t / 8);
        if (st.tile == nullptr || st.info == nullptr) continue;
        const uint32_t value = WaterClassValue(*st.info);
        if (value != kUnloadTileValue && !(value == kUnloadTakenValue && st.info == held)) continue;
        const int32_t cx = static_cast<int32_t>(st.tile->x0) + 4, cy = static_cast<int32_t>(st.tile->y0) + 4;
        if (!AiCellPassable(*grid, cx, cy, moveClass, true)) continue;
        float x = 0.0f, z = 0.0f;
        Grid::grid_to_world(st.tile->x0 + 4, st.tile->y0 + 4, x, z);
        const float y = grid->get_ground_height(x, z);
        const float dx = x - p[0], dy = y - p[1], dz = z - p[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (best == nullptr || d < bestDistance) {
          best = st.info;
          bestTile = st.tile;
          bestDistance = d;
        }
      }
    }
  }
  if (best == nullptr) {
    release();
    return;
  }
  if (held != nullptr && held != best) SetWaterClassValue(*held, kUnloadTileValue);
  held = best;
  SetWaterClassValue(*best, kUnloadTakenValue);
  group->unloadX = static_cast<int32_t>(bestTile->x0);
  group->unloadY = static_cast<int32_t>(bestTile->y0);
  // The tile stays the group's only with a route to it.
  if (PathToPoint(group, group->unloadX, group->unloadY)) {
    group->flags |= TAIGroup::kHasPath;
  } else {
    release();
  }
}

Entity* AIT::FindNearestTransportBuilding(TAIGroup* group, int kind) {
  Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (first == nullptr || (kind != 2 && kind != 3)) return nullptr;
  const int32_t typeCode = kind == 2 ? 64 : 65;
  const PlayerRecord* record = GetGameState().Player(playerIndex);
  if (record == nullptr) return nullptr;
  Entity* best = nullptr;
  int64_t bestDistance = 0;
  for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() != typeCode) continue;
    const int64_t dx = static_cast<int64_t>(e->state->position[0]) - first->state->position[0];
    const int64_t dz = static_cast<int64_t>(e->state->position[2]) - first->state->position[2];
    const int64_t d = dx * dx + dz * dz;
    if (best == nullptr || d < bestDistance) {
      best = e;
      bestDistance = d;
    }
  }
  return best;
}

int AIT::FindNearestEnemyHomeIsle(TAIGroup* group, bool withNeutral) {
  if (group == nullptr) return kNoIsle;
  Entity* unit = nullptr;
  for (uint16_t i = 0; unit == nullptr && i < group->GetUnitCount(); ++i) unit = group->GetUnit(i);
  const Grid* grid = RunningWorldGrid();
  if (unit == nullptr || grid == nullptr) return kNoIsle;
  int32_t gx = 0, gy = 0;
  AiGridPosition(unit->state->position[0], unit->state->position[2], gx, gy);
  if (grid->get_cluster(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy)) == nullptr) return kNoIsle;
  GameStateStruct& game = GetGameState();
  const PlayerRecord* self = game.Player(playerIndex);
  int32_t players[kPlayerCount] = {};
  const int count = std::min(Server().GetActivePlayers(players), static_cast<int>(kPlayerCount));
  int answer = kNoIsle;
  int64_t bestDistance = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t e = players[n];
    if (e < 0 || e >= kIsleCount || e == playerIndex || (e == 10 && !withNeutral)) continue;
    const PlayerRecord* other = game.Player(e);
    if (other == nullptr || (self != nullptr && other->alliance == self->alliance)) continue;
    for (auto& row : squares[e]) {
      for (const TAISquare& square : row) {
        if (square.cluster == nullptr) continue;
        const int64_t dx = static_cast<int64_t>(gx) - square.cluster->x0;
        const int64_t dy = static_cast<int64_t>(gy) - square.cluster->y0;
        const int64_t d = dx * dx + dy * dy;
        if (answer == kNoIsle || d < bestDistance) {
          answer = square.cluster->owner;
          bestDistance = d;
          if (d == 0) return answer;
        }
      }
    }
  }
  return answer;
}

}  // namespace kvz
