// Writers of the tubes-net files for tests and the demo folder: eaipaths<n> and eaipthpl<n> (a
// graph: node cells, and paths between node indices with their point cells) and eaibldpl<n>
// (planned buildings), each entry as the game lays it out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvz::datakit {

struct TubeGraphFile {
  struct Path {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<std::pair<int32_t, int32_t>> points;  // none for a building link
  };
  std::vector<std::pair<int32_t, int32_t>> nodes;
  std::vector<Path> paths;
};
// eaipaths and eaipthpl: container 0xF800, version 0x10000.
std::string TubePathsFileBytes(const TubeGraphFile& graph);

struct PlannedBuildingEntry {
  std::string className;
  uint32_t facing = 0;
  int32_t x = 0;  // world units
  int32_t z = 0;
};
// eaibldpl: container 0xF701, version 0x10000; the entries in the order given.
std::string PlannedBuildingsFileBytes(const std::vector<PlannedBuildingEntry>& plans);

}  // namespace kvz::datakit
