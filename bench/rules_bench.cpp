// Rules-of-play benchmarks: the visibility recomputes over two alliances of 1,500 entities each
// whose sight finds 50 enemies, for the local player and after one hit; the selected unit's
// attackable list and the attackers of a candidate place among 300 enemies on a generated map;
// the player tick of two players with 2,000 entities and 300 buildings; the bullet list's update
// with 500 shots in flight.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_battlefield.h"
#include "bench_map.h"
#include "entities/bullet.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/player_tick.h"
#include "game/player_visibility.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace {

using namespace kvz;

constexpr int kPerSide = 1500;
constexpr int kSightings = 50;

// A unit whose sight finds a fixed set of enemies, as a unit class fills its sighting lists.
class SightingUnit final : public Entity {
 public:
  bool UpdateSight() override {
    state->seen->clear();
    state->heard->clear();
    for (size_t i = 0; i < sightings.size(); ++i) {
      state->seen->add_with_value(sightings[i], i % 5 == 4 ? kDetectedByRadar : kDetectedBySight);
      if (i % 10 == 0) state->heard->add_with_value(sightings[i], kDetectedBySight);
    }
    return true;
  }
  std::vector<Entity*> sightings;
};

// Players 0 and 1 against 2 and 3, 750 units each, every unit sighting 50 enemies.
class TwoAlliances {
 public:
  TwoAlliances() {
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    GameStateStruct& game = GetGameState();
    game.AllocatePlayerTable();
    for (int p = 0; p < 4; ++p) {
      const int alliance = p / 2;
      game.AddAllianceMember(alliance, p);
      game.Player(p)->alliance = alliance;
      game.Player(p)->teamMask = alliance == 0 ? 0x3 : 0xC;
    }
    UnitTemplate* t = AddTemplate(kCategoryUnit, "benchunit", "data\\bench\\benchunit");
    t->className = "UnitNashorn";
    t->typeCode = kTypeNashorn;
    t->loadState = kTemplateLoaded;
    std::vector<SightingUnit*> sides[2];
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < kPerSide / 2; ++i) {
        auto* e = new SightingUnit();
        e->unitTemplate = t;
        AddEntityToPlayer(e, p);
        e->state->entityId = GetEntityTable().AllocateEntityID(p);
        GetEntityTable().RegisterEntity(e->Id(), e);
        sides[p / 2].push_back(e);
      }
    }
    for (int side = 0; side < 2; ++side) {
      const std::vector<SightingUnit*>& enemies = sides[1 - side];
      for (size_t i = 0; i < sides[side].size(); ++i) {
        for (int k = 0; k < kSightings; ++k) {
          sides[side][i]->sightings.push_back(enemies[(i * 7 + static_cast<size_t>(k) * 31) % enemies.size()]);
        }
      }
    }
  }
  ~TwoAlliances() {
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
  }
};

void BM_VisibilityRecomputeLocal(benchmark::State& state) {
  TwoAlliances world;
  for (auto _ : state) GetPlayerVisibility().RecomputeLocal();
  state.SetItemsProcessed(state.iterations() * 2 * kPerSide);
}
BENCHMARK(BM_VisibilityRecomputeLocal)->Unit(benchmark::kMillisecond);

// After a hit on a unit of player 2 while alliance 0 has the turn. Target: at most 2 ms.
void BM_VisibilityRecomputeForPlayerAfterHit(benchmark::State& state) {
  TwoAlliances world;
  GetGameState().allianceWithTurn = 0;
  for (auto _ : state) GetPlayerVisibility().RecomputeForPlayer(2);
  state.SetItemsProcessed(state.iterations() * 2 * kPerSide);
}
BENCHMARK(BM_VisibilityRecomputeForPlayerAfterHit)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- target lists

constexpr float kMapCentre = bench::kBenchMapCentre;
constexpr int kEnemies = 300;

// The selected tank in the middle of the map among 300 enemy tanks within 400 units, all of them
// seen; the tank reaches 250.
class Skirmish {
 public:
  Skirmish() {
    selected_ = Make(0, kMapCentre, kMapCentre, 0);
    for (int i = 0; i < kEnemies; ++i) {
      const float a = static_cast<float>(i) * 2.3999632f;  // the golden angle: an even spread
      const float r = 30.0f + 370.0f * std::sqrt(static_cast<float>(i) / kEnemies);
      enemies_.push_back(Make(2 + i % 2, kMapCentre + r * std::cos(a), kMapCentre + r * std::sin(a), i % 8));
    }
  }
  Entity* selected() const { return selected_; }
  const std::vector<Entity*>& enemies() const { return enemies_; }

