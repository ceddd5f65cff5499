// The string list: owned copies, duplicate suppression and case-insensitive sorted positions.
#include "base/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys.h"

namespace kvz {
namespace {

// Drives StringList through its two switches, duplicates allowed and sorted, and checks how they
// change the position that Add returns. Each test builds its own list, so no state passes between
// them. Expected orders are compared as whole vectors through Contents, except where equal strings
// may stand either way round.
std::vector<std::string> Contents(const StringList& list) { return list.Strings(); }

TEST(StringList, StartsEmptyAllowingDuplicatesUnsorted) {
  StringList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.AllowsDuplicates());
  EXPECT_FALSE(list.IsSorted());
  EXPECT_EQ(list.Find("x"), -1);
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  EXPECT_EQ(list.Add("B"), 2);
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"b", "a", "B"}));
  EXPECT_EQ(list.Find("A"), 1);
  EXPECT_EQ(list.Find("b"), 0);  // the first match
}

TEST(StringList, AddReturnsPositionsInASortedList) {
  struct Case {
    std::vector<std::string> adds;
    std::vector<int> positions;
    std::vector<std::string> result;
  };
  // Each position is the one at the time of that Add, and later inserts may shift it: "B" goes in
  // at 0, "a" before it at 0, then "C" at 2, which leaves "B" at 1.
  const Case cases[] = {
      {{"B", "a", "C"}, {0, 0, 2}, {"a", "B", "C"}},
      {{"delta", "Alpha", "charlie", "bravo"}, {0, 0, 1, 1}, {"Alpha", "bravo", "charlie", "delta"}},
      {{"z", "y", "x"}, {0, 0, 0}, {"x", "y", "z"}},
      {{"item10", "item9", "item1"}, {0, 1, 0}, {"item1", "item10", "item9"}},
      // '_' sorts before every letter, as the comparison is on lower case.
      {{"_x", "Zed"}, {0, 1}, {"_x", "Zed"}},
  };
  for (const Case& c : cases) {
    StringList list;
    EXPECT_EQ(list.SetSorted(true), 0);
    std::vector<int> positions;
    for (const std::string& s : c.adds) positions.push_back(list.Add(s));
    EXPECT_EQ(positions, c.positions) << c.adds[0];
    EXPECT_EQ(Contents(list), c.result) << c.adds[0];
  }
}

TEST(StringList, EqualStringsReturnTheNewCopysOwnPosition) {
  StringList list;
  list.SetSorted(true);
  list.Add("a");
  list.Add("c");
  int at = list.Add("B");
  int again = list.Add("b");
  EXPECT_EQ(at, 1);
  // The new copy may land on either side of its equal, so both positions pass; what counts is that
  // the returned one holds "b".
  ASSERT_TRUE(again == 1 || again == 2);
  EXPECT_EQ(list[again], "b");  // the copy just added, not the equal one beside it
  EXPECT_EQ(list.GetCount(), 4);
}

TEST(StringList, DuplicatesOffReturnsTheExistingPosition) {
  for (bool sorted : {false, true}) {
    StringList list;
    list.SetAllowDuplicates(false);
    list.SetSorted(sorted);
    EXPECT_EQ(list.Add("Zulu"), 0);
    int alpha = list.Add("Alpha");
    // Sorted, "Alpha" goes in before "Zulu" at 0; unsorted, it is appended at 1.
    EXPECT_EQ(alpha, sorted ? 0 : 1);
    EXPECT_EQ(list.Add("Alpha"), alpha);
    EXPECT_EQ(list.Add("ALPHA"), alpha);
    EXPECT_EQ(list.Add("alpha"), alpha);
    EXPECT_EQ(list.GetCount(), 2);
    // A suppressed add leaves the spelling stored first.
    EXPECT_EQ(list[alpha], "Alpha");
  }
}

TEST(StringList, SetSortedSortsAtOnceAndOffKeepsTheOrder) {
  StringList list;
  for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  EXPECT_EQ(list.SetSorted(false), 0);
  EXPECT_EQ(Contents(list), (std::vector<std::string>{"pear", "Apple", "fig", "apple"}));
  // Switching on returns the number of strings sorted, while switching off returns 0.
  EXPECT_EQ(list.SetSorted(true), 4);
  ASSERT_EQ(list.GetCount(), 4);
  // The order of "Apple" and "apple" is left open, so the check ignores case.
  EXPECT_TRUE(platform::EqualsI(list[0], "apple"));
  EXPECT_TRUE(platform::EqualsI(list[1], "apple"));
  EXPECT_EQ(list[2], "fig");
  EXPECT_EQ(list[3], "pear");
  EXPECT_EQ(list.SetSorted(false), 0);
  list.Add("banana");  // unsorted again: appended
  EXPECT_EQ(list[4], "banana");
  EXPECT_EQ(list.Sort(), 5);
  EXPECT_EQ(list[2], "banana");
}

TEST(StringList, ClearKeepsTheFlags) {
  StringList list;
  list.SetAllowDuplicates(false);
  list.SetSorted(true);
  list.Add("b");
  list.Add("a");
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.IsSorted());
  EXPECT_FALSE(list.AllowsDuplicates());
  EXPECT_EQ(list.Add("y"), 0);
  EXPECT_EQ(list.Add("x"), 0);
  // "x" has pushed "y" to 1, and "Y" finds it there, so both kept flags are at work.
  EXPECT_EQ(list.Add("Y"), 1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(StringList, CopiesAreOwned) {
  StringList list;
  std::string source = "temporary";
  list.Add(source);
  source = "changed";
  EXPECT_EQ(list[0], "temporary");
  // The view covers four characters and has no zero after them, so the copy must go by its length.
  list.Add(std::string_view("view part", 4));
  EXPECT_EQ(list[1], "view");
}

}  // namespace
}  // namespace kvz
