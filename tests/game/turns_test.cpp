// Turn start and end: energy, ant and pillbox supply, flags, the two sides' computer players, the
// messages and voices, auto-pause, the turn time limit in seconds, the remote unit speed and tube
// paths.
#include "game/turns.h"

#include <gtest/gtest.h>

#include "entities/entity_class_table.h"
#include "entities/tai_unit_list.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/group_orders.h"
#include "game/rules_fixture.h"
#include "game/user_paths.h"
#include "net/game_server.h"
#include "support/empty_world_grid.h"
#include "units/classes/unit_ant.h"

namespace kvz::test {
namespace {

// Sets up two opposing sides: human player 0 in alliance 0, which is the local side, and computer
// player 1 in alliance 1. StartAllianceTurn(1, ...) therefore ends the local side's turn and
// starts the computer's, and StartAllianceTurn(0, ...) does the reverse. The templates give the
// tests a plain unit, an ant that can draw supply and a pillbox that can hold units.
class TurnsTest : public RulesTest {
 protected:
  TurnsTest() {
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    EntityWorld::Template("ant", "UnitAnt", kCategoryUnit);
    EntityWorld::Template("pillbox", "BPillbox", kCategoryBuilding);
    Player(0, kPlayerHuman, 0);
    Player(1, kPlayerComputer, 1);
    GetGameState().localPlayer = 0;
  }
  ~TurnsTest() override {
    // The server's limit, the user paths and the group orders are reached through global accessors
    // and would outlive the fixture, so they are put back here. A limit of -1 means none, and the
    // turn time then comes from the unit count.
    GetGameServer().SetTurnTimeLimit(-1);
    ResetUserPaths();
    ResetGroupOrders();
  }

  // The unit starts with 2 of 30 action points, so a turn start that refills it shows as 30 and
  // one that skips it still shows as 2. Energy is stored as given, even above the maximum or below
  // zero, because some cases need such values.
  static Entity* Unit(const char* name, int player, int32_t maxEnergy, int32_t energy) {
    Entity* e = EntityWorld::Spawn(name, player);
    e->state->maxEnergy = maxEnergy;
    e->state->energy = energy;
    e->state->maxActionPoints = 30;
    e->state->actionPoints = 2;
    return e;
  }
};

TEST_F(TurnsTest, TheStartingSideRegainsActionPointsEnergyAndItsTurnFlags) {
  // The gain fits a twenty-fifth of the maximum, cut to a whole number and capped at the maximum.
  // 99 gives 3, so 50 becomes 53; 10 gives 0, so 5 stays; 1000 gives 40, but 990 stops at 1000.
  // Energy already over the maximum, 250 of 200, is brought down to 200.
  const struct {
    int32_t maxEnergy;
    int32_t energy;
    int32_t after;
  } cases[] = {{99, 50, 53}, {10, 5, 5}, {1000, 990, 1000}, {200, 250, 200}};
  std::vector<Entity*> units;
  for (const auto& c : cases) units.push_back(Unit("tank", 1, c.maxEnergy, c.energy));
  // Unit 0 was hit in the turn now ending and unit 1 in the turn before it, so one start shows
  // both halves of the flag's ageing: "this turn" moves to "last turn", and an older "last turn"
  // is dropped.
  units[0]->state->flags |= kStateHitThisTurn | kStateBusy;
  units[1]->state->flags |= kStateHitLastTurn;
  units[1]->state->serviceEnergy = 3.0f;
  Max_MaitenancePerTurn = 40000.0f;
  StartAllianceTurn(1, 300, false);
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i]->state->energy, cases[i].after) << i;
    EXPECT_EQ(units[i]->state->actionPoints, 30) << i;
    EXPECT_FLOAT_EQ(units[i]->state->serviceEnergy, 40000.0f) << i;
  }
  // The mask covers all three flags, so equality with kStateHitLastTurn alone also proves that the
  // busy flag and the "this turn" flag were cleared.
  EXPECT_EQ(units[0]->state->flags & (kStateHitThisTurn | kStateHitLastTurn | kStateBusy), kStateHitLastTurn);
  EXPECT_EQ(units[1]->state->flags & (kStateHitThisTurn | kStateHitLastTurn), 0u);
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
}

