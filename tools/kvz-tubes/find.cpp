// kvz-tubes find GAMEDIR FOLDER... --from CX,CZ --to CX,CZ [--rect X0,X1,Z0,Z1]... [--cap N]: in
// the game folder, builds the world grid of the isle folders (folder i is the isle of player
// record i) without entities, as kvz-grid builds it, and runs the economic AI's tube pathfinder
// from one cell to the other with up to four rectangles of cells (start area, goal area, start
// side, goal side) until it is ready, failed or has taken N steps (default 2,000,000). Prints
// "state S steps N" and, when ready, "cell X Z" for every corner of the route, goal first. The
// pathfinder's lines go to eai.log.
#include "find.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tube_pathfinder.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz::tubes {
namespace {

int FindUsage() {
  std::fprintf(stderr,
               "usage: kvz-tubes find GAMEDIR FOLDER... --from CX,CZ --to CX,CZ [--rect X0,X1,Z0,Z1]... [--cap N]\n");
  return 2;
}

// `count` comma-separated integers in [low, high].
bool ParseInts(const char* text, int count, long low, long high, int32_t* out) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || v < low || v > high) return false;
    out[i] = static_cast<int32_t>(v);
    if (i + 1 < count) {
      if (*end != ',') return false;
      p = end + 1;
    } else if (*end != '\0') {
      return false;
    }
  }
  return true;
}

struct FindOptions {
  std::string gameDir;
  std::vector<std::string> folders;
  int32_t from[2] = {};
  int32_t to[2] = {};
  bool hasFrom = false;
  bool hasTo = false;
  std::vector<TubeArea> rects;
  int32_t cap = 2000000;
};

bool ParseFind(int argc, char** argv, FindOptions& o) {
  if (argc < 3) return false;
  o.gameDir = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--from" || a == "--to") {
      int32_t* out = a == "--from" ? o.from : o.to;
      if (!hasValue || !ParseInts(argv[++i], 2, 0, kCellsPerSide - 1, out)) return false;
      (a == "--from" ? o.hasFrom : o.hasTo) = true;
    } else if (a == "--rect") {
      int32_t r[4];
      if (!hasValue || !ParseInts(argv[++i], 4, 0, kCellsPerSide - 1, r) || o.rects.size() >= 4) return false;
      o.rects.push_back(TubeArea{r[0], r[1], r[2], r[3]});
    } else if (a == "--cap") {
      if (!hasValue || !ParseInts(argv[++i], 1, 0, 2000000000L, &o.cap)) return false;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      o.folders.emplace_back(a);
    }
  }
  return o.hasFrom && o.hasTo && !o.folders.empty() && static_cast<int>(o.folders.size()) <= kPlayerCount;
}

}  // namespace

int RunFind(int argc, char** argv) {
  FindOptions o;
  if (!ParseFind(argc, argv, o)) return FindUsage();
  if (!platform::SetWorkingDirectory(o.gameDir)) {
    std::fprintf(stderr, "kvz-tubes: no game folder %s\n", o.gameDir.c_str());
    return 1;
  }
  LogManager().OpenGameLogs();
  if (platform::FileExists("data\\system.fs")) FileSystem().Mount("data\\system.fs", 0);
  if (!StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-tubes: cannot start the renderer\n");
    return 1;
  }
  GameStateStruct& game = GetGameState();
  game.AllocatePlayerTable();
  for (size_t i = 0; i < o.folders.size(); ++i) game.Player(static_cast<int>(i))->isleFolder = o.folders[i];
  {
    Grid grid("", "", "");
    AiTubePathfinder finder;
    finder.Reset();
    TubeArea* areas[] = {&finder.startArea, &finder.goalArea, &finder.startSide, &finder.goalSide};
    for (size_t i = 0; i < o.rects.size(); ++i) *areas[i] = o.rects[i];
    finder.SetRoute(2 * o.from[0], 2 * o.from[1], 2 * o.to[0], 2 * o.to[1]);
    int32_t steps = 0;
    while (finder.state != kTubeReady && finder.state != kTubeIdle && steps < o.cap) {
      finder.Step();
      ++steps;
    }
    std::printf("state %d steps %d\n", finder.state, steps);
    if (finder.state == kTubeReady) {
      for (int32_t n : finder.Path()) {
        const TubePathNode& node = finder.Nodes()[static_cast<size_t>(n)];
        std::printf("cell %d %d\n", node.x, node.z);
      }
    }
  }
  std::fflush(stdout);
  crShutdown();
  LogManager().CloseAll();
  return 0;
}

}  // namespace kvz::tubes
