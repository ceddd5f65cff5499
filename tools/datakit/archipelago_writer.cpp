// Test archipelagos from ASCII maps: see archipelago_writer.h.
#include "datakit/archipelago_writer.h"

#include <algorithm>
#include <cstdio>

#include "datakit/datakit.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz::datakit {
namespace {

// Turns checked ASCII maps into cluster files and keeps the game's isle folders and owners in step
// with them. Add is the gate: it stores a cluster only when its isle, place and rows are valid,
// and the later methods index the rows relying on that. For a test the order is Add, Write,
// NameIsleFolders, then the grid's loading, then RestoreNoIsle.
constexpr int kTilesPerSide = 8;
// Height points per tile along one side, which makes 8 x 8 = 64 across a cluster.
constexpr int kPointsPerTile = 8;

bool KnownTile(char c) {
  return c == '.' || c == '^' || c == ',' || c == '~' || c == '#' || c == 'L' || c == 'i' || c == 'a';
}

// Takes either case and gives -1 for any other character. Add uses the sign as its check, Builder
// the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The low land 'L' does not count as water here, although Builder gives it a water level of its
// own.
bool IsWater(char c) { return c == ',' || c == '~'; }

// The height of a grid point (0..7 across the tile) of a tile of a kind.
int PointHeight(char tile, int pointColumn) {
  // The ramp climbs towards +x alone: 80 at point column 0, 80 + 6 * 7 = 122 at column 7. Shallow
  // ground is at 60 - 10 = 50 and deep ground at 60 - 40 = 20; the other kinds are flat at 80.
  switch (tile) {
    case '^':
      return kArchLandHeight + kArchSteepRise * pointColumn;
    case ',':
      return kArchWaterLevel - kArchShallowDepth;
    case '~':
      return kArchWaterLevel - kArchDeepDepth;
    default:
      return kArchLandHeight;
  }
}

// Checks 8 rows of 8 characters, each accepted by `ok`; the reason on failure.
template <typename Ok>
std::string CheckRows(const std::vector<std::string>& rows, const char* what, Ok ok) {
  // An empty result means the rows are good; otherwise the first problem found is reported. The
  // row count and widths matter beyond the message, as Builder and BlockedTiles index without
  // checking.
  if (rows.size() != kTilesPerSide) return std::string(what) + ": " + std::to_string(rows.size()) + " rows, not 8";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != kTilesPerSide) return std::string(what) + ": row " + std::to_string(r) + " is not 8 wide";
    for (char c : rows[r]) {
      if (!ok(c)) return std::string(what) + ": row " + std::to_string(r) + " holds '" + std::string(1, c) + "'";
    }
  }
  return {};
}

}  // namespace

// All checks come before the push_back, so a refused cluster leaves the list as it was. A success
// does not clear the error text of an earlier failure: go by the return value.
bool Archipelago::Add(int cx, int cy, int isle, const std::vector<std::string>& map,
                      const std::vector<std::string>& waterKinds) {
  char where[48];
  std::snprintf(where, sizeof where, "cluster (%d, %d)", cx, cy);
  auto fail = [&](const std::string& why) {
    error_ = std::string(where) + ": " + why;
    return false;
  };
  // With isles ending at 10, no numbered isle can claim the record of player 12, which holds the
  // folder of the clusters without an isle.
  if (isle != kArchNoIsle && (isle < 0 || isle > 10)) return fail("isle " + std::to_string(isle) + " is not 0-10 or 99");
  if (cx < kFirstValidCluster || cx > kLastValidCluster || cy < kFirstValidCluster || cy > kLastValidCluster)
    return fail("outside the clusters 8-247");
  for (const ArchipelagoCluster& c : clusters_) {
    if (c.cx == cx && c.cy == cy) return fail("given twice");
  }
  if (std::string why = CheckRows(map, "map", KnownTile); !why.empty()) return fail(why);
  if (!waterKinds.empty()) {
    if (std::string why = CheckRows(waterKinds, "water kinds", [](char c) { return HexDigit(c) >= 0; }); !why.empty())
      return fail(why);
  }
  clusters_.push_back({cx, cy, isle, map, waterKinds});
  return true;
}

bool Archipelago::AddBlock(int cx, int cy, int w, int h, int isle, const std::vector<std::string>& map,
                           const std::vector<std::string>& waterKinds) {
  // Goes row by row and stops at the first refusal, for example where the block overlaps a cluster
  // added earlier. A width or height of 0 adds nothing and returns true.
  for (int y = cy; y < cy + h; ++y) {
    for (int x = cx; x < cx + w; ++x) {
      if (!Add(x, y, isle, map, waterKinds)) return false;
    }
  }
  return true;
}