TEST_F(TurnsTest, ASuppliedAntRefillsFromTheWholeStockAndAPillboxFromAllButOneHundredFifty) {
  PlayerRecord& owner = *GetGameState().Player(1);
  // An Ant with a supply building takes its missing energy at the turn start, at most the whole
  // stock truncated: 320 of 320.7 for 500 missing.
  auto* ant = static_cast<UnitAnt*>(Unit("ant", 1, 1000, 460));  // 500 missing after the +40
  ant->supplyBuilding = EntityWorld::Spawn("pillbox", 1)->Id();
  Entity* idle = Unit("ant", 1, 1000, 460);  // no supply building
  // The regular gain comes first: 460 + 40 = 500, which leaves 500 missing. The stock covers 320
  // whole units of that, so the ant ends at 820 and the fraction 0.7 stays in the stock.
  owner.stocks[kResourceEnergy] = 320.7f;
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(ant->state->energy, 820);
  EXPECT_NEAR(owner.stocks[kResourceEnergy], 0.7f, 1e-4f);
  EXPECT_EQ(idle->state->energy, 500);
  // With enough in the stock it fills up.
  ant->state->energy = 100;
  // From 100 the ant first gains its 40, to 140, and then draws the missing 860. Only that draw is
  // charged to the stock, not the regular gain.
  owner.stocks[kResourceEnergy] = 5000.0f;
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(ant->state->energy, 1000);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceEnergy], 5000.0f - 860.0f);

  // Supplied pillboxes: stock 100 gives nothing, stock 1000 gives the 300 missing.
  Entity* pillbox = EntityWorld::Spawn("pillbox", 1);
  pillbox->state->supplyFlag = 1;
  // The ant is detached from its supply building so that the stock changes below come from the
  // pillbox alone.
  ant->supplyBuilding = kNoEntity;
  // Each unit arrives with 660 + 40 = 700 of 1000, so 300 are missing, and 150 of the stock is
  // held back. Stock 100 lies under that reserve and gives nothing; 1000 covers all 300 and drops
  // to 700; 400 can spare 250, so the unit reaches 950 and exactly 150 remains.
  const struct {
    float stock;
    int32_t energy;
    float stockAfter;
  } cases[] = {{100.0f, 700, 100.0f}, {1000.0f, 1000, 700.0f}, {400.0f, 950, 150.0f}};
  for (const auto& c : cases) {
    Entity* inside = Unit("tank", 1, 1000, 660);
    inside->state->transpId = pillbox->Id();
    owner.stocks[kResourceEnergy] = c.stock;
    StartAllianceTurn(1, 300, true);
    EXPECT_EQ(inside->state->energy, c.energy) << c.stock;
    EXPECT_FLOAT_EQ(owner.stocks[kResourceEnergy], c.stockAfter) << c.stock;
    // The unit is taken out before the next case. Left inside, it would draw again at the next
    // turn start and spoil the expected stock.
    inside->state->transpId = kNoEntity;
  }
  // A transport that is gone is forgotten; one that does not supply gives nothing.
  Entity* orphan = Unit("tank", 1, 1000, 0);
  orphan->state->transpId = 0x1000FFFFu;
  // With the flag off, a unit inside the pillbox gets just its regular gain, 0 + 40, and the full
  // stock of 5000 stays untouched.
  pillbox->state->supplyFlag = 0;
  idle->state->transpId = pillbox->Id();
  idle->state->energy = 0;
  owner.stocks[kResourceEnergy] = 5000.0f;
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(orphan->state->transpId, kNoEntity);
  EXPECT_EQ(idle->state->energy, 40);
  EXPECT_FLOAT_EQ(owner.stocks[kResourceEnergy], 5000.0f);
}

TEST_F(TurnsTest, AnAntAboveItsMaximumTakesNothingFromTheStock) {
  // Energy -50 lies above the maximum of -100, so maximum minus energy is negative. Drawing a
  // negative amount would add energy to the stock, which is why the 500 must come out unchanged.
  auto* ant = static_cast<UnitAnt*>(Unit("ant", 1, -100, -50));
  ant->supplyBuilding = EntityWorld::Spawn("pillbox", 1)->Id();
  GetGameState().Player(1)->stocks[kResourceEnergy] = 500.0f;
  StartAllianceTurn(1, 300, true);
  EXPECT_FLOAT_EQ(GetGameState().Player(1)->stocks[kResourceEnergy], 500.0f);
}

TEST_F(TurnsTest, CombatModeFillsTheEnergyInANetworkGame) {
  // The regular gain is 500 / 25 = 20, so 120 after the first start shows that combat mode had no
  // effect. The second start differs in the network flag alone and fills the unit to 500.
  Entity* unit = Unit("tank", 1, 500, 100);
  GetGameServer().SetCombatMode(kCombatModeCombat);
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(unit->state->energy, 120);  // single player: combat mode is not read
  NetworkGameFlag() = 1;
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(unit->state->energy, 500);
  // The flag is written through a returned reference and the fixture's destructor does not reset
  // it, so it is put back by hand.
  NetworkGameFlag() = 0;
}

