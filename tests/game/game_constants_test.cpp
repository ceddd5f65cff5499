// Game constants: the line format and conversions of GameConstants.def, and loading the file
// through the packed file system from the archive or from a loose copy.
#include "game/game_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

// Gives the number of elements behind a row's variable pointer: 2, 3 or 4 for the list types, and
// 1 for int, float, colour or an unlisted code. The loops that read through the untyped pointer
// take their bound from here, so a new list type must be added here or its later elements are
// never compared.
int Count(int32_t type) { return type == kConstInt2 ? 2 : type == kConstInt3 || type == kConstFloat3 ? 3 : type == kConstInt4 ? 4 : 1; }

// Every constant's value as text, by name.
std::map<std::string, std::string> Values() {
  // The snapshot is keyed by name, so two snapshots can be compared whatever the order of the
  // table. Each element is followed by a blank, which keeps the pair 1, 23 ("1 23 ") apart from
  // 12, 3 ("12 3 ").
  std::map<std::string, std::string> out;
  // The table ends at a row whose name is null; there is no bound by count here, so that last row
  // has to stay in place.
  for (const GameConstantRow* row = GameConstants; row->name; ++row) {
    std::ostringstream s;
    for (int i = 0; i < Count(row->type); ++i) {
      // The pointer carries no type of its own, so the cast has to follow the row's type code.
      // Floats print with the stream's default six significant digits, so a change smaller than
      // that doesn't show.
      if (row->type == kConstFloat || row->type == kConstFloat3) {
        s << static_cast<const float*>(row->variable)[i] << " ";
      } else {
        // Colours take this branch as well. One with its top bit set would print as a negative
        // number, which does no harm because texts are only compared with each other.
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
  // Takes a second snapshot and compares it with the earlier one. Names listed in `changed` are
  // skipped, not checked for a difference, so the caller has to check their new values itself.
  const auto after = Values();
  for (const auto& [name, value] : before) {
    // The names must be spelled exactly as in the table. Keys in the constants text match in any
    // case, but this search does not.
    const bool expectChange = std::find(changed.begin(), changed.end(), name) != changed.end();
    if (!expectChange) {
      EXPECT_EQ(after.at(name), value) << what << ": " << name << " changed";
    }
  }
}

// The constants and the mounted archives are global state shared by the whole test program. This
// fixture puts both back before and after each test, so that a test can rely on the compiled-in
// defaults and its result does not depend on which test ran earlier.
class GameConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileSystem().UnmountAll();
    ResetGameConstants();
  }
  // Cleaning up here as well as in SetUp protects tests outside this fixture, which would
  // otherwise see the last test's values and mounts. It also runs before the members of a derived
  // fixture are destroyed, so archives are unmounted while the temporary directory object still
  // exists.
  void TearDown() override {
    FileSystem().UnmountAll();
    ResetGameConstants();
  }
  // Passes the length explicitly instead of relying on a terminator, so a zero byte inside the
  // text reaches the parser. The case with text behind a zero byte needs this.
  static void Apply(const std::string& text) { ApplyGameConstantsText(text.data(), text.size()); }
};

// The 148 rows as the game documents them, in table order: name, type code (0 int, 1 float,
// 2 colour 0xRRGGBB, 3/4/5 two/three/four ints, 6 three floats) and compiled-in default.
constexpr int32_t Int = 0, Float = 1, Colour = 2, Int2 = 3, Int3 = 4, Int4 = 5, Float3 = 6;
// One expected table row. A double holds each 32-bit integer and 24-bit colour exactly, so a
// single element type serves ints, floats and colours, and the comparison converts it to the type
// of the variable.
struct DocumentedRow {
  const char* name;
  int32_t type;
  std::vector<double> defaults;
};
// Rows are compared by index, so an entry added to or moved in the game's table needs the same
// change at the same place here. The number of defaults in braces must agree with the type: two
// for Int2, three for Int3 and Float3, four for Int4, otherwise one.
const DocumentedRow kDocumentedRows[] = {
      {"EAI_IsActive", Int, {0}},
      {"DestroyTubeConfiscationPerTile_Water", Float, {20.0}},
      {"DestroyTubeConfiscationPerTile_Iron", Float, {20.0}},
      {"DestroyTubeConfiscationPerTile_Aldinium", Float, {20.0}},
      {"DestroyTubeConfiscationPerTile_Steel", Float, {20.0}},
      {"DestroyTubeConfiscationPerTile_HighSteel", Float, {20.0}},
      {"DestroyTubeConfiscationPerTile_Energy", Float, {20.0}},
      {"Windmill_MinSpeed", Float, {0.0}},
      {"Windmill_MaxSpeed", Float, {8.0}},
      {"Windmill_SpeedChangeMultiplicator", Float, {0.1}},
      {"Windmill_SpeedChangeMin", Float, {0.001}},
      {"Windmill_HeadTurningSpeed", Float, {0.16}},
      {"Windmill_MaxEnergyPerSecond", Float, {10.0}},
      {"TubeCost_EWS_PerMeter", Int3, {2, 1, 1}},
      {"AldiniumMine_AldiniumPerSecond", Float, {10.0}},
      {"AldiniumMine_AldiniumInEmptyPlace", Float, {0.1}},
      {"IronMine_IronPerSecond", Float, {10.0}},
      {"IronMine_IronInEmptyPlace", Float, {0.1}},
      {"Tooltip_BuildingTypeNameColor", Colour, {0x808080}},
      {"Tooltip_NeededItemsColor", Colour, {0x7070D0}},
      {"Tooltip_NeededItemsReadyColor", Colour, {0x10D010}},
      {"Tooltip_NeededItemsAvailableColor", Colour, {0xD01010}},
      {"Tooltip_NeededItemsFutureColor", Colour, {0x808080}},
      {"TidalPowerPlant_EnergyPerSecond", Float, {1.0}},
      {"SolarPowerPlant_EnergyPerSecond_Night", Float, {0.0}},
      {"SolarPowerPlant_EnergyPerSecond_SunnyDay", Float, {10.0}},
      {"SolarPowerPlant_EnergyPerSecond_CloudyDay", Float, {8.0}},
      {"SolarPowerPlant_EnergyPerSecond_RainyDay", Float, {6.0}},
      {"PumpingStation_WaterPerSecond", Float, {10.0}},
      {"PowerPlant_AldiniumPerSecond", Float, {0.2}},
      {"PowerPlant_EnergyPerAldinium", Float, {10.0}},
      {"SteelWorks_IronPerSecond", Float, {1.0}},
      {"SteelWorks_SteelPerIron", Float, {10.0}},
      {"Buildings_EnergyFullEfficiencyRatio", Float, {0.98}},
      {"Buildings_EnergyZeroEfficiencyRatio", Float, {0.1}},
      {"Buildings_EnergyMaxSlowdown", Float, {10.0}},
      {"Buildings_WaterFullEfficiencyRatio", Float, {0.98}},
      {"Buildings_WaterZeroEfficiencyRatio", Float, {0.1}},
      {"Buildings_WaterMaxSlowdown", Float, {8.0}},
      {"MinimumTurnTime", Int, {120}},
      {"MaximumTurnTime", Int, {600}},
      {"TurnTimePerUnit", Int, {20}},
      {"EntityBar_ActionPoints", Colour, {0x202040}},
      {"EntityBar_Construction", Colour, {0x204020}},
      {"EntityBar_ProgressBar", Colour, {0x402040}},
      {"DefaultMessageColor", Colour, {0xFFFFFF}},
      {"DefaultMessageShowLength", Float, {2.0}},
      {"DefaultMessageFade", Float, {2.0}},
      {"EconomyHQ_WaterPerSecond", Float, {1.0}},
      {"EconomyHQ_EnergyPerSecond", Float, {10.0}},
      {"EconomyHQ_SteelPerSecond", Float, {0.06}},
      {"EconomyHQ_HighSteelPerSecond", Float, {0.04}},
      {"EconomyHQ_IronPerSecond", Float, {0.1}},
      {"SpecSteelWorks_SpecSteelPerSteel", Float, {0.6}},
      {"SpecSteelWorks_SteelPerSecond", Float, {0.6}},
      {"SpecSteelWorks_WaterPerSecond", Float, {10.0}},
      {"SpecSteelWorks_UpgradeRatio", Float3, {1.75, 2.5, 3.25}},
      {"EAI_EnergyNet_MaxRailLength", Int, {200}},
      {"EconomyHQ_ReserveWater", Int4, {400, 400, 400, 800}},
      {"EconomyHQ_ReserveIron", Int4, {1000, 1000, 1000, 1000}},
      {"EconomyHQ_ReserveAldinium", Int4, {1000, 1000, 1000, 1000}},
      {"EconomyHQ_ReserveSteel", Int4, {3000, 5000, 5000, 5000}},
      {"EconomyHQ_ReserveHighSteel", Int4, {400, 400, 400, 800}},
      {"EconomyHQ_ReserveEnergy", Int4, {10000, 10000, 15000, 15000}},
      {"Warning_WaterReserveLow", Int2, {200, 300}},
      {"Warning_AldiniumReserveLow", Int2, {400, 440}},
      {"Warning_IronReserveLow", Int2, {400, 440}},
      {"Warning_SteelReserveLow", Int2, {400, 440}},
      {"Warning_HighSteelReserveLow", Int2, {200, 240}},
      {"Warning_EnergyReserveLow", Int2, {4000, 4400}},
      {"BuildingDestruction_SpeedRatio", Float, {5.0}},
      {"BuildingDestruction_EnergyRatio", Float, {0.75}},
      {"BuildingDestruction_SteelRatio", Float, {0.75}},
      {"BuildingDestruction_HighSteelRatio", Float, {0.9}},
      {"BuildingDestruction_WaterRatio", Float, {0.1}},
      {"Scrap_EnergyRatio", Float, {0.1}},
      {"Scrap_SteelRatio", Float, {0.7}},
      {"Scrap_HighSteelRatio", Float, {0.8}},
      {"Scrap_WaterRatio", Float, {0.0}},
      {"Max_MaitenancePerTurn", Float, {40000.0}},
      {"Commander_WorkDistance", Float, {40.0}},
      {"Harkon_WorkDistance", Float, {60.0}},
      {"Harkon_Bonus", Float, {3.0}},
      {"Commander_InaccRangeBonus", Float, {0.8}},
      {"Commander_InaccProbBonus", Float, {0.8}},
      {"Commander_AttackBonus", Float, {1.2}},
      {"Commander_DefenseBonus", Float, {1.2}},
      {"AirportHarborRepairSpeed", Float, {10.0}},
      {"AirportHarborRechargeSpeed", Float, {50.0}},
      {"EaiResourcesCheat", Int, {0}},
      {"LayMine_ActionPoints", Int, {70}},
      {"LayMine_Energy", Int, {90}},
      {"Mines_Efficiency_Bas", Float, {0.1}},
      {"Mines_Efficiency_Upg1", Float, {0.3}},
      {"Mines_Efficiency_Upg2", Float, {0.6}},
      {"Mines_Efficiency_Upg3", Float, {0.9}},
      {"Ant_RepairEnergyPerHealthPoint", Int, {25}},
      {"Ant_UpgradeEnergyPerUpgradePoint", Int, {10}},
      {"Ant_RangeFromERP", Int, {140}},
      {"StaticUnit_RangeFromERP", Int, {140}},
      {"Color_SightRangeBase", Colour, {0x808080}},
      {"Color_SightRangeOver", Colour, {0xFF00FF}},
      {"Color_AttackRangeInnerBase", Colour, {0x808080}},
      {"Color_AttackRangeInnerOver", Colour, {0xFF0000}},
      {"Color_AttackRangeOuterBase", Colour, {0x808080}},
      {"Color_AttackRangeOuterOver", Colour, {0xFFFF00}},
      {"Log_DisableGeneral", Int, {0}},
      {"Log_DisableEai", Int, {0}},
      {"Log_DisableTai", Int, {0}},
      {"Log_DisableNet", Int, {0}},
      {"Trace_DisableGeneral", Int, {0}},
      {"Trace_DisableEai", Int, {0}},
      {"Trace_DisableTai", Int, {0}},
      {"Trace_DisableNet", Int, {0}},
      {"TAI_TURN_MINIMAL_TIME", Int, {16}},
      {"AirUnit_Landing_ActionPoints", Int, {100}},
      {"AirUnit_TakeingOff_ActionPoints", Int, {100}},
      {"AirUnit_Landing_EnergyPoints", Int, {0}},
      {"AirUnit_TakeingOff_EnergyPoints", Int, {100}},
      {"Orca_Submerge_ActionPoints", Int, {100}},
      {"Orca_Emerge_ActionPoints", Int, {100}},
      {"Orca_Submerge_EnergyPoints", Int, {100}},
      {"Orca_Emerge_EnergyPoints", Int, {100}},
      {"Cam_Attack_Time_Attacker", Float, {2.0}},
      {"Cam_Attack_Time_Target", Float, {4.0}},
      {"CloseUp_Max_Move_Time", Float, {4.0}},
      {"CloseUp_Move_Speed", Float, {150.0}},
      {"CloseUp_Height", Float, {4.0}},
      {"CloseUp_Distance", Float, {4.0}},
      {"CloseUp_Angle", Float, {1.0}},
      {"GameMap_Color_Water_Dark", Colour, {0x000080}},
      {"GameMap_Color_Water_Light", Colour, {0x0080FF}},
      {"GameMap_Color_Beach", Colour, {0x00FFFF}},
      {"GameMap_Color_Low_Land", Colour, {0x00FF00}},
      {"GameMap_Color_Mid_Land", Colour, {0x80F000}},
      {"GameMap_Color_High_Land", Colour, {0xE08000}},
      {"GameMap_Color_Snow_Land", Colour, {0xFFFFFF}},
      {"CurrentLanguageIndex", Int, {0}},
      {"MemGuard_Enable", Int, {0}},
      {"MemGuard_LogEnable", Int, {0}},
      {"MaxUnitsToMove_Ground", Int, {15}},
      {"MaxUnitsToMove_Water", Int, {5}},
      {"MaxUnitsToMove_Air", Int, {5}},
      {"CachedSoundsLoading", Int, {0}},
      {"SpawningPointsActive", Int, {1}},
      {"MultiplayerSpeedup_Units", Int, {1}},
      {"MultiplayerSpeedup_Buildings", Int, {2}},
      {"MultiplayerSpeedup_Research", Int, {4}},
};

TEST_F(GameConstantsTest, TheTableHoldsTheDocumented148RowsInOrderWithTheirDefaults) {
  // A row missing from the list above already stops the build. The next line checks the game's own
  // count, and both must hold before the loop may index the two tables together.
  static_assert(std::size(kDocumentedRows) == 148);
  ASSERT_EQ(kGameConstantCount, 148);
  // Row 148 is the one after the last constant, since indices start at 0. Its null name is what
  // ends the walks over the table in Values and in variableOf.
  EXPECT_EQ(GameConstants[148].name, nullptr);
  for (size_t i = 0; i < std::size(kDocumentedRows); ++i) {
    const DocumentedRow& want = kDocumentedRows[i];
    const GameConstantRow& row = GameConstants[i];
    // Adds the row number and name to the message of a failure within this pass, as the checks
    // below don't name the row themselves.
    SCOPED_TRACE(::testing::Message() << "row " << i << " " << want.name);
    ASSERT_NE(row.name, nullptr);
    EXPECT_STREQ(row.name, want.name);
    EXPECT_EQ(row.type, want.type);
    // Stops the test on a mismatch, because the loop below reads as many elements through the
    // variable pointer as there are defaults. With four defaults for a two-element variable it
    // would read past the end.
    ASSERT_EQ(static_cast<size_t>(Count(row.type)), want.defaults.size());
    // The variable holds the default (as its own type) after a reset.
    for (size_t k = 0; k < want.defaults.size(); ++k) {
      if (want.type == Float || want.type == Float3) {
        // The documented default is narrowed to float before the exact comparison. 0.1 as a double
        // differs from 0.1f, so comparing without the cast would fail although the constant is
        // right.
        EXPECT_EQ(static_cast<const float*>(row.variable)[k], static_cast<float>(want.defaults[k])) << k;
      } else if (want.type == Colour) {
        // A colour is one packed 32-bit value, so there is a single element and no index.
        EXPECT_EQ(*static_cast<const uint32_t*>(row.variable), static_cast<uint32_t>(want.defaults[k]));
      } else {
        EXPECT_EQ(static_cast<const int32_t*>(row.variable)[k], static_cast<int32_t>(want.defaults[k])) << k;
      }
    }
  }
}

// Compares addresses, not values: the named rows must point into the shared two-dimensional arrays
// at the expected places. The table lists the warnings starting with water, while the array starts
// with iron, so Warning_WaterReserveLow has to point at row 5 of Warning_ReserveLow. Code that
// indexes these arrays by resource depends on it.
TEST_F(GameConstantsTest, WarningsLieInResourceOrderAndReservesInTheirOwnOrder) {
  // Finds a row by its exact name. A misspelt name gives null, which can't equal the address of an
  // array element, so the comparison fails instead of passing unnoticed.
  auto variableOf = [](const char* name) -> const void* {
    for (const GameConstantRow* row = GameConstants; row->name; ++row) {
      if (std::strcmp(row->name, name) == 0) return row->variable;
    }
    return nullptr;
  };
  const char* const warnings[] = {"Warning_IronReserveLow",      "Warning_AldiniumReserveLow", "Warning_SteelReserveLow",
                                  "Warning_HighSteelReserveLow", "Warning_EnergyReserveLow",   "Warning_WaterReserveLow"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(variableOf(warnings[k]), &Warning_ReserveLow[k][0]) << warnings[k];
  // The reserves start with water and then follow iron, aldinium, steel, high steel and energy. An
  // index that fits the warnings therefore doesn't fit here: iron is row 0 there and row 1 here.
  const char* const reserves[] = {"EconomyHQ_ReserveWater", "EconomyHQ_ReserveIron",  "EconomyHQ_ReserveAldinium",
                                  "EconomyHQ_ReserveSteel", "EconomyHQ_ReserveHighSteel", "EconomyHQ_ReserveEnergy"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(variableOf(reserves[k]), &EconomyHQ_Reserve[k][0]) << reserves[k];
}

// One piece of constants text with its expected effect. `changed` lists the constants the text may
// touch, and `check` looks at the values themselves; both are needed, as the comparison of
// snapshots skips the listed names.
struct LineCase {
  const char* what;
  // A std::string rather than a C string, so that a case can hold a zero byte in the middle of its
  // text.
  std::string text;
  std::vector<std::string> changed;
  // Runs right after the text is applied, before the next case resets the constants.
  std::function<void()> check;
};

TEST_F(GameConstantsTest, LinesAndConversions) {
  // Colours are written as decimal parts from red to blue: (255,128,0) packs to 0xFF8000. A
  // missing part counts as 0, so (16) gives 0x100000, and a value without an opening parenthesis
  // gives 0. Masking keeps the low eight bits of each part: 300 is 0x12C and leaves 0x2C, 256
  // leaves 0x00 and -1 leaves 0xFF, which makes 0x2C00FF.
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
         // A list shorter than the variable sets just the leading elements. The second one keeps
         // its default 440 and is not cleared to 0.
         EXPECT_EQ(Warning_IronReserveLow[1], 440);
         EXPECT_EQ(Warning_ReserveLow[0][0], 300);  // iron comes first in resource order
       }},
      {"float list with commas and blanks", "SpecSteelWorks_UpgradeRatio 1.5, 2.25 3.0\n",
       {"SpecSteelWorks_UpgradeRatio"},
       [] {
         // Commas and blanks both separate numbers, also when they follow each other, so ", " does
         // not produce an empty element between 1.5 and 2.25.
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[0], 1.5f);
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[1], 2.25f);
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[2], 3.0f);
       }},
      {"negative list element", "EconomyHQ_ReserveSteel -1,2,3,4\n", {"EconomyHQ_ReserveSteel"},
       [] {
         // The minus sign belongs to the number and is not skipped as a separator.
         EXPECT_EQ(EconomyHQ_ReserveSteel[0], -1);
         EXPECT_EQ(EconomyHQ_ReserveSteel[3], 4);
       }},
      {"a fifth number is ignored", "EconomyHQ_ReserveSteel 5 6 7 8 9\n", {"EconomyHQ_ReserveSteel"},
       [] {
         EXPECT_EQ(EconomyHQ_ReserveSteel[3], 8);
         // High steel is the row directly behind steel in EconomyHQ_Reserve, so a fifth number
         // written past the end of the steel row would land here in place of 400.
         EXPECT_EQ(EconomyHQ_ReserveHighSteel[0], 400);
       }},
      {"the later line wins", "MinimumTurnTime 5\nMaximumTurnTime 6\nminimumturntime 7\n",
       {"MinimumTurnTime", "MaximumTurnTime"},
       [] {
         // Lines are applied from top to bottom and the key matches in any case, so the third line
         // sets the same constant again: 5 first, then 7.
         EXPECT_EQ(MinimumTurnTime, 7);
         EXPECT_EQ(MaximumTurnTime, 6);
       }},
      {"int conversions", "MinimumTurnTime abc\nMaximumTurnTime 42xyz\nTurnTimePerUnit   -9\n",
       {"MinimumTurnTime", "MaximumTurnTime", "TurnTimePerUnit"},
       [] {
         // Text that doesn't start with a number converts to 0 and is still stored, replacing the
         // default of 120. The line is not skipped as an unknown key would be.
         EXPECT_EQ(MinimumTurnTime, 0);
         // Conversion stops at the first character that isn't a digit and keeps what was read up
         // to there.
         EXPECT_EQ(MaximumTurnTime, 42);
         EXPECT_EQ(TurnTimePerUnit, -9);
       }},
      {"float conversion", "Windmill_MaxSpeed -3.5e1\nWindmill_MinSpeed 0x10\n", {"Windmill_MaxSpeed", "Windmill_MinSpeed"},
       [] {
         // The exponent is read: -3.5e1 is -3.5 times 10. For 0x10 reading stops at the x, which
         // leaves the 0 before it.
         EXPECT_EQ(Windmill_MaxSpeed, -35.0f);
         EXPECT_EQ(Windmill_MinSpeed, 0.0f);  // no hexadecimal floats
       }},
      {"unknown keys", "NoSuchConstant 5\nMinimumTurnTimeX 5\n", {}, [] { EXPECT_EQ(MinimumTurnTime, 120); }},
      {"leading bytes up to 32 and from 128 are skipped", "\x01\xA0\xFF MinimumTurnTime 7", {"MinimumTurnTime"},
       [] { EXPECT_EQ(MinimumTurnTime, 7); }},
      {"carriage returns and tabs", "MinimumTurnTime\t11\r\nGameMap_Color_Beach (1,2,3)\r\nEAI_IsActive 1\r\n",
       {"MinimumTurnTime", "GameMap_Color_Beach", "EAI_IsActive"},
       [] {
         // A tab separates key and value just as a blank does, and the carriage return left behind
         // the 11 ends the number without harm.
         EXPECT_EQ(MinimumTurnTime, 11);
         EXPECT_EQ(GameMap_Color_Beach, 0x010203u);
         EXPECT_EQ(EAI_IsActive, 1);
       }},
      // The parts of a colour keep to their own byte: one above 255 or below 0 cannot spill
      // into the next colour or the alpha byte.
      {"colour parts are masked to a byte", "Tooltip_NeededItemsColor (300,256,-1)\n", {"Tooltip_NeededItemsColor"},
       [] { EXPECT_EQ(Tooltip_NeededItemsColor, 0x2C00FFu); }},
      // A file with CRLF line ends: the carriage return that stays in the value ends a list
      // instead of being read as one more number 0.
      {"a carriage return ends a list",
       "Warning_IronReserveLow 300\r\nEconomyHQ_ReserveSteel 1 2\r\nSpecSteelWorks_UpgradeRatio 1.5 \r\n",
       {"Warning_IronReserveLow", "EconomyHQ_ReserveSteel", "SpecSteelWorks_UpgradeRatio"},
       [] {
         EXPECT_EQ(Warning_IronReserveLow[0], 300);
         // Only the number 300 is on the line. Had the carriage return been taken for another
         // element, this would be 0 and not the default 440.
         EXPECT_EQ(Warning_IronReserveLow[1], 440);
         EXPECT_EQ(EconomyHQ_ReserveSteel[0], 1);
         EXPECT_EQ(EconomyHQ_ReserveSteel[1], 2);
         EXPECT_EQ(EconomyHQ_ReserveSteel[2], 5000);
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[0], 1.5f);
         // Here a blank stands between the number and the carriage return, so the list has to end
         // even after a separator was skipped.
         EXPECT_EQ(SpecSteelWorks_UpgradeRatio[1], 2.5f);
       }},
      {"text ends at a zero byte", std::string("MinimumTurnTime 1\n\0MaximumTurnTime 2\n", 37), {"MinimumTurnTime"},
       [] { EXPECT_EQ(MaximumTurnTime, 600); }},
  };
  // Each case starts from the defaults, and its snapshot is taken after the reset; otherwise
  // changes of an earlier case would count as changes of this one.
  for (const LineCase& c : cases) {
    ResetGameConstants();
    const auto before = Values();
    Apply(c.text);
    c.check();
    ExpectOnlyChanged(before, c.changed, c.what);
  }
}

