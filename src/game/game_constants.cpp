// The table of game constants, their defaults and the loader of GameConstants.def.
#include "game/game_constants.h"

#include <cstring>
#include <string>

#include "platform/sys.h"

namespace kvz {

// Keeps the tunable numbers of the game as plain global variables and ties each row of one table
// to a name, a type code, a variable and its defaults. A static object fills the variables from
// the table at program start, and ResetGameConstants can do so again. ApplyGameConstantsText then
// lays a definition text over them: CopyTextLine cuts it into lines, ApplyLine splits a line into
// name and value and finds the row, and ApplyValue converts the value by the row's type. Text
// changes only the constants it names, so a caller that wants the rest at their defaults must
// reset first.
int Warning_ReserveLow[6][2];
// The two reserve tables do not share a row order. Here the rows run water, iron, aldinium, steel,
// high steel, energy, while Warning_ReserveLow runs iron, aldinium, steel, high steel, energy,
// water. Water is therefore row 0 here and row 5 there, and one index must not be used for both.
int EconomyHQ_Reserve[6][4];
// The empty braces give zero before any constructor runs; the real defaults come from the table
// through g_defaultsAtStart. A static constructor in another source file may run before that and
// would still read zeros.
int EAI_IsActive{};
float DestroyTubeConfiscationPerTile_Water{};
float DestroyTubeConfiscationPerTile_Iron{};
float DestroyTubeConfiscationPerTile_Aldinium{};
float DestroyTubeConfiscationPerTile_Steel{};
float DestroyTubeConfiscationPerTile_HighSteel{};
float DestroyTubeConfiscationPerTile_Energy{};
float Windmill_MinSpeed{};
float Windmill_MaxSpeed{};
float Windmill_SpeedChangeMultiplicator{};
float Windmill_SpeedChangeMin{};
float Windmill_HeadTurningSpeed{};
float Windmill_MaxEnergyPerSecond{};
// A list constant: its row passes the array itself, and the type code alone tells the loader that
// three slots may be written. Changing the length here means changing the row's type code and
// defaults too.
int TubeCost_EWS_PerMeter[3]{};
float AldiniumMine_AldiniumPerSecond{};
float AldiniumMine_AldiniumInEmptyPlace{};
float IronMine_IronPerSecond{};
float IronMine_IronInEmptyPlace{};
// Colours are packed as 0xRRGGBB with the top byte zero. The table writes them as hexadecimal
// numbers, whereas the definition text gives them as (r,g,b) in decimal parts.
uint32_t Tooltip_BuildingTypeNameColor{};
uint32_t Tooltip_NeededItemsColor{};
uint32_t Tooltip_NeededItemsReadyColor{};
uint32_t Tooltip_NeededItemsAvailableColor{};
uint32_t Tooltip_NeededItemsFutureColor{};
float TidalPowerPlant_EnergyPerSecond{};
float SolarPowerPlant_EnergyPerSecond_Night{};
float SolarPowerPlant_EnergyPerSecond_SunnyDay{};
float SolarPowerPlant_EnergyPerSecond_CloudyDay{};
float SolarPowerPlant_EnergyPerSecond_RainyDay{};
float PumpingStation_WaterPerSecond{};
float PowerPlant_AldiniumPerSecond{};
float PowerPlant_EnergyPerAldinium{};
float SteelWorks_IronPerSecond{};
float SteelWorks_SteelPerIron{};
float Buildings_EnergyFullEfficiencyRatio{};
float Buildings_EnergyZeroEfficiencyRatio{};
float Buildings_EnergyMaxSlowdown{};
float Buildings_WaterFullEfficiencyRatio{};
float Buildings_WaterZeroEfficiencyRatio{};
float Buildings_WaterMaxSlowdown{};
int MinimumTurnTime{};
int MaximumTurnTime{};
int TurnTimePerUnit{};
uint32_t EntityBar_ActionPoints{};
uint32_t EntityBar_Construction{};
uint32_t EntityBar_ProgressBar{};
uint32_t DefaultMessageColor{};
float DefaultMessageShowLength{};
float DefaultMessageFade{};
float EconomyHQ_WaterPerSecond{};
float EconomyHQ_EnergyPerSecond{};
float EconomyHQ_SteelPerSecond{};
float EconomyHQ_HighSteelPerSecond{};
float EconomyHQ_IronPerSecond{};
float SpecSteelWorks_SpecSteelPerSteel{};
float SpecSteelWorks_SteelPerSecond{};
float SpecSteelWorks_WaterPerSecond{};
// The float list of the table. IsFloatType has to recognise its type code as well as ElementCount,
// or its slots would be written as integers.
float SpecSteelWorks_UpgradeRatio[3]{};
int EAI_EnergyNet_MaxRailLength{};
float BuildingDestruction_SpeedRatio{};
float BuildingDestruction_EnergyRatio{};
float BuildingDestruction_SteelRatio{};
float BuildingDestruction_HighSteelRatio{};
float BuildingDestruction_WaterRatio{};
float Scrap_EnergyRatio{};
float Scrap_SteelRatio{};
float Scrap_HighSteelRatio{};
float Scrap_WaterRatio{};
float Max_MaitenancePerTurn{};
float Commander_WorkDistance{};
float Harkon_WorkDistance{};
float Harkon_Bonus{};
float Commander_InaccRangeBonus{};
float Commander_InaccProbBonus{};
float Commander_AttackBonus{};
float Commander_DefenseBonus{};
float AirportHarborRepairSpeed{};
float AirportHarborRechargeSpeed{};
int EaiResourcesCheat{};
int LayMine_ActionPoints{};
int LayMine_Energy{};
float Mines_Efficiency_Bas{};
float Mines_Efficiency_Upg1{};
float Mines_Efficiency_Upg2{};
float Mines_Efficiency_Upg3{};
int Ant_RepairEnergyPerHealthPoint{};
int Ant_UpgradeEnergyPerUpgradePoint{};
int Ant_RangeFromERP{};
int StaticUnit_RangeFromERP{};
uint32_t Color_SightRangeBase{};
uint32_t Color_SightRangeOver{};
uint32_t Color_AttackRangeInnerBase{};
uint32_t Color_AttackRangeInnerOver{};
uint32_t Color_AttackRangeOuterBase{};
uint32_t Color_AttackRangeOuterOver{};
int Log_DisableGeneral{};
int Log_DisableEai{};
int Log_DisableTai{};
int Log_DisableNet{};
int Trace_DisableGeneral{};
int Trace_DisableEai{};
int Trace_DisableTai{};
int Trace_DisableNet{};
int TAI_TURN_MINIMAL_TIME{};
int AirUnit_Landing_ActionPoints{};
int AirUnit_TakeingOff_ActionPoints{};
int AirUnit_Landing_EnergyPoints{};
int AirUnit_TakeingOff_EnergyPoints{};
int Orca_Submerge_ActionPoints{};
int Orca_Emerge_ActionPoints{};
int Orca_Submerge_EnergyPoints{};
int Orca_Emerge_EnergyPoints{};
float Cam_Attack_Time_Attacker{};
float Cam_Attack_Time_Target{};
float CloseUp_Max_Move_Time{};
float CloseUp_Move_Speed{};
float CloseUp_Height{};
float CloseUp_Distance{};
float CloseUp_Angle{};
uint32_t GameMap_Color_Water_Dark{};
uint32_t GameMap_Color_Water_Light{};
uint32_t GameMap_Color_Beach{};
uint32_t GameMap_Color_Low_Land{};
uint32_t GameMap_Color_Mid_Land{};
uint32_t GameMap_Color_High_Land{};
uint32_t GameMap_Color_Snow_Land{};
int CurrentLanguageIndex{};
int MemGuard_Enable{};
int MemGuard_LogEnable{};
int MaxUnitsToMove_Ground{};
int MaxUnitsToMove_Water{};
int MaxUnitsToMove_Air{};
int CachedSoundsLoading{};
int SpawningPointsActive{};
int MultiplayerSpeedup_Units{};
int MultiplayerSpeedup_Buildings{};
int MultiplayerSpeedup_Research{};
// The variable pointer carries no type, so the type code in each row must match the variable it
// points to: a wrong code would write integer bits into a float or run past the end of an array.
// The extra last row has a null name, and that null is what stops the loops over the table. Names
// are what the definition text must use, so renaming a row makes existing text for it go
// unmatched.
const GameConstantRow GameConstants[kGameConstantCount + 1] = {
    {"EAI_IsActive", 0, &EAI_IsActive, {0}},
    {"DestroyTubeConfiscationPerTile_Water", 1, &DestroyTubeConfiscationPerTile_Water, {20.0}},
    {"DestroyTubeConfiscationPerTile_Iron", 1, &DestroyTubeConfiscationPerTile_Iron, {20.0}},
    {"DestroyTubeConfiscationPerTile_Aldinium", 1, &DestroyTubeConfiscationPerTile_Aldinium, {20.0}},
    {"DestroyTubeConfiscationPerTile_Steel", 1, &DestroyTubeConfiscationPerTile_Steel, {20.0}},
    {"DestroyTubeConfiscationPerTile_HighSteel", 1, &DestroyTubeConfiscationPerTile_HighSteel, {20.0}},
    {"DestroyTubeConfiscationPerTile_Energy", 1, &DestroyTubeConfiscationPerTile_Energy, {20.0}},
    {"Windmill_MinSpeed", 1, &Windmill_MinSpeed, {0.0}},
    {"Windmill_MaxSpeed", 1, &Windmill_MaxSpeed, {8.0}},
    {"Windmill_SpeedChangeMultiplicator", 1, &Windmill_SpeedChangeMultiplicator, {0.1}},
    {"Windmill_SpeedChangeMin", 1, &Windmill_SpeedChangeMin, {0.001}},
    {"Windmill_HeadTurningSpeed", 1, &Windmill_HeadTurningSpeed, {0.16}},
    {"Windmill_MaxEnergyPerSecond", 1, &Windmill_MaxEnergyPerSecond, {10.0}},
    {"TubeCost_EWS_PerMeter", 4, TubeCost_EWS_PerMeter, {2, 1, 1}},
    {"AldiniumMine_AldiniumPerSecond", 1, &AldiniumMine_AldiniumPerSecond, {10.0}},
    {"AldiniumMine_AldiniumInEmptyPlace", 1, &AldiniumMine_AldiniumInEmptyPlace, {0.1}},
    {"IronMine_IronPerSecond", 1, &IronMine_IronPerSecond, {10.0}},
    {"IronMine_IronInEmptyPlace", 1, &IronMine_IronInEmptyPlace, {0.1}},
    {"Tooltip_BuildingTypeNameColor", 2, &Tooltip_BuildingTypeNameColor, {0x808080}},
    {"Tooltip_NeededItemsColor", 2, &Tooltip_NeededItemsColor, {0x7070D0}},
    {"Tooltip_NeededItemsReadyColor", 2, &Tooltip_NeededItemsReadyColor, {0x10D010}},
    {"Tooltip_NeededItemsAvailableColor", 2, &Tooltip_NeededItemsAvailableColor, {0xD01010}},
    {"Tooltip_NeededItemsFutureColor", 2, &Tooltip_NeededItemsFutureColor, {0x808080}},
    {"TidalPowerPlant_EnergyPerSecond", 1, &TidalPowerPlant_EnergyPerSecond, {1.0}},
    {"SolarPowerPlant_EnergyPerSecond_Night", 1, &SolarPowerPlant_EnergyPerSecond_Night, {0.0}},
    {"SolarPowerPlant_EnergyPerSecond_SunnyDay", 1, &SolarPowerPlant_EnergyPerSecond_SunnyDay, {10.0}},
    {"SolarPowerPlant_EnergyPerSecond_CloudyDay", 1, &SolarPowerPlant_EnergyPerSecond_CloudyDay, {8.0}},
    {"SolarPowerPlant_EnergyPerSecond_RainyDay", 1, &SolarPowerPlant_EnergyPerSecond_RainyDay, {6.0}},
    {"PumpingStation_WaterPerSecond", 1, &PumpingStation_WaterPerSecond, {10.0}},
    {"PowerPlant_AldiniumPerSecond", 1, &PowerPlant_AldiniumPerSecond, {0.2}},
    {"PowerPlant_EnergyPerAldinium", 1, &PowerPlant_EnergyPerAldinium, {10.0}},
    {"SteelWorks_IronPerSecond", 1, &SteelWorks_IronPerSecond, {1.0}},
    {"SteelWorks_SteelPerIron", 1, &SteelWorks_SteelPerIron, {10.0}},
    {"Buildings_EnergyFullEfficiencyRatio", 1, &Buildings_EnergyFullEfficiencyRatio, {0.98}},
    {"Buildings_EnergyZeroEfficiencyRatio", 1, &Buildings_EnergyZeroEfficiencyRatio, {0.1}},
    {"Buildings_EnergyMaxSlowdown", 1, &Buildings_EnergyMaxSlowdown, {10.0}},
    {"Buildings_WaterFullEfficiencyRatio", 1, &Buildings_WaterFullEfficiencyRatio, {0.98}},
    {"Buildings_WaterZeroEfficiencyRatio", 1, &Buildings_WaterZeroEfficiencyRatio, {0.1}},
    {"Buildings_WaterMaxSlowdown", 1, &Buildings_WaterMaxSlowdown, {8.0}},
    {"MinimumTurnTime", 0, &MinimumTurnTime, {120}},
    {"MaximumTurnTime", 0, &MaximumTurnTime, {600}},
    {"TurnTimePerUnit", 0, &TurnTimePerUnit, {20}},
    {"EntityBar_ActionPoints", 2, &EntityBar_ActionPoints, {0x202040}},
    {"EntityBar_Construction", 2, &EntityBar_Construction, {0x204020}},
    {"EntityBar_ProgressBar", 2, &EntityBar_ProgressBar, {0x402040}},
    {"DefaultMessageColor", 2, &DefaultMessageColor, {0xFFFFFF}},
    {"DefaultMessageShowLength", 1, &DefaultMessageShowLength, {2.0}},
    {"DefaultMessageFade", 1, &DefaultMessageFade, {2.0}},
    {"EconomyHQ_WaterPerSecond", 1, &EconomyHQ_WaterPerSecond, {1.0}},
    {"EconomyHQ_EnergyPerSecond", 1, &EconomyHQ_EnergyPerSecond, {10.0}},
    {"EconomyHQ_SteelPerSecond", 1, &EconomyHQ_SteelPerSecond, {0.06}},
    {"EconomyHQ_HighSteelPerSecond", 1, &EconomyHQ_HighSteelPerSecond, {0.04}},
    {"EconomyHQ_IronPerSecond", 1, &EconomyHQ_IronPerSecond, {0.1}},
    {"SpecSteelWorks_SpecSteelPerSteel", 1, &SpecSteelWorks_SpecSteelPerSteel, {0.6}},
    {"SpecSteelWorks_SteelPerSecond", 1, &SpecSteelWorks_SteelPerSecond, {0.6}},
    {"SpecSteelWorks_WaterPerSecond", 1, &SpecSteelWorks_WaterPerSecond, {10.0}},
    {"SpecSteelWorks_UpgradeRatio", 6, SpecSteelWorks_UpgradeRatio, {1.75, 2.5, 3.25}},
    {"EAI_EnergyNet_MaxRailLength", 0, &EAI_EnergyNet_MaxRailLength, {200}},
    {"EconomyHQ_ReserveWater", 5, EconomyHQ_Reserve[0], {400, 400, 400, 800}},
    {"EconomyHQ_ReserveIron", 5, EconomyHQ_Reserve[1], {1000, 1000, 1000, 1000}},
    {"EconomyHQ_ReserveAldinium", 5, EconomyHQ_Reserve[2], {1000, 1000, 1000, 1000}},
    {"EconomyHQ_ReserveSteel", 5, EconomyHQ_Reserve[3], {3000, 5000, 5000, 5000}},
    {"EconomyHQ_ReserveHighSteel", 5, EconomyHQ_Reserve[4], {400, 400, 400, 800}},
    {"EconomyHQ_ReserveEnergy", 5, EconomyHQ_Reserve[5], {10000, 10000, 15000, 15000}},
    {"Warning_WaterReserveLow", 3, Warning_ReserveLow[5], {200, 300}},
    {"Warning_AldiniumReserveLow", 3, Warning_ReserveLow[1], {400, 440}},
    {"Warning_IronReserveLow", 3, Warning_ReserveLow[0], {400, 440}},
    {"Warning_SteelReserveLow", 3, Warning_ReserveLow[2], {400, 440}},
    {"Warning_HighSteelReserveLow", 3, Warning_ReserveLow[3], {200, 240}},
    {"Warning_EnergyReserveLow", 3, Warning_ReserveLow[4], {4000, 4400}},
    {"BuildingDestruction_SpeedRatio", 1, &BuildingDestruction_SpeedRatio, {5.0}},
    {"BuildingDestruction_EnergyRatio", 1, &BuildingDestruction_EnergyRatio, {0.75}},
    {"BuildingDestruction_SteelRatio", 1, &BuildingDestruction_SteelRatio, {0.75}},
    {"BuildingDestruction_HighSteelRatio", 1, &BuildingDestruction_HighSteelRatio, {0.9}},
    {"BuildingDestruction_WaterRatio", 1, &BuildingDestruction_WaterRatio, {0.1}},
    {"Scrap_EnergyRatio", 1, &Scrap_EnergyRatio, {0.1}},
    {"Scrap_SteelRatio", 1, &Scrap_SteelRatio, {0.7}},
    {"Scrap_HighSteelRatio", 1, &Scrap_HighSteelRatio, {0.8}},
    {"Scrap_WaterRatio", 1, &Scrap_WaterRatio, {0.0}},
    {"Max_MaitenancePerTurn", 1, &Max_MaitenancePerTurn, {40000.0}},
    {"Commander_WorkDistance", 1, &Commander_WorkDistance, {40.0}},
    {"Harkon_WorkDistance", 1, &Harkon_WorkDistance, {60.0}},
    {"Harkon_Bonus", 1, &Harkon_Bonus, {3.0}},
    {"Commander_InaccRangeBonus", 1, &Commander_InaccRangeBonus, {0.8}},
    {"Commander_InaccProbBonus", 1, &Commander_InaccProbBonus, {0.8}},
    {"Commander_AttackBonus", 1, &Commander_AttackBonus, {1.2}},
    {"Commander_DefenseBonus", 1, &Commander_DefenseBonus, {1.2}},
    {"AirportHarborRepairSpeed", 1, &AirportHarborRepairSpeed, {10.0}},
    {"AirportHarborRechargeSpeed", 1, &AirportHarborRechargeSpeed, {50.0}},
    {"EaiResourcesCheat", 0, &EaiResourcesCheat, {0}},
    {"LayMine_ActionPoints", 0, &LayMine_ActionPoints, {70}},
    {"LayMine_Energy", 0, &LayMine_Energy, {90}},
    {"Mines_Efficiency_Bas", 1, &Mines_Efficiency_Bas, {0.1}},
    {"Mines_Efficiency_Upg1", 1, &Mines_Efficiency_Upg1, {0.3}},
    {"Mines_Efficiency_Upg2", 1, &Mines_Efficiency_Upg2, {0.6}},
    {"Mines_Efficiency_Upg3", 1, &Mines_Efficiency_Upg3, {0.9}},
    {"Ant_RepairEnergyPerHealthPoint", 0, &Ant_RepairEnergyPerHealthPoint, {25}},
    {"Ant_UpgradeEnergyPerUpgradePoint", 0, &Ant_UpgradeEnergyPerUpgradePoint, {10}},
    {"Ant_RangeFromERP", 0, &Ant_RangeFromERP, {140}},
    {"StaticUnit_RangeFromERP", 0, &StaticUnit_RangeFromERP, {140}},
    {"Color_SightRangeBase", 2, &Color_SightRangeBase, {0x808080}},
    {"Color_SightRangeOver", 2, &Color_SightRangeOver, {0xFF00FF}},
    {"Color_AttackRangeInnerBase", 2, &Color_AttackRangeInnerBase, {0x808080}},
    {"Color_AttackRangeInnerOver", 2, &Color_AttackRangeInnerOver, {0xFF0000}},
    {"Color_AttackRangeOuterBase", 2, &Color_AttackRangeOuterBase, {0x808080}},
    {"Color_AttackRangeOuterOver", 2, &Color_AttackRangeOuterOver, {0xFFFF00}},
    {"Log_DisableGeneral", 0, &Log_DisableGeneral, {0}},
    {"Log_DisableEai", 0, &Log_DisableEai, {0}},
    {"Log_DisableTai", 0, &Log_DisableTai, {0}},
    {"Log_DisableNet", 0, &Log_DisableNet, {0}},
    {"Trace_DisableGeneral", 0, &Trace_DisableGeneral, {0}},
    {"Trace_DisableEai", 0, &Trace_DisableEai, {0}},
    {"Trace_DisableTai", 0, &Trace_DisableTai, {0}},
    {"Trace_DisableNet", 0, &Trace_DisableNet, {0}},
    {"TAI_TURN_MINIMAL_TIME", 0, &TAI_TURN_MINIMAL_TIME, {16}},
    {"AirUnit_Landing_ActionPoints", 0, &AirUnit_Landing_ActionPoints, {100}},
    {"AirUnit_TakeingOff_ActionPoints", 0, &AirUnit_TakeingOff_ActionPoints, {100}},
    {"AirUnit_Landing_EnergyPoints", 0, &AirUnit_Landing_EnergyPoints, {0}},
    {"AirUnit_TakeingOff_EnergyPoints", 0, &AirUnit_TakeingOff_EnergyPoints, {100}},
    {"Orca_Submerge_ActionPoints", 0, &Orca_Submerge_ActionPoints, {100}},
    {"Orca_Emerge_ActionPoints", 0, &Orca_Emerge_ActionPoints, {100}},
    {"Orca_Submerge_EnergyPoints", 0, &Orca_Submerge_EnergyPoints, {100}},
    {"Orca_Emerge_EnergyPoints", 0, &Orca_Emerge_EnergyPoints, {100}},
    {"Cam_Attack_Time_Attacker", 1, &Cam_Attack_Time_Attacker, {2.0}},
    {"Cam_Attack_Time_Target", 1, &Cam_Attack_Time_Target, {4.0}},
    {"CloseUp_Max_Move_Time", 1, &CloseUp_Max_Move_Time, {4.0}},
    {"CloseUp_Move_Speed", 1, &CloseUp_Move_Speed, {150.0}},
    {"CloseUp_Height", 1, &CloseUp_Height, {4.0}},
    {"CloseUp_Distance", 1, &CloseUp_Distance, {4.0}},
    {"CloseUp_Angle", 1, &CloseUp_Angle, {1.0}},
    {"GameMap_Color_Water_Dark", 2, &GameMap_Color_Water_Dark, {0x000080}},
    {"GameMap_Color_Water_Light", 2, &GameMap_Color_Water_Light, {0x0080FF}},
    {"GameMap_Color_Beach", 2, &GameMap_Color_Beach, {0x00FFFF}},
    {"GameMap_Color_Low_Land", 2, &GameMap_Color_Low_Land, {0x00FF00}},
    {"GameMap_Color_Mid_Land", 2, &GameMap_Color_Mid_Land, {0x80F000}},
    {"GameMap_Color_High_Land", 2, &GameMap_Color_High_Land, {0xE08000}},
    {"GameMap_Color_Snow_Land", 2, &GameMap_Color_Snow_Land, {0xFFFFFF}},
    {"CurrentLanguageIndex", 0, &CurrentLanguageIndex, {0}},
    {"MemGuard_Enable", 0, &MemGuard_Enable, {0}},
    {"MemGuard_LogEnable", 0, &MemGuard_LogEnable, {0}},
    {"MaxUnitsToMove_Ground", 0, &MaxUnitsToMove_Ground, {15}},
    {"MaxUnitsToMove_Water", 0, &MaxUnitsToMove_Water, {5}},
    {"MaxUnitsToMove_Air", 0, &MaxUnitsToMove_Air, {5}},
    {"CachedSoundsLoading", 0, &CachedSoundsLoading, {0}},
    {"SpawningPointsActive", 0, &SpawningPointsActive, {1}},
    {"MultiplayerSpeedup_Units", 0, &MultiplayerSpeedup_Units, {1}},
    {"MultiplayerSpeedup_Buildings", 0, &MultiplayerSpeedup_Buildings, {2}},
    {"MultiplayerSpeedup_Research", 0, &MultiplayerSpeedup_Research, {4}},    {nullptr, 0, nullptr, {0, 0, 0, 0}},
};

namespace {

// Gives how many consecutive slots a row's variable has, which bounds both the reset and the list
// parser. Single integers, floats and colours fall to the default of 1, and so would a new list
// type that is not given a case here.
int ElementCount(int32_t type) {
  switch (type) {
    case kConstInt2: return 2;
    case kConstInt3: return 3;
    case kConstInt4: return 4;
    case kConstFloat3: return 3;
    default: return 1;
  }
}

// Decides whether a slot is written as a float or as a 32-bit integer. Colours answer false, but
// ApplyValue and ResetGameConstants handle them on their own before the integer path.
bool IsFloatType(int32_t type) { return type == kConstFloat || type == kConstFloat3; }

// Characters the loader treats as blanks: codes 1..32 compared as signed chars, so bytes of 128
// and above count as blanks too.
bool IsLoaderBlank(char c) { return c != 0 && static_cast<signed char>(c) <= 32; }

// Converts the text at one position and writes it to the given slot. The index is not checked
// here; callers keep it below ElementCount. For lists the text still runs on into the following
// numbers, so the conversion has to end by itself at the separator.
void StoreElement(const GameConstantRow& row, int index, const char* text) {
  if (IsFloatType(row.type)) {
    static_cast<float*>(row.variable)[index] = static_cast<float>(platform::StrToDoubleC(text, nullptr));
  } else {
    static_cast<int32_t*>(row.variable)[index] = platform::StrToIntC(text, nullptr);
  }
}

// Turns "(r,g,b)" into 0xRRGGBB by reading a number after the parenthesis and after each of the
// next two commas. For example "(16,208,16)" gives 0x10, 0xD0 and 0x10, packed as 0x10D010. The
// closing parenthesis is not looked for.
uint32_t ParseColour(const char* value) {
  // Any other notation, a bare hexadecimal number or an empty value included, yields 0, and
  // ApplyValue stores that over the current colour.
  if (value[0] != '(') return 0;
  // Each part is kept to one byte so that a part above 255 cannot reach the next colour byte or
  // the alpha byte.
  uint32_t r = static_cast<uint32_t>(platform::StrToIntC(value + 1, nullptr)) & 0xFF;
  // Green and blue start at zero, so parts left out count as 0: "(5" becomes 0x050000.
  uint32_t g = 0, b = 0;
  if (const char* c1 = std::strchr(value + 1, ',')) {
    // The mask keeps the low byte and does not clamp: a part of 300 becomes 44, not 255.
    g = static_cast<uint32_t>(platform::StrToIntC(c1 + 1, nullptr)) & 0xFF;
    if (const char* c2 = std::strchr(c1 + 1, ',')) {
      b = static_cast<uint32_t>(platform::StrToIntC(c2 + 1, nullptr)) & 0xFF;
    }
  }
  return (r << 16) | (g << 8) | b;
}

// Writes one value text into the row's variable. Scalars and colours are overwritten whatever the
// text holds, even when it is empty, while a list with an empty value keeps all its numbers.
void ApplyValue(const GameConstantRow& row, const char* value) {
  switch (row.type) {
    case kConstInt:
    case kConstFloat:
      StoreElement(row, 0, value);
      return;
    case kConstColour:
      *static_cast<uint32_t*>(row.variable) = ParseColour(value);
      return;
    default:
      break;
  }
  // Lists: numbers separated by blanks, tabs or commas, into consecutive slots; slots the text
  // does not reach keep their values. The line end is not part of the list.
  const int count = ElementCount(row.type);
  // Trace for a two-slot row with "400, 440": 400 goes to slot 0, the scan moves on to the comma,
  // the comma and blank are skipped, 440 goes to slot 1, and the loop ends because the count is
  // reached. With "400" alone the end of the text stops it and slot 1 keeps its value.
  const char* p = value;
  for (int stored = 0; stored < count;) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    // Lines are cut at the line feed only, so text with carriage returns still has one at the end
    // of the value. Without this test it would be converted as one more number.
    if (*p == 0 || *p == '\r' || *p == '\n') break;
    // The slot number advances only when a number is stored, so repeated separators such as ", ,"
    // do not skip a slot.
    StoreElement(row, stored++, p);
    while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != '\r' && *p != '\n') ++p;
  }
}

