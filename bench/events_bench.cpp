// Speed of the mission events' hooks: one hook call over 200 events of five conditions each, a
// camera hook while camera conditions are open and once every one of them is met (it then
// switches itself off), 1,000 visibility reports in one frame, one frame of 50 spawn points
// counting down to their next wave, and one frame of a briefing's smooth camera move.
#include <benchmark/benchmark.h>

#include <string>

#include "datakit/briefing_writer.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/mission_events.h"
#include "mission/spawn_points.h"

namespace kvz {
namespace {

constexpr int kEvents = 200;

ConvertedRecord Condition(int32_t kind, const char* name = nullptr, float n0 = 0.0f, float n1 = 0.0f,
                          int32_t w0 = 0) {
  ConvertedRecord r;
  r.kind = kind;
  if (name != nullptr) r.names.emplace_back(name);
  r.numbers[0] = n0;
  r.numbers[1] = n1;
  r.words[0] = w0;
  return r;
}

// 200 events waiting for five conditions each that the benchmarks' hooks do not complete.
void MakeEvents(bool cameraConditions) {
  MissionEventList& list = GetMissionEvents();
  list.Clear();
  for (int i = 0; i < kEvents; ++i) {
    MissionEvent* e = list.AddEvent();
    e->SetName(("event" + std::to_string(i)).c_str());
    e->AddActivationCondition(Condition(kCondObjectsCreated, "#tank", 1.0f, 1000.0f), 0);
    e->AddActivationCondition(Condition(kCondUnitWounded, "wounded"), 0);
    e->AddActivationCondition(Condition(kCondObjectVisible, ("tank" + std::to_string(i)).c_str()), 0);
    e->AddActivationCondition(Condition(kCondButtonPressed, nullptr, 0.0f, 0.0f, 99), 0);
    e->AddActivationCondition(cameraConditions ? Condition(kCondCameraLeft) : Condition(kCondEventEnded, "never"), 0);
  }
  GetGameState().firstFrameDone = true;
  list.SetEnabled(true);
}

struct BenchEntity : Entity {};

void BM_HookOver200EventsOf5Conditions(benchmark::State& state) {
  MakeEvents(false);
  MissionEventList& list = GetMissionEvents();
  for (auto _ : state) list.OnButtonPressed(5);
  list.Clear();
}
BENCHMARK(BM_HookOver200EventsOf5Conditions);

void BM_CameraHookWhileOpen(benchmark::State& state) {
  MakeEvents(true);
  MissionEventList& list = GetMissionEvents();
  for (auto _ : state) list.OnCameraRight();
  list.Clear();
}
BENCHMARK(BM_CameraHookWhileOpen);

void BM_CameraHookOnceEveryCameraConditionIsMet(benchmark::State& state) {
  MakeEvents(true);
  MissionEventList& list = GetMissionEvents();
  list.OnCameraLeft();
  if (list.CameraConditionsOpen()) state.SkipWithError("camera conditions still open");
  for (auto _ : state) list.OnCameraRight();
  list.Clear();
}
BENCHMARK(BM_CameraHookOnceEveryCameraConditionIsMet);

void BM_1000VisibilityReportsInOneFrame(benchmark::State& state) {
  MakeEvents(false);
  MissionEventList& list = GetMissionEvents();
  BenchEntity entity;
  entity.state->SetEventName("nobody");
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) list.OnObjectVisible(&entity);
  }
  list.Clear();
}
BENCHMARK(BM_1000VisibilityReportsInOneFrame)->Unit(benchmark::kMillisecond);

void BM_SpawnPointFrameOf50(benchmark::State& state) {
  SpawningPointsActive = 1;
  for (int i = 0; i < 50; ++i) {
    SpawnPoint_Add(("sp" + std::to_string(i)).c_str(), 1, i * 100, 0, 1, {"tank", "boat"}, 1, 3, 1, 1.0e9f, 240.0f, -1.0f);
  }
  float now = 0.0f;
  for (auto _ : state) {
    SpawnPoint_Generate(now);
    now += 1.0f / 60.0f;
  }
  SpawnPoint_Clear();
}
BENCHMARK(BM_SpawnPointFrameOf50);

// A smooth camera move that lasts far longer than the benchmark: every frame eases the camera.
void BM_BriefingFrameOfASmoothMove(benchmark::State& state) {
  std::vector<BriefingCommand> steps;
  const datakit::BriefingLine move = datakit::BriefCamera(5000.0f, 80.0f, -3000.0f, 0.6f, 1.0f, 1000000, true);
  ParseBriefing(datakit::BriefingText({move}), steps);
  BriefingPlayer& player = GetBriefingPlayer();
  player.Clear();
  for (const BriefingCommand& step : steps) player.AddCommand(step);
  player.Start();
  float now = 0.0f;
  for (auto _ : state) {
    player.Update(now);
    now += 1.0f / 60.0f;
  }
  player.Stop();
  player.Clear();
}
BENCHMARK(BM_BriefingFrameOfASmoothMove);

}  // namespace
}  // namespace kvz
