// The players' economies over their economy objects (called directly at and above the economy,
// and the program's answer to Economy() below it), and the installation of the players' economy
// objects.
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
#include "entities/entity_pass.h"
#include "game/game_state.h"

namespace kvz {
namespace {

// Both the record and the economy on a record can be missing; either case gives null, so the
// methods below need to test just this one result.
PlayerEconomy* EconomyOf(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  return record != nullptr ? record->economy : nullptr;
}

// The pointer is borrowed: the economy's energyNet keeps ownership, so use it within the call and
// don't store it.
const EnergyNet* NetOf(int player) {
  PlayerEconomy* economy = EconomyOf(player);
  return economy != nullptr ? economy->energyNet.get() : nullptr;
}


}  // namespace

void PlayerEconomies::MakePlayerEconomy(PlayerRecord& record) {
  auto economy = std::make_unique<PlayerEconomy>();
  // The plain pointer has to be taken before the move, which leaves the local owner empty. From
  // then on economyPart owns the object and record.economy merely points at it, so the two must be
  // replaced together.
  record.economy = economy.get();
  record.economyPart = std::move(economy);
}

void PlayerEconomies::UpdateEconomy(int player, float gameTime) {
  if (PlayerEconomy* e = EconomyOf(player)) e->Update(gameTime);
}

void PlayerEconomies::CheckHQConnections(int player) {
  if (PlayerEconomy* e = EconomyOf(player)) e->CheckHQConnections();
}

void PlayerEconomies::CreateRealTubes(int player) {
  PlayerEconomy* e = EconomyOf(player);
  if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->CreateRealTubes(e->owner, 1);
}

void PlayerEconomies::CreateTubePath(int player, const int32_t coordinates[4]) {
  PlayerEconomy* e = EconomyOf(player);
  // The array parameter is really a plain pointer, so the caller must supply four readable values;
  // they are passed on in their array order.
  if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->CreatePath(coordinates[0], coordinates[1], coordinates[2], coordinates[3]);
}

void PlayerEconomies::ClearTubePathMarks(int player) {
  PlayerEconomy* e = EconomyOf(player);
  if (e != nullptr && e->tubesNet != nullptr) e->tubesNet->ClearPathMarks();
}

int PlayerEconomies::SaveEconomy(int player, const char*) {
  PlayerEconomy* e = EconomyOf(player);
  // The condition groups as (no economy or OnSave succeeded), and OnSave is not called on a null
  // economy because the test stops at the first true part.
  return e == nullptr || e->OnSave() ? 0 : -1;
}

bool PlayerEconomies::GetProductionProgress(Entity* building, float& progress, float& total) {
  // Both outputs are zeroed before the cast, so a caller may read them even after a false answer
  // for something that is not a building.
  progress = 0.0f;
  total = 0.0f;
  auto* base = dynamic_cast<BuildingBase*>(building);
  if (base == nullptr) return false;
  // The research academy's queue is costed by the items-net kind of its head.
  progress = base->GetProductionProgress(base->TypeCode() == kTypeAcademy, &total);
  // Only the total decides the answer. After true it is above zero, so progress can be divided by
  // it; after false with a real building, progress may still hold a value.
  return total > 0.0f;
}

int32_t PlayerEconomies::ItemsNetTopKind(int player, const UnitTemplate* t) {
  const items_net* net = ItemsNetOf(player);
  // -1 stands for a player without an items net, here and in the next two queries.
  return net != nullptr ? net->get_top_kind(t) : -1;
}

int32_t PlayerEconomies::ItemsNetTopNextKind(int player, const UnitTemplate* t) {
  const items_net* net = ItemsNetOf(player);
  return net != nullptr ? net->get_top_next_kind(t) : -1;
}

int32_t PlayerEconomies::ItemsNetTopDoneKind(int player, const UnitTemplate* t) {
  const items_net* net = ItemsNetOf(player);
  return net != nullptr ? net->get_top_done_kind(t) : -1;
}

std::string PlayerEconomies::ItemsNetRequirementsText(int player, const UnitTemplate* t, int32_t kind) {
  std::string text;
  // The net fills the string by reference; without a net it stays empty, which is then the answer.
  if (const items_net* net = ItemsNetOf(player)) net->get_requirements_text(t, kind, text);
  return text;
}

void PlayerEconomies::ItemsNetSetDoneByTemplate(int player, const UnitTemplate* t, int32_t kind) {
  if (items_net* net = ItemsNetOf(player)) net->set_done_by_template(t, kind, 1);
}

void PlayerEconomies::ActivateEconomicAI(int player) {
  if (PlayerEconomy* e = EconomyOf(player)) {
    // The flag is set before the restart, so the restart already runs with the AI marked active.
    e->eaiActive = 1;
    e->RestartPlan();
  }
}

void PlayerEconomies::RestartEconomyPlan(int player) {
  if (PlayerEconomy* e = EconomyOf(player)) e->RestartPlan();
}

void PlayerEconomies::OnBuildingPlaced(int player, Entity* building) {
  if (PlayerEconomy* e = EconomyOf(player)) e->OnBuildingPlaced(building);
}

void PlayerEconomies::OnBuildingCompleted(int player, Entity* building) {
  if (PlayerEconomy* e = EconomyOf(player)) e->OnBuildingCompleted(building);
}

bool PlayerEconomies::IsWithinRailLength(int player, int32_t x, int32_t z) {
  const EnergyNet* net = NetOf(player);
  return net != nullptr && net->IsWithinRailLength(x, z);
}

Entity* PlayerEconomies::EnergyNetNearestBuilding(int player, int32_t x, int32_t z, int32_t radius) {
  const EnergyNet* net = NetOf(player);
  return net != nullptr ? net->FindNearestBuilding(x, z, radius) : nullptr;
}

bool PlayerEconomies::HasEnergyNet(int player) { return NetOf(player) != nullptr; }

bool PlayerEconomies::EnergyNetIsNear(int player, int32_t x, int32_t z, int32_t radius) {
  const EnergyNet* net = NetOf(player);
  return net != nullptr && net->IsNear(x, z, radius);
}

const UnitProjection* PlayerEconomies::ShipyardFreeDock(Entity* shipyard) {
  auto* yard = dynamic_cast<BShipyard*>(shipyard);
  // Null has two causes that the caller can't tell apart by the pointer alone: the dock is taken,
  // or the entity is not a shipyard at all.
  return yard != nullptr && yard->IsDockFree() ? yard->GetDockFootprint() : nullptr;
}

const TubeRoutePlan* PlayerEconomies::GetTubeRoutePlan(int player) {
  PlayerEconomy* e = EconomyOf(player);
  if (e == nullptr || e->tubesNet == nullptr) return nullptr;
  // The answer points at the net's own drawnPath and not at a copy, so it changes with the
  // drawing. It is given only while a drawing is under way and its first is set.
  const TubeRoutePlan& path = e->tubesNet->drawnPath;
  return path.drawing != kTubeNotDrawing && path.first != nullptr ? &path : nullptr;
}

float PlayerEconomies::RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  PlayerEconomy* e = EconomyOf(player);
  // Without a tubes net each segment rates 1.0.
  return e != nullptr && e->tubesNet != nullptr ? e->tubesNet->RateSegment(x0, y0, x1, y1) : 1.0f;
}

void PlayerEconomies::OnBuildingRemoved(Entity* building) {
  if (building == nullptr) return;
  // The owner is read from the building itself, so this must run while the building still carries
  // its owner.
  if (PlayerEconomy* e = EconomyOf(building->Owner())) e->OnBuildingRemoved(building);
}

// The kvz:: prefix is needed: the bare name would find this method first and call itself without
// end.
int32_t PlayerEconomies::ItemsNetUpgradeLevel(const Entity* entity) { return kvz::ItemsNetUpgradeLevel(entity); }

void PlayerEconomies::EconomyOnLoad(int player) {
  // The second lookup of the record can't give null here, since EconomyOf has just reached the
  // economy through the same record.
  if (PlayerEconomy* e = EconomyOf(player)) e->OnLoad(GetGameState().Player(player));
}

void PlayerEconomies::EconomyClear(int player) {
  if (PlayerEconomy* e = EconomyOf(player)) e->Clear();
}

void PlayerEconomies::PurgeCreatorList(int player) {
  // dynamic_cast passes a null through, so a player without a headquarters needs no test of its
  // own.
  if (auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(player))) hq->PurgeCreatorList();
}

PlayerEconomies& ProgramEconomy() {
  // The object is built on the first call, so it can be used from start-up code whatever the order
  // in which the files' globals are set up.
  static PlayerEconomies economies;
  return economies;
}

}  // namespace kvz