TEST_F(TurnsTest, TheStoppingSideClosesItsTurnAndTheStartingSidePlansIt) {
  // Player 2 joins the local alliance as a computer player. The stopping side then has a human and
  // a computer member, and the end-of-turn work can be told apart from the planning done for
  // player 1 on the starting side.
  Player(2, kPlayerComputer, 0);
  EmptySlotsTo(1);
  Entity* local = Unit("tank", 0, 100, 0);
  local->state->flags |= kStateHitThisTurn | kStateHitLastTurn;
  local->AddActionCommand(1, 2, 3, kNoEntity, 0);
  const std::unique_ptr<Grid> grid = MakeEmptyWorldGrid();
  Entity* cargo = Unit("tank", 0, 100, 0);
  // Both the total and the free space must be set for the 100 units of room to exist; the check on
  // AddCargo makes sure the carried-unit case is really in place before the turn changes.
  local->state->cargoCapacity = local->state->freeCargoSpace = 100;
  ASSERT_EQ(local->state->AddCargo(cargo->Id()), 1);
  GetGameState().queuedAttack = true;
  GetGameState().queuedAttacker = 5;
  CommandOrderList().Add(std::make_shared<GroupOrder>(nullptr, 0));
  auto onPath = std::make_shared<GroupOrder>(nullptr, 0);
  // The order gets a unit list and a non-zero second argument, so the null list and zero cursor
  // checked at the end can only result from the turn change.
  onPath->SetOrderedUnits(std::make_unique<TAIUnitList>(true), 1);
  GetUserPaths().groups.Add(onPath);
  StartAllianceTurn(1, 240, false);
  EXPECT_FALSE(GetGameState().queuedAttack);
  EXPECT_EQ(GetGameState().queuedAttacker, 0u);
  EXPECT_EQ(local->state->flags & (kStateHitThisTurn | kStateHitLastTurn), 0u);
  EXPECT_EQ(local->orders.count, 0);
  EXPECT_EQ(cargo->state->GridMode(), 2);  // the carried unit leaves the world grid's cells
  EXPECT_TRUE(Called("timer start 240"));
  EXPECT_TRUE(Called("timer inactive"));
  EXPECT_EQ(CommandOrderList().GetCount(), 0);  // the local side's auto-move orders are dropped
  EXPECT_TRUE(Called("run flag 2 off"));
  EXPECT_TRUE(Called("CloseTurn 2"));
  // A count of one shows that the human player 0, though on the same stopping side, gets no
  // computer end of turn.
  EXPECT_EQ(Count("ai TAI end of turn"), 1u);  // the computer player 2
  EXPECT_TRUE(Called("ai TAI pre-start turn computing"));
  EXPECT_TRUE(Called("NewGroupCommand 1"));
  EXPECT_TRUE(Called("run flag 1 on"));
  EXPECT_FALSE(Called("NewGroupCommand 2"));
  // The orders travelling user paths start their step again.
  EXPECT_EQ(onPath->orderedUnits(), nullptr);
  EXPECT_EQ(onPath->cursor(), 0);
  EXPECT_TRUE(Called("OnObjectDestroyed null"));
}

// The counter moves only when the local alliance starts: 4 becomes 5, and the other side's start
// leaves it at 5 and passes that number to the OnTurn event. One full round thus counts as one
// turn.
TEST_F(TurnsTest, TheLocalAllianceCountsItsTurnAndHearsItsMessagesTheOtherGetsTheTurnEvent) {
  Texts().Set("msg_startturn", "Your turn");
  Texts().Set("msg_endturn", "Enemy turn");
  GetGameState().turnCounter = 4;
  StartAllianceTurn(0, 300, false);
  EXPECT_EQ(GetGameState().turnCounter, 5);
  EXPECT_TRUE(GetGameState().oneMinuteWarningArmed);
  const std::vector<std::string> start = {"game Your turn (small)", "voice c028.wav data\\sounds\\voice",
                                          "game - 5 - (small)"};
  // The search wants the three calls next to each other and in this order: message, voice, then
  // the number of the turn already counted up.
  auto at = std::search(RulesCalls().begin(), RulesCalls().end(), start.begin(), start.end());
  EXPECT_NE(at, RulesCalls().end());
  EXPECT_TRUE(Called("timer active"));
  EXPECT_FALSE(Called("OnTurn 5"));

  // Without this the calls of the first start would still be in the record and could satisfy the
  // checks on the second.
  RulesCalls().clear();
  StartAllianceTurn(1, 300, false);
  EXPECT_EQ(GetGameState().turnCounter, 5);
  EXPECT_FALSE(GetGameState().oneMinuteWarningArmed);
  EXPECT_TRUE(Called("OnTurn 5"));
  EXPECT_TRUE(Called("game Enemy turn (small)"));
  EXPECT_TRUE(Called("voice c027.wav data\\sounds\\voice"));
}

