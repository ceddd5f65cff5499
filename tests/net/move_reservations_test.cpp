// The move reservations: the cells a path is traced into (straight, diagonal, the sideways sweep
// and the reach past the end), the check of a computer player's move (refused whole when it
// touches a reserved cell) and of a human player's (cut before the sub-step that comes too near,
// refused when that is the first), the pruning of passed cells by the time and the unit speed,
// the release at the end of a move, and the single-player moves that run through them.
//
// Cells are 16 world units; world 0 lies in cell 4096 ((0 + 65536) / 8 / 2), so cell 4096 + k
// holds the world positions 16 k .. 16 k + 15.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "entities/entity_world.h"
#include "net/fake_driver.h"
#include "net/frpath_codec.h"
#include "entities/unit_projection.h"
#include "net/game_server.h"
#include "support/fake_game_clock.h"
#include "support/log_capture.h"
#include "units/fr_path.h"
#include "units/unit_base.h"

namespace kvz::test {
namespace {

struct ReservedStep {
  uint32_t kind;
  uint32_t count;
  uint32_t direction;
};
constexpr uint32_t kRun = 1;
constexpr uint32_t kTurn = 2;

// A path of the steps with entry i = {99 - i, 49 - i} after each of `cells` cells.
std::unique_ptr<FRPath> MakePath(const std::vector<ReservedStep>& steps, uint32_t cells) {
  auto path = std::make_unique<FRPath>();
  path->Clear();
  for (size_t i = 0; i < steps.size(); ++i)
    path->steps[i] = FRPath::MakeStep(steps[i].kind, steps[i].count, steps[i].direction, 0);
  for (uint32_t i = 0; i < cells; ++i) {
    path->SetActionPointsAt(static_cast<int>(i), static_cast<uint16_t>(99 - i));
    path->SetEnergyAt(static_cast<int>(i), static_cast<uint16_t>(49 - i));
  }
  path->SetStepCount(cells);
  path->SetActionPointsTotal(90);
  path->SetEnergyTotal(40);
  return path;
}

std::vector<ReservedCell> CellsOf(const GameServer& server, EntityID id) {
  for (const MoveReservation& r : server.Reservations())
    if (r.id == id) return r.cells;
  return {};
}

class MoveReservationTest : public ::testing::Test {
 protected:
  MoveReservationTest() {
    GetGameState().Player(0)->control = kPlayerHuman;
    GetGameState().Player(2)->control = kPlayerComputer;
    GetGameState().Player(3)->control = kPlayerComputer;
    Kind("tank", 6, 4);
    Kind("post", 6, 0);
    Kind("long", 24, 0);
    Kind("wide", 6, 40);
    Kind("ship", 24, 0, 5);
    Kind("boat", 6, 0, 5);
  }

  // A unit type of footprint length L and width W on the 3-unit move grid (movement kind 3), or
  // of another movement kind (5: the 9-unit grid of ships).
  static void Kind(const char* name, int32_t length, int32_t width, int32_t movementKind = 3) {
    UnitTemplate* t = EntityWorld::Template(name, "UnitNashorn", kCategoryUnit);
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->width = length;
    t->footprint->depth = width;
    t->movementKind = movementKind;
    t->speed = 1.0f;
  }
  static UnitBase* Spawn(const char* kind, int player, int x, int z) {
    auto* unit = dynamic_cast<UnitBase*>(EntityWorld::Spawn(kind, player, x, z));
    EXPECT_NE(unit, nullptr);
    return unit;
  }
  // A move checked and, when accepted, reserved.
  bool Check(UnitBase* unit, std::unique_ptr<FRPath>& path, bool& shortened) {
    return server_.CheckAndAdaptPath(*unit, path, shortened);
  }
  bool Reserve(UnitBase* unit, const std::vector<ReservedStep>& steps, uint32_t cells) {
    std::unique_ptr<FRPath> path = MakePath(steps, cells);
    bool shortened = false;
    return Check(unit, path, shortened);
  }

