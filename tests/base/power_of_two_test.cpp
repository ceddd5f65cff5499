// Rounding up to a power of two, and the owned copy of a text.
#include <gtest/gtest.h>

#include <cstring>

#include "base/duplicate_string.h"
#include "base/power_of_two.h"

namespace kvz {
namespace {

// Runs NextPowerOfTwo over a table of 32-bit inputs: 0 gives 1, a power of two stays unchanged,
// and values above 0x80000000 give 0 because 2^32 does not fit. DuplicateString is then checked
// with null, empty and ordinary text.
TEST(PowerOfTwoTest, RoundsUpFromOneAndRefusesWhatNoWordHolds) {
  const struct {
    uint32_t n;
    uint32_t expected;
  } cases[] = {{0, 1},   {1, 1},   {2, 2},   {3, 4},           {255, 256},
               {256, 256}, {257, 512}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(DuplicateStringTest, CopiesTheTextWithItsEndAndLeavesNullNull) {
  EXPECT_EQ(DuplicateString(nullptr), nullptr);
  const char empty[] = "";
  auto none = DuplicateString(empty);
  ASSERT_NE(none, nullptr);
  // A different address shows that even an empty text gets a buffer of its own.
  EXPECT_NE(none.get(), empty);
  EXPECT_EQ(none[0], '\0');
  const char text[] = "tower";
  auto copy = DuplicateString(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), text);
  EXPECT_STREQ(copy.get(), "tower");
}

}  // namespace
}  // namespace kvz