// The third argument of StartAllianceTurn makes the start quiet: no message and no voice, while
// the counting and the auto-pause still happen. The remaining 123 seconds are kept in
// pausedTurnSeconds, and the game speed drops to zero.
TEST_F(TurnsTest, AQuietStartCountsTheTurnAndPausesFromTheSecondTurn) {
  GetGameOptions().autoPause = true;
  ui_.remaining = 123;
  GetFrameState().SetGameSpeed(1.0f);
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(GetGameState().turnCounter, 2);
  EXPECT_TRUE(GetGameState().paused);
  EXPECT_EQ(GetGameState().pausedTurnSeconds, 123);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 0.0f);
  EXPECT_TRUE(Called("hide bottom bar"));
  EXPECT_TRUE(Called("deselect all"));
  EXPECT_FALSE(Called("voice c028.wav data\\sounds\\voice"));
  // Searching backwards from position 0 can match at the very start only, so this tests for the
  // prefix "game " that marks a recorded message.
  for (const std::string& line : RulesCalls()) EXPECT_EQ(line.rfind("game ", 0), std::string::npos) << line;

  // Not on the first turn, nor while a briefing plays.
  const struct {
    // This is the counter before the start, which raises it first. 0 becomes 1, the first turn,
    // and does not pause; 1 becomes 2 and pauses unless a briefing plays.
    int32_t counter;
    bool briefing;
    bool paused;
  } cases[] = {{0, false, false}, {1, true, false}, {1, false, true}};
  for (const auto& c : cases) {
    // The flag has to be cleared for each case, or a pause from an earlier start would pass for a
    // new one.
    GetGameState().paused = false;
    GetGameState().turnCounter = c.counter;
    missions_.briefing = c.briefing;
    StartAllianceTurn(0, 300, true);
    EXPECT_EQ(GetGameState().paused, c.paused) << c.counter;
  }
}

// When there is no bottom bar the turn still passes to alliance 1, but action points stay at 2 and
// no timer starts.
TEST_F(TurnsTest, WithoutABottomBarOnlyTheTurnChangesHands) {
  ui_.bottomBar = false;
  Entity* unit = Unit("tank", 1, 100, 0);
  StartAllianceTurn(1, 300, false);
  EXPECT_EQ(GetGameState().allianceWithTurn, 1);
  EXPECT_EQ(unit->state->actionPoints, 2);
  EXPECT_EQ(GetGameState().turnCounter, 1);
  EXPECT_TRUE(Called("OnObjectDestroyed null"));
  EXPECT_FALSE(Called("timer start 300"));
}

TEST_F(TurnsTest, TheSelectedUnitIsRefreshedOnTheLocalTurnAndLosesItsCommandOnTheOther) {
  Entity* unit = Unit("tank", 0, 100, 0);
  GetGameState().selectionHead = unit;
  unit->commandMode = 1;
  // Cleared first, so the refresh bit checked below can only come from this turn start.
  GetGameState().frameFlags = 0;
  StartAllianceTurn(0, 300, true);
  EXPECT_EQ(GetGameState().frameFlags & kFrameFlagRefreshSelection, kFrameFlagRefreshSelection);
  StartAllianceTurn(1, 300, true);
  EXPECT_EQ(unit->commandMode, 0);
  // The selection head is a raw pointer in the global state, so it is taken off the unit before
  // the test's entities go away.
  GetGameState().selectionHead = nullptr;
}

