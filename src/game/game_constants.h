// The game's named tunables: program-wide variables with compiled-in defaults, overridden at
// start-up from data\game\GameConstants.def.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvz {

// Types of a constant's variable.
enum GameConstantType : int32_t {
  kConstInt = 0,
  kConstFloat = 1,
  kConstColour = 2,  // 0x00RRGGBB, written "(r,g,b)"
  kConstInt2 = 3,
  kConstInt3 = 4,
  kConstInt4 = 5,
  kConstFloat3 = 6,
};

struct GameConstantRow {
  const char* name;  // null ends the table
  int32_t type;
  void* variable;
  double defaults[4];
};

constexpr int kGameConstantCount = 148;
// The 148 rows in table order, then the row with a null name.
extern const GameConstantRow GameConstants[kGameConstantCount + 1];

// The low-resource warnings (low threshold, clear threshold) in resource order: iron,
// aldinium, steel, high-grade steel, energy, water.
extern int Warning_ReserveLow[6][2];
// The economy HQ capacities by HQ upgrade level, in the order water, iron, aldinium, steel,
// high-grade steel, energy.
extern int EconomyHQ_Reserve[6][4];

extern int EAI_IsActive;
extern float DestroyTubeConfiscationPerTile_Water;
extern float DestroyTubeConfiscationPerTile_Iron;
extern float DestroyTubeConfiscationPerTile_Aldinium;
extern float DestroyTubeConfiscationPerTile_Steel;
extern float DestroyTubeConfiscationPerTile_HighSteel;
extern float DestroyTubeConfiscationPerTile_Energy;
extern float Windmill_MinSpeed;
extern float Windmill_MaxSpeed;
extern float Windmill_SpeedChangeMultiplicator;
extern float Windmill_SpeedChangeMin;
extern float Windmill_HeadTurningSpeed;
extern float Windmill_MaxEnergyPerSecond;
extern int TubeCost_EWS_PerMeter[3];
extern float AldiniumMine_AldiniumPerSecond;
extern float AldiniumMine_AldiniumInEmptyPlace;
extern float IronMine_IronPerSecond;
extern float IronMine_IronInEmptyPlace;
extern uint32_t Tooltip_BuildingTypeNameColor;
extern uint32_t Tooltip_NeededItemsColor;
extern uint32_t Tooltip_NeededItemsReadyColor;
extern uint32_t Tooltip_NeededItemsAvailableColor;
extern uint32_t Tooltip_NeededItemsFutureColor;
extern float TidalPowerPlant_EnergyPerSecond;
extern float SolarPowerPlant_EnergyPerSecond_Night;
extern float SolarPowerPlant_EnergyPerSecond_SunnyDay;
extern float SolarPowerPlant_EnergyPerSecond_CloudyDay;
extern float SolarPowerPlant_EnergyPerSecond_RainyDay;
extern float PumpingStation_WaterPerSecond;
extern float PowerPlant_AldiniumPerSecond;
extern float PowerPlant_EnergyPerAldinium;
extern float SteelWorks_IronPerSecond;
extern float SteelWorks_SteelPerIron;
extern float Buildings_EnergyFullEfficiencyRatio;
extern float Buildings_EnergyZeroEfficiencyRatio;
extern float Buildings_EnergyMaxSlowdown;
extern float Buildings_WaterFullEfficiencyRatio;
extern float Buildings_WaterZeroEfficiencyRatio;
extern float Buildings_WaterMaxSlowdown;
extern int MinimumTurnTime;
extern int MaximumTurnTime;
extern int TurnTimePerUnit;
extern uint32_t EntityBar_ActionPoints;
extern uint32_t EntityBar_Construction;
extern uint32_t EntityBar_ProgressBar;
extern uint32_t DefaultMessageColor;
extern float DefaultMessageShowLength;
extern float DefaultMessageFade;
extern float EconomyHQ_WaterPerSecond;
extern float EconomyHQ_EnergyPerSecond;
extern float EconomyHQ_SteelPerSecond;
extern float EconomyHQ_HighSteelPerSecond;
extern float EconomyHQ_IronPerSecond;
extern float SpecSteelWorks_SpecSteelPerSteel;
extern float SpecSteelWorks_SteelPerSecond;
extern float SpecSteelWorks_WaterPerSecond;
extern float SpecSteelWorks_UpgradeRatio[3];
extern int EAI_EnergyNet_MaxRailLength;
inline int (&EconomyHQ_ReserveWater)[4] = EconomyHQ_Reserve[0];
inline int (&EconomyHQ_ReserveIron)[4] = EconomyHQ_Reserve[1];
inline int (&EconomyHQ_ReserveAldinium)[4] = EconomyHQ_Reserve[2];
inline int (&EconomyHQ_ReserveSteel)[4] = EconomyHQ_Reserve[3];
inline int (&EconomyHQ_ReserveHighSteel)[4] = EconomyHQ_Reserve[4];
inline int (&EconomyHQ_ReserveEnergy)[4] = EconomyHQ_Reserve[5];
inline int (&Warning_WaterReserveLow)[2] = Warning_ReserveLow[5];
inline int (&Warning_AldiniumReserveLow)[2] = Warning_ReserveLow[1];
inline int (&Warning_IronReserveLow)[2] = Warning_ReserveLow[0];
inline int (&Warning_SteelReserveLow)[2] = Warning_ReserveLow[2];
inline int (&Warning_HighSteelReserveLow)[2] = Warning_ReserveLow[3];
inline int (&Warning_EnergyReserveLow)[2] = Warning_ReserveLow[4];
extern float BuildingDestruction_SpeedRatio;
extern float BuildingDestruction_EnergyRatio;
extern float BuildingDestruction_SteelRatio;
extern float BuildingDestruction_HighSteelRatio;
extern float BuildingDestruction_WaterRatio;
extern float Scrap_EnergyRatio;
extern float Scrap_SteelRatio;
extern float Scrap_HighSteelRatio;
extern float Scrap_WaterRatio;
extern float Max_MaitenancePerTurn;
extern float Commander_WorkDistance;
extern float Harkon_WorkDistance;
extern float Harkon_Bonus;
extern float Commander_InaccRangeBonus;
extern float Commander_InaccProbBonus;
extern float Commander_AttackBonus;
extern float Commander_DefenseBonus;
extern float AirportHarborRepairSpeed;
extern float AirportHarborRechargeSpeed;
extern int EaiResourcesCheat;
extern int LayMine_ActionPoints;
extern int LayMine_Energy;
extern float Mines_Efficiency_Bas;
extern float Mines_Efficiency_Upg1;
extern float Mines_Efficiency_Upg2;
extern float Mines_Efficiency_Upg3;
extern int Ant_RepairEnergyPerHealthPoint;
extern int Ant_UpgradeEnergyPerUpgradePoint;
extern int Ant_RangeFromERP;
extern int StaticUnit_RangeFromERP;
extern uint32_t Color_SightRangeBase;
extern uint32_t Color_SightRangeOver;
extern uint32_t Color_AttackRangeInnerBase;
extern uint32_t Color_AttackRangeInnerOver;
extern uint32_t Color_AttackRangeOuterBase;
extern uint32_t Color_AttackRangeOuterOver;
extern int Log_DisableGeneral;
extern int Log_DisableEai;
extern int Log_DisableTai;
extern int Log_DisableNet;
extern int Trace_DisableGeneral;
extern int Trace_DisableEai;
extern int Trace_DisableTai;
extern int Trace_DisableNet;
extern int TAI_TURN_MINIMAL_TIME;
extern int AirUnit_Landing_ActionPoints;
extern int AirUnit_TakeingOff_ActionPoints;
extern int AirUnit_Landing_EnergyPoints;
extern int AirUnit_TakeingOff_EnergyPoints;
extern int Orca_Submerge_ActionPoints;
extern int Orca_Emerge_ActionPoints;
extern int Orca_Submerge_EnergyPoints;
extern int Orca_Emerge_EnergyPoints;
extern float Cam_Attack_Time_Attacker;
extern float Cam_Attack_Time_Target;
extern float CloseUp_Max_Move_Time;
extern float CloseUp_Move_Speed;
extern float CloseUp_Height;
extern float CloseUp_Distance;
extern float CloseUp_Angle;
extern uint32_t GameMap_Color_Water_Dark;
extern uint32_t GameMap_Color_Water_Light;
extern uint32_t GameMap_Color_Beach;
extern uint32_t GameMap_Color_Low_Land;
extern uint32_t GameMap_Color_Mid_Land;
extern uint32_t GameMap_Color_High_Land;
extern uint32_t GameMap_Color_Snow_Land;
extern int CurrentLanguageIndex;
extern int MemGuard_Enable;
extern int MemGuard_LogEnable;
extern int MaxUnitsToMove_Ground;
extern int MaxUnitsToMove_Water;
extern int MaxUnitsToMove_Air;
extern int CachedSoundsLoading;
extern int SpawningPointsActive;
extern int MultiplayerSpeedup_Units;
extern int MultiplayerSpeedup_Buildings;
extern int MultiplayerSpeedup_Research;
// Reads data\game\GameConstants.def through the packed file system and overwrites the constants
// it names. A missing or empty file changes nothing; malformed values convert as the C runtime
// conversions give them.
void LoadGameConstants();
// Applies the lines of a constants file held in memory (what LoadGameConstants does with the
// file's contents).
void ApplyGameConstantsText(const char* text, size_t length);
// Puts every constant back to its compiled-in default (start of the program, and tests).
void ResetGameConstants();

// Copies the characters of `source` up to the next line feed into `destination` (at most
// destinationSize - 1 of them; a longer line is cut) and terminates it. Returns the position
// after the line feed, the position of the terminating zero when the text ends without one, or
// null when `source` is null or already at its end. A carriage return stays in the line.
const char* CopyTextLine(char* destination, size_t destinationSize, const char* source);

}  // namespace kvz
