// Test archipelagos from ASCII maps: one map of 8 x 8 tiles per cluster, each cluster with its
// isle number (0-10, or 99 for none) and the water kind of every tile, written as cluster files
// into one isle folder per isle, with the tile set that gives their ground its terrain class.
//
// The map characters, one per tile (row 0 first, column 0 first in each row):
//   '.' flat land of ground type 0 (texture class "Road") at kArchLandHeight;
//   '^' steep land: a ramp rising kArchSteepRise per grid point across the tile;
//   ',' shallow water: ground kArchShallowDepth under the water level kArchWaterLevel;
//   '~' deep water: ground kArchDeepDepth under the water level;
//   'L' low flat land: flat land at kArchLandHeight under a water level of kArchLowWaterLevel
//       (dry, but at most 9 units above its water level);
//   'i' / 'a' flat land with a first (iron) / second (aldinium) deposit of kArchDepositAmount;
//   '#' flat land on which a blocking object stands (the tile is listed by BlockedTiles for the
//       world that places the objects: cluster files hold no entities).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datakit/cluster_writer.h"
#include "datakit/model_writer.h"

namespace kvz {
class Grid;
}

namespace kvz::datakit {

constexpr int kArchLandHeight = 80;
constexpr int kArchWaterLevel = 60;
constexpr int kArchShallowDepth = 10;  // shallower than the renderer's 20 units of deep water
constexpr int kArchDeepDepth = 40;
constexpr int kArchSteepRise = 6;      // 12 units between cell centres: slope class 3
constexpr int kArchNoIsle = 99;
constexpr int kArchLowWaterLevel = kArchLandHeight - 9;
constexpr int kArchDepositAmount = 100;
// The texture every cluster of an archipelago paints its cells with, of class "Road" (ground 0).
constexpr const char* kArchGroundTexture = "arch_ground";
// The player whose isle folder holds the clusters of no isle: the grid loads clusters only from
// the players' isle folders, and this player never has an isle of its own.
constexpr int kArchNoIslePlayer = 12;

struct ArchipelagoCluster {
  int cx = 0;
  int cy = 0;
  int isle = kArchNoIsle;
  std::vector<std::string> map;         // 8 rows of 8 map characters
  std::vector<std::string> waterKinds;  // 8 rows of 8 hexadecimal digits (water kind 0-15)
};

class Archipelago {
 public:
  // Adds a cluster at cluster indices (cx, cy). `waterKinds` may be empty (every tile kind 0).
  // False, with the reason in Error(), when the map is not 8 rows of 8 known characters, a water
  // kind is not a hexadecimal digit, the isle is neither 0-10 nor 99, the cluster lies outside
  // the grid's valid clusters (8-247) or was added before; nothing is added then.
  bool Add(int cx, int cy, int isle, const std::vector<std::string>& map,
           const std::vector<std::string>& waterKinds = {});
  // Adds w x h clusters from (cx, cy), every one with the same map; false as Add (those added
  // before the failing one stay).
  bool AddBlock(int cx, int cy, int w, int h, int isle, const std::vector<std::string>& map,
                const std::vector<std::string>& waterKinds = {});
  const std::string& Error() const { return error_; }
  const std::vector<ArchipelagoCluster>& Clusters() const { return clusters_; }

  // The cluster file of one cluster: heights, cells, water level and kind per tile, owner.
  ClusterBuilder Builder(const ArchipelagoCluster& cluster) const;
  // The cluster files in their isle folders, and the tile set `tileSet`'s texture class list
  // when `withTileSet` (leave it out when the test writes a tile set of its own: then it must
  // name kArchGroundTexture with class "Road").
  GameFiles Files(std::string_view tileSet = "default", bool withTileSet = true) const;
  bool Write(const std::string& root, std::string_view tileSet = "default", bool withTileSet = true) const;
  // The tiles that hold '#', as grid tile indices (cluster x 8 + column, cluster y 8 + row).
  std::vector<std::pair<int, int>> BlockedTiles() const;

  // The isle folder of an isle: "maps\isle<n>", and "maps\noisle" for 99.
  static std::string IsleFolder(int isle);
  // Names the isle folders of the archipelago's isles in the player records of the game state
  // (isle n in player n's record, no isle in kArchNoIslePlayer's).
  void NameIsleFolders() const;
  // After the grid has loaded the clusters: those of no isle carry 99 again (the grid numbers a
  // cluster after the player whose folder it came from).
  void RestoreNoIsle(Grid& grid) const;

 private:
  std::vector<ArchipelagoCluster> clusters_;
  std::string error_;
};

}  // namespace kvz::datakit