ClusterBuilder Archipelago::Builder(const ArchipelagoCluster& cluster) const {
  ClusterBuilder b;
  b.Heights([&cluster](int x, int y) {
    // The division picks the tile and the remainder the point within it: x 19 is tile column 2,
    // point 3, which on a '^' tile gives 80 + 18 = 98.
    return PointHeight(cluster.map[static_cast<size_t>(y / kPointsPerTile)][static_cast<size_t>(x / kPointsPerTile)],
                       x % kPointsPerTile);
  });
  b.TileNames({kArchGroundTexture}).AllCells(CellWord(0));
  for (int row = 0; row < kTilesPerSide; ++row) {
    for (int column = 0; column < kTilesPerSide; ++column) {
      const char tile = cluster.map[static_cast<size_t>(row)][static_cast<size_t>(column)];
      const int kind =
          cluster.waterKinds.empty() ? 0 : HexDigit(cluster.waterKinds[static_cast<size_t>(row)][static_cast<size_t>(column)]);
      // Land keeps a water level of 0, so that it stays dry beside the sea (a tile's height
      // range takes in its neighbours' edge points); water tiles beside land are coast tiles.
      const int level = IsWater(tile) ? kArchWaterLevel : tile == 'L' ? kArchLowWaterLevel : 0;
      // The levels are 60 for water, 80 - 9 = 71 for 'L' and 0 for other land, so they fit the
      // byte.
      b.Water(column, row, static_cast<uint8_t>(level), kind);
      if (tile == 'i' || tile == 'a') {
        // A tile holds one kind of deposit: 'i' gives (100, 0) and 'a' gives (0, 100). The same
        // pair goes to both builder calls, which keeps them in agreement.
        const uint8_t first = tile == 'i' ? kArchDepositAmount : 0, second = tile == 'a' ? kArchDepositAmount : 0;
        b.DepositBytes(column, row, first, second).DepositAmounts(column, row, first, second);
      }
    }
  }
  // A cluster without an isle is written with owner 99, but loading replaces that number, hence
  // RestoreNoIsle.
  b.Owner(cluster.isle);
  return b;
}

GameFiles Archipelago::Files(std::string_view tileSet, bool withTileSet) const {
  GameFiles files;
  if (withTileSet) {
    files.push_back({"data\\tiles\\" + std::string(tileSet) + "\\__textures__",
                     TextureListText({{kArchGroundTexture, "Road", ""}})});
  }
  for (const ArchipelagoCluster& c : clusters_)
    files.push_back({IsleFolder(c.isle) + "\\" + ClusterFileName(c.cx, c.cy), Builder(c).Build()});
  return files;
}

bool Archipelago::Write(const std::string& root, std::string_view tileSet, bool withTileSet) const {
  return WriteGameFiles(root, Files(tileSet, withTileSet));
}

// For a '#' in row 2, column 3 of cluster (8, 9) the result is (8 * 8 + 3, 9 * 8 + 2) = (67, 74).
std::vector<std::pair<int, int>> Archipelago::BlockedTiles() const {
  std::vector<std::pair<int, int>> tiles;
  for (const ArchipelagoCluster& c : clusters_) {
    for (int row = 0; row < kTilesPerSide; ++row) {
      for (int column = 0; column < kTilesPerSide; ++column) {
        if (c.map[static_cast<size_t>(row)][static_cast<size_t>(column)] == '#')
          tiles.emplace_back(c.cx * kTilesPerSide + column, c.cy * kTilesPerSide + row);
      }
    }
  }
  return tiles;
}

// Files and NameIsleFolders both take the folder from here, so the files are written where the
// player records point.
std::string Archipelago::IsleFolder(int isle) {
  return isle == kArchNoIsle ? std::string("maps\\noisle") : "maps\\isle" + std::to_string(isle);
}

// Has to run before the grid loads, since clusters are found through these records. Several
// clusters of one isle just write the same name again, and a player without a record is passed
// over.
void Archipelago::NameIsleFolders() const {
  GameStateStruct& game = GetGameState();
  for (const ArchipelagoCluster& c : clusters_) {
    const int player = c.isle == kArchNoIsle ? kArchNoIslePlayer : c.isle;
    if (PlayerRecord* record = game.Player(player)) record->isleFolder = IsleFolder(c.isle);
  }
}

void Archipelago::RestoreNoIsle(Grid& grid) const {
  for (const ArchipelagoCluster& c : clusters_) {
    if (c.isle != kArchNoIsle) continue;
    // Clusters the grid does not hold are skipped, so a partly loaded archipelago is fine.
    if (GridCluster* cluster = grid.get_cluster_at(c.cx, c.cy)) cluster->owner = kArchNoIsle;
  }
}

}  // namespace kvz::datakit
