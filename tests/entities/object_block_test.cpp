// Tests of the object2 block: the exact root commands, the round trip through the reader,
// LoadKey and the placement loader, the keywords only mission files carry, and the clock
// correction after a load.
#include "entities/object_block.h"

#include <gtest/gtest.h>

#include "base/def_reader.h"
#include "entities/data_folder.h"
#include "entities/entity_world.h"

namespace kvz {
namespace {

// Each test spawns an entity or parses a handwritten block, applies it through LoadObjectBlock or
// ApplyObjectBlock, and compares the resulting state or the text written back. LoadObjectBlock
// creates an entity for a player, while ApplyObjectBlock changes one that already exists and hands
// the place back in an ObjectPlacement. Blocks refer to templates by name, so the templates must
// be made before anything is spawned or loaded. Several expected numbers, such as 300 and 350
// health, come from the tank template set up here.
class ObjectBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnitTemplate* tank = test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank->health = 300;
    tank->accTotal = 800;
    tank->apTurn = 30;
    tank->upgrades.Add(kParamHealth, 1, 350);
    test::EntityWorld::Template("jeep", "UnitBuggy", kCategoryUnit);
    test::EntityWorld::Template("tube", "BTubeCenter", kCategoryBuilding);
  }

  // Parses one file's text with the object grammar.
  static std::unique_ptr<DefReader> Parse(const std::string& text) {
    // The grammar has to be set before the text is loaded. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value, so a failed parse still
    // hands back its reader.
    auto reader = std::make_unique<DefReader>();
    reader->SetObjectGrammar();
    EXPECT_EQ(reader->LoadText(text), 0) << reader->GetErrorText() << "\n" << text;
    EXPECT_EQ(reader->Validate(), 0) << reader->GetErrorText();
    return reader;
  }

  test::EntityWorld world_;
};

