// The in-game interface on our own CPU through the recording back end: the game map and the
// compass over 2,000 entities, the edge-list pass over 500 units, and the window manager drawing
// the whole HUD with its four message lists.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "datakit/hud_writer.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/commands.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "ui/bottom_bar.h"
#include "ui/event_messages.h"
#include "ui/game_map.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "ui/message_list.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace {

using namespace kvz;

// A game folder with the demo skin and a font, the renderer, and a player table: made once.
bool Start() {
  // The lambda runs on the first call only, and its result is kept. The skin and fonts are written
  // once however many benchmarks call this, and a failed start stays failed: later calls return
  // false without trying again.
  static const bool started = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kvz_bench_hud_" + std::to_string(::getpid()))).string();
    for (const auto& f : datakit::HudSkinFiles("data\\layout\\skins\\harkon", 0xff6a8040u)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    for (const auto& f : datakit::FontGameFiles("fonts", "fixed", datakit::FixedWidthFace(32, 224, 16, 9), true)) {
      if (!datakit::WriteGameFile(folder, f.path, f.bytes)) return false;
    }
    // The font loads below name their folder relative to the working folder, so this has to come
    // before them. The process id in the folder's name keeps two runs at the same time apart.
    std::filesystem::current_path(folder);
    if (!StartHeadlessRenderer(1024, 768)) return false;
    FontInit();
    FontLoad(kFontSlotNormal, "fonts", "fixed", 5, 256);
    FontLoad(kFontSlotMenu, "fonts", "fixed", 5, 256);
    FontLoad(1, "fonts", "fixed", 5, 256);
    GetGameState().AllocatePlayerTable();
    return true;
  }();
  return started;
}

// `count` units of the template spread over ten players and the world, all seen by player 0.
std::vector<Entity*> Spawn(int count) {
  // Both callers share one template, so only the first call adds it. The entities are new on every
  // call and add to those already there.
  static bool made = false;
  if (!made) {
    UnitTemplate* t = AddTemplate(kCategoryUnit, "benchtank", "data\\bench");
    t->className = "UnitNashorn";
    t->typeCode = GetTypeCodeByClassName("UnitNashorn");
    t->loadState = kTemplateLoaded;
    t->buildActionId = 0x2000050;
    made = true;
  }
  std::vector<Entity*> units;
  for (int i = 0; i < count; ++i) {
    EntityCreateInfo info;
    info.templateName = "benchtank";
    info.owner = i % 10;
    // The multipliers scatter the units over -10000 to 9999 on both axes, the same way in every
    // run. Unit 1 stands at x -9023, z -9387; for unit 21 the x product 20517 wraps to 517, which
    // gives x -9483.
    info.x = (i * 977) % 20000 - 10000;
    info.z = (i * 613) % 20000 - 10000;
    info.height = 40;
    Entity* e = GetGameServer().CreateEntity(info);
    // A unit that could not be created is left out, so the result can be shorter than `count`.
    if (e == nullptr) continue;
    e->state->seenMask = 1;
    e->state->presence = 1;
    units.push_back(e);
  }
  // Player 0's team is bit 0, the same bit set in each unit's seenMask above.
  GetGameState().Player(0)->teamMask = 1;
  return units;
}

void BM_GameMapAndCompass2000Entities(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no renderer");
    return;
  }
  // The library may call this function several times while it looks for an iteration count. Being
  // static, the units are spawned once instead of 2,000 more on each call.
  static const std::vector<Entity*> units = Spawn(2000);
  auto grid = std::make_unique<Grid>("", "", "");
  grid->set_bounds(0, 39, 0, 39);
  // The map gets a plain pointer to the grid, so the grid is declared first and is destroyed last.
  GameMap map(grid.get());
  Compass compass;
  for (auto _ : state) {
    map.Draw(nullptr);
    compass.Draw(nullptr);
  }
  state.counters["entities"] = static_cast<double>(units.size());
}
BENCHMARK(BM_GameMapAndCompass2000Entities)->Unit(benchmark::kMicrosecond);

void BM_EdgeListPass500Units(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no renderer");
    return;
  }
  static const std::vector<Entity*> units = Spawn(500);
  EdgeUnitList lists[4] = {EdgeUnitList(0), EdgeUnitList(1), EdgeUnitList(2), EdgeUnitList(3)};
  for (auto _ : state) {
    for (EdgeUnitList& list : lists) list.Clear();
    for (size_t i = 0; i < units.size(); ++i) {
      // Units are dealt to the four lists in turn, at most 125 each. The second argument wraps at
      // 197136, so it does not simply rise: unit 24 offers 190056, unit 25 offers 839.
      lists[i % 4].Offer(units[i], static_cast<float>((i * 7919) % 197136));
    }
    for (EdgeUnitList& list : lists) list.Layout();
  }
}
BENCHMARK(BM_EdgeListPass500Units)->Unit(benchmark::kMicrosecond);

void BM_DrawAllFullHud(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no renderer");
    return;
  }
  ResetWindowManager();
  CreateBottomBar();  // the game's own bottom bar with its buttons and counters
  CreateCompass();
  ToggleForecastPanel(1);
  CreateMissionHudWindows();
  ConfigureMessageListsForMission();
  for (int i = 0; i < 12; ++i) {
    GameMessages().Add("A line of the game messages");
    NetMessages().Add("A network message in the centre");
    ChatMessages().Add("[player] 12:00 a chat line");
  }
  for (int i = 0; i < 32; ++i) AIStatusMessages().Add("TAI pre-start turn computing");
  GetGameFlags().displayFlag = true;
  // The panel pointer is used without a null check, so this has to stay after the calls that
  // create the HUD.
  for (int i = 0; i < 10; ++i) GetHudPanels().eventMessagePanel->AddMessage("Attack on a unit", 1, nullptr, nullptr);
  WindowManager& wm = GetWindowManager();
  for (auto _ : state) {
    wm.DrawAll();
    DrawMessageLists(1.0f);
  }
  ResetWindowManager();
  // The panel pointers are cleared together with the windows, so nothing later follows one kept
  // from this run.
  GetHudPanels() = HudPanels{};
}
BENCHMARK(BM_DrawAllFullHud)->Unit(benchmark::kMicrosecond);

}  // namespace
