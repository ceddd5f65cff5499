// The unit world with the players' real economies: the program's economy services, and a
// player's economy object (the program's, owned by the record) loaded from what the player has, so that the energy net the units
// ask about is built from real buildings (an economy headquarters as its root, relay posts
// linked within the longest rail of 200; the units reach the net 140 from a node, as the game's
// constants give by default).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "economy/economy_install.h"
#include "economy/energy_net.h"
#include "economy/player_economy.h"
#include "entities/entity_world.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "units/unit_world.h"

namespace kvz::test {

class UnitEconomyTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    InstallEconomy(nullptr);
    saved_ = {EAI_EnergyNet_MaxRailLength, Ant_RangeFromERP, StaticUnit_RangeFromERP};
    EAI_EnergyNet_MaxRailLength = kRail;
    Ant_RangeFromERP = StaticUnit_RangeFromERP = kReach;
    // One-cell net buildings: an economy headquarters and a relay post.
    hqTemplate_ = EntityWorld::Template("netHQ", "BHQEconomyMode", kCategoryBuilding);
    relayTemplate_ = EntityWorld::Template("netRelay", "BEnergyRelayPost", kCategoryBuilding);
    for (UnitTemplate* t : {hqTemplate_, relayTemplate_}) {
      Footprint(t, 16, 16, 16, 16, 10);
      t->flags |= kTemplateEnergyNet;
    }
  }
  void TearDown() override {
    // The economies go while their buildings still exist.
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* r = GetGameState().Player(p);
      if (r == nullptr) continue;
      r->economyPart.reset();
      r->economy = nullptr;
    }
    EAI_EnergyNet_MaxRailLength = saved_[0];
    Ant_RangeFromERP = saved_[1];
    StaticUnit_RangeFromERP = saved_[2];
    UnitWorldTest::TearDown();
  }

  // A finished net building ("netHQ" or "netRelay") of the player at a world point.
  static Entity* NetBuilding(const char* name, int player, int x, int z) {
    Entity* b = EntityWorld::Spawn(name, player, x, z);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // Loads the player's economy from what the player now has (the program loads it when a mission
  // has loaded); its energy net is built from the player's finished net buildings.
  static PlayerEconomy& LoadEconomy(int player) {
    PlayerRecord* r = GetGameState().Player(player);
    if (r->economy == nullptr) ProgramEconomy().MakePlayerEconomy(*r);
    r->economy->OnLoad(r);
    return *r->economy;
  }
  // A player's energy net of one headquarters at a world point, loaded.
  static const EnergyNet& NetAt(int player, int x, int z) {
    NetBuilding("netHQ", player, x, z);
    return *LoadEconomy(player).energyNet;
  }

  UnitTemplate* hqTemplate_ = nullptr;
  UnitTemplate* relayTemplate_ = nullptr;
  static constexpr int kRail = 200;
  static constexpr int kReach = 140;
  std::array<int, 3> saved_{};
};

}  // namespace kvz::test