  EntityWorld world_;
  FakeGameClock clock_;
  GameServer& server_ = GetGameServer();
};

TEST_F(MoveReservationTest, WorldPositionsFallIntoCellsOfSixteenUnits) {
  const struct {
    int32_t x, z, cx, cz;
  } cases[] = {{0, 0, 4096, 4096},        {15, -1, 4096, 4095},   {16, 31, 4097, 4097},
               {-16, -17, 4095, 4094},    {-65536, 65535, 0, 8191}};
  for (const auto& c : cases) {
    int32_t cx = -1;
    int32_t cz = -1;
    GameServer::WorldToCell(c.x, c.z, cx, cz);
    EXPECT_EQ(cx, c.cx) << c.x;
    EXPECT_EQ(cz, c.cz) << c.z;
  }
}

// From (0, 0): runs move 3 units a sub-step; the sideways sweep reaches the width to both sides
// (along z for direction 0, along x by 0.7 of it for direction 1) in steps of at most 16 units;
// half the length past the end (3 / 3 = 1 sub-step); turns move nothing.
TEST_F(MoveReservationTest, TheTraceOfStraightAndDiagonalPaths) {
  const struct {
    const char* name;
    const char* kind;
    std::vector<ReservedStep> steps;
    std::vector<ReservedCell> cells;
  } cases[] = {
      // x = 3: the sweep to z = -4 enters 4095; x = 18 enters 4097, the end + 1 sub-step (x = 33)
      // 4098, each with its sweep at the centre's distance.
      {"east",
       "tank",
       {{kRun, 10, 0}},
       {{4096, 4096, 0}, {4096, 4095, 0}, {4097, 4096, 18}, {4097, 4095, 18}, {4098, 4096, 33}, {4098, 4095, 33}}},
      // The sweep of 0.7 x 4 = 2 units along x reaches x = 17 at (15, 15) before the centre
      // leaves its cell: that cell has the last centre's distance, 0.
      {"north-east", "tank", {{kRun, 6, 1}}, {{4096, 4096, 0}, {4097, 4096, 0}, {4097, 4097, 18}}},
      // A sweep of 40 units: points at 13, 26 and 40 units to each side.
      {"wide",
       "wide",
       {{kRun, 1, 0}},
       {{4096, 4096, 0}, {4096, 4095, 0}, {4096, 4094, 0}, {4096, 4093, 0}, {4096, 4097, 0}, {4096, 4098, 0}}},
      // Six sub-steps east to x = 18, the turn, six north to z = 18 (distance 36), one more.
      {"east then north",
       "post",
       {{kRun, 6, 0}, {kTurn, 0, 2}, {kRun, 6, 2}},
       {{4096, 4096, 0}, {4097, 4096, 18}, {4097, 4097, 36}}},
      {"a turn only", "post", {{kTurn, 0, 4}}, {{4096, 4096, 0}}},
  };
  for (const auto& c : cases) {
    UnitBase* unit = Spawn(c.kind, 2, 0, 0);
    const std::unique_ptr<FRPath> path = MakePath(c.steps, 0);
    const MoveReservation r = server_.TracePathCells(*unit, *path);
    EXPECT_EQ(r.id, unit->Id()) << c.name;
    EXPECT_EQ(r.startTime, platform::GetTickCount()) << c.name;
    EXPECT_EQ(r.cells, c.cells) << c.name;
  }
}

// (L >> 1) / P sub-steps past the end, north from (0, 0): 3 / 3 = 1 and 12 / 3 = 4 on the
// 3-unit grid, 12 / 9 = 1 and 3 / 9 = 0 on the 9-unit grid. Cell 4097 begins at z = 16.
TEST_F(MoveReservationTest, TheTraceGoesHalfTheLengthPastTheEnd) {
  const struct {
    const char* kind;
    uint32_t count;
    std::vector<ReservedCell> cells;
  } cases[] = {
      {"post", 4, {{4096, 4096, 0}}},                     // to z = 12, then 15
      {"long", 4, {{4096, 4096, 0}, {4096, 4097, 18}}},   // to z = 12, then 15, 18, 21, 24
      {"ship", 1, {{4096, 4096, 0}, {4096, 4097, 18}}},   // to z = 9, then 18
      {"boat", 1, {{4096, 4096, 0}}},                     // to z = 9
  };
  for (const auto& c : cases) {
    UnitBase* unit = Spawn(c.kind, 2, 0, 0);
    const std::unique_ptr<FRPath> path = MakePath({{kRun, c.count, 2}}, c.count);
    EXPECT_EQ(server_.TracePathCells(*unit, *path).cells, c.cells) << c.kind;
  }
}

// A computer player's unit running north from (48, 0) holds cells 4098-4099 x 4096-4098. A unit
// from (0, 24) running east reaches 4098 x 4097 with its last sub-step past the end.
TEST_F(MoveReservationTest, AComputersMoveTouchingAReservedCellIsRefusedWholeAHumansIsCut) {
  UnitBase* blocker = Spawn("tank", 2, 48, 0);
  ASSERT_TRUE(Reserve(blocker, {{kRun, 10, 2}}, 10));
  EXPECT_EQ(CellsOf(server_, blocker->Id()),
            (std::vector<ReservedCell>{{4099, 4096, 0}, {4098, 4096, 0}, {4099, 4097, 18}, {4098, 4097, 18},
                                       {4099, 4098, 33}, {4098, 4098, 33}}));

  UnitBase* computer = Spawn("tank", 3, 0, 24);
  std::unique_ptr<FRPath> path = MakePath({{kTurn, 0, 0}, {kRun, 10, 0}}, 10);
  const FRPath* given = path.get();
  bool shortened = true;
  EXPECT_FALSE(Check(computer, path, shortened));
  EXPECT_FALSE(shortened);
  EXPECT_EQ(path.get(), given);
  EXPECT_EQ(server_.Reservations().size(), 1u);

  // The human's unit: at x = 18 its front cell (x + 3 = 21, cell 4097 x 4097) lies one cell
  // from 4098 x 4096, so the run keeps the five sub-steps to x = 15.
  UnitBase* human = Spawn("tank", 0, 0, 24);
  path = MakePath({{kTurn, 0, 0}, {kRun, 10, 0}}, 10);
  ASSERT_TRUE(Check(human, path, shortened));
  EXPECT_TRUE(shortened);
  EXPECT_EQ(path->GetKindAt(0), kTurn);
  EXPECT_EQ(path->GetKindAt(1), kRun);
  EXPECT_EQ(path->GetCountAt(1), 5u);
  EXPECT_EQ(path->GetDirectionAt(1), 0u);
  EXPECT_EQ(path->GetKindAt(2), 0u);
  ASSERT_EQ(path->GetStepCount(), 5u);
  EXPECT_EQ(path->GetActionPointsAt(4), 95);
  EXPECT_EQ(path->GetEnergyAt(4), 45);
  EXPECT_EQ(path->GetActionPointsTotal(), 95);
  EXPECT_EQ(path->GetEnergyTotal(), 45);
  EXPECT_EQ(CellsOf(server_, human->Id()), (std::vector<ReservedCell>{{4096, 4097, 0}}));
  EXPECT_EQ(server_.Reservations().size(), 2u);
}

// A computer player's unit runs east along row 4098 (from (0, 39)). Units from row 4096, two
// cells away, run east: the front cell of a unit with L >> 1 = 3 stays clear (T = 1), that of
// one with L >> 1 = 12 comes within T = 2 at its first new cell and is cut, or refused when that
// is its first sub-step. A computer player's unit is only refused on a shared cell.
TEST_F(MoveReservationTest, ALongUnitKeepsTwoCellsAwayAShortOneOne) {
  UnitBase* blocker = Spawn("post", 2, 0, 39);
  ASSERT_TRUE(Reserve(blocker, {{kRun, 30, 0}}, 30));
  ASSERT_EQ(CellsOf(server_, blocker->Id()).size(), 6u);

  const struct {
    const char* kind;
    int player;
    int x;
    bool accepted;
    bool shortened;
    uint32_t count;  // of the run kept
  } cases[] = {
      {"post", 0, 0, true, false, 10},
      {"long", 0, 0, true, true, 5},
      {"long", 0, 15, false, true, 0},
      {"long", 3, 0, true, false, 10},
  };
  for (const auto& c : cases) {
    UnitBase* unit = Spawn(c.kind, c.player, c.x, 0);
    std::unique_ptr<FRPath> path = MakePath({{kRun, 10, 0}}, 10);
    const FRPath* given = path.get();
    bool shortened = false;
    EXPECT_EQ(Check(unit, path, shortened), c.accepted) << c.kind << " at " << c.x;
    EXPECT_EQ(shortened, c.shortened) << c.kind << " at " << c.x;
    if (!c.shortened) {
      EXPECT_EQ(path.get(), given);
    }
    EXPECT_EQ(path->GetCountAt(0), c.count) << c.kind << " at " << c.x;
    EXPECT_EQ(path->GetStepCount(), c.count) << c.kind << " at " << c.x;
    EXPECT_EQ(CellsOf(server_, unit->Id()).empty(), !c.accepted);
    server_.ReleaseReservation(unit->Id());
  }
}

// A unit is never in its own way; its new move takes the place of its earlier reservation.
TEST_F(MoveReservationTest, ANewMoveOfAUnitReplacesItsReservation) {
  UnitBase* unit = Spawn("tank", 2, 48, 0);
  ASSERT_TRUE(Reserve(unit, {{kRun, 10, 2}}, 10));
  ASSERT_TRUE(Reserve(unit, {{kRun, 10, 6}}, 10));
  ASSERT_EQ(server_.Reservations().size(), 1u);
  // South from (48, 0): z = -3 enters cell 4095, the sweep 4 units to x = 44 cell 4098 x 4095.
  EXPECT_EQ(server_.Reservations()[0].cells[1], (ReservedCell{4099, 4095, 3}));
  EXPECT_EQ(server_.Reservations()[0].cells[2], (ReservedCell{4098, 4095, 3}));
}

// Cells of the run east from (0, 0): 4096 (0), 4097 (18), 4098 (33), 4099 (48), 4100 (66),
// 4101 (81). Travelled D = elapsed ms x (3 / (U x speed) x 10) / 1000, less half the length
// (3): passed cells go unless within a cell of the unit's place, where the scan stops.
TEST_F(MoveReservationTest, PassedCellsLeaveByTheTimeAndTheUnitSpeed) {
  const struct {
    int unitSpeed;
    float speed;
    uint32_t elapsed;
    float x;  // the unit's place
    std::vector<int32_t> kept;
  } cases[] = {
      {0, 1.0f, 1000, 50.0f, {4098, 4099, 4100, 4101}},         // D 30, cells to 27 passed
      {0, 1.0f, 100, 50.0f, {4097, 4098, 4099, 4100, 4101}},    // D 3: cell 4096 passed
      {3, 1.0f, 100, 50.0f, {4098, 4099, 4100, 4101}},          // D 75: 4098 is next to 4099
      {3, 1.0f, 100, 100.0f, {4101}},                           // D 75, at 4102: 4096-4100
      {0, 0.0f, 100000, 100.0f, {4096, 4097, 4098, 4099, 4100, 4101}},  // no speed, no way
      {7, 1.0f, 100, 100.0f, {4101}},                           // unit speed taken as 3
      {-2, 1.0f, 1000, 50.0f, {4098, 4099, 4100, 4101}},        // taken as 0
  };
  for (const auto& c : cases) {
    server_.ClearReservations();
    UnitBase* unit = Spawn("post", 2, 0, 0);
    ASSERT_TRUE(Reserve(unit, {{kRun, 30, 0}}, 30));
    GetGameState().Player(2)->unitSpeed = c.unitSpeed;
    unit->state->speed = c.speed;
    unit->state->floatPosition[0] = c.x;
    unit->state->floatPosition[2] = 0.0f;
    FakeGameClock::Tick() += c.elapsed;
    server_.PruneReservations();
    std::vector<int32_t> kept;
    for (const ReservedCell& cell : CellsOf(server_, unit->Id())) kept.push_back(cell.x);
    EXPECT_EQ(kept, c.kept) << c.unitSpeed << " " << c.elapsed << " " << c.x;
  }
  // A unit that is gone takes its reservation with it.
  UnitBase* gone = Spawn("post", 2, 0, 96);
  ASSERT_TRUE(Reserve(gone, {{kRun, 3, 0}}, 3));
  gone->state->destructionTime = 1.0f;
  server_.PruneReservations();
  EXPECT_TRUE(CellsOf(server_, gone->Id()).empty());
  EXPECT_EQ(server_.Reservations().size(), 1u);
}

TEST_F(MoveReservationTest, TheEndOfAMoveReleasesItsReservation) {
  UnitBase* a = Spawn("post", 2, 0, 0);
  UnitBase* b = Spawn("post", 3, 0, 96);
  ASSERT_TRUE(Reserve(a, {{kRun, 3, 0}}, 3));
  ASSERT_TRUE(Reserve(b, {{kRun, 3, 0}}, 3));
  server_.EndMove(a->Id(), -1);
  ASSERT_EQ(server_.Reservations().size(), 1u);
  EXPECT_EQ(server_.Reservations()[0].id, b->Id());
  server_.ReleaseReservation(b->Id());
  EXPECT_TRUE(server_.Reservations().empty());
}

// In a single-player game MoveUnit checks the path: the first computer unit moves and holds its
// cells, the second, whose path crosses them, is refused; the human's is cut and moves.
TEST_F(MoveReservationTest, SinglePlayerMovesRunThroughTheCheck) {
  LogCapture log;
  UnitBase* first = Spawn("tank", 2, 48, 0);
  server_.MoveUnit(first, MakePath({{kRun, 10, 2}}, 10).release(), kNoEntity);
  EXPECT_EQ(PlayerCommands().GetCommand(2), kCommandRunMove);
  EXPECT_EQ(server_.Reservations().size(), 1u);
  EXPECT_TRUE(first->IsMoving());

  UnitBase* second = Spawn("tank", 3, 0, 24);
  server_.MoveUnit(second, MakePath({{kRun, 10, 0}}, 10).release(), kNoEntity);
  EXPECT_EQ(PlayerCommands().GetCommand(3), kCommandMoveRefused);
  EXPECT_FALSE(second->IsMoving());
  EXPECT_EQ(server_.Reservations().size(), 1u);

  UnitBase* human = Spawn("tank", 0, 0, 24);
  server_.MoveUnit(human, MakePath({{kRun, 10, 0}}, 10).release(), kNoEntity);
  EXPECT_TRUE(human->IsMoving());
  EXPECT_EQ(human->state->position[0], 15);  // where the cut path ends
  EXPECT_EQ(server_.Reservations().size(), 2u);
  char line[64];
  std::snprintf(line, sizeof line, "\nMove: Unit %x moves !\n", human->Id());
  EXPECT_NE(log.Read("net.log").find(line), std::string::npos);
}

// A network game of the server (player 0) and clients 1 and 2 on a recording driver.
class NetworkMoveTest : public MoveReservationTest {
 protected:
  NetworkMoveTest() {
    GetGameState().Player(1)->control = kPlayerHuman;
    GetGameState().Player(2)->control = kPlayerHuman;
    server_.SetDriver(&driver_);
    driver_.players = 3;
  }
  ~NetworkMoveTest() override {
    NetworkGameFlag() = 0;
    server_.SetDriver(nullptr);
  }
  // Units are made on every computer alike before the mission runs.
  UnitBase* Place(const char* kind, int player, int x, int z) {
    server_.missionRunning = false;
    UnitBase* unit = Spawn(kind, player, x, z);
    NetworkGameFlag() = 1;
    server_.missionRunning = true;
    return unit;
  }
  void Be(bool server, int own) {
    driver_.server = server;
    driver_.own = own;
    driver_.sent.clear();
    driver_.relayed.clear();
  }

