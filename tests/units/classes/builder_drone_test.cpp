// The builder drone: its flights from the headquarters to a site and home, the eased path with
// its departure delay, arrival and work, a site finished or gone under way, the speed factor,
// and the save keys with their checks and the rebased times.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "buildings/building_world.h"
#include "datakit/aircraft_models.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "support/entity_seam_recorders.h"

namespace kvz::test {
namespace {

constexpr float kSpeed = 40.0f;

class BuilderDroneTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 100000.0f;
    FindUnitTemplate("Creator", false)->speed = kSpeed;
    FlatTerrain();
    hq_ = Spawn<BHQEconomyMode>("hq", 0, 300, 300);
  }
  void TearDown() override {
    cheat_.reset();
    BuildingTest::TearDown();
  }
  UnitCreator* Drone() { return dynamic_cast<UnitCreator*>(EntityWorld::Spawn("Creator", 0, 300, 300)); }
  // A drone sent from the headquarters to a site at `now`, as the headquarters dispatches one.
  UnitCreator* Sent(BuildingBase* site, float now) {
    UnitCreator* drone = Drone();
    At(now);
    hq_->freeCreators.clear();
    hq_->workingCreatorIds.push_back(drone->Id());
    drone->SetTarget(site->Id());
    return drone;
  }
  static float Total(const CreatorPath& p) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < p.count; ++i) sum += p.durations[i];
    return sum;
  }
  // Updates the drones every 0.25 s from `from` until `until`.
  void Fly(std::initializer_list<UnitCreator*> drones, float from, float until) {
    for (float t = from; t <= until + 1e-4f; t += 0.25f) Frame(t, std::vector<Entity*>(drones.begin(), drones.end()));
  }
  void Frame(float t, const std::vector<Entity*>& entities) {
    At(t);
    for (Entity* e : entities) e->Update(t);
  }
  static float Surface(float x, float z) { return GetEntityServices().GetSurfaceHeight(x, z); }

  BHQEconomyMode* hq_ = nullptr;
  std::unique_ptr<EntityUiRecorder> cheat_;  // the fake-times cheat, while a test sets it
};

TEST_F(BuilderDroneTest, AFlightClimbsCrossesAndSinksToItsHoverPointAtTheDronesSpeed) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 10.0f);
  const CreatorPath& p = drone->Path();
  ASSERT_EQ(p.count, 4u);
  const float bx = site->state->floatPosition[0];
  const float bz = site->state->floatPosition[2];
  const float ground = Surface(bx, bz);
  const float here[3] = {drone->state->floatPosition[0], drone->state->floatPosition[1], drone->state->floatPosition[2]};
  // Up to cruising height where it is, across to 65 + 10 above the site, down to its hover point.
  EXPECT_FLOAT_EQ(p.points[1][1], Surface(here[0], here[2]) + 65.0f);
  EXPECT_FLOAT_EQ(p.points[2][0], bx);
  EXPECT_FLOAT_EQ(p.points[2][1], ground + 75.0f);
  EXPECT_FLOAT_EQ(p.points[3][1], ground + static_cast<float>(site->unitTemplate->footprint->height) + 10.0f);
  for (uint32_t i = 0; i + 1 < p.count; ++i) {
    const float d = std::hypot(p.points[i + 1][0] - p.points[i][0], p.points[i + 1][1] - p.points[i][1],
                               p.points[i + 1][2] - p.points[i][2]);
    EXPECT_NEAR(p.durations[i], d / kSpeed, 1e-4f) << i;
  }
  EXPECT_EQ(p.durations[3], 0.0f);
  EXPECT_EQ(site->movingCreators, 1);
  EXPECT_EQ(hq_->doorState, kDoorOpening);
  // Half way through the crossing, half way across (the ease is symmetric).
  const float mid = 10.0f + p.durations[0] + p.durations[1] / 2.0f;
  Frame(mid, {drone});
  EXPECT_TRUE(drone->IsFlying());
  EXPECT_NEAR(drone->state->floatPosition[0], (p.points[1][0] + p.points[2][0]) / 2.0f, 0.01f);
  EXPECT_EQ(drone->GetWorkBuilding(), kNoEntity);
  // Arrived: it works at the site, which counts it, with its plasma on.
  Frame(10.0f + Total(p) + 0.01f, {drone});
  EXPECT_FALSE(drone->IsFlying());
  EXPECT_EQ(drone->GetWorkBuilding(), site->Id());
  EXPECT_EQ(site->workingCreators, 1);
  EXPECT_EQ(site->movingCreators, 0);
  EXPECT_TRUE(drone->plasmaOn);
  EXPECT_FLOAT_EQ(drone->state->floatPosition[1], ground + static_cast<float>(site->unitTemplate->footprint->height) + 10.0f);
}