TEST_F(GameConstantsTest, LongLinesKeysAndValuesStayInTheirBuffers) {
  // Taken once for the whole test. There is no reset between the steps below, so later checks
  // build on values set earlier, and the final comparison covers all the texts together.
  const auto before = Values();
  // A line longer than the line buffer is cut; the next line is read as usual.
  Apply("MinimumTurnTime 77" + std::string(3000, ' ') + "junk\nMaximumTurnTime 88\n");
  // The line is 3022 characters long. Its value stands at the front and survives the cut, and the
  // cut-off rest must not come back as a line of its own.
  EXPECT_EQ(MinimumTurnTime, 77);
  EXPECT_EQ(MaximumTurnTime, 88);
  // A key longer than 255 characters matches nothing.
  Apply("MinimumTurnTime" + std::string(290, 'x') + " 5\n");
  // The key has 305 characters and begins with a real name. The 77 from the step above must
  // remain, so a cut key may not match by its beginning.
  EXPECT_EQ(MinimumTurnTime, 77);
  // A value longer than 255 characters is cut: the second number lies beyond the cut.
  Apply("EconomyHQ_ReserveSteel 1," + std::string(300, ' ') + "2\n");
  EXPECT_EQ(EconomyHQ_ReserveSteel[0], 1);
  // The 2 stands 302 characters into the value, behind the cut at 255, so the list ends after one
  // number and the second element keeps its default.
  EXPECT_EQ(EconomyHQ_ReserveSteel[1], 5000);
  // Digits by the thousand.
  Apply("TurnTimePerUnit " + std::string(4000, '9') + "\n");
  // Even after the cut there are far more digits than an int32 can hold. The result stays at the
  // largest int32 instead of wrapping round.
  EXPECT_EQ(TurnTimePerUnit, 2147483647);
  // A key of 5000 characters without a value, then a last line of nothing but blanks and without a
  // line feed. Neither may change a constant, which the comparison below confirms.
  Apply(std::string(5000, 'K') + "\n" + std::string(5000, ' '));
  ExpectOnlyChanged(before, {"MinimumTurnTime", "MaximumTurnTime", "EconomyHQ_ReserveSteel", "TurnTimePerUnit"},
                    "long lines");
}

