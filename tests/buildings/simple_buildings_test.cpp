// The simple building classes: the building flags their constructors set, which of them may be
// switched off, the pillbox's cargo rule, and the pre-built ones building themselves.
#include <string>

#include "buildings/b_dummy_building.h"
#include "buildings/b_energy_relay_post.h"
#include "buildings/b_erp_military.h"
#include "buildings/b_pillbox.h"
#include "buildings/building_world.h"

namespace kvz::test {
namespace {

class SimpleBuildingsTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    FlatTerrain();
    for (const char* name : {"BDummyBuilding", "BEnergyRelayPost", "BERPMilitary", "BPillbox"}) {
      UnitTemplate* t = EntityWorld::Template(name, name, kCategoryBuilding);
      Footprint(t, 16, 16, 16, 16, 10);
      t->buildCost = TimeCost{10, 20, 30, 40, 0, 3};
    }
    for (int k = 0; k < kResourceCount; ++k) Stocks(0)[k] = 500.0f;
  }
};

struct FlagCase {
  const char* name;
  uint32_t flags;
  bool canSwitchOff;
};

TEST_F(SimpleBuildingsTest, EachClassSetsItsFlagsAndSwitching) {
  const FlagCase cases[] = {
      {"BDummyBuilding", 0u, true},
      {"BEnergyRelayPost", kBuildingNoTubes, false},
      {"BERPMilitary", kBuildingPreBuilt | kBuildingNoTubes, false},
      {"BPillbox", kBuildingPreBuilt | kBuildingNoTubes, false},
  };
  for (const FlagCase& c : cases) {
    BuildingBase* b = Spawn(c.name, 0, 200, 200);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->buildingFlags & (kBuildingPreBuilt | kBuildingNoTubes), c.flags) << c.name;
    EXPECT_EQ(b->CanSwitchOff(), c.canSwitchOff) << c.name;
  }
}

struct CargoCase {
  const char* className;
  int32_t volume;
  bool takes;
};

// Free space 2: infantry of volume 2 goes in, volume 3 does not; a vehicle never does.
TEST_F(SimpleBuildingsTest, APillboxTakesInfantryThatFitsAndNoVehicle) {
  const CargoCase cases[] = {
      {"UnitLightInfantry", 2, true}, {"UnitHeavyInfantry", 1, true}, {"UnitSpy", 2, true},
      {"UnitLightInfantry", 3, false}, {"UnitBuggy", 1, false},       {"UnitNashorn", 2, false},
  };
  BuildingBase* pillbox = Spawn("BPillbox", 0, 200, 200);
  ASSERT_NE(pillbox, nullptr);
  pillbox->state->freeCargoSpace = 2;
  int n = 0;
  for (const CargoCase& c : cases) {
    UnitTemplate* t = EntityWorld::Template("cargo" + std::to_string(n++), c.className, kCategoryUnit);
    t->cargoVolume = c.volume;
    EXPECT_EQ(pillbox->CanLoad(t), c.takes) << c.className << " of volume " << c.volume;
  }
}

// The pillbox and the military relay post build themselves once placed, without drones and
// without paying; the relay post waits for drones.
TEST_F(SimpleBuildingsTest, PreBuiltClassesBuildThemselvesWithoutDronesOrResources) {
  Spawn<BHQEconomyMode>("hq", 0, 400, 400);
  BuildingBase* pillbox = Spawn("BPillbox", 0, 100, 100);
  BuildingBase* erp = Spawn("BERPMilitary", 0, 200, 100);
  BuildingBase* relay = Spawn("BEnergyRelayPost", 0, 300, 100);
  At(1.0f);
  for (BuildingBase* b : {pillbox, erp, relay}) b->OnPlaced(0);
  EXPECT_EQ(pillbox->State(), kBuildingConstructing);
  EXPECT_EQ(erp->State(), kBuildingConstructing);
  EXPECT_EQ(relay->State(), kBuildingPlaced);
  for (float t = 1.5f; t <= 5.0f; t += 0.5f) Frame(t, {pillbox, erp, relay});
  EXPECT_EQ(pillbox->State(), kBuildingFinished);
  EXPECT_EQ(erp->State(), kBuildingFinished);
  EXPECT_EQ(pillbox->workingCreators + erp->workingCreators, 0);
  EXPECT_NE(relay->State(), kBuildingFinished);
  for (int k = 0; k < kResourceCount; ++k) EXPECT_FLOAT_EQ(Stocks(0)[k], 500.0f) << k;
}

}  // namespace
}  // namespace kvz::test
