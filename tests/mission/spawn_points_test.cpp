// Spawn points: the definition file and its defaults, the waves' sizes and timing, the water
// spawn point's transporters, units that find no place, and the saved file.
#include "mission/spawn_points.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_world.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "mission/mission_fixture.h"
#include "mission/object_files.h"
#include "units/unit_services.h"
#include "support/null_services.h"

namespace kvz {
namespace {

// An exit grid whose centre cell is free (or none with `blocked`): deep water for ships, land
// for the others.
class Exits : public test::NullUnits {
 public:
  // Each low byte is cleared before the centre is marked, so a caller's earlier contents cannot
  // offer a second exit. The upper 24 bits of every cell stay as the caller left them.
  void ComputeExits(int32_t, int32_t, const UnitTemplate& t, float, ExitGrid& grid) override {
    for (uint32_t& cell : grid.cells) cell &= ~0xFFu;
    const uint32_t terrain = t.unitType == kWaterUnit ? 0x80u : 0x00u;
    if (!blocked) grid.at(ExitGrid::kCentre, ExitGrid::kCentre) = terrain | 0x4u;
  }
  // Read on each call, so a test can set it after the fixture has installed this object and it
  // still takes effect on the next wave.
  bool blocked = false;
};

class SpawnPointsTest : public test::MissionTest {
 protected:
  // The volumes fix the arithmetic of the water test: a tank takes 10 of the Spider's 20, so two
  // tanks fill one transporter. The templates and both installs must be in place before a test
  // generates its first wave.
  SpawnPointsTest() {
    world_.Template("tank", "UnitNashorn", kCategoryUnit)->cargoVolume = 10;
    world_.Template("boat", "UnitOrca", kCategoryUnit)->unitType = kWaterUnit;
    UnitTemplate* spider = world_.Template("Spider_H2", "UnitSpider", kCategoryUnit);
    spider->unitType = kWaterUnit;
    spider->cargoSpace = 20;
    world_.Template("Spawn", "AttackableObject", kCategoryObject);
    InstallObjectFiles();
    InstallUnitFramework(&exits_);
    // A global that one test sets to 0, so it is set again here for every test.
    SpawningPointsActive = 1;
  }
  // The spawn points live in the global game lists and would reach the next test. The framework
  // holds a pointer to exits_, and this body runs before the members are destroyed, so the pointer
  // is dropped while its target still exists.
  ~SpawnPointsTest() override {
    SpawnPoint_Clear();
    InstallUnitFramework(nullptr);
  }

  // Places the point at x 300, z 600 for player 1. The delay range is 0, so every wave comes after
  // exactly `delay` and the tests can name the times at which units appear.
  static void Add(std::vector<std::string> units, int32_t min, int32_t max, int32_t active = 1, int32_t ground = 1,
                  float delay = 10.0f) {
    SpawnPoint_Add("sp", 1, 300, 600, ground, units, min, max, active, delay, 0.0f, -1.0f);
  }
  // Walks the owner's linked list. Tanks loaded into a transporter are still found here, which the
  // water test relies on when it compares the cargo with the tank count.
  static std::vector<Entity*> Units(int player = 1) {
    std::vector<Entity*> out;
    for (Entity* e = GetGameState().Player(player)->entityList; e != nullptr; e = e->nextOfOwner) out.push_back(e);
    return out;
  }
  static size_t Count(const char* name, int player = 1) {
    size_t n = 0;
    for (Entity* e : Units(player)) n += std::string(e->TemplateName()) == name ? 1 : 0;
    return n;
  }