// Walks a text by feeding each returned pointer back in as the next start. Null means that no text
// is left. This needs no fixture, since the function works on the buffer and text it is given.
TEST(CopyTextLine, SplitsAtLineFeedsOnly) {
  // Eight bytes hold seven characters and the terminating zero, small enough for the last text
  // here to be cut.
  char line[8];
  EXPECT_EQ(CopyTextLine(line, sizeof line, nullptr), nullptr);
  EXPECT_EQ(CopyTextLine(line, sizeof line, ""), nullptr);
  const char* text = "ab\r\ncd";
  const char* next = CopyTextLine(line, sizeof line, text);
  // The carriage return stays in the line, as only the line feed splits. This is why the value
  // conversions have to cope with one at the end.
  EXPECT_STREQ(line, "ab\r");
  EXPECT_EQ(next, text + 4);
  next = CopyTextLine(line, sizeof line, next);
  EXPECT_STREQ(line, "cd");
  // The last line has no line feed, so the result points at the terminating zero. It is not null,
  // which lets the caller use "cd" before the next call reports the end.
  EXPECT_EQ(next, text + 6);
  EXPECT_EQ(CopyTextLine(line, sizeof line, next), nullptr);
  const char* empty = "\n";
  // An empty line gives a pointer and an empty buffer, not null. A loop that stops at null
  // therefore goes on past blank lines.
  EXPECT_EQ(CopyTextLine(line, sizeof line, empty), empty + 1);
  EXPECT_STREQ(line, "");
  const char* longLine = "0123456789abc\nz";
  // The line feed is at offset 13, so the next start is 14, the z. The characters that didn't fit
  // are skipped with the line and not handed out by the next call.
  EXPECT_EQ(CopyTextLine(line, sizeof line, longLine), longLine + 14);
  EXPECT_STREQ(line, "0123456");
}

