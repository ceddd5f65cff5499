// The game server's shared cargo changes and the unit speed setting in a single-player game:
// entering a transport, leaving it, moving cargo between transports. The server and client
// columns belong to the network side.
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/turns.h"
#include "net/game_server.h"

namespace kvz {
namespace {

void NoNetwork(const char* operation) { LogNet("GS: %s: no network game side installed\n", operation); }

}  // namespace

bool GameServer::GoInside(Entity* entity, EntityID target, bool checkSpace) {
  if (entity == nullptr) return false;
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) return network_->GoInside(entity, target, checkSpace);
    NoNetwork("GoInside");
    return false;
  }
  return entity->GoInside(target, checkSpace);
}

bool GameServer::SendEntityOut(Entity* container, EntityID cargo) {
  if (container == nullptr) return false;
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) return network_->SendEntityOut(container, cargo);
    NoNetwork("SendEntityOut");
    return false;
  }
  return container->SendEntityOut(cargo, nullptr);
}

void GameServer::TransferCargo(Entity* cargo, Entity* destination, Entity* source) {
  if (cargo == nullptr || destination == nullptr || source == nullptr) return;
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) {
      network_->TransferCargo(cargo, destination, source);
    } else {
      NoNetwork("TransferCargo");
    }
    return;
  }
  const EntityID id = cargo->Id();
  source->state->RemoveCargo(id);
  if (destination->state->AddCargo(id) == 0 && cargo->state->transpId == kNoEntity) {
    // A cargo the destination refuses stays with the source rather than in no cargo at all.
    LogNet("GS: TransferCargo: 0x%08x refused by 0x%08x, kept by 0x%08x\n", id, destination->Id(), source->Id());
    source->state->AddCargo(id);
  }
}

void GameServer::SendUnitSpeed(int player, int setting, int speed) {
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) {
      network_->SendUnitSpeed(player, setting, speed);
    } else {
      NoNetwork("SendUnitSpeed");
    }
    return;
  }
  // The setting comes from this computer, whose own player already keeps it.
  if (setting == 0) SetRemoteUnitSpeed(player, true, speed);
}

}  // namespace kvz
