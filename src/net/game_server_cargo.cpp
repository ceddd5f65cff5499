// The game server's shared cargo changes and the unit speed setting in a single-player game:
// entering a transport, leaving it, moving cargo between transports. The server and client
// columns belong to the network side.
#include <algorithm>

#include "ai/tai_trace_dump.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/turns.h"
#include "net/game_server.h"

namespace kvz {
bool GameServer::GoInside(Entity* entity, EntityID target, bool checkSpace) {
  if (entity == nullptr) return false;
  TraceAiGoInside(*entity, target);
  switch (GetMode()) {
    case Mode::kSinglePlayer:
      return entity->GoInside(target, checkSpace);
    case Mode::kServer:
      if (!entity->GoInside(target, checkSpace)) return false;
      LogNet("\nSend GoInside enity: %d, targetID = %d", entity->Id(), target);
      SendMessage(WriteGoInside({entity->Id(), target}), kToAllPlayers);
      return true;
    case Mode::kClient: {
      if (target == kNoEntity) return false;
      Entity* into = FindEntity(target);
      if (into == nullptr) return false;
      if (checkSpace && !into->CanLoad(entity->unitTemplate)) {
        // Tried here so that the player sees why the unit stays outside.
        entity->GoInside(target, true);
        return false;
      }
      LogNet("\nSend GoInside enity: %d, targetID = %d", entity->Id(), target);
      SendMessage(WriteGoInside({entity->Id(), target}), kToServerPlayer);
      return true;
    }
  }
  return false;
}

bool GameServer::SendEntityOut(Entity* container, EntityID cargo) {
  if (container == nullptr) return false;
  TraceAiSendOut(*container, cargo);
  switch (GetMode()) {
    case Mode::kSinglePlayer:
      return container->SendEntityOut(cargo, nullptr);
    case Mode::kServer: {
      CargoExitRecord exit;
      if (!container->SendEntityOut(cargo, &exit)) return false;
      LogNet("\nGS: SendEntityOut : ent_ID = %d, dir = %d, dir_pos = %d, tmp_V3.x = %d", cargo, exit.direction,
             exit.arcWord, static_cast<int>(exit.position[0]));
      SendMessage(WriteSendEntOut({cargo, container->Id(), exit.position[0], exit.position[1], exit.position[2],
                                   exit.direction, exit.arcWord}),
                  kToAllPlayers);
      return true;
    }
    case Mode::kClient:
      LogNet("\nGS: Send KVMSG_SendEntOut to server (entity_ID %d)", cargo);
      SendMessage(WriteSendEntOut({cargo, container->Id(), 0.0f, 0.0f, 0.0f, 0, 0}), kToServerPlayer);
      return true;
  }
  return false;
}

void GameServer::TransferCargo(Entity* cargo, Entity* destination, Entity* source) {
  if (cargo == nullptr || destination == nullptr || source == nullptr) return;
  TraceAiTransfer(*cargo, *destination, *source);
  // Only what the source carries moves: an entity standing in the world (or in another
  // transport) put into a cargo list would be in two places at once.
  if (!Carries(*source, *cargo)) {
    LogNet("\nGS: TransferCargo: 0x%08x is not carried by 0x%08x", cargo->Id(), source->Id());
    return;
  }
  if (GetMode() == Mode::kClient) {
    SendMessage(WriteTransferCargo({cargo->Id(), destination->Id(), source->Id()}), kToServerPlayer);
    return;
  }
  const EntityID id = cargo->Id();
  source->state->RemoveCargo(id);
  if (destination->state->AddCargo(id) == 0 && cargo->state->transpId == kNoEntity) {
    // A cargo the destination refuses stays with the source rather than in no cargo at all.
    LogNet("\nGS: TransferCargo: 0x%08x refused by 0x%08x, kept by 0x%08x\n", id, destination->Id(), source->Id());
    source->state->AddCargo(id);
  }
  if (GetMode() == Mode::kServer)
    SendMessage(WriteTransferCargo({id, destination->Id(), source->Id()}), kToAllPlayers);
}

bool GameServer::Carries(const Entity& source, const Entity& cargo) {
  const auto& carried = source.state->cargo;
  return cargo.state->transpId == source.Id() && std::find(carried.begin(), carried.end(), &cargo) != carried.end();
}

void GameServer::SendUnitSpeed(int player, int setting, int speed) {
  if (GetMode() != Mode::kSinglePlayer) {
    SendMessage(WritePlayerSetting({player, setting, kPlayerSettingUnitSpeed, speed, {}}), kToAllPlayers);
    return;
  }
  // The setting comes from this computer, whose own player already keeps it.
  if (setting == 0) SetRemoteUnitSpeed(player, true, speed);
}

}  // namespace kvz
