// The table of entity classes: each class name with its class id, the type code the whole program
// compares, the default movement kind and the constructor the factory runs; and the template
// lookups by type code, template name and build action.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvz {

class Entity;
class UnitTemplate;

// Type codes of the classes: units carry class id + 1 (UnitMine 80), buildings 48-72, 79 and
// 81, objects 73-78; 0 is no class.
enum EntityTypeCode : int32_t {
  kTypeNone = 0,
  kTypeAlligator = 1,
  kTypeAnt = 2,
  kTypeArchimedes = 3,
  kTypeBNR = 4,
  kTypeBuggy = 5,
  kTypeComet = 6,
  kTypeCommander = 7,
  kTypeCommando = 8,
  kTypeCrux = 9,
  kTypeCreator = 10,
  kTypeDogster = 11,
  kTypeEID = 12,
  kTypeExterminator = 13,
  kTypeFlamethrower = 14,
  kTypeGeneralHarkon = 15,
  kTypeGenom = 16,
  kTypeGhost = 17,
  kTypeGrenadeLauncher = 18,
  kTypeHeavyInfantry = 19,
  kTypeIonstar = 20,
  kTypeKlaywor = 21,
  kTypeLightInfantry = 22,
  kTypeMagpie = 23,
  kTypeMajorVelsing = 24,
  kTypeMedusa = 25,
  kTypeNashorn = 26,
  kTypeOrca = 27,
  kTypeOrion = 28,
  kTypePluton = 29,
  kTypePulsar = 30,
  kTypeRanger = 31,
  kTypeRune = 32,
  kTypeSamurai = 33,
  kTypeSkull = 34,
  kTypeSnake = 35,
  kTypeSpider = 36,
  kTypeTitan = 37,
  kTypeTrogos = 38,
  kTypeVulkanum = 39,
  kTypeVulture = 40,
  kTypeWrecker = 41,
  kTypeXodom = 42,
  kTypeZenit = 43,
  kTypeSpy = 44,
  kTypeRocket = 45,
  kTypeScrap = 46,
  kTypeIronOreMine = 48,
  kTypeAldiniumMine = 49,
  kTypeLightWeaponFactory = 50,
  kTypeHeavyWeaponFactory = 51,
  kTypeAirplaneFactory = 52,
  kTypeShipyard = 53,
  kTypeMilitaryStructuresFactory = 54,
  kTypeSteelWorks = 55,
  kTypeSpecialSteelWorks = 56,
  kTypePowerPlant = 57,
  kTypeWindmill = 58,
  kTypeSolarPowerPlant = 59,
  kTypeTidalPowerPlant = 60,
  kTypePumpingStation = 61,
  kTypeHQEconomyMode = 62,
  kTypeAcademy = 63,
  kTypeBigAirport = 64,
  kTypeHarbor = 65,
  kTypeEnergyRelayPost = 66,
  kTypeRailwayTube = 67,
  kTypeHQMilitary = 68,
  kTypePillbox = 69,
  kTypeWallSegment = 70,
  kTypeSmallAirport = 71,
  kTypeTubeCenter = 72,
  kTypeGeneralHelper = 73,
  kTypeAttackableObject = 74,
  kTypeUnattackableObject = 75,
  kTypeExplosion = 76,
  kTypeTechnology = 77,
  kTypeBaseTree = 78,
  kTypeERPMilitary = 79,
  kTypeMine = 80,
  kTypeDummyBuilding = 81,
};

// First class ids of the three runs.
constexpr int32_t kUnitClassBase = 0;
constexpr int32_t kBuildingClassBase = 128;
constexpr int32_t kObjectClassBase = 256;
constexpr int32_t kUnitClassCount = 47;
constexpr int32_t kBuildingClassCount = 27;
constexpr int32_t kObjectClassCount = 6;

struct EntityClassInfo {
  int32_t classId;
  const char* name;
  int32_t typeCode;
  Entity* (*construct)();
};

// The class of a name (any letter case), units first, then buildings, then objects; null when
// the name is in no run.
const EntityClassInfo* FindEntityClass(std::string_view className);
// The class of a class id; null for an unused id.
const EntityClassInfo* EntityClassById(int32_t classId);
// Every class in run order (units, buildings, objects).
const EntityClassInfo* EntityClasses(int32_t& count);

// A new entity of that class, or null when the name is in no run.
Entity* CreateEntityByClassName(std::string_view className);
bool IsEntityClassName(std::string_view name);
int32_t GetTypeCodeByClassName(std::string_view name);
// The movement kind a type code gives by default (10, static, for every non-unit code).
int32_t GetDefaultMoveType(int32_t typeCode);

// Infantry type codes (commander, commando, flamethrower, general, grenadier, heavy and light
// infantry, major, spy).
bool IsInfantryTypeCode(int32_t typeCode);
// Stationary gun type codes (20, 25, 29, 32, 34).
bool IsStationaryGunTypeCode(int32_t typeCode);

// Template look-ups over the category lists 0-4, each from its head.
int32_t GetTypeCodeByTemplateName(std::string_view templateName);
UnitTemplate* FindTemplateByTypeCode(int32_t typeCode);
UnitTemplate* FindTemplateByBuildAction(int32_t actionId, int32_t category);

// The HUD build action id of a type code; 0x2000004 when the type code has none.
int32_t GetBuildActionId(int32_t typeCode);
constexpr int32_t kNoBuildAction = 0x2000004;

}  // namespace kvz