// The limit of an alliance is the largest among its members, each worked out as units times
// TurnTimePerUnit and then held between that player's minimum and maximum. 30 units give 600, cut
// to 500 or kept under a maximum of 900. An ally without units still counts with its minimum of
// 700, and an alliance without members gives 0.
TEST_F(TurnsTest, TheTurnTimeIsUnitsTimesTwentyWithinThePlayersLimits) {
  PlayerRecord& human = *GetGameState().Player(0);
  human.SetTurnTimeLimit(120, 500);
  TurnTimePerUnit = 20;
  EXPECT_EQ(GetTurnTimeLimit(0), 120u);  // no units: the minimum
  for (int i = 0; i < 30; ++i) Unit("tank", 0, 10, 0);
  EntityWorld::Spawn("pillbox", 0);  // buildings do not count
  EXPECT_EQ(GetTurnTimeLimit(0), 500u);  // 600 within the maximum
  human.SetTurnTimeLimit(120, 900);
  EXPECT_EQ(GetTurnTimeLimit(0), 600u);
  // The largest of the members.
  PlayerRecord& ally = Player(3, kPlayerComputer, 0);
  ally.SetTurnTimeLimit(700, 800);
  EXPECT_EQ(GetTurnTimeLimit(0), 700u);
  EXPECT_EQ(GetTurnTimeLimit(2), 0u);
  EXPECT_EQ(GetTurnTimeLimit(-1), 0u);

  // A network game's limit is seconds; none falls back to the units.
  NetworkGameFlag() = 1;
  // Positive limits are taken as they are, even below the 700 the units would give; 0 and -1 both
  // count as no limit.
  const struct {
    int32_t limit;
    uint32_t seconds;
  } cases[] = {{180, 180}, {120, 120}, {-1, 700}, {0, 700}};
  for (const auto& c : cases) {
    GetGameServer().SetTurnTimeLimit(c.limit);
    EXPECT_EQ(GetTurnTimeLimit(0), c.seconds) << c.limit;
  }
  NetworkGameFlag() = 0;
}

TEST_F(TurnsTest, RemoteUnitSpeedsAndTubePathsLeaveTheLocalPlayerAlone) {
  // Player 1 is set back to 0 before each case and player 0 holds 1, so the stored column shows
  // what got through: 2 is accepted, 7 and -3 leave 0, and neither a local sender nor the local
  // player as target changes anything.
  const struct {
    int player;
    bool senderIsLocal;
    int32_t speed;
    int32_t stored;
  } cases[] = {{1, false, 7, 0}, {1, false, 2, 2}, {1, false, -3, 0}, {1, true, 3, 0}, {0, false, 3, 1}};
  GetGameState().Player(0)->unitSpeed = 1;
  for (const auto& c : cases) {
    GetGameState().Player(1)->unitSpeed = 0;
    SetRemoteUnitSpeed(c.player, c.senderIsLocal, c.speed);
    EXPECT_EQ(GetGameState().Player(c.player)->unitSpeed, c.stored) << c.player << " " << c.speed;
  }
  SetRemoteUnitSpeed(13, false, 1);  // no such player

  // Builds a message of 32-bit cells with the lowest byte first, so 10 becomes 0A 00 00 00. The
  // cast to unsigned keeps the shift of a negative cell well defined. Four cells make the 16 bytes
  // a valid message needs.
  auto bytes = [](std::initializer_list<int32_t> cells) {
    std::vector<uint8_t> out;
    for (int32_t v : cells) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    return out;
  };
  const std::vector<uint8_t> path = bytes({10, 20, 30, 40});
  // These are the same bytes that are accepted for player 1 below, so the refusal rests on player
  // 0 being local.
  EXPECT_FALSE(ApplyRemoteTubePath(0, path.data(), 16));
  EXPECT_TRUE(RulesCalls().empty());
  // Refused: a short or long message, a cell outside 0..8191, a segment of another slope.
  const std::vector<uint8_t> refused[] = {bytes({10, 20, 30}), bytes({10, 20, 30, 40, 0}), bytes({-1, 20, 30, 20}),
                                          bytes({10, 20, 8192, 20}), bytes({0, 0, 5, 2}),
                                          bytes({0, 0, 2000000000, 0})};
  // The out-of-range cases lie on straight lines, so the range alone refuses them, while 0,0 to
  // 5,2 is in range but neither straight nor diagonal. No refusal may leave a recorded call
  // behind.
  for (const auto& r : refused) EXPECT_FALSE(ApplyRemoteTubePath(1, r.data(), static_cast<int>(r.size())));
  EXPECT_FALSE(ApplyRemoteTubePath(1, nullptr, 16));
  EXPECT_TRUE(RulesCalls().empty());
  EXPECT_TRUE(ApplyRemoteTubePath(1, path.data(), 16));
  // The whole record is compared, so these four calls must come in this order with nothing between
  // them.
  EXPECT_EQ(RulesCalls(), (std::vector<std::string>{"CreateRealTubes 1", "CreatePath 1 10 40", "ClearPathMarks 1",
                                                     "CheckHQConnections 1"}));
  EXPECT_TRUE(IsPlayersTurn(0));
  EXPECT_FALSE(IsPlayersTurn(1));
}

}  // namespace
}  // namespace kvz::test
