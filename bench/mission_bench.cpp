// Speed of the mission loader and of the save games: LoadMission of a new game of 2,000 objects,
// SaveGame of the same into a slot (every writer into save\work, then the swap into the slot),
// and the check of a slot with 2,000 objects in eight object files that every load runs before
// it touches save\work. A save is a visible hitch when the first frame autosaves, and
// the check is part of the load's time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datakit/cluster_writer.h"
#include "datakit/datakit.h"
#include "datakit/mission_writer.h"
#include "datakit/model_writer.h"
#include "entities/entity.h"
#include "entities/unit_projection.h"
#include "game/player_visibility.h"
#include "render/const_anim.h"
#include "game/game_state.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "mission/goal_list.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/mission_services.h"
#include "mission/save_game.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace kvz {
namespace {

constexpr int kObjects = 2000;
constexpr int kObjectFiles = 8;

// A game folder of its own, the working folder while it exists.
class GameFolder {
 public:
  GameFolder() {
    root_ = std::filesystem::temp_directory_path() / ("kvz_mission_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "save" / "work");
    previous_ = platform::WorkingDirectory();
    platform::SetWorkingDirectory(root_.string());
  }
  ~GameFolder() {
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string Root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
  std::string previous_;
};

void BM_CheckSlotOf2000Objects(benchmark::State& state) {
  GameFolder folder;
  datakit::SaveFolderFiles save;
  save.scenario = "Camp";
  save.mission = "m1";
  save.state = datakit::SaveFolderFiles::State{};
  save.taiSave = datakit::SaveFolderFiles::Marker{};
  save.gameData = datakit::GameDataFile{};
  save.goals = datakit::GoalsFile{{{"g1", true}, {"g2", false}}};
  for (int i = 0; i < kObjects; ++i) {
    const int file = i % kObjectFiles;
    char name[32];
    std::snprintf(name, sizeof name, "isle%d.p%02d", file, file);
    save.objectFiles[name].objects.push_back(
        {"tank", static_cast<uint32_t>((file << 28) | (i + 1)),
         {datakit::PositionCmd(i * 10, 40, i * 7), datakit::DirectionCmd(i % 8), datakit::HealthCmd(80)}});
  }
  if (!datakit::WriteSaveFolder(folder.Root(), "save\\save0002", save)) {
    state.SkipWithError("the slot could not be written");
    return;
  }
  for (auto _ : state) {
    const SaveFolderCheck check = CheckSaveFolder("save\\save0002");
    if (!check.ok) {
      state.SkipWithError(("the slot was refused: " + check.file + ": " + check.reason).c_str());
      break;
    }
    benchmark::DoNotOptimize(check);
  }
}
BENCHMARK(BM_CheckSlotOf2000Objects)->Unit(benchmark::kMillisecond);

// The mission of the load and save benchmarks: 2,000 tanks of player 0's own file over an isle
// of 8 land clusters, written into the game folder, with the tank's template. False with the
// reason set when something could not be made.
// The benchmarks' tank: a parsed template of the tank class, made in code.
UnitTemplate* BenchTank(const char* path) {
  UnitTemplate* tank = AddTemplate(kCategoryUnit, "tank", path);
  tank->className = "UnitNashorn";
  tank->typeCode = GetTypeCodeByClassName("UnitNashorn");
  tank->loadState = kTemplateLoaded;
  tank->health = 100;
  tank->attack[0] = 10;
  return tank;
}

// Mission "m" on one isle, isle0.
datakit::MissionFolder OneIsleMission() {
  datakit::MissionFolder mission;
  mission.mission = "m";
  mission.res.isles.push_back({"data\\scenarios\\m\\isle0", 0});
  mission.isles.push_back({"data\\scenarios\\m\\isle0", std::nullopt, {}});
  return mission;
}

bool PrepareMission(const GameFolder& folder, benchmark::State& state) {
  if (!StartHeadlessRenderer(640, 480)) {
    state.SkipWithError("no renderer");
    return false;
  }
  ResetGameState();
  GetGameState().AllocatePlayerTable();
  BenchTank("data\\units\\tank");
  datakit::MissionFolder mission = OneIsleMission();
  constexpr int kFirstCluster = 100;
  for (int i = 0; i < kObjects; ++i) {
    const int cluster = kFirstCluster + i % 8;
    const int x = cluster * 512 - 65536 + 16 + (i / 8) % 30 * 16;
    const int z = kFirstCluster * 512 - 65536 + 16 + (i / 240) * 16;
    mission.playerObjects[0].objects.push_back({"tank", std::nullopt, {datakit::PositionCmd(x, 40, z)}});
  }
  datakit::GoalsFile goals;
  for (int i = 0; i < 8; ++i) goals.goals.push_back({"goal" + std::to_string(i), i % 2 == 0});
  mission.goals = goals;
  bool written = datakit::WriteMissionFolder(folder.Root(), mission);
  for (int c = 0; c < 8 && written; ++c) {
    datakit::ClusterBuilder b;
    b.Flat(40).TileNames({"grass"}).AllCells(datakit::CellWord(0));
    written = b.Write(folder.Root(), "data\\scenarios\\m\\isle0", kFirstCluster + c, kFirstCluster);
  }
  if (!written) state.SkipWithError("the mission could not be written");
  return written;
}

void FinishMission() {
  UnloadMission();
  DeleteTemplates(kCategoryUnit);
  ResetGameState();
  crShutdown();
}

// LoadMission of a new game of that mission (target: at most 500 ms).
void BM_LoadMission2000Objects(benchmark::State& state) {
  GameFolder folder;
  if (!PrepareMission(folder, state)) return;
  for (auto _ : state) {
    FreshStartFlag() = 1;
    if (LoadMission("m", nullptr) != kLoadMissionOk) {
      state.SkipWithError("LoadMission failed");
      break;
    }
  }
  FinishMission();
}
BENCHMARK(BM_LoadMission2000Objects)->Unit(benchmark::kMillisecond);

// SaveGame of the same mission, loaded: every writer into save\work, then the swap into the slot
// (target: at most 100 ms; the first frame's autosave is a visible hitch).
void BM_SaveGame2000Objects(benchmark::State& state) {
  GameFolder folder;
  if (!PrepareMission(folder, state)) return;
  FreshStartFlag() = 1;
  if (LoadMission("m", nullptr) != kLoadMissionOk) {
    state.SkipWithError("LoadMission failed");
    FinishMission();
    return;
  }
  for (auto _ : state) {
    if (SaveGame("save\\save0001", false) != kSaveGameOk) {
      state.SkipWithError("SaveGame failed");
      break;
    }
  }
  FinishMission();
}
BENCHMARK(BM_SaveGame2000Objects)->Unit(benchmark::kMillisecond);

// A mission whose one object file holds N tanks of player 0 on one cluster of its isle (so the
// crowd grows denser with N, as units added to a mission's own isle do), among 16 tanks of
// the enemy player 1, each a box model that blocks lines of sight. The benchmark loads the
// mission and runs the sight pass of its start (each side's units looking for the other's),
// which tests lines of sight through the crowd. Target: loading 4 times the units takes at most
// 5 times as long (500 -> 2,000 -> 8,000).
constexpr int kEnemyTanks = 16;

// How player 0's tanks come into the crowd mission: from its object file, spread or stacked on
// one spot, or each from an event of the mission's start that loads a file of that one tank.
enum class CrowdKind { kSpread, kStacked, kChainOfEvents };

bool PrepareCrowdMission(const GameFolder& folder, int tanks, benchmark::State& state, CrowdKind kind) {
  const bool stacked = kind == CrowdKind::kStacked;
  if (!StartHeadlessRenderer(640, 480)) {
    state.SkipWithError("no renderer");
    return false;
  }
  ResetGameState();
  GetGameState().AllocatePlayerTable();
  const datakit::SampleModel box = datakit::BoxVehicleModel("data\\bench\\tank");
  datakit::WriteGameFiles(folder.Root(), box.files);
  ConstAnim* model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  UnitTemplate* tank = BenchTank("data\\bench\\tank");
  tank->sight = 300;
  tank->nightSightFactor = 1.0f;  // the mission starts at night
  tank->footprint = std::make_unique<UnitProjection>();
  tank->footprint->extent = 12;
  // A stacked tank's eye above the body and tower (0 .. 6.5) of the others on its spot, as a
  // unit's eye stands above its model: it looks out over them rather than from inside them.
  if (stacked) tank->footprint->height = 8;
  if (model != nullptr) tank->stateAnimations.push_back(model);
  datakit::MissionFolder mission = OneIsleMission();
  datakit::MissionDefFile def;
  def.players = {{"Human", 0, 0}, {"Computer", 1, 1}};
  mission.missionDef = def;
  constexpr int kFirstCluster = 100;
  // The crowd stands on one cluster of the isle, around the enemy.
  constexpr int kWidth = 512 - 64, kDepth = 512 - 64;
  const int x0 = kFirstCluster * 512 - 65536 + 32, z0 = kFirstCluster * 512 - 65536 + 32;
  // A lattice over the isle with about as many points as tanks.
  const int columns = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(tanks) * kWidth / kDepth)));
  const int rows = (tanks + columns - 1) / columns;
  std::vector<datakit::EventBlock> events;
  for (int i = 0; i < tanks; ++i) {
    if (stacked) {
      // All on one spot west of the enemy, within sight and facing it (facing 0 looks along +x).
      const int x = x0 + kWidth / 2 - 150, z = z0 + kDepth / 2 + 10;
      mission.playerObjects[0].objects.push_back({"tank", std::nullopt, {datakit::PositionCmd(x, 40, z)}});
      continue;
    }
    const int x = x0 + (i % columns) * kWidth / columns, z = z0 + (i / columns) * kDepth / std::max(1, rows);
    const datakit::ObjectBlock object{"tank", std::nullopt, {datakit::PositionCmd(x, 40, z)}};
    if (kind != CrowdKind::kChainOfEvents) {
      mission.playerObjects[0].objects.push_back(object);
      continue;
    }
    const std::string file = "one" + std::to_string(i);
    datakit::ObjectFile one;
    one.objects.push_back(object);
    mission.extraFiles[file] = datakit::ObjectFileText(one);
    const datakit::DefNodeText load =
        datakit::DefCmd("load_units", {datakit::DefValue::Int(0), datakit::DefValue::Str(file)});
    events.push_back({"e" + std::to_string(i), {}, {}, {load}});
  }
  if (!events.empty()) mission.extraFiles["events"] = datakit::EventsFileText(events);
  for (int i = 0; i < kEnemyTanks; ++i) {
    const int x = x0 + kWidth / 2 + (i % 4) * 40 - 60, z = z0 + kDepth / 2 + (i / 4) * 40 - 60;
    mission.playerObjects[1].objects.push_back({"tank", std::nullopt, {datakit::PositionCmd(x + 7, 40, z + 7)}});
  }
  bool written = datakit::WriteMissionFolder(folder.Root(), mission);
  for (int c = 0; c < 8 && written; ++c) {
    datakit::ClusterBuilder b;
    b.Flat(40).TileNames({"grass"}).AllCells(datakit::CellWord(0));
    written = b.Write(folder.Root(), "data\\scenarios\\m\\isle0", kFirstCluster + c, kFirstCluster);
  }
  if (!written || model == nullptr) state.SkipWithError("the mission could not be written");
  return written && model != nullptr;
}

