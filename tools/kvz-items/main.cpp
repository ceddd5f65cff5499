// kvz-items GAMEDIR [--player P] [--done TEMPLATE KIND]... [--list FILE]... [--release]
//                   [--text TEMPLATE KIND]...
// Loads the definitions of the game folder as start-up does, builds player P's items net over
// the templates (no entities), marks each --done with set_done_by_template (template, kind, 1) in
// order, reads each --list file (a game path) and applies the lists (apply_list, or
// apply_list_release with --release), then prints
// "item I kind K template NAME done D available A next N allowed L disabled X created C" for
// every item in index order, and for each --text the requirement text of that template and kind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "economy/items_net.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-items GAMEDIR [--player P] [--done TEMPLATE KIND]... [--list FILE]... [--release]\n"
               "                 [--text TEMPLATE KIND]...\n");
  return 2;
}

struct Options {
  std::string gameDir;
  int player = 0;
  std::vector<std::pair<std::string, int32_t>> done;
  std::vector<std::string> lists;
  bool release = false;
  std::vector<std::pair<std::string, int32_t>> texts;
};

bool ParseInt(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && out >= low && out <= high;
}

bool ParseArguments(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.gameDir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    long v = 0;
    if (a == "--player" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 0, kvz::kPlayerCount - 1, v)) return false;
      o.player = static_cast<int>(v);
    } else if ((a == "--done" || a == "--text") && i + 2 < argc) {
      const std::string name = argv[++i];
      if (!ParseInt(argv[++i], -1, 7, v)) return false;
      (a == "--done" ? o.done : o.texts).emplace_back(name, static_cast<int32_t>(v));
    } else if (a == "--list" && i + 1 < argc) {
      o.lists.emplace_back(argv[++i]);
    } else if (a == "--release") {
      o.release = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  if (!kvz::platform::SetWorkingDirectory(options.gameDir)) {
    std::fprintf(stderr, "kvz-items: no game folder %s\n", options.gameDir.c_str());
    return 1;
  }
  kvz::LogManager().OpenGameLogs();
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  kvz::LoadGameConstants();
  kvz::LoadTextDatabase();
  if (!kvz::StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-items: cannot start the renderer\n");
    return 1;
  }
  kvz::ConnectSubsystems();
  kvz::Prepare();
  int result = 0;
  kvz::items_net net;
  net.build(kvz::GetGameState().Player(options.player));
  for (const auto& [name, kind] : options.done) {
    const kvz::UnitTemplate* t = kvz::FindUnitTemplate(name, false);
    if (t == nullptr) {
      std::fprintf(stderr, "kvz-items: no template %s\n", name.c_str());
      result = 1;
      continue;
    }
    net.set_done_by_template(t, kind, 1);
  }
  for (const std::string& file : options.lists) net.load_list_file(file);
  if (!options.lists.empty()) {
    if (options.release) {
      net.apply_list_release();
    } else {
      net.apply_list();
    }
  }
  for (int32_t i = 0; i < net.count(); ++i) {
    const kvz::ItemsNetItem& it = net.items[i];
    std::printf("item %d kind %d template %s done %d available %d next %d allowed %d disabled %d created %d\n", i,
                it.kind, it.unitTemplate != nullptr ? it.unitTemplate->name.c_str() : "", it.done, it.available,
                it.onNextList, it.allowed, it.disabled, it.created);
  }
  for (const auto& [name, kind] : options.texts) {
    const kvz::UnitTemplate* t = kvz::FindUnitTemplate(name, false);
    std::string text;
    if (t != nullptr) net.get_requirements_text(t, kind, text);
    std::printf("%s", text.c_str());
  }
  std::fflush(stdout);
  kvz::FreeAllTemplates();
  kvz::crShutdown();
  kvz::LogManager().CloseAll();
  return result;
}
