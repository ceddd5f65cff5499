// The resource production buildings' work steps and the production slowdown.
#include <numbers>
#include <string>
#include <vector>

#include "buildings/b_aldinium_mine.h"
#include "buildings/b_high_steel_works.h"
#include "buildings/b_iron_ore_mine.h"
#include "buildings/b_power_plant.h"
#include "buildings/b_solar_power_plant.h"
#include "buildings/b_steel_works.h"
#include "buildings/b_windmill.h"
#include "buildings/deposit_tile.h"
#include "economy/economy_world.h"
#include "platform/sys.h"
#include "render/env_light.h"
#include "support/recording_panel.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz::test {
namespace {

// World (96, 96) lies on tile (1, 1) of the cluster.
constexpr int kMineX = 96;
constexpr int kMineZ = 96;

// Fixture for the building tests. It starts player 0 with empty stocks, so a stock read after one
// work step is what that step booked, apart from what a test put there itself. A test lays its
// terrain first, then gets a building from Working and steps it by hand with Work or Update.
class ProductionTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    // The template name doubles as the class name here, so the tests can ask Working for a
    // building by its class. The names "mine" and "works", which some tests also use, are not set
    // up in this loop.
    for (const char* name : {"BAldiniumMine", "BSteelWorks", "BSpecialSteelWorks", "BPowerPlant",
                             "BPumpingStation", "BSolarPowerPlant", "BWindmill", "BTidalPowerPlant"}) {
      Footprint(EntityWorld::Template(name, name, kCategoryBuilding), 16, 16, 16, 16, 10);
    }
    PlayerRecord& r = Record(0);
    for (int k = 0; k < kResourceCount; ++k) {
      r.stocks[k] = 0.0f;
      // Far above the amounts the tests book, so a full store cuts nothing off unless a test fills
      // it on purpose.
      r.capacities[k] = 10000.0f;
      r.productionRates[k] = 0.0f;
    }
  }
  // Takes the place of FlatTerrain where a test needs a deposit. The ground is level at 60 and
  // only tile (1, 1) gets iron and aldinium, the tile under the default place (kMineX, kMineZ).
  void DepositTerrain(float iron, float aldinium) {
    Isle(0, "isle0");
    datakit::ClusterBuilder b;
    b.Heights([](int, int) { return 60; }).TileNames({"grass", "rock"}).AllCells(datakit::CellWord(0));
    b.DepositAmounts(1, 1, iron, aldinium);
    Cluster("isle0", 128, 128, b);
    Build();
  }
  // A finished building joined to the headquarters and the energy net, its last work a second
  // before `now`.
  BuildingBase* Working(const char* name, int x = kMineX, int z = kMineZ) {
    BuildingBase* b = Finished(name, 0, x, z);
    b->state->tubesLink = 1;
    b->state->energyLink = 1;
    b->state->workState = 1;
    // Together with the usual Work(11.0f) this makes a step of exactly one second, so the amounts
    // expected after it are also rates per second.
    b->GetBuildingWork()->lastWorkTime = 10.0f;
    return b;
  }
  static float Stock(ResourceKind k) { return Record(0).stocks[k]; }
};

// One mine step: the deposit before it, then what the stock gains, what the tile keeps, the
// warning level and the work state expected afterwards.
struct MineCase {
  const char* name;
  int level;
  float deposit;
  ResourceKind stock;
  float added;
  float left;
  uint8_t warning;
  uint8_t switchAfter;
};