  FakeDriver driver_;
};

TEST_F(NetworkMoveTest, TheServerDecidesAClientsMoveAndEveryComputerReportsItsEnd) {
  UnitBase* unit = Place("tank", 1, 0, 0);
  // The client asks and keeps its path; nothing moves yet.
  Be(false, 1);
  server_.MoveUnit(unit, MakePath({{kRun, 3, 0}}, 3).release(), 7);
  EXPECT_FALSE(unit->IsMoving());
  ASSERT_EQ(driver_.sent.size(), 1u);
  const Bytes request = driver_.sent[0].bytes;
  EXPECT_EQ(request[0], KVMSG_MoveRequest);
  EXPECT_EQ(driver_.sent[0].destination, 200);
  ASSERT_EQ(server_.PendingMoves().size(), 1u);
  EXPECT_TRUE(server_.Reservations().empty());

  // The server checks it, starts it, hands it to the others and answers the owner, both with the
  // request's SafeID; only these announcements carry it.
  Be(true, 0);
  driver_.Put(request, 1, 9);
  server_.Update();
  EXPECT_TRUE(unit->IsMoving());
  ASSERT_EQ(driver_.relayed.size(), 1u);
  EXPECT_EQ(driver_.relayed[0].bytes, request);
  EXPECT_EQ(driver_.relayed[0].destination, 1);  // to all but the owner
  EXPECT_EQ(driver_.relayed[0].presetSafeId, 9);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteMovePath(unit->Id(), nullptr));
  EXPECT_EQ(driver_.sent[0].destination, 1);
  EXPECT_EQ(driver_.sent[0].presetSafeId, 9);
  EXPECT_EQ(driver_.preset, -1);
  ASSERT_EQ(server_.Reservations().size(), 1u);
  ASSERT_EQ(server_.MoveCompletions().size(), 1u);
  EXPECT_EQ(server_.MoveCompletions()[0].reporters, 0b111);

