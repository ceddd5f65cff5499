// The two service ships: the water service unit's acts (the base cost, the amounts, the five
// updates of an act with the transfer on the third, the refusal of an act it cannot pay whole,
// amounts replayed from another computer), its list of ships within 100, its computer-player
// entry points, buffered orders and refill from the energy net; the carrier's once-a-second
// repair, recharge and upgrade of its aircraft from its own energy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "support/entity_seam_recorders.h"
#include "support/server_double.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_spider.h"
#include "units/classes/unit_titan.h"
#include "units/fire_blocks.h"
#include "units/unit_economy.h"

namespace kvz::test {
namespace {

class ServiceShipsTest : public UnitEconomyTest {
 protected:
  void SetUp() override {
    UnitEconomyTest::SetUp();
    SetFireObserver(&log_);
    UnitKind("spider", "UnitSpider", kWaterUnit)->movementKind = 6;
    UnitKind("ship", "UnitAlligator", kWaterUnit)->movementKind = 6;
    UnitKind("boat", "UnitAlligator", kWaterUnit)->movementKind = 5;
    UnitKind("narrow", "UnitAlligator", kWaterUnit, 8)->movementKind = 6;
    UnitKind("tank", "UnitXodom", kHeavyGroundUnit);
    UnitKind("titan", "UnitTitan", kWaterUnit)->movementKind = 6;
    UnitKind("jet", "UnitGhost", kAirUnit)->movementKind = 0;
    GetGameState().Player(0)->teamMask = 1;
    GetGameState().Player(1)->teamMask = 2 | 1;
    GetGameState().Player(2)->teamMask = 4;
  }
  void TearDown() override {
    SetFireObserver(nullptr);
    economy_.reset();
    UnitEconomyTest::TearDown();
  }

  UnitSpider* Spider(int32_t ap, int32_t energy, int32_t x = 3000, int32_t z = 3000) {
    auto* spider = dynamic_cast<UnitSpider*>(Spawn("spider", 0, x, z));
    EXPECT_NE(spider, nullptr);
    spider->state->maxActionPoints = spider->state->actionPoints = ap;
    spider->state->maxEnergy = 4000;
    spider->state->energy = energy;
    return spider;
  }
  // A ship of the owner with energy and health of 1000 each, missing some of both.
  UnitBase* Ship(int32_t missingEnergy, int32_t missingHealth, int player = 0, int32_t x = 3050,
                 const char* kind = "ship", int32_t z = 3000) {
    UnitBase* ship = Spawn(kind, player, x, z);
    ship->state->maxEnergy = ship->state->maxHealth = 1000;
    ship->state->energy = 1000 - missingEnergy;
    ship->state->health = 1000 - missingHealth;
    ship->state->seenMask |= 1;
    return ship;
  }
  // `n` updates of the spider one second apart from `t`; the time after them.
  float Run(UnitSpider* spider, float t, int n) {
    for (int i = 0; i < n; ++i) {
      t += 1.0f;
      SetGameTime(t);
      spider->Update(t);
    }
    return t;
  }