void LoadCrowd(benchmark::State& state, CrowdKind kind) {
  const int tanks = static_cast<int>(state.range(0));
  GameFolder folder;
  if (!PrepareCrowdMission(folder, tanks, state, kind)) return;
  int32_t loaded = 0, seen = 0;
  double sightMs = 0.0;
  for (auto _ : state) {
    FreshStartFlag() = 1;
    if (LoadMission("m", nullptr) != kLoadMissionOk) {
      state.SkipWithError("LoadMission failed");
      break;
    }
    // The start's sight pass, as the game server's mission start runs it; or the start of the
    // events, whose loads end in their own.
    GameStateStruct& game = GetGameState();
    game.Player(0)->teamMask = 1;
    game.Player(1)->teamMask = 2;
    const auto sightStart = std::chrono::steady_clock::now();
    if (kind == CrowdKind::kChainOfEvents) {
      GetMissionEvents().Start();
    } else {
      GetPlayerVisibility().RecomputeLocal();
    }
    sightMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sightStart).count();
    loaded = 0;
    for (Entity* e = game.Player(0)->entityList; e != nullptr; e = e->nextOfOwner) ++loaded;
    seen = 0;
    for (Entity* e = game.Player(1)->entityList; e != nullptr; e = e->nextOfOwner) seen += (e->state->seenMask & 1) != 0;
  }
  state.counters["units"] = loaded;
  state.counters["enemies_seen"] = seen;
  state.counters["sight_ms"] = sightMs;
  if (loaded != tanks) state.SkipWithError("not every tank was loaded");
  if (seen == 0) state.SkipWithError("the sight pass saw no enemy");
  UnloadMission();
  GetMissionEvents().Clear();
  DeleteTemplates(kCategoryUnit);
  ResetGameState();
  ConstAnim::release(ConstAnim::kMission);
  crShutdown();
}

