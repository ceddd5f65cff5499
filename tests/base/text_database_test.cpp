// The text database: marker parsing, time stamps, the key hash, look-ups by key and index, and
// the "MissingText" answer with its text.log line (once per index for look-ups by index).
#include "base/text_database.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "datakit/text_writer.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::TextFileWriter;
using datakit::TextLineEnd;

// Runs a test in a fresh folder with text.log open, so the lines the database writes there can
// be read back.
class TextDatabaseTest : public ::testing::Test {
 protected:
  // The logs folder has to exist before the slot is opened, as text.log is written inside it. The
  // tests mostly use db_, but the program-wide database is reset too, so that nothing set there
  // carries over from one test to the next.
  void SetUp() override {
    std::filesystem::create_directory(dir_.Path("logs"));
    ASSERT_EQ(LogManager().OpenInSlot(kLogText, "text.log"), kLogText);
    ResetTexts();
  }
  // Runs before the members are destroyed, so the log is closed while its folder still exists.
  void TearDown() override {
    LogManager().Close(kLogText);
    ResetTexts();
  }
  // What text.log received so far (after its "[Open]" lines).
  std::string TextLog() {
    // The file is read back while its slot is still open, so it has to be flushed first.
    LogManager().FlushAll();
    std::string log = dir_.Read("logs/text.log");
    // The search starts at offset 9, so a line end among the first nine characters is passed over.
    // Adding 2 steps over the line end found and that of the empty line; if nothing follows, the
    // result is an empty string.
    size_t body = log.find('\n', 9);  // the opening time stamp, then an empty line
    return body == std::string::npos || body + 2 > log.size() ? log : log.substr(body + 2);
  }

  // Declared before cd_, whose initializer reads dir_.path(). Destruction runs the other way
  // round, so cd_ goes before the folder object.
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  TextDatabase db_;
};

TEST(TextDatabaseHash, FollowsTheBucketFormula) {
  struct Case {
    const char* key;
    int bucket;
  };
  // The values show the fixed bit fields: 1709 >> 9 is 3, the length of "abc", and 1709 & 3 is 1,
  // as is 'a' (97) & 3. For "a", 901 >> 9 is 1.
  const Case cases[] = {
      {"abc", 1709},
      {"ABC", 1709},  // keys are hashed in lower case
      {"a", 901},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextDatabase::Hash(c.key), c.bucket) << c.key;
  // Every key lands in 0..4095, with its length modulo 8 in bits 9-11 and its first byte's low
  // bits in bits 0-1.
  platform::SRand(7);
  // Keys are 1 to 40 bytes long and take any byte value, which covers bytes that are negative as a
  // signed char. The fixed seed makes a failure repeatable.
  for (int i = 0; i < 2000; ++i) {
    std::string key(static_cast<size_t>(platform::Rand() % 40 + 1), ' ');
    for (char& ch : key) ch = static_cast<char>(platform::Rand() % 256);
    int h = TextDatabase::Hash(key);
    ASSERT_GE(h, 0);
    ASSERT_LT(h, TextDatabase::kBucketCount);
    EXPECT_EQ((h >> 9) & 7, static_cast<int>(key.size() % 8));
    EXPECT_EQ(h & 3, static_cast<unsigned char>(platform::ToLowerAscii(key[0])) & 3);
  }
}

TEST_F(TextDatabaseTest, AMarkerOpensAnEntryFoundInAnyCase) {
  for (TextLineEnd eol : {TextLineEnd::kCrLf, TextLineEnd::kLf}) {
    db_.Clear();
    std::string file = TextFileWriter(eol).Add("Hello", "line1\nline2").Add("bye", "").str();
    db_.LoadText(file, 0);
    EXPECT_STREQ(db_.Get("HELLO"), "line1\nline2");
    EXPECT_STREQ(db_.Get("hello"), "line1\nline2");
    ASSERT_NE(db_.Find("Hello"), nullptr);
    EXPECT_EQ(db_.Find("Hello")->key, "hello");
    EXPECT_EQ(db_.Find("Hello")->stamp, 0u);
    EXPECT_EQ(db_.Find("Hello")->sourceFile, 0);
    EXPECT_EQ(db_.Has("bye"), 0);  // an empty text is not stored
    EXPECT_EQ(db_.GetCount(), 1);
  }
  // The failed Has("bye") adds no line to the log; of the look-ups by key, it is a failed Get that
  // writes one.
  EXPECT_EQ(TextLog(), "");
}

