// The computer player tests' world itself: scripted units answer and record as programmed, the
// game server's calls of a running computer player are traced as the trace prints them, the AI's
// dump shows its isles, groups and building records, and a turn that outlasts its budget fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "ai/tai_trace_dump.h"
#include "entities/combat_math.h"
#include "net/game_server.h"
#include "support/ai_world.h"
#include "units/fr_path.h"

namespace kvz::test {
namespace {

// Flat land with a rock on tile (1, 1).
const std::vector<std::string> kLand = {"........", ".#......", "........", "........",
                                        "........", "........", "........", "........"};

// Loads one flat block of land as isle 1 and gives the tests the id format of the trace, so each
// test places its own units and compares recorded lines with strings built from their ids.
class AiWorldFixtureTest : public AiWorldTest {
 protected:
  void SetUp() override {
    AiWorldTest::SetUp();
    datakit::Archipelago a;
    // The block starts at cluster 20 and a cluster is 8 tiles wide, so its first tile is 160. The
    // '#' at column 1, row 1 of the map is therefore world tile (161, 161), and units placed from
    // 162 on stand clear of it.
    ASSERT_TRUE(a.AddBlock(20, 20, 2, 2, 1, kLand)) << a.Error();
    LoadArchipelago(a);
  }
  // Lower-case hex without leading zeros, the form in which both the call record and the trace
  // print ids; a null entity is printed there as 0x0.
  static std::string Hex(const Entity* e) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", e->Id());
    return text;
  }
};

TEST_F(AiWorldFixtureTest, ScriptedUnitsAnswerAsProgrammedAndRecordTheirCalls) {
  Entity* tank = PlaceOnTile("nashorn", 1, 162, 162);
  Entity* other = PlaceOnTile("nashorn", 1, 164, 162);
  // The last argument false asks for the plain unit class instead of the scripted wrapper, which
  // the two casts below tell apart.
  Entity* real = PlaceOnTile("nashorn", 1, 166, 162, false);
  ASSERT_TRUE(tank && other && real);
  auto* unit = dynamic_cast<UnitBase*>(tank);
  ASSERT_NE(dynamic_cast<ScriptedUnit<LandUnit>*>(tank), nullptr);
  EXPECT_EQ(dynamic_cast<ScriptedUnit<LandUnit>*>(real), nullptr);

  // The rocks of the map's '#' tiles stand there.
  const GridTile* rockTile = grid_->get_tile(161 * 8 + 4, 161 * 8 + 4);
  ASSERT_NE(rockTile, nullptr);
  ASSERT_EQ(rockTile->entities.size(), 1u);
  EXPECT_STREQ(rockTile->entities.front()->TemplateName(), "rock");

  // Three sources of different rank for one routine. The tank uses up its own 66 and 67, the other
  // unit takes the shared 70, and the tank's third call finds both queues empty and falls back to
  // 68.
  Script().Answer("RTFindRangeStart", {66, 67}, tank->Id());
  Script().Answer("RTFindRangeStart", {70});
  Script().Always("RTFindRangeStart", 68);
  Script().Always("RTCommandMove", 76);
  // The unit's own answers first, then those of every unit, then the standing one.
  EXPECT_EQ(unit->RTFindRangeStart(), 66);
  EXPECT_EQ(unit->RTFindRangeStart(), 67);
  EXPECT_EQ(dynamic_cast<UnitBase*>(other)->RTFindRangeStart(), 70);
  EXPECT_EQ(unit->RTFindRangeStart(), 68);
  // The real routines' calls of other routines go through the script as well.
  EXPECT_EQ(unit->RTCommandMove(10, -20, 3), 76);
  unit->RTCommandAttack(other);  // unscripted: the real routine runs, recorded all the same
  // Called on the plain unit, so it must leave no entry in the record compared below.
  dynamic_cast<UnitBase*>(real)->RTFindRangeStart();
  const std::string t = Hex(tank), o = Hex(other);
  EXPECT_EQ(Script().calls(), (std::vector<std::string>{"RTFindRangeStart " + t, "RTFindRangeStart " + t,
                                                        "RTFindRangeStart " + o, "RTFindRangeStart " + t,
                                                        "RTCommandMove " + t + " 10 -20 3", "RTCommandAttack " + t + " " + o,
                                                        "RTWaitStartUnitAction " + t}));
  // Three calls by the tank and one by the other scripted unit; the plain unit's call would make
  // it five.
  EXPECT_EQ(Script().Count("RTFindRangeStart"), 4);
}

TEST_F(AiWorldFixtureTest, TheGameServersCallsOfARunningComputerPlayerAreTraced) {
  Entity* tank = PlaceOnTile("nashorn", 1, 162, 162);
  Entity* ship = PlaceOnTile("nashorn", 1, 164, 162);
  Entity* enemy = PlaceOnTile("nashorn", 0, 166, 162);
  ASSERT_TRUE(tank && ship && enemy);
  GameServer& server = GetGameServer();
  server.GoInside(tank, ship->Id(), false);  // no computer player's AI runs: not traced
  // Taken before the moves, because the expected end of the route is worked out from where the
  // tank starts.
  const int32_t x = tank->state->position[0], z = tank->state->position[2];
  const int32_t pitch = dynamic_cast<UnitBase*>(tank)->GetMoveGridPitch();
  {
    // While this scope lives, server calls count as those of computer player 1, which gives the
    // "tai 1" prefix. The calls must stay inside the braces to be traced.
    TaiTracePlayerScope running(1);
    auto* path = new FRPath();
    // A turn changes the heading but covers no ground, so it must add nothing to the traced
    // destination.
    path->steps[0] = FRPath::MakeStep(FRPath::kStepTurn, 0, 2, 0);
    path->steps[1] = FRPath::MakeStep(FRPath::kStepRun, 3, 0, 0);
    path->steps[2] = FRPath::MakeStep(FRPath::kStepRun, 2, 3, 0);
    path->steps[3] = FRPath::MakeStep(FRPath::kStepStop, 0, 0, 0);
    // Lies behind the stop and must be ignored. The runs before it add up to 3 - 2 = 1 pitch in x
    // and 2 pitches in z; counting this one would put x nine pitches further on.
    path->steps[4] = FRPath::MakeStep(FRPath::kStepRun, 9, 0, 0);
    server.MoveUnit(tank, path, kNoEntity);
    // Without a path the trace gives the unit's own position as the destination.
    server.MoveUnit(ship, nullptr, kNoEntity);
    server.AttackUnit(tank, enemy, nullptr);
    server.AttackUnit(tank, nullptr, nullptr);
    server.GoInside(tank, ship->Id(), false);
    server.SendEntityOut(ship, tank->Id());
    server.TransferCargo(tank, enemy, ship);
  }
  const std::string t = Hex(tank), s = Hex(ship), e = Hex(enemy);
  // Three cells east, then two south-west; the stop ends the route.
  EXPECT_EQ(trace_.lines(),
            (std::vector<std::string>{
                "tai 1 move " + t + " " + std::to_string(x + 3 * pitch - 2 * pitch) + " " + std::to_string(z + 2 * pitch),
                "tai 1 move " + s + " " + std::to_string(ship->state->position[0]) + " " +
                    std::to_string(ship->state->position[2]),
                "tai 1 attack " + t + " " + e, "tai 1 attack " + t + " 0x0", "tai 1 goinside " + t + " " + s,
                "tai 1 sendout " + s + " " + t, "tai 1 transfer " + t + " " + e + " " + s}));
  // Of picks the lines of one kind and drops their leading "tai ", so the player number comes
  // first.
  EXPECT_EQ(trace_.Of("attack"), (std::vector<std::string>{"1 attack " + t + " " + e, "1 attack " + t + " 0x0"}));
}

TEST_F(AiWorldFixtureTest, TheDumpShowsIslesOwnAndEnemyGroups) {
  AIT& ai = Ai(1);
  ai.SetPlayerIndex(1);
  for (int isle = 0; isle < kIsleCount; ++isle) ai.isleStatus[isle] = isle == 1 ? kIsleWorked : kIsleNoCluster;
  Entity* a = PlaceOnTile("nashorn", 1, 162, 162);
  Entity* b = PlaceOnTile("nashorn", 1, 163, 162);
  Entity* c = PlaceOnTile("nashorn", 0, 166, 162);
  ASSERT_TRUE(a && b && c);

  // The groups are built by hand rather than by the grouping passes, so that every number in the
  // dump is known.
  auto own = std::make_unique<TAIGroup>(1, &ai.ownGroups[1], 0);
  own->id = 4;
  own->units = std::make_unique<TAIUnitList>();
  own->units->add(a);
  own->units->add(b);
  own->status = kGroupFight;
  own->savedStatus = kGroupExplore;
  own->fightMode = kFightDefend6;
  // Kind and sight are packed into one flags word. An own group's line shows the kind but not the
  // sight value 5; an enemy's line shows the sight but not the kind.
  own->flags = (kKindGround << TAIGroup::kKindShift) | (5u << TAIGroup::kSightShift);
  auto enemy = std::make_unique<TAIGroup>(1, &ai.enemyGroups[1], 0);
  enemy->id = 5;
  enemy->units = std::make_unique<TAIUnitList>();
  enemy->units->add(c);
  enemy->status = kEnemyEngaged;
  enemy->flags = 3u << TAIGroup::kSightShift;
  // Gets no unit list, so its line must end right after "units".
  auto empty = std::make_unique<TAIGroup>(1, &ai.enemyGroups[3], 0);
  empty->id = 6;
  empty->status = kEnemyReleased;
  ai.ownGroups[1].Add(own.get());
  ai.enemyGroups[1].Add(enemy.get());
  ai.enemyGroups[3].Add(empty.get());

  DumpAiTrace(ai, "init");
  DumpAiTrace(ai, "3");
  // The unique_ptrs still own the groups and free them when the test ends, so the lists must let
  // go of the pointers first.
  ai.ownGroups[1].RemoveAt(0);
  ai.enemyGroups[1].RemoveAt(0);
  ai.enemyGroups[3].RemoveAt(0);

  const std::string lines[] = {
      "isles 7 2 7 7 7 7 7 7 7 7 7",
      "group 4 isle 1 status 11 saved 4 kind 1 fight 6 units " + Hex(a) + " " + Hex(b),
      "enemy 5 isle 1 status 52 sight 3 units " + Hex(c),
      "enemy 6 isle 3 status 53 sight 0 units",
  };
  std::vector<std::string> expected;
  // The label passed to the dump is printed as given, and a second dump repeats the same four
  // lines, eight in all.
  for (const char* when : {"init", "3"}) {
    for (const std::string& line : lines) expected.push_back(std::string("tai 1 ") + when + " " + line);
  }
  EXPECT_EQ(trace_.lines(), expected);
}

TEST_F(AiWorldFixtureTest, TheDumpShowsOwnBuildingsBeforeEnemyBuildings) {
  AIT& ai = Ai(1);
  ai.SetPlayerIndex(1);
  Entity* hq = PlaceOnTile("hq", 1, 170, 170);
  Entity* gun = PlaceOnTile("ionstar", 1, 172, 170, false);
  Entity* c = PlaceOnTile("nashorn", 0, 166, 162);
  ASSERT_TRUE(hq && gun && c);
  // The enemy record is filed first, so the expected order can only come from the dump itself. The
  // isle printed is the list's index, 2, although the entities stand on isle 1.
  ai.enemyBuildings[2].register_building(c, nullptr);
  ai.ownBuildings[2].register_building(hq, nullptr);
  ai.ownBuildings[2].register_building(gun, nullptr);
  ASSERT_EQ(ai.ownBuildings[2].count(), 2);
  DumpAiTrace(ai, "init");
  ai.ownBuildings[2].DeleteAll();
  ai.enemyBuildings[2].DeleteAll();
  std::vector<std::string> buildings = trace_.Of("init");
  buildings.erase(buildings.begin());  // the isles line
  EXPECT_EQ(buildings, (std::vector<std::string>{"1 init building 2 own " + Hex(hq), "1 init building 2 own " + Hex(gun),
                                                 "1 init building 2 enemy " + Hex(c)}));
}

TEST_F(AiWorldFixtureTest, ATurnThatOutlastsItsBudgetFails) {
  AIT& ai = Ai(1);
  ai.SetPlayerIndex(1);
  ai.Init();
  ai.workState = 1;
  ai.runFlag = 1;
  // Five frames of 20 ms never reach the turn's 16 seconds.
  EXPECT_NONFATAL_FAILURE(RunFrames(ai, 5), "still works after 5 frames");
  // With the run flag cleared there is no turn to wait for, so the same budget gives 0 and no
  // failure.
  ai.runFlag = 0;
  EXPECT_EQ(RunFrames(ai, 5), 0);
}

}  // namespace
}  // namespace kvz::test