  // The cells are free once the server, the owner and the third computer reported the end; a
  // lost player reports nothing more.
  server_.EndMove(unit->Id(), -1);
  driver_.Put(WriteMoveNotice(KVMSG_EndMove, unit->Id()), 1);
  driver_.Put(WriteMoveNotice(KVMSG_EndMove, unit->Id()), 1);  // once is enough
  server_.Update();
  ASSERT_EQ(server_.MoveCompletions().size(), 1u);
  EXPECT_EQ(server_.MoveCompletions()[0].reporters, 0b100);
  EXPECT_EQ(server_.Reservations().size(), 1u);
  server_.OnConnectionLost("two", 2);
  EXPECT_TRUE(server_.MoveCompletions().empty());
  EXPECT_TRUE(server_.Reservations().empty());

  // The client starts its own move on the answer, with exactly the path it asked for, and
  // reports the end to the server.
  Be(false, 1);
  unit->state->move_segments.clear();
  driver_.Put(WriteMovePath(unit->Id(), nullptr), 0, 7);
  server_.Update();
  EXPECT_TRUE(unit->IsMoving());
  EXPECT_TRUE(server_.PendingMoves().empty());
  server_.EndMove(unit->Id(), -1);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteMoveNotice(KVMSG_EndMove, unit->Id()));
}