TEST_F(TextDatabaseTest, EntryTextsFollowTheRunRules) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::pair<std::string, std::string>> entries;  // in index order
  };
  // The files are spelt out by hand, since several hold texts the writer's own check calls
  // unstorable. The zero-byte case passes its length, 13, because a string built from the bare
  // literal would end at the first zero. After a lone #, the text up to the next marker is
  // dropped: "one # two" keeps "one".
  const Case cases[] = {
      {"text on the marker's line", "#a# same line\n", {{"a", "same line"}}},
      {"leading blanks of the next line stay", "#a#\n  indented\n", {{"a", "  indented"}}},
      {"an empty first line stays", "#a#\r\n\r\nsecond\r\n", {{"a", "\nsecond"}}},
      {"tabs and inner blanks", "#a#\none\ttwo  three\n", {{"a", "one\ttwo  three"}}},
      {"trailing blanks and lines trimmed", "#a#\nx   \n\n\t\n", {{"a", "x"}}},
      {"a marker inside a sentence", "#a#\nthis is #tag# here\n", {{"a", "this is"}, {"tag", "here"}}},
      {"a lone # ends the entry", "#a#\none # two\n#b#\nthree", {{"a", "one"}, {"b", "three"}}},
      {"a word that only starts with #", "#x#\nsee #a#text here\n", {{"x", "see #a#text here"}}},
      {"text before the first marker", "preface\n#a#\nbody\n", {{"a", "body"}}},
      {"an empty key", "##\nlost\n#a#\nkept\n", {{"a", "kept"}}},
      // The later text wins, under the key as written the second time.
      {"the same key twice in one file", "#a#\nfirst\n#A#\nsecond\n", {{"A", "second"}}},
      {"stray control bytes", "#a#\r\nfirst\x1aline\r\n\x1a#b#\r\nrest\x1a", {{"a", "firstline"}, {"b", "rest"}}},
      {"zero bytes", std::string("#a#\nx\0y\n#b#\nz", 13), {{"a", "xy"}, {"b", "z"}}},
      {"a lone carriage return", "#a#\r\rx\ry\r\n", {{"a", "xy"}}},
      {"code-page letters", "#umlaut#\n\xe4\xf6\xfc \xdf\xa0x", {{"umlaut", "\xe4\xf6\xfc \xdf\xa0x"}}},
      {"no line end at the end", "#a#\nend", {{"a", "end"}}},
      {"a marker at the very end", "#a#\ntext #b#", {{"a", "text"}}},
  };
  for (const Case& c : cases) {
    db_.Clear();
    // A source number other than 0 shows that the argument reaches each entry.
    db_.LoadText(c.file, 3);
    // Has to stop the test on a mismatch, because the loop below reads the entry at every expected
    // index.
    ASSERT_EQ(db_.GetCount(), static_cast<int32_t>(c.entries.size())) << c.name;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const TextEntry* e = db_.EntryAt(static_cast<int32_t>(i));
      EXPECT_EQ(e->key, c.entries[i].first) << c.name;
      EXPECT_EQ(e->text, c.entries[i].second) << c.name;
      EXPECT_EQ(e->sourceFile, 3) << c.name;
    }
  }
}

