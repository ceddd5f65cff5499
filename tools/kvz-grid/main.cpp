// kvz-grid: builds the world grid of isle folders (folder i is the isle of player record i) in
// the game folder it runs in, headless, and prints what it loaded, answers height and class
// queries, or writes the clusters again. The grid's log lines go to standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/power_of_two.h"
#include "game/game_state.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace {

using kvz::Grid;

// Returns 2 so that a caller can tell a bad command line from status 1, which a failed start or a
// failed save gives. The text goes to standard error to keep standard output for results.
int Usage() {
  std::fprintf(stderr,
               "usage: kvz-grid dump [--tileset NAME] FOLDER...\n"
               "       kvz-grid probe [--tileset NAME] FOLDER... --at X,Z [--at X,Z ...]\n"
               "       kvz-grid resave OUTFOLDER [--tileset NAME] FOLDER...\n");
  return 2;
}

// ParseArguments fills this: out is set only for resave and points only for probe. The order of
// folders counts, because main hands them to the player records by index.
struct Options {
  std::string command;
  std::string out;
  std::string tileSet;
  std::vector<std::string> folders;
  std::vector<std::pair<float, float>> points;
};

// Reads "X,Z" with the comma directly after X and nothing after Z: "12.5,-3" gives (12.5, -3),
// while "12.5" and "12.5,3x" are refused. On a refusal out may already hold the first number, so
// use it only when the result is true.
bool ParsePoint(const char* text, std::pair<float, float>& out) {
  const char* end = nullptr;
  out.first = static_cast<float>(kvz::platform::StrToDoubleC(text, &end));
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  out.second = static_cast<float>(kvz::platform::StrToDoubleC(second, &end));
  return end != second && *end == '\0';
}

bool ParseArguments(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.command = argv[1];
  int i = 2;
  // The output folder is taken before the loop, so in "resave OUT A B" only A and B become isle
  // folders.
  if (o.command == "resave") {
    if (i >= argc) return false;
    o.out = argv[i++];
  } else if (o.command != "dump" && o.command != "probe") {
    return false;
  }
  // Options and folders may come in any order. The value after an option is consumed by ++i and so
  // never meets the dash test below, which lets "--at -10,5" through. Other words with a leading
  // dash are refused, among them --at outside probe.
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--tileset") {
      if (++i >= argc) return false;
      o.tileSet = argv[i];
    } else if (a == "--at" && o.command == "probe") {
      std::pair<float, float> p;
      if (++i >= argc || !ParsePoint(argv[i], p)) return false;
      o.points.push_back(p);
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      o.folders.emplace_back(a);
    }
  }
  // Each folder needs a player record of its own in main, so there can be no more folders than
  // records. A probe without points would print nothing and counts as a usage error.
  if (o.folders.empty() || static_cast<int>(o.folders.size()) > kvz::kPlayerCount) return false;
  return o.command != "probe" || !o.points.empty();
}

// The renderer on the recording back end, so that textures load without a display.
bool StartHeadlessRenderer() {
  namespace gfx = kvz::platform::gfx;
  auto backend = gfx::CreateRecordingBackend();
  backend->SetRecording(false);
  gfx::SetCurrentBackend(backend);
  // The order matters: the driver list is read after crInit, the device comes from the first
  // driver in it, and crCreateDevice then builds on that selection.
  if (kvz::crInit(nullptr, 1) != 0 || kvz::crGetDriverList().empty()) return false;
  const kvz::CrDriverInfo& driver = kvz::crGetDriverList().front();
  if (driver.devices.empty() || kvz::crSelectDevice(&driver, &driver.devices.front()) != 0) return false;
  if (kvz::crCreateDevice(640, 480, 32, 24, 8, 0, 1) != 0) return false;
  kvz::Cr().crTextureDepth = 32;
  return true;
}

