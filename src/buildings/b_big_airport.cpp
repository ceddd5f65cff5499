// The big airport's service: see b_big_airport.h. Its panel is in b_big_airport_panel.cpp.
#include "buildings/b_big_airport.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "buildings/building_service.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "game/user_paths.h"
#include "net/game_server_services.h"
#include "units/cargo_rules.h"
#include "units/service_acts.h"

namespace kvz {
namespace {

// The service step runs at most once a second of game time.
constexpr float kServiceInterval = 1.0f;

// A unit without a template gets -1, so callers need no null check of their own.
int32_t MovementKindOf(const Entity& unit) { return unit.unitTemplate ? unit.unitTemplate->movementKind : -1; }

}  // namespace

// The grid gets all 64 cells (4 x 16) here and keeps that size; FillGrid and the panel index it
// without resizing. The fourth column is never filled, so its cells stay kNoEntity.
BBigAirport::BBigAirport()
    : transportGrid(static_cast<size_t>(kGridColumns * kGridRows), kNoEntity),
      serviceList(std::make_unique<TAIUnitList>(true)) {}

BBigAirport::~BBigAirport() = default;

bool BBigAirport::IsServedInside(const Entity& unit) const { return unit.UnitTypeOf() == kAirUnit; }

bool BBigAirport::IsOwnMovementKind(const Entity& unit) const {
  return MovementKindOf(unit) == static_cast<int32_t>(MoveKind::Air);
}

bool BBigAirport::IsOwnUnitType(const Entity& unit) const { return unit.UnitTypeOf() == kAirUnit; }

// ---------------------------------------------------------------- service step

void BBigAirport::Work(float gameTime) {
  // Every condition must hold for a service. lastServiceTime starts at -1, so the first call only
  // stamps the time. In a network game only the computer that runs the building here serves; the
  // acts are announced from there.
  const bool serves = lastServiceTime > 0.0f && state->workState != 0 && work.buildingState == kBuildingWorking &&
                      state->energyReceived != 0.0f && state->tubesLink != 0 &&
                      (!IsNetworkGameRunning() || computerRunHere);
  if (serves) {
    const float elapsed = gameTime - lastServiceTime;
    // Not stored: the elapsed time grows until a whole second has passed.
    if (elapsed < kServiceInterval) return;
    // Fractions are dropped, not carried over, because lastServiceTime moves to the present time
    // after a service. At a speed of 10 per second, 1.25 seconds give 12 points and the remaining
    // half point is lost.
    const int32_t points = TruncToInt(elapsed * AirportHarborRepairSpeed);
    const int32_t energy = TruncToInt(elapsed * AirportHarborRechargeSpeed);
    // The ids first: the acts look every unit up again.
    std::vector<EntityID> served;
    for (const Entity* unit : state->cargo) {
      if (unit != nullptr && IsServedInside(*unit)) served.push_back(unit->Id());
    }
    for (EntityID id : served) {
      // Null when the unit has gone since its id was collected, for example through an act on an
      // earlier unit.
      Entity* unit = GetEntityTable().FindEntity(id);
      if (unit == nullptr || unit->unitTemplate == nullptr) continue;
      // The upgrade comes first, so the health and energy tests below read the unit as the upgrade
      // leaves it. All three acts draw on the same stock, so what is spent here is no longer there
      // for the repair, nor the repair's cost for the recharge.
      if (unit->CanUpgradeFurther()) Upgrade(id, -1);
      if (unit->state->health < unit->unitTemplate->health) Repair(id, points);
      if (unit->state->energy < unit->unitTemplate->accTotal) Recharge(id, energy);
    }
  }
  // Also while the building does not serve: no service is caught up later.
  lastServiceTime = gameTime;
}

// ---------------------------------------------------------------- acts

int32_t BBigAirport::GetAffordableRecharge(const Entity& target) const {
  // Without an owner's stock nothing is affordable, so the answer is 0 and not an error.
  const float* stock = OwnerEnergyStock(*this);
  return stock ? AffordableRecharge(*stock, target) : 0;
}

int32_t BBigAirport::GetAffordableRepair(const Entity& target) const {
  const float* stock = OwnerEnergyStock(*this);
  return stock ? AffordableRepair(*stock, target) : 0;
}

int32_t BBigAirport::GetAffordableUpgradeLevels(const Entity& target) const {
  const float* stock = OwnerEnergyStock(*this);
  return stock ? AffordableUpgradeLevels(*stock, target) : 0;
}

void BBigAirport::Recharge(EntityID id, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  // A replayed act takes its amount as it stands, since it was already limited where it was first
  // carried out; limiting it again against this computer's stock could give a different result. A
  // new act is cut to what the stock can pay.
  const int32_t wanted = IsReplayedAct(*this, amount) ? amount : std::min(amount, GetAffordableRecharge(*target));
  const int32_t given = GiveEnergy(*target, wanted);
  // Paid is what GiveEnergy returned, not what was wanted, at one unit of stock per unit of
  // energy. The announcement carries the same figure.
  PayFromStock(*stock, static_cast<float>(given));
  AnnounceServiceAct(*this, RepairCommand() + 1, id, given);
  UpdateHealthWarnings();
}

void BBigAirport::Repair(EntityID id, int32_t amount) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  const int32_t wanted = IsReplayedAct(*this, amount) ? amount : std::min(amount, GetAffordableRepair(*target));
  const int32_t points = GiveHealth(*target, wanted);
  // Health is paid by the point: the points returned by GiveHealth times the energy price of one
  // point.
  PayFromStock(*stock, static_cast<float>(points * Ant_RepairEnergyPerHealthPoint));
  AnnounceServiceAct(*this, RepairCommand(), id, points);
  UpdateHealthWarnings();
}