// The second drone sent to a site hovers 5 above the first, and each keeps its own place.
TEST_F(BuilderDroneTest, TheFirstDroneAtASiteHoversTenAboveItsFootprintAndTheSecondFifteen) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* first = Sent(site, 1.0f);
  UnitCreator* second = Drone();
  hq_->freeCreators.clear();
  hq_->workingCreatorIds.push_back(second->Id());
  second->SetTarget(site->Id());
  Fly({first, second}, 1.0f, 1.0f + Total(second->Path()) + 0.5f);
  const float top = Surface(site->state->floatPosition[0], site->state->floatPosition[2]) +
                    static_cast<float>(site->unitTemplate->footprint->height);
  EXPECT_FLOAT_EQ(first->state->floatPosition[1], top + 10.0f);
  EXPECT_FLOAT_EQ(second->state->floatPosition[1], top + 15.0f);
  EXPECT_EQ(site->workingCreators, 2);
}

TEST_F(BuilderDroneTest, ADroneAtCruisingHeightGetsNoClimbingPoint) {
  struct Row {
    float above;  // the drone's height above cruising height
    uint32_t points;
  };
  for (const Row& row : {Row{0.0f, 3}, Row{0.0009f, 3}, Row{-0.0009f, 3}, Row{0.01f, 4}, Row{-30.0f, 4}}) {
    BuildingBase* site = Site(100, 100);
    UnitCreator* drone = Drone();
    hq_->workingCreatorIds.push_back(drone->Id());
    drone->height = Surface(drone->state->floatPosition[0], drone->state->floatPosition[2]) + 65.0f + row.above;
    drone->SetTarget(site->Id());
    EXPECT_EQ(drone->Path().count, row.points) << row.above;
  }
}

TEST_F(BuilderDroneTest, WithTheFakeTimesFactorSixteenAFlightTakesASixteenthOfTheTime) {
  BuildingBase* site = Site(100, 100);
  const float normal = Total(Sent(site, 1.0f)->Path());
  cheat_ = std::make_unique<EntityUiRecorder>();
  cheat_->fakeTimes = 16;
  // The same flight: to another site at the same place (the first drone of it).
  const float fast = Total(Sent(Site(100, 100), 1.0f)->Path());
  EXPECT_GT(normal, 1.0f);
  EXPECT_NEAR(fast, normal / 16.0f, 1e-4f);
}

// The departure delay set before the drone leaves is added to its first segment, then spent.
TEST_F(BuilderDroneTest, TheDepartureDelayHoldsTheDroneAtItsStartAndIsUsedOnce) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Drone();
  hq_->workingCreatorIds.push_back(drone->Id());
  const float x = drone->state->floatPosition[0];
  const float z = drone->state->floatPosition[2];
  const float low[3] = {x, Surface(x, z) + 5.0f, z};
  drone->SetFloatPosition(low);
  At(5.0f);
  drone->SetDepartureDelay(6.0f);
  drone->SetTarget(site->Id());
  EXPECT_EQ(drone->DepartureDelay(), 0.0f);
  const CreatorPath& p = drone->Path();
  const float climb = std::fabs(p.points[1][1] - p.points[0][1]) / kSpeed;
  EXPECT_NEAR(p.durations[0], 6.0f + climb, 1e-4f);
  const float start = drone->state->floatPosition[1];
  Frame(8.0f, {drone});
  // 3 s of the 6 + climb: still low on its first segment, climbing slowly.
  float position[3], direction[3];
  ASSERT_TRUE(p.Follow(3.0f, position, direction));
  EXPECT_FLOAT_EQ(drone->state->floatPosition[1], position[1]);
  EXPECT_LT(drone->state->floatPosition[1] - start, (p.points[1][1] - start) / 2.0f);
}

