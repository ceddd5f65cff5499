// kvz-sim's service command: a service unit (the land service vehicle or the water service unit)
// serves a target as its player orders it, and the line after it tells what the target is to
// receive and what the server paid.
#include <cstdio>
#include <cstdlib>

#include "entities/entity_state.h"
#include "sim.h"
#include "units/classes/unit_ant.h"
#include "units/classes/unit_spider.h"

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
  auto* spider = dynamic_cast<UnitSpider*>(unit);
  if (ant == nullptr && spider == nullptr) return Fail("\"%s\" is no service vehicle", w[1].c_str());
  const std::string& kind = w[3];
  if (kind != "recharge" && kind != "repair" && kind != "upgrade" && kind != "complete") return Fail("%s", usage);
  if (spider != nullptr && kind == "complete") return Fail("\"%s\" gives no complete service", w[1].c_str());
  char* end = nullptr;
  const long amount = std::strtol(w[4].c_str(), &end, 10);
  if (w[4].empty() || *end != '\0' || amount < -1 || amount > 0x7FFFFFFF) return Fail("bad amount \"%s\"", w[4].c_str());
  const int32_t value = static_cast<int32_t>(amount);
  EntityState& s = *unit->state;
  const int32_t energy = s.energy;
  const int32_t ap = s.actionPoints;
  unit->CollectServiceTargets();
  if (ant != nullptr) ant->rechargeAmount = ant->repairAmount = ant->upgradeSteps = 0;
  if (kind == "recharge") {
    unit->Recharge(target->Id(), value);
  } else if (kind == "repair") {
    unit->Repair(target->Id(), value);
  } else if (kind == "upgrade") {
    unit->Upgrade(target->Id(), value);
  } else {
    ant->CompleteService(target->Id(), value);
  }
  int32_t reserved[3] = {};  // recharge, repair, upgrade steps
  if (ant != nullptr) {
    reserved[0] = ant->rechargeAmount;
    reserved[1] = ant->repairAmount;
    reserved[2] = ant->upgradeSteps;
  } else if (ap != s.actionPoints) {
    // The spider paid, so its act runs: one kind, its amount (an upgrade is one level).
    const int32_t act = spider->service_kind;
    if (act == UnitSpider::kServiceRecharge) reserved[0] = spider->service_amount;
    if (act == UnitSpider::kServiceRepair) reserved[1] = spider->service_amount;
    if (act == UnitSpider::kServiceUpgrade) reserved[2] = 1;
  }
  std::printf("recharge=%d repair=%d upgrade=%d energy=%d ap=%d\n", reserved[0], reserved[1], reserved[2],
              energy - s.energy, ap - s.actionPoints);
  return true;
}

}  // namespace kvz::sim
