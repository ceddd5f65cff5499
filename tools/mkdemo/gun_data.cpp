// Demo data of the gun classes: the mine the grenadier lays (archived), and the kvz-sim script
// sim\guns.txt (loose, to be read and changed) in which each gun and rocket vehicle, gun
// emplacement and foot soldier fires at a target of each unit type with the fire log on.
#include <iterator>
#include <string>

#include "datakit/gun_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// The shooters (player 0) and the targets (player 1) by template; each shooter has a station of
// its own along the shore, with one target of each unit type around it.
constexpr const char* kShooters[] = {"nashorn",       "ranger",       "pulsar", "ionstar", "medusa",        "pluton",
                                     "heavyinfantry", "archimedes",   "comet",  "buggy",   "lightinfantry", "commander",
                                     "commando",      "flamethrower", "harkon", "velsing", "grenadier",     "spy"};
struct Target {
  const char* name;
  const char* templateName;
  int dx;
  int dz;
};
constexpr Target kTargets[] = {
    {"light", "lightinfantry", -80, 0}, {"heavy", "xodom", 0, 70}, {"air", "crux", 0, -70},
    {"water", "spider", 95, 0},         {"deep", "orca", 95, -50},  {"static", "skull", -60, 55},
};
constexpr int kStationX = 120;
constexpr int kFirstStationZ = -480;
constexpr int kStationSpacing = 160;

std::string GunScript() {
  std::string s =
      "# Each gun and rocket vehicle, gun emplacement and foot soldier fires at a target of each\n"
      "# unit type (light and heavy ground, aircraft, ship, submarine, emplacement) with the fire\n"
      "# log on: the muzzles with their weapon rows and aim, the shells and smoke, the main gun's\n"
      "# beam, the rockets launched and the soldiers' muzzle flashes. A target its weapons cannot\n"
      "# reach is not fired at.\n"
      "terrain -600 -600 600 2400 0 40\n"
      "paint 200 -600 600 2400 8\n"
      "player 0 alliance 0 team 1 speed 1\n"
      "player 1 alliance 1 team 2 speed 1\n"
      "local 0\n"
      "turn 0\n"
      "seed 17\n";
  const int count = static_cast<int>(std::size(kShooters));
  for (int i = 0; i < count; ++i) {
    const int z = kFirstStationZ + i * kStationSpacing;
    const std::string shooter = std::string("s") + std::to_string(i + 1);
    s += "unit " + shooter + " " + kShooters[i] + " 0 " + std::to_string(kStationX) + " " + std::to_string(z) + " 0\n";
    for (const Target& t : kTargets) {
      s += "unit " + std::string(t.name) + std::to_string(i + 1) + " " + t.templateName + " 1 " +
           std::to_string(kStationX + t.dx) + " " + std::to_string(z + t.dz) + " 0\n";
    }
  }
  s += "firelog on\n";
  for (int i = 0; i < count; ++i) {
    const std::string shooter = std::string("s") + std::to_string(i + 1);
    s += std::string("# ") + kShooters[i] + "\n";
    for (const Target& t : kTargets) {
      const std::string target = t.name + std::to_string(i + 1);
      s += "set " + shooter + " ap 100\n";
      s += "set " + shooter + " energy 1000\n";
      s += "set " + target + " health 1000\n";
      s += "attack " + shooter + " " + target + "\n";
      s += "wait " + shooter + " 30\n";
      s += "run 3\n";
    }
  }
  return s;
}

}  // namespace

void AddGunData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::MineTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  demo.AddLoose("sim\\guns.txt", GunScript());
}

}  // namespace kvz::mkdemo
