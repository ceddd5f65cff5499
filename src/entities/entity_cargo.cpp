// Transports and their cargo at the root: loading into a transport, sending a carried entity
// out at one of the transport's exit points, taking cargo over from a transport and the retried
// send-out of the first cargo.
#include <algorithm>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_rules.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/shared_constants.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "ui/ui_services.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// The exit nodes of a transport's model, in the order they are tried.
constexpr const char* kExitNodes[] = {"_UnitPos", "_UnitPos01", "_UnitPos02", "_UnitPos03"};
// FindExitPoint uses this node in place of the four above when a harbor sends out cargo of
// movement kind 5 or 6.
constexpr const char* kWaterExitNode = "_waterpos";

// How long a send-out request may stay open before it is given up.
constexpr uint32_t kSendOutWaitSingle = 2000;
// The longer wait applies while a network game is running, five times that of a single game.
constexpr uint32_t kSendOutWaitNetwork = 10000;

// The mode is held twice, by the grid and by the entity's state. Change it through this helper so
// that the two agree.
void SetGridMode(Entity* entity, int mode) {
  GridSetEntityMode(entity, mode);
  entity->state->SetGridMode(mode);
}

// Without a running ground the height is 0. The cast drops the fraction, so 12.7 becomes 12.
int32_t SurfaceHeight(float x, float z) {
  GroundServices* grid = RunningGround();
  return static_cast<int32_t>(grid ? grid->get_surface_height(x, z) : 0.0f);
}

}  // namespace

int Entity::AddCargo(EntityID id) { return state->AddCargo(id); }

// An exact fit is accepted: with 3 free, a volume of 3 loads and a volume of 4 does not. A
// transport with no free space refuses even cargo of volume 0.
bool Entity::CanLoad(const UnitTemplate* cargoTemplate) {
  if (cargoTemplate == nullptr) return false;
  return state->freeCargoSpace != 0 && state->cargoCapacity != 0 &&
         state->freeCargoSpace >= cargoTemplate->cargoVolume;
}

// With checkSpace false the room is not tested here, so the caller must have done it. A refusal
// for lack of space is reported only when the entity belongs to the local player.
bool Entity::GoInside(EntityID transportId, bool checkSpace) {
  if (transportId == kNoEntity) return false;
  Entity* transport = GetEntityTable().FindEntity(transportId);
  if (transport == nullptr || transport == this) return false;
  if (checkSpace && !transport->CanLoad(unitTemplate)) {
    if (state->owner == GetGameState().localPlayer) {
      const char* key = transport->Category() == kCategoryUnit ? "war_nospace" : "war_nospacebld";
      Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false);
    }
    return false;
  }
  // An entity already aboard is refused before anything changes, so it is not entered in the cargo
  // twice.
  const auto& carried = transport->state->cargo;
  if (std::find(carried.begin(), carried.end(), this) != carried.end()) return false;
  SetGridMode(this, 2);
  if (transport->state->AddCargo(state->entityId) == 0) return false;
  RecalculateParameters();
  const int32_t unitType = UnitTypeOf();
  if (unitType == kLightGroundUnit || unitType == kHeavyGroundUnit || unitType == kStaticUnit) {
    RemoveFromAllGroupOrders(this);
  }
  RemoveFromDigitGroups(this);
  // The mission hears of the deselection before the chain is cleared.
  if (GetGameState().selectionHead == this) {
    Missions().OnObjectDeselected(this);
    ClearSelectionChain();
    GridClearRangeDisplay();
  }
  return true;
}

// Tries the nodes in order and stops at the first one with a free placement nearby. The three
// outputs may be used only after a true result.
bool Entity::FindExitPoint(const UnitTemplate* cargoTemplate, float position[3], int32_t& direction, uint8_t& arcWord) {
  if (cargoTemplate == nullptr) return false;
  const float reference = static_cast<float>(static_cast<int32_t>(state->floatPosition[1]));
  // The node's place, or the transport's own place when the model lacks the node.
  auto tryNode = [&](const char* node) {
    float point[3];
    // A model with none of the nodes still gets its tries, each starting from the transport's own
    // position.
    if (!GetNodePosition(node, point)) std::copy(state->floatPosition, state->floatPosition + 3, point);
    uint32_t exits = 0;
    if (!GetCombatMath().FindPlacementNear(point, reference, *cargoTemplate, position, direction, exits)) return false;
    // Only the low eight bits are kept: 0x1F3 would be stored as 0xF3.
    arcWord = static_cast<uint8_t>(exits);
    return true;
  };
  const int32_t kind = cargoTemplate->movementKind;
  // There is no fallback here: if the water node yields no place, the four ordinary nodes are not
  // tried.
  if (TypeCode() == kTypeHarbor && (kind == 5 || kind == 6)) return tryNode(kWaterExitNode);
  for (const char* node : kExitNodes) {
    if (tryNode(node)) return true;
  }
  return false;
}

