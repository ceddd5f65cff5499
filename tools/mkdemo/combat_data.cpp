// Demo data of the combat rules: the scrap heaps destroyed units and buildings leave, a tank with
// an aim point and smoke nodes, an infantry man whose destruction follows his 26-frame
// animation, and the guided rockets with their impact effect (all archived); and the kvz-sim
// script sim\combat.txt (loose, to be read and changed).
#include "datakit/combat_models.h"
#include "datakit/rocket_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// Rockets launched by hand with the profiles the fire routines use, traced to their impact.
constexpr const char* kCombatScript =
    "# Rockets launched by hand with the profiles of the fire routines, each traced frame by frame\n"
    "# to its impact, where it arrives when its shot's flight time has passed.\n"
    "terrain -600 -600 600 600 0 40\n"
    "paint 200 -600 600 600 8\n"
    "player 0 alliance 0 team 1 speed 1\n"
    "player 1 alliance 1 team 2 speed 1\n"
    "local 0\n"
    "turn 0\n"
    "firelog on\n"
    "# A rocket vehicle's rocket: 1:1:0:0 with gravity 2, 300 units in 3 s.\n"
    "rocket _rocket_basic 0 45 0 0.9010 0.4339 0 15 0.5 300 40 0 3 1 1 0 0 2\n"
    "trace rocket1 on\n"
    "run 3.2\n"
    "# A warship's big rocket straight up: 20:20:60:0 with gravitation 100.\n"
    "rocket _rocket_bighead 0 50 0 0 1 0 55 0.5 -200 40 100 2 20 20 60 0 100\n"
    "trace rocket2 on\n"
    "run 2.2\n"
    "# A torpedo: 10:0:10:80 with gravitation 100, swimming the last 80 %.\n"
    "rocket _torpedo 250 45 0 1 0 0 55 0.5 450 0 0 2 10 0 10 80 100\n"
    "trace rocket3 on\n"
    "run 2.2\n"
    "# No time to fly: the impact follows at the next frame.\n"
    "rocket _rocket_small 10 45 10 1 0 0 15 0.5 10 45 10 0 1 1 0 0 2\n"
    "trace rocket4 on\n"
    "run 0.1\n";

}  // namespace

void AddCombatData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::CombatTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  for (datakit::GameFile& file : datakit::RocketTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  demo.AddLoose("sim\\combat.txt", kCombatScript);
}

}  // namespace kvz::mkdemo