// Handles one line of the form name, blanks, value. Each match is written at once, so when a name
// occurs twice in the text the later line wins for the slots it gives.
void ApplyLine(const char* line) {
  const char* p = line;
  while (IsLoaderBlank(*p)) ++p;
  // Comments are recognised only at the start of a line, after leading blanks. Text after a value
  // stays part of the value.
  if (*p == 0 || *p == '#' || (p[0] == '/' && p[1] == '/')) return;
  char key[256];
  size_t k = 0;
  // The name ends at the first blank only. An equals sign written directly against the name would
  // become part of it, and no row would match.
  while (*p && static_cast<signed char>(*p) > 32) {
    // An overlong name is cut to 255 characters, but the scan goes on to its real end, so its tail
    // is not taken for the value.
    if (k < sizeof key - 1) key[k++] = *p;
    ++p;
  }
  key[k] = 0;
  while (IsLoaderBlank(*p)) ++p;
  char value[256];
  std::strncpy(value, p, sizeof value - 1);
  // strncpy leaves out the terminator when the source fills the whole count, so the last byte is
  // set by hand. Values beyond 255 characters are cut.
  value[sizeof value - 1] = 0;
  // A linear search that takes the first matching row. A name without a row falls out of the loop
  // and the line is ignored without any report.
  for (const GameConstantRow* row = GameConstants; row->name; ++row) {
    if (platform::EqualsI(row->name, key)) {
      ApplyValue(*row, value);
      return;
    }
  }
}

