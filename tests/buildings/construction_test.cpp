// The construction state machine as a table of frames: the start delay, levelling, paying as it
// builds, completion, dismantling with its refunds, the progress reports, the smoke by damage.
#include <gtest/gtest.h>

#include <algorithm>

#include "buildings/building_world.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "economy/tubes_net.h"
#include "entities/entity_table.h"
#include "mission/scripting_services.h"
#include "platform/sys.h"
#include "render/const_mesh.h"
#include "render/cr_context.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "render/transparent_meshes.h"
#include "support/null_services.h"

namespace kvz::test {
namespace {

class ConstructionTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 100000.0f;
  }
  // A site in a state with drones at work, its step counted from `since`.
  BuildingBase* SiteIn(int32_t buildingState, int32_t drones, float since, int x = 200) {
    BuildingBase* b = Site(x, 200);
    b->work.buildingState = buildingState;
    b->workingCreators = drones;
    b->stateTime = b->stepTime = b->rayTime = since;
    return b;
  }
};

TEST_F(ConstructionTest, AFlatSiteWaitsFiveSecondsForItsDroneAndLeavesLevellingInItsFirstFrame) {
  FlatTerrain(60);
  BuildingBase* b = Site();
  ASSERT_EQ(b->roughness, 0u);
  Frame(1.0f, {b});
  EXPECT_EQ(b->State(), kBuildingPlaced);  // no drone yet
  b->workingCreators = 1;
  Frame(2.0f, {b});
  EXPECT_EQ(b->State(), kBuildingStartDelay);
  Frame(7.0f, {b});  // 5.0 s: not yet more than the delay
  EXPECT_EQ(b->State(), kBuildingStartDelay);
  Frame(7.1f, {b});
  EXPECT_EQ(b->State(), kBuildingLevelling);
  Frame(7.2f, {b});
  EXPECT_EQ(b->State(), kBuildingConstructing);
  EXPECT_EQ(b->stateTime, 7.2f);
  EXPECT_EQ(b->stepTime, 7.2f);
  EXPECT_EQ(b->rayTime, 7.2f);
  EXPECT_EQ(b->state->position[1], 60);
  EXPECT_NE(b->buildingFlags & kBuildingGroundLaid, 0u);
}

TEST_F(ConstructionTest, TwoDronesDoubleTheLevellingAndTheConstructionSpeed) {
  Terrain([](int x, int) { return x % 2 == 1 ? 100 : 20; });  // roughness 48 x 40
  for (int drones = 1; drones <= 2; ++drones) {
    BuildingBase* level = SiteIn(kBuildingLevelling, drones, 10.0f);
    Frame(11.0f, {level});
    EXPECT_EQ(level->levelStepsDone, 10u * static_cast<uint32_t>(drones));
    BuildingBase* build = SiteIn(kBuildingConstructing, drones, 10.0f, 320);
    Frame(15.0f, {build});
    EXPECT_FLOAT_EQ(build->progress, 5.0f * static_cast<float>(drones));
  }
}

// F15: the carried rest of a step is time, so every frame rate levels ten steps per second per
// drone.
TEST_F(ConstructionTest, LevellingRunsAtTenStepsPerSecondPerDroneAtThirtyAndAtOneHundredTwentyFramesPerSecond) {
  Terrain([](int x, int) { return x % 2 == 1 ? 100 : 20; });
  for (int drones = 1; drones <= 2; ++drones) {
    BuildingBase* slow = SiteIn(kBuildingLevelling, drones, 10.0f);
    BuildingBase* fast = SiteIn(kBuildingLevelling, drones, 10.0f, 320);
    for (int i = 1; i <= 120; ++i) Frame(10.0f + static_cast<float>(i) / 30.0f, {slow});
    for (int i = 1; i <= 480; ++i) Frame(10.0f + static_cast<float>(i) / 120.0f, {fast});
    EXPECT_NEAR(static_cast<float>(slow->levelStepsDone), 40.0f * static_cast<float>(drones), 1.0f);
    EXPECT_NEAR(static_cast<float>(fast->levelStepsDone), 40.0f * static_cast<float>(drones), 1.0f);
  }
}