// Adds a temporary working directory, so that the relative paths of the loader and of Mount find
// just the files a test writes there.
class GameConstantsFileTest : public GameConstantsTest {
 protected:
  test::TempDir dir_;
  // Declared after dir_ because it is built from its path. Members are destroyed in reverse order,
  // so this one goes before the directory does.
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(GameConstantsFileTest, LoadsFromTheArchive) {
  // Several 4 KB blocks, so the file is read in more than one piece.
  std::string text;
  // The padding is 5590 bytes long: 10 lines of 17, 90 of 18 and 200 of 19. The three settings
  // behind it thus lie past the first 4096 bytes and are missed if reading stops after one block.
  for (int i = 0; i < 300; ++i) text += "# padding line " + std::to_string(i) + "\n";
  text += "MinimumTurnTime 33\nWindmill_MaxSpeed 2.5\nGameMap_Color_Snow_Land (10,20,30)\n";
  datakit::ArchiveWriter w;
  datakit::ArchiveFileOptions o;
  o.method = datakit::kMethodBlocks4K;
  w.AddFile("data\\game\\GameConstants.def", text, o);
  dir_.Write("data/system.fs", w.Build());
  // Without the mount the load would find no file and leave the defaults, so the test stops here
  // rather than report three misleading differences.
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 33);
  EXPECT_EQ(Windmill_MaxSpeed, 2.5f);
  // The decimal parts 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
  EXPECT_EQ(GameMap_Color_Snow_Land, 0x0A141Eu);
}

TEST_F(GameConstantsFileTest, ALooseFileWinsOverTheArchivedOne) {
  datakit::ArchiveWriter w;
  w.AddFile("data\\game\\GameConstants.def", "MinimumTurnTime 33\nMaximumTurnTime 44\n");
  dir_.Write("data/system.fs", w.Build());
  // The loose name is in lower case while the archive uses capitals, so the lookup must not depend
  // on case. The text also ends without a line feed, and its only line still has to count.
  dir_.Write("data/game/gameconstants.def", "MinimumTurnTime 55");
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 55);
  // The archived copy sets this to 44. The default 600 shows that the loose file replaces the
  // archived one as a whole; the two are not merged line by line.
  EXPECT_EQ(MaximumTurnTime, 600);
}

TEST_F(GameConstantsFileTest, MissingOrEmptyFileChangesNothing) {
  const auto before = Values();
  // Nothing is mounted and the directory is empty, so the load finds no file. It has to return
  // without resetting or clearing constants.
  LoadGameConstants();
  ExpectOnlyChanged(before, {}, "missing file");
  dir_.Write("data/game/GameConstants.def", "");
  LoadGameConstants();
  ExpectOnlyChanged(before, {}, "empty file");
}

}  // namespace
}  // namespace kvz
