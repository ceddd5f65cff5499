// A mission of the archipelago builder played for four turns of the computer player, twice in one
// process from the same seed: the real unit routines, world grid and game server; both runs write
// the same tai.log and print the same AI trace, and every turn ends within its budget of frames.
#include <gtest/gtest.h>

#include "ai/player_command_table.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_pass.h"
#include "game/player_visibility.h"
#include "platform/sys.h"
#include "support/ai_world.h"

namespace kvz::test {
namespace {

constexpr int kTurns = 4;
constexpr int kFramesPerTurn = 6000;  // ten minutes of game time in frames of 0.1 s

class AiDeterminismTest : public AiWorldTest {
 protected:
  void SetUp() override {
    AiWorldTest::SetUp();
    const std::vector<std::string> land = {"........", "........", "..^^....", "........",
                                           "........", "........", "......,,", ".....,~~"};
    datakit::Archipelago a;
    ASSERT_TRUE(a.AddBlock(20, 20, 2, 2, 0, land)) << a.Error();
    ASSERT_TRUE(a.AddBlock(23, 20, 2, 2, 1, land)) << a.Error();
    LoadArchipelago(a);
  }

  // The units of both players, made afresh with the same ids: the computer's tanks and an
  // emplacement on isle 1 (tiles 184-199), the human's tanks on its west edge and one on isle 0.
  void PlaceUnits() {
    for (int p : {0, 1}) GetGameState().Player(p)->nextEntitySerial = 1;
    const int computer[][2] = {{186, 161}, {187, 161}, {190, 165}, {188, 170}, {185, 172}};
    for (const auto& t : computer) PlaceOnTile("nashorn", 1, t[0], t[1], false);
    PlaceOnTile("ionstar", 1, 186, 166, false);
    const int human[][2] = {{184, 163}, {184, 165}, {185, 170}, {170, 170}};
    for (const auto& t : human) PlaceOnTile("nashorn", 0, t[0], t[1], false);
  }

  // The log without the lines of its opening and closing, which carry the wall clock.
  static std::string WithoutOpenAndClose(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      if (line.rfind("[Open]", 0) != 0 && line.rfind("[Close]", 0) != 0) out += line + '\n';
      at = end + 1;
    }
    return out;
  }

  // Four turns of the computer player from seed 5: what tai.log and the trace got meanwhile.
  std::pair<std::string, std::vector<std::string>> Play() {
    // Nothing of the run before: no group or record, entity, shot, sighting or pending command,
    // the clock at 0.
    Ai(1).Reset();
    ResetBulletList();
    DeleteAllEntities();
    ResetPlayerVisibility();
    ResetCombatMath();
    ResetPlayerCommandTable();
    SetGameTime(0.0f);
    // The attack-order table goes to tai.log once a program run: both runs write it.
    ResetAttackOrderTable();
    PlaceUnits();
    const size_t logBefore = TaiLog().size();
    trace_.Clear();
    platform::SRand(5);
    AIT& ai = Ai(1);
    ai.SetPlayerIndex(1);
    ai.Init();
    for (int turn = 0; turn < kTurns; ++turn) {
      GetGameState().allianceWithTurn = 1;
      ai.NewGroupCommand();
      ai.runFlag = 1;
      EXPECT_GE(RunFrames(ai, kFramesPerTurn, 0.1f, true), 0) << "turn " << turn;
      // The machine's own end of the turn took the run flag with the turn change; otherwise
      // the turn change takes it here.
      if (ai.runFlag != 0) {
        ai.runFlag = 0;
        ai.CloseTurn();
      }
    }
    return {WithoutOpenAndClose(TaiLog().substr(logBefore)), trace_.lines()};
  }
};

TEST_F(AiDeterminismTest, FourTurnsFromOneSeedWriteTheSameLogAndTrace) {
  const auto first = Play();
  const auto second = Play();
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
}

}  // namespace
}  // namespace kvz::test