// Speed 0 gives every segment 0 and the drone arrives at its first update; segments without
// time or length are passed at once, never dividing by zero.
TEST_F(BuilderDroneTest, AtSpeedZeroTheDroneArrivesAtOnceAndEmptySegmentsArePassed) {
  FindUnitTemplate("Creator", false)->speed = 0.0f;
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 2.0f);
  EXPECT_EQ(Total(drone->Path()), 0.0f);
  Frame(2.0f, {drone});
  EXPECT_EQ(drone->GetWorkBuilding(), site->Id());
  EXPECT_TRUE(std::isfinite(drone->state->floatPosition[1]));

  CreatorPath path;
  const float a[3] = {0.0f, 0.0f, 0.0f};
  const float b[3] = {10.0f, 0.0f, 0.0f};
  path.AddPoint(a);
  path.AddPoint(a);  // no length
  path.AddPoint(b);
  path.AddPoint(b);  // the last segment without length
  path.ComputeDurations(5.0f);
  EXPECT_EQ(path.durations[0], 0.0f);
  EXPECT_FLOAT_EQ(path.durations[1], 2.0f);
  EXPECT_EQ(path.durations[2], 0.0f);
  struct Row {
    float t;
    bool onTheWay;
    float x;
  };
  for (const Row& row : {Row{0.0f, true, 0.0f}, Row{1.0f, true, 5.0f}, Row{2.0f, false, 10.0f}, Row{9.0f, false, 10.0f}}) {
    float position[3], direction[3];
    EXPECT_EQ(path.Follow(row.t, position, direction), row.onTheWay) << row.t;
    EXPECT_FLOAT_EQ(position[0], row.x) << row.t;
  }
  // No point: nothing to follow; one point: there, with no direction.
  CreatorPath single;
  float position[3], direction[3];
  EXPECT_FALSE(single.Follow(1.0f, position, direction));
  single.AddPoint(b);
  EXPECT_FALSE(single.Follow(1.0f, position, direction));
  EXPECT_EQ(position[0], 10.0f);
  EXPECT_EQ(direction[0], 0.0f);
}

TEST_F(BuilderDroneTest, ASiteFinishedWhileTheDroneIsOnItsWaySendsItHomeWithoutArriving) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 1.0f);
  Frame(2.0f, {drone});
  site->work.buildingState = kBuildingFinished;
  Frame(2.25f, {drone});
  EXPECT_EQ(drone->GetTarget(), hq_->Id());
  EXPECT_EQ(site->movingCreators, 0);
  EXPECT_EQ(site->workingCreators, 0);
  EXPECT_EQ(hq_->freeCreators, (std::vector<EntityID>{drone->Id()}));
  EXPECT_TRUE(hq_->workingCreatorIds.empty());
  // Home: the last point is the headquarters' creator position, where it rests.
  ASSERT_EQ(drone->Path().count, 4u);
  float node[3];
  hq_->GetCreatorNodePosition(node);
  Fly({drone}, 2.5f, 2.25f + Total(drone->Path()) + 0.5f);
  EXPECT_FALSE(drone->IsFlying());
  EXPECT_EQ(drone->GetWorkBuilding(), hq_->Id());
  EXPECT_FLOAT_EQ(drone->state->floatPosition[0], node[0]);
  EXPECT_FLOAT_EQ(drone->state->floatPosition[2], node[2]);
  EXPECT_EQ(site->workingCreators, 0);
}