 private:
  static Entity* Make(int player, float x, float z, int facing) { return bench::Battlefield::Make(player, x, z, facing); }

  bench::Battlefield field_{"rules", true};
  Entity* selected_ = nullptr;
  std::vector<Entity*> enemies_;
};

// Every frame for the selected unit.
void BM_AttackableListOf300Enemies(benchmark::State& state) {
  Skirmish skirmish;
  Entity* tank = skirmish.selected();
  for (auto _ : state) tank->RefreshAttackableList();
  state.counters["targets"] = tank->state->attackable->count();
}
BENCHMARK(BM_AttackableListOf300Enemies)->Unit(benchmark::kMicrosecond);

// Per candidate cell of a move grid.
void BM_CollectAttackersAmong300Enemies(benchmark::State& state) {
  Skirmish skirmish;
  Entity* tank = skirmish.selected();
  const float point[3] = {kMapCentre + 40.0f, 60.0f, kMapCentre - 30.0f};
  uint32_t mask = 0;
  int result = 0;
  for (auto _ : state) result = tank->CollectAttackersAt(point, 2, 1, mask);
  state.counters["attackers"] = tank->state->attackers->count();
  benchmark::DoNotOptimize(result);
}
BENCHMARK(BM_CollectAttackersAmong300Enemies)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- player tick

// The local player and a computer player with 1,000 entities each, 150 of them working buildings:
// one player tick per iteration, a mission frame at 60 frames a second apart (the statistics and
// warnings come once a second). The target is at most 1 ms.
class TwoEconomies {
 public:
  TwoEconomies() {
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
    GameStateStruct& game = GetGameState();
    game.AllocatePlayerTable();
    game.localPlayer = 0;
    game.Player(0)->control = kPlayerHuman;
    game.Player(1)->control = kPlayerComputer;
    game.Player(1)->alliance = 1;
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < kResourceCount; ++k) {
        game.Player(p)->capacities[k] = 100000.0f;
        game.Player(p)->stocks[k] = 5000.0f;
      }
    }
    const struct {
      const char* name;
      const char* className;
      int32_t category;
    } kinds[] = {{"benchtank", "UnitNashorn", kCategoryUnit}, {"benchmine", "BIronOreMine", kCategoryBuilding}};
    for (const auto& k : kinds) {
      UnitTemplate* t = AddTemplate(k.category, k.name, std::string("data\\bench\\") + k.name);
      t->className = k.className;
      t->typeCode = GetTypeCodeByClassName(k.className);
      t->loadState = kTemplateLoaded;
    }
    for (int p = 0; p < 2; ++p) {
      for (int i = 0; i < 1000; ++i) {
        EntityCreateInfo info;
        info.templateName = i < 150 ? "benchmine" : "benchtank";
        info.owner = p;
        info.x = (i % 40) * 64;
        info.z = (i / 40) * 64;
        info.height = 40;
        GetGameServer().CreateEntity(info);
      }
    }
    ResetPlayerTickForMission();
    GetPlayerTickState().warmUp = 0;
  }
  ~TwoEconomies() {
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
  }
};

void BM_PlayerTickOf2000EntitiesAnd300Buildings(benchmark::State& state) {
  TwoEconomies economies;
  float t = 10.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    PlayerTick(t);
  }
}
BENCHMARK(BM_PlayerTickOf2000EntitiesAnd300Buildings)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- projectiles

constexpr int kBulletsInFlight = 500;

// One mission frame of the bullet list with 500 shots in flight, each hitting three of the
// skirmish's tanks; of them `landing` (the argument) land in this frame and hit.
void BM_BulletListUpdate500(benchmark::State& state) {
  Skirmish skirmish;
  const std::vector<Entity*>& enemies = skirmish.enemies();
  const int landing = static_cast<int>(state.range(0));
  BulletList& list = GetBulletList();
  for (auto _ : state) {
    state.PauseTiming();
    ResetBulletList();
    for (int i = 0; i < kBulletsInFlight; ++i) {
      auto bullet = std::make_unique<Bullet>();
      for (size_t k = 0; k < 3; ++k) bullet->AddTarget(enemies[(static_cast<size_t>(i) * 3 + k) % enemies.size()], 0);
      bullet->SetStartTime(i < landing ? 0.0f : 100.0f);
      list.Add(std::move(bullet));
    }
    state.ResumeTiming();
    list.Update(1.0f);
  }
  state.counters["left"] = static_cast<double>(list.Count());
  ResetBulletList();
}
BENCHMARK(BM_BulletListUpdate500)->Arg(0)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace
