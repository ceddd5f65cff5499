// The economy services over the players' economy objects (the program's answer to Economy()),
// and the installation of the players' economy objects.
#include "economy/economy_install.h"

#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_shipyard.h"
#include "buildings/building_base.h"
#include "economy/economy_services.h"
#include "economy/energy_net.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_hooks.h"
#include "entities/entity_pass.h"
#include "game/game_state.h"

namespace kvz {
namespace {

PlayerEconomy* EconomyOf(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  return record != nullptr ? record->economy : nullptr;
}

const EnergyNet* NetOf(int player) {
  PlayerEconomy* economy = EconomyOf(player);
  return economy != nullptr ? economy->energyNet.get() : nullptr;
}

class PlayerEconomyServices final : public EconomyServices {
 public:
  void UpdateEconomy(int player, float gameTime) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->Update(gameTime);
  }
  void CheckHQConnections(int player) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->CheckHQConnections();
  }
  void CreateRealTubes(int player) override {
    PlayerEconomy* e = EconomyOf(player);
    if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->CreateRealTubes(e->owner, 1);
  }
  void CreateTubePath(int player, const int32_t coordinates[4]) override {
    PlayerEconomy* e = EconomyOf(player);
    if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->CreatePath(coordinates[0], coordinates[1], coordinates[2], coordinates[3]);
  }
  void ClearTubePathMarks(int player) override {
    PlayerEconomy* e = EconomyOf(player);
    if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->ClearPathMarks();
  }
  int SaveEconomy(int player, const char*) override {
    PlayerEconomy* e = EconomyOf(player);
    return e == nullptr || e->OnSave() ? 0 : -1;
  }
  bool GetProductionProgress(Entity* building, float& progress, float& total) override {
    progress = 0.0f;
    total = 0.0f;
    auto* base = dynamic_cast<BuildingBase*>(building);
    if (base == nullptr) return false;
    // The research academy's queue is costed by the items-net kind of its head.
    progress = base->GetProductionProgress(base->TypeCode() == kTypeAcademy, &total);
    return total > 0.0f;
  }
  int32_t ItemsNetTopKind(int player, const UnitTemplate* t) override {
    const items_net* net = ItemsNetOf(player);
    return net != nullptr ? net->get_top_kind(t) : -1;
  }
  int32_t ItemsNetTopNextKind(int player, const UnitTemplate* t) override {
    const items_net* net = ItemsNetOf(player);
    return net != nullptr ? net->get_top_next_kind(t) : -1;
  }
  int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* t) override {
    const items_net* net = ItemsNetOf(player);
    return net != nullptr ? net->get_top_done_kind(t) : -1;
  }
  std::string ItemsNetRequirementsText(int player, const UnitTemplate* t, int32_t kind) override {
    std::string text;
    if (const items_net* net = ItemsNetOf(player)) net->get_requirements_text(t, kind, text);
    return text;
  }
  void ItemsNetSetDoneByTemplate(int player, const UnitTemplate* t, int32_t kind) override {
    if (items_net* net = ItemsNetOf(player)) net->set_done_by_template(t, kind, 1);
  }
  void ActivateEconomicAI(int player) override {
    if (PlayerEconomy* e = EconomyOf(player)) {
      e->eaiActive = 1;
      e->RestartPlan();
    }
  }
  void RestartEconomyPlan(int player) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->RestartPlan();
  }
  void OnBuildingPlaced(int player, Entity* building) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->OnBuildingPlaced(building);
  }
  void OnBuildingCompleted(int player, Entity* building) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->OnBuildingCompleted(building);
  }
  bool IsWithinRailLength(int player, int32_t x, int32_t z) override {
    const EnergyNet* net = NetOf(player);
    return net != nullptr && net->IsWithinRailLength(x, z);
  }
  Entity* EnergyNetNearestBuilding(int player, int32_t x, int32_t z, int32_t radius) override {
    const EnergyNet* net = NetOf(player);
    return net != nullptr ? net->FindNearestBuilding(x, z, radius) : nullptr;
  }
  bool HasEnergyNet(int player) override { return NetOf(player) != nullptr; }
  bool EnergyNetIsNear(int player, int32_t x, int32_t z, int32_t radius) override {
    const EnergyNet* net = NetOf(player);
    return net != nullptr && net->IsNear(x, z, radius);
  }
  const UnitProjection* ShipyardFreeDock(Entity* shipyard) override {
    auto* yard = dynamic_cast<BShipyard*>(shipyard);
    return yard != nullptr && yard->IsDockFree() ? yard->GetDockFootprint() : nullptr;
  }
  const TubeRoutePlan* GetTubeRoutePlan(int player) override {
    PlayerEconomy* e = EconomyOf(player);
    if (e == nullptr || e->tubesNet == nullptr) return nullptr;
    const TubeRoutePlan& path = e->tubesNet->drawnPath;
    return path.drawing != kTubeNotDrawing && path.first != nullptr ? &path : nullptr;
  }
  float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    PlayerEconomy* e = EconomyOf(player);
    return e != nullptr && e->tubesNet != nullptr ? e->tubesNet->RateSegment(x0, y0, x1, y1) : 1.0f;
  }
  void EconomyOnLoad(int player) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->OnLoad(GetGameState().Player(player));
  }
  void EconomyClear(int player) override {
    if (PlayerEconomy* e = EconomyOf(player)) e->Clear();
  }
  void PurgeCreatorList(int player) override {
    if (auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(player))) hq->PurgeCreatorList();
  }
};

PlayerEconomy* CreateEconomy(int) { return new PlayerEconomy(); }
void ClearEconomy(PlayerEconomy* economy) { economy->Clear(); }
void DestroyEconomy(PlayerEconomy* economy) { delete economy; }


void BuildingRemoved(Entity* building) {
  if (building == nullptr) return;
  if (PlayerEconomy* e = EconomyOf(building->Owner())) e->OnBuildingRemoved(building);
}

}  // namespace

EconomyServices& ProgramEconomy() {
  static PlayerEconomyServices services;
  return services;
}

void InstallPlayerEconomy() {
  InstallEconomy(nullptr);
  GameStateHooks& hooks = GetGameStateHooks();
  hooks.createEconomy = CreateEconomy;
  hooks.clearEconomy = ClearEconomy;
  hooks.destroyEconomy = DestroyEconomy;
  GetEntityHooks().onBuildingRemoved = BuildingRemoved;
  GetEntityHooks().itemsNetUpgradeLevel = ItemsNetUpgradeLevel;
}

}  // namespace kvz