void BBigAirport::Upgrade(EntityID id, int32_t) {
  Entity* target = GetEntityTable().FindEntity(id);
  float* stock = OwnerEnergyStock(*this);
  if (target == nullptr || stock == nullptr) return;
  // Levels follow the grant rule on every computer; no amount travels.
  UpgradeFromStock(*target, *stock);
  // The three commands are consecutive: 15 repair, 16 recharge and 17 upgrade here, 18 to 20 for
  // the harbour. An overridden RepairCommand therefore moves all three.
  AnnounceServiceAct(*this, RepairCommand() + 2, id, -1);
}

// ---------------------------------------------------------------- entry test and service list

bool BBigAirport::CanLoad(const UnitTemplate* cargo) {
  // Units that are not aircraft may enter too, as long as they fit and are not ships; Work passes
  // over them because IsServedInside accepts air units only.
  return FitsCargoSpace(*this, cargo) && cargo->unitType != kWaterUnit && cargo->unitType != kDeepWaterUnit;
}

std::vector<Entity*> BBigAirport::GridTransports() {
  std::vector<Entity*> transports;
  for (Entity* unit : state->cargo) {
    if (unit != nullptr && unit->state->cargoCapacity > 0 && IsOwnUnitType(*unit)) transports.push_back(unit);
  }
  return transports;
}

void BBigAirport::FillGrid() {
  std::fill(transportGrid.begin(), transportGrid.end(), kNoEntity);
  const std::vector<Entity*> transports = GridTransports();
  // At most 48 transports (3 filled columns x 16 rows) are shown; the rest stay inside but get no
  // cell.
  const size_t shown = std::min(transports.size(), static_cast<size_t>(kGridFilledColumns * kGridRows));
  if (shown < transports.size() && !gridOverflowLogged_) {
    gridOverflowLogged_ = true;
    LogGeneral("%s 0x%08x: %zu transports inside, the grid shows the first %zu\n", TemplateName(), Id(),
               transports.size(), shown);
  }
  for (size_t k = 0; k < shown; ++k) {
    // Transports run along the rows, three to a row, while a row is four cells wide. Transport 4
    // goes to column 1, row 1, which is cell 1 x 4 + 1 = 5.
    const size_t column = k % kGridFilledColumns;
    const size_t row = k / kGridFilledColumns;
    transportGrid[row * kGridColumns + column] = transports[k]->Id();
  }
  // The selection is cleared before the search, so a remembered transport that is not in the grid
  // leaves nothing selected. rememberedTransport itself is kept, and the selection returns once
  // the transport is in the grid again.
  selectedColumn = selectedRow = -1;
  selectedTransport = kNoEntity;
  // Without this return the search for kNoEntity would find the first empty cell and select it.
  if (rememberedTransport == kNoEntity) return;
  const auto cell = std::find(transportGrid.begin(), transportGrid.end(), rememberedTransport);
  if (cell == transportGrid.end()) return;
  const int32_t index = static_cast<int32_t>(cell - transportGrid.begin());
  selectedColumn = index % kGridColumns;
  selectedRow = index / kGridColumns;
  selectedTransport = rememberedTransport;
}

// Reads transportGrid as FillGrid last left it, so the grid must be filled first. Units are looked
// up by id, and those that have gone, are of another movement kind or need nothing are left out.
void BBigAirport::CollectFromGrid() {
  serviceList->clear();
  std::vector<EntityID> seen;
  for (EntityID id : transportGrid) {
    if (id == kNoEntity || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    Entity* unit = GetEntityTable().FindEntity(id);
    if (unit == nullptr || unit == this || !IsOwnMovementKind(*unit)) continue;
    const int32_t need = ServiceNeedOf(*unit, state->owner);
    if (need != 0) serviceList->add_with_value(unit, need);
  }
  LogServiceList(*serviceList);
}

void BBigAirport::CollectServiceTargets() { CollectFromGrid(); }

// The three tests answer from the service list as last collected, not from the unit's present
// state; each looks at its own bit of the stored need.
bool BBigAirport::CanRecharge(Entity* target) {
  return (ServiceListValue(*serviceList, target) & kServiceNeedRecharge) != 0;
}
bool BBigAirport::CanRepair(Entity* target) { return (ServiceListValue(*serviceList, target) & kServiceNeedRepair) != 0; }
bool BBigAirport::CanUpgrade(Entity* target) {
  return (ServiceListValue(*serviceList, target) & kServiceNeedUpgrade) != 0;
}

// ---------------------------------------------------------------- user paths

void BBigAirport::SendOutAlongUserPaths(Entity* building, Entity* unit, bool sentOut) {
  if (building == nullptr || unit == nullptr) return;
  for (const std::unique_ptr<UserPath>& path : GetUserPaths().paths) {
    if (path == nullptr) continue;
    const auto& points = path->points;
    for (size_t j = 0; j < points.size(); ++j) {
      // The first matching point of the first matching path decides; later paths through the
      // building are not considered, as the function returns after one assignment.
      if (points[j].target != building->Id()) continue;
      // The unit must be sent out before the path takes it over, hence the order.
      if (!sentOut) Server().SendEntityOut(building, unit->Id());
      auto units = std::make_unique<TAIUnitList>(true);
      units->add_with_value(unit, 1);
      AssignUserPath(std::move(units), path.get(), j != 0, nullptr, nullptr, true);
      GetGameState().frameFlags |= kFrameFlagRefreshSelection;
      return;
    }
  }
}

}  // namespace kvz
