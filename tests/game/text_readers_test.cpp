// Line and token readers: line ends, the maximum, destination sizes and token bytes.
#include "game/text_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvz {
namespace {

struct LineCase {
  const char* text;
  int maximum;
  const char* line;
  int next;  // offset of the returned position, -1 for null
};

const LineCase kLineCases[] = {
    {"ab\r\ncd", -1, "ab", 4},   // one carriage return, then one line feed
    {"ab\n\rcd", -1, "ab", 3},   // a carriage return after the line feed stays
    {"ab\r\rcd", -1, "ab", 3},   // only one carriage return is skipped
    {"ab\n\ncd", -1, "ab", 3},   // only one line feed: the next line is empty
    {"abcdef", 3, "ab", 2},      // cut: the rest is left for the next call
    {"ab\r\ncd", 3, "ab", 4},    // cut exactly at the line end
    {"abcdef", 0, "abcdef", 6},  // no maximum: to the end (the terminating zero)
    {"abcdef", 1, "", 0},        // room for nothing
    {"\r\nx", -1, "", 2},
    {"", -1, "", -1},
};

TEST(TextReadersTest, ReadTextLineCases) {
  for (const LineCase& c : kLineCases) {
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    const char* next = ReadTextLine(buffer, sizeof buffer, c.text, c.maximum);
    EXPECT_STREQ(buffer, c.line) << c.text;
    EXPECT_EQ(next ? static_cast<int>(next - c.text) : -1, c.next) << c.text;
    std::string s = "old";
    const char* next2 = ReadTextLine(s, c.text, c.maximum);
    EXPECT_EQ(s, c.line) << c.text;
    EXPECT_EQ(next2, next) << c.text;
  }
  char buffer[8] = "old";
  EXPECT_EQ(ReadTextLine(buffer, sizeof buffer, nullptr), nullptr);
  EXPECT_STREQ(buffer, "");  // emptied even for no text
}

TEST(TextReadersTest, ReadingAllLinesEndsWithNull) {
  const char* text = "one\r\ntwo\nthree";
  std::vector<std::string> lines;
  char buffer[16];
  for (const char* p = text; (p = ReadTextLine(buffer, sizeof buffer, p)) != nullptr;) lines.push_back(buffer);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(TextReadersTest, DestinationSizeBoundsTheLine) {
  // A guard after the destination catches any write past its size.
  char storage[8];
  std::memset(storage, 'G', sizeof storage);
  const char* text = "abcdefghij\nk";
  const char* next = ReadTextLine(storage, 4, text);
  EXPECT_STREQ(storage, "abc");
  EXPECT_EQ(next, text + 3);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(storage[i], 'G');
  // The smaller of the size and the maximum wins.
  next = ReadTextLine(storage, 4, text, 3);
  EXPECT_STREQ(storage, "ab");
  next = ReadTextLine(storage, 4, text, 100);
  EXPECT_STREQ(storage, "abc");
  // No room even for the terminator: nothing is written.
  EXPECT_EQ(ReadTextLine(storage, 0, text), nullptr);
  EXPECT_EQ(storage[0], 'a');
}

TEST(TextReadersTest, ReadTextTokenCases) {
  struct Case {
    const char* text;
    const char* token;
    int next;
  };
  const Case cases[] = {
      {"  \tkey=1 rest", "key=1", 8},
      {"word", "word", 4},
      {"ab\xC3\xA9 cd", "ab", 2},  // a byte with the high bit set ends the token
      {"a\x7F" "b", "a\x7F" "b", 3},
      {"x\ny", "x", 1},
      {"   ", "", 3},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    char buffer[32];
    const char* next = ReadTextToken(buffer, sizeof buffer, c.text);
    EXPECT_STREQ(buffer, c.token) << c.text;
    EXPECT_EQ(next ? static_cast<int>(next - c.text) : -1, c.next) << c.text;
    std::string s = "old";
    EXPECT_EQ(ReadTextToken(s, c.text), next);
    EXPECT_EQ(s, c.token);
  }
  char buffer[4] = "old";
  EXPECT_EQ(ReadTextToken(buffer, sizeof buffer, nullptr), nullptr);
  EXPECT_STREQ(buffer, "");
}

TEST(TextReadersTest, LongTokenIsCutAtTheDestinationSize) {
  char storage[8];
  std::memset(storage, 'G', sizeof storage);
  const char* text = " abcdefgh next";
  const char* next = ReadTextToken(storage, 4, text);
  EXPECT_STREQ(storage, "abc");
  EXPECT_EQ(next, text + 4);  // the first byte not copied
  for (int i = 4; i < 8; ++i) EXPECT_EQ(storage[i], 'G');
  EXPECT_EQ(ReadTextToken(storage, 0, text), nullptr);
}

}  // namespace
}  // namespace kvz
