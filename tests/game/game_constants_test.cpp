// Game constants: the line format and conversions of GameConstants.def, and loading the file
// through the packed file system from the archive or from a loose copy.
#include "game/game_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

int Count(int32_t type) { return type == kConstInt2 ? 2 : type == kConstInt3 || type == kConstFloat3 ? 3 : type == kConstInt4 ? 4 : 1; }

// Every constant's value as text, by name.
std::map<std::string, std::string> Values() {
  std::map<std::string, std::string> out;
  for (const GameConstantRow* row = GameConstants; row->name; ++row) {
    std::ostringstream s;
    for (int i = 0; i < Count(row->type); ++i) {
      if (row->type == kConstFloat || row->type == kConstFloat3) {
        s << static_cast<const float*>(row->variable)[i] << " ";
      } else {
        s << static_cast<const int32_t*>(row->variable)[i] << " ";
      }
    }
    out[row->name] = s.str();
  }
  return out;
}

// Checks that exactly the named constants differ from `before`.
void ExpectOnlyChanged(const std::map<std::string, std::string>& before, const std::vector<std::string>& changed,
                       const std::string& what) {
  const auto after = Values();
  for (const auto& [name, value] : before) {
    const bool expectChange = std::find(changed.begin(), changed.end(), name) != changed.end();
    if (!expectChange) {
      EXPECT_EQ(after.at(name), value) << what << ": " << name << " changed";
    }
  }
}

class GameConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileSystem().UnmountAll();
    ResetGameConstants();
  }
  void TearDown() override {
    FileSystem().UnmountAll();
    ResetGameConstants();
  }
  static void Apply(const std::string& text) { ApplyGameConstantsText(text.data(), text.size()); }
};

TEST_F(GameConstantsTest, TableHas148RowsThenAnEnd) {
  int rows = 0;
  while (GameConstants[rows].name) ++rows;
  EXPECT_EQ(rows, kGameConstantCount);
  EXPECT_EQ(rows, 148);
}

struct LineCase {
  const char* what;
  std::string text;
  std::vector<std::string> changed;
  std::function<void()> check;
};

TEST_F(GameConstantsTest, LinesAndConversions) {
  const LineCase cases[] = {
      {"comments and blank lines",
       "# Windmill_MaxSpeed 1\n// Windmill_MaxSpeed 2\n   \n\t# MinimumTurnTime 3\n\n \t // MinimumTurnTime 4\n",
       {},
       [] { EXPECT_EQ(Windmill_MaxSpeed, 8.0f); }},
      {"key in any case", "windmill_maxspeed 12.5\n", {"Windmill_MaxSpeed"}, [] { EXPECT_EQ(Windmill_MaxSpeed, 12.5f); }},
      {"colour in parentheses", "Tooltip_NeededItemsColor (255,128,0)\n", {"Tooltip_NeededItemsColor"},
       [] { EXPECT_EQ(Tooltip_NeededItemsColor, 0xFF8000u); }},
      {"colour without parentheses", "Tooltip_NeededItemsColor 255\n", {"Tooltip_NeededItemsColor"},
       [] { EXPECT_EQ(Tooltip_NeededItemsColor, 0u); }},
      {"colour with one part", "DefaultMessageColor (16)", {"DefaultMessageColor"},
       [] { EXPECT_EQ(DefaultMessageColor, 0x100000u); }},
      {"one number of a pair", "Warning_IronReserveLow 300\n", {"Warning_IronReserveLow"},
       [] {
         EXPECT_EQ(Warning_IronReserveLow[0], 300);
         EXPECT_EQ(Warning_IronReserveLow[1], 440);
         EXPECT_EQ(Warning_ReserveLow[0][0], 300);  // iron comes first in resource order
       }},
      {"float list with commas and blanks", "SpecSteelWorks_UpgradeRatio 1.5, 2.25 3.0\n",
       {"SpecSteelWorks_UpgradeRatio"},
       [] {
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[0], 1.5f);
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[1], 2.25f);
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[2], 3.0f);
       }},
      {"negative list element", "EconomyHQ_ReserveSteel -1,2,3,4\n", {"EconomyHQ_ReserveSteel"},
       [] {
         EXPECT_EQ(EconomyHQ_ReserveSteel[0], -1);
         EXPECT_EQ(EconomyHQ_ReserveSteel[3], 4);
       }},
      {"a fifth number is ignored", "EconomyHQ_ReserveSteel 5 6 7 8 9\n", {"EconomyHQ_ReserveSteel"},
       [] {
         EXPECT_EQ(EconomyHQ_ReserveSteel[3], 8);
         EXPECT_EQ(EconomyHQ_ReserveHighSteel[0], 400);
       }},
      {"the later line wins", "MinimumTurnTime 5\nMaximumTurnTime 6\nminimumturntime 7\n",
       {"MinimumTurnTime", "MaximumTurnTime"},
       [] {
         EXPECT_EQ(MinimumTurnTime, 7);
         EXPECT_EQ(MaximumTurnTime, 6);
       }},
      {"int conversions", "MinimumTurnTime abc\nMaximumTurnTime 42xyz\nTurnTimePerUnit   -9\n",
       {"MinimumTurnTime", "MaximumTurnTime", "TurnTimePerUnit"},
       [] {
         EXPECT_EQ(MinimumTurnTime, 0);
         EXPECT_EQ(MaximumTurnTime, 42);
         EXPECT_EQ(TurnTimePerUnit, -9);
       }},
      {"float conversion", "Windmill_MaxSpeed -3.5e1\nWindmill_MinSpeed 0x10\n", {"Windmill_MaxSpeed", "Windmill_MinSpeed"},
       [] {
         EXPECT_EQ(Windmill_MaxSpeed, -35.0f);
         EXPECT_EQ(Windmill_MinSpeed, 0.0f);  // no hexadecimal floats
       }},
      {"unknown keys", "NoSuchConstant 5\nMinimumTurnTimeX 5\n", {}, [] { EXPECT_EQ(MinimumTurnTime, 120); }},
      {"leading bytes up to 32 and from 128 are skipped", "\x01\xA0\xFF MinimumTurnTime 7", {"MinimumTurnTime"},
       [] { EXPECT_EQ(MinimumTurnTime, 7); }},
      {"carriage returns and tabs", "MinimumTurnTime\t11\r\nGameMap_Color_Beach (1,2,3)\r\nEAI_IsActive 1\r\n",
       {"MinimumTurnTime", "GameMap_Color_Beach", "EAI_IsActive"},
       [] {
         EXPECT_EQ(MinimumTurnTime, 11);
         EXPECT_EQ(GameMap_Color_Beach, 0x010203u);
         EXPECT_EQ(EAI_IsActive, 1);
       }},
      {"text ends at a zero byte", std::string("MinimumTurnTime 1\n\0MaximumTurnTime 2\n", 37), {"MinimumTurnTime"},
       [] { EXPECT_EQ(MaximumTurnTime, 600); }},
  };
  for (const LineCase& c : cases) {
    ResetGameConstants();
    const auto before = Values();
    Apply(c.text);
    c.check();
    ExpectOnlyChanged(before, c.changed, c.what);
  }
}