TEST_F(ObjectBlockTest, AMinimalEntityWritesExactlyTheRootCommands) {
  Entity* tank = test::EntityWorld::Spawn("tank", 1, 513, -768);
  // The integer and the float height differ on purpose: 40 must appear under position and 40.25
  // under anim_position, which shows that neither is derived from the other.
  tank->state->position[1] = 40;
  tank->state->floatPosition[1] = 40.25f;
  tank->SetFacing(3, true);
  tank->state->health = 299;
  std::string file;
  tank->WriteObjectBlock(&file);
  // The id is given out at spawn, so the header line is built from the entity instead of being
  // spelled out.
  char header[64];
  std::snprintf(header, sizeof header, "object2 \"tank\" 0x%08x {\n", tank->Id());
  // Order, keyword spelling and the six decimals are all part of the comparison. An entity that is
  // not being destroyed carries a destruction_time of -1, and one that was never updated a
  // prev_time of 0.
  const std::string expected = std::string(header) +
                               "\tprev_time 0.000000;\n"
                               "\tservice_energy 40000.000000;\n"
                               "\tposition 513 40 -768;\n"
                               "\tanim_position 513.000000 40.250000 -768.000000;\n"
                               "\tdirection 3;\n"
                               "\thealh 299;\n"
                               "\tupgrade 0;\n"
                               "\tdestruction_time_begin 0.000000;\n"
                               "\tdestruction_time -1.000000;\n"
                               "\tis_dead 0;\n"
                               "\tcon_priority 0.000000;\n"
                               "\tscrap_resources 0 0 0 0;\n";
  // A unit writes its own lines after the root's.
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  // Seven characters cover the tab, the word and the space, so the next line is checked by its
  // keyword and not by its value.
  EXPECT_EQ(file.compare(expected.size(), 7, "\tlevel "), 0) << file;
  EXPECT_EQ(file.substr(file.size() - 3), "}\n\n");
  // Without a file nothing is written; a tube centre has no block.
  tank->WriteObjectBlock(nullptr);
  Entity* tube = test::EntityWorld::Spawn("tube", 1);
  std::string none;
  tube->WriteObjectBlock(&none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ObjectBlockTest, WrittenLoadedAndWrittenAgainIsTheSame) {
  Entity* tank = test::EntityWorld::Spawn("tank", 2, 1000, 2000);
  Entity* ship = test::EntityWorld::Spawn("jeep", 2);
  EntityState& s = *tank->state;
  // No float coordinate equals its integer partner, and 1999.75 would not even truncate to 2000,
  // so a copy that rebuilt one position from the other would fail the comparison.
  s.position[1] = 57;
  s.floatPosition[0] = 1000.5f;
  s.floatPosition[1] = 57.25f;
  s.floatPosition[2] = 1999.75f;
  tank->SetFacing(6, true);
  // Double quotes delimit strings in the block, so they are written as single ones. The second
  // text can still equal the first, because the copy already holds the name with single quotes.
  s.SetName("Big \"Red\" One");
  s.SetEventName("convoy_leader");
  s.SetAiScript("patrol");
  // Level 1 raises the maximum health from 300 to 350. The 333 set below lies between the two, and
  // the copy must show both 333 and 350, so loading has to apply the upgrade too.
  s.upgradeLevel = 1;
  tank->RecalculateParameters();
  s.health = 333;
  s.transpId = ship->Id();
  s.serviceEnergy = 1234.5f;
  s.conPriority = 2.5f;
  s.lastTab = 3;
  UnitTemplate* jeep = FindUnitTemplate("jeep", false);
  // An order of eleven is kept as two queue entries, nine and two, which is why two
  // creating_entity lines and a queue size of 2 are expected.
  s.AddProductionOrder(jeep, 11);
  s.creationTarget = ship->Id();
  // All seven amounts differ because the file lists them in another order than the array: indices
  // 5, 1, 3, 4, 2, 6, 0.
  float spent[kCreationResourceCount] = {1.25f, 2.5f, 3.75f, 4, 5, 6, 7.515625f};
  std::copy(spent, spent + kCreationResourceCount, s.creationResources);
  // The first two amounts change places in the file, so 10 20 30 40 is written as 20 10 30 40.
  ScrapResources scrap{10, 20, 30, 40};
  tank->SetScrapResources(scrap);
  s.destructionTimeBegin = 0.0f;

  std::string first;
  tank->WriteObjectBlock(&first);
  EXPECT_NE(first.find("\tname \"Big 'Red' One\";\n"), std::string::npos);
  EXPECT_NE(first.find("\tcreating_entity \"jeep\" 0x09;\n\tcreating_entity \"jeep\" 0x02;\n"), std::string::npos);
  // In full: the production's progress (7.515625 s) is not rounded to hundredths.
  EXPECT_NE(first.find("\tcreation_resources 6.000000 2.500000 4.000000 5.000000 3.750000 7.515625 1.250000;\n"),
            std::string::npos);
  EXPECT_NE(first.find("\tscrap_resources 20 10 30 40;\n"), std::string::npos);
  EXPECT_NE(first.find("\tlast_tab 0x03;\n"), std::string::npos);

  auto reader = Parse(first);
  ASSERT_EQ(reader->GetBlockCount(), 1);
  Entity* copy = LoadObjectBlock(*reader->GetBlock(0), 2, false);
  ASSERT_NE(copy, nullptr);
  // The id is in use: the copy gets a fresh one of the same player.
  EXPECT_NE(copy->Id(), tank->Id());
  EXPECT_EQ(EntityIdOwner(copy->Id()), 2);
  EXPECT_EQ(copy->state->health, 333);
  EXPECT_EQ(copy->state->maxHealth, 350);
  EXPECT_EQ(copy->state->productionQueue.size(), 2u);
  EXPECT_EQ(copy->state->transpId, ship->Id());

  std::string second;
  copy->WriteObjectBlock(&second);
  // The header line holds the id, which differs between the two entities, so the comparison starts
  // at the first newline.
  auto withoutHeader = [](const std::string& block) { return block.substr(block.find('\n')); };
  EXPECT_EQ(withoutHeader(second), withoutHeader(first));
}

TEST_F(ObjectBlockTest, ASavedIdThatIsFreeIsKeptAndTheSerialMovesOn) {
  PlayerRecord& owner = *GetGameState().Player(5);
  // The counter starts below the saved serial. The top hex digit of 0x50000010 names player 5 and
  // the rest is serial 0x10, so the next free serial must become 0x11.
  owner.nextEntitySerial = 3;
  auto reader = Parse("object2 \"tank\" 0x50000010 {\n\tposition 12 20 30;\n}\n");
  Entity* loaded = LoadObjectBlock(*reader->GetBlock(0), 5, true);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Id(), 0x50000010u);
  EXPECT_EQ(owner.nextEntitySerial, 0x11);
  EXPECT_EQ(loaded->state->position[0], 12);
  EXPECT_EQ(loaded->state->position[1], 20);
  EXPECT_EQ(loaded->state->position[2], 30);
  // Without anim_position the float position comes from the integer one.
  EXPECT_FLOAT_EQ(loaded->state->floatPosition[2], 30.0f);
  EXPECT_EQ(loaded->state->health, 300);  // filled
  auto missing = Parse("object \"nothing\" {\n}\n");
  EXPECT_EQ(LoadObjectBlock(*missing->GetBlock(0), 5, true), nullptr);
}

TEST_F(ObjectBlockTest, AnIdKeptInAnotherPlayersFileIsNeverGivenOutAgain) {
  // Player 3's file holds an entity whose id names player 5 (it changed hands).
  GetGameState().Player(5)->nextEntitySerial = 0x11;
  auto reader = Parse("object2 \"tank\" 0x50000020 {\n}\n");
  // The entity is loaded for player 3, but the counter that has to move is that of player 5, whose
  // number is in the id.
  Entity* captured = LoadObjectBlock(*reader->GetBlock(0), 3, true);
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(captured->Id(), 0x50000020u);
  EXPECT_EQ(GetGameState().Player(5)->nextEntitySerial, 0x21);
  // Sixteen spawns are just enough: had the counter stayed at 0x11, they would take serials 0x11
  // to 0x20 and the last would collide with the captured tank.
  for (int i = 0; i < 0x10; ++i) EXPECT_NE(test::EntityWorld::Spawn("tank", 5)->Id(), 0x50000020u);
  EXPECT_EQ(GetGameServer().FindEntity(0x50000020u), captured);
}