// Its only purpose is the constructor's side effect: the defaults are in place before main without
// an explicit call. The constants above have only zero initialisers, which take effect earlier, so
// they cannot wipe out what it writes.
struct DefaultsAtStart {
  DefaultsAtStart() { ResetGameConstants(); }
} g_defaultsAtStart;

}  // namespace

// Copies one line without its line feed and returns where the next one starts, or null once
// nothing is left. For "a\nb" the first call gives "a" and points at "b", the second gives "b" and
// points at the terminator, and the third returns null. An empty line is copied as an empty string
// with a non-null result, so it does not end a loop.
const char* CopyTextLine(char* destination, size_t destinationSize, const char* source) {
  if (!source || *source == 0) return nullptr;
  const char* end = std::strchr(source, '\n');
  size_t length = end ? static_cast<size_t>(end - source) : std::strlen(source);
  // Guards the subtraction below: with a size of 0 it would wrap round to a huge unsigned number.
  // Nothing is written then, yet the position still advances.
  if (destinationSize > 0) {
    // One byte is held back for the terminator. A longer line is cut, and its remainder is
    // skipped, not returned as a further line, because the result is computed from the full
    // length.
    size_t n = length < destinationSize - 1 ? length : destinationSize - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
  }
  return end ? end + 1 : source + length;
}

