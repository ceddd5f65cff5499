/*
 * Turns a tube graph or a list of planned buildings into the bytes of a chunk file, adding the
 * chunks to a ChunkFileBuilder in the order they are to be stored. Signed coordinates go out as
 * 32-bit words with their bits kept, so -1 is stored as 0xFFFFFFFF.
 */
#include "datakit/tubes_writer.h"

#include "datakit/chunk_writer.h"

namespace kvz::datakit {

std::string TubePathsFileBytes(const TubeGraphFile& graph) {
  ChunkFileBuilder file(0xF800, 0x10000);
  std::vector<uint32_t> words;
  for (const auto& [x, y] : graph.nodes) {
    words.push_back(static_cast<uint32_t>(x));
    words.push_back(static_cast<uint32_t>(y));
  }
  file.AddU32s(0xF801, words);
  uint32_t points = 0;
  for (const auto& p : graph.paths) points += static_cast<uint32_t>(p.points.size());
  // The second figure is the sum over all paths: two paths with 3 and 0 points give 2, 3.
  file.AddU32s(0xF802, {static_cast<uint32_t>(graph.paths.size()), points});
  for (const auto& p : graph.paths) {
    file.AddU32s(0xF803, {p.from, p.to});
    words.clear();
    for (const auto& [x, y] : p.points) {
      words.push_back(static_cast<uint32_t>(x));
      words.push_back(static_cast<uint32_t>(y));
    }
    file.AddU32s(0xF804, words);
  }
  return file.Build();
}

std::string PlannedBuildingsFileBytes(const std::vector<PlannedBuildingEntry>& plans) {
  ChunkFileBuilder file(0xF701, 0x10000);
  for (const auto& p : plans) {
    // The closing zero is added by hand because a std::string does not count its own terminator in
    // its size.
    file.Add(0xF702, std::string(p.className) + std::string(1, '\0'));
    file.AddU32s(0xF703, {p.facing, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.z)});
  }
  return file.Build();
}

}  // namespace kvz::datakit