TEST_F(GameConstantsTest, LongLinesKeysAndValuesStayInTheirBuffers) {
  const auto before = Values();
  // A line longer than the line buffer is cut; the next line is read as usual.
  Apply("MinimumTurnTime 77" + std::string(3000, ' ') + "junk\nMaximumTurnTime 88\n");
  EXPECT_EQ(MinimumTurnTime, 77);
  EXPECT_EQ(MaximumTurnTime, 88);
  // A key longer than 255 characters matches nothing.
  Apply("MinimumTurnTime" + std::string(290, 'x') + " 5\n");
  EXPECT_EQ(MinimumTurnTime, 77);
  // A value longer than 255 characters is cut: the second number lies beyond the cut.
  Apply("EconomyHQ_ReserveSteel 1," + std::string(300, ' ') + "2\n");
  EXPECT_EQ(EconomyHQ_ReserveSteel[0], 1);
  EXPECT_EQ(EconomyHQ_ReserveSteel[1], 5000);
  // Digits by the thousand.
  Apply("TurnTimePerUnit " + std::string(4000, '9') + "\n");
  EXPECT_EQ(TurnTimePerUnit, 2147483647);
  Apply(std::string(5000, 'K') + "\n" + std::string(5000, ' '));
  ExpectOnlyChanged(before, {"MinimumTurnTime", "MaximumTurnTime", "EconomyHQ_ReserveSteel", "TurnTimePerUnit"},
                    "long lines");
}

TEST(CopyTextLine, SplitsAtLineFeedsOnly) {
  char line[8];
  EXPECT_EQ(CopyTextLine(line, sizeof line, nullptr), nullptr);
  EXPECT_EQ(CopyTextLine(line, sizeof line, ""), nullptr);
  const char* text = "ab\r\ncd";
  const char* next = CopyTextLine(line, sizeof line, text);
  EXPECT_STREQ(line, "ab\r");
  EXPECT_EQ(next, text + 4);
  next = CopyTextLine(line, sizeof line, next);
  EXPECT_STREQ(line, "cd");
  EXPECT_EQ(next, text + 6);
  EXPECT_EQ(CopyTextLine(line, sizeof line, next), nullptr);
  const char* empty = "\n";
  EXPECT_EQ(CopyTextLine(line, sizeof line, empty), empty + 1);
  EXPECT_STREQ(line, "");
  const char* longLine = "0123456789abc\nz";
  EXPECT_EQ(CopyTextLine(line, sizeof line, longLine), longLine + 14);
  EXPECT_STREQ(line, "0123456");
}

class GameConstantsFileTest : public GameConstantsTest {
 protected:
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(GameConstantsFileTest, LoadsFromTheArchive) {
  // Several 4 KB blocks, so the file is read in more than one piece.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "# padding line " + std::to_string(i) + "\n";
  text += "MinimumTurnTime 33\nWindmill_MaxSpeed 2.5\nGameMap_Color_Snow_Land (10,20,30)\n";
  datakit::ArchiveWriter w;
  datakit::ArchiveFileOptions o;
  o.method = datakit::kMethodBlocks4K;
  w.AddFile("data\\game\\GameConstants.def", text, o);
  dir_.Write("data/system.fs", w.Build());
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 33);
  EXPECT_EQ(Windmill_MaxSpeed, 2.5f);
  EXPECT_EQ(GameMap_Color_Snow_Land, 0x0A141Eu);
}

TEST_F(GameConstantsFileTest, ALooseFileWinsOverTheArchivedOne) {
  datakit::ArchiveWriter w;
  w.AddFile("data\\game\\GameConstants.def", "MinimumTurnTime 33\nMaximumTurnTime 44\n");
  dir_.Write("data/system.fs", w.Build());
  dir_.Write("data/game/gameconstants.def", "MinimumTurnTime 55");
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 55);
  EXPECT_EQ(MaximumTurnTime, 600);
}

TEST_F(GameConstantsFileTest, MissingOrEmptyFileChangesNothing) {
  const auto before = Values();
  LoadGameConstants();
  ExpectOnlyChanged(before, {}, "missing file");
  dir_.Write("data/game/GameConstants.def", "");
  LoadGameConstants();
  ExpectOnlyChanged(before, {}, "empty file");
}

}  // namespace
}  // namespace kvz