TEST_F(ConstructionTest, LevellingMovesEachPointOneUnitAStepTowardsTheMean) {
  Terrain([](int x, int) { return x % 2 == 1 ? 64 : 60; });
  BuildingBase* b = SiteIn(kBuildingLevelling, 1, 0.0f);
  ASSERT_EQ(b->meanHeight, 62u);
  Frame(0.1f, {b});  // one step: the first point (column 21, 64) goes down
  EXPECT_EQ(b->levelStepsDone, 1u);
  EXPECT_EQ(*grid_->get_height_ref(8213, 8213), 63);
  Frame(9.7f, {b});  // 96 steps in all: the ground is level
  EXPECT_EQ(b->State(), kBuildingConstructing);
  for (uint32_t x = 8213; x < 8221; ++x) {
    for (uint32_t z = 8213; z < 8219; ++z) EXPECT_EQ(*grid_->get_height_ref(x, z), 62) << x << " " << z;
  }
  EXPECT_EQ(b->state->position[1], 62);
}

TEST_F(ConstructionTest, StocksForHalfAStepGiveHalfTheProgressAndWarnTheShortResources) {
  FlatTerrain();
  struct Row {
    float water;        // the other stocks cover the step
    float progress;     // after 10 s of 100
    uint8_t warning;    // water warning
  };
  // The step needs 10 water, 20 energy, 30 steel, 40 high-grade steel.
  const Row rows[] = {{100.0f, 10.0f, 0}, {5.0f, 5.0f, 1}, {1.5f, 1.5f, 1}, {1.0f, 1.0f, 2}, {0.0f, 0.0f, 2}};
  for (const Row& row : rows) {
    BuildingBase* b = SiteIn(kBuildingConstructing, 1, 0.0f);
    Stocks(0)[kResourceWater] = row.water;
    Stocks(0)[kResourceEnergy] = 100.0f;
    Stocks(0)[kResourceSteel] = 100.0f;
    Stocks(0)[kResourceHighSteel] = 100.0f;
    Frame(10.0f, {b});
    EXPECT_FLOAT_EQ(b->progress, row.progress) << row.water;
    EXPECT_EQ(b->warnings[kWarningWater], row.warning) << row.water;
    EXPECT_EQ(b->warnings[kWarningEnergy], 0);
    const float r = row.progress / 10.0f;
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceWater], std::max(0.0f, row.water - 10.0f * r)) << row.water;
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceEnergy], 100.0f - 20.0f * r);
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceSteel], 100.0f - 30.0f * r);
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceHighSteel], 100.0f - 40.0f * r);
    b->Destroy(-1.0f);
  }
}

TEST_F(ConstructionTest, ConstructionCompletesAtItsTimeAndReportsTheFinishedBuilding) {
  FlatTerrain();
  BuildingBase* b = SiteIn(kBuildingConstructing, 1, 0.0f);
  Frame(60.0f, {b});
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.6f);  // 600 / 1000
  Frame(130.0f, {b});  // cut to the remaining 40 s
  EXPECT_EQ(b->State(), kBuildingFinished);
  EXPECT_FLOAT_EQ(b->progress, 100.0f);
  EXPECT_FLOAT_EQ(b->reportedProgress, 10.0f);
  // F16: dismantling starts the reported progress again.
  b->Dismantle(0);
  EXPECT_EQ(b->State(), kBuildingDismantleWait);
  EXPECT_EQ(b->constructionTime, 20u);
  Frame(131.0f, {b});
  EXPECT_EQ(b->State(), kBuildingDismantling);
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.0f);
  b->SetReportedProgress(0.5f);
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.5f);
  b->SetReportedProgress(0.25f);
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.5f);
}

TEST_F(ConstructionTest, DismantlingASiteAtFortyPercentRunsAFifthOfTheTimeFromSixtyPercent) {
  FlatTerrain();
  BuildingDestruction_SpeedRatio = 5.0f;
  BuildingBase* b = SiteIn(kBuildingConstructing, 1, 0.0f);
  b->progress = 40.0f;
  At(10.0f);
  b->Dismantle(0);
  EXPECT_EQ(b->State(), kBuildingDismantling);
  EXPECT_EQ(b->constructionTime, 20u);
  EXPECT_FLOAT_EQ(b->progress, 12.0f);
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.6f);
  EXPECT_FALSE(b->state->flags & kStateSelectable);
  Frame(14.0f, {b});
  EXPECT_FLOAT_EQ(b->progress, 16.0f);
  const EntityID id = b->Id();
  Frame(20.0f, {b});
  EXPECT_EQ(GetEntityTable().FindEntity(id), nullptr);  // removed at the end of its time
}

