// The settings store: typed values kept apart, files that survive a reopen, atomic writes, and
// malformed lines skipped and reported with the damaged file kept aside.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz::platform {
namespace {

constexpr const char* kKey = "Software\\Tessmoor\\Korvane-Vrel-Demo\\Settings";

// Every test with a fresh settings folder.
class SettingsTest : public ::testing::Test {
 protected:
  std::string UserFile() const { return dir_.Path("korvane/user.settings"); }

  test::ScopedSettingsFolder dir_;
};

uint32_t ReadDword(SettingsHandle key, const char* name, uint32_t& type) {
  uint32_t value = 0xDEADBEEF;
  uint32_t n = SettingsQueryValue(key, name, &value, 4, &type);
  return n == 4 ? value : 0xDEADBEEF;
}

TEST_F(SettingsTest, FilesLiveBelowXdgConfigHomeOrHomeConfig) {
  EXPECT_EQ(SettingsFolder(), dir_.path() + "/korvane");
  EXPECT_EQ(SettingsFilePath(kSettingsCurrentUser), dir_.path() + "/korvane/user.settings");
  EXPECT_EQ(SettingsFilePath(kSettingsLocalMachine), dir_.path() + "/korvane/machine.settings");

  const char* oldHome = std::getenv("HOME");
  std::string home = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/someone", 1);
  for (const char* xdg : {"", "relative/path"}) {  // neither counts as set
    ::setenv("XDG_CONFIG_HOME", xdg, 1);
    EXPECT_EQ(SettingsFolder(), "/home/someone/.config/korvane") << xdg;
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFolder(), "/home/someone/.config/korvane");
  if (oldHome) {
    ::setenv("HOME", home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(SettingsTest, OpeningAMissingKeyCreatesIt) {
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
  ASSERT_NE(key, 0u);
  ASSERT_TRUE(std::filesystem::exists(UserFile()));
  SettingsDocument doc;
  ASSERT_TRUE(ParseSettingsText(dir_.Read("korvane/user.settings"), doc, nullptr));
  ASSERT_EQ(doc.keys.size(), 1u);
  EXPECT_EQ(doc.keys[0].path, kKey);
  EXPECT_TRUE(doc.keys[0].values.empty());
  // The other root has its own file, and paths compare case-insensitively.
  SettingsHandle again = SettingsOpenKey(kSettingsCurrentUser, "software\\TESSMOOR\\korvane-vrel-demo\\settings");
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, key);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("korvane/machine.settings")));
  SettingsCloseKey(key);
  SettingsCloseKey(again);
}

TEST_F(SettingsTest, NumbersAndStringsAreKeptApart) {
  SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
  ASSERT_NE(key, 0u);
  ASSERT_TRUE(SettingsSetDword(key, "RunWindowed", 1));
  ASSERT_TRUE(SettingsSetDword(key, "SoundDevice", 0xFFFFFFFFu));
  ASSERT_TRUE(SettingsSetString(key, "GraphicsMode", "800x600"));
  ASSERT_TRUE(SettingsSetString(key, "Two", "ab"));
  ASSERT_TRUE(SettingsSetString(key, "Empty", ""));

  uint32_t type = 0;
  EXPECT_EQ(ReadDword(key, "RunWindowed", type), 1u);
  EXPECT_EQ(type, kSettingDword);
  EXPECT_EQ(ReadDword(key, "runwindowed", type), 1u);  // names compare case-insensitively
  // A value written again under another spelling replaces it and keeps the first spelling.
  ASSERT_TRUE(SettingsSetDword(key, "RUNWINDOWED", 0));
  EXPECT_EQ(ReadDword(key, "RunWindowed", type), 0u);
  std::string file;
  ASSERT_TRUE(ReadWholeFile(SettingsFilePath(kSettingsCurrentUser), file));
  EXPECT_NE(file.find("dword \"RunWindowed\" = 0\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("RUNWINDOWED"), std::string::npos) << file;
  ASSERT_TRUE(SettingsSetDword(key, "RunWindowed", 1));
  EXPECT_EQ(ReadDword(key, "SoundDevice", type), 0xFFFFFFFFu);

  struct Case {
    const char* name;
    uint32_t size;
    uint32_t expected;  // byte count
    const char* text;   // what the buffer holds afterwards
  };
  const Case cases[] = {
      {"GraphicsMode", 4, 0, "????"},          // 8 bytes do not fit a number's buffer
      {"GraphicsMode", 7, 0, "????"},          // one short of the terminator
      {"GraphicsMode", 8, 8, "800x600"},
      {"GraphicsMode", 64, 8, "800x600"},
      {"Two", 4, 3, "ab"},                     // a short string fits, as it does in the registry
      {"Empty", 4, 1, ""},
      {"Missing", 64, 0, "????"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, '?', sizeof buffer);
    type = 0;
    EXPECT_EQ(SettingsQueryValue(key, c.name, buffer, c.size, &type), c.expected) << c.name << " " << c.size;
    if (c.expected) {
      EXPECT_STREQ(buffer, c.text) << c.name;
      EXPECT_EQ(type, kSettingString) << c.name;
    } else {
      EXPECT_EQ(std::string(buffer, 4), c.text) << c.name;
    }
  }
  // A number is 4 bytes whatever buffer it is read into, and needs at least 4.
  uint8_t small[3] = {9, 9, 9};
  EXPECT_EQ(SettingsQueryValue(key, "RunWindowed", small, 3, nullptr), 0u);
  EXPECT_EQ(small[0], 9);

  // Writing the other type replaces the value and its type.
  ASSERT_TRUE(SettingsSetString(key, "RunWindowed", "yes please"));
  EXPECT_EQ(SettingsQueryValue(key, "RunWindowed", small, 3, &type), 0u);
  char text[32] = {};
  EXPECT_EQ(SettingsQueryValue(key, "RunWindowed", text, sizeof text, &type), 11u);
  EXPECT_EQ(type, kSettingString);
  SettingsCloseKey(key);
}

TEST_F(SettingsTest, ClosedOrUnknownHandlesDoNothing) {
  SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
  ASSERT_TRUE(SettingsSetDword(key, "A", 5));
  SettingsCloseKey(key);
  for (SettingsHandle h : {key, SettingsHandle{0}, SettingsHandle{999}}) {
    uint32_t v = 77;
    EXPECT_EQ(SettingsQueryValue(h, "A", &v, 4, nullptr), 0u);
    EXPECT_EQ(v, 77u);
    EXPECT_FALSE(SettingsSetDword(h, "A", 6));
    EXPECT_FALSE(SettingsSetString(h, "A", "x"));
  }
  EXPECT_EQ(SettingsOpenKey(static_cast<SettingsRoot>(5), kKey), 0u);
  EXPECT_EQ(SettingsOpenKey(kSettingsCurrentUser, ""), 0u);
}

TEST_F(SettingsTest, ValuesOfAnyContentSurviveAReopen) {
  const std::string awkward[] = {
      "plain",
      "",
      "with spaces and = signs",
      "quote \" percent % brackets [ ] hash #",
      std::string("controls \x01\x1f\t\r\n end"),
      "high bytes \xe4\xf6\xfc\xff\x80",
      "%41 must stay %41",
      "C:\\Games\\Korvane\\",
  };
  {
    SettingsHandle user = SettingsOpenKey(kSettingsCurrentUser, kKey);
    SettingsHandle machine = SettingsOpenKey(kSettingsLocalMachine, "Software\\Tessmoor\\Korvane-Vrel-Demo");
    ASSERT_NE(user, 0u);
    ASSERT_NE(machine, 0u);
    for (size_t i = 0; i < std::size(awkward); ++i) {
      ASSERT_TRUE(SettingsSetString(user, "s" + std::to_string(i), awkward[i]));
      ASSERT_TRUE(SettingsSetDword(user, awkward[i], static_cast<uint32_t>(i * 1000003u)));  // as a name
    }
    ASSERT_TRUE(SettingsSetDword(machine, "Version", 131));
    ASSERT_TRUE(SettingsSetString(machine, "CDPath", "/media/cdrom"));
    SettingsCloseKey(user);
    SettingsCloseKey(machine);
  }
  ResetSettingsStore();  // as a new run of the program
  SettingsHandle user = SettingsOpenKey(kSettingsCurrentUser, kKey);
  SettingsHandle machine = SettingsOpenKey(kSettingsLocalMachine, "Software\\Tessmoor\\Korvane-Vrel-Demo");
  for (size_t i = 0; i < std::size(awkward); ++i) {
    char buffer[128] = {};
    uint32_t type = 0;
    ASSERT_EQ(SettingsQueryValue(user, "s" + std::to_string(i), buffer, sizeof buffer, &type), awkward[i].size() + 1)
        << i;
    EXPECT_EQ(std::string(buffer, awkward[i].size()), awkward[i]);
    EXPECT_EQ(type, kSettingString);
    EXPECT_EQ(ReadDword(user, awkward[i].c_str(), type), i * 1000003u) << i;
  }
  uint32_t type = 0;
  EXPECT_EQ(ReadDword(machine, "Version", type), 131u);
  // Each root has its own file: the user file does not hold the program key's values.
  EXPECT_EQ(dir_.Read("korvane/user.settings").find("CDPath"), std::string::npos);
  EXPECT_NE(dir_.Read("korvane/machine.settings").find("CDPath"), std::string::npos);
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndValue) {
  SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
  ASSERT_TRUE(SettingsSetDword(key, "Refresh", 2));
  std::string before = dir_.Read("korvane/user.settings");
  // Block the temporary name the atomic write uses with a folder of that name.
  std::string blocker = UserFile() + ".tmp" + std::to_string(::getpid());
  std::filesystem::create_directory(blocker);
  EXPECT_FALSE(SettingsSetDword(key, "Refresh", 3));
  EXPECT_FALSE(SettingsSetString(key, "New", "value"));
  EXPECT_EQ(dir_.Read("korvane/user.settings"), before);
  uint32_t type = 0;
  EXPECT_EQ(ReadDword(key, "Refresh", type), 2u);
  char buffer[16];
  EXPECT_EQ(SettingsQueryValue(key, "New", buffer, sizeof buffer, nullptr), 0u);
  std::filesystem::remove(blocker);
  EXPECT_TRUE(SettingsSetDword(key, "Refresh", 3));
  EXPECT_EQ(ReadDword(key, "Refresh", type), 3u);
  // Nothing but the settings file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path("korvane"))) {
    ++files;
    EXPECT_EQ(e.path().filename(), "user.settings");
  }
  EXPECT_EQ(files, 1);
  SettingsCloseKey(key);
}

TEST_F(SettingsTest, AMalformedLineIsSkippedAndReportedAndTheOtherValuesKept) {
  struct Case {
    std::string line;
    const char* what;
  };
  const Case cases[] = {
      {"garbage", "unknown line"},
      {"string \"A\" = 5", "bad string"},
      {"dword \"A\" = x", "bad number"},
      {"dword \"A\" = 4294967296", "bad number"},
      {"dword \"A\" = -1", "bad number"},
      {"string \"A\" = \"unterminated", "bad string"},
      {"string \"A\" = \"bad %G1 escape\"", "bad string"},
      {"string \"A\" = \"cut %4\"", "bad string"},
      {std::string("string \"A\" = \"raw \x01 control\""), "bad string"},
      {"string \"A\" = \"x\" trailing", "text after the value"},
      {"dword A = 1", "bad value name"},
      {"qword \"A\" = 1", "unknown line"},
      {"dword \"A\" 1", "'=' expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "[" + std::string(kKey) + "]\ndword \"Before\" = 1\n" + c.line + "\ndword \"After\" = 2\n";
    SettingsDocument doc;
    std::vector<std::string> skipped;
    ASSERT_TRUE(ParseSettingsText(text, doc, &skipped));
    EXPECT_EQ(skipped, std::vector<std::string>{std::string("line 3: ") + c.what});
    ASSERT_EQ(doc.keys.size(), 1u);
    ASSERT_EQ(doc.keys[0].values.size(), 2u);
    EXPECT_EQ(doc.keys[0].values[0].name, "Before");
    EXPECT_EQ(doc.keys[0].values[1].name, "After");
    EXPECT_EQ(doc.keys[0].values[1].number, 2u);
  }
  // After a malformed section line its values belong to no known key: they are skipped too,
  // until the next good section.
  const std::string text = "[K]\ndword \"A\" = 1\n[L\ndword \"B\" = 2\n[]\n[M]\ndword \"C\" = 3\n";
  SettingsDocument doc;
  std::vector<std::string> skipped;
  ASSERT_TRUE(ParseSettingsText(text, doc, &skipped));
  const std::vector<std::string> expected = {"line 3: section without ']'", "line 4: value outside a key",
                                             "line 5: empty key path"};
  EXPECT_EQ(skipped, expected);
  ASSERT_EQ(doc.keys.size(), 2u);
  EXPECT_EQ(doc.keys[0].path, "K");
  EXPECT_EQ(doc.keys[1].path, "M");
  EXPECT_EQ(doc.keys[1].values.at(0).number, 3u);
  // Only a text too large to be a settings file is refused as a whole.
  EXPECT_FALSE(ParseSettingsText(std::string(kMaxSettingsFileSize + 1, '#'), doc, &skipped));
  EXPECT_TRUE(doc.keys.empty());
  EXPECT_EQ(skipped.back(), "larger than " + std::to_string(kMaxSettingsFileSize) + " bytes");
}

TEST_F(SettingsTest, TheStoreReportsSkippedLinesAndKeepsEveryDamagedFileAside) {
  const std::string damaged = "[" + std::string(kKey) + "]\ndword \"Good\" = 1\ngarbage\n";
  // Three starts, each with a damaged file: every old file is kept under its own number.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    dir_.Write("korvane/user.settings", damaged + "# start " + std::to_string(start) + "\n");
    ResetSettingsStore();
    SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
    ASSERT_NE(key, 0u);
    uint32_t v = 0;
    EXPECT_EQ(SettingsQueryValue(key, "Good", &v, 4, nullptr), 4u);
    EXPECT_EQ(v, 1u);
    const std::vector<std::string> loaded = {"Settings file \"" + UserFile() + "\" line 3: unknown line; the line is skipped"};
    EXPECT_EQ(TakeSettingsReports(), loaded);
    EXPECT_TRUE(TakeSettingsReports().empty());  // taken once
    // The first write keeps the old file aside, then writes the values it read.
    ASSERT_TRUE(SettingsSetDword(key, "New", 5));
    const std::string aside = UserFile() + ".damaged." + std::to_string(start);
    const std::vector<std::string> written = {"Settings file \"" + UserFile() + "\" was kept as \"" + aside +
                                              "\" before it was rewritten"};
    EXPECT_EQ(TakeSettingsReports(), written);
    ASSERT_TRUE(SettingsSetDword(key, "Newer", 6));
    EXPECT_TRUE(TakeSettingsReports().empty());  // only once
    SettingsCloseKey(key);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(aside, text));
    EXPECT_EQ(text, damaged + "# start " + std::to_string(start) + "\n");
    SettingsDocument doc;
    std::vector<std::string> skipped;
    ASSERT_TRUE(ParseSettingsText(dir_.Read("korvane/user.settings"), doc, &skipped));
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(doc.keys.at(0).values.size(), 3u);
  }
  // A file too large is ignored whole, reported, and kept aside too.
  dir_.Write("korvane/user.settings", std::string(kMaxSettingsFileSize + 1, '#'));
  ResetSettingsStore();
  SettingsHandle key = SettingsOpenKey(kSettingsCurrentUser, kKey);
  ASSERT_NE(key, 0u);
  const std::vector<std::string> reports = TakeSettingsReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "Settings file \"" + UserFile() + "\" is damaged (larger than " +
                            std::to_string(kMaxSettingsFileSize) + " bytes); its values are ignored");
  EXPECT_EQ(reports[1], "Settings file \"" + UserFile() + "\" was kept as \"" + UserFile() +
                            ".damaged.4\" before it was rewritten");
  SettingsCloseKey(key);
  // A reset forgets untaken reports.
  dir_.Write("korvane/user.settings", "garbage\n");
  ResetSettingsStore();
  SettingsCloseKey(SettingsOpenKey(kSettingsCurrentUser, kKey));
  ResetSettingsStore();
  EXPECT_TRUE(TakeSettingsReports().empty());
}