// At work the drone leaves when the building is finished, and when it is gone.
TEST_F(BuilderDroneTest, AWorkingDroneLeavesAFinishedOrVanishedBuildingForHome) {
  for (bool vanish : {false, true}) {
    hq_->freeCreators.clear();
    BuildingBase* site = Site(100, 100);
    UnitCreator* drone = Sent(site, 1.0f);
    const float arrived = 1.0f + Total(drone->Path()) + 0.1f;
    Frame(arrived, {drone});
    ASSERT_EQ(drone->GetWorkBuilding(), site->Id());
    if (vanish) {
      site->Destroy(-1.0f);
    } else {
      site->work.buildingState = kBuildingFinished;
    }
    Frame(arrived + 0.25f, {drone});
    EXPECT_FALSE(drone->plasmaOn) << vanish;
    EXPECT_EQ(drone->GetTarget(), hq_->Id()) << vanish;
    EXPECT_EQ(hq_->freeCreators, (std::vector<EntityID>{drone->Id()})) << vanish;
    if (!vanish) {
      EXPECT_EQ(site->workingCreators, 0);
    }
  }
}

TEST_F(BuilderDroneTest, NearTheHeadquartersADroneFlyingHomeKeepsTheDoorOpening) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 1.0f);
  Fly({drone}, 1.0f, 1.0f + Total(drone->Path()) + 0.25f);
  drone->GoHome();
  hq_->doorState = kDoorClosed;
  const float start = drone->pathStart;
  Frame(start + 0.25f, {drone});  // far away still
  EXPECT_EQ(hq_->doorState, kDoorClosed);
  Fly({drone}, start + 0.5f, start + Total(drone->Path()) - 0.1f);
  EXPECT_EQ(hq_->doorState, kDoorOpening);
}

// A game saved with the drone in flight: the loaded drone keeps every value, and once its times
// are rebased to the loaded game's clock it flies on from where it was.
TEST_F(BuilderDroneTest, ADroneSavedInFlightContinuesAfterLoadingWithRebasedTimes) {
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 10.0f);
  drone->SetAssignment(7);
  Frame(12.0f, {drone});
  drone->SetDepartureDelay(2.5f);
  UnitCreator* loaded = Drone();
  SaveAndLoad(drone, loaded);
  EXPECT_EQ(loaded->GetTarget(), site->Id());
  EXPECT_EQ(loaded->GetWorkBuilding(), kNoEntity);
  EXPECT_EQ(loaded->GetAssignment(), 7);
  EXPECT_EQ(loaded->DepartureDelay(), 2.5f);
  EXPECT_FLOAT_EQ(loaded->yaw, drone->yaw);
  EXPECT_FLOAT_EQ(loaded->height, drone->height);
  ASSERT_EQ(loaded->Path().count, drone->Path().count);
  for (uint32_t i = 0; i < drone->Path().count; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(loaded->Path().points[i][k], drone->Path().points[i][k]);
    EXPECT_FLOAT_EQ(loaded->Path().durations[i], drone->Path().durations[i]);
  }
  // Saved at 12; the loaded game's clock reads 112.
  loaded->RebaseTimes(112.0f);
  EXPECT_FLOAT_EQ(loaded->pathStart, drone->pathStart + 100.0f);
  EXPECT_FLOAT_EQ(loaded->lastUpdate, 112.0f);
  Frame(13.0f, {drone});
  Frame(113.0f, {loaded});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(loaded->state->floatPosition[k], drone->state->floatPosition[k], 0.01f);
  EXPECT_TRUE(loaded->IsFlying());
}