// F2: a construction time below the speed ratio is shortened to one second, not to zero.
TEST_F(ConstructionTest, DismantlingAThreeSecondSiteTakesOneSecond) {
  FlatTerrain();
  site_->buildCost.time = 3;
  BuildingBase* b = SiteIn(kBuildingConstructing, 1, 0.0f);
  ASSERT_EQ(b->constructionTime, 3u);
  b->progress = 1.0f;
  At(5.0f);
  b->Dismantle(0);
  EXPECT_EQ(b->constructionTime, 1u);
  EXPECT_FLOAT_EQ(b->progress, 0.8f);
  EXPECT_FLOAT_EQ(b->reportedProgress, 0.8f);
  const EntityID id = b->Id();
  Frame(5.1f, {b});
  EXPECT_NEAR(b->progress, 0.9f, 1e-5f);
  Frame(5.3f, {b});
  EXPECT_EQ(GetEntityTable().FindEntity(id), nullptr);
}

TEST_F(ConstructionTest, RefundsAreTheAmountTimesTheFractionTimesTheHealthTimesTheirRatios) {
  FlatTerrain();
  struct Row {
    int32_t health;
    int32_t maxHealth;
    float fraction;
  };
  const Row rows[] = {{1000, 1000, 1.0f}, {500, 1000, 0.5f}, {0, 0, 0.0f}};
  for (const Row& row : rows) {
    BuildingBase* b = SiteIn(kBuildingDismantling, 1, 0.0f);
    b->state->health = row.health;
    b->state->maxHealth = row.maxHealth;
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 0.0f;
    Frame(10.0f, {b});  // g = 0.1
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceEnergy], 200.0f * 0.1f * row.fraction * 0.75f);
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceHighSteel], 400.0f * 0.1f * row.fraction * 0.9f);
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceSteel], 300.0f * 0.1f * row.fraction * 0.75f);
    EXPECT_FLOAT_EQ(Stocks(0)[kResourceWater], 100.0f * 0.1f * row.fraction * 0.1f);
    EXPECT_FLOAT_EQ(b->progress, 10.0f);
    b->Destroy(-1.0f);
  }
}

TEST_F(ConstructionTest, CancellingADismantleRequestReturnsToWorkAndAnUnbuiltSiteGoesAtOnce) {
  FlatTerrain();
  BuildingBase* b = SiteIn(kBuildingFinished, 0, 0.0f);
  b->Dismantle(0);
  EXPECT_EQ(b->State(), kBuildingDismantleWait);
  b->Dismantle(1);
  EXPECT_EQ(b->State(), kBuildingFinished);
  BuildingBase* waiting = SiteIn(kBuildingPlaced, 0, 0.0f, 320);
  const EntityID id = waiting->Id();
  waiting->Dismantle(0);
  EXPECT_EQ(GetEntityTable().FindEntity(id), nullptr);
}

TEST_F(ConstructionTest, SmokeNodesFollowTheDamage) {
  FlatTerrain();
  struct Row {
    int32_t health;
    int32_t maxHealth;
    int smoke;
  };
  // floor((1 - h / max) x 4.99); a building without a maximum counts as fully damaged.
  const Row rows[] = {{1000, 1000, 0}, {200, 1000, 3}, {0, 1000, 4}, {500, 1000, 2}, {10, 0, 4}, {1000, 1000, 0}};
  BuildingBase* b = SiteIn(kBuildingFinished, 0, 0.0f);
  for (const Row& row : rows) {
    b->state->health = row.health;
    b->state->maxHealth = row.maxHealth;
    Frame(1.0f, {b});
    EXPECT_EQ(std::count(std::begin(b->smokeOn), std::end(b->smokeOn), true), row.smoke) << row.health;
  }
}

// F1: a template without a footprint shape gets no debris and no division by zero.
TEST_F(ConstructionTest, ADestroyedBuildingWithoutAFootprintShapeMakesNoDebris) {
  FlatTerrain();
  UnitTemplate* bare = EntityWorld::Template("shed", "BDummyBuilding", kCategoryBuilding);
  (void)bare;
  EntityWorld::Template("Explo_build_01", "Explosion", kCategoryObject);
  EntityWorld::Template("Explo_build_02", "Explosion", kCategoryObject);
  EntityWorld::Template("Explo_build_03", "Explosion", kCategoryObject);
  BuildingBase* shed = Spawn("shed", 0, 100, 100);
  BuildingBase* plant = Spawn("plant", 0, 300, 300);
  At(1.0f);
  shed->Destroy(2.0f);
  plant->Destroy(2.0f);
  const size_t before = GetEntityTable().RegisteredCount();
  Frame(1.5f, {shed});
  EXPECT_EQ(GetEntityTable().RegisteredCount(), before);
  Frame(1.5f, {plant});
  EXPECT_EQ(GetEntityTable().RegisteredCount(), before + 1);  // one explosion in the footprint
  // The building sinks by its footprint height times the square of the destruction's fraction.
  EXPECT_FLOAT_EQ(plant->state->floatPosition[1], plant->destructionHeight - 20.0f * 0.0625f);
}

