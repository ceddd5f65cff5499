// The economic AI's stand-ins until the computer players' economic AI is built: a plan that keeps
// its request list and its HQ and producer entries but plans nothing, and a pathfinder that
// fails at once.
#include <utility>
#include <vector>

#include "economy/eai_services.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"

namespace kvz {
namespace {

// The buildings that take jobs of the plan: factories, shipyard, academy, airport and harbour.
bool IsProducer(int32_t typeCode) {
  return (typeCode >= kTypeLightWeaponFactory && typeCode <= kTypeMilitaryStructuresFactory) ||
         typeCode == kTypeAcademy || typeCode == kTypeBigAirport || typeCode == kTypeHarbor;
}

class PlanStandIn final : public EAIPlan {
 public:
  void SetWeights(float, float, float) override {}
  void SetOwner(PlayerEconomy*) override {}
  void AddBuilding(Entity* building) override {
    if (building == nullptr) return;
    if (building->TypeCode() == kTypeHQEconomyMode) {
      hq_.building = building;
      hqEntry = &hq_;
    } else if (IsProducer(building->TypeCode())) {
      producers.push_back(EAIPlanEntry{building, -1, 0});
    }
  }
  void RemoveBuilding(Entity* building) override {
    if (hqEntry != nullptr && hq_.building == building) {
      hq_ = EAIPlanEntry{};
      hqEntry = nullptr;
    }
    std::erase_if(producers, [building](const EAIPlanEntry& e) { return e.building == building; });
  }
  void CacheKeyItems() override {}
  void BuildInitialToDoList() override {}
  void Restart() override { phase = 0; }
  void Replan(const UnitTemplate*, Entity*) override {}
  void Clear() override {
    producers.clear();
    requests.clear();
    hqEntry = nullptr;
  }
  EAIPlanEntry* FindProducer(int32_t) override { return nullptr; }
  void CreateBuilding(int32_t, int32_t, int32_t, bool& created) override { created = false; }
  bool ChooseSite(int32_t, int32_t, int32_t, int32_t) override { return false; }

 private:
  EAIPlanEntry hq_;
};

class PathfinderStandIn final : public TubePathfinder {
 public:
  void Reset() override { state = kPathfinderFailed; }
  void SetRouteFromEntity(Entity*, int32_t, int32_t) override { state = kPathfinderFailed; }
  void SetRoute(int32_t, int32_t, int32_t, int32_t) override { state = kPathfinderFailed; }
  void Step() override { state = kPathfinderFailed; }
  std::vector<std::pair<int32_t, int32_t>> Cells() const override { return {}; }
};

EAIMakers& Makers() {
  static EAIMakers makers;
  return makers;
}

}  // namespace

void InstallEAIMakers(const EAIMakers& makers) { Makers() = makers; }

std::unique_ptr<EAIPlan> MakeEAIPlan() {
  if (Makers().makePlan != nullptr) return Makers().makePlan();
  return std::make_unique<PlanStandIn>();
}

std::unique_ptr<TubePathfinder> MakeTubePathfinder() {
  if (Makers().makePathfinder != nullptr) return Makers().makePathfinder();
  return std::make_unique<PathfinderStandIn>();
}

}  // namespace kvz
