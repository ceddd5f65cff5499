// The computer player's tactical AI on a generated archipelago of 11 isles of 4 x 4 clusters
// (the datakit ASCII builder): the computer player 1 with 200 tanks (300 in the whole turn's
// second size) in groups of five on its home isle and on isle 10, the human player 0 with 300
// tanks, a group near each of player 1's groups and the rest on isle 0, so that the battle grows
// with the computer's forces, the demo's templates, the real unit routines,
// world grid and game server. Measured: AIT::Init, AIT::NewGroupCommand with the routes it asks
// for, its steps of unit intake, requests and growing groups, a whole turn, AIT::CloseTurn, and
// the group comparison and the shooter's danger list with the heap allocations they make.
// The whole turn is what the computer player costs the game from its turn's start to its end:
// AIT::NewGroupCommand, every AIT::RunRealTime of the 20 ms frames (between them the entity
// pass and the bullet list, not counted) until the AI ends its turn, and AIT::CloseTurn.
// Targets: the whole turn of 200 units at most 50 ms of CPU, of 300 units at most 1.8 times
// that of 200, and no single RunRealTime call above 4 ms at 300 units (counter rt_max_ms).
// With enemies near only 20 of the computer's groups (the 300 units' added 100 fought nobody),
// measured on 8 cores at load 2.7 to 3.3, pinned to one core: 200 units 30.1 to 30.9 ms, 300
// units 32.5 to 32.6 ms. Every group facing an enemy, on 8 cores at load 23 (one core pinned,
// shared): 200 units 134-143 ms, 300 units 207 ms (1.5 times), the build before 87 ms for the old
// 200-unit battle at the same load. The same build on both scenes, in turns on one pinned core at
// load 37 to 41: the old scene (13,861 frames) 83.0 to 88.3 ms, this one (27,262 frames) 156 to
// 159 ms: the turn's growth past the 50 ms target is the larger battle's, not slower code.
// Instructions (callgrind, collecting AIT::NewGroupCommand, RunRealTime and CloseTurn; the mean
// of the three turns): 200 units 250.0 M, 300 units 407.9 M (1.63 times). The 300 units' turns
// take 1.74 times the frames (47,310 against 27,262) and 1.70 times the unit actions (1,540 range
// fills of a unit against 908 in the three turns): the battle's decisions, which the trace holds
// fixed. What grew faster than that was the turn start's routes for free groups sent at a seen
// enemy group: 28 routes in the three turns against 8, 22.2 M a turn against 3.5 M (6.4 times).
// With the land route search's heap holding the costs beside the keys and its visited cells in
// a bitmap of its own, they take 17.3 M and 2.8 M, the turn 402.8 M and 249.3 M (1.62 times);
// the first-level data misses stay as they were (2.1 and 3.4 M a turn at 200 and 300 units).
// Of the 200 units' 250 M a turn, the fills before each unit action take 130 M (the body's fit
// over the whole grid 49 M, the range 34 M, the footprints stamped 20 M, the terrain and what
// stands on it 18 M, the clearing 10 M) and the rating of fight positions 71 M (its lines of fire
// 31 M). Of the 2,489 fills of both sizes' turns, 1,548 repeat an earlier fill of the same unit
// at the same place, facing, action points and energy, 2 to 10 fills (30 to 200 frames) later.
// Timed in turns with the build before, pinned to one core at load 13 to 20 (eight cores): before
// 46, 78.5 and 55.5 ms (300/200: 1.74, 1.44, 1.67), after 49.5, 59.9 and 51.3 ms (1.78, 1.72,
// 1.84): at that load the host's phases swamp a change of 1 to 2 %.
// Next round, the same callgrind measure with the cache simulation (three turns): 200 units 731.8 M
// instructions before, 645.6 M after (-11.8 %; 215 M a turn), data reads 142.2 M and 125.5 M,
// first-level read misses 4.60 M and 4.44 M, reads from memory about 200 in both; 300 units 1,179.1
// M and 1,026.9 M (-12.9 %), so 300/200 1.61 and 1.59. The footprints stamped before each fill 60.7
// M and 15.9 M (UnitProjection::for_each_covered turns the picture once per entity, where
// UnitProjection::test worked out the turn for each of some 1,300 positions a fill);
// Entity::FootprintDistanceAt reads the ground under the footprint's corners only for a point over
// the footprint asked with heights, the one answer they matter to: 31.2 M and 7.5 M (its 131,356
// reads of the ground, 20.8 M, were all for points elsewhere); the commander bonus walks only the
// tiles its clusters mark as holding entities (26.7 M, 12.4 M). What stays: the fills take 312 M of
// the 646 M (the body's fit 147 M, the range 84 M, the terrain 51 M, the clearing 30 M), the rating
// of fight positions 188 M. Timed in turns with main's build, pinned to one core at load 4 to 7
// (eight cores), bench-check 5, 200 units: before 33.9, 35.1, 39.9, 35.5 and 70.6 ms, after 35.8,
// 35.8, 35.8, 45.1 and 71.0 ms (300/200 before 1.7, 1.58, 1.64, 1.77, 1.48, after 1.64, 1.58, 1.88,
// 1.77, 1.66); medians of 8 repetitions of the 200 units: before 36.8, 38.2, 38.1 and 40.4 ms,
// after 34.8, 34.9, 39.8 and 38.1 ms. The instructions taken off were cheap ones (table walks in
// the first-level cache): the turn's time follows its misses, which moved by 3 %, and the host's
// phases (the fifth pair: 71 ms for both builds).
// Next round, callgrind as above (three turns, no cache simulation): 200 units 638.1 M before,
// 514.3 M after (-19.4 %); 300 units 1,017.3 M and 809.2 M (-20.5 %), so 300/200 1.59 and 1.57.
// Of the 908 range searches of the 200 units' turns, two thirds reach a box of 3 x 3 or 5 x 5 cells
// (the mean written box is 277 cells of the grid's 10,201), yet each laid the body's fit over the
// whole grid. Only the fill and the fight-position rating read that fit, the fill one cell beyond
// the cells it enters and the rating within six cells of a reached one (a place three cells from
// it and that place's neighbours three cells further); a fill enters no cell farther than its
// budget over the cheapest step (the least terrain factor of the kind). So a unit that rates with
// attacks gets its fit over that reach and eight cells more, from the obstacles as far around as
// the body's mask box reaches: the range search's first step 148.7 M and 243.2 M before, 65.6 M
// and 118.4 M after (a check run beside the whole-grid pass over all 2,400 fills of both sizes
// found the same fit everywhere in the window and no reached cell beyond the bound). The rating
// with attacks also passed over the places whose cell and neighbours all lie outside the fill's
// written box (its step 187.7 M and 245.1 M -> 146.9 M and 161.7 M, the ratings themselves 129 M
// and 130 M), but that left such a place's record without its facing towards the target, which
// an out-of-reach place holds and a test asks for: it was taken back, so the turns keep about
// 555 M and 893 M of the figures above (-13.0 % and -12.3 %, the rating's share added back).
// What stays whole-grid per search is in the fill's own code: the terrain pass (51 M), the clear
// of terrain and fit (25 M) and the cover's 20 KB zeroed per fit (15 M). Timed in turns with main's
// build, pinned to one core, bench-check 5, 200 units: at load 9 to 15 (eight cores) before 37.7,
// 40.3, 50.4 and 66.9 ms, after the first two changes 33.2, 33.3, 59.2 and 45.9 ms; in a quiet
// sitting (load 2.7 to 3.0) before 36.0, 34.2 and 34.6 ms, after all three 33.2, 33.0 and 32.6 ms
// (300/200 before 1.64, 1.66, 1.76, after 1.57, 1.58, 1.89): the time falls by about 5 %, a
// quarter of the instructions' fall, since what went was table and bit work in the first-level
// cache; what the turn waits on (the fill's and the lines of fire's misses) stays.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_trace.h"
#include "app/game_app.h"
#include "datakit/archipelago_writer.h"
#include "datakit/datakit.h"
#include "datakit/template_writer.h"
#include "economy/eai_services.h"
#include "economy/player_economy.h"
#include "entities/bullet.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "heap_count.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "units/move_grid.h"
#include "units/path_planner.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kComputer = 1;
constexpr int kHuman = 0;
constexpr int kNeutralIsle = 10;
// Isle i's 4 x 4 clusters start at (kFirstCluster + 6 (i % 4), kFirstCluster + 6 (i / 4)): two
// clusters of open sea between neighbouring isles.
constexpr int kFirstCluster = 40;
constexpr int kIsleSide = 4;
constexpr float kFrame = 0.02f;
// A turn that has not ended after this many frames (83 minutes of game time) is reported. The
// first turn of 200 units at 100 action points, every group facing an enemy group, takes about
// 72,000 frames (their moves and shots end one after another), of 300 units about 124,000; the
// later ones 5,000 to 10,000.
constexpr int kFrameCap = 250000;

