// kvz-sim's service command: a service unit serves a target as its player orders it, and the
// line after it tells what the target is to receive and what the server paid.
#include <cstdio>
#include <cstdlib>

#include "entities/entity_state.h"
#include "sim.h"
#include "units/classes/unit_ant.h"

namespace kvz::sim {

bool Simulation::ServiceCommand(const std::vector<std::string>& w, bool& handled) {
  handled = w[0] == "service";
  if (!handled) return false;
  const char* usage = "service NAME TARGET recharge|repair|upgrade|complete AMOUNT";
  if (w.size() != 5) return Fail("%s", usage);
  UnitBase* unit = nullptr;
  UnitBase* target = nullptr;
  if (!Unit(w[1], unit) || !Unit(w[2], target)) return false;
  auto* ant = dynamic_cast<UnitAnt*>(unit);
  if (ant == nullptr) return Fail("\"%s\" is no service vehicle", w[1].c_str());
  const std::string& kind = w[3];
  if (kind != "recharge" && kind != "repair" && kind != "upgrade" && kind != "complete") return Fail("%s", usage);
  char* end = nullptr;
  const long amount = std::strtol(w[4].c_str(), &end, 10);
  if (w[4].empty() || *end != '\0' || amount < -1 || amount > 0x7FFFFFFF) return Fail("bad amount \"%s\"", w[4].c_str());
  const int32_t value = static_cast<int32_t>(amount);
  EntityState& s = *ant->state;
  const int32_t energy = s.energy;
  const int32_t ap = s.actionPoints;
  ant->CollectServiceTargets();
  ant->rechargeAmount = ant->repairAmount = ant->upgradeSteps = 0;
  if (kind == "recharge") {
    ant->Recharge(target->Id(), value);
  } else if (kind == "repair") {
    ant->Repair(target->Id(), value);
  } else if (kind == "upgrade") {
    ant->Upgrade(target->Id(), value);
  } else {
    ant->CompleteService(target->Id(), value);
  }
  std::printf("recharge=%d repair=%d upgrade=%d energy=%d ap=%d\n", ant->rechargeAmount, ant->repairAmount,
              ant->upgradeSteps, energy - s.energy, ap - s.actionPoints);
  return true;
}

}  // namespace kvz::sim