// In one second a mine takes up to 10 from its tile and books a share set by its upgrade level: 10
// % at level 0 (1000 leaves 990, adds 1) and 90 % at level 3 (adds 9). With only 3 left it takes
// those 3 and books 0.3. An empty tile still yields 0.1 for the step and raises warning 2.
TEST_F(ProductionTest, MinesTakeFromTheirTileAndBookByTheirEfficiency) {
  const MineCase cases[] = {
      {"mine", 0, 1000.0f, kResourceIron, 1.0f, 990.0f, 0, 1},
      {"mine", 3, 1000.0f, kResourceIron, 9.0f, 990.0f, 0, 1},
      {"mine", 0, 3.0f, kResourceIron, 0.3f, 0.0f, 0, 1},
      {"mine", 0, 0.0f, kResourceIron, 0.1f, 0.0f, 2, 0},  // empty place: once, then off
      {"BAldiniumMine", 0, 1000.0f, kResourceAldinium, 1.0f, 990.0f, 0, 1},
      {"BAldiniumMine", 0, 0.0f, kResourceAldinium, 0.1f, 0.0f, 2, 1},  // keeps working
  };
  DepositTerrain(0.0f, 0.0f);
  for (const MineCase& c : cases) {
    // Every case adds another mine on the same tile, but only the new one is stepped, so the
    // earlier ones do not draw on the deposit.
    BuildingBase* mine = Working(c.name);
    mine->state->upgradeLevel = c.level;
    // Without the switching by stock levels, which would switch an emptied mine on again.
    mine->state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
    // A view of the tile the mine stands on: the deposit set through it is what the step takes
    // from, and reading it afterwards gives the remainder.
    DepositTile tile = DepositTile::Under(mine);
    ASSERT_NE(tile.cluster, nullptr);
    const bool iron = c.stock == kResourceIron;
    iron ? tile.SetIron(c.deposit) : tile.SetAldinium(c.deposit);
    // The cases share one player record, so the gain of the previous case has to be cleared first.
    Record(0).stocks[c.stock] = 0.0f;
    mine->Work(11.0f);
    EXPECT_NEAR(Stock(c.stock), c.added, 1e-4) << c.name << " " << c.deposit;
    EXPECT_NEAR(iron ? tile.Iron() : tile.Aldinium(), c.left, 1e-3) << c.name << " " << c.deposit;
    EXPECT_EQ(mine->warnings[iron ? kWarningIron : kWarningAldinium], c.warning) << c.name << " " << c.deposit;
    EXPECT_EQ(mine->state->workState, c.switchAfter) << c.name << " " << c.deposit;
  }
}

// The 0.25 iron covers a quarter of the step. All of it is used, 2.5 steel is made, and the unused
// three quarters of the received energy and water go to the player's stocks: 8 x 0.75 = 6 and 4 x
// 0.75 = 3.
TEST_F(ProductionTest, ASteelWorksShortOfIronUsesWhatIsThereAndGivesBackTheRest) {
  FlatTerrain();
  BuildingBase* works = Working("BSteelWorks");
  Record(0).stocks[kResourceIron] = 0.25f;
  // This sets what the building has received, not the player's stock. The energy and water stocks
  // start at 0, so what they hold at the end is purely what was given back.
  Output(works, kEnergyReceivedWord, 8.0f);
  Output(works, kWaterReceivedWord, 4.0f);
  works->Work(11.0f);
  EXPECT_FLOAT_EQ(Stock(kResourceIron), 0.0f);
  EXPECT_FLOAT_EQ(Stock(kResourceSteel), 2.5f);
  EXPECT_FLOAT_EQ(Stock(kResourceEnergy), 6.0f);  // 75 % of what it received
  EXPECT_FLOAT_EQ(Stock(kResourceWater), 3.0f);
  EXPECT_EQ(works->warnings[kWarningIron], 1);
}

TEST_F(ProductionTest, APowerPlantWithAFullStoreStillBurnsForWhatItGives) {
  FlatTerrain();
  BuildingBase* plant = Working("BPowerPlant");
  Record(0).stocks[kResourceAldinium] = 10.0f;
  // With the store at its capacity no energy can be added, yet the plant must still report an
  // output of 2 and pay 0.2 aldinium for it.
  Record(0).stocks[kResourceEnergy] = Record(0).capacities[kResourceEnergy];
  plant->Work(11.0f);
  EXPECT_FLOAT_EQ(BuildingValue(plant, kOutputEnergy), 2.0f);
  EXPECT_FLOAT_EQ(Stock(kResourceAldinium), 9.8f);
}

struct SolarCase {
  float temperature;
  float perSecond;
};