TEST_F(ObjectBlockTest, MissionFileKeywords) {
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  struct Case {
    const char* text;
    int32_t aiOrder;
    int32_t level;
  };
  // One tank runs through all cases, so their order matters: each row expects what earlier rows
  // left behind. Level 4 leaves the order at 3, and the last row resets the order to 0 while the
  // level stays 4.
  const Case cases[] = {
      {"ai_order \"DEFENSE\";", 2, 0},      {"ai_order \"kamikaze defense\";", 3, 0},
      {"ai_order \"attack\";", 3, 0},       {"level 4;", 3, 4},
      {"ai_order \"No order\";", 0, 4},
  };
  for (const Case& c : cases) {
    auto reader = Parse(std::string("object \"tank\" {\n\t") + c.text + "\n}\n");
    ObjectPlacement placement;
    ApplyObjectBlock(*tank, *reader->GetBlock(0), placement);
    EXPECT_EQ(tank->state->aiOrder, c.aiOrder) << c.text;
    EXPECT_EQ(tank->state->level, c.level) << c.text;
  }
}

TEST_F(ObjectBlockTest, BadValuesInAFileAreRefused) {
  Entity* tank = test::EntityWorld::Spawn("tank", 1);
  // Out-of-range numbers end at the nearest limit, upgrade 9 at 3 and the health at the largest
  // 32-bit value. A production order with an excessive count, an unknown template or a count of
  // zero is dropped whole.
  auto reader = Parse(
      "object \"tank\" {\n\tupgrade 9;\n\tcreating_entity \"jeep\" 0x7fffffff;\n\tcreating_entity \"nothing\" 0x2;\n"
      "\tcreating_entity \"jeep\" 0x0;\n\tis_dead 1;\n\thealh 9999999999999;\n}\n");
  ObjectPlacement placement;
  ApplyObjectBlock(*tank, *reader->GetBlock(0), placement);
  EXPECT_EQ(tank->state->upgradeLevel, 3);
  EXPECT_TRUE(tank->state->productionQueue.empty());
  EXPECT_FLOAT_EQ(tank->state->isDead, 1.0f);
  EXPECT_EQ(tank->state->health, 2147483647);

  // Values that could not be written back, or lie outside the world, are not taken.
  const std::string huge(60, '9');
  // Sixty nines exceed the largest float, about 3.4e38. The energy therefore keeps its earlier
  // 40000, and one such coordinate discards the whole anim_position, while integer coordinates are
  // clamped to -65536 and 65535.
  auto outside = Parse("object \"tank\" {\n\tservice_energy " + huge + ";\n\tanim_position 1 " + huge +
                       " 2;\n\tposition 70000 5 -70000;\n}\n");
  ObjectPlacement far;
  ApplyObjectBlock(*tank, *outside->GetBlock(0), far);
  EXPECT_FLOAT_EQ(tank->state->serviceEnergy, 40000.0f);
  EXPECT_FALSE(far.hasAnimPosition);
  EXPECT_EQ(far.position[0], 65535);
  EXPECT_EQ(far.position[2], -65536);
  std::string file;
  tank->WriteObjectBlock(&file);
  EXPECT_EQ(file.find("inf"), std::string::npos);
}

TEST_F(ObjectBlockTest, RebaseShiftsOnlySavedDestructions) {
  Entity* burning = test::EntityWorld::Spawn("tank", 1);
  Entity* alive = test::EntityWorld::Spawn("tank", 1);
  Entity* neverSaved = test::EntityWorld::Spawn("tank", 1);
  // The saved clock stood at 100 and the destruction began at 98, two seconds earlier. With the
  // clock now at 10 it must have begun at 8.
  burning->prevTime = 100.0f;
  burning->state->destructionTime = 5.0f;
  burning->state->destructionTimeBegin = 98.0f;
  // This one has a saved time but no destruction under way, so its begin time must stay 7.
  alive->prevTime = 100.0f;
  alive->state->destructionTimeBegin = 7.0f;
  // This one is being destroyed, but its prevTime is still 0, so there is no saved clock to shift
  // from and 3 stays.
  neverSaved->state->destructionTime = 5.0f;
  neverSaved->state->destructionTimeBegin = 3.0f;
  for (Entity* e : {burning, alive, neverSaved}) e->RebaseTimes(10.0f);
  EXPECT_FLOAT_EQ(burning->state->destructionTimeBegin, 8.0f);
  EXPECT_FLOAT_EQ(alive->state->destructionTimeBegin, 7.0f);
  EXPECT_FLOAT_EQ(neverSaved->state->destructionTimeBegin, 3.0f);
}

}  // namespace
}  // namespace kvz
