// ASCII site and tube maps: see cell_map.h.
#include "datakit/cell_map.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "world/grid.h"

namespace kvz::datakit {
namespace {

// Turns rows of characters into terrain tiles and lists of marked cells for site and path tests.
// Parse checks the whole shape and alphabet first, then stores the rows, gives each covered
// cluster an isle and collects the markers in absolute cell coordinates. At reads the stored rows
// back, with padding around them, and AddTerrain uses it to reduce 4 x 4 cells to one tile
// character per cluster tile. SetClusterIsle changes isles between the two, so it belongs after
// Parse and before the terrain is built.
constexpr std::string_view kTerrain = ".^~,Lia";
// Shares no character with kTerrain, so each map character is one or the other. A new marker also
// needs a case in Parse's switch.
constexpr std::string_view kMarkers = "oxtSGB";

// The 0 that At returns outside the map is not found in the view, so it does not count as terrain.
bool IsTerrain(char c) { return kTerrain.find(c) != std::string_view::npos; }
bool IsMarker(char c) { return kMarkers.find(c) != std::string_view::npos; }

}  // namespace

// The second start or goal is noticed only while markers are being collected, when the members are
// already partly filled. Use the results only after a return of true.
bool CellMap::Parse(const std::vector<std::string>& rows, int clusterX, int clusterZ, int isle) {
  *this = CellMap{};
  auto fail = [this](const std::string& why) {
    error_ = why;
    return false;
  };
  if (rows.empty() || rows[0].empty()) return fail("the map is empty");
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    if (static_cast<int>(rows[r].size()) != width) return fail("row " + std::to_string(r) + " is not as wide as row 0");
    for (char c : rows[r]) {
      if (!IsTerrain(c) && !IsMarker(c)) return fail("row " + std::to_string(r) + " holds '" + std::string(1, c) + "'");
    }
  }
  if (width % kCellsPerTileSide != 0 || height % kCellsPerTileSide != 0) return fail("the map is not whole tiles (4 x 4 cells)");
  if (isle != kArchNoIsle && (isle < 0 || isle > 10)) return fail("isle " + std::to_string(isle) + " is not 0-10 or 99");
  // Rounds up, so a map 36 cells wide takes (36 + 31) / 32 = 2 clusters.
  const int clustersX = (width + kCellsPerClusterSide - 1) / kCellsPerClusterSide;
  const int clustersZ = (height + kCellsPerClusterSide - 1) / kCellsPerClusterSide;
  // Compares the last cluster touched: a map 32 cells wide may start at cluster 247, one 36 wide
  // may not.
  if (clusterX < kFirstValidCluster || clusterZ < kFirstValidCluster || clusterX + clustersX - 1 > kLastValidCluster ||
      clusterZ + clustersZ - 1 > kLastValidCluster) {
    return fail("the map does not lie within the clusters 8-247");
  }
  // Every tile's terrain characters agree.
  for (int tz = 0; tz < height; tz += kCellsPerTileSide) {
    for (int tx = 0; tx < width; tx += kCellsPerTileSide) {
      // Stays 0 until the tile's first terrain character; markers are passed over and may share a
      // tile with any terrain.
      char kind = 0;
      for (int z = tz; z < tz + kCellsPerTileSide; ++z) {
        for (int x = tx; x < tx + kCellsPerTileSide; ++x) {
          const char c = rows[static_cast<size_t>(z)][static_cast<size_t>(x)];
          if (!IsTerrain(c)) continue;
          if (kind != 0 && kind != c) {
            char why[96];
            std::snprintf(why, sizeof why, "the tile at cell (%d, %d) mixes '%c' and '%c'", tx, tz, kind, c);
            return fail(why);
          }
          kind = c;
        }
      }
    }
  }
  rows_ = rows;
  clusterX_ = clusterX;
  clusterZ_ = clusterZ;
  width_ = width;
  height_ = height;
  for (int cz = 0; cz < clustersZ; ++cz) {
    for (int cx = 0; cx < clustersX; ++cx) isles_.push_back({{clusterX + cx, clusterZ + cz}, isle});
  }
  // The absolute cell of the map's first character; cluster 128 begins at cell 4096.
  const int32_t x0 = clusterX * kCellsPerClusterSide, z0 = clusterZ * kCellsPerClusterSide;
  // Marks the 'B' cells already assigned to a rectangle, so each group is reported once, at the
  // first of its cells in row order.
  std::vector<std::vector<bool>> seen(static_cast<size_t>(height), std::vector<bool>(static_cast<size_t>(width), false));
  for (int z = 0; z < height; ++z) {
    for (int x = 0; x < width; ++x) {
      const char c = rows[static_cast<size_t>(z)][static_cast<size_t>(x)];
      const MapCell cell{x0 + x, z0 + z};
      switch (c) {
        case 'S':
          if (hasStart_) return fail("the map has two starts");
          hasStart_ = true;
          start_ = cell;
          break;
        case 'G':
          if (hasGoal_) return fail("the map has two goals");
          hasGoal_ = true;
          goal_ = cell;
          break;
        case 'o': occupied_.push_back(cell); break;
        case 'x': blockers_.push_back(cell); break;
        case 't': tubes_.push_back(cell); break;
        case 'B': {
          if (seen[static_cast<size_t>(z)][static_cast<size_t>(x)]) break;
          // The bounding box of the 4-connected group of 'B'.
          CellRect rect{cell.x, cell.x, cell.z, cell.z};
          std::vector<std::pair<int, int>> open = {{x, z}};
          seen[static_cast<size_t>(z)][static_cast<size_t>(x)] = true;
          while (!open.empty()) {
            // Copied, not referenced, because pop_back destroys the element.
            const auto [px, pz] = open.back();
            open.pop_back();
            // The box may take in cells that are not 'B': an L-shaped group yields the full
            // rectangle around it.
            rect.x0 = std::min(rect.x0, x0 + px);
            rect.x1 = std::max(rect.x1, x0 + px);
            rect.z0 = std::min(rect.z0, z0 + pz);
            rect.z1 = std::max(rect.z1, z0 + pz);
            const int next[4][2] = {{px + 1, pz}, {px - 1, pz}, {px, pz + 1}, {px, pz - 1}};
            for (const auto& n : next) {
              if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) continue;
              if (rows[static_cast<size_t>(n[1])][static_cast<size_t>(n[0])] != 'B') continue;
              if (seen[static_cast<size_t>(n[1])][static_cast<size_t>(n[0])]) continue;
              // Marked when pushed rather than when popped, so a cell next to several others
              // enters the stack once.
              seen[static_cast<size_t>(n[1])][static_cast<size_t>(n[0])] = true;
              open.push_back({n[0], n[1]});
            }
          }
          rects_.push_back(rect);
          break;
        }
        default: break;
      }
    }
  }
  return true;
}

