// A generated map for the benchmarks that need the real world grid: 3 x 3 clusters (or more)
// from (20, 20) of one tile, gently rolling or flat, in a folder of its own that is the working
// folder while the map exists. The middle of 3 x 3 lies at (kBenchMapCentre, kBenchMapCentre).
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "platform/sys.h"

namespace kvz::bench {

constexpr float kBenchMapCentre = 21 * 512 + 256 - 65536.0f;

class BenchMap {
 public:
  // `name` keeps the folders of two benchmark programs apart; `rolling` gives the heights a
  // wave of 6 units around 60, otherwise they are all 60; the tile is of the terrain class; the
  // map has `clusters` x `clusters` clusters.
  BenchMap(const std::string& name, bool rolling, const char* tile = "grass", const char* terrainClass = "LevelGround",
           int clusters = 3) {
    root_ = std::filesystem::temp_directory_path() / ("kvz_" + name + "_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::WriteGameFile(root_.string(), "data\\tiles\\default\\__textures__",
                           datakit::TextureListText({{tile, terrainClass, ""}}));
    for (int cx = 20; cx < 20 + clusters; ++cx) {
      for (int cy = 20; cy < 20 + clusters; ++cy) {
        datakit::ClusterBuilder b;
        b.Heights([cx, cy, rolling](int x, int y) {
          if (!rolling) return 60;
          return 60 + static_cast<int>(6.0 * std::sin((cx * 64 + x) * 0.05) * std::cos((cy * 64 + y) * 0.04));
        });
        b.TileNames({tile}).AllCells(datakit::CellWord(0));
        datakit::WriteGameFile(root_.string(), "maps\\rolling\\" + datakit::ClusterFileName(cx, cy), b.Build());
      }
    }
    platform::SetWorkingDirectory(root_.string());
  }
  ~BenchMap() {
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  BenchMap(const BenchMap&) = delete;
  BenchMap& operator=(const BenchMap&) = delete;

  // The isle folder of the map, for the players' records.
  static constexpr const char* kIsleFolder = "maps\\rolling";

 private:
  std::filesystem::path root_;
  std::string previous_;
};

}  // namespace kvz::bench
