// The world of the economy tests: the building test world with the player economy installed
// (every player record owns a PlayerEconomy), an energy-net consumer and a relay post made in
// code, and helpers that set a building's per-tick values as the player tick and the nets do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "buildings/building_values.h"
#include "buildings/building_world.h"
#include "economy/economy_install.h"
#include "economy/economy_services.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/player_tick.h"
#include "support/player_parts.h"

namespace kvz::test {

// A plan that records what the economy asks of it.
class ScriptedPlan final : public EAIPlan {
 public:
  struct Site {
    int32_t x1, z1, x2, z2;
  };
  void SetWeights(float, float, float) override {}
  void SetOwner(PlayerEconomy*) override {}
  void AddBuilding(Entity* building) override { added.push_back(building); }
  void RemoveBuilding(Entity*) override {}
  void CacheKeyItems() override {}
  void BuildInitialToDoList() override {}
  void Restart() override { ++restarts; }
  void Replan(const UnitTemplate*, Entity*) override { ++replans; }
  void Clear() override {}
  ProducerSlot* FindProducer(int32_t) override { return nullptr; }
  void CreateBuilding(int32_t item, int32_t, int32_t creators, bool& created) override {
    orders.push_back(item);
    created = creators > 0;
  }
  bool ChooseSite(int32_t x1, int32_t z1, int32_t x2, int32_t z2) override {
    sites.push_back({x1, z1, x2, z2});
    return true;
  }
  int restarts = 0;
  int replans = 0;
  std::vector<Entity*> added;
  std::vector<int32_t> orders;
  std::vector<Site> sites;
};

class EconomyTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    InstallEconomy(nullptr);
    GameStateStruct& game = GetGameState();
    // New records, each with the program's economy.
    game.playerTable.reset();
    game.AllocatePlayerTable();
    MakeProgramEconomies();
    game.localPlayer = 0;
    game.Player(0)->control = kPlayerHuman;
    game.Player(1)->control = kPlayerComputer;
    hqTemplate_->flags |= kTemplateEnergyNet | kTemplateTubesNet;
    // An energy-net consumer and a relay post, one cell each.
    consumer_ = EntityWorld::Template("works", "BSteelWorks", kCategoryBuilding);
    Footprint(consumer_, 16, 16, 16, 16, 10);
    consumer_->flags |= kTemplateEnergyNet | kTemplateTubesNet;
    UnitTemplate* relay = EntityWorld::Template("relay", "BEnergyRelayPost", kCategoryBuilding);
    Footprint(relay, 16, 16, 16, 16, 10);
    relay->flags |= kTemplateEnergyNet;
    saveRail_ = EAI_EnergyNet_MaxRailLength;
    EAI_EnergyNet_MaxRailLength = 200;
    GetPlayerTickState() = PlayerTickState{};
  }
  void TearDown() override {
    EAI_EnergyNet_MaxRailLength = saveRail_;
    GameStateStruct& game = GetGameState();
    for (int p = 0; p < kPlayerCount; ++p) {
      if (PlayerRecord* r = game.Player(p); r != nullptr && r->economy != nullptr) r->economy->Clear();
    }
    // The entities go while the players' lists still hold them.
    DeleteAllEntities();
    game.playerTable.reset();
    InstallEconomy(nullptr);
    game.AllocatePlayerTable();
    BuildingTest::TearDown();
  }

  // Loads a player's economy and gives it the scripted plan.
  ScriptedPlan& Load(int player = 0) {
    PlayerEconomy& e = EconomyOf(player);
    e.OnLoad(&Record(player));
    auto plan = std::make_unique<ScriptedPlan>();
    ScriptedPlan& ref = *plan;
    e.plan = std::move(plan);
    return ref;
  }

  static PlayerEconomy& EconomyOf(int player) { return *GetGameState().Player(player)->economy; }
  static PlayerRecord& Record(int player) { return *GetGameState().Player(player); }

  // A finished building of a template at a world point.
  BuildingBase* Finished(const char* name, int player, int x, int z) {
    BuildingBase* b = Spawn(name, player, x, z);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // The values the player tick and a work step leave for the nets.
  static void WorkTime(Entity* e, float seconds) { SetBuildingValue(e, kWorkTimeWord, seconds); }
  static void Output(Entity* e, int word, float amount) { SetBuildingValue(e, word, amount); }
  static float Received(Entity* e) { return BuildingValue(e, kEnergyReceivedWord); }

  UnitTemplate* consumer_ = nullptr;
  int saveRail_ = 200;
};

}  // namespace kvz::test