// What the buildings tell their owner's real economy (its tubes net and building counts, its
// plan, its items net) and the mission events.
class RecordingScripting : public test::NullScripting {
 public:
  void OnObjectCreated(Entity* entity) override { created.push_back(entity); }
  std::vector<Entity*> created;
};

class BuildingReportsTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 100000.0f;
    site_->flags |= kTemplateTubesNet;
    InstallScripting(&scripting_);
    FlatTerrain();
    plans_[0] = &Load(0);
    plans_[1] = &Load(1);
  }
  void TearDown() override {
    InstallScripting(nullptr);
    EconomyTest::TearDown();
  }
  // A site under construction with one drone at work.
  BuildingBase* Constructing(int x) {
    BuildingBase* b = Site(x, 200);
    b->work.buildingState = kBuildingConstructing;
    b->workingCreators = 1;
    b->stateTime = b->stepTime = b->rayTime = 0.0f;
    return b;
  }
  static int PowerPlants(int player) { return EconomyOf(player).counters[kCountPowerPlants]; }
  // Whether the player's tubes net has the building's rectangle of tube cells.
  static bool InTubesNet(int player, const Entity* building) {
    for (const TubeBuildingRect* r = EconomyOf(player).tubesNet->rects; r != nullptr; r = r->next) {
      if (r->building == building) return true;
    }
    return false;
  }
  bool PlantDone(int player) const { return EconomyOf(player).itemsNet->is_done(site_, kItemBuilding); }

  ScriptedPlan* plans_[2] = {};
  RecordingScripting scripting_;
};

