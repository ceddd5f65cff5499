// The tactical AI's unit requests: when it asks nothing, the force count and the primary type,
// the difficulty's acceptance, the group size, the support units, the shares of the request walks,
// the military headquarters and the transporters; on the turn-level world with an economy whose
// plan answers which items have a producer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "base/log_manager.h"
#include "economy/eai_services.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "ait_turn_world.h"

namespace kvz::test {
namespace {

// A plan that has a producer for the items of the allowed templates and nothing else.
class ProducerPlan final : public EAIPlan {
 public:
  std::set<int32_t> producible;
  void SetWeights(float, float, float) override {}
  void SetOwner(PlayerEconomy*) override {}
  void AddBuilding(Entity*) override {}
  void RemoveBuilding(Entity*) override {}
  void CacheKeyItems() override {}
  void BuildInitialToDoList() override {}
  void Restart() override {}
  void Replan(const UnitTemplate*, Entity*) override {}
  void Clear() override {}
  ProducerSlot* FindProducer(int32_t item) override { return producible.count(item) != 0 ? &entry_ : nullptr; }
  void CreateBuilding(int32_t, int32_t, int32_t, bool& created) override { created = false; }
  bool ChooseSite(int32_t, int32_t, int32_t, int32_t) override { return false; }

 private:
  ProducerSlot entry_;
};

class AitRequestsTest : public AitTurnWorld {
 protected:
  void SetUp() override {
    AitTurnWorld::SetUp();
    // Units of every column: three ground attackers, an air and a water attacker, support and
    // transporters, and a static gun that is never requested.
    Unit("ant", "UnitAnt", kLightGroundUnit, 0);
    Unit("erp", "BERPMilitary", kLightGroundUnit, 0);
    Unit("magpie", "UnitMagpie", kLightGroundUnit, 0);
    Unit("g1", "UnitBuggy", kHeavyGroundUnit, 9);
    Unit("g2", "UnitSamurai", kLightGroundUnit, 8);
    Unit("g3", "UnitTrogos", kLightGroundUnit, 7);
    Unit("g4", "UnitVulkanum", kHeavyGroundUnit, 6);
    Unit("a1", "UnitComet", kAirUnit, 5);
    Unit("w1", "UnitOrca", kWaterUnit, 5);
    Unit("gun", "UnitMedusa", kStaticUnit, 9);
    EntityWorld::Template("hqm", "BHQMilitary", kCategoryBuilding);
    ResetAttackOrderTable();
    ai_->DumpAttackOrder();
    ai_->maxUnitCount = 50;
    ai_->maxAttackGroupSize = 15;
    ai_->mobileHqFlag = 1;
    GetGameState().turnCounter = 20;
    GetGameOptions().difficulty = 2;

    economy_ = std::make_unique<PlayerEconomy>();
    // Every template has a build time, so that it has an item in the net.
    for (int32_t category : {kCategoryUnit, kCategoryBuilding}) {
      for (UnitTemplate* t = TemplateListHead(category); t != nullptr; t = t->next) t->buildCost.time = 10;
    }
    economy_->itemsNet = std::make_unique<items_net>();
    economy_->itemsNet->build(nullptr);
    for (ItemsNetItem& item : economy_->itemsNet->items) item.available = 1;
    auto plan = std::make_unique<ProducerPlan>();
    plan_ = plan.get();
    plan_->phase = 3;
    economy_->plan = std::move(plan);
    for (const char* name : {"ant", "erp", "magpie", "g1", "g2", "g3", "g4", "a1", "w1", "gun", "spider", "alligator",
                             "hqm"}) {
      Allow(name);
    }
    savedEconomy_ = GetGameState().Player(kAi)->economy;
    GetGameState().Player(kAi)->economy = economy_.get();
    // Four convoys: no transporter is asked for unless a test says so.
    for (int i = 0; i < 4; ++i) Group(kAi, {}, kGroupConvoy);
  }
  void TearDown() override {
    GetGameState().Player(kAi)->economy = savedEconomy_;
    economy_.reset();
    ResetAttackOrderTable();
    GetGameOptions().difficulty = 0;
    AitTurnWorld::TearDown();
  }

  static void Unit(const char* name, const char* className, int32_t unitType, int32_t attack) {
    UnitTemplate* t = EntityWorld::Template(name, className, kCategoryUnit);
    t->unitType = unitType;
    for (int32_t& a : t->attack) a = attack;
  }
  static const UnitTemplate* T(const char* name) { return FindUnitTemplate(name, false); }
  int32_t ItemOf(const char* name) const {
    const UnitTemplate* t = T(name);
    return economy_->itemsNet->index_of(t, t->category == kCategoryBuilding ? kItemBuilding : kItemUnit);
  }
  void Allow(const char* name) { plan_->producible.insert(ItemOf(name)); }
  void Forbid(const char* name) { plan_->producible.erase(ItemOf(name)); }

