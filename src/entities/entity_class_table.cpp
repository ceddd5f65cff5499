// The entity class table and the class factory. It knows every unit and building class, so it
// lies in the layer of the classes; the look-ups by type code that the entity code below needs
// are in entity_type_codes.cpp.
#include "entities/entity_class_table.h"
#include "entities/entity_class_names.h"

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

// Builds one table of every entity class and answers look-ups by name and by class id, and creates
// entities from it. The include file is expanded into rows, each pairing a class id, name and type
// code with the Make instance that constructs that class. A name is first turned into an index by
// EntityClassIndex, and that index is used directly on the table, so both must keep the same
// order. Creation then calls the constructor pointer of the row found. Make does not throw when
// memory runs out but returns null.
template <typename T>
Entity* Make() {
  return new (std::nothrow) T();
}

// Units, buildings and objects, each run in class-id order: the order of the class names, so that
// a name's index is its class's.
const EntityClassInfo kClasses[] = {
#define KVZ_ENTITY_CLASS(classId, name, typeCode) {classId, #name, typeCode, &Make<name>},
#include "entities/entity_classes.inc"
#undef KVZ_ENTITY_CLASS
};
// Taken from the array itself, so it follows the include file when a class is added or removed.
constexpr int32_t kClassCount = static_cast<int32_t>(std::size(kClasses));
// The header's counts add up to 47 + 27 + 6 = 80 rows. A class added to the include file without
// raising its count stops the build here; the order of the rows is not checked.
static_assert(kClassCount == kUnitClassCount + kBuildingClassCount + kObjectClassCount);

}  // namespace

// Hands out the static table itself, not a copy. The rows are valid from index 0 to count - 1.
const EntityClassInfo* EntityClasses(int32_t& count) {
  count = kClassCount;
  return kClasses;
}

// Index 0 is a real class, so only a negative index means an unknown name.
const EntityClassInfo* FindEntityClass(std::string_view className) {
  const int32_t index = EntityClassIndex(className);
  return index >= 0 ? &kClasses[index] : nullptr;
}

// A class id is not a table index: building ids start at 128, but the buildings follow directly
// after the 47 units, from index 47. Hence the search through the rows.
const EntityClassInfo* EntityClassById(int32_t classId) {
  for (const EntityClassInfo& info : kClasses) {
    if (info.classId == classId) return &info;
  }
  return nullptr;
}

// Null can mean an unknown name or a failed allocation, so callers must check the result. Only the
// class's default constructor is run here; owner, position and template are not passed in.
Entity* CreateEntityByClassName(std::string_view className) {
  const EntityClassInfo* info = FindEntityClass(className);
  return info ? info->construct() : nullptr;
}

}  // namespace kvz
