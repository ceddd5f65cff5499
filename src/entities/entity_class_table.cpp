// The entity class table, the class factory, the default movement kinds and the template
// look-ups by type code, template name and build action.
#include "entities/entity_class_table.h"

#include <iterator>
#include <new>

#include "buildings/b_academy.h"
#include "buildings/b_airplane_factory.h"
#include "buildings/b_aldinium_mine.h"
#include "buildings/b_big_airport.h"
#include "buildings/b_dummy_building.h"
#include "buildings/b_energy_relay_post.h"
#include "buildings/b_erp_military.h"
#include "buildings/b_harbor.h"
#include "buildings/b_heavy_weapon_factory.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_hq_military.h"
#include "buildings/b_iron_ore_mine.h"
#include "buildings/b_light_weapon_factory.h"
#include "buildings/b_military_structures_factory.h"
#include "buildings/b_pillbox.h"
#include "buildings/b_power_plant.h"
#include "buildings/b_pumping_station.h"
#include "buildings/b_railway_tube.h"
#include "buildings/b_shipyard.h"
#include "buildings/b_small_airport.h"
#include "buildings/b_solar_power_plant.h"
#include "buildings/b_high_steel_works.h"
#include "buildings/b_steel_works.h"
#include "buildings/b_tidal_power_plant.h"
#include "buildings/b_tube_center.h"
#include "buildings/b_wall_segment.h"
#include "buildings/b_windmill.h"
#include "entities/entity.h"
#include "entities/static_objects.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "units/classes/unit_alligator.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_archimedes.h"
#include "units/classes/unit_bnr.h"
#include "units/classes/unit_buggy.h"
#include "units/classes/unit_comet.h"
#include "units/classes/unit_commander.h"
#include "units/classes/unit_commando.h"
#include "units/classes/unit_creator.h"
#include "units/classes/unit_crux.h"
#include "units/classes/unit_dogster.h"
#include "units/classes/unit_eid.h"
#include "units/classes/unit_exterminator.h"
#include "units/classes/unit_flamethrower.h"
#include "units/classes/unit_general_harkon.h"
#include "units/classes/unit_genom.h"
#include "units/classes/unit_ghost.h"
#include "units/classes/unit_grenade_launcher.h"
#include "units/classes/unit_heavy_infantry.h"
#include "units/classes/unit_ionstar.h"
#include "units/classes/unit_klaywor.h"
#include "units/classes/unit_light_infantry.h"
#include "units/classes/unit_magpie.h"
#include "units/classes/unit_major_velsing.h"
#include "units/classes/unit_medusa.h"
#include "units/classes/unit_mine.h"
#include "units/classes/unit_nashorn.h"
#include "units/classes/unit_orca.h"
#include "units/classes/unit_orion.h"
#include "units/classes/unit_pluton.h"
#include "units/classes/unit_pulsar.h"
#include "units/classes/unit_ranger.h"
#include "units/classes/unit_rocket.h"
#include "units/classes/unit_rune.h"
#include "units/classes/unit_samurai.h"
#include "units/classes/unit_scrap.h"
#include "units/classes/unit_skull.h"
#include "units/classes/unit_snake.h"
#include "units/classes/unit_spider.h"
#include "units/classes/unit_spy.h"
#include "units/classes/unit_titan.h"
#include "units/classes/unit_trogos.h"
#include "units/classes/unit_vulkanum.h"
#include "units/classes/unit_vulture.h"
#include "units/classes/unit_wrecker.h"
#include "units/classes/unit_xodom.h"
#include "units/classes/unit_zenit.h"

