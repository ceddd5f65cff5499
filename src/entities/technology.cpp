// The technology table and its look-ups: see technology.h.
#include "entities/technology.h"

#include "entities/unit_template.h"
#include "platform/sys.h"

namespace kvz {

// Maps technology names to numeric ids through one table, which both look-ups scan from the top
// until the row with the null name. Getting from an id to a template goes through the row's name,
// which is handed to the unit template search.
const TechnologyRow kTechnologyTable[] = {
    {"Accumulator", 0x2000080},
    {"AntiAirMissiles", 0x2000081},
    {"ArtilleryCannon", 0x2000082},
    {"Beamer", 0x2000083},
    {"Bombs", 0x2000084},
    {"Chaingun", 0x2000085},
    {"EnergyMissileLauncher", 0x2000086},
    {"FlameThrower", 0x2000087},
    {"HeliMissileLauncher", 0x2000088},
    {"ImmobileRocketLauncher", 0x2000089},
    {"InterIslandMissileLauncher", 0x200008a},
    {"MachineGunsAir", 0x200008b},
    {"MachineGunsHeavy", 0x200008c},
    {"MachineGunsLight", 0x200008d},
    {"MachineGunsShip", 0x200008e},
    {"MachineGunsStatic", 0x200008f},
    {"MineThrower", 0x2000090},
    {"MobileRocketLauncher", 0x2000091},
    {"PlaneMissileLauncher", 0x2000092},
    {"PlasmaAmmo", 0x2000093},
    {"Radar", 0x2000094},
    {"RadarJammer", 0x2000095},
    {"SatelliteLauncher", 0x2000096},
    {"ShipCannon", 0x2000097},
    {"SpecialSteel", 0x2000098},
    {"SubwaterMissileLauncher", 0x2000099},
    {"TankCannon", 0x200009a},
    {"TelescopicSight", 0x200009b},
    {"TorpedoLauncher", 0x200009c},
    {"SolarPower", 0x200009d},
    {"TidalPower", 0x200009e},
    {"WindPower", 0x200009f},
    {"SniperRifle", 0x20000bb},
    {nullptr, 0},
};

int32_t GetTechnologyId(std::string_view name) {
  for (const TechnologyRow* row = kTechnologyTable; row->name; ++row) {
    if (platform::EqualsI(name, row->name)) return row->id;
  }
  // This id directly follows WindPower's 0x200009f and belongs to no row, so
  // FindTechnologyTemplate answers null for it.
  return kUnknownTechnologyId;
}

UnitTemplate* FindTechnologyTemplate(int32_t id) {
  // The row cannot be computed from the id: SniperRifle is row 32, and 0x2000080 + 32 would be
  // 0x20000a0, but its id is 0x20000bb.
  for (const TechnologyRow* row = kTechnologyTable; row->name; ++row) {
    if (row->id == id) return FindUnitTemplate(row->name, false);
  }
  return nullptr;
}

}  // namespace kvz
