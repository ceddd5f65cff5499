// The land service vehicle: its service list (reach, allies, enemies, itself), the amounts and
// costs of its four kinds, amounts replayed from another computer, buffered clicks, the supply
// from the owner's stock with its warnings, and the service action: its phases, the one
// transfer at the end of the reach, the voice, the arm's pose search on the demo model and the
// effects hidden from the local team.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datakit/ant_model.h"
#include "entities/action_buffer.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "support/entity_seam_recorders.h"
#include "units/classes/fire_record.h"
#include "units/classes/unit_ant.h"
#include "units/fire_blocks.h"
#include "units/unit_economy.h"

namespace kvz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

class ServiceVehicleTest : public UnitEconomyTest {
 protected:
  void SetUp() override {
    UnitEconomyTest::SetUp();
    FlatLand(50);
    SetFireObserver(&log_);
    UnitKind("ant", "UnitAnt", kLightGroundUnit, 3);
    UnitKind("tank", "UnitXodom", kHeavyGroundUnit, 3)->accTotal = 1000;
    GetGameState().Player(0)->teamMask = 1 | 2;
    GetGameState().Player(1)->teamMask = 1 | 2;
    GetGameState().Player(2)->teamMask = 4;
    economy_ = std::make_unique<EntityEconomyRecorder>();  // the level the items net offers: none
  }
  void TearDown() override {
    economy_.reset();
    SetFireObserver(nullptr);
    UnitEconomyTest::TearDown();
  }

  UnitAnt* Ant(int32_t ap, int32_t energy, int x = 0, int z = 0) {
    auto* ant = dynamic_cast<UnitAnt*>(Spawn("ant", 0, x, z));
    EXPECT_NE(ant, nullptr);
    ant->state->actionPoints = ant->state->maxActionPoints = ap;
    ant->state->maxEnergy = 1000;
    ant->state->energy = energy;
    return ant;
  }
  // A tank with 1000 energy and 100 health at most, missing some of both.
  UnitBase* Tank(int32_t missingEnergy, int32_t missingHealth, int player = 0, int x = 24, int z = 0,
                 const char* kind = "tank") {
    UnitBase* tank = Spawn(kind, player, x, z);
    tank->state->maxEnergy = 1000;
    tank->state->energy = 1000 - missingEnergy;
    tank->state->maxHealth = 100;
    tank->state->health = 100 - missingHealth;
    tank->state->seenMask |= 1;
    return tank;
  }
  // An Ant (100 action points, 800 energy) on the demo model with its arm nodes bound; null
  // when the model cannot be written or loaded.
  UnitAnt* DemoModelAnt(int x = 0, int z = 0) {
    const datakit::SampleModel sample = datakit::AntModel("data\\units\\ant");
    if (!datakit::WriteGameFiles(dir_.path(), sample.files)) return nullptr;
    ConstAnim* model = ConstAnim::get_permanent(sample.folder.c_str(), sample.aniName.c_str());
    if (model == nullptr) return nullptr;
    FindUnitTemplate("ant", false)->stateAnimations.assign(1, model);
    UnitAnt* ant = Ant(100, 800, x, z);
    if (ant != nullptr) ant->InitModels();
    return ant;
  }
  // Runs the Ant's frames from `from` to `to` in steps of 0.05 s.
  void Run(UnitAnt* ant, float from, float to) {
    for (float t = from; t <= to + 1e-4f; t += 0.05f) {
      SetGameTime(t);
      ant->Update(t);
    }
  }

  FireRecord log_;
  std::unique_ptr<EntityEconomyRecorder> economy_;
};

