// Object creation and the players' object files: ids of object2 blocks, the player block, which
// files a fresh start and a loaded game read, refill, the carry-over filters of a won mission,
// the experience lists and pool, and the build action table.
#include "mission/object_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <string>
#include <vector>

#include "datakit/mission_writer.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/entity_world.h"
#include "entities/object_creation.h"
#include "mission/mission_fixture.h"
#include "mission/mission_services.h"
#include "platform/sys.h"
#include "game/move_buffers.h"
#include "units/unit_services.h"
#include "support/null_services.h"

namespace kvz {
namespace {

class ObjectFilesTest : public test::MissionTest {
 protected:
  ObjectFilesTest() {
    world_.Template("tank", "UnitNashorn", kCategoryUnit)->health = 100;
    world_.Template("soldier", "UnitLightInfantry", kCategoryUnit);
    world_.Template("spy", "UnitSpy", kCategoryUnit);
    world_.Template("creator", "UnitCreator", kCategoryUnit);
    world_.Template("hq", "BHQEconomyMode", kCategoryBuilding);
    world_.Template("plant", "BPowerPlant", kCategoryBuilding);
    UnitTemplate* jet = world_.Template("jet", "UnitMagpie", kCategoryUnit);
    jet->unitType = kAirUnit;
    UnitTemplate* boat = world_.Template("boat", "UnitOrca", kCategoryUnit);
    boat->unitType = kWaterUnit;
    InstallObjectFiles();
  }

  static std::string File(const datakit::ObjectFile& file) { return datakit::ObjectFileText(file); }
  static datakit::ObjectBlock Object(const std::string& name, std::optional<uint32_t> id = std::nullopt,
                                     int32_t x = 0, int32_t z = 0) {
    return {name, id, {datakit::PositionCmd(x, 0, z)}};
  }
  static std::vector<Entity*> Entities(int player) {
    std::vector<Entity*> out;
    for (Entity* e = GetGameState().Player(player)->entityList; e; e = e->nextOfOwner) out.push_back(e);
    return out;
  }
  static Entity* Find(EntityID id) { return GetEntityTable().FindEntity(id); }