  // The requests as (template name, count), in list order.
  std::vector<std::pair<std::string, int>> Requests() const {
    std::vector<std::pair<std::string, int>> out;
    for (const EAIRequest& r : plan_->requests) {
      out.emplace_back(economy_->itemsNet->items[r.item].unitTemplate->name, r.count);
    }
    return out;
  }
  int Count(const char* name) const {
    int n = 0;
    for (const auto& [t, c] : Requests()) n += t == name ? c : 0;
    return n;
  }

  // tai.log of one run of the requests (the log starts afresh when it opens again).
  std::string RequestLog() {
    LogManager().CloseAll();
    LogManager().OpenGameLogs();
    ai_->RequestUnits();
    return Tai();
  }

  // A seed whose draws (0-100 each, as the requests draw them) satisfy the test.
  template <typename Accept>
  static uint32_t SeedWhere(Accept accept) {
    for (uint32_t seed = 1; seed < 200000; ++seed) {
      platform::SRand(seed);
      int d[8];
      for (int& v : d) v = platform::Rand();
      if (accept(d)) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }

  std::unique_ptr<PlayerEconomy> economy_;
  ProducerPlan* plan_ = nullptr;
  PlayerEconomy* savedEconomy_ = nullptr;
};

TEST_F(AitRequestsTest, NothingIsRequestedWhenTheArmyIsFullOrTheEconomyGrowsOrTheListIsFull) {
  struct Case {
    const char* what;
    int away;
    int phase;
    int pending;
    bool cleared;
    bool growingLine;
  };
  for (const Case c : {Case{"army full", 50, 3, 5, true, false}, Case{"plan phase 1", 0, 1, 5, true, true},
                       Case{"plan phase 0", 0, 0, 5, true, true}, Case{"list above 20", 0, 3, 21, false, false}}) {
    SCOPED_TRACE(c.what);
    plan_->requests.clear();
    plan_->phase = c.phase;
    economy_->RequestItem(T("g1")->typeCode, c.pending);
    ai_->unitCounters[AIT::kCountOwnAway] = c.away;
    const std::string log = RequestLog();
    EXPECT_EQ(economy_->GetRequestTotal(), c.cleared ? 0 : c.pending);
    EXPECT_EQ(log.find("\n No request for units, EAI is growing ") != std::string::npos, c.growingLine);
    EXPECT_EQ(log.find("\n My units :"), std::string::npos);
  }
}

TEST_F(AitRequestsTest, TypesWithoutUnitsOnEitherSideCompareOneToOneAndTheSizeFollowsTheTurn) {
  platform::SRand(SeedWhere([](const int* d) { return d[1] % 101 <= 15; }));  // keeps the primary type
  const std::string log = RequestLog();
  EXPECT_NE(log.find("\n My units :\n LightGroundUnit : 1\n HeavyGroundUnit : 1"), std::string::npos);
  EXPECT_NE(log.find("\n Enemy units :\n LightGroundUnit : 1 \n HeavyGroundUnit : 1 "), std::string::npos);
  EXPECT_NE(log.find("\n Units types ratio : \n LightGroundUnit : 1.000000"), std::string::npos);
  // All ratios equal: the light ground type (0) is the first that is smaller than the start value.
  EXPECT_NE(log.find("\n Building group : primary target type : LightGroundUnit count = 15"), std::string::npos);
  EXPECT_NE(log.find("\n Compatible units : 10"), std::string::npos);
  EXPECT_EQ(economy_->GetRequestTotal() - Count("ant") - Count("erp") - Count("magpie"), 15);
}

TEST_F(AitRequestsTest, TheForceCountLeavesOutDronesAndMinesAndCountsEnemyGunsAsHeavyOrAir) {
  EntityWorld::Template("mine", "UnitMine", kCategoryUnit);
  Put("g1", kAi, kHomeA);
  Put("g1", kAi, kHomeA);
  Put("creator", kAi, kHomeA);
  Put("mine", kAi, kHomeA);
  Put("gun", kEnemy, IsleX(0));  // a Medusa: heavy ground
  Put("a1", kEnemy, IsleX(0));
  platform::SRand(1);
  const std::string log = RequestLog();
  EXPECT_NE(log.find("\n My units :\n LightGroundUnit : 1\n HeavyGroundUnit : 3\n AirUnit : 1"), std::string::npos);
  EXPECT_NE(log.find("\n Enemy units :\n LightGroundUnit : 1 \n HeavyGroundUnit : 2 \n AirUnit : 2 "),
            std::string::npos);
}

TEST_F(AitRequestsTest, TheDifficultyAcceptsANewGroupUpToItsValue) {
  struct Case {
    int difficulty;
    int draw;
    bool rejected;
  };
  for (const Case c : {Case{0, 66, true}, Case{0, 65, false}, Case{1, 16, true}, Case{1, 15, false},
                       Case{2, 100, false}}) {
    SCOPED_TRACE(testing::Message() << "difficulty " << c.difficulty << " draw " << c.draw);
    plan_->requests.clear();
    GetGameOptions().difficulty = c.difficulty;
    platform::SRand(SeedWhere([&](const int* d) { return d[0] % 101 == c.draw; }));
    const std::string log = RequestLog();
    EXPECT_EQ(log.find("\n New group rejected because of GameDifficulty") != std::string::npos, c.rejected);
    EXPECT_EQ(economy_->GetRequestTotal() == 0, c.rejected);
  }
}

TEST_F(AitRequestsTest, TheWalksShareOutTheCountFirstToThreeFittingTemplatesThenToAll) {
  ai_->maxAttackGroupSize = 100;  // size 100 on turn 20, compatible 70
  Forbid("ant");
  Forbid("erp");
  Forbid("magpie");
  // The light ground column as the attack order ranks it: the requestable templates, and those
  // of them that fit a ground group.
  std::vector<std::string> all;
  std::vector<std::string> fitting;
  const AttackOrderTable& table = GetAttackOrderTable();
  for (int row = 0; row < AttackOrderTable::kRows && table.cells[row][kLightGroundUnit] != nullptr; ++row) {
    const UnitTemplate* t = table.cells[row][kLightGroundUnit];
    if (t->unitType == kStaticUnit || t->typeCode == 1 || t->typeCode == 36 || !economy_->CanObtain(t)) continue;
    all.push_back(t->name);
    if (AIT::UnitFitsPrimaryType(t, kLightGroundUnit)) fitting.push_back(t->name);
  }
  ASSERT_GE(fitting.size(), 4u);
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    plan_->requests.clear();
    // Every ratio is 1: the primary type stays light ground when the second draw keeps it.
    platform::SRand(SeedWhere([&](const int* d) { return d[1] % 101 <= 15 && d[2] % 30 == run; }));
    const std::string log = RequestLog();
    ASSERT_NE(log.find("primary target type : LightGroundUnit count = 100"), std::string::npos);
    const auto r = Requests();
    ASSERT_GE(r.size(), 5u);
    // Compatible part: 30-60 %, 15-30 %, 7-14 % of what remains, the rest to the third.
    int remaining = 70;
    const int shares[3][2] = {{30, 60}, {15, 30}, {7, 14}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r[k].first, fitting[k]);
      EXPECT_GE(r[k].second, std::max(1, shares[k][0] * remaining / 100));
      EXPECT_LE(r[k].second, std::max(1, shares[k][1] * remaining / 100));
      remaining -= r[k].second;
    }
    ASSERT_GT(remaining, 0);
    EXPECT_EQ(r[3], std::make_pair(fitting[2], remaining));
    // Full part: the remaining 30 over the whole column again, without the fit test.
    int total = 0;
    for (size_t i = 4; i < r.size(); ++i) total += r[i].second;
    EXPECT_EQ(total, 30);
    EXPECT_EQ(r[4].first, all[0]);
    EXPECT_GE(r[4].second, 9);
    EXPECT_LE(r[4].second, 18);
  }
}

TEST_F(AitRequestsTest, AGroundGroupAboveEightAsksForAnAntThenTheErpAndTheMagpieByTheirDraws) {
  struct Case {
    int erpDraw;    // below 25 asks for the ERP
    int magpieDraw; // below 35 asks for the Magpie
  };
  for (const Case c : {Case{24, 35}, Case{25, 34}, Case{0, 0}, Case{100, 100}}) {
    SCOPED_TRACE(testing::Message() << c.erpDraw << " " << c.magpieDraw);
    plan_->requests.clear();
    // Draws: difficulty, keep the primary type (at most 15), size, ERP, Magpie.
    platform::SRand(SeedWhere([&](const int* d) {
      return d[1] % 101 <= 15 && d[3] % 101 == c.erpDraw && d[4] % 101 == c.magpieDraw;
    }));
    ai_->RequestUnits();
    EXPECT_EQ(Count("ant"), 1);
    EXPECT_EQ(Count("erp"), c.erpDraw < 25 ? 1 : 0);
    EXPECT_EQ(Count("magpie"), c.magpieDraw < 35 ? 1 : 0);
  }
}

TEST_F(AitRequestsTest, TransportersAreAskedForBelowFourConvoyEntriesWhichCountEmptyEntries) {
  // Draws that keep the light ground type, whose support units are no transporters.
  const uint32_t keep = SeedWhere([](const int* d) { return d[1] % 101 <= 15; });
  EXPECT_EQ(ai_->CountConvoyEntries(), 4);
  platform::SRand(keep);
  ai_->RequestUnits();
  EXPECT_EQ(Count("spider") + Count("alligator"), 0);

  TAIGroup* convoy = ai_->ownGroups[kAi].Get(3);
  ai_->ownGroups[kAi].Remove(convoy, false);
  ai_->DeleteGroupObject(convoy);
  ai_->ownGroups[0].Add(nullptr);  // an empty entry still counts
  EXPECT_EQ(ai_->CountConvoyEntries(), 4);
  plan_->requests.clear();
  platform::SRand(keep);
  ai_->RequestUnits();
  EXPECT_EQ(Count("spider") + Count("alligator"), 0);

  ai_->ownGroups[0].RemoveAt(0);
  plan_->requests.clear();
  platform::SRand(keep);
  const std::string log = RequestLog();
  EXPECT_EQ(Requests()[0], std::make_pair(std::string("spider"), 1));
  EXPECT_EQ(Requests()[1], std::make_pair(std::string("alligator"), 1));
  EXPECT_NE(log.find("\n\tBuild new transporter unit : spider"), std::string::npos);
}

TEST_F(AitRequestsTest, TheHeadquartersRequestLooksAtTheEnemyPlayersOwnIsle) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) game.Player(p)->control = kPlayerEmpty;
  game.Player(kAi)->control = kPlayerComputer;
  game.Player(3)->control = kPlayerHuman;
  game.Player(3)->alliance = 0;
  game.AddAllianceMember(0, 3);
  ai_->mobileHqFlag = 0;
  ai_->isleHqFlags[kNeutralPlayer] = 1;
  // Active players {1, 3}: the enemy is the second of the list, its isle is isle 3.
  struct Case {
    int flagIsle;
    bool requested;
  };
  for (const Case c : {Case{1, true}, Case{3, false}}) {
    SCOPED_TRACE(c.flagIsle);
    plan_->requests.clear();
    ai_->isleHqFlags[1] = ai_->isleHqFlags[3] = 0;
    ai_->isleHqFlags[c.flagIsle] = 1;
    ai_->RequestHQs();
    EXPECT_EQ(Count("hqm"), c.requested ? 1 : 0);
  }
  // A pending request is not repeated for an enemy isle; isle 10 asks without that check.
  plan_->requests.clear();
  ai_->isleHqFlags[3] = 0;
  ai_->RequestHQs();
  EXPECT_EQ(Count("hqm"), 1);
  ai_->isleHqFlags[kNeutralPlayer] = 0;
  ai_->RequestHQs();
  EXPECT_EQ(Count("hqm"), 2);
  ai_->RequestHQs();
  EXPECT_EQ(Count("hqm"), 3);
  // A mobile headquarters asks for none.
  plan_->requests.clear();
  ai_->mobileHqFlag = 1;
  ai_->RequestHQs();
  EXPECT_EQ(Count("hqm"), 0);
}

TEST(AitRequestsRules, TemplatesFitThePrimaryTypeOfTheirDomain) {
  UnitTemplate t;
  const bool fits[6][5] = {{true, true, false, false, false},   {true, true, false, false, false},
                           {false, false, true, false, false},  {false, false, false, true, true},
                           {false, false, false, true, true},   {false, false, false, false, false}};
  for (int type = 0; type < 6; ++type) {
    t.unitType = type;
    for (int primary = 0; primary < 5; ++primary) {
      EXPECT_EQ(AIT::UnitFitsPrimaryType(&t, primary), fits[type][primary]) << type << " " << primary;
    }
  }
  EXPECT_FALSE(AIT::UnitFitsPrimaryType(nullptr, 0));
  EXPECT_EQ(AIT::GroupAcceptance(0), 65);
  EXPECT_EQ(AIT::GroupAcceptance(1), 15);
  EXPECT_EQ(AIT::GroupAcceptance(2), 100);
}

}  // namespace
}  // namespace kvz::test
