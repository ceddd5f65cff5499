// The kvz-sim script sim\orders.txt (loose, to be read and changed): group orders of several
// units at once, run one step a frame by the command orders, of every kind.
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// The steps form one continuous run, so their order matters: order 4 can unload a and b only
// because order 3 put them aboard truck, and order 5 starts c from where the gathering of order 2
// left it. Before each order the units it names get their action points set to 100, so what an
// earlier order used up does not shorten the next. The number after "order" is the handle that
// "slots 2" refers to. The water starts at x = 96, so port at x = 72 stands 24 units inland while
// ship starts afloat at x = 250.
constexpr const char* kOrdersScript =
    "# Group orders, each moving several units as one body, one unit at a time; the command orders\n"
    "# run one step a frame and say when an order's result changes and when it is done.\n"
    "# Land in the west, deep water east of x = 96.\n"
    "terrain -400 -400 400 400 0 40\n"
    "paint 96 -400 400 400 8\n"
    "player 0 alliance 0 team 1 speed 1\n"
    "player 1 alliance 1 team 2 speed 1\n"
    "local 0\n"
    "turn 0\n"
    "unit a DemoPanzer 0 -300 -40 2\n"
    "unit b DemoPanzer 0 -300 0 2\n"
    "unit c DemoPanzer 0 -300 40 2\n"
    "set a ap 100\n"
    "set b ap 100\n"
    "set c ap 100\n"
    "# Three tanks follow their path east, each as far as its action points go, the others\n"
    "# keeping their distance to the one before them.\n"
    "order 1 move -180 0 a b c\n"
    "run 20\n"
    "print a\n"
    "print b\n"
    "print c\n"
    "set a ap 100\n"
    "set b ap 100\n"
    "set c ap 100\n"
    "# They gather in formation around a point: the point itself, then a ring 12 units out.\n"
    "order 2 gather -120 0 a b c\n"
    "run 0.05\n"
    "slots 2\n"
    "run 20\n"
    "print a\n"
    "print b\n"
    "print c\n"
    "# Two of them board a transporter that stands beside them.\n"
    "unit truck DemoTransport 0 -120 -80 2\n"
    "set a ap 100\n"
    "set b ap 100\n"
    "order 3 board truck a b\n"
    "run 20\n"
    "print truck\n"
    "# The transporter unloads them at a point further east.\n"
    "set truck ap 100\n"
    "order 4 unload -20 -80 truck\n"
    "run 30\n"
    "print truck\n"
    "print a\n"
    "print b\n"
    "# The third attacks an enemy tank within its reach.\n"
    "unit enemy DemoPanzer 1 -60 60 6\n"
    "set c ap 100\n"
    "order 5 attack enemy c\n"
    "run 20\n"
    "print enemy\n"
    "# A ship enters the harbour on the shore to be served there.\n"
    "unit port DemoHarbor 0 72 200 6\n"
    "unit ship DemoShip 0 250 120 6\n"
    "set ship ap 100\n"
    "order 6 enter port ship\n"
    "run 30\n"
    "print ship\n";

}  // namespace

// The script lays its own terrain and creates its own players and units, so no mission files are
// added with it; the Demo templates it names must exist wherever it is run.
void AddOrderData(DemoFolder& demo) { demo.AddLoose("sim\\orders.txt", kOrdersScript); }

}  // namespace kvz::mkdemo