// The kinds with their amounts and costs (R = 25): what the Ant pays at once and what the
// target is to receive. A complete service tests each further step against the action points
// the steps before it leave; an explicit amount (replayed from another computer) is taken as it
// came.
TEST_F(ServiceVehicleTest, TheKindsWithTheirAmountsAndCosts) {
  struct Case {
    const char* what;
    int32_t ap, energy;
    int32_t kind, amount;
    int32_t missingEnergy, missingHealth, offered;
    int32_t recharge, repair, steps;
    int32_t apAfter, energyAfter;
  };
  const Case cases[] = {
      {"complete, budget 100", 100, 500, 4, 100, 40, 10, 0, 40, 2, 0, 86, 410},
      {"complete, two levels offered, 30 action points", 30, 500, 4, 100, 0, 0, 2, 0, 0, 1, 10, 480},
      {"complete, two levels offered, 50 action points", 50, 500, 4, 100, 0, 0, 2, 0, 0, 2, 10, 460},
      {"complete, budget leaves no health point", 100, 500, 4, 50, 40, 10, 0, 40, 0, 0, 86, 460},
      {"complete from elsewhere: the whole energy", 100, 300, 4, -1, 200, 10, 0, 200, 4, 0, 86, 0},
      {"recharge as much as possible", 100, 300, 1, -1, 500, 0, 0, 300, 0, 0, 93, 0},
      {"recharge of the missing energy", 100, 300, 1, -1, 40, 0, 0, 40, 0, 0, 93, 260},
      {"recharge with 6 action points", 6, 300, 1, -1, 40, 0, 0, 0, 0, 0, 6, 300},
      {"recharge of an amount from elsewhere", 100, 300, 1, 25, 40, 0, 0, 25, 0, 0, 93, 275},
      {"repair as much as possible", 100, 300, 2, -1, 0, 10, 0, 0, 10, 0, 93, 50},
      {"repair limited by the energy", 100, 130, 2, -1, 0, 10, 0, 0, 5, 0, 93, 5},
      {"repair of 3 points from elsewhere", 100, 300, 2, 3, 0, 10, 0, 0, 3, 0, 93, 225},
      {"upgrade", 100, 300, 3, -1, 0, 0, 1, 0, 0, 1, 80, 280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitAnt* ant = Ant(c.ap, c.energy);
    UnitBase* tank = Tank(c.missingEnergy, c.missingHealth);
    economy_->upgradeLevel = c.offered;
    if (c.kind == UnitAnt::kServiceComplete) {
      ant->CompleteService(tank->Id(), c.amount);
    } else {
      ant->StartService(tank->Id(), c.kind, c.amount);
    }
    EXPECT_EQ(ant->rechargeAmount, c.recharge);
    EXPECT_EQ(ant->repairAmount, c.repair);
    EXPECT_EQ(ant->upgradeSteps, c.steps);
    EXPECT_EQ(ant->state->actionPoints, c.apAfter);
    EXPECT_EQ(ant->state->energy, c.energyAfter);
    const bool started = c.recharge + c.repair + c.steps > 0;
    EXPECT_EQ(ant->kind, started ? c.kind : UnitAnt::kServiceNone);
    EXPECT_EQ((ant->state->flags & kStateBusy) != 0, started);
  }
}

// Allies get recharge and repair, only the owner's units an upgrade; enemies and the Ant itself
// nothing; a footprint exactly 50 away is listed, one further away not.
TEST_F(ServiceVehicleTest, TheServiceList) {
  UnitAnt* ant = Ant(100, 500);
  economy_->upgradeLevel = 1;
  UnitBase* own = Tank(40, 10, 0, 24);
  UnitBase* ally = Tank(0, 10, 1, 0, 24);
  UnitBase* enemy = Tank(40, 10, 2, -24, 0);
  UnitBase* full = Tank(0, 0, 0, 0, -24);
  full->state->upgradeLevel = 1;
  // A ground unit's footprint distance is that of its position, which spawning puts on the
  // 6-unit grid: the positions are set to 50 and 51 units away afterwards.
  const float here[3] = {0.0f, static_cast<float>(ant->state->position[1]), 0.0f};
  UnitBase* atReach = Tank(40, 0, 0, 48, 0);
  atReach->state->position[0] = 50;
  UnitBase* beyond = Tank(40, 0, 0, 0, 48);
  beyond->state->position[2] = 51;
  ASSERT_FLOAT_EQ(atReach->FootprintDistance(here, false), 50.0f);
  ASSERT_GT(beyond->FootprintDistance(here, false), 50.0f);
  ant->CollectServiceTargets();
  EXPECT_EQ(ant->GetServiceQueueValue(own), 1 | 2 | 4);
  EXPECT_EQ(ant->GetServiceQueueValue(ally), 2);
  EXPECT_FALSE(ant->IsInServiceList(enemy));
  EXPECT_FALSE(ant->IsInServiceList(full));
  EXPECT_FALSE(ant->IsInServiceList(ant));
  EXPECT_EQ(ant->GetServiceQueueValue(atReach), 1 | 4);
  EXPECT_FALSE(ant->IsInServiceList(beyond));
  EXPECT_TRUE(ant->CanRepair(ally));
  EXPECT_FALSE(ant->CanUpgrade(ally));
  EXPECT_TRUE(ant->CanServiceAny(own));
  // Under 8 action points nothing can be recharged or repaired.
  ant->state->actionPoints = 7;
  ant->CollectServiceTargets();
  EXPECT_EQ(ant->service_list->count(), 0);
}

// Clicks while the Ant is busy are buffered as orders 2-5 and run one by one when it is idle.
TEST_F(ServiceVehicleTest, ClicksWhileBusyAreBufferedAndRunWhenIdle) {
  UnitAnt* ant = Ant(100, 800);
  UnitBase* tank = Tank(40, 10);
  ant->CollectServiceTargets();
  ant->Repair(tank->Id(), -1);
  ASSERT_NE(ant->state->flags & kStateBusy, 0u);
  struct Click {
    int32_t mode;
    int32_t order;
  };
  const Click clicks[] = {{kCommandModeRepair, 2}, {kCommandModeRecharge, 3}, {kCommandModeCapture, 5}};
  for (const Click& c : clicks) {
    ant->commandMode = c.mode;
    ant->ExecuteCommandOnTarget(tank);
    EXPECT_EQ(ant->GetActionCommand(ant->orders.count - 1)->command, c.order);
  }
  ASSERT_EQ(ant->orders.count, 3);
  // Busy: nothing runs.
  ant->ProcessOrders(0.0f);
  EXPECT_EQ(ant->orders.count, 3);
  // The repair ends (health 100 now); the buffered repair is removed without a service, the
  // recharge runs.
  Run(ant, 0.0f, 6.0f);
  ASSERT_EQ(ant->state->flags & kStateBusy, 0u);
  EXPECT_EQ(tank->state->health, 100);
  ant->CollectServiceTargets();
  ant->ProcessOrders(6.0f);
  EXPECT_EQ(ant->orders.count, 2);
  EXPECT_EQ(ant->kind, UnitAnt::kServiceNone);
  ant->ProcessOrders(6.0f);
  EXPECT_EQ(ant->orders.count, 1);
  EXPECT_EQ(ant->kind, UnitAnt::kServiceRecharge);
  EXPECT_EQ(ant->rechargeAmount, 40);
}

// The supply: every frame the Ant takes what it misses from the stock above 150 while a building
// of its owner's net lies within 140; ua_recharge warns when there is no net near, no stock or no
// action points.
TEST_F(ServiceVehicleTest, TheSupplyFromTheOwnersStock) {
  // Player 0's net: a headquarters 100 from the Ant.
  Entity* hq = NetBuilding("netHQ", 0, 100, 0);
  LoadEconomy(0);
  UnitAnt* ant = Ant(100, 500);
  ant->ResetWorkTarget();
  ASSERT_EQ(ant->supplyBuilding, hq->Id());
  EXPECT_TRUE(ant->SelfRecharges());
  float& stock = GetGameState().Player(0)->stocks[kResourceEnergy];
  stock = 149.0f;
  sounds_.played.clear();
  ant->Update(1.0f);
  EXPECT_EQ(ant->state->energy, 500);
  EXPECT_FLOAT_EQ(stock, 149.0f);
  EXPECT_TRUE(sounds_.played.empty());
  stock = 450.5f;
  ant->Update(1.1f);
  EXPECT_EQ(ant->state->energy, 800);
  EXPECT_FLOAT_EQ(stock, 150.5f);

  struct Case {
    bool net;
    float stock;
    int32_t ap;
    const char* voice;
  };
  const Case cases[] = {{true, 0.0f, 100, "c011.wav"}, {true, 1000.0f, 0, "c012.wav"}, {false, 1000.0f, 100, "c010.wav"}};
  const int32_t height = ant->state->position[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    // 100 or 142 from the headquarters.
    ant->SetPosition(c.net ? 0 : -42, 0, height, true, true);
    EXPECT_EQ(ant->supplyBuilding, c.net ? hq->Id() : kNoEntity);
    stock = c.stock;
    ant->state->actionPoints = c.ap;
    ant->state->energy = 500;
    sounds_.played.clear();
    ant->ExecuteAction(kActionRecharge);
    EXPECT_EQ(ant->state->energy, 500);
    EXPECT_EQ(sounds_.played, std::vector<std::string>{std::string("data\\sounds\\voice|") + c.voice});
  }
  // Placement marker: within 140 - 8 of the net, the point first rounded down to a multiple of 3
  // (-32 counts as -33, 133 from the headquarters); no net, no place.
  EXPECT_TRUE(ant->CanPlaceAt(10, 10));
  EXPECT_TRUE(ant->CanPlaceAt(-30, 0));
  EXPECT_FALSE(ant->CanPlaceAt(-32, 0));
  auto* netless = dynamic_cast<UnitAnt*>(Spawn("ant", 1, 0, 60));
  ASSERT_NE(netless, nullptr);
  EXPECT_FALSE(netless->CanPlaceAt(10, 10));
}

// The phases: a target ahead gives no turn; one behind a turn of T (unit speed 0: T = 0.5 s);
// the reach takes T, the work at least 2.5 s; the transfer happens once, at the end of the reach.
TEST_F(ServiceVehicleTest, ThePhasesAndTheOneTransfer) {
  UnitAnt* ant = Ant(100, 800);
  UnitBase* ahead = Tank(40, 10, 0, 24, 0);
  UnitBase* behind = Tank(40, 0, 0, -24, 0);
  SetGameTime(10.0f);
  ant->Repair(ahead->Id(), -1);
  EXPECT_FLOAT_EQ(ant->phases.durations[0], 0.0f);
  EXPECT_FLOAT_EQ(ant->phases.durations[1], 0.5f);
  EXPECT_FLOAT_EQ(ant->phases.durations[3], 0.0f);
  Run(ant, 10.0f, 10.45f);
  EXPECT_EQ(ahead->state->health, 90);
  Run(ant, 10.5f, 10.55f);
  EXPECT_EQ(ahead->state->health, 100);
  EXPECT_FLOAT_EQ(ant->phases.durations[2], 2.5f);
  ahead->state->health = 95;
  Run(ant, 10.6f, 12.95f);
  EXPECT_NE(ant->state->flags & kStateBusy, 0u);
  EXPECT_EQ(ahead->state->health, 95);  // no second transfer
  Run(ant, 13.0f, 13.1f);
  EXPECT_EQ(ant->state->flags & kStateBusy, 0u);
  EXPECT_EQ(ant->kind, UnitAnt::kServiceNone);

  ant->Recharge(behind->Id(), -1);
  EXPECT_NEAR(std::fabs(ant->phases.towerYaw), kPi, 1e-3f);
  EXPECT_NEAR(ant->phases.durations[0], 0.5f, 1e-3f);
  EXPECT_NEAR(ant->phases.durations[3], 0.5f, 1e-3f);
}

// A target gone at the end of the reach receives nothing and the payment is not returned; a
// target repaired meanwhile stops at its maximum; levels stop at 3.
TEST_F(ServiceVehicleTest, TheTransferNeverPassesTheMaxima) {
  UnitAnt* ant = Ant(100, 800);
  UnitBase* tank = Tank(40, 10);
  ant->CompleteService(tank->Id(), 300);
  tank->state->health = 95;
  tank->state->energy = 990;
  Run(ant, 0.0f, 1.0f);
  EXPECT_EQ(tank->state->health, 100);
  EXPECT_EQ(tank->state->energy, 1000);
  EXPECT_EQ(tank->GetMissingEnergy(), 0);
  tank->state->energy = 1200;
  EXPECT_EQ(tank->GetMissingEnergy(), 0);

  UnitAnt* other = Ant(100, 800, 0, 24);
  UnitBase* doomed = Tank(40, 0, 0, 24, 24);
  other->Recharge(doomed->Id(), -1);
  EXPECT_EQ(other->state->energy, 760);
  GetEntityTable().UnregisterEntity(doomed->Id());
  Run(other, 0.0f, 4.0f);
  EXPECT_EQ(other->state->energy, 760);
  EXPECT_EQ(other->kind, UnitAnt::kServiceNone);

  UnitAnt* third = Ant(100, 800, 24, 24);
  UnitBase* top = Tank(0, 0, 0, 48, 24);
  top->state->upgradeLevel = 3;
  third->Upgrade(top->Id(), -1);
  Run(third, 0.0f, 4.0f);
  EXPECT_EQ(top->state->upgradeLevel, 3);
}

// Two services on one target within 2 s give one voice; another target gets its voice at once.
TEST_F(ServiceVehicleTest, OneVoiceForServicesOnOneTargetWithinTwoSeconds) {
  GetGameState().localPlayer = 0;
  UnitAnt* ant = Ant(100, 800);
  UnitBase* a = Tank(300, 0, 0, 24, 0);
  UnitBase* b = Tank(300, 0, 0, 0, 24);
  ant->ApplyService(5.0f, a->Id(), UnitAnt::kServiceRecharge);
  EXPECT_FLOAT_EQ(ant->lastVoiceTime, 5.0f);
  ant->ApplyService(6.5f, a->Id(), UnitAnt::kServiceRecharge);
  EXPECT_FLOAT_EQ(ant->lastVoiceTime, 5.0f);
  ant->ApplyService(7.0f, b->Id(), UnitAnt::kServiceRecharge);
  EXPECT_FLOAT_EQ(ant->lastVoiceTime, 7.0f);
  EXPECT_EQ(ant->lastVoicedTarget, b->Id());
}

// On the demo model the arm finds a pose whose tip reaches a point beside the Ant; a point out
// of reach leaves the arm in its fixed pose with the beam. Hidden from the local team, the
// service shows no beam and no emitter, and the transfer still happens.
TEST_F(ServiceVehicleTest, TheArmOnTheDemoModel) {
  UnitAnt* ant = DemoModelAnt();
  ASSERT_NE(ant, nullptr);
  for (int k = 0; k < UnitAnt::kArmNodeCount; ++k) EXPECT_GE(ant->armNodes[k], 0) << UnitAnt::kArmNodeNames[k];

  const Vector3 base(ant->state->floatPosition[0], ant->state->floatPosition[1], ant->state->floatPosition[2]);
  float yaw = 0.0f;
  float arm1 = ant->restAngles[0];
  float arm = ant->restAngles[1];
  const Vector3 reachable = base + Vector3(12.0f, 4.0f, 3.0f);
  EXPECT_LT(ant->SearchArmPose(reachable, yaw, arm1, arm), 1.0f);
  EXPECT_LT(Vector3::LengthSq(ant->PoseArm(yaw, arm1, arm) - reachable), 1.0f);
  yaw = 0.0f;
  arm1 = ant->restAngles[0];
  arm = ant->restAngles[1];
  EXPECT_GE(ant->SearchArmPose(base + Vector3(0.0f, 80.0f, 0.0f), yaw, arm1, arm), 1.0f);

  // A target far away: beam mode; the Ant hidden from the local team shows nothing.
  UnitBase* far = Tank(40, 0, 0, 48, 0);
  ant->state->seenMask = ant->state->heardMask = ant->state->radarMask = 0;
  ant->Recharge(far->Id(), -1);
  EXPECT_TRUE(ant->beamMode);
  log_.rays.clear();
  Run(ant, 0.0f, 4.0f);
  EXPECT_EQ(far->state->energy, 1000);
  EXPECT_TRUE(log_.rays.empty());
}


// The tip position the arm's search measures, taken the long way: the whole matrix product from
// the tip up to the root (each node's override before its key matrix), then the Ant's rotation,
// and its translation row. The demo model's nodes have one parent each.
class FullProductTip {
 public:
  explicit FullProductTip(const UnitAnt& ant) : ant_(ant) {
    const ConstAnim& model = *ant.state->model;
    std::vector<std::vector<int>> parents(static_cast<size_t>(model.node_count()));
    for (int i = 0; i < model.node_count(); ++i) {
      for (int j = 0; j < model.child_count(i); ++j) parents[static_cast<size_t>(model.child(i, j))].push_back(i);
    }
    for (int i = ant.armNodes[5]; i >= 0;) {
      path_.push_back(i);
      const std::vector<int>& above = parents[static_cast<size_t>(i)];
      EXPECT_LE(above.size(), 1u) << model.node_name(i);
      i = above.empty() ? -1 : above.front();
    }
    EXPECT_EQ(path_.back(), model.root_node());
  }
  Vector3 operator()() const {
    const EntityState& s = *ant_.state;
    Matrix4 m;
    Matrix4::SetIdentity(m);
    for (int i : path_) {
      Matrix4 l = *s.model->node_matrix(i, s.animationFrame);
      if (const Matrix4* extra = s.nodeMatrixOverrides->get(i)) Matrix4::Multiply(*extra, l, l);
      Matrix4::Multiply(m, l, m);
    }
    Matrix4 rotation;
    Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]).ToMatrix(rotation);
    Matrix4::Multiply(m, rotation, m);
    Vector3 row;
    Matrix4::GetRow(row, m, 3);
    return Vector3(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]) + row;
  }
  const std::vector<int>& path() const { return path_; }

 private:
  const UnitAnt& ant_;
  std::vector<int> path_;
};

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The arm's poses and the search's descent agree to the bit with the full matrix product, for
// targets in reach, at the edge of the reach, out of it (all 1000 steps), behind, above, below
// and at the Ant itself, on an Ant turned and tilted and with a node above the tower turned by
// another override - the factors the carried translation row must take in the same order.
TEST_F(ServiceVehicleTest, TheArmSearchAgreesWithTheFullMatrixProduct) {
  UnitAnt* ant = DemoModelAnt(30, 60);
  ASSERT_NE(ant, nullptr);
  ASSERT_GE(ant->armNodes[5], 0);
  const FullProductTip tip(*ant);
  ASSERT_GT(tip.path().size(), 6u);
  const Vector3 base(ant->state->floatPosition[0], ant->state->floatPosition[1], ant->state->floatPosition[2]);

  struct Case {
    const char* name;
    bool turned;
    Vector3 offset;
  };
  const Case cases[] = {
      {"in reach", false, Vector3(12.0f, 4.0f, 3.0f)},    {"in reach, turned", true, Vector3(12.0f, 4.0f, 3.0f)},
      {"beside", true, Vector3(-6.0f, 9.0f, -10.0f)},     {"edge of reach", true, Vector3(20.0f, 2.0f, 0.0f)},
      {"out of reach", false, Vector3(0.0f, 80.0f, 0.0f)}, {"out, turned", true, Vector3(0.0f, 200.0f, 30.0f)},
      {"behind", true, Vector3(-15.0f, 1.0f, -4.0f)},     {"below", true, Vector3(3.0f, -25.0f, 2.0f)},
      {"at the Ant", true, Vector3(0.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.turned) {
      const Quaternion q = Quaternion().FromAxisAngle(Vector3(0.6f, 0.0f, 0.8f), 0.7f);
      ant->state->rotation[0] = q.x;
      ant->state->rotation[1] = q.y;
      ant->state->rotation[2] = q.z;
      ant->state->rotation[3] = q.w;
      // The node the tower stands on, tilted.
      Matrix4 tilt;
      Quaternion().FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.2f).ToMatrix(tilt);
      const std::vector<int>& path = tip.path();
      for (size_t k = 0; k + 1 < path.size(); ++k) {
        if (path[k] == ant->armNodes[0]) SetNodeMatrix(*ant, path[k + 1], tilt);
      }
    }
    const Vector3 point = base + c.offset;
    // The descent of the search, every pose measured by the full product.
    auto miss = [&](float y, float a1, float a2) {
      ant->PoseArm(y, a1, a2);
      return Vector3::LengthSq(tip() - point);
    };
    float yaw = 0.1f;
    float arm1 = ant->restAngles[0];
    float arm = ant->restAngles[1];
    float g = miss(yaw, arm1, arm);
    int steps = 0;
    for (; steps < 1000 && g >= 0.0001f; ++steps) {
      const float dYaw = (miss(yaw + 0.01f, arm1, arm) - g) / 0.01f;
      const float dArm1 = (miss(yaw, arm1 + 0.01f, arm) - g) / 0.01f;
      const float dArm = (miss(yaw, arm1, arm + 0.01f) - g) / 0.01f;
      yaw -= 0.001f * dYaw;
      arm1 -= 0.001f * dArm1;
      arm -= 0.001f * dArm;
      g = miss(yaw, arm1, arm);
    }
    float foundYaw = 0.1f;
    float foundArm1 = ant->restAngles[0];
    float foundArm = ant->restAngles[1];
    const float found = ant->SearchArmPose(point, foundYaw, foundArm1, foundArm);
    EXPECT_EQ(Bits(found), Bits(g)) << found << " " << g << " after " << steps << " steps";
    EXPECT_EQ(Bits(foundYaw), Bits(yaw));
    EXPECT_EQ(Bits(foundArm1), Bits(arm1));
    EXPECT_EQ(Bits(foundArm), Bits(arm));
    // Single poses along the way, the tip itself to the bit.
    for (float t : {0.0f, 0.25f, 1.0f}) {
      const Vector3 posed = ant->PoseArm(yaw * t, arm1 + t, arm - t);
      const Vector3 full = tip();
      EXPECT_EQ(Bits(posed.x), Bits(full.x));
      EXPECT_EQ(Bits(posed.y), Bits(full.y));
      EXPECT_EQ(Bits(posed.z), Bits(full.z));
    }
  }
}

}  // namespace
}  // namespace kvz::test
