// Demo data of the service units: the scrap collector's and the transformer's templates with
// their models, names and deploy sound (archived), and the kvz-sim script sim\service.txt (loose,
// to be read and changed), one part per service unit and one for a builder drone's flight.
#include <string>

#include "datakit/scrap_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// Every 20 s for 260 s: the site and the drone sent to it (the headquarters' fourth drone, by its
// id: the four wait stacked at the creator node, as near as one another, and the last of the free
// list goes).
std::string DroneWatch() {
  // Each of the 13 rounds adds three script lines, so the text holds 39 and covers 13 * 20 = 260 s
  // of game time. Both prints come after the run, so a round shows the state at its end and the
  // first report is at 20 s.
  std::string lines;
  for (int i = 0; i < 13; ++i) lines += "run 20\nprint site\nprint 0x0000000f\n";
  // The drone's id is written out, so it holds only while the script creates its units in the same
  // order. The ids fit a count from 1 that leaves the heaps out: Magpie 1, Klaywor 2, emplacement
  // 3, titan to ship 4 to 9, headquarters 10, site 11, drones 12 to 15, and 15 is 0x0f. A unit
  // added or removed earlier in ServiceScript shifts this id, and one before the deployment also
  // the 0x00000003 printed there.
  return lines;
}

// Builds one script whose parts run in sequence on one map, so later parts inherit what earlier
// ones leave: the Magpie of the first part fetches pile3 for the builder drone's part, out of the
// 100 action points set at the start. The two earlier takes use 2 * 20 of them, which leaves 60
// for this one. DroneWatch's lines must stay last, since they follow the site and the drone that
// the final part creates.
std::string ServiceScript() {
  // The first block is wrapped in std::string because two plain literals cannot be joined with +.
  // In the water service part the numbers depend on each other: the recharge takes 70 + 30 of the
  // spider's 200 action points and 70 + 500 of its 1000 energy, leaving 100 and 430. Setting the
  // ship to 900 energy makes it miss 100 and so puts it back in the service list. The repair then
  // has 430 - 70 = 360 energy, enough for 14 points at 25 each, so health 460 can reach 474.
  return std::string(
             "# The service units at work, each in a part of its own on the same map.\n"
             "terrain -600 -600 600 600 2 40\n"
             "paint 200 -600 600 600 7\n"
             "player 0 alliance 0 team 1 speed 1\n"
             "local 0\n"
             "turn 0\n") +
         "# The Magpie: a heap of 40 water, 25 energy, 100 steel and 15 high-grade steel lies 40 units\n"
         "# east of it, another of 60 steel 40 units north. A take costs 20 action points; the heap goes\n"
         "# whole into player 0's stocks and a tenth of its energy into the Magpie, while its arm's\n"
         "# emitters and beams show the transfer. The second take, ordered while the first runs, waits\n"
         "# as a buffered order until the Magpie is idle.\n"
         "unit magpie DemoMagpie 0 -300 -300 2\n"
         "heap pile -260 -300 40 25 100 15\n"
         "heap pile2 -300 -260 0 0 60 0\n"
         "set magpie maxap 100\n"
         "set magpie ap 100\n"
         "set magpie energy 500\n"
         "print magpie\n"
         "stocks 0\n"
         "firelog on\n"
         "scrap magpie pile\n"
         "scrap magpie pile2\n"
         "print magpie\n"
         "wait magpie 10\n"
         "print magpie\n"
         "stocks 0\n"
         "run 0.1\n"
         "wait magpie 10\n"
         "firelog off\n"
         "print magpie\n"
         "stocks 0\n"
         "# The Klaywor carries the gun emplacement and turns into it where it stands: the emplacement\n"
         "# rises through its build animation and removes the Klaywor.\n"
         "unit klaywor DemoKlaywor 0 -300 0 2\n"
         "inside klaywor 20\n"
         "deploy klaywor\n"
         "print klaywor\n"
         "run 0.1\n"
         "print 0x00000003\n"
         "# The carrier serves the aircraft it carries once a second from its own energy.\n"
         "unit titan DemoTitan 0 400 0 2\n"
         "unit eid DemoEID 0 400 100 2\n"
         "load eid titan\n"
         "set eid health 100\n"
         "set eid energy 0\n"
         "set titan energy 1000\n"
         "print titan\n"
         "run 2.5\n"
         "print eid\n"
         "print titan\n"
         "# The Ant serves a damaged tank beside it: a complete service with a budget of 300 recharges\n"
         "# and repairs the tank with its arm, paying energy and action points; both values are printed\n"
         "# before and after.\n"
         "unit ant DemoAnt 0 0 300 0\n"
         "unit tank DemoPanzer 0 24 300 4\n"
         "set ant energy 500\n"
         "set ant ap 100\n"
         "set tank energy 900\n"
         "set tank health 90\n"
         "print ant\n"
         "print tank\n"
         "service ant tank complete 300\n"
         "wait ant 30\n"
         "print ant\n"
         "print tank\n"
         "# The water service unit recharges a ship beside it that misses 500 energy: each act costs a\n"
         "# base of 70 action points and 70 energy, a recharge 30 action points more and the energy it\n"
         "# gives; the ship receives it on the third update of the act. A ship full of energy is not in\n"
         "# its service list: a repair of it is refused and costs nothing. Once the ship misses energy\n"
         "# again the spider repairs its missing health as far as its energy left after the base goes\n"
         "# (25 energy a point).\n"
         "unit spider DemoSpider 0 300 -300 2\n"
         "unit ship DemoOrca 0 330 -300 6\n"
         "set spider maxap 200\n"
         "set spider ap 200\n"
         "set spider energy 1000\n"
         "set ship energy 500\n"
         "set ship health 460\n"
         "print spider\n"
         "print ship\n"
         "service spider ship recharge -1\n"
         "print spider\n"
         "wait spider 10\n"
         "print spider\n"
         "print ship\n"
         "service spider ship repair -1\n"
         "print spider\n"
         "set ship energy 900\n"
         "service spider ship repair -1\n"
         "wait spider 10\n"
         "print spider\n"
         "print ship\n"
         "# A builder drone flies from the headquarters to a new site and home again. The Magpie's\n"
         "# haul of a heap pays for the power plant; the headquarters makes its four drones at its first\n"
         "# update and sends one to the site: it climbs to 65 above the ground, crosses, sinks to hover\n"
         "# 10 above the footprint and builds the site alone (20 s), then flies home to its creator\n"
         "# node. The points of its path are printed, then the site and the drone as it flies.\n"
         "heap pile3 -260 -300 100 500 400 0\n"
         "scrap magpie pile3\n"
         "wait magpie 10\n"
         "stocks 0\n"
         "unit hq hq 0 -300 300 0\n"
         "unit site powerplant 0 -120 300 0\n"
         "run 0.1\n"
         "print site\n"
         "drone hq site\n" +
         DroneWatch();
}

}  // namespace

// Hands the demo folder the archived templates and text first, then the loose script. The two
// belong together: the script's "inside klaywor 20" names the type code that these templates must
// supply.
void AddServiceData(DemoFolder& demo) {
  // The template of the carried type code 20 that the game finds first: the template set's.
  for (datakit::GameFile& file : datakit::ScrapServiceTemplateFiles("ionstar")) {
    // The loop variable is a non-const reference so that the bytes can be moved out; the entry's
    // bytes must not be read after this call.
    demo.AddArchived(file.path, std::move(file.bytes));
  }
  datakit::GameFile texts = datakit::ScrapServiceTextFile("name_StaticUnit", "Emplacement");
  demo.AddArchived(texts.path, std::move(texts.bytes));
  // The script is built anew on each call, and the doubled backslash stands for a single one in
  // the path.
  demo.AddLoose("sim\\service.txt", ServiceScript());
}

}  // namespace kvz::mkdemo
