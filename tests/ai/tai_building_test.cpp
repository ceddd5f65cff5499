// A computer player's firing emplacement: what a shot at each target is worth, which target it
// chooses and which entries it drops from its target list, its shot through the game server and
// the wait for the shot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "ai/tai_building.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/tai_unit_list.h"
#include "support/log_capture.h"
#include "support/server_double.h"

namespace kvz {
namespace {

// The shots the game server was asked for: attacker and target ids.
std::vector<std::pair<EntityID, EntityID>>& Shots() {
  static std::vector<std::pair<EntityID, EntityID>> shots;
  return shots;
}

class TaiBuildingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlayerCommandTable();
    Shots().clear();
    for (const auto& [name, cls] : {std::pair{"ionstar", "UnitIonstar"}, {"tank", "UnitNashorn"},
                                    {"alligator", "UnitAlligator"}, {"ant", "UnitAnt"},
                                    {"commander", "UnitCommander"}, {"spy", "UnitSpy"}, {"scrap", "UnitScrap"}}) {
      test::EntityWorld::Template(name, cls, kCategoryUnit);
    }
    gun_ = test::EntityWorld::Spawn("ionstar", 0, 100, 100);
    ASSERT_NE(gun_, nullptr);
    gun_->state->attack[kLightGroundUnit] = 10;
    gun_->state->maxHealth = gun_->state->health = 100;
    gun_->state->attackable = std::make_unique<TAIUnitList>();
    record_.entityId = gun_->Id();
  }
  void TearDown() override {
    record_.entityId = 0;
    ResetPlayerCommandTable();
  }

  // A target of the template with armour 0 (so the gun's basic damage is 10) and a health.
  Entity* Target(const char* name, int32_t health, int owner = 1, int32_t armour = 0) {
    Entity* e = test::EntityWorld::Spawn(name, owner, 200 + 10 * count_++, 100);
    EXPECT_NE(e, nullptr);
    e->state->armorBase = armour;
    e->state->maxHealth = 100;
    e->state->health = health;
    return e;
  }
  TAIUnitList& Targets() { return *gun_->state->attackable; }

  test::EntityWorld world_;
  // The shots the building asks the game server for (attacker, target).
  struct ShotServer : test::ServerDouble {
    Bullet* AttackUnit(Entity* a, Entity* t, std::unique_ptr<AttackRecord>) override {
      Shots().emplace_back(a->Id(), t != nullptr ? t->Id() : kNoEntity);
      return nullptr;
    }
  } server_;
  Entity* gun_ = nullptr;
  TAIBuilding record_;
  int count_ = 0;
};

TEST_F(TaiBuildingTest, AShotIsWorthTheHitWeightDoubledOnAWeakTargetTimesTheTargetsFactor) {
  // With damage 10 the hit weight is 60; a target with less health than that counts twice.
  const struct {
    const char* name;
    int32_t health;
    int32_t armour;
    uint16_t score;
  } cases[] = {
      {"tank", 60, 0, 60},         {"tank", 59, 0, 120},       {"alligator", 60, 0, 180},
      {"alligator", 59, 0, 360},   {"ant", 60, 0, 132},        {"commander", 60, 0, 240},
      {"spy", 100, 100, 1},        // weight 4 (the least) x 0.3
      {"scrap", 100, 0, 60},       // scrap of an owner counts with factor 1
  };
  for (const auto& c : cases) {
    Entity* t = Target(c.name, c.health, 1, c.armour);
    EXPECT_EQ(TAIBuilding::TargetScore(*gun_, *t), c.score) << c.name << " health " << c.health;
  }
}

TEST_F(TaiBuildingTest, TheHighestScoreWinsAndAnEqualScoreKeepsTheEarlierEntry) {
  Entity* first = Target("tank", 60);
  Entity* equal = Target("tank", 60);
  Targets().add(first);
  Targets().add(equal);
  EXPECT_EQ(record_.GetBestTarget(), first);
  Entity* weak = Target("tank", 59);
  Targets().add(weak);
  EXPECT_EQ(record_.GetBestTarget(), weak);
  EXPECT_EQ(Targets().count(), 3);
}

TEST_F(TaiBuildingTest, DeadNeutralAndOwnerlessScrapEntriesLeaveTheList) {
  test::LogCapture log;
  Entity* dead = Target("tank", 50);
  Entity* neutral = Target("tank", 50, kNeutralPlayer);
  Targets().add(dead);
  Targets().add(neutral);
  dead->state->destructionTime = 1.0f;
  EXPECT_EQ(record_.GetBestTarget(), nullptr);
  EXPECT_EQ(Targets().count(), 0);
  EXPECT_NE(log.Read("tai.log").find("TAIBuilding::GetBestTarget no target found"), std::string::npos);

  Entity* ownerless = Target("scrap", 50, 11);
  Entity* owned = Target("scrap", 50, 2);
  Targets().add(ownerless);
  Targets().add(owned);
  EXPECT_EQ(record_.GetBestTarget(), owned);
  ASSERT_EQ(Targets().count(), 1);
  EXPECT_EQ(Targets().get(0), owned);
}

TEST_F(TaiBuildingTest, TheShotGoesThroughTheGameServerAndIsWaitedFor) {
  test::LogCapture log;
  Entity* t = Target("tank", 60);
  Targets().add(t);
  EXPECT_EQ(record_.GetBestTarget(), t);
  // No target: done at once, nothing fired.
  EXPECT_EQ(record_.RTCommandAttack(nullptr), 12);
  EXPECT_TRUE(Shots().empty());
  // The pending command of the owner is cleared before the shot; the busy building is waited for.
  PlayerCommands().SetCommand(0, 5);
  gun_->state->flags |= kStateBusy;
  EXPECT_EQ(record_.RTCommandAttack(t), 11);
  EXPECT_EQ(PlayerCommands().GetCommand(0), 0);
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0], std::make_pair(gun_->Id(), t->Id()));
  EXPECT_EQ(record_.RTWaitEndAction(), 11);
  gun_->state->flags &= ~kStateBusy;
  EXPECT_EQ(record_.RTWaitEndAction(), 12);
  // A building that is gone is done, and chooses nothing.
  gun_->state->destructionTime = 0.5f;
  EXPECT_EQ(record_.RTWaitEndAction(), 12);
  EXPECT_EQ(record_.RTCommandAttack(t), 12);
  EXPECT_EQ(record_.GetBestTarget(), nullptr);
  EXPECT_EQ(Shots().size(), 1u);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n\t\t\t\tTAIBuilding::GetBestTarget best_target = tank"), std::string::npos) << tai;
  EXPECT_NE(tai.find("\n\t\t\t\tTAIBuilding::RTCommandAttack"), std::string::npos);
}

TEST_F(TaiBuildingTest, ARecordOfAStandingBuildingLogsItsIdWhenDeleted) {
  test::LogCapture log;
  {
    auto record = std::make_unique<TAIBuilding>();
    record->entityId = gun_->Id();
  }
  {
    Entity* gone = Target("tank", 10);
    auto record = std::make_unique<TAIBuilding>();
    record->entityId = gone->Id();
    gone->state->destructionTime = 1.0f;
  }
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n deleting building : " + std::to_string(static_cast<int>(gun_->Id()))), std::string::npos);
  EXPECT_EQ(tai.find("deleting building"), tai.rfind("deleting building")) << tai;
}

}  // namespace
}  // namespace kvz
