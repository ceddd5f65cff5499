// Scenario strings: head insertion, duplicates, exact matching and the empty-string log line.
#include "game/scenario_strings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "game/game_state.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

// Checks that SetScenarioString puts each name at the front of a list in the game state, and that
// IsScenarioStringSet answers from that list. The state is global, so the fixture resets it before
// and after each test to keep names from leaking into the next one.
class ScenarioStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }
  void TearDown() override { ResetGameState(); }
};

TEST_F(ScenarioStringsTest, NewestFirstDuplicatesKept) {
  SetScenarioString("visited_north");
  SetScenarioString("won_bay");
  SetScenarioString("visited_north");
  const auto& list = GetGameState().scenario.strings;
  // An assertion that stops the test, because the three reads below would run past the end of a
  // shorter list.
  ASSERT_EQ(std::distance(list.begin(), list.end()), 3);
  auto it = list.begin();
  EXPECT_EQ(*it++, "visited_north");
  EXPECT_EQ(*it++, "won_bay");
  EXPECT_EQ(*it++, "visited_north");
  EXPECT_TRUE(IsScenarioStringSet("visited_north"));
  EXPECT_TRUE(IsScenarioStringSet("won_bay"));
}

TEST_F(ScenarioStringsTest, MatchIsExactAndCaseSensitive) {
  std::string name = "Flag";
  SetScenarioString(name.c_str());
  name[0] = 'X';  // the list holds its own copy
  for (const char* other : {"flag", "FLAG", "Fla", "Flag ", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(IsScenarioStringSet(other)) << (other ? other : "(null)");
  EXPECT_TRUE(IsScenarioStringSet("Flag"));
}

TEST_F(ScenarioStringsTest, EmptyStringIsLoggedAndIgnored) {
  test::LogCapture logs;
  SetScenarioString("");
  SetScenarioString(nullptr);
  EXPECT_TRUE(GetGameState().scenario.strings.empty());
  std::string text = logs.Read("log.log");
  size_t first = text.find("SetScenarioString: empty string\n");
  // Stops the test when nothing was found: npos + 1 wraps to 0, which would start the second
  // search at the beginning again. Two matches are needed, one for each call.
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("SetScenarioString: empty string\n", first + 1), std::string::npos);
}

TEST_F(ScenarioStringsTest, GameStateResetEmptiesTheList) {
  SetScenarioString("a");
  ResetGameState();
  EXPECT_FALSE(IsScenarioStringSet("a"));
}

}  // namespace
}  // namespace kvz
