// Rules-of-play benchmarks: the visibility recomputes over two alliances of 1,500 entities each
// whose sight finds 50 enemies, for the local player and after one hit.
#include <benchmark/benchmark.h>

#include <vector>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "net/game_server.h"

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

// After a hit on a unit of player 2 while alliance 0 has the turn.
void BM_VisibilityRecomputeForPlayerAfterHit(benchmark::State& state) {
  TwoAlliances world;
  GetGameState().allianceWithTurn = 0;
  for (auto _ : state) GetPlayerVisibility().RecomputeForPlayer(2);
  state.SetItemsProcessed(state.iterations() * 2 * kPerSide);
}
BENCHMARK(BM_VisibilityRecomputeForPlayerAfterHit)->Unit(benchmark::kMillisecond);

}  // namespace