// Every isle cluster: land with a steep ridge, a shallow bay and a deep corner.
const std::vector<std::string> kIsleMap = {"........", "..^^....", "........", "......,,",
                                           "......,,", "........", "........", ".......~"};

int IsleOriginX(int isle) { return kFirstCluster + 6 * (isle % 4); }
int IsleOriginY(int isle) { return kFirstCluster + 6 * (isle / 4); }
// World x or z of a point `offset` units into cluster `cluster`.
int32_t World(int cluster, int offset) { return cluster * 512 - 65536 + offset; }

// The game clock the frames move: ticks of the frame state's source.
uint32_t& Tick() {
  static uint32_t tick = 1000;
  return tick;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The AI calls of one turn timed one by one with the thread's CPU clock. The clock is a system
// call on this kind of machine (1.3 to 1.9 us) and a turn times some 27,000 (200 units) to 47,000
// (300 units) calls, so that what the reads themselves cost is about as much as the AI's own
// time and must be taken off. Its estimate is taken in place: right after each call's closing
// read, one more read gives an empty interval of the clock at the same moment of the turn (the
// same state of the caches and the same phase of the host), and each turn takes off the median
// of its own empty intervals, once per call. An estimate measured once before the turns follows
// no change of the host's speed after it (one run read 1.49 us there and 1.34 us in its turns:
// 4 ms of the 200-unit figure), and the other size's was measured in another benchmark run:
// each 0.1 us between the two moved the 300/200 ratio by about 0.1.
class TurnClock {
 public:
  // A new turn: nothing timed yet.
  void Begin() {
    raw_.clear();
    empty_.clear();
    realTime_.clear();
  }
  double Start() const { return ThreadCpuSeconds(); }
  // The call that began at `start` has returned; `realTime`: it was a RunRealTime call.
  void Stop(double start, bool realTime) {
    const double end = ThreadCpuSeconds();
    empty_.push_back(ThreadCpuSeconds() - end);
    raw_.push_back(end - start);
    realTime_.push_back(realTime);
  }
  // The turn has ended: its calls' CPU time less the clock's part, the sum of the raw intervals
  // less the calls times the median empty interval (so that the clock's jitter cancels out
  // instead of being cut off at 0 call by call). Each RunRealTime call's own time, never below 0,
  // is added to `calls`.
  double End(std::vector<double>& calls) {
    if (raw_.empty()) return 0.0;
    const auto middle = empty_.begin() + static_cast<std::ptrdiff_t>(empty_.size() / 2);
    std::nth_element(empty_.begin(), middle, empty_.end());
    overhead_ = *middle;
    double sum = 0.0;
    for (size_t i = 0; i < raw_.size(); ++i) {
      sum += raw_[i];
      if (realTime_[i]) calls.push_back(std::max(0.0, raw_[i] - overhead_));
    }
    return std::max(0.0, sum - overhead_ * static_cast<double>(raw_.size()));
  }
  // The last turn's estimate of an empty interval.
  double overhead() const { return overhead_; }

 private:
  std::vector<double> raw_;
  std::vector<double> empty_;
  std::vector<bool> realTime_;
  double overhead_ = 0.0;
};

class AiArchipelago {
 public:
  // `computerUnits`: the computer's tanks, in groups of five, half on its home isle (each with a
  // human group 150 units from it) and half on isle 10.
  explicit AiArchipelago(int computerUnits = 200) {
    root_ = std::filesystem::temp_directory_path() / ("kvz_ai_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    previous_ = platform::WorkingDirectory();
    datakit::Archipelago map;
    for (int isle = 0; isle < kIsleCount; ++isle) {
      map.AddBlock(IsleOriginX(isle), IsleOriginY(isle), kIsleSide, kIsleSide, isle, kIsleMap);
    }
    map.Write(root_.string());
    datakit::WriteGameFiles(root_.string(), datakit::DemoTemplateFiles());
    platform::SetWorkingDirectory(root_.string());
    // The clock starts where the frames count from: a world after another would otherwise
    // start its game clock at the last world's end and see it run backwards.
    Tick() = 1000;
    platform::SetTickCountSource([] { return Tick(); });

    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    // The runtime's random numbers start over, so that every world plays the same turns
    // whatever ran before it in the process.
    platform::SRand(1);
    // Nor may the route planner hold requests of an earlier world's units.
    ResetPathPlanner();
    // The shared move buffers are a static of some 700 KB: clearing them here maps their pages
    // before the turns are measured, as a running game has long done by its first AI turn.
    ResetMoveGrids();
    ConnectSubsystems();
    Prepare();
    GameStateStruct& game = GetGameState();
    game.AllocatePlayerTable();
    game.isDay = true;
    for (int p : {kHuman, kComputer}) {
      game.AddAllianceMember(p, p);
      game.Player(p)->alliance = p;
      game.Player(p)->teamMask = 1 << p;
      game.Player(p)->control = p == kHuman ? kPlayerHuman : kPlayerComputer;
    }
    game.localPlayer = kHuman;
    map.NameIsleFolders();
    grid_ = std::make_unique<Grid>("", "", "default");
    map.RestoreNoIsle(*grid_);
    GetFrameState().StartGameClock(0.0f);
    GetFrameState().SetGameSpeed(1.0f);
    GetFrameState().ReadFrameClocks();

    // The computer player: 20 groups of five tanks on its home isle and 20 on isle 10 (30 and
    // 30 for 300); the human: a group of five tanks 150 units from each of the computer's groups
    // (so that every group fights, and the battle grows with the computer's forces), the rest
    // (up to 300) in groups on isle 0.
    int human = 0;
    const int groupsPerIsle = computerUnits / 10;
    for (int isle : {kComputer, kNeutralIsle}) {
      for (int g = 0; g < groupsPerIsle; ++g) {
        const int cx = IsleOriginX(isle) + g % 4, cy = IsleOriginY(isle) + (g / 4) % 4;
        const int ox = 60 + 220 * (g / 16);
        for (int u = 0; u < 5; ++u) Tank(kComputer, World(cx, ox + 30 * u), World(cy, 60));
        for (int u = 0; u < 5; ++u, ++human) Tank(kHuman, World(cx, ox + 30 * u), World(cy, 210));
      }
    }
    for (int g = 0; human < 300; ++g) {
      const int cx = IsleOriginX(kHuman) + g % 4, cy = IsleOriginY(kHuman) + (g / 4) % 4;
      const int oz = 40 + 90 * (g / 16);
      for (int u = 0; u < 5 && human < 300; ++u, ++human) Tank(kHuman, World(cx, 60 + 40 * u), World(cy, oz));
    }
    PlayerRecord* record = game.Player(kComputer);
    if (record->tacticalAi == nullptr) {
      owned_ = std::make_unique<AIT>();
      record->tacticalAi = owned_.get();
    }
    ai_ = record->tacticalAi;
    ai_->SetPlayerIndex(kComputer);
  }
  ~AiArchipelago() {
    if (owned_ != nullptr) GetGameState().Player(kComputer)->tacticalAi = nullptr;
    ResetBulletList();
    DeleteAllEntities();
    owned_.reset();
    grid_.reset();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    platform::SetTickCountSource(nullptr);
    platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  AiArchipelago(const AiArchipelago&) = delete;
  AiArchipelago& operator=(const AiArchipelago&) = delete;

  AIT& ai() { return *ai_; }
  float now() const { return now_; }
  // One frame of game time: the clock, the entities, the shots.
  void Frame() {
    now_ += kFrame;
    Tick() = 1000 + static_cast<uint32_t>(std::lround(now_ * 1000.0f));
    GetFrameState().ReadFrameClocks();
    RunEntityPass(now_);
    GetBulletList().Update(now_);
  }
  // The computer alliance's turn starts as the turn change starts it.
  void StartTurn() {
    GetGameState().allianceWithTurn = kComputer;
    ai_->NewGroupCommand();
    ai_->runFlag = 1;
  }
  // The first `n` tanks of a player, in creation order.
  std::vector<Entity*> Tanks(int player, size_t n) const {
    std::vector<Entity*> out;
    for (Entity* e : tanks_) {
      if (e->Owner() == player && out.size() < n) out.push_back(e);
    }
    return out;
  }

 private:
  void Tank(int player, int32_t x, int32_t z) {
    EntityCreateInfo info;
    info.templateName = "nashorn";
    info.owner = player;
    info.x = x;
    info.z = z;
    info.height = -1;
    if (Entity* e = GetGameServer().CreateEntity(info)) tanks_.push_back(e);
  }

  std::filesystem::path root_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
  std::unique_ptr<AIT> owned_;
  AIT* ai_ = nullptr;
  std::vector<Entity*> tanks_;
  float now_ = 0.0f;
};

// Analysis and grouping at mission start, per computer player.
void BM_AiInit(benchmark::State& state) {
  AiArchipelago world;
  for (auto _ : state) world.ai().Init();
  state.counters["units"] = static_cast<double>(world.Tanks(kComputer, 1000).size());
}
BENCHMARK(BM_AiInit)->Unit(benchmark::kMillisecond);

// The turn start, with the routes it asks the planner for.
void BM_AiNewGroupCommand(benchmark::State& state) {
  AiArchipelago world;
  world.ai().Init();
  const uint64_t before = GetPathPlanner().requests();
  for (auto _ : state) world.ai().NewGroupCommand();
  state.counters["routes"] = benchmark::Counter(static_cast<double>(GetPathPlanner().requests() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AiNewGroupCommand)->Unit(benchmark::kMillisecond);

// With KVZ_AI_BENCH_TRACE naming a file, the whole turn's runs append to it what the computer
// player decided, so that two builds can be compared (a change that only speeds the AI up leaves
// the file the same): the AI trace's orders, and after each turn every unit's place, facing,
// health, action points and energy and the next number of the game's random sequence. The draw
// moves the sequence, the same way in every build; without the variable nothing is drawn or
// written.
class TurnRecord {
 public:
  explicit TurnRecord(const std::string& name) {
    const char* path = std::getenv("KVZ_AI_BENCH_TRACE");
    if (path == nullptr || *path == '\0') return;
    file_ = std::fopen(path, "a");
    if (file_ == nullptr) return;
    std::fprintf(file_, "run %s\n", name.c_str());
    FILE* out = file_;
    SetTaiTraceSink([out](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); });
  }
  ~TurnRecord() {
    if (file_ == nullptr) return;
    SetTaiTraceSink(nullptr);
    std::fclose(file_);
  }
  TurnRecord(const TurnRecord&) = delete;
  TurnRecord& operator=(const TurnRecord&) = delete;

  // After a turn of `frames` frames: the units of both players and a draw of the sequence.
  void TurnEnded(int frames) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "turn frames %d\n", frames);
    for (int player : {kHuman, kComputer}) {
      ForEachEntityOf(player, [&](Entity* e) {
        const EntityState& s = *e->state;
        std::fprintf(file_, "unit %d 0x%x %d %d %d facing %d health %d ap %d energy %d\n", player,
                     static_cast<unsigned>(e->Id()), s.position[0], s.position[1], s.position[2], s.facing, s.health,
                     s.actionPoints, s.energy);
      });
    }
    std::fprintf(file_, "rand %d\n", platform::Rand());
  }

 private:
  FILE* file_ = nullptr;
};

// A whole turn of the computer's units (the argument): the turn start (AIT::NewGroupCommand,
// as the turn change starts it), frames of 20 ms until the AI's work state is 0 (or its run flag
// is taken, as its own end of the turn does), and the turn's end (AIT::CloseTurn). The time of
// an iteration is the CPU time of those AI calls, the frames' entity pass and bullets left out,
// each call's time less what an empty interval of the clock read in the same turn (TurnClock;
// counter clock_us, the turns' mean); the counters give the largest and the 99th percentile of
// the single RunRealTime calls, and the frames a turn took.
void BM_AiWholeTurn(benchmark::State& state) {
  AiArchipelago world(static_cast<int>(state.range(0)));
  world.ai().Init();
  std::vector<double> calls;
  double frames = 0.0;
  double overheads = 0.0;
  bool ended = true;
  TurnClock clock;
  TurnRecord record("BM_AiWholeTurn/" + std::to_string(state.range(0)));
  for (auto _ : state) {
    clock.Begin();
    double start = clock.Start();
    world.StartTurn();
    clock.Stop(start, false);
    int n = 0;
    for (; n < kFrameCap && world.ai().IsWorking() && world.ai().runFlag != 0; ++n) {
      world.Frame();
      start = clock.Start();
      world.ai().RunRealTime();
      clock.Stop(start, true);
    }
    frames += n;
    ended = ended && n < kFrameCap;
    world.ai().runFlag = 0;
    start = clock.Start();
    world.ai().CloseTurn();
    clock.Stop(start, false);
    state.SetIterationTime(clock.End(calls));
    overheads += clock.overhead();
    record.TurnEnded(n);
  }
  if (!ended) state.SkipWithError("a turn did not end within half an hour of game time");
  std::sort(calls.begin(), calls.end());
  const auto at = [&calls](double q) {
    return calls.empty() ? 0.0 : calls[static_cast<size_t>(q * static_cast<double>(calls.size() - 1))];
  };
  state.counters["rt_p99_ms"] = at(0.99) * 1e3;
  state.counters["rt_max_ms"] = calls.empty() ? 0.0 : calls.back() * 1e3;
  state.counters["clock_us"] = benchmark::Counter(overheads * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AiWholeTurn)->Arg(200)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The turn end.
void BM_AiCloseTurn(benchmark::State& state) {
  AiArchipelago world;
  world.ai().Init();
  world.ai().NewGroupCommand();
  for (auto _ : state) world.ai().CloseTurn();
}
BENCHMARK(BM_AiCloseTurn)->Unit(benchmark::kMicrosecond);

// The turn's repair and convoy assignments over the 11 isles: every third own group damaged, the
// others free, as the group pass hands them over (damaged and provider lists per isle).
void BM_AiLogisticsTurnSteps(benchmark::State& state) {
  AiArchipelago world;
  AIT& ai = world.ai();
  ai.Init();
  for (auto _ : state) {
    for (int isle = 0; isle < kIsleCount; ++isle) {
      TAIGroupList providers;
      TAIGroupList damaged;
      for (uint16_t i = 0; i < ai.ownGroups[isle].Count(); ++i) {
        TAIGroup* group = ai.ownGroups[isle].Get(i);
        if (group == nullptr) continue;
        group->flags &= ~TAIGroup::kRepairEngaged;
        group->repairPartner = 0;
        group->status = i % 3 == 0 ? kGroupDamaged : kGroupFree;
        if (group->status == kGroupDamaged) damaged.Add(group);
      }
      ai.AssignRepairs(isle, providers, damaged);
      ai.RunConvoys(isle);
    }
  }
}
BENCHMARK(BM_AiLogisticsTurnSteps)->Unit(benchmark::kMicrosecond);
// The turn steps of the unit intake, the unit requests and the growing groups (with the repair
// and convoy assignments) for the computer's 200 tanks on the archipelago of 11 isles, as
// AIT::NewGroupCommand runs them after the census; the economy's plan is past its growing phases,
// so the requests weigh the forces and walk the attack order. One iteration is one turn's worth.
void BM_AiTurnSteps(benchmark::State& state) {
  AiArchipelago world;
  AIT& ai = world.ai();
  ai.Init();
  // An economy whose plan is past its growing phases (the installed plan answers what it can make).
  PlayerRecord* record = GetGameState().Player(kComputer);
  PlayerEconomy* const installed = record->economy;
  auto economy = std::make_unique<PlayerEconomy>();
  economy->plan = MakeEAIPlan();
  if (economy->plan != nullptr) economy->plan->phase = 3;
  record->economy = economy.get();
  // Every group of the computer grows: each turn decides for all of them.
  std::vector<TAIGroup*> groups;
  for (const TAIGroupList& list : ai.ownGroups) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
      if (list.Get(i) != nullptr) groups.push_back(list.Get(i));
    }
  }
  for (auto _ : state) {
    for (TAIGroup* group : groups) group->status = kGroupGrowing;
    ai.AssignNewUnits();
    ai.CountUnits();
    ai.RequestUnits();
    for (int isle = 0; isle < kIsleCount; ++isle) ai.GrowGroups(isle);
    for (int isle = 0; isle < kIsleCount; ++isle) {
      TAIGroupList providers;
      TAIGroupList damaged;
      for (uint16_t i = 0; i < ai.ownGroups[isle].Count(); ++i) {
        TAIGroup* group = ai.ownGroups[isle].Get(i);
        if (group != nullptr && group->status == kGroupDamaged) damaged.Add(group);
      }
      ai.AssignRepairs(isle, providers, damaged);
      ai.RunConvoys(isle);
    }
    economy->ClearRequests();
  }
  record->economy = installed;
  state.counters["units"] = static_cast<double>(world.Tanks(kComputer, 1000).size());
  state.counters["groups"] = static_cast<double>(groups.size());
}
BENCHMARK(BM_AiTurnSteps)->Unit(benchmark::kMicrosecond);

// Two groups of `n` tanks each, the computer's and the human's, as the fights compare them.
struct GroupPair {
  GroupPair(AiArchipelago& world, size_t n) : own(kComputer, nullptr, 0), enemy(kComputer, nullptr, 0) {
    own.units = std::make_unique<TAIUnitList>();
    enemy.units = std::make_unique<TAIUnitList>();
    for (Entity* e : world.Tanks(kComputer, n)) own.units->add(e);
    for (Entity* e : world.Tanks(kHuman, n)) enemy.units->add(e);
    own.status = kGroupFight;
    enemy.status = kEnemyEngaged;
    own.enemyGroup = &enemy;
  }
  ~GroupPair() { own.enemyGroup = nullptr; }
  TAIGroup own;
  TAIGroup enemy;
};

void BM_AiCompareGroups(benchmark::State& state) {
  AiArchipelago world;
  GroupPair pair(world, static_cast<size_t>(state.range(0)));
  long allocations = 0;
  for (auto _ : state) {
    const long before = kvz::bench::HeapAllocationCount();
    benchmark::DoNotOptimize(pair.own.CompareGroups(&pair.enemy));
    allocations += kvz::bench::HeapAllocationCount() - before;
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AiCompareGroups)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

// The danger list of one shooter of 20 against 20 enemies.
void BM_AiRateEnemiesForShooter(benchmark::State& state) {
  AiArchipelago world;
  GroupPair pair(world, 20);
  const EntityID shooter = pair.own.units->get_id(0);
  for (auto _ : state) pair.own.RateEnemiesForShooter(&pair.enemy, shooter);
}
BENCHMARK(BM_AiRateEnemiesForShooter)->Unit(benchmark::kMicrosecond);

}  // namespace