TEST_F(TextDatabaseTest, StampsArePackedIntoTheirFields) {
  struct Case {
    const char* marker;
    uint32_t stamp;
  };
  // The minute takes bits 0-5, the hour 6-10, the day 11-15, the month 16-19 and the year 20-31.
  // For 1.2.2000:10.30 that is 0x7D0 << 20, 2 << 16, 1 << 11, 10 << 6 and 30, together 0x7D020A9E.
  // In the third case 40.20.5000:40.70 is masked to day 8, month 4, year 904, hour 8 and minute 6.
  const Case cases[] = {
      {"#k#1.2.2000:10.30#", 0x7D020A9Eu},
      {"#k#24.10.2000:17.05#", 0x7D0AC445u},
      {"#k#40.20.5000:40.70#", 0x38844206u},  // each part masked to its field
      {"#k#1.2.2000#", 0},                    // no ':' part: no stamp, but the entry opens
      {"#k#1.2.2000:10#", 0},
      {"#k#stamp#", 0},
      {"#k##", 0},
  };
  for (const Case& c : cases) {
    db_.Clear();
    db_.LoadText(std::string(c.marker) + "\r\ntext\r\n", 0);
    ASSERT_EQ(db_.Has("k"), 1) << c.marker;
    EXPECT_EQ(db_.Find("k")->stamp, c.stamp) << c.marker;
    EXPECT_STREQ(db_.Get("k"), "text") << c.marker;
  }
  TextDatabase::Stamp s;
  // ParseStamp gets what follows the key's closing #, with the marker's last # still on it.
  ASSERT_TRUE(TextDatabase::ParseStamp("1.2.2000:10.30#", s));
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.month, 2);
  EXPECT_EQ(s.year, 2000);
  EXPECT_EQ(s.hour, 10);
  EXPECT_EQ(s.minute, 30);
  // The writer's stamped markers read back.
  datakit::TextFileStamp stamp{24, 10, 2000, 17, 5};
  db_.Clear();
  db_.LoadText(TextFileWriter().Add("w", "x", stamp).str(), 0);
  EXPECT_EQ(db_.Find("w")->stamp, 0x7D0AC445u);
}

TEST_F(TextDatabaseTest, AMissingKeyIsLoggedAndGivesMissingText) {
  db_.Set("present", "here");
  EXPECT_STREQ(db_.Get("absent"), "MissingText");
  EXPECT_EQ(TextLog(), "Missing key: \"absent\"\n");
  // These three look-ups report a missing key through their result alone; the log compared below
  // still holds the single line from Get.
  EXPECT_EQ(db_.GetIndex("absent"), -1);
  EXPECT_EQ(db_.Has("absent"), 0);
  EXPECT_EQ(db_.Find("absent"), nullptr);
  // Out-of-range indices answer the same text and are logged once each, however often they are
  // asked for (callers ask every frame); a cleared database logs them again.
  for (int repeat = 0; repeat < 3; ++repeat) {
    // With one entry stored, GetCount() is 1, the first index past the end. The twelve calls leave
    // four log lines.
    for (int32_t index : {-1, db_.GetCount(), 1000, INT32_MIN}) EXPECT_STREQ(db_.GetByIndex(index), "MissingText");
  }
  EXPECT_STREQ(db_.GetByIndex(0), "here");
  EXPECT_EQ(TextLog(), "Missing key: \"absent\"\nMissing text index: -1\nMissing text index: 1\n"
                       "Missing text index: 1000\nMissing text index: -2147483648\n");
  db_.Clear();
  EXPECT_STREQ(db_.GetByIndex(0), "MissingText");
  EXPECT_STREQ(db_.GetByIndex(0), "MissingText");
  // Index 0 was valid before Clear and is missing after it; two calls add one line.
  EXPECT_EQ(TextLog(), "Missing key: \"absent\"\nMissing text index: -1\nMissing text index: 1\n"
                       "Missing text index: 1000\nMissing text index: -2147483648\nMissing text index: 0\n");
}

TEST_F(TextDatabaseTest, ALaterFileReplacesTheTextAndKeepsTheIndex) {
  // The stamp packs to 0x7D110800. It must not be 0, or a kept stamp could not be told from a
  // marker without one.
  db_.LoadText(TextFileWriter().Add("first", "one").Add("shared", "old", {1, 1, 2001, 0, 0}).str(), 0);
  int32_t index = db_.GetIndex("shared");
  ASSERT_EQ(index, 1);
  uint32_t oldStamp = db_.Find("shared")->stamp;
  db_.LoadText(TextFileWriter(TextLineEnd::kLf).Add("SHARED", "new").Add("third", "three").str(), 1);
  // The index survives the replacement, so a caller that holds one gets the new text through it.
  EXPECT_EQ(db_.GetIndex("shared"), index);
  EXPECT_STREQ(db_.GetByIndex(index), "new");
  EXPECT_EQ(db_.Find("shared")->key, "SHARED");  // the key as the later file wrote it
  EXPECT_EQ(db_.Find("shared")->sourceFile, 1);
  EXPECT_EQ(db_.Find("shared")->stamp, oldStamp);  // a marker without a stamp keeps the old one
  EXPECT_EQ(db_.GetIndex("third"), 2);
  EXPECT_EQ(db_.Find("first")->sourceFile, 0);
  EXPECT_EQ(db_.GetCount(), 3);
}

