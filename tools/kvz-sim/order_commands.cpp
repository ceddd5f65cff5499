// kvz-sim's orders of the service units as the HUD gives them (a scrap collector's take, a
// transformer's deploy), a unit put into a carrier, a scrap heap holding given amounts and the
// stocks of a player.
#include <cstdio>

#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "sim.h"
#include "units/classes/unit_klaywor.h"
#include "units/classes/unit_magpie.h"

namespace kvz::sim {
namespace {

// The heap template destroyed units leave first, and the owner of every heap.
constexpr const char* kHeapTemplate = "scrap1_1";
constexpr int kHeapOwner = 11;

}  // namespace

bool Simulation::OrderCommand(const std::vector<std::string>& w, bool& handled) {
  const std::string& c = w[0];
  handled = true;
  std::vector<int32_t> v;
  UnitBase* unit = nullptr;
  if (c == "scrap") {
    // The panel of the selected collector lists the heaps; "ua_takescrap", then the click.
    UnitBase* heap = nullptr;
    if (w.size() != 3) return Fail("scrap NAME HEAP");
    if (!Unit(w[1], unit) || !Unit(w[2], heap)) return false;
    auto* magpie = dynamic_cast<UnitMagpie*>(unit);
    if (magpie == nullptr) return Fail("\"%s\" is no scrap collector", w[1].c_str());
    magpie->FindScrapTargets();
    magpie->ExecuteAction(kActionTakeScrap);
    magpie->ExecuteCommandOnTarget(heap);
    return true;
  }
  if (c == "deploy") {
    if (w.size() != 2) return Fail("deploy NAME");
    if (!Unit(w[1], unit)) return false;
    if (dynamic_cast<UnitKlaywor*>(unit) == nullptr) return Fail("\"%s\" is no transformer", w[1].c_str());
    unit->ExecuteAction(kActionTransform);
    return true;
  }
  if (c == "load") {
    UnitBase* carrier = nullptr;
    if (w.size() != 3) return Fail("load NAME CARRIER");
    if (!Unit(w[1], unit) || !Unit(w[2], carrier)) return false;
    if (!unit->GoInside(carrier->Id(), false)) return Fail("\"%s\" cannot go into \"%s\"", w[1].c_str(), w[2].c_str());
    return true;
  }
  if (c == "inside") {
    // The type a transformer carries, as its producer gives it.
    if (w.size() != 3) return Fail("inside NAME TYPECODE");
    if (!Unit(w[1], unit) || !Ints({c, w[2]}, 1, 1, v)) return false;
    auto* klaywor = dynamic_cast<UnitKlaywor*>(unit);
    if (klaywor == nullptr) return Fail("\"%s\" is no transformer", w[1].c_str());
    klaywor->SetEntityInside(v[0]);
    return true;
  }
  if (c == "heap") {
    // A heap as a destroyed entity leaves it: water, energy, steel and high-grade steel.
    if (w.size() != 8) return Fail("heap NAME X Z WATER ENERGY STEEL HSTEEL");
    if (units_.count(w[1]) != 0) return Fail("there is a unit \"%s\" already", w[1].c_str());
    if (!Ints({c, w[2], w[3], w[4], w[5], w[6], w[7]}, 1, 6, v)) return false;
    for (int i = 2; i < 6; ++i) {
      if (v[i] < 0) return Fail("amount %d is negative", v[i]);
    }
    if (!World()) return false;
    Entity* made =
        Server().CreateScrapHeap(kHeapTemplate, kHeapOwner, v[0], v[1], 0, ScrapResources{v[2], v[3], v[4], v[5]});
    if (made == nullptr) return Fail("cannot leave a heap at (%d, %d)", v[0], v[1]);
    units_[w[1]] = made->Id();
    return true;
  }
  if (c == "stocks") {
    if (!Ints(w, 1, 1, v)) return false;
    const PlayerRecord* player = GetGameState().Player(v[0]);
    if (player == nullptr) return Fail("player %d is not 0..12", v[0]);
    const float* s = player->stocks;
    std::printf("t=%.3f stocks %d steel=%.1f highsteel=%.1f energy=%.1f water=%.1f\n", D(Now()), v[0],
                D(s[kResourceSteel]), D(s[kResourceHighSteel]), D(s[kResourceEnergy]), D(s[kResourceWater]));
    return true;
  }
  handled = false;
  return false;
}

}  // namespace kvz::sim