// The keys are checked: more than eight points keep the first eight, durations of 0 and below
// are passed at once, ids that name nothing send the drone home at its first update.
TEST_F(BuilderDroneTest, LoadedFlightsAreCheckedAndUnknownBuildingsSendTheDroneHome) {
  UnitCreator* drone = Drone();
  std::string keys = "\tcreator_data 1.0 5.0 80.0 4.0 0x0abcdef0 0x0abcdef1 0x0 0x3 -2.0;\n";
  for (int i = 0; i < 10; ++i) {
    keys += "\tcreator_path " + std::to_string(i * 10) + ".0 100.0 0.0 " + (i % 2 == 0 ? "-3.0" : "0.0") + ";\n";
  }
  CaptureLog();
  LoadKeys(drone, keys);
  EXPECT_NE(Logged().find("creator path point beyond 8 ignored"), std::string::npos);
  EXPECT_FALSE(drone->needsRegistration);
  const CreatorPath& p = drone->Path();
  ASSERT_EQ(p.count, 8u);
  EXPECT_EQ(p.points[7][0], 70.0f);
  for (uint32_t i = 0; i < p.count; ++i) EXPECT_EQ(p.durations[i], 0.0f) << i;
  EXPECT_EQ(drone->DepartureDelay(), 0.0f);
  EXPECT_EQ(drone->GetAssignment(), 3);
  hq_->workingCreatorIds.push_back(drone->Id());
  // The flight ends at once; its target names nothing: home.
  Frame(6.0f, {drone});
  EXPECT_EQ(drone->GetTarget(), hq_->Id());
  EXPECT_EQ(hq_->freeCreators.back(), drone->Id());
  EXPECT_TRUE(std::isfinite(drone->state->floatPosition[0]));

  // Resting at a work building that names nothing: home too. A height beyond the float range
  // is none, and a point beyond it is left out.
  UnitCreator* resting = Drone();
  LoadKeys(resting, "\tcreator_data 9.0 5.0 1e39 4.0 0x0abcdef0 0x0abcdef1 0x0 0x3 0.0;\n"
                    "\tcreator_path 1e39 0.0 0.0 1.0;\n");
  EXPECT_EQ(resting->height, 0.0f);
  EXPECT_FALSE(resting->IsFlying());
  EXPECT_GE(resting->yaw, 0.0f);
  EXPECT_LT(resting->yaw, 6.2832f);
  Frame(7.0f, {resting});
  EXPECT_EQ(resting->GetTarget(), hq_->Id());
}

// With the demo's drone model: the jets run while it flies, the plasma while it works at a site;
// going home stops the plasma, arriving home the jets.
TEST_F(BuilderDroneTest, TheDemoDroneRunsItsJetsInFlightAndItsPlasmaAtWork) {
  const datakit::SampleModel model = datakit::DroneModel("data\\test\\creator");
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), model.files));
  ConstAnim* anim = ConstAnim::get_mission(model.folder.c_str(), model.aniName.c_str());
  ASSERT_NE(anim, nullptr);
  FindUnitTemplate("Creator", false)->stateAnimations.assign(1, anim);
  BuildingBase* site = Site(100, 100);
  UnitCreator* drone = Sent(site, 1.0f);
  ASSERT_EQ(drone->state->model, anim);
  auto running = [drone, anim](const char* node) {
    const int index = anim->find_node(node);
    EXPECT_GE(index, 0) << node;
    return index >= 0 && static_cast<size_t>(index) < drone->state->nodeEmitters.size() &&
           drone->state->nodeEmitters[static_cast<size_t>(index)] >= 0;
  };
  EXPECT_TRUE(running("_jet1") && running("_jet2"));
  EXPECT_FALSE(running("_plasma01") || running("_plasma02"));
  Fly({drone}, 1.0f, 1.0f + Total(drone->Path()) + 0.25f);
  ASSERT_EQ(drone->GetWorkBuilding(), site->Id());
  EXPECT_TRUE(running("_plasma01") && running("_plasma02"));
  drone->GoHome();
  EXPECT_FALSE(running("_plasma01") || running("_plasma02"));
  EXPECT_TRUE(running("_jet1") && running("_jet2"));
  const float start = drone->pathStart;
  Fly({drone}, start + 0.25f, start + Total(drone->Path()) + 0.25f);
  ASSERT_EQ(drone->GetWorkBuilding(), hq_->Id());
  EXPECT_FALSE(running("_jet1") || running("_jet2"));
}

// Without a headquarters of its owner a drone does nothing.
TEST_F(BuilderDroneTest, WithoutAHeadquartersTheDroneStaysWhereItIs) {
  auto* drone = dynamic_cast<UnitCreator*>(EntityWorld::Spawn("Creator", 1, 200, 200));
  ASSERT_NE(drone, nullptr);
  EXPECT_TRUE(drone->needsRegistration);
  BuildingBase* site = Site(100, 100, 1);
  drone->SetTarget(site->Id());
  EXPECT_FALSE(drone->IsFlying());
  EXPECT_EQ(drone->Update(3.0f), -1);
  EXPECT_EQ(site->movingCreators, 0);
}

}  // namespace
}  // namespace kvz::test