// The output depends on the distance from mild weather: 35 and -5 degrees both lie 20 away from 15
// and give the same 16 per second, while 15 itself gives 10.
TEST_F(ProductionTest, TheSolarPlantFollowsTheTemperatureOnASunnyDay) {
  FlatTerrain();
  GameStateStruct& game = GetGameState();
  game.isDay = true;
  game.weatherType = 0;
  for (const SolarCase& c : {SolarCase{35.0f, 16.0f}, SolarCase{-5.0f, 16.0f}, SolarCase{15.0f, 10.0f}}) {
    game.temperature = c.temperature;
    // A new plant for each temperature, because its last work time is 10 again and the step to 11
    // is one second long.
    BuildingBase* solar = Working("BSolarPowerPlant");
    solar->state->tubesLink = 0;  // it needs no tubes
    solar->Work(11.0f);
    EXPECT_NEAR(BuildingValue(solar, kOutputEnergy), c.perSecond, 1e-4) << c.temperature;
  }
  // The temperature is still the 15 degrees of the last case, which gave 10 by day, so the zero
  // below comes from the night.
  game.isDay = false;
  BuildingBase* night = Working("BSolarPowerPlant");
  night->Work(11.0f);
  EXPECT_FLOAT_EQ(BuildingValue(night, kOutputEnergy), 0.0f);
}

TEST_F(ProductionTest, AWindmillInWindFiveSettlesAtRotorSpeedFourAndFiveEnergyPerSecond) {
  FlatTerrain();
  GameStateStruct& game = GetGameState();
  WeatherScheduleEntry wind;
  wind.windStrength = 5.0f;
  wind.windDirection = 1.0f;
  game.weatherSchedule = {wind};
  // The count is kept apart from the vector and has to match its single entry.
  game.scheduleCount = 1;
  auto* mill = dynamic_cast<BWindmill*>(Working("BWindmill"));
  ASSERT_NE(mill, nullptr);
  mill->rotorNode = 0;  // the rotor turns; its model is not needed here
  mill->state->flags |= kStateAnimates;
  float t = 1.0f;
  // About 4000 updates of 0.1 s give the rotor time to settle, whatever random speed it started
  // with.
  for (; t < 400.0f; t += 0.1f) mill->Update(t);
  EXPECT_FLOAT_EQ(mill->rotorSpeed, 4.0f);
  // Working left the last work at 10 s, but the clock now stands near 400. Without this line the
  // step would span some 390 seconds instead of one.
  mill->GetBuildingWork()->lastWorkTime = t - 1.0f;
  mill->Work(t);
  EXPECT_NEAR(BuildingValue(mill, kOutputEnergy), 5.0f, 1e-3);
}

TEST_F(ProductionTest, AWindmillWithoutASpeedRangeMakesNoEnergy) {
  FlatTerrain();
  const float saveMax = Windmill_MaxSpeed;
  // The range has to be closed before the mill is made, since energyPerSpeed is fixed while
  // Working runs. The old maximum is put back right after that, ahead of the ASSERT, so a failed
  // cast cannot leave the changed global to later tests.
  Windmill_MaxSpeed = Windmill_MinSpeed;
  auto* mill = dynamic_cast<BWindmill*>(Working("BWindmill"));
  Windmill_MaxSpeed = saveMax;
  ASSERT_NE(mill, nullptr);
  EXPECT_EQ(mill->energyPerSpeed, 0.0f);
  mill->Work(11.0f);
  EXPECT_EQ(BuildingValue(mill, kOutputEnergy), 0.0f);
}

// The rotor's first speed and the head's first angle come from the program's one generator, so
// a seeded game starts its windmills alike.
TEST_F(ProductionTest, AWindmillStartsFromTheProgramsGenerator) {
  FlatTerrain();
  platform::SRand(77);
  auto* first = dynamic_cast<BWindmill*>(Working("BWindmill"));
  // Seeding again restarts the sequence. Without it the second mill would draw the numbers that
  // follow those of the first.
  platform::SRand(77);
  auto* second = dynamic_cast<BWindmill*>(Working("BWindmill", kMineX + 64, kMineZ));
  platform::SRand(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->rotorSpeed, second->rotorSpeed);
  EXPECT_EQ(first->headAngle, second->headAngle);
  // The first speed lies in the half-open range from pi to pi + 2.
  EXPECT_GE(first->rotorSpeed, std::numbers::pi_v<float>);
  EXPECT_LT(first->rotorSpeed, std::numbers::pi_v<float> + 2.0f);
}