TEST_F(TextDatabaseTest, SetFindAndClear) {
  EXPECT_EQ(db_.Set("Key", "one"), 0);
  EXPECT_EQ(db_.Set("other", "two"), 1);
  EXPECT_EQ(db_.Set("KEY", "three"), 0);
  EXPECT_STREQ(db_.Get("key"), "three");
  EXPECT_EQ(db_.Find("kEy")->index, 0);
  db_.SetStamp("key", 1, 2, 2000, 10, 30);
  EXPECT_EQ(db_.Find("key")->stamp, 0x7D020A9Eu);
  db_.SetStamp("nothing", 1, 2, 2000, 10, 30);  // no entry, nothing happens
  // Keys that share a bucket are told apart.
  std::vector<std::string> same;
  // The numbers have five digits, so the keys share their length and first byte, and with them
  // five of the twelve bucket bits. The rest allow at most 128 buckets, so five keys for one
  // bucket are soon found; "k10000" itself is the first.
  for (int i = 10000; same.size() < 5 && i < 100000; ++i) {
    std::string k = "k" + std::to_string(i);
    if (TextDatabase::Hash(k) == TextDatabase::Hash("k10000")) same.push_back(k);
  }
  ASSERT_EQ(same.size(), 5u);
  for (const std::string& k : same) db_.Set(k, "text of " + k);
  for (const std::string& k : same) EXPECT_EQ(db_.Get(k), "text of " + k);
  db_.Clear();
  EXPECT_EQ(db_.GetCount(), 0);
  EXPECT_EQ(db_.Has("key"), 0);
  // Clear leaves the list of file names refusing duplicates, so loading a file again does not list
  // it twice.
  EXPECT_FALSE(db_.FileNames().AllowsDuplicates());
  // Indices start from 0 again after Clear.
  EXPECT_EQ(db_.Set("again", "x"), 0);
}

TEST_F(TextDatabaseTest, LongKeysRunsAndTextsAreKeptWhole) {
  std::string key(5000, 'k');
  std::string word(20000, 'w');
  std::string text;
  for (int i = 0; i < 10; ++i) text += word + (i % 2 ? "\n" : " ");
  // The tenth word is followed by a line end, which loading would trim as trailing space. Without
  // it the text is 200,009 bytes: ten words and nine separators.
  text.pop_back();
  db_.LoadText(TextFileWriter().Add(key, text).Add("next", "short").str(), 0);
  EXPECT_EQ(db_.Get(key), text);
  EXPECT_STREQ(db_.Get("next"), "short");
  EXPECT_EQ(TextLog(), "");
}