// A unit whose answer is slow to come asks again (its order is retried): the server would carry
// out both paths, so a client sends one request at a time and keeps the path of the first.
TEST_F(NetworkMoveTest, AClientAsksOnceWhileItsRequestWaits) {
  UnitBase* unit = Place("tank", 1, 0, 0);
  Be(false, 1);
  server_.MoveUnit(unit, MakePath({{kRun, 3, 0}}, 3).release(), 7);
  server_.MoveUnit(unit, MakePath({{kRun, 2, 2}}, 2).release(), 7);
  ASSERT_EQ(driver_.sent.size(), 1u);
  ASSERT_EQ(server_.PendingMoves().size(), 1u);
  // The answer starts the path that was asked for; then the unit may ask again.
  driver_.Put(WriteMovePath(unit->Id(), nullptr), 0, 7);
  server_.Update();
  EXPECT_TRUE(unit->IsMoving());
  UnitBase* twin = Place("tank", 1, 300, 300);
  auto asked = MakePath({{kRun, 3, 0}}, 3);
  twin->StartPathMovement(0.0f, asked.get(), 7);
  EXPECT_EQ(unit->state->move_segments.size(), twin->state->move_segments.size());
  server_.EndMove(unit->Id(), -1);
  driver_.sent.clear();
  server_.MoveUnit(unit, MakePath({{kRun, 2, 2}}, 2).release(), 7);
  EXPECT_EQ(driver_.sent.size(), 1u);
}