  test::EntityWorld world_;
  Exits exits_;
};

TEST_F(SpawnPointsTest, WavesHaveTheirSizeAndComeAfterTheFullDelay) {
  struct Case {
    int32_t min, max;
    size_t perWave;
  };
  // The upper bound is exclusive, so 2 to 3 gives 2. A maximum below the minimum falls back to the
  // minimum, so 4 to 2 gives 4, and 70 is cut to kSpawnWaveMax.
  for (const Case c : {Case{3, 3, 3}, Case{2, 3, 2}, Case{4, 2, 4}, Case{0, 0, 0}, Case{70, 70, kSpawnWaveMax}}) {
    Add({"tank"}, c.min, c.max);
    SpawnPoint_Generate(100.0f);  // only starts the clock
    // Only 9 of the 10 seconds have passed since the clock started at 100, so no unit may exist
    // yet.
    SpawnPoint_Generate(109.0f);
    EXPECT_EQ(Units().size(), 0u) << c.min;
    SpawnPoint_Generate(110.0f);
    EXPECT_EQ(Units().size(), c.perWave) << c.min << " " << c.max;
    // The first wave restarted the clock at 110, so the second is due at 120 and doubles the
    // total.
    SpawnPoint_Generate(120.0f);
    EXPECT_EQ(Units().size(), 2 * c.perWave) << c.min << " " << c.max;
    for (Entity* e : Units()) {
      EXPECT_EQ(e->state->aiOrder, 4);
      // Index 0 is x and index 2 is z. The centre cell is the only exit offered, so each unit
      // stands exactly on the spawn point.
      EXPECT_EQ(e->state->floatPosition[0], 300.0f);
      EXPECT_EQ(e->state->floatPosition[2], 600.0f);
    }
    // Clearing the points does not remove the units they made, and the next case counts from zero,
    // so both must go.
    SpawnPoint_Clear();
    DeleteAllEntities();
  }
}

TEST_F(SpawnPointsTest, AnInactiveSpawnPointKeepsUpWithTheClockAndReleasesNoBacklog) {
  Add({"tank"}, 1, 1, 0);
  SpawnPoint_Generate(0.0f);
  SpawnPoint_Generate(500.0f);
  EXPECT_TRUE(Units().empty());
  GetGameLists().spawnPoints[0]->active = 1;
  // The clock followed along to 500 while the point was inactive, so only 5 seconds count here.
  // Had it stayed at 0, a wave would be released at once.
  SpawnPoint_Generate(505.0f);
  EXPECT_TRUE(Units().empty());
  SpawnPoint_Generate(515.0f);
  EXPECT_EQ(Units().size(), 1u);
  // With the constant off nothing runs at all.
  SpawningPointsActive = 0;
  // Well past the next due time, yet lastTime stays at 515, which shows that the call returns
  // before it touches the clock.
  SpawnPoint_Generate(2000.0f);
  EXPECT_EQ(GetGameLists().spawnPoints[0]->lastTime, 515.0f);
}

TEST_F(SpawnPointsTest, AWaterSpawnPointCarriesOnlyItsGroundUnitsInATransporter) {
  Add({"boat", "tank"}, 8, 8, 1, 0);
  SpawnPoint_Generate(0.0f);
  SpawnPoint_Generate(10.0f);
  // The split between boats and tanks is not assumed, only that both occur. The transporters
  // follow from it: 5 tanks need (5 + 1) / 2 = 3, the last one half full.
  const size_t boats = Count("boat");
  const size_t tanks = Count("tank");
  ASSERT_GT(boats, 0u);
  ASSERT_GT(tanks, 0u);
  EXPECT_EQ(boats + tanks, 8u);
  // Two tanks fill a transporter; the boats in between do not make a new one.
  EXPECT_EQ(Count("spider_h2"), (tanks + 1) / 2);
  size_t carried = 0;
  for (Entity* e : Units()) {
    if (std::string(e->TemplateName()) == "spider_h2") {
      carried += e->state->cargo.size();
      EXPECT_EQ(e->state->aiOrder, 4);
    }
  }
  // Equality means that no tank was left outside a transporter and that no boat was loaded into
  // one.
  EXPECT_EQ(carried, tanks);
  EXPECT_NE(Logged().find("Spawn point: water transporter needed\n"), std::string::npos);
}

TEST_F(SpawnPointsTest, AUnitWithoutAPlaceIsDeletedNotLeftAtTheOrigin) {
  // Has to be set before the second Generate call, since the first one only starts the clock and
  // places nothing.
  exits_.blocked = true;
  Add({"tank"}, 2, 2);
  SpawnPoint_Generate(0.0f);
  SpawnPoint_Generate(10.0f);
  EXPECT_TRUE(Units().empty());
  EXPECT_NE(Logged().find("Spawn point: tank deleted (no place)"), std::string::npos);
  // A water spawn point whose transporter finds no place ends the wave without leftovers.
  SpawnPoint_Clear();
  Add({"tank"}, 2, 2, 1, 0);
  SpawnPoint_Generate(0.0f);
  SpawnPoint_Generate(10.0f);
  EXPECT_TRUE(Units().empty());
}

TEST_F(SpawnPointsTest, TheDelayIsTheBaseWithoutARange) {
  SpawnPoint point;
  // Without a positive range the base is returned, and a negative base becomes 0. With base 5 and
  // range 4 a single draw is checked against 5 to 9, so only the bounds are tested, not the
  // spread.
  for (const auto& [base, range, low, high] :
       {std::tuple{5.0f, 0.0f, 5.0f, 5.0f}, std::tuple{5.0f, -3.0f, 5.0f, 5.0f}, std::tuple{-5.0f, 0.0f, 0.0f, 0.0f},
        std::tuple{5.0f, 4.0f, 5.0f, 9.0f}}) {
    point.baseDelay = base;
    point.delayRange = range;
    const float delay = SpawnPoint_RandomDelay(point);
    EXPECT_GE(delay, low);
    EXPECT_LE(delay, high);
  }
}

TEST_F(SpawnPointsTest, EveryNamedSpawnMarkerLoadsItsFileWithTheDefaultsOfAbsentCommands) {
  // The properties are read in the order player, minimum, maximum, surface, active, base delay and
  // delay range.
  Write("save\\work\\sp", "resource { add_spawn_unit \"tank\"; add_spawn_unit \"boat\"; "
                            "set_spawn_properties 2 1 3 \"ground\" 1 30.5 4; }");
  Write("save\\work\\plain", "resource { set_spawn_save 7.25; }");
  Write("save\\work\\bad", "resource { add_spawn_unit 5; }");
  // A marker with an event name, one without, and one of another player.
  for (const auto& [player, event] : {std::pair{11, "sp"}, std::pair{11, ""}, std::pair{10, "plain"}}) {
    Entity* marker = CreateUnit("Spawn", player);
    ASSERT_NE(marker, nullptr);
    if (event[0] != '\0') marker->state->SetEventName(event);
    marker->SetPosition(120, 340, 0, true, false);
  }
  SpawnPoint_LoadAll();
  // Only the first marker counts: the second has no event name to find a file by, and the third
  // belongs to player 10 although its file exists.
  ASSERT_EQ(GetGameLists().spawnPoints.size(), 1u);
  const SpawnPoint& sp = *GetGameLists().spawnPoints[0];
  EXPECT_EQ(sp.name, "sp");
  // The position is the marker's, while the player below is the file's 2 and not the marker's 11.
  EXPECT_EQ(sp.x, 120);
  EXPECT_EQ(sp.z, 340);
  EXPECT_EQ(sp.units, (std::vector<std::string>{"tank", "boat"}));
  EXPECT_EQ(sp.player, 2);
  EXPECT_EQ(sp.minCount, 1);
  EXPECT_EQ(sp.maxCount, 3);
  EXPECT_EQ(sp.ground, 1);
  EXPECT_EQ(sp.baseDelay, 30.5f);
  EXPECT_EQ(sp.delayRange, 4.0f);
  EXPECT_EQ(sp.currentDelay, -1.0f);
  EXPECT_NE(Logged().find("SpawnPoint_Load: Start(save\\work\\sp)\nSpawnPoint_Load: Done\n\n"), std::string::npos);

  SpawnPoint_Clear();
  // This file sets nothing but the saved delay, so every other field below shows its default.
  SpawnPoint_Load("plain", 8, 9);
  // The first holds a number where a unit name belongs and fails in the parser. The others contain
  // a path separator and are refused by name, so none adds a point.
  for (const char* refused : {"bad", "..\\sp", "work\\sp", "a/b"}) SpawnPoint_Load(refused, 1, 2);
  ASSERT_EQ(GetGameLists().spawnPoints.size(), 1u);
  const SpawnPoint& plain = *GetGameLists().spawnPoints[0];
  EXPECT_EQ(plain.currentDelay, 7.25f);
  EXPECT_TRUE(plain.units.empty());
  EXPECT_EQ(plain.player, 1);
  EXPECT_EQ(plain.minCount, 0);
  EXPECT_EQ(plain.maxCount, 1);
  EXPECT_EQ(plain.ground, 0);
  EXPECT_EQ(plain.active, -1);
  EXPECT_EQ(plain.baseDelay, 600.0f);
  EXPECT_EQ(plain.delayRange, 240.0f);
  const std::string log = Logged();
  EXPECT_NE(log.find("SpawnPoint_Load: Parser exited with lexical error"), std::string::npos);
  EXPECT_NE(log.find("SpawnPoint_Load: file name \"..\\sp\" refused"), std::string::npos);
}

TEST_F(SpawnPointsTest, TheWrittenFileReadsBackToTheSameSpawnPoint) {
  // The fractions 30.5 and 12.5 are exact in binary and survive the six printed decimals, so the
  // floats can be compared for equality after the round trip.
  SpawnPoint_Add("wave", 3, 10, 20, 1, {"tank", "boat"}, 1, 4, 1, 30.5f, 4.0f, 12.5f);
  const SpawnPoint& point = *GetGameLists().spawnPoints[0];
  // Name and position are not in the text: the name becomes the file name and the position comes
  // from the marker on loading.
  EXPECT_EQ(SpawnPointText(point),
            "resource {\n"
            "set_spawn_save 12.500000;\n"
            "set_spawn_properties 3 1 4 \"Ground\" 1 30.500000 4.000000;\n\n"
            "add_spawn_unit \"tank\";\n"
            "add_spawn_unit \"boat\";\n"
            "}\n");
  ASSERT_EQ(SpawnPoint_Save("save\\work"), 0);
  SpawnPoint read;
  std::string error;
  ASSERT_TRUE(ParseSpawnPoint(Read("save\\work\\wave"), read, error)) << error;
  EXPECT_EQ(read.player, point.player);
  EXPECT_EQ(read.minCount, point.minCount);
  EXPECT_EQ(read.maxCount, point.maxCount);
  EXPECT_EQ(read.ground, point.ground);
  EXPECT_EQ(read.active, point.active);
  EXPECT_EQ(read.baseDelay, point.baseDelay);
  EXPECT_EQ(read.delayRange, point.delayRange);
  EXPECT_EQ(read.currentDelay, point.currentDelay);
  EXPECT_EQ(read.units, point.units);
}

}  // namespace
}  // namespace kvz