// Applies a whole definition text on top of the current values, line by line, with no reset
// beforehand.
void ApplyGameConstantsText(const char* text, size_t length) {
  // The line cutter searches for a terminator, which a block given by pointer and length need not
  // have. The read position points into this string, so it must live unchanged until the loop
  // ends.
  std::string buffer(text, length);  // terminated copy; an embedded zero ends the text
  // Holds at most 1023 characters of a line; ApplyLine narrows name and value further to 255 each.
  char line[1024];
  const char* p = buffer.c_str();
  while ((p = CopyTextLine(line, sizeof line, p)) != nullptr) ApplyLine(line);
}

// Copies the defaults column of the table into the variables, every slot of a list included, so it
// also undoes whatever a definition text changed. A constant without a row would not be touched.
void ResetGameConstants() {
  for (const GameConstantRow* row = GameConstants; row->name; ++row) {
    const int n = ElementCount(row->type);
    for (int i = 0; i < n; ++i) {
      if (IsFloatType(row->type)) {
        // Float rows must be written through a float pointer: storing 0.1 through the integer
        // branch would leave 0 in the variable.
        static_cast<float*>(row->variable)[i] = static_cast<float>(row->defaults[i]);
      } else if (row->type == kConstColour) {
        *static_cast<uint32_t*>(row->variable) = static_cast<uint32_t>(row->defaults[0]);
      } else {
        // Serves single integers and the integer lists alike. For the steel reserve row it writes
        // 3000, 5000, 5000 and 5000 into four neighbouring slots.
        static_cast<int32_t*>(row->variable)[i] = static_cast<int32_t>(row->defaults[i]);
      }
    }
  }
}

}  // namespace kvz