TEST_F(NetworkMoveTest, AShortenedMoveGoesWithItsPathAndARefusedOneFails) {
  UnitBase* blocker = Place("tank", 0, 48, 0);
  UnitBase* unit = Place("tank", 1, 0, 24);
  Be(true, 0);
  server_.MoveUnit(blocker, MakePath({{kRun, 10, 2}}, 10).release(), kNoEntity);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes[0], KVMSG_MoveRequest);  // the own move goes to all
  EXPECT_EQ(driver_.sent[0].destination, 1000);
  EXPECT_EQ(driver_.sent[0].presetSafeId, -1);

  // The client's path runs into the blocker's cells: cut, and the owner gets the cut path.
  Be(true, 0);
  std::unique_ptr<FRPath> asked = MakePath({{kRun, 10, 0}}, 10);
  driver_.Put(ExportFRPath(*asked, unit->Id(), 0), 1, 17);
  server_.Update();
  EXPECT_TRUE(unit->IsMoving());
  ASSERT_EQ(driver_.sent.size(), 1u);
  MovePathMessage answer;
  std::string why;
  ASSERT_TRUE(ReadMovePath(driver_.sent[0].bytes.data(), driver_.sent[0].bytes.size(), answer, why)) << why;
  EXPECT_TRUE(answer.attached);
  EXPECT_LT(answer.move.path->GetStepCount(), 10u);

  // A client's move whose first step conflicts is refused: the owner hears so.
  UnitBase* stuck = Place("tank", 2, 30, 24);
  Be(true, 0);
  std::unique_ptr<FRPath> blocked = MakePath({{kRun, 3, 0}}, 3);
  driver_.Put(ExportFRPath(*blocked, stuck->Id(), 0), 2, 26);
  // A client asking to move another player's unit is not heard.
  driver_.Put(ExportFRPath(*MakePath({{kRun, 3, 6}}, 3), blocker->Id(), 0), 2, 34);
  server_.Update();
  EXPECT_FALSE(stuck->IsMoving());
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteMoveNotice(KVMSG_MoveFailed, stuck->Id()));
  EXPECT_EQ(driver_.sent[0].destination, 2);
  EXPECT_EQ(driver_.sent[0].presetSafeId, 26);

  Be(false, 2);
  GetGameState().localPlayer = 2;
  server_.MoveUnit(stuck, MakePath({{kRun, 3, 0}}, 3).release(), kNoEntity);
  GetGameState().frameFlags &= ~kFrameFlagRefreshSelection;
  driver_.Put(WriteMoveNotice(KVMSG_MoveFailed, stuck->Id()), 0, 7);
  server_.Update();
  EXPECT_TRUE(server_.PendingMoves().empty());
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  EXPECT_FALSE(stuck->IsMoving());
}