// The record works in both directions: a network client reads the exit from it, while any other
// caller has it filled with the exit found here. Every refusal comes before the cargo is touched,
// so after false it is still aboard.
bool Entity::SendEntityOut(EntityID cargoId, CargoExitRecord* record) {
  if (cargoId == kNoEntity) return false;
  Entity* cargo = GetEntityTable().FindEntity(cargoId);
  if (cargo == nullptr || IsFlyingAircraft(this) || state->model == nullptr) return false;
  float exit[3] = {};
  int32_t direction = 0;
  uint8_t arcWord = 0;
  if (IsNetworkClient()) {
    // A client places the cargo only where the server chose.
    if (record == nullptr) return false;
    std::copy(record->position, record->position + 3, exit);
    direction = record->direction;
    arcWord = record->arcWord;
  } else {
    if (!FindExitPoint(cargo->unitTemplate, exit, direction, arcWord)) return false;
    if (record != nullptr) {
      std::copy(exit, exit + 3, record->position);
      record->direction = direction;
      record->arcWord = arcWord;
    }
  }
  // The cargo stands on whole coordinates, so height and tilt are taken there too; 10.9 becomes
  // 10. The detection update below gets the exit point with its fraction.
  const int32_t x = static_cast<int32_t>(exit[0]), z = static_cast<int32_t>(exit[2]);
  const float fx = static_cast<float>(x), fz = static_cast<float>(z);
  cargo->SetFacing(direction, true);
  cargo->SetPosition(x, z, SurfaceHeight(fx, fz), true, true);
  const int32_t unitType = cargo->UnitTypeOf();
  const bool ground = unitType == kLightGroundUnit || unitType == kHeavyGroundUnit || unitType == kStaticUnit;
  // Infantry is not tilted to the ground. For the rest, facing counts eighths of a turn, so facing
  // 2 gives an angle of pi/2.
  if (ground && !IsInfantryTypeCode(cargo->TypeCode())) {
    cargo->AlignToTerrain(fx, fz, static_cast<float>(cargo->state->facing) * (kPiF / 4.0f), true);
  }
  cargo->state->arcWord = arcWord;
  cargo->UpdateDetectionAt(exit[0], exit[2], direction);
  // The cargo leaves the list before its parameters are recalculated, just as GoInside
  // recalculates only after adding it.
  state->RemoveCargo(cargoId);
  cargo->RecalculateParameters();
  if (unitType == kAirUnit) cargo->ShowJets(true);
  // This replaces mode 2, set on loading: light and heavy ground units get 0, everything else,
  // static units included, gets 1.
  SetGridMode(cargo, unitType == kLightGroundUnit || unitType == kHeavyGroundUnit ? 0 : 1);
  Missions().OnUnitMoved(cargo);
  cargo->ResetWorkTarget();
  return true;
}

// Moves cargo over until nothing more fits, then tells whether this entity is filled to at least
// the given fraction. Without a transport or any capacity it returns true, so that a caller does
// not wait for a load that cannot come.
bool Entity::TakeCargoFromTransport(float fraction) {
  Entity* transport = state->transpId == kNoEntity ? nullptr : GetEntityTable().FindEntity(state->transpId);
  if (transport == nullptr || state->cargoCapacity == 0) return true;
  // The search starts from the front on each pass, because RemoveCargo has changed the list that
  // the inner loop was walking.
  for (;;) {
    Entity* next = nullptr;
    for (Entity* carried : transport->state->cargo) {
      // This entity may itself be carried by that transport, so it must not pick itself.
      if (carried != nullptr && carried != this && CanLoad(carried->unitTemplate)) {
        next = carried;
        break;
      }
    }
    if (next == nullptr) break;
    const EntityID id = next->Id();
    transport->state->RemoveCargo(id);
    if (!Server().GoInside(next, state->entityId, false)) {
      // Nothing may be left outside every cargo and off the grid: it goes back.
      LogGeneral("Entity::TakeCargoFromTransport: 0x%08x could not go inside 0x%08x\n", id, state->entityId);
      transport->state->AddCargo(id);
      // Going on would choose the same entity again and could loop forever.
      break;
    }
  }
  // With capacity 8 and 2 free, 6 / 8 gives 0.75, which meets a fraction of 0.75 but not 0.8. The
  // casts keep the division from being done in integers.
  const float used = static_cast<float>(state->cargoCapacity - state->freeCargoSpace);
  return used / static_cast<float>(state->cargoCapacity) >= fraction;
}

// False means a request is open and the call should be repeated; true means there is nothing to
// wait for or the wait has run out. Once the cargo has left, another id is at the front and the
// next call opens a new request for it.
bool Entity::SendOutFirstCargo() {
  if (state->cargo.empty()) return true;
  Entity* first = state->cargo.front();
  const EntityID firstId = first ? first->Id() : kNoEntity;
  const uint32_t now = platform::GetTickCount();
  // A null front entry also yields kNoEntity, which must not match the cleared id and pass for an
  // open request.
  if (sendOutRetryId != kNoEntity && sendOutRetryId == firstId) {
    const uint32_t wait = IsNetworkGameRunning() ? kSendOutWaitNetwork : kSendOutWaitSingle;
    // Tick counts wrap: the elapsed time is taken modulo 2^32.
    if (now - sendOutRetryTick < wait) return false;
    // With the id cleared, a later call can ask again for the same cargo.
    sendOutRetryId = kNoEntity;
    return true;
  }
  sendOutRetryTick = now;
  sendOutRetryId = firstId;
  if (state->model == nullptr || first == nullptr || GetEntityTable().FindEntity(firstId) == nullptr) return true;
  Server().SendEntityOut(this, firstId);
  return false;
}

}  // namespace kvz