TEST_F(ProductionTest, TheWorksFindTheirFireAndSmokeNodes) {
  FlatTerrain();
  auto* works = dynamic_cast<BSteelWorks*>(Working("BSteelWorks"));
  ASSERT_NE(works, nullptr);
  works->state->model = Model("data\\test\\works", "works", {"root", "fire02", "smoke"});
  works->BindModelNodes();
  // The slot stands for the node's role and the value is its index in the model, -1 when the model
  // lacks it. Here "fire02" is node 1 and goes to slot 1, and "smoke" is node 2 and goes to slot
  // 2.
  EXPECT_EQ(std::vector<int32_t>(works->fireNodes, works->fireNodes + 4), (std::vector<int32_t>{-1, 1, 2, -1}));
  auto* special = dynamic_cast<BSpecialSteelWorks*>(Working("BSpecialSteelWorks"));
  ASSERT_NE(special, nullptr);
  special->state->model = Model("data\\test\\special", "special", {"root", "smoke05", "smoke01"});
  special->BindModelNodes();
  // The slot is the number in the node's name, not its order in the model: "smoke05" is node 1 and
  // lands in slot 5, "smoke01" is node 2 and lands in slot 1.
  EXPECT_EQ(std::vector<int32_t>(special->smokeNodes, special->smokeNodes + 6),
            (std::vector<int32_t>{-1, 2, -1, -1, -1, 1}));
  // Without a model no node is found.
  special->state->model = nullptr;
  // Binding again must also clear what an earlier model left: slot 1 held node 2 until now.
  special->BindModelNodes();
  EXPECT_EQ(special->smokeNodes[1], -1);
}

// perSecond is a factor that the test multiplies by TidalPowerPlant_EnergyPerSecond, so the cases
// stay valid when that constant is tuned.
struct TideCase {
  float tidalPower;
  float amplitude;
  float perSecond;
};

// The factor is the tidal power times the sum of both wave amplitudes: 1.0 x (2 + 1) = 3 and 0.2 x
// (2 + 1) = 0.6. A calm sea gives 0 whatever the tide.
TEST_F(ProductionTest, TheTidalPlantFollowsTheTideAndTheWaves) {
  FlatTerrain();
  Grid* grid = RunningWorldGrid();
  ASSERT_NE(grid, nullptr);
  EnvironmentLight& light = GetEnvironmentLight();
  const float savedTide = light.moonBrightness;
  // The second amplitude is half the first, as the weather sets them.
  for (const TideCase& c : {TideCase{1.0f, 2.0f, 3.0f}, TideCase{0.2f, 2.0f, 0.6f}, TideCase{0.5f, 0.0f, 0.0f}}) {
    // The plant reads the strength of the tide from the moon's brightness in the shared light,
    // which is why the old value is saved above and restored at the end.
    light.moonBrightness = c.tidalPower;
    grid->wave_params().amplitude[0] = c.amplitude;
    grid->wave_params().amplitude[1] = c.amplitude / 2.0f;
    BuildingBase* plant = Working("BTidalPowerPlant");
    plant->state->tubesLink = 0;  // it needs neither tubes nor the energy net
    plant->state->energyLink = 0;
    plant->Work(11.0f);
    EXPECT_NEAR(BuildingValue(plant, kOutputEnergy), c.perSecond * TidalPowerPlant_EnergyPerSecond, 1e-4)
        << c.tidalPower << " " << c.amplitude;
    EXPECT_FALSE(plant->CanSwitchOff());
  }
  light.moonBrightness = savedTide;
}