TEST_F(NetworkMoveTest, WhilePausedOnlyAMoveFromTheServerIsCarriedOut) {
  UnitBase* unit = Place("tank", 2, 0, 0);
  Be(false, 1);
  server_.paused = true;
  server_.MoveUnit(unit, MakePath({{kRun, 3, 0}}, 3).release(), kNoEntity);
  EXPECT_TRUE(driver_.sent.empty());
  std::unique_ptr<FRPath> path = MakePath({{kRun, 3, 0}}, 3);
  driver_.Put(ExportFRPath(*path, unit->Id(), 0), 0, 7);
  server_.Update();
  EXPECT_TRUE(unit->IsMoving());
  EXPECT_TRUE(server_.idle);
  server_.paused = false;
}

// A pause goes on only 5 s after the request, once no move waits for its end reports, and when
// every computer reported ready (each once).
TEST_F(NetworkMoveTest, APauseGoesOnWhenNoMoveRunsAndEveryComputerIsReady) {
  UnitBase* unit = Place("tank", 0, 0, 0);
  Be(true, 0);
  server_.MoveUnit(unit, MakePath({{kRun, 3, 0}}, 3).release(), kNoEntity);
  ASSERT_EQ(server_.MoveCompletions().size(), 1u);
  Be(true, 0);
  driver_.Put(WriteSignal(KVMSG_PauseRequest), 1);
  server_.Update();
  EXPECT_TRUE(server_.paused);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteSignal(KVMSG_PauseAll));
  // The game's own moves wait; the clock runs past 5 s, but the move has not ended everywhere.
  server_.MoveUnit(unit, MakePath({{kRun, 3, 0}}, 3).release(), kNoEntity);
  clock_.SetGameTime(6.0f);
  server_.Update();
  EXPECT_EQ(driver_.sent.size(), 1u);
  server_.EndMove(unit->Id(), -1);
  driver_.Put(WriteMoveNotice(KVMSG_EndMove, unit->Id()), 1);
  driver_.Put(WriteMoveNotice(KVMSG_EndMove, unit->Id()), 2);
  server_.Update();
  EXPECT_TRUE(server_.MoveCompletions().empty());
  server_.Update();  // the next frame's checks see it
  ASSERT_EQ(driver_.sent.size(), 2u);
  EXPECT_EQ(driver_.sent[1].bytes, WriteSignal(KVMSG_ReadyCheck));
  driver_.Put(WriteSignal(KVMSG_ClientReady), 1);
  driver_.Put(WriteSignal(KVMSG_ClientReady), 1);
  server_.Update();
  EXPECT_TRUE(server_.paused);
  driver_.Put(WriteSignal(KVMSG_ClientReady), 2);
  server_.Update();
  EXPECT_FALSE(server_.paused);
  EXPECT_EQ(driver_.sent.back().bytes, WriteSignal(KVMSG_ContinueAll));

  // A client pauses, answers the check and goes on as the server says.
  Be(false, 1);
  driver_.Put(WriteSignal(KVMSG_PauseAll), 0);
  server_.Update();
  EXPECT_TRUE(server_.paused);
  driver_.Put(WriteSignal(KVMSG_ReadyCheck), 0);
  driver_.Put(WriteSignal(KVMSG_ContinueAll), 0);
  server_.Update();
  EXPECT_FALSE(server_.paused);
  ASSERT_EQ(driver_.sent.size(), 1u);
  EXPECT_EQ(driver_.sent[0].bytes, WriteSignal(KVMSG_ClientReady));
  EXPECT_EQ(driver_.sent[0].destination, 200);
}

}  // namespace
}  // namespace kvz::test