void BM_LoadCrowdOfUnits(benchmark::State& state) { LoadCrowd(state, CrowdKind::kSpread); }
BENCHMARK(BM_LoadCrowdOfUnits)->Arg(500)->Arg(2000)->Arg(8000)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same mission with player 0's N tanks all on one spot within sight of the enemy, as tanks
// added to an object file at one position stand: every line of sight from the spot, and every
// one to it, starts or ends among the whole stack. Targets: loading 4 times the units takes at
// most 5 times as long (500 -> 2,000 -> 8,000), and 16,384 stacked tanks (the most one object file
// may hold) load within 5 times the time of as many spread over the cluster.
void BM_LoadStackOfUnits(benchmark::State& state) { LoadCrowd(state, CrowdKind::kStacked); }
BENCHMARK(BM_LoadStackOfUnits)->Arg(500)->Arg(2000)->Arg(8000)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(2);

// The crowd mission with player 0's N tanks spread as in BM_LoadCrowdOfUnits, each loaded by an
// event of the mission's start (N events, each without conditions, each a load_units of a file
// of one tank): what is timed is the mission's load and the start of its events. Each load used
// to re-sight every unit loaded so far, so the chain took time growing faster than the square of
// N (3.5 s for 500 events, 121 s for 2,000); the loads of one start now share one sight pass,
// which itself grows faster than the crowd (its lines of sight cross more tanks). Target: 4 times
// the events take at most 7 times as long (500 -> 2,000).
void BM_LoadUnitsChain(benchmark::State& state) { LoadCrowd(state, CrowdKind::kChainOfEvents); }
BENCHMARK(BM_LoadUnitsChain)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kvz