TEST_F(ProductionTest, ASlowdownOfTwoAndAHalfGivesFortyPercent) {
  FlatTerrain();
  UnitTemplate* pump = EntityWorld::Template("BPumpingStation", "BPumpingStation", kCategoryBuilding);
  // A need of 1 per second over a work time of 1 s makes the energy received equal to the supply
  // ratio r.
  pump->resourceConsumption[0] = 1.0f;
  BuildingBase* station = Working("BPumpingStation");
  WorkTime(station, 1.0f);
  // 1 + 9 x (0.98 - r) / 0.88 = 2.5
  Output(station, kEnergyReceivedWord, 0.98f - 1.5f * 0.88f / 9.0f);
  // The ratio set above is about 0.833. Work divides the output by the slowdown, and 1 / 2.5 = 0.4
  // of the full water rate remains.
  EXPECT_NEAR(station->GetProductionSlowdown(), 2.5f, 1e-4);
  station->Work(11.0f);
  EXPECT_NEAR(BuildingValue(station, kOutputWater), 0.4f * PumpingStation_WaterPerSecond, 1e-3);
}

TEST_F(ProductionTest, WeatherPlantsIgnoreTheSlowdownAndTheConnections) {
  FlatTerrain();
  GameStateStruct& game = GetGameState();
  game.isDay = true;
  game.weatherType = 0;
  game.temperature = 15.0f;
  UnitTemplate* solarTemplate = EntityWorld::Template("BSolarPowerPlant", "BSolarPowerPlant", kCategoryBuilding);
  solarTemplate->resourceConsumption[0] = 5.0f;  // a need nothing delivers
  BuildingBase* solar = Working("BSolarPowerPlant");
  solar->state->tubesLink = 0;
  solar->state->energyLink = 0;
  WorkTime(solar, 1.0f);
  // A slowdown of 0 means standstill, not full speed. It is asserted first to show that the plant
  // would give nothing if it obeyed it; it still gives the 10 per second of a 15 degree day.
  ASSERT_EQ(solar->GetProductionSlowdown(), 0.0f);
  solar->Work(11.0f);
  EXPECT_FLOAT_EQ(BuildingValue(solar, kOutputEnergy), 10.0f);
}

struct SlowdownCase {
  float energyRatio;
  float waterRatio;
  float slowdown;
  uint8_t energyWarning;
  uint8_t waterWarning;
};

// For energy the factor is 1 + 9 x (0.98 - r) / 0.88: 1 down to r = 0.98, 5.5 at 0.54 and 10 at
// 0.1. At 0.05 it drops to 0, a standstill. Warning 1 marks a slowed building and 2 a stopped one.
TEST_F(ProductionTest, TheSlowdownFollowsTheSupplyRatios) {
  FlatTerrain();
  consumer_->resourceConsumption[0] = 2.0f;
  consumer_->resourceConsumption[1] = 4.0f;
  const SlowdownCase cases[] = {
      {1.0f, 1.0f, 1.0f, 0, 0},   {0.98f, 1.0f, 1.0f, 0, 0},  {0.54f, 1.0f, 5.5f, 1, 0},
      {0.1f, 1.0f, 10.0f, 1, 0},  {0.05f, 1.0f, 0.0f, 2, 0},  {1.0f, 0.05f, 0.0f, 0, 2},
      // Both short: the larger factor (energy 5.5, water 1 + 7 x 0.44 / 0.88 = 4.5).
      {0.54f, 0.54f, 5.5f, 1, 1},
  };
  for (const SlowdownCase& c : cases) {
    BuildingBase* b = Working("works");
    WorkTime(b, 0.5f);
    // What is received is compared with the need over the work time, here 2 x 0.5 = 1 energy and 4
    // x 0.5 = 2 water. A ratio of 0.54 therefore means 0.54 energy or 1.08 water.
    Output(b, kEnergyReceivedWord, c.energyRatio * 2.0f * 0.5f);
    Output(b, kWaterReceivedWord, c.waterRatio * 4.0f * 0.5f);
    // This call comes before the warning checks because it also sets the warnings of the building.
    EXPECT_NEAR(b->GetProductionSlowdown(), c.slowdown, 1e-4) << c.energyRatio << " " << c.waterRatio;
    EXPECT_EQ(b->warnings[kWarningEnergy], c.energyWarning) << c.energyRatio;
    EXPECT_EQ(b->warnings[kWarningWater], c.waterWarning) << c.waterRatio;
  }
  BuildingBase* off = Working("works");
  off->state->workState = 0;
  EXPECT_EQ(off->GetProductionSlowdown(), 0.0f);
}

}  // namespace
}  // namespace kvz::test