TEST_F(BuildingReportsTest, APlacedSiteIsToldToItsOwnersEconomy) {
  BuildingBase* b = Site(200, 200, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(InTubesNet(1, b));
  EXPECT_FALSE(InTubesNet(0, b));
  EXPECT_TRUE(scripting_.created.empty());  // a site is no new object yet
  EXPECT_FALSE(PlantDone(1));
  EXPECT_TRUE(plans_[1]->added.empty());
}

TEST_F(BuildingReportsTest, CompletionFiresTheObjectEventAndWithAHeadquartersTellsTheEconomyAndTheItemsNet) {
  struct Case {
    bool withHQ;
    int x;
  };
  for (const Case& c : {Case{false, 100}, Case{true, 300}}) {
    SCOPED_TRACE(c.withHQ);
    scripting_.created.clear();
    if (c.withHQ) Spawn("hq", 0, 400, 400);
    BuildingBase* b = Constructing(c.x);
    const int placed = PowerPlants(0);
    Frame(99.0f, {b});
    EXPECT_TRUE(scripting_.created.empty());
    Frame(100.0f, {b});
    ASSERT_EQ(b->State(), kBuildingFinished);
    EXPECT_EQ(scripting_.created, std::vector<Entity*>{b});
    // Completion counts the building a second time, hands it to the plan and marks its
    // template as had (kind 2); without a headquarters none of it.
    EXPECT_EQ(PowerPlants(0), placed + (c.withHQ ? 1 : 0));
    EXPECT_EQ(plans_[0]->added, c.withHQ ? std::vector<Entity*>{b} : std::vector<Entity*>{});
    EXPECT_EQ(PlantDone(0), c.withHQ);
    EXPECT_FALSE(PlantDone(1));
  }
}

TEST_F(BuildingReportsTest, AFinishedMapBuildingTellsTheItemsNetOnceAtItsFirstWorkingFrame) {
  BuildingBase* b = Spawn("plant", 1, 200, 200);
  ASSERT_EQ(b->State(), kBuildingFinished);
  EXPECT_FALSE(PlantDone(1));
  Frame(1.0f, {b});
  EXPECT_TRUE(PlantDone(1));
  EXPECT_FALSE(PlantDone(0));
  // Taken back, the mark stays off: the building told the items net once only.
  EconomyOf(1).itemsNet->set_done_by_template(site_, kItemBuilding, 0);
  Frame(2.0f, {b});
  EXPECT_FALSE(PlantDone(1));
  EXPECT_NE(b->buildingFlags & kBuildingReported, 0u);
  // Never placed as a site nor completed.
  EXPECT_FALSE(InTubesNet(1, b));
  EXPECT_EQ(PowerPlants(1), 0);
  EXPECT_TRUE(plans_[1]->added.empty());
  EXPECT_TRUE(scripting_.created.empty());
}

// The construction overlay by state: the levelling site shows the overlay only, a site under
// construction or being dismantled its model and the overlay (a pre-built one no overlay), the
// others none. One blended record per node with a mesh (the empty root adds none), textured
// "field1" over the shared grey material, shifted by the building's two offsets, which are
// renewed once 0.1 s have passed since the last renewal. Beyond the fade distance nothing.
TEST_F(ConstructionTest, TheOverlayQueuesOneRecordPerMeshNodeInTheStatesThatShowIt) {
  FlatTerrain();
  datakit::ModelBuilder builder(1);
  const MeshMaterial grey = datakit::SimpleMaterial("wall");
  const int root = builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  builder.AddMesh("left", root, datakit::BoxMesh(Vector3(-8, 0, -8), Vector3(0, 8, 8), grey),
                  datakit::TranslationMatrix(0, 0, 0));
  builder.AddMesh("right", root, datakit::BoxMesh(Vector3(0, 0, -8), Vector3(8, 8, 8), grey),
                  datakit::TranslationMatrix(0, 0, 0));
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files("data\\test\\site", "site.ani")));
  ConstAnim* model = ConstAnim::get_mission("data\\test\\site", "site.ani");
  ASSERT_NE(model, nullptr);
  BuildingBase* b = Site(200, 200);
  b->state->model = model;
  crInitFogTable(1.0f);
  crSetFogEnd(2000.0f);
  Cr().eye = Vector3(200.0f, 150.0f, 100.0f);

  struct Row {
    int32_t state;
    bool preBuilt;
    int records;
  };
  const Row rows[] = {{kBuildingStartDelay, false, 0},  {kBuildingLevelling, false, 2},
                      {kBuildingConstructing, false, 2}, {kBuildingConstructing, true, 0},
                      {kBuildingFinished, false, 0},     {kBuildingDismantleWait, false, 0},
                      {kBuildingDismantling, false, 2}};
  At(0.05f);
  for (const Row& row : rows) {
    ResetBillboards();
    b->work.buildingState = row.state;
    b->buildingFlags = row.preBuilt ? kBuildingPreBuilt : 0u;
    b->Draw();
    EXPECT_EQ(BillboardCount(), row.records) << row.state << " " << row.preBuilt;
  }
  // Not yet 0.1 s: the offsets are still the constructor's.
  ResetBillboards();
  b->work.buildingState = kBuildingLevelling;
  b->buildingFlags = 0;
  b->Draw();
  ASSERT_EQ(BillboardCount(), 2);
  EXPECT_EQ(BillboardRecords()[0].textureMatrix.m[3][0], 0.0f);
  // Renewed from the generator: seeded with 1 it gives 41, then 18467.
  platform::SRand(1);
  At(0.15f);
  ResetBillboards();
  b->Draw();
  EXPECT_FLOAT_EQ(b->overlayTime, 0.1f);
  ASSERT_EQ(BillboardCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const Billboard& r = BillboardRecords()[i];
    EXPECT_FLOAT_EQ(r.textureMatrix.m[3][0], 41.0f / 32767.0f);
    EXPECT_FLOAT_EQ(r.textureMatrix.m[3][1], 18467.0f / 32767.0f);
    ASSERT_NE(r.material, nullptr);
    EXPECT_EQ(r.material->diffuse, 0xFF808080u);
    EXPECT_FALSE(r.material->is_opaque());
    EXPECT_EQ(r.texture, b->overlayTexture);
    EXPECT_NE(r.flags & kBillboardTextureOffset, 0u);
    EXPECT_GT(r.Alpha(), 0u);
  }
  EXPECT_NE(BillboardRecords()[0].mesh, BillboardRecords()[1].mesh);
  // Seen from beyond the fade distance.
  Cr().eye = Vector3(200.0f, 150.0f, 5000.0f);
  ResetBillboards();
  b->Draw();
  EXPECT_EQ(BillboardCount(), 0);
}

}  // namespace
}  // namespace kvz::test