  FireRecord log_;
  std::unique_ptr<EntityEconomyRecorder> economy_;  // made once a test grants an upgrade level
};

// One act on a ship of the spider's service list: the base of 70 action points and 70 energy is
// taken first, then the act's 30 points and its energy (a recharge of -1 moves at most what the
// spider holds after the base); an act it cannot pay whole is refused and costs nothing; an
// amount from another computer is applied as it came, within what the spider holds and the
// target misses. (A ship of the list misses energy; one missing 1 is listed for its repair.)
TEST_F(ServiceShipsTest, TheSpidersActsAndTheirCosts) {
  FlatLand();
  struct Case {
    const char* what;
    int32_t ap, energy;
    int32_t kind, amount;
    int32_t missingEnergy, missingHealth;
    int32_t apAfter, energyAfter;
    int32_t energyGained, healthGained, levelsGained;
  };
  const Case cases[] = {
      {"recharge as much as possible", 200, 1000, 1, -1, 500, 0, 100, 430, 500, 0, 0},
      {"recharge after the base cost", 200, 1000, 1, -1, 990, 0, 100, 0, 930, 0, 0},
      {"recharge with 90 action points is refused", 90, 1000, 1, -1, 500, 0, 90, 1000, 0, 0, 0},
      {"recharge with 99 action points is refused", 99, 1000, 1, -1, 500, 0, 99, 1000, 0, 0, 0},
      {"recharge with 69 energy is refused", 200, 69, 1, -1, 500, 0, 200, 69, 0, 0, 0},
      {"recharge of an amount from elsewhere", 200, 1000, 1, 300, 500, 0, 100, 630, 300, 0, 0},
      {"an amount larger than the target misses", 200, 1000, 1, 800, 500, 0, 100, 430, 500, 0, 0},
      {"repair as much as possible", 200, 1000, 2, -1, 1, 10, 100, 680, 0, 10, 0},
      {"repair limited by the energy left", 200, 320, 2, -1, 1, 40, 100, 0, 0, 10, 0},
      {"repair with 50 energy is refused", 200, 50, 2, -1, 1, 10, 200, 50, 0, 0, 0},
      {"repair of 4 points from elsewhere", 200, 1000, 2, 4, 1, 10, 100, 830, 0, 4, 0},
      {"upgrade", 200, 1000, 3, -1, 1, 0, 60, 860, 0, 0, 1},
      {"upgrade with 139 action points is refused", 139, 1000, 3, -1, 1, 0, 139, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitSpider* spider = Spider(c.ap, c.energy, 0, 0);
    UnitBase* ship = Ship(c.missingEnergy, c.missingHealth, 0, 50, "ship", 0);
    spider->CollectServiceTargets();
    const int32_t energy0 = ship->state->energy;
    const int32_t health0 = ship->state->health;
    const int32_t level0 = ship->state->upgradeLevel;
    if (c.kind == 1) spider->Recharge(ship->Id(), c.amount);
    if (c.kind == 2) spider->Repair(ship->Id(), c.amount);
    if (c.kind == 3) spider->Upgrade(ship->Id(), c.amount);
    EXPECT_EQ(spider->state->actionPoints, c.apAfter);
    EXPECT_EQ(spider->state->energy, c.energyAfter);
    const bool started = c.apAfter != c.ap;
    EXPECT_EQ((spider->state->flags & kStateBusy) != 0, started);
    float t = Run(spider, 10.0f, 2);
    EXPECT_EQ(ship->state->energy, energy0);
    EXPECT_EQ(ship->state->health, health0);
    t = Run(spider, t, 1);
    EXPECT_EQ(ship->state->energy - energy0, c.energyGained);
    EXPECT_EQ(ship->state->health - health0, c.healthGained);
    EXPECT_EQ(ship->state->upgradeLevel - level0, c.levelsGained);
    EXPECT_EQ(log_.rays.size(), started ? 1u : 0u);
    log_ = FireRecord{};
    // The lock holds through the fourth update and is gone after the fifth; the sixth is an
    // ordinary update.
    t = Run(spider, t, 1);
    EXPECT_EQ((spider->state->flags & kStateBusy) != 0, started);
    t = Run(spider, t, 1);
    EXPECT_EQ(spider->state->flags & kStateBusy, 0u);
    EXPECT_EQ(spider->StepService(t + 1.0f), -1);
    EXPECT_EQ(ship->state->energy - energy0, c.energyGained);
  }
}

// The beam of an act: style 9, 0x80C0FFE0, 2 s; an upgrade raises the mission's event and stops
// at level 3; a target gone before the third update gets nothing and nothing is refunded.
TEST_F(ServiceShipsTest, TheTransferOfAnAct) {
  FlatLand();
  UnitSpider* spider = Spider(1000, 2000, 0, 0);
  UnitBase* ship = Ship(1, 0, 0, 50, "ship", 0);
  ship->state->upgradeLevel = 2;
  spider->CollectServiceTargets();
  spider->Upgrade(ship->Id(), -1);
  Run(spider, 10.0f, 3);
  EXPECT_EQ(ship->state->upgradeLevel, 3);
  ASSERT_EQ(log_.rays.size(), 1u);
  EXPECT_EQ(log_.rays[0].style, 9);
  EXPECT_EQ(log_.rays[0].colour, 0x80C0FFE0u);
  EXPECT_FLOAT_EQ(log_.rays[0].lifetime, 2.0f);
  EXPECT_EQ(missions_.Count("upgraded " + UnitEventRecorder::Hex(ship)), 1);
  Run(spider, 13.0f, 3);
  spider->Upgrade(ship->Id(), -1);
  Run(spider, 20.0f, 6);
  EXPECT_EQ(ship->state->upgradeLevel, 3);
  EXPECT_EQ(missions_.Count("upgraded " + UnitEventRecorder::Hex(ship)), 1);

  UnitBase* doomed = Ship(500, 0, 0, 60, "ship", 0);
  const int32_t energy = spider->state->energy;
  spider->CollectServiceTargets();
  spider->Recharge(doomed->Id(), -1);
  EXPECT_EQ(spider->state->energy, energy - 570);
  Run(spider, 30.0f, 2);
  doomed->Destroy(-1.0f);
  Run(spider, 32.0f, 4);
  EXPECT_EQ(spider->state->energy, energy - 570);
  EXPECT_EQ(spider->state->flags & kStateBusy, 0u);
}

// The computer player's entry points answer what the act costs it: the recharge the target
// misses within the energy offered, 25 per health point, 70 for an upgrade (nothing below 70).
// The computer player asks for the ships of the spider's list (rebuilt before every request, as
// it does); a refused act commits nothing.
TEST_F(ServiceShipsTest, TheComputerPlayersEntryPoints) {
  FlatLand();
  UnitSpider* spider = Spider(1000, 3000, 0, 0);
  UnitBase* ship = Ship(500, 40, 0, 50, "ship", 0);
  auto listed = [spider](int32_t ap) {
    spider->state->actionPoints = ap;
    spider->CollectServiceTargets();
  };
  listed(1000);
  EXPECT_EQ(spider->RechargeWithEnergy(ship, 300), 300);
  Run(spider, 10.0f, 6);
  EXPECT_EQ(ship->state->energy, 800);
  listed(1000);
  EXPECT_EQ(spider->RechargeWithEnergy(ship, 900), 200);
  Run(spider, 20.0f, 6);
  EXPECT_EQ(ship->state->energy, 1000);
  ship->state->energy = 999;  // listed again
  listed(1000);
  EXPECT_EQ(spider->RepairWithEnergy(ship, 260), 250);
  Run(spider, 30.0f, 6);
  EXPECT_EQ(ship->state->health, 970);
  listed(1000);
  EXPECT_EQ(spider->RepairWithEnergy(ship, 5000), 750);
  Run(spider, 40.0f, 6);
  EXPECT_EQ(ship->state->health, 1000);
  listed(1000);
  const int32_t energy = spider->state->energy;
  EXPECT_EQ(spider->UpgradeWithEnergy(ship, 69), 0);
  EXPECT_EQ(spider->state->energy, energy);
  EXPECT_EQ(spider->service_kind, UnitSpider::kServiceNone);
  EXPECT_EQ(spider->UpgradeWithEnergy(ship, 70), 70);
  Run(spider, 50.0f, 3);
  EXPECT_EQ(ship->state->upgradeLevel, 1);
  Run(spider, 53.0f, 3);  // the upgrade's act ends
  // A ship the list does not hold (full again) is refused: nothing is committed or paid.
  ship->state->energy = 1000;
  ship->state->health = 900;
  listed(1000);
  const int32_t points = spider->state->actionPoints;
  EXPECT_EQ(spider->RepairWithEnergy(ship, 1000), 0);
  EXPECT_EQ(spider->state->actionPoints, points);
  EXPECT_EQ(spider->service_kind, UnitSpider::kServiceNone);
}

// A target outside the service list is refused before anything is charged: a land unit taken
// aboard (its transport asks for a recharge, a repair and an upgrade in turn), an enemy ship, a
// ship beyond the reach. A refused request leaves an act under way as it is; a replay of another
// computer's act needs no list.
TEST_F(ServiceShipsTest, ATargetOutsideTheServiceListIsRefusedBeforeAnythingIsCharged) {
  FlatLand();
  UnitSpider* spider = Spider(1000, 3000, 0, 0);
  UnitBase* listed = Ship(500, 0, 0, 50, "ship", 0);
  UnitBase* tank = Spawn("tank", 0, 20, 20);
  tank->state->maxEnergy = tank->state->maxHealth = 1000;
  tank->state->energy = tank->state->health = 500;
  tank->state->seenMask |= 1;
  UnitBase* enemy = Ship(500, 100, 2, 40, "ship", 0);
  UnitBase* beyond = Ship(500, 100, 0, 400, "ship", 0);
  spider->CollectServiceTargets();
  ASSERT_TRUE(spider->IsInServiceList(listed));
  for (UnitBase* target : {tank, enemy, beyond}) {
    SCOPED_TRACE(target->TemplateName());
    const int32_t energy = target->state->energy, health = target->state->health;
    spider->Recharge(target->Id(), -1);
    spider->Repair(target->Id(), -1);
    spider->Upgrade(target->Id(), -1);
    EXPECT_EQ(spider->state->actionPoints, 1000);
    EXPECT_EQ(spider->state->energy, 3000);
    EXPECT_EQ(spider->state->flags & kStateBusy, 0u);
    Run(spider, 10.0f, 6);
    EXPECT_EQ(target->state->energy, energy);
    EXPECT_EQ(target->state->health, health);
    EXPECT_EQ(target->state->upgradeLevel, 0);
  }
  spider->Recharge(listed->Id(), -1);
  ASSERT_EQ(spider->service_kind, UnitSpider::kServiceRecharge);
  spider->Repair(tank->Id(), -1);
  EXPECT_EQ(spider->service_kind, UnitSpider::kServiceRecharge);
  EXPECT_EQ(spider->service_target, listed->Id());
  Run(spider, 20.0f, 6);
  EXPECT_EQ(listed->state->energy, 1000);

  // Another computer decided the act: it is replayed as it came.
  struct NetworkServer : ServerDouble {
    bool IsNetworkGame() const override { return true; }
  } network;
  spider->computerRunHere = false;
  spider->Recharge(tank->Id(), 100);
  Run(spider, 30.0f, 6);
  EXPECT_EQ(tank->state->energy, 600);
}

// The list holds the team's ships and boats that miss energy within a footprint distance of 100
// of the spider, never the spider, an enemy, a land unit or a full ship; only a spider that can pay a
// whole recharge offers one.
TEST_F(ServiceShipsTest, TheSpidersServiceList) {
  FlatLand();
  UnitSpider* spider = Spider(200, 1000, 0, 0);
  spider->state->seenMask |= 1;
  const float here[3] = {0.0f, static_cast<float>(spider->state->position[1]), 0.0f};
  // A ship 100.0 from the spider; on the other side one of a footprint a unit narrower, 100.5.
  // A ship 100.0 from the spider, and one on the other side a unit further.
  const auto placeAt = [&](const char* kind, int32_t sign, float distance) -> UnitBase* {
    UnitBase* probe = Ship(100, 0, 0, 0, kind, 0);
    for (int32_t x = 60; x < 160; ++x) {
      const float at[3] = {static_cast<float>(sign * x), static_cast<float>(probe->state->position[1]), 0.0f};
      if (probe->FootprintDistanceAt(at, probe->state->facing, here, true) == distance) {
        // Set as it stands: the list measures from the integer positions.
        probe->state->position[0] = sign * x;
        probe->state->position[2] = 0;
        probe->state->floatPosition[0] = static_cast<float>(sign * x);
        probe->state->floatPosition[2] = 0.0f;
        return probe;
      }
    }
    probe->state->energy = probe->state->maxEnergy;  // out of the way: needs nothing
    return nullptr;
  };
  UnitBase* near = placeAt("ship", 1, 100.0f);
  ASSERT_NE(near, nullptr);
  ASSERT_FLOAT_EQ(near->FootprintDistance(here, true), 100.0f);
  // Integer places and footprints give whole distances here: the next one out is 101.0.
  UnitBase* far = placeAt("ship", -1, 101.0f);
  ASSERT_NE(far, nullptr);
  ASSERT_FLOAT_EQ(far->FootprintDistance(here, true), 101.0f);
  UnitBase* boat = Ship(100, 0, 0, 0, "boat", 50);
  UnitBase* ally = Ship(100, 0, 1, 40, "ship", 0);
  UnitBase* enemy = Ship(100, 0, 2, 30, "ship", 0);
  UnitBase* full = Ship(0, 10, 0, 20, "ship", 0);
  UnitBase* hidden = Ship(100, 0, 0, 10, "ship", 0);
  hidden->state->seenMask = 0;
  UnitBase* tank = Spawn("tank", 0, 20, 20);
  tank->state->energy = 10;
  tank->state->seenMask |= 1;
  spider->state->energy = 900;
  spider->CollectServiceTargets();
  EXPECT_TRUE(spider->CanRecharge(near));
  EXPECT_FALSE(spider->CanRecharge(far));
  EXPECT_TRUE(spider->CanRecharge(boat));
  EXPECT_TRUE(spider->CanRecharge(ally));
  EXPECT_FALSE(spider->IsInServiceList(enemy));
  EXPECT_FALSE(spider->IsInServiceList(full));
  EXPECT_FALSE(spider->IsInServiceList(hidden));
  EXPECT_FALSE(spider->IsInServiceList(tank));
  EXPECT_FALSE(spider->IsInServiceList(spider));
  EXPECT_EQ(spider->GetServiceQueueValue(near), 1);
  EXPECT_FALSE(spider->CanRepair(near));
  EXPECT_FALSE(spider->CanUpgrade(near));
  spider->state->actionPoints = 99;
  spider->CollectServiceTargets();
  EXPECT_FALSE(spider->IsInServiceList(near));
}

// A recharge clicked while the spider is busy waits in its orders and is carried out once the
// lock is gone, if the target still needs it.
TEST_F(ServiceShipsTest, ClicksWhileBusyAreBufferedAndRunLater) {
  FlatLand();
  UnitSpider* spider = Spider(1000, 3000, 0, 0);
  UnitBase* first = Ship(500, 0, 0, 40, "ship", 0);
  UnitBase* second = Ship(300, 0, 0, 60, "ship", 0);
  spider->CollectServiceTargets();
  ASSERT_TRUE(spider->CanRecharge(second));
  spider->Recharge(first->Id(), -1);
  spider->commandMode = kCommandModeRecharge;
  EXPECT_EQ(spider->ExecuteCommandOnTarget(second), kTargetRecharge);
  ASSERT_EQ(spider->orders.count, 1);
  EXPECT_EQ(spider->orders.entries[0].command, 3);
  EXPECT_EQ(spider->orders.entries[0].object, second->Id());
  spider->ProcessOrders(10.0f);
  EXPECT_EQ(spider->orders.count, 1);
  float t = Run(spider, 10.0f, 5);
  spider->ProcessOrders(t);
  EXPECT_EQ(spider->orders.count, 0);
  EXPECT_EQ(spider->service_target, second->Id());
  Run(spider, t, 3);
  EXPECT_EQ(first->state->energy, 1000);
  EXPECT_EQ(second->state->energy, 1000);
}

// ua_recharge fills the spider from its owner's energy stock near the net (within 140 of its
// headquarters), paying no action points; the warnings come in the order: no net, no stock, no
// action points.
TEST_F(ServiceShipsTest, TheRefillFromTheEnergyNet) {
  const EnergyNet& net = NetAt(0, 3140, 3000);
  ASSERT_NE(net.Root(), nullptr);
  ASSERT_EQ(net.Root()->x, 3140);
  struct Case {
    bool near;
    float stock;
    int32_t ap;
    int32_t energyAfter;
    float stockAfter;
    std::string voice;
  };
  const Case cases[] = {
      {true, 1000.0f, 50, 4000, 500.0f, ""},
      {true, 120.7f, 50, 3620, 0.7f, ""},
      {true, 0.0f, 50, 3500, 0.0f, "c011.wav"},
      {true, 1000.0f, 0, 3500, 1000.0f, "c012.wav"},
      {false, 0.0f, 0, 3500, 0.0f, "c010.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    GetGameState().Player(0)->stocks[kResourceEnergy] = c.stock;
    // 140 or 143 from the headquarters (units stand on 3-unit steps).
    UnitSpider* spider = Spider(c.ap, 3500, c.near ? 3000 : 2997);
    ASSERT_EQ(spider->state->position[0], c.near ? 3000 : 2997);
    sounds_.played.clear();
    spider->ExecuteAction(kActionRecharge);
    EXPECT_EQ(spider->state->energy, c.energyAfter);
    EXPECT_EQ(spider->state->actionPoints, c.ap);
    EXPECT_NEAR(GetGameState().Player(0)->stocks[kResourceEnergy], c.stockAfter, 1e-3f);
    if (c.voice.empty()) {
      EXPECT_TRUE(sounds_.played.empty());
    } else {
      EXPECT_EQ(sounds_.played, std::vector<std::string>{"data\\sounds\\voice|" + c.voice});
    }
  }
}

// ---------------------------------------------------------------- the carrier

class CarrierTest : public ServiceShipsTest {
 protected:
  UnitTitan* Carrier(int32_t energy) {
    auto* titan = dynamic_cast<UnitTitan*>(Spawn("titan", 0, 3000, 3000));
    EXPECT_NE(titan, nullptr);
    titan->state->maxEnergy = 5000;
    titan->state->energy = energy;
    return titan;
  }
  // An aircraft aboard the carrier with 100 health and 400 energy at most, missing some.
  UnitBase* Aboard(UnitTitan* titan, int32_t missingHealth, int32_t missingEnergy) {
    UnitBase* jet = Spawn("jet", 0, 3000, 3000);
    jet->state->maxHealth = 100;
    jet->state->health = 100 - missingHealth;
    jet->state->maxEnergy = 400;
    jet->state->energy = 400 - missingEnergy;
    EXPECT_EQ(titan->state->AddCargo(jet->Id()), 1);
    return jet;
  }
  // The upgrade level the items nets grant from now on.
  void GrantLevel(int level) {
    if (economy_ == nullptr) economy_ = std::make_unique<EntityEconomyRecorder>();
    economy_->upgradeLevel = level;
  }
};

// The first update only notes the time; a step runs at the first update a second or more later
// (an earlier one changes nothing and keeps the noted time): repair first, then recharge, then
// the upgrade levels the items net grants, each within the carrier's energy.
TEST_F(CarrierTest, OneServiceStepOfTheCarriedAircraft) {
  struct Case {
    int32_t energy;
    int32_t missingHealth, missingEnergy;
    int level, granted;
    int32_t healthGained, energyGained, levelAfter, carrierAfter;
  };
  const Case cases[] = {
      {1000, 20, 300, 0, 0, 15, 75, 0, 550},
      {60, 20, 300, 0, 0, 2, 10, 0, 0},
      {700, 0, 0, 0, 3, 0, 0, 3, 490},
      {150, 0, 0, 1, 3, 0, 0, 3, 10},
      {100, 0, 0, 0, 3, 0, 0, 1, 30},
      {1000, 0, 10, 2, 2, 0, 10, 2, 990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.energy);
    GrantLevel(c.granted);
    UnitTitan* titan = Carrier(c.energy);
    UnitBase* jet = Aboard(titan, c.missingHealth, c.missingEnergy);
    jet->state->upgradeLevel = c.level;
    const int32_t health0 = jet->state->health;
    const int32_t energy0 = jet->state->energy;
    titan->Update(10.0f);
    titan->Update(10.9f);
    EXPECT_EQ(titan->state->energy, c.energy);
    titan->Update(11.5f);
    EXPECT_EQ(jet->state->health - health0, c.healthGained);
    EXPECT_EQ(jet->state->energy - energy0, c.energyGained);
    EXPECT_EQ(jet->state->upgradeLevel, c.levelAfter);
    EXPECT_EQ(titan->state->energy, c.carrierAfter);
    EXPECT_FLOAT_EQ(titan->last_service_time, 11.5f);
  }
}

// An act replayed without its amount (-1) gives nothing; one with the amount the acting computer
// gave gives exactly that, within what the target misses and the carrier holds.
TEST_F(CarrierTest, ReplayedActsApplyTheAmountTheyBring) {
  UnitTitan* titan = Carrier(1000);
  UnitBase* jet = Aboard(titan, 20, 300);
  titan->Recharge(jet->Id(), -1);
  titan->Repair(jet->Id(), -1);
  EXPECT_EQ(jet->state->energy, 100);
  EXPECT_EQ(jet->state->health, 80);
  EXPECT_EQ(titan->state->energy, 1000);
  titan->Recharge(jet->Id(), 75);
  titan->Repair(jet->Id(), 15);
  EXPECT_EQ(jet->state->energy, 175);
  EXPECT_EQ(jet->state->health, 95);
  EXPECT_EQ(titan->state->energy, 550);
  titan->Repair(jet->Id(), 50);
  EXPECT_EQ(jet->state->health, 100);
  EXPECT_EQ(titan->state->energy, 425);
  titan->Recharge(0x7FFFFFF0, 50);
  EXPECT_EQ(titan->state->energy, 425);
}

}  // namespace
}  // namespace kvz::test