// Prints the totals, then the clusters that have tiles, row by row from cy 0, then the isles by
// index.
void Dump(const Grid& grid) {
  std::printf("loaded %d\n", grid.loaded_cluster_count());
  std::printf("bounds %d %d %d %d\n", grid.min_cx(), grid.max_cx(), grid.min_cy(), grid.max_cy());
  float x0, x1, z0, z1;
  grid.get_world_bounds(x0, x1, z0, z1);
  std::printf("world %.1f %.1f %.1f %.1f\n", x0, x1, z0, z1);
  for (int cy = 0; cy < kvz::kClustersPerSide; ++cy) {
    for (int cx = 0; cx < kvz::kClustersPerSide; ++cx) {
      const kvz::GridCluster* c = grid.get_cluster_at(cx, cy);
      if (c == nullptr || !c->has_tiles()) continue;
      const auto [low, high] = std::minmax_element(c->heights.begin(), c->heights.end());
      int water = 0;
      // Counts tiles whose water level is above 0, not height points.
      for (int t = 0; t < kvz::kTilesPerCluster; ++t) water += c->tiles[t].water_level > 0 ? 1 : 0;
      double deposits = 0.0;
      for (float d : c->deposits) deposits += d;
      std::printf("cluster %d %d owner %d names %d %d heights %d %d water %d deposits %.1f\n", cx, cy, c->owner,
                  c->tile_name_count, c->overlay_name_count, *low, *high, water, deposits);
    }
  }
  for (int i = 0; i < grid.isle_count(); ++i) {
    const kvz::GridIsle* isle = grid.get_isle(i);
    const kvz::CrTexture* texture = kvz::crTGetTexture(isle->texture);
    std::printf("isle %d %d %d %d %d texture ", i, isle->x0, isle->y0, isle->width, isle->height);
    // An isle with a side longer than 8 is printed as "none" whatever its texture handle gives.
    // Otherwise the loaded texture's width is printed, or, without one, the width worked out from
    // the longer side: 3 by 2 gives 32 * 3 = 96, rounded up to 128.
    if (isle->width > 8 || isle->height > 8) {
      std::printf("none\n");
    } else if (texture) {
      std::printf("%u\n", texture->width);
    } else {
      std::printf("%u\n", kvz::NextPowerOfTwo(static_cast<uint32_t>(32 * std::max(isle->width, isle->height))));
    }
  }
}

// Both heights are printed for a point off the map too; only the three classes are replaced by
// dashes there, or where the grid returns no tile.
void Probe(Grid& grid, const std::vector<std::pair<float, float>>& points) {
  for (const auto& [x, z] : points) {
    // The cell that holds the point, as the ground height takes it: the grid point rounded
    // down, not the nearest one.
    float fx = 0.0f, fy = 0.0f;
    Grid::world_to_grid_f(x, z, fx, fy);
    // The range is tested on the floats, before the casts: -0.5 would be cut to 0 and pass for a
    // point on the map, and converting larger negative values to unsigned is undefined.
    const bool onMap = fx >= 0.0f && fy >= 0.0f && fx < kvz::kGridPointsPerSide && fy < kvz::kGridPointsPerSide;
    const uint32_t gx = onMap ? static_cast<uint32_t>(fx) : 0u, gy = onMap ? static_cast<uint32_t>(fy) : 0u;
    std::printf("point %g %g ground %.3f surface %.3f classes ", x, z, grid.get_ground_height(x, z),
                grid.get_surface_height(x, z));
    kvz::GridTile* tile = onMap ? grid.get_tile(gx, gy) : nullptr;
    if (tile == nullptr) {
      std::printf("- - -\n");
      continue;
    }
    // get_tile takes grid points, but the class queries take cells of two points, and a tile is
    // four cells wide. For gx = 13 the cell is 13 / 2 = 6, which is column 6 % 4 = 2 inside its
    // tile.
    std::printf("%d %d %d\n", tile->get_surface_class(static_cast<int>((gx / 2) % 4), static_cast<int>((gy / 2) % 4)),
                grid.get_slope_class(gx / 2, gy / 2), grid.get_ground_type(gx / 2, gy / 2));
  }
}

// A cluster that fails to save does not stop the rest; a single failure is enough to make the exit
// status 1.
int Resave(Grid& grid, const std::string& out) {
  int failed = 0;
  for (int cy = 0; cy < kvz::kClustersPerSide; ++cy) {
    for (int cx = 0; cx < kvz::kClustersPerSide; ++cx) {
      const kvz::GridCluster* c = grid.get_cluster_at(cx, cy);
      if (c == nullptr || !c->has_tiles()) continue;
      if (grid.save_cluster(cx, cy, out.c_str()) != 0) ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  // Set before the logs are opened, so that debug output lands on standard error and does not mix
  // with the results.
  kvz::platform::SetDebugOutputSink([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  kvz::LogManager().OpenGameLogs();
  // The game's archive, when the folder has one, as the game mounts it.
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  kvz::LogManager().SetToDebugger(kvz::kLogGeneral, true);
  if (!StartHeadlessRenderer()) {
    std::fprintf(stderr, "kvz-grid: cannot start the renderer\n");
    return 1;
  }
  kvz::GameStateStruct& game = kvz::GetGameState();
  game.AllocatePlayerTable();
  // The Grid constructor is given no folder list, so the table must be allocated and the folders
  // stored in the records before the grid is built.
  for (size_t i = 0; i < options.folders.size(); ++i) game.Player(static_cast<int>(i))->isleFolder = options.folders[i];
  int result = 0;
  {
    // The renderer must already run, since the grid loads textures. The inner block destroys the
    // grid before crShutdown and CloseAll, so its clean-up still has a renderer and open logs.
    Grid grid("", "", options.tileSet.c_str());
    if (options.command == "dump") Dump(grid);
    if (options.command == "probe") Probe(grid, options.points);
    if (options.command == "resave") result = Resave(grid, options.out);
  }
  std::fflush(stdout);
  kvz::crShutdown();
  kvz::LogManager().CloseAll();
  return result;
}
