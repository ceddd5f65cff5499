// The cheat mode: the phrase in the typing ring, its toggle and messages, the four Alt keys, and
// no cheat keys in a network game.
#include "ui/cheat_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "game/mission_control_fixture.h"
#include "game_message_lines.h"
#include "mission/goal_list.h"
#include "net/net_services.h"

namespace kvz::test {
namespace {

constexpr unsigned kCodeE = 18;
constexpr unsigned kCodeI = 23;
constexpr unsigned kCodeJ = 36;
constexpr unsigned kCodeK = 37;
constexpr int kAlt = 56;
constexpr int kRightAlt = 184;

class CheatModeTest : public MissionControlTest {
 protected:
  CheatModeTest() {
    ResetCheatState();
    GameMessages().Clear();
  }
  ~CheatModeTest() override {
    ResetCheatState();
    GameMessages().Clear();
    NetworkGameFlag() = 0;
    GetGoalList().Clear();
  }
  static int Type(const char* text) {
    int consumed = 0;
    for (const char* c = text; *c != 0; ++c) consumed += FeedCheatPhrase(static_cast<unsigned char>(*c));
    return consumed;
  }
  static const bool* Keys(int alt) {
    static bool keys[256];
    std::fill(std::begin(keys), std::end(keys), false);
    if (alt >= 0) keys[alt] = true;
    return keys;
  }
};

struct RingCase {
  const char* ring;  // 8 characters
  unsigned end;
  const char* phrase;
  bool match;
};

TEST_F(CheatModeTest, TheRingEndsWithThePhraseWithoutRegardToCase) {
  const RingCase cases[] = {
      {"xxQUORVEX", 9, "Quorvex", true},   // end at 9 of a ring of 9
      {"ORVEXxQU", 5, "Quorvex", true},    // wrapped round the end of the ring
      {"ORVEXxQU", 4, "Quorvex", false},
      {"abc", 1, "", true},                // an empty phrase matches
      {"quorvez", 7, "Quorvex", false},
  };
  for (const RingCase& c : cases) {
    const unsigned size = static_cast<unsigned>(std::char_traits<char>::length(c.ring));
    EXPECT_EQ(RingBufferEndsWith(c.ring, size, c.end, c.phrase), c.match) << c.ring << " " << c.end;
  }
}

TEST_F(CheatModeTest, ThePhraseInMixedCaseTogglesTheMode) {
  EXPECT_EQ(Type("abqUoRvEx"), 1);
  EXPECT_TRUE(GetCheatState().cheatMode);
  EXPECT_EQ(GameMessageLines(), std::vector<std::string>({"Cheats activated"}));
  EXPECT_EQ(Type("x"), 0);  // the ring is not cleared, but the phrase no longer ends it
  EXPECT_EQ(Type("QUORVEX"), 1);
  EXPECT_FALSE(GetCheatState().cheatMode);
  EXPECT_EQ(GameMessageLines(), std::vector<std::string>({"Cheats activated", "Cheats deactivated"}));
  EXPECT_EQ(Type("Quor-vex"), 0);  // a character in between spoils it
}

TEST_F(CheatModeTest, AltJTwiceEndsWithFakeTimesDeactivated) {
  Type("quorvex");
  EXPECT_EQ(OnCheatKey(kCodeJ, 1, Keys(kAlt)), 1);
  EXPECT_EQ(FakeTimeFactor(), 16);
  EXPECT_EQ(OnCheatKey(kCodeJ, 1, Keys(kRightAlt)), 1);  // right Alt counts
  EXPECT_EQ(FakeTimeFactor(), 0);
  ASSERT_FALSE(GameMessageLines().empty());
  EXPECT_EQ(GameMessageLines().back(), "Cheat - fake times deactivated");
}

TEST_F(CheatModeTest, KeysNeedTheModeAltAndAKnownCode) {
  EXPECT_EQ(OnCheatKey(kCodeI, 1, Keys(kAlt)), 0);  // mode off
  Type("quorvex");
  EXPECT_EQ(OnCheatKey(kCodeI, 1, Keys(-1)), 0);    // no Alt
  EXPECT_EQ(OnCheatKey(kCodeK, 1, Keys(kAlt)), 0);  // not a cheat key
  EXPECT_EQ(OnCheatKey(kCodeI, 0, Keys(kAlt)), 0);  // a release
  EXPECT_EQ(OnCheatKey(kCodeI, 1, Keys(kAlt)), 1);
  EXPECT_TRUE(RevealAllUnits());
  ASSERT_FALSE(GameMessageLines().empty());
  EXPECT_EQ(GameMessageLines().back(), "Cheat - toggle visibility of all units");
}

TEST_F(CheatModeTest, AltEGivesPlayerOnesEntitiesHealthOne) {
  Entity* enemy = Spawn("tank", 1, 10, 10);
  Entity* own = Spawn("tank", 0, 20, 20);
  enemy->state->health = 80;
  own->state->health = 80;
  Type("quorvex");
  EXPECT_EQ(OnCheatKey(kCodeE, 1, Keys(kAlt)), 1);
  EXPECT_EQ(enemy->state->health, 1);
  EXPECT_EQ(own->state->health, 80);
}

TEST_F(CheatModeTest, InANetworkGameThePhraseTogglesButNoKeyActs) {
  NetworkGameFlag() = 1;
  EXPECT_EQ(Type("quorvex"), 1);
  EXPECT_TRUE(GetCheatState().cheatMode);
  EXPECT_EQ(OnCheatKey(kCodeJ, 1, Keys(kAlt)), 0);
  EXPECT_EQ(FakeTimeFactor(), 0);
}

}  // namespace
}  // namespace kvz::test