TEST_F(SettingsTest, ParserAcceptsCommentsBlankLinesCrLfAndRepeats) {
  const char* text =
      "# comment\r\n"
      "\r\n"
      "  [Key\\One]  \r\n"
      "dword \"A\" = 1\r\n"
      "\tstring   \"B\"   =   \"two words\"   \r\n"
      "[Key\\Two]\n"
      "dword \"A\" = 2\n"
      "[key\\one]\n"          // the first section continues
      "dword \"a\" = 3\n";    // and replaces its A
  SettingsDocument doc;
  std::vector<std::string> skipped;
  ASSERT_TRUE(ParseSettingsText(text, doc, &skipped));
  EXPECT_TRUE(skipped.empty());
  ASSERT_EQ(doc.keys.size(), 2u);
  ASSERT_EQ(doc.keys[0].values.size(), 2u);
  EXPECT_EQ(doc.keys[0].values[0].number, 3u);
  EXPECT_EQ(doc.keys[0].values[0].name, "A");  // the name keeps its first spelling
  EXPECT_EQ(doc.keys[0].values[1].text, "two words");
  EXPECT_EQ(doc.keys[1].values[0].number, 2u);
  // What the store writes reads back the same.
  SettingsDocument again;
  ASSERT_TRUE(ParseSettingsText(FormatSettingsText(doc), again, &skipped));
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(FormatSettingsText(again), FormatSettingsText(doc));
}

}  // namespace
}  // namespace kvz::platform