  test::EntityWorld world_;
};

TEST_F(ObjectFilesTest, Object2IdsInUseGetFreshOnesAndFreeIdsMoveTheSerial) {
  datakit::ObjectFile file;
  file.objects = {Object("tank", 0x10000005u), Object("tank", 0x10000005u), Object("tank"),
                  Object("tank", 0x10000000u)};
  Write("objs", File(file));
  ASSERT_EQ(LoadObjects("objs", 1, 0.0f, false, kPlaceAsFiled, false), 0);
  // The free id at the serial 1 moves the serial to 6; the repeated id, the object block and
  // serial 0 get 6, 7 and 8.
  for (EntityID id : {0x10000005u, 0x10000006u, 0x10000007u, 0x10000008u}) EXPECT_NE(Find(id), nullptr) << std::hex << id;
  EXPECT_EQ(GetGameState().Player(1)->nextEntitySerial, 9);
}

TEST_F(ObjectFilesTest, AFreshIdSkipsAnIdStillRegistered) {
  Entity* kept = CreateUnit("tank", 2, 0x20000003u);  // another file kept serial 3 of player 2
  ASSERT_NE(kept, nullptr);
  GetGameState().Player(2)->nextEntitySerial = 3;  // a counter that fell behind
  Entity* fresh = CreateUnit("tank", 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Id(), 0x20000004u);
  EXPECT_EQ(Find(0x20000003u), kept);
}

TEST_F(ObjectFilesTest, OnlyTheFirstPlayerBlockCounts) {
  datakit::ObjectFile file;
  datakit::PlayerBlock first;
  first.control = "Computer";
  first.name = "Kaya";
  first.iq = 0x40400000u;
  datakit::PlayerBlock second;
  second.control = "human";
  second.name = "Other";
  file.players = {first, second};
  Write("objs", File(file));
  Logged();
  ASSERT_EQ(LoadObjects("objs", 3, 0.0f, false, kPlaceAsFiled, false), 0);
  const PlayerRecord& record = *GetGameState().Player(3);
  EXPECT_EQ(record.control, kPlayerComputer);
  EXPECT_EQ(record.name, "Kaya");
  EXPECT_EQ(record.iq, 0x40400000u);
  const std::string log = Logged();
  EXPECT_NE(log.find("Next player blocks ignored\n"), std::string::npos) << log;
  EXPECT_NE(log.find("LoadObjects: objs\n"), std::string::npos);
  EXPECT_NE(log.find("LoadObjects: Done\n\n"), std::string::npos);
}

TEST_F(ObjectFilesTest, UnknownTemplatesAreLoggedAndTheRestLoads) {
  datakit::ObjectFile file;
  file.objects = {Object("nothing"), Object("tank", 0x40000002u)};
  Write("objs", File(file));
  Logged();
  EXPECT_EQ(LoadObjects("objs", 4, 0.0f, false, kPlaceAsFiled, false), 0);
  EXPECT_NE(Find(0x40000002u), nullptr);
  EXPECT_NE(Logged().find("Failed to create object nothing\n"), std::string::npos);
  EXPECT_EQ(LoadObjects("missing", 4, 0.0f, false, kPlaceAsFiled, false), -1);
}

// The mission as a whole holds at most kMaxMissionEntities: an object file that would take it
// past them is refused whole, naming the file and the count, at a load as at an event's
// load_units (both read it here), and one that fits still loads beside them.
TEST_F(ObjectFilesTest, AFileThatWouldTakeTheMissionPastItsBoundIsRefusedWhole) {
  datakit::ObjectFile file;
  file.objects = {Object("tank"), Object("tank"), Object("tank")};
  Write("objs", File(file));
  // The mission holds all but two of its entities already (one entity under many ids stands in
  // for them: the bound counts what the table holds).
  Entity* filler = CreateUnit("tank", 5);
  ASSERT_NE(filler, nullptr);
  EntityTable& table = GetEntityTable();
  const size_t held = table.RegisteredCount();
  std::vector<EntityID> fillers;
  for (size_t i = held; i < kMaxMissionEntities - 2; ++i) {
    fillers.push_back(MakeEntityID(6, static_cast<uint32_t>(fillers.size() + 1)));
    table.RegisterEntity(fillers.back(), filler);
  }
  Logged();
  EXPECT_EQ(LoadObjects("objs", 4, 0.0f, false, kPlaceAsFiled, false), 0);
  EXPECT_TRUE(Entities(4).empty());
  const std::string log = Logged();
  EXPECT_NE(log.find("LoadObjects: objs refused: 3 objects, and the mission holds 65534 entities already: more than "
                     "the 65536 a mission may hold\n"),
            std::string::npos)
      << log;
  file.objects.pop_back();
  Write("objs", File(file));
  EXPECT_EQ(LoadObjects("objs", 4, 0.0f, false, kPlaceAsFiled, false), 0);
  EXPECT_EQ(Entities(4).size(), 2u);
  EXPECT_FALSE(table.RoomForEntities(1));
  for (EntityID id : fillers) table.UnregisterEntity(id);
  EXPECT_EQ(table.RegisteredCount(), held + 2);
}

// The files of a mission with isle "data\isles\north" (record 0): the isle's player1 file, the
// mission's own player0 and player1 files and units_to_move; save\work may hold north.p01.
class LoadAllObjectsTest : public ObjectFilesTest {
 protected:
  void SetUp() override {
    GetGameState().Player(0)->isleFolder = "data\\isles\\north";
    auto one = [](uint32_t id) {
      datakit::ObjectFile f;
      datakit::ObjectBlock block = Object("tank", id);
      block.commands.push_back(datakit::HealthCmd(10.0f));
      f.objects = {block};
      return File(f);
    };
    Write("data\\isles\\north\\player1", one(0x10000100u));
    Write("m\\player0", one(0x00000200u));
    Write("m\\player1", one(0x10000300u));
    Write("save\\work\\units_to_move", one(0x00000400u));
    saved_ = one(0x10000500u);
  }
  std::string saved_;
};

TEST_F(LoadAllObjectsTest, AFreshStartReadsTheMissionsOwnFilesAndTheArrivals) {
  FreshStartFlag() = 1;
  ASSERT_EQ(LoadAllObjects("m", 0, 0.4f), 0);
  ASSERT_NE(Find(0x10000100u), nullptr);
  Entity* own0 = Find(0x00000200u);
  Entity* own1 = Find(0x10000300u);
  Entity* arrival = Find(0x00000400u);
  ASSERT_TRUE(own0 && own1 && arrival);
  // Refill only for player 0's own file; the arrivals stay damaged.
  EXPECT_EQ(own0->state->health, own0->state->maxHealth);
  EXPECT_EQ(own1->state->health, 10.0f);
  EXPECT_EQ(arrival->state->health, 10.0f);
  // The fresh mark only on the mission's own units.
  EXPECT_NE(own0->state->flags & kStateFreshUnit, 0u);
  EXPECT_NE(own1->state->flags & kStateFreshUnit, 0u);
  EXPECT_EQ(arrival->state->flags & kStateFreshUnit, 0u);
  EXPECT_EQ(Find(0x10000100u)->state->flags & kStateFreshUnit, 0u);
  // Four files share the progress share.
  ASSERT_EQ(renderer_.progress.size(), 4u);
  EXPECT_FLOAT_EQ(renderer_.progress[0], 0.1f);
}

TEST_F(LoadAllObjectsTest, ALoadedGameReadsTheSavedFilesOnly) {
  Write("save\\work\\north.p01", saved_);
  FreshStartFlag() = 0;
  ASSERT_EQ(LoadAllObjects("m", 0, 0.0f), 0);
  EXPECT_NE(Find(0x10000500u), nullptr);
  // The saved file of the isle and player replaces the isle folder's; the mission's own files
  // and the arrivals are not read.
  for (EntityID id : {0x10000100u, 0x00000200u, 0x10000300u, 0x00000400u}) EXPECT_EQ(Find(id), nullptr) << std::hex << id;
}

// An exit grid with only its centre cell free, leaving toward facing 6.
class CentreExit : public test::NullUnits {
 public:
  void ComputeExits(int32_t, int32_t, const UnitTemplate&, float, ExitGrid& grid) override {
    for (uint32_t& cell : grid.cells) cell &= ~0xFFu;
    grid.at(ExitGrid::kCentre, ExitGrid::kCentre) = 0x4u;
  }
};

TEST_F(ObjectFilesTest, ArrivalsLandAtTheirMarker) {
  CentreExit exits;
  InstallUnitFramework(&exits);
  world_.Template("ground", "AttackableObject", kCategoryObject);
  world_.Template("water", "AttackableObject", kCategoryObject);
  for (const auto& [name, x] : {std::pair<const char*, int32_t>{"water", 900}, {"ground", 300}}) {
    Entity* marker = CreateUnit(name, 11);
    ASSERT_NE(marker, nullptr);
    const float point[3] = {static_cast<float>(x), 0.0f, 600.0f};
    marker->SetFloatPosition(point);
  }
  datakit::ObjectFile file;
  file.objects = {Object("tank", 0x00000010u, 3000, 3000), Object("boat", 0x00000011u, 3000, 3000)};
  Write("arrivals", File(file));
  ASSERT_EQ(LoadObjects("arrivals", 0, 0.0f, false, kPlaceAtMarker, false), 0);
  // Each lands on its marker's placement lattice, not where the file put it.
  EXPECT_NEAR(Find(0x00000010u)->state->floatPosition[0], 300.0f, 12.0f);
  EXPECT_NEAR(Find(0x00000010u)->state->floatPosition[2], 600.0f, 12.0f);
  EXPECT_EQ(Find(0x00000010u)->state->facing, 6);
  // A boat looks at "water" markers only; with no water under its marker here it stays where
  // the file put it rather than taking the ground marker's spot.
  EXPECT_EQ(Find(0x00000011u)->state->floatPosition[0], 3000.0f);
  InstallUnitFramework(nullptr);
}

// A won mission's save: without a grid every entity stands on no isle and goes to no_isle.pNN.
class CarryOverTest : public ObjectFilesTest {
 protected:
  std::vector<std::string> SavedTemplates(int player, bool carryOver) {
    std::filesystem::create_directories(log_.dir().Path("slot"));
    EXPECT_EQ(SavePlayerObjects(player, "slot", carryOver), 0);
    char name[32];
    std::snprintf(name, sizeof name, "slot\\no_isle.p%02d", player);
    const std::string text = Read(name);
    std::vector<std::string> out;
    for (size_t at = text.find("object2 \""); at != std::string::npos; at = text.find("object2 \"", at + 1)) {
      const size_t start = at + 9;
      out.push_back(text.substr(start, text.find('"', start) - start));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CarryOverTest, TheFiltersOfAWonMission) {
  struct Case {
    uint32_t flags;
    bool carryOver;
    std::vector<std::string> written;
  };
  // An ordinary save keeps the spy and the map's markers (helpers); a won mission's save, which
  // the next mission starts from, drops both.
  world_.Template("marker", "GeneralHelper", kCategoryHelper);
  const Case cases[] = {
      {0, false, {"creator", "hq", "marker", "plant", "spy", "tank"}},
      {0, true, {"creator", "hq", "plant", "tank"}},
      {kPlayerEraseInfrastructure, true, {"tank"}},                        // buildings and drones
      {kPlayerEraseEhq, true, {"plant", "tank"}},                          // the HQ and drones
      {kPlayerEraseUnits, true, {"hq", "plant"}},                          // units and drones
      {kPlayerEraseUnits | kPlayerEraseInfrastructure, false, {"creator", "hq", "marker", "plant", "spy", "tank"}},
  };
  for (const Case& c : cases) {
    DeleteAllEntities();
    for (const char* name : {"tank", "spy", "creator", "hq", "plant", "marker"}) {
      ASSERT_NE(CreateUnit(name, 1), nullptr) << name;
    }
    GetGameState().Player(1)->missionFlags = c.flags;
    EXPECT_EQ(SavedTemplates(1, c.carryOver), c.written) << c.flags << " " << c.carryOver;
  }
}

// A player whose entities are all gone still gets its files in an ordinary save, empty ones: a
// load reads an isle folder's own player file wherever save\work has none, and would bring the
// player's map units back. A won mission's save writes nothing for it: the next mission's map
// gives it what its own files hold.
TEST_F(CarryOverTest, APlayerWithoutEntitiesStaysWithoutThemAfterALoad) {
  GameStateStruct& game = GetGameState();
  game.Player(0)->isleFolder = "data\\isles\\north";
  datakit::ObjectFile own;
  own.objects = {Object("tank", 0x30000001u), Object("tank", 0x30000002u)};
  Write("data\\isles\\north\\player3", File(own));
  std::filesystem::create_directories(log_.dir().Path("save/work"));
  std::filesystem::create_directories(log_.dir().Path("slot"));
  ASSERT_EQ(game.Player(3)->entityList, nullptr);

  EXPECT_EQ(SavePlayerObjects(3, "slot", true), 0);
  EXPECT_FALSE(Exists("slot\\north.p03"));
  EXPECT_FALSE(Exists("slot\\no_isle.p03"));

  EXPECT_EQ(SavePlayerObjects(3, "save\\work", false), 0);
  for (const char* file : {"save\\work\\north.p03", "save\\work\\no_isle.p03"}) {
    ASSERT_TRUE(Exists(file)) << file;
    EXPECT_EQ(Read(file).find("object"), std::string::npos) << file;
  }
  FreshStartFlag() = 0;
  ASSERT_EQ(LoadAllObjects("m", 0, 0.0f), 0);
  EXPECT_TRUE(Entities(3).empty());
}

TEST_F(CarryOverTest, MovedIsleUnitsGoToTheListsAndTheirExperienceToThePool) {
  GetGameState().localPlayer = 0;
  GetGameState().Player(0)->isleFolder = "data\\isles\\north";
  GetGameState().Player(0)->missionFlags = kPlayerMoveIslandUnits;
  Entity* tank = CreateUnit("tank", 0);
  Entity* creator = CreateUnit("creator", 0);
  ASSERT_TRUE(tank && creator);
  tank->state->experience = 1500.0f;
  ExperienceCarry() = 100.0f;
  // The tank is collected (its experience carried), the drone stays.
  EXPECT_EQ(SavedTemplates(0, true), std::vector<std::string>{"creator"});
  EXPECT_FLOAT_EQ(ExperienceCarry(), 1600.0f);
  ExperienceCarry() = 0.0f;
}

TEST_F(ObjectFilesTest, InsertByExperienceSortsIntoThreeListsHighestFirst) {
  struct Unit {
    const char* name;
    float experience;
  };
  const Unit units[] = {{"tank", 10}, {"jet", 5}, {"soldier", 30}, {"boat", 7}, {"tank", 30}, {"jet", 6}};
  std::vector<Entity*> ground, water, air;
  std::vector<Entity*> made;
  for (const Unit& u : units) {
    Entity* e = CreateUnit(u.name, 2);
    ASSERT_NE(e, nullptr);
    e->state->experience = u.experience;
    made.push_back(e);
    InsertByExperience(e, ground, water, air);
  }
  // Equal experience keeps the earlier unit first.
  EXPECT_EQ(ground, (std::vector<Entity*>{made[2], made[4], made[0]}));
  EXPECT_EQ(water, (std::vector<Entity*>{made[3]}));
  EXPECT_EQ(air, (std::vector<Entity*>{made[5], made[1]}));
}

TEST_F(ObjectFilesTest, CreateUnitHandsThePoolToTheLocalPlayersArmedUnits) {
  UnitTemplate* tank = FindUnitTemplate("tank", false);
  tank->attack[1] = 12;
  GetGameState().localPlayer = 0;
  platform::SRand(7);
  const int r = platform::Rand() % 200;
  platform::SRand(7);
  CreateUnitPool() = 30000.0f;
  Entity* armed = CreateUnit("tank", 0);
  ASSERT_NE(armed, nullptr);
  EXPECT_FLOAT_EQ(armed->state->experience, 22000.0f + static_cast<float>(r));
  EXPECT_EQ(armed->state->level, 2);
  EXPECT_FLOAT_EQ(CreateUnitPool(), 8000.0f - static_cast<float>(r));
  // Unarmed units and other players' units take nothing; the rest of the pool is capped.
  EXPECT_EQ(CreateUnit("soldier", 0)->state->experience, 0.0f);
  EXPECT_EQ(CreateUnit("tank", 1)->state->experience, 0.0f);
  Entity* last = CreateUnit("tank", 0);
  EXPECT_FLOAT_EQ(last->state->experience, 8000.0f - static_cast<float>(r));
  EXPECT_FLOAT_EQ(CreateUnitPool(), 0.0f);
  CreateUnitPool() = 0.0f;
}

TEST_F(ObjectFilesTest, BuildActionIdsByTypeCode) {
  int rows = 0;
  while (BuildActionTable[rows].typeCode != 0) ++rows;
  EXPECT_EQ(rows, 69);
  const std::pair<int32_t, int32_t> cases[] = {{1, 0x200002b}, {44, 0x200003b}, {24, 0x200003a}, {72, 0x2000063},
                                               {68, 0x200006a}, {79, 0x20000a4}, {60, 0x200006e}, {45, 0x2000004},
                                               {67, 0x2000004}, {0, 0x2000004}, {-1, 0x2000004}};
  // Installed, the template reader's lookup answers through the table.
  for (const auto& [type, action] : cases) EXPECT_EQ(GetBuildActionId(type), action) << type;
}

}  // namespace
}  // namespace kvz