TEST_F(TextDatabaseTest, StorableEntriesRoundTripThroughTheWriter) {
  platform::SRand(11);
  // Blanks, line ends and # are mixed in so that many texts come close to the parser's rules. The
  // terminating zero is left out of the draw by the - 1 below.
  const char kAlphabet[] = "abcXYZ019 \t\n#.:\xe4\xff!";
  for (TextLineEnd eol : {TextLineEnd::kCrLf, TextLineEnd::kLf}) {
    db_.Clear();
    TextFileWriter writer(eol);
    std::vector<datakit::TextFileEntry> written;
    for (int i = 0; i < 300; ++i) {
      datakit::TextFileEntry e;
      e.key = "key" + std::to_string(i);
      size_t length = static_cast<size_t>(platform::Rand() % 60 + 1);
      for (size_t j = 0; j < length; ++j) e.text += kAlphabet[platform::Rand() % (sizeof kAlphabet - 1)];
      // Unstorable texts are skipped, so the key numbers have gaps and an entry's index is its
      // place in written, not its i.
      if (!datakit::IsStorableText(e.text)) continue;
      // Each part fits its field: the years run from 1990 to 2289, below the 4096 that twelve bits
      // hold.
      if (platform::Rand() % 3 == 0) e.stamp = datakit::TextFileStamp{i % 28 + 1, i % 12 + 1, 1990 + i, i % 24, i % 60};
      writer.Add(e);
      written.push_back(e);
    }
    // Guards against a round trip that passes because nearly all the texts were skipped.
    ASSERT_GT(written.size(), 50u);
    db_.LoadText(writer.str(), 0);
    ASSERT_EQ(db_.GetCount(), static_cast<int32_t>(written.size()));
    for (size_t i = 0; i < written.size(); ++i) {
      const TextEntry* e = db_.EntryAt(static_cast<int32_t>(i));
      EXPECT_EQ(e->key, written[i].key);
      EXPECT_EQ(e->text, written[i].text) << written[i].key;
      if (written[i].stamp) {
        const auto& s = *written[i].stamp;
        EXPECT_EQ(e->stamp, PackTextStamp(s.day, s.month, s.year, s.hour, s.minute));
        EXPECT_NE(e->stamp, 0u);
      } else {
        EXPECT_EQ(e->stamp, 0u);
      }
    }
  }
}

TEST_F(TextDatabaseTest, TheWriterKnowsWhatCannotBeStored) {
  EXPECT_TRUE(datakit::IsStorableTextKey("menu_start"));
  for (const char* key : {"", "a b", "a#b", "tab\t"}) EXPECT_FALSE(datakit::IsStorableTextKey(key)) << key;
  EXPECT_TRUE(datakit::IsStorableText("  lead\n\nand\tinner"));
  // Each of these would change on loading: an empty text is not stored, trailing blanks and line
  // ends are trimmed, carriage returns and control bytes are dropped, and a # word ends the entry.
  for (const char* text : {"", "trail ", "trail\n", "cr\rhere", "a #tag# b", "#", "ctl\x1a"}) {
    EXPECT_FALSE(datakit::IsStorableText(text)) << text;
  }
}

TEST_F(TextDatabaseTest, NextTokenCutsRuns) {
  std::string data = "ab  \r\ncd\t\n\x01\x02 e\r";
  size_t position = 0;
  TextDatabase::Run run;
  std::vector<std::string> runs;
  // The call moves position past the run it returns, and gives false once the data is used up.
  while (TextDatabase::NextToken(data, position, run)) {
    runs.push_back((run.kind == TextDatabase::Run::kBlank ? "B[" : "P[") + std::string(run.text) +
                   (run.lineEnd ? "\\n" : "") + "]");
  }
  // A line end closes the blank run before it and shows as a flag, not as text. The bytes 1 and 2
  // vanish, so the next run is the single blank. The last carriage return still yields a run,
  // empty and without a line end.
  EXPECT_EQ(runs, (std::vector<std::string>{"P[ab]", "B[  \\n]", "P[cd]", "B[\t\\n]", "B[ ]", "P[e]", "B[]"}));
  EXPECT_EQ(position, data.size());
  std::string t = "x \t\r\n\x01";
  TextDatabase::TrimRight(t);
  EXPECT_EQ(t, "x");
}

TEST_F(TextDatabaseTest, TheProgramWideDatabaseResets) {
  Texts().Set("global", "value");
  EXPECT_STREQ(Texts().Get("global"), "value");
  ResetTexts();
  EXPECT_EQ(Texts().GetCount(), 0);
  // A reset database allows duplicate file names again, unlike one that was cleared.
  EXPECT_TRUE(Texts().FileNames().AllowsDuplicates());
  EXPECT_STREQ(TextLanguageExtension(0), "eng");
  EXPECT_STREQ(TextLanguageExtension(1), "ger");
  EXPECT_STREQ(TextLanguageExtension(2), "it");
  // An index outside the known languages falls back to "eng".
  EXPECT_STREQ(TextLanguageExtension(7), "eng");
  EXPECT_STREQ(TextLanguageExtension(-1), "eng");
}

}  // namespace
}  // namespace kvz