// On failure the isles stay as they were and the reason is in error_. A success does not clear an
// older error, so go by the return value.
bool CellMap::SetClusterIsle(int clusterX, int clusterZ, int isle) {
  if (isle != kArchNoIsle && (isle < 0 || isle > 10)) {
    error_ = "isle " + std::to_string(isle) + " is not 0-10 or 99";
    return false;
  }
  for (auto& [at, value] : isles_) {
    if (at.first == clusterX && at.second == clusterZ) {
      value = isle;
      return true;
    }
  }
  error_ = "cluster (" + std::to_string(clusterX) + ", " + std::to_string(clusterZ) + ") is not the map's";
  return false;
}

char CellMap::At(int32_t x, int32_t z) const {
  const int32_t mx = x - clusterX_ * kCellsPerClusterSide, mz = z - clusterZ_ * kCellsPerClusterSide;
  // For a map 36 cells wide at cluster 128, cells 4096 to 4131 come from the rows, 4132 to 4159
  // are padding and 4160 is outside.
  if (mx >= 0 && mz >= 0 && mx < width_ && mz < height_) return rows_[static_cast<size_t>(mz)][static_cast<size_t>(mx)];
  for (const auto& [at, isle] : isles_) {
    if (x / kCellsPerClusterSide == at.first && z / kCellsPerClusterSide == at.second) return '~';
  }
  return 0;
}

Archipelago CellMap::Terrain() const {
  Archipelago archipelago;
  AddTerrain(archipelago);
  return archipelago;
}

bool CellMap::AddTerrain(Archipelago& archipelago) const {
  // 32 / 4 = 8 tiles along each side of a cluster.
  constexpr int kTiles = kCellsPerClusterSide / kCellsPerTileSide;
  for (const auto& [at, isle] : isles_) {
    std::vector<std::string> tiles(kTiles, std::string(kTiles, '~'));
    for (int row = 0; row < kTiles; ++row) {
      for (int column = 0; column < kTiles; ++column) {
        const int32_t x = at.first * kCellsPerClusterSide + column * kCellsPerTileSide;
        const int32_t z = at.second * kCellsPerClusterSide + row * kCellsPerTileSide;
        // Kept when the tile holds nothing but markers, which makes it dry flat land.
        char kind = '.';
        for (int dz = 0; dz < kCellsPerTileSide; ++dz) {
          for (int dx = 0; dx < kCellsPerTileSide; ++dx) {
            const char c = At(x + dx, z + dz);
            // The last terrain character wins, which is enough because Parse has made sure that a
            // tile's characters agree. Padding arrives here as '~' and becomes deep water.
            if (IsTerrain(c)) kind = c;
          }
        }
        tiles[static_cast<size_t>(row)][static_cast<size_t>(column)] = kind;
      }
    }
    // Stops at the first cluster refused; those added before it remain in the archipelago.
    if (!archipelago.Add(at.first, at.second, isle, tiles)) return false;
  }
  return true;
}

}  // namespace kvz::datakit
