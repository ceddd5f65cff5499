// Demo data of the land units: a turret tank and a fixed-gun jeep with their movement smoke and
// sounds, the marker of an interception, and the texts of the unit actions and messages (all
// archived); and the kvz-sim scripts sim\land.txt, sim\kinds.txt and sim\ai.txt (loose, to be
// read and changed).
#include "datakit/unit_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// Two tanks of two alliances: the first drives east towards the second until that one comes into
// sight, which halts the move; after a turn of each alliance it attacks.
constexpr const char* kLandScript =
    "# Two tanks of two alliances: the first drives east towards the second until that one comes\n"
    "# into sight, which halts the move; after a turn of each alliance it attacks.\n"
    "terrain -300 -300 300 300 0 40\n"
    "player 0 alliance 0 team 1 speed 1\n"
    "player 1 alliance 1 team 2 speed 1\n"
    "local 0\n"
    "turn 0\n"
    "unit a DemoPanzer 0 0 0 2\n"
    "unit b DemoPanzer 1 200 0 6\n"
    "print a\n"
    "print b\n"
    "path a 45 0 2\n"
    "move a 45 0 2\n"
    "wait a 30\n"
    "print a\n"
    "turn 1\n"
    "turn 0\n"
    "set a ap 100\n"
    "attack a b\n"
    "wait a 30\n"
    "print a\n"
    "print b\n"
    "save b\n";

// The movement kinds side by side: a ship sails east on the deep water beyond the shore (it
// cannot reach the land), a soldier walks on the land before it, the ship's exits near the shore
// show where a new ship may be placed; an aircraft flies east over the land at its flight height,
// lands, is refused a take-off while it lacks the action points, and takes off once it has them.
// The flight, the landing and the take-off each charge their costs when they end.
constexpr const char* kKindsScript =
    "# A ship sails east on the deep water beyond the shore (it cannot reach the land), a soldier\n"
    "# walks on the land before it, and the ship's exits near the shore show where a new ship may\n"
    "# be placed: deep water only, clear of the ship already there.\n"
    "terrain -300 -300 300 300 0 40\n"
    "paint 48 -300 300 300 8\n"
    "player 0 alliance 0 team 1 speed 1\n"
    "player 1 alliance 1 team 2 speed 1\n"
    "local 0\n"
    "turn 0\n"
    "unit s DemoShip 0 150 0 2\n"
    "unit f DemoSoldier 0 -60 0 2\n"
    "set f ap 100\n"
    "print s\n"
    "path s 30 0 4\n"
    "path s 195 0 0\n"
    "move s 195 0 0\n"
    "wait s 30\n"
    "print s\n"
    "print f\n"
    "path f -45 0 0\n"
    "move f -45 0 0\n"
    "wait f 30\n"
    "print f\n"
    "exits DemoShip 120 0\n"
    "# An aircraft flies east over the land at its flight height, lands, is refused a take-off\n"
    "# while it lacks the action points, and takes off once it has them; the flight, the landing\n"
    "# and the take-off each charge their costs when they end, not while they run.\n"
    "unit a DemoCrux 0 -150 -90 0\n"
    "set a maxap 400\n"
    "set a ap 400\n"
    "print a\n"
    "path a 0 -90 0\n"
    "move a 0 -90 0\n"
    "run 1.5\n"
    "print a\n"
    "wait a 30\n"
    "print a\n"
    "land a\n"
    "run 0.5\n"
    "print a\n"
    "wait a 30\n"
    "print a\n"
    "takeoff a\n"
    "wait a 30\n"
    "print a\n"
    "set a ap 400\n"
    "takeoff a\n"
    "run 0.5\n"
    "print a\n"
    "wait a 30\n"
    "print a\n";

// A computer player's tank searches its range in the steps of its work states, rates the places
// of its range against two enemy tanks, chooses to attack the nearer one from where it stands,
// and attacks it.
constexpr const char* kAiScript =
    "# A computer player's tank searches its range in the steps of its work states, rates the\n"
    "# places of its range against two enemy tanks, chooses to attack the nearer one from where it\n"
    "# stands, and attacks it.\n"
    "terrain -300 -300 300 300 0 40\n"
    "player 0 alliance 0 team 1 speed 1\n"
    "player 1 alliance 1 team 2 speed 1\n"
    "local 0\n"
    "turn 1\n"
    "unit c DemoPanzer 1 0 0 2\n"
    "unit e1 DemoPanzer 0 120 30 6\n"
    "unit e2 DemoPanzer 0 150 -60 6\n"
    "rangesearch c\n"
    "fight c e1 e2\n"
    "attack c e1\n"
    "wait c 30\n"
    "print c\n"
    "print e1\n";

}  // namespace

void AddUnitData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::UnitTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  datakit::GameFile texts = datakit::UnitTextFile();
  demo.AddArchived(texts.path, std::move(texts.bytes));
  demo.AddLoose("sim\\land.txt", kLandScript);
  demo.AddLoose("sim\\kinds.txt", kKindsScript);
  demo.AddLoose("sim\\ai.txt", kAiScript);
}

}  // namespace kvz::mkdemo
