// ASCII site and tube maps: one character per cell, for the tests of the economic AI's site
// search and tube pathfinder. The terrain goes through the archipelago builder (one map
// character per tile there, a tile being 4 x 4 cells); the markers are returned by the parser
// for the test to use (start, goal, building rectangles) or to place entities on (occupied,
// blocking, railway tube cells).
//
// Map characters (row 0 is the lowest z, column 0 the lowest x):
//   terrain: '.' dry flat, '^' steep, '~' deep water, ',' shallow water, 'L' low flat,
//            'i' flat with an iron deposit, 'a' flat with an aldinium deposit;
//   markers on the tile's ground (a tile without terrain characters is dry flat land):
//            'o' occupied by an entity, 'x' a blocking object, 't' a railway tube,
//            'S' the start, 'G' the goal, 'B' a building rectangle (each 4-connected group of
//            'B' is one rectangle, its bounding box).
// Every tile's terrain characters must agree, since the grid keeps its water level, its deposits
// and its heights per tile. The map is placed with its first cell at the first cell of cluster
// (clusterX, clusterZ) and padded to whole clusters with deep water.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datakit/archipelago_writer.h"

namespace kvz::datakit {

constexpr int kCellsPerTileSide = 4;
constexpr int kCellsPerClusterSide = 32;

// A rectangle of absolute cells, bounds included.
struct CellRect {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t z0 = 0;
  int32_t z1 = 0;
  bool operator==(const CellRect&) const = default;
};

struct MapCell {
  int32_t x = 0;
  int32_t z = 0;
  bool operator==(const MapCell&) const = default;
};

class CellMap {
 public:
  // Parses the rows; false with the reason in Error() when the rows are empty or of unequal
  // width, the width or height is not a multiple of 4, a character is unknown, a tile mixes
  // terrain, 'S' or 'G' appear more than once, the cluster lies outside 8-247 or the map runs
  // past cluster 247. `isle` is the isle of every cluster (0-10, 99 none).
  bool Parse(const std::vector<std::string>& rows, int clusterX = 128, int clusterZ = 128, int isle = 1);
  // Gives one cluster of the map (cluster indices) another isle, as an owner overlay; false
  // when the cluster is not the map's.
  bool SetClusterIsle(int clusterX, int clusterZ, int isle);
  const std::string& Error() const { return error_; }

  // The terrain as an archipelago (valid after a successful Parse); AddTerrain adds it to one
  // that holds other maps placed on other clusters (false, with the archipelago's reason in
  // its Error(), when they overlap).
  Archipelago Terrain() const;
  bool AddTerrain(Archipelago& archipelago) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The map's character at absolute cell (x, z); '~' for the padding, 0 outside the clusters.
  char At(int32_t x, int32_t z) const;

  bool HasStart() const { return hasStart_; }
  bool HasGoal() const { return hasGoal_; }
  MapCell Start() const { return start_; }
  MapCell Goal() const { return goal_; }
  const std::vector<CellRect>& Rects() const { return rects_; }
  const std::vector<MapCell>& Occupied() const { return occupied_; }
  const std::vector<MapCell>& Blockers() const { return blockers_; }
  const std::vector<MapCell>& Tubes() const { return tubes_; }

  // The world coordinate of a cell's centre, and the grid unit of a cell's first corner.
  static int32_t WorldCentre(int32_t cell) { return cell * 16 + 8 - 65536; }
  static int32_t GridUnit(int32_t cell) { return cell * 2; }

 private:
  std::vector<std::string> rows_;
  int clusterX_ = 0;
  int clusterZ_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::pair<std::pair<int, int>, int>> isles_;  // (cluster x, z) -> isle
  bool hasStart_ = false;
  bool hasGoal_ = false;
  MapCell start_;
  MapCell goal_;
  std::vector<CellRect> rects_;
  std::vector<MapCell> occupied_;
  std::vector<MapCell> blockers_;
  std::vector<MapCell> tubes_;
  std::string error_;
};

}  // namespace kvz::datakit