namespace kvz::test {
namespace {

// Counts the rays of kind 7 in the whole grid rather than the plant's handles, so a beam the plant
// had lost track of would still be noticed.
int PowerBeams() {
  int n = 0;
  for (const GridRay* r = RunningWorldGrid()->ray_list(); r != nullptr; r = r->next) n += r->kind == 7;
  return n;
}

// The four beams stand while the plant is switched on and joined to the headquarters; its
// destruction removes them once, and releasing its model afterwards removes nothing more.
TEST_F(ProductionTest, APowerPlantsFourBeamsFollowItsSwitchAndLinkAndGoOnceWhenDestroyed) {
  FlatTerrain();
  auto* plant = dynamic_cast<BPowerPlant*>(Working("BPowerPlant"));
  ASSERT_NE(plant, nullptr);
  plant->state->model = Model("data\\test\\plant", "plant",
                              {"root", "beam_center", "beam_00", "beam_01", "beam_02", "beam_03"});
  // Looks up the nodes by name, so the model has to be set first. The indices follow the order of
  // the list above: "root" is 0, "beam_center" 1 and the four outer nodes 2 to 5.
  plant->BindModelNodes();
  EXPECT_EQ(plant->beamCenterNode, 1);
  EXPECT_EQ(std::vector<int32_t>(plant->beamNodes, plant->beamNodes + 4), (std::vector<int32_t>{2, 3, 4, 5}));
  plant->Update(11.0f);
  EXPECT_EQ(PowerBeams(), 4);
  for (const RayHandle& beam : plant->beams) {
    const GridRay* ray = RunningWorldGrid()->get_ray(beam);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->start.node, 1);
    EXPECT_EQ(ray->start.entity, plant->Id());
  }
  plant->Update(11.1f);
  EXPECT_EQ(PowerBeams(), 4) << "made once";
  plant->state->tubesLink = 0;
  plant->Update(11.2f);
  EXPECT_EQ(PowerBeams(), 0) << "the link broke";
  plant->state->tubesLink = 1;
  plant->Update(11.3f);
  EXPECT_EQ(PowerBeams(), 4) << "the link is back";
  plant->state->workState = 0;
  plant->Update(11.4f);
  EXPECT_EQ(PowerBeams(), 0) << "switched off";
  plant->state->workState = 1;
  // Brings the beams back after the switch-off, so that Destroy has four to remove.
  plant->Update(11.5f);
  // A copy, because the plant's own handle is cleared by the destruction. Looking up the old
  // handle afterwards must find no ray.
  const RayHandle first = plant->beams[0];
  plant->Destroy(2.0f);
  EXPECT_EQ(PowerBeams(), 0);
  EXPECT_EQ(plant->beamsOn, 0);
  EXPECT_EQ(RunningWorldGrid()->get_ray(first), nullptr);
  plant->ReleaseModelEffects();
  EXPECT_EQ(PowerBeams(), 0);
  EXPECT_FALSE(plant->beams[0]) << "nothing is left to remove twice";
}

struct TiltCase {
  float dayFraction;
  float tilt;
};

// p = 1 at noon (the panel tilted 35 degrees and shifted -1.8), 0.5 at 0.375 and 0.625 of the day,
// and 0 up to a quarter and from three quarters on.
TEST_F(ProductionTest, TheSolarPanelTiltsByTheTimeOfDay) {
  const TiltCase cases[] = {{0.5f, 1.0f},  {0.375f, 0.5f}, {0.625f, 0.5f}, {0.0f, 0.0f},
                            {0.25f, 0.0f}, {0.2f, 0.0f},   {0.75f, 0.0f},  {0.9f, 0.0f}};
  for (const TiltCase& c : cases) {
    // With a day of 1200 s the fraction 0.375 is second 450. The tilt rises in a straight line
    // from 0 at second 300 to 1 at 600 and falls back to 0 at 900.
    EXPECT_FLOAT_EQ(SolarPanelTilt(c.dayFraction * 1200.0f, 1200.0f), c.tilt) << c.dayFraction;
  }
  EXPECT_FLOAT_EQ(SolarPanelTilt(600.0f, 0.0f), 0.0f) << "a day without length";
}

// The panel turns at most every 4 s of game time, the first time once the game time exceeds 4 s.
TEST_F(ProductionTest, TheSolarPanelTurnsEveryFourSeconds) {
  FlatTerrain();
  auto* plant = dynamic_cast<BSolarPowerPlant*>(Working("BSolarPowerPlant"));
  ASSERT_NE(plant, nullptr);
  // At 3.0 no more than 4 s have passed since 0, so nothing turns. 4.5 turns the panel, 6.0 is
  // only 1.5 s later and keeps 4.5, and 8.6 is 4.1 s later and turns it again.
  const float times[] = {3.0f, 4.5f, 6.0f, 8.6f};
  const float turns[] = {0.0f, 4.5f, 4.5f, 8.6f};
  for (size_t i = 0; i < 4; ++i) {
    plant->Update(times[i]);
    EXPECT_FLOAT_EQ(plant->lastPanelTurn, turns[i]) << times[i];
  }
}

// A switched-off mine shows the deposit its tile holds now; its owner's tooltip ends with it.
TEST_F(ProductionTest, AMineThatDoesNotWorkShowsItsTilesDeposit) {
  // The fraction .9 shows that the displayed deposit is cut off, not rounded: 1234, not 1235.
  DepositTerrain(1234.9f, 77.0f);
  FindUnitTemplate("mine", false)->nameKey = "bl_mine";
  FindUnitTemplate("BAldiniumMine", false)->nameKey = "bl_amine";
  auto* iron = dynamic_cast<BIronOreMine*>(Working("mine"));
  auto* aldinium = dynamic_cast<BAldiniumMine*>(Working("BAldiniumMine"));
  ASSERT_NE(iron, nullptr);
  ASSERT_NE(aldinium, nullptr);
  iron->Update(11.0f);
  EXPECT_EQ(iron->shownDeposit, 0) << "a working mine keeps the value of its last step";
  // The two mines stop in different ways, one by its switch and one by losing its link to the
  // headquarters. Either makes Update read the tile.
  iron->state->workState = 0;
  aldinium->state->tubesLink = 0;
  iron->Update(11.0f);
  aldinium->Update(11.0f);
  EXPECT_EQ(iron->shownDeposit, 1234);
  EXPECT_EQ(aldinium->shownDeposit, 77);
  std::string text;
  // Holds a reference to text, so it checks whatever the latest GetTooltipText call wrote there.
  auto endsWith = [&text](const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  ASSERT_TRUE(iron->GetTooltipText(text));
  EXPECT_TRUE(endsWith("\n{g}{q16}{p}1234")) << text;
  ASSERT_TRUE(aldinium->GetTooltipText(text));
  EXPECT_TRUE(endsWith("\n{g}{q21}{p}77")) << text;
  // Its open panel shows the deposit and the line "e".
  ScopedRecordingPanel scoped;
  iron->OpenActionPanel();
  ASSERT_TRUE(scoped.panel.IsShowing(iron));
  // Changed while the panel is open: the next Update has to read the tile again and pass the new
  // amount on to the panel.
  DepositTile::Under(iron).SetIron(500.0f);
  iron->Update(12.0f);
  EXPECT_EQ(scoped.panel.infoValues[6], 500);
  iron->UpdatePanel();
  EXPECT_EQ(scoped.panel.InfoText(2), "e");
  // Another player's mine shows no deposit.
  auto* foreign = dynamic_cast<BIronOreMine*>(Finished("mine", 1, kMineX, kMineZ));
  // This mine stands on the same tile, which still holds 500 iron, so the missing line in its
  // tooltip is not due to an empty deposit.
  foreign->Update(11.0f);
  ASSERT_TRUE(foreign->GetTooltipText(text));
  EXPECT_EQ(text.find("{q16}"), std::string::npos) << text;
}

}  // namespace
}  // namespace kvz::test