namespace kvz {
namespace {

template <typename T>
Entity* Make() {
  return new (std::nothrow) T();
}

// Units, buildings and objects, each run in class-id order.
const EntityClassInfo kClasses[] = {
    {0, "UnitAlligator", 1, &Make<UnitAlligator>},
    {1, "UnitAnt", 2, &Make<UnitAnt>},
    {2, "UnitArchimedes", 3, &Make<UnitArchimedes>},
    {3, "UnitBNR", 4, &Make<UnitBNR>},
    {4, "UnitBuggy", 5, &Make<UnitBuggy>},
    {5, "UnitComet", 6, &Make<UnitComet>},
    {6, "UnitCommander", 7, &Make<UnitCommander>},
    {7, "UnitCommando", 8, &Make<UnitCommando>},
    {8, "UnitCrux", 9, &Make<UnitCrux>},
    {9, "UnitCreator", 10, &Make<UnitCreator>},
    {10, "UnitDogster", 11, &Make<UnitDogster>},
    {11, "UnitEID", 12, &Make<UnitEID>},
    {12, "UnitExterminator", 13, &Make<UnitExterminator>},
    {13, "UnitFlamethrower", 14, &Make<UnitFlamethrower>},
    {14, "UnitGeneralHarkon", 15, &Make<UnitGeneralHarkon>},
    {15, "UnitGenom", 16, &Make<UnitGenom>},
    {16, "UnitGhost", 17, &Make<UnitGhost>},
    {17, "UnitGrenadeLauncher", 18, &Make<UnitGrenadeLauncher>},
    {18, "UnitHeavyInfantry", 19, &Make<UnitHeavyInfantry>},
    {19, "UnitIonstar", 20, &Make<UnitIonstar>},
    {20, "UnitKlaywor", 21, &Make<UnitKlaywor>},
    {21, "UnitLightInfantry", 22, &Make<UnitLightInfantry>},
    {22, "UnitMagpie", 23, &Make<UnitMagpie>},
    {23, "UnitMajorVelsing", 24, &Make<UnitMajorVelsing>},
    {24, "UnitMedusa", 25, &Make<UnitMedusa>},
    {25, "UnitNashorn", 26, &Make<UnitNashorn>},
    {26, "UnitOrca", 27, &Make<UnitOrca>},
    {27, "UnitOrion", 28, &Make<UnitOrion>},
    {28, "UnitPluton", 29, &Make<UnitPluton>},
    {29, "UnitPulsar", 30, &Make<UnitPulsar>},
    {30, "UnitRanger", 31, &Make<UnitRanger>},
    {31, "UnitRune", 32, &Make<UnitRune>},
    {32, "UnitSamurai", 33, &Make<UnitSamurai>},
    {33, "UnitSkull", 34, &Make<UnitSkull>},
    {34, "UnitSnake", 35, &Make<UnitSnake>},
    {35, "UnitSpider", 36, &Make<UnitSpider>},
    {36, "UnitTitan", 37, &Make<UnitTitan>},
    {37, "UnitTrogos", 38, &Make<UnitTrogos>},
    {38, "UnitVulkanum", 39, &Make<UnitVulkanum>},
    {39, "UnitVulture", 40, &Make<UnitVulture>},
    {40, "UnitWrecker", 41, &Make<UnitWrecker>},
    {41, "UnitXodom", 42, &Make<UnitXodom>},
    {42, "UnitZenit", 43, &Make<UnitZenit>},
    {43, "UnitSpy", 44, &Make<UnitSpy>},
    {44, "UnitRocket", 45, &Make<UnitRocket>},
    {45, "UnitScrap", 46, &Make<UnitScrap>},
    {46, "UnitMine", 80, &Make<UnitMine>},
    {128, "BIronOreMine", 48, &Make<BIronOreMine>},
    {129, "BAldiniumMine", 49, &Make<BAldiniumMine>},
    {130, "BLightWeaponFactory", 50, &Make<BLightWeaponFactory>},
    {131, "BHeavyWeaponFactory", 51, &Make<BHeavyWeaponFactory>},
    {132, "BAirplaneFactory", 52, &Make<BAirplaneFactory>},
    {133, "BShipyard", 53, &Make<BShipyard>},
    {134, "BMilitaryStructuresFactory", 54, &Make<BMilitaryStructuresFactory>},
    {135, "BSteelWorks", 55, &Make<BSteelWorks>},
    {136, "BSpecialSteelWorks", 56, &Make<BSpecialSteelWorks>},
    {137, "BPowerPlant", 57, &Make<BPowerPlant>},
    {138, "BWindmill", 58, &Make<BWindmill>},
    {139, "BSolarPowerPlant", 59, &Make<BSolarPowerPlant>},
    {140, "BTidalPowerPlant", 60, &Make<BTidalPowerPlant>},
    {141, "BPumpingStation", 61, &Make<BPumpingStation>},
    {142, "BHQEconomyMode", 62, &Make<BHQEconomyMode>},
    {143, "BAcademy", 63, &Make<BAcademy>},
    {144, "BBigAirport", 64, &Make<BBigAirport>},
    {145, "BHarbor", 65, &Make<BHarbor>},
    {146, "BEnergyRelayPost", 66, &Make<BEnergyRelayPost>},
    {147, "BRailwayTube", 67, &Make<BRailwayTube>},
    {148, "BHQMilitary", 68, &Make<BHQMilitary>},
    {149, "BPillbox", 69, &Make<BPillbox>},
    {150, "BWallSegment", 70, &Make<BWallSegment>},
    {151, "BSmallAirport", 71, &Make<BSmallAirport>},
    {152, "BTubeCenter", 72, &Make<BTubeCenter>},
    {153, "BERPMilitary", 79, &Make<BERPMilitary>},
    {154, "BDummyBuilding", 81, &Make<BDummyBuilding>},
    {256, "GeneralHelper", 73, &Make<GeneralHelper>},
    {257, "AttackableObject", 74, &Make<AttackableObject>},
    {258, "UnattackableObject", 75, &Make<UnattackableObject>},
    {259, "Explosion", 76, &Make<Explosion>},
    {260, "Technology", 77, &Make<Technology>},
    {261, "BaseTree", 78, &Make<BaseTree>},
};
constexpr int32_t kClassCount = static_cast<int32_t>(std::size(kClasses));
static_assert(kClassCount == kUnitClassCount + kBuildingClassCount + kObjectClassCount);

}  // namespace

const EntityClassInfo* EntityClasses(int32_t& count) {
  count = kClassCount;
  return kClasses;
}

const EntityClassInfo* FindEntityClass(std::string_view className) {
  for (const EntityClassInfo& info : kClasses) {
    if (platform::EqualsI(className, info.name)) return &info;
  }
  return nullptr;
}

const EntityClassInfo* EntityClassById(int32_t classId) {
  for (const EntityClassInfo& info : kClasses) {
    if (info.classId == classId) return &info;
  }
  return nullptr;
}

Entity* CreateEntityByClassName(std::string_view className) {
  const EntityClassInfo* info = FindEntityClass(className);
  return info ? info->construct() : nullptr;
}

bool IsEntityClassName(std::string_view name) { return FindEntityClass(name) != nullptr; }

int32_t GetTypeCodeByClassName(std::string_view name) {
  const EntityClassInfo* info = FindEntityClass(name);
  return info ? info->typeCode : 0;
}

int32_t GetDefaultMoveType(int32_t typeCode) {
  // Movement kinds of the unit type codes 1..46 (index = type code); 80 is the mine.
  static constexpr int8_t kKinds[47] = {
      10, 5, 3, 3, 4, 2, 3, 1, 1, 0, 0, 3, 0, 0, 1, 1, 0, 0, 1, 1, 10, 3, 1, 3,
      1,  10, 3, 6, 3, 10, 3, 2, 10, 3, 10, 3, 6, 6, 3, 4, 3, 6, 3, 6, 1, 10, 10,
  };
  if (typeCode == kTypeMine) return 1;
  if (typeCode >= 1 && typeCode <= 46) return kKinds[typeCode];
  return 10;
}

bool IsInfantryTypeCode(int32_t typeCode) {
  switch (typeCode) {
    case kTypeCommander:
    case kTypeCommando:
    case kTypeFlamethrower:
    case kTypeGeneralHarkon:
    case kTypeGrenadeLauncher:
    case kTypeHeavyInfantry:
    case kTypeLightInfantry:
    case kTypeMajorVelsing:
    case kTypeSpy:
      return true;
    default:
      return false;
  }
}

bool IsStationaryGunTypeCode(int32_t typeCode) {
  return typeCode == kTypeIonstar || typeCode == kTypeMedusa || typeCode == kTypePluton || typeCode == kTypeRune ||
         typeCode == kTypeSkull;
}

int32_t GetTypeCodeByTemplateName(std::string_view templateName) {
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (platform::EqualsI(t->name, templateName)) return t->typeCode;
    }
  }
  return 0;
}

UnitTemplate* FindTemplateByTypeCode(int32_t typeCode) {
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (t->typeCode == typeCode) return t;
    }
  }
  return nullptr;
}

UnitTemplate* FindTemplateByBuildAction(int32_t actionId, int32_t category) {
  for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
    if (t->buildActionId == actionId && !platform::EqualsI(t->name, "Xodom2")) return t;
  }
  return nullptr;
}

int32_t GetBuildActionId(int32_t typeCode) {
  const TemplateHooks& hooks = GetTemplateHooks();
  return hooks.buildActionId ? hooks.buildActionId(typeCode) : kNoBuildAction;
}

}  // namespace kvz
