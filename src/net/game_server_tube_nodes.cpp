// The game server's tube nodes and tube commands in a network game: nodes are queued and
// created in batches (a client asks, the server creates and announces what it made), and the
// commands that change standing nodes go out as command batches. See game_server.h.
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_id.h"
#include "game/game_state.h"
#include "net/game_server.h"

namespace kvz {
namespace {

bool ValidPlayer(int player) { return player >= 0 && player < kNetPlayerSlotCount; }

}  // namespace

void GameServer::QueueTubeCenter(const EntityCreateInfo& info) {
  const int player = GetMode() == Mode::kClient ? OwnPlayer() : info.owner;
  if (!ValidPlayer(player)) {
    LogNet("\nGS: tube node of player %d not queued", player);
    return;
  }
  std::vector<TubeCenterRecord>& queue = tubeQueues_[player];
  if (queue.size() >= kMaxQueuedBatchRecords) {
    LogNet("\nGS: tube node queue of player %d full, node at (%d, %d) dropped", player, info.x, info.z);
    return;
  }
  queue.push_back({info.x, info.z, info.height, info.tubeNodeValue, info.tubeNodeValue2, 0});
}

void GameServer::SendTubeCenters(int player) {
  const Mode mode = GetMode();
  if (mode == Mode::kSinglePlayer) return;
  if (player == -1) player = OwnPlayer();
  if (!ValidPlayer(player)) return;
  std::vector<TubeCenterRecord> queue = std::move(tubeQueues_[player]);
  tubeQueues_[player].clear();
  if (mode == Mode::kClient) {
    if (queue.empty()) return;
    for (const auto& part : SplitTubeCenters(KVMSG_TubeCentersRequest, static_cast<uint8_t>(player), queue))
      SendMessage(part, kToServerPlayer);
    return;
  }
  std::vector<TubeCenterRecord> created;
  for (TubeCenterRecord& record : queue) {
    if (CreateTubeCenter(record, player) != nullptr) created.push_back(record);
  }
  if (created.empty()) return;
  for (const auto& part : SplitTubeCenters(KVMSG_TubeCentersCreated, static_cast<uint8_t>(player), created))
    SendMessage(part, kToAllPlayers);
}

Entity* GameServer::CreateTubeCenter(TubeCenterRecord& record, int player) {
  PlayerRecord* owner = GetGameState().Player(player);
  if (owner == nullptr) return nullptr;
  if (GetMode() == Mode::kServer) {
    record.id = AllocateEntityID(player);
  } else {
    // Every computer allocates a player's ids in the same order, so the id the server gave is
    // the one this computer would give; when it is not, the server's id holds.
    if (EntityIdOwner(record.id) != player || record.id >= kFirstInvalidEntityID ||
        FindRegisteredEntity(record.id) != nullptr) {
      LogNet("\nGS: tube node 0x%08x of player %d not created: the id is not free for that player", record.id,
             player);
      return nullptr;
    }
    const EntityID own = MakeEntityID(player, static_cast<uint32_t>(owner->nextEntitySerial));
    if (own != record.id)
      LogNet("\nGS: tube node created as 0x%08x where this computer would have given 0x%08x", record.id, own);
  }
  EntityCreateInfo info;
  info.templateName = "TubeCenter";
  info.owner = player;
  info.x = record.x;
  info.z = record.z;
  info.height = record.height;
  info.tubeNodeValue = static_cast<int16_t>(record.value1);
  info.tubeNodeValue2 = record.value2;
  return CreateEntityHere(info, record.id);
}

void GameServer::HandleTubeCenters(const uint8_t* message, int length, int sender) {
  TubeCentersMessage m;
  std::string why;
  ReadTubeCenters(message, static_cast<size_t>(length), m, why);
  const bool request = m.type == KVMSG_TubeCentersRequest;
  if (request != ServerColumn()) {
    LogRefused(m.type, sender, request ? "tube requests go to the server" : "created tube nodes come from the server");
    return;
  }
  // The server queues a client's nodes as that client's, whatever the header says.
  const int player = request ? sender : m.player;
  std::vector<TubeCenterRecord>& list = request ? tubeQueues_[player] : receivedTubes_[player];
  if (list.size() + m.records.size() > kMaxQueuedBatchRecords) {
    LogRefused(m.type, sender, "more queued tube nodes than a queue holds; the queue is dropped");
    list.clear();
    return;
  }
  list.insert(list.end(), m.records.begin(), m.records.end());
  if (m.part != m.partCount) return;
  if (request) {
    SendTubeCenters(player);
    return;
  }
  // Moved out first: a node's placement may lead to more messages.
  std::vector<TubeCenterRecord> records = std::move(list);
  list.clear();
  for (TubeCenterRecord& record : records) CreateTubeCenter(record, player);
}

void GameServer::ChangeTubeParamsDWORD(EntityID id, int32_t command, int32_t argument, int player) {
  if (!IsNetworkGame()) {
    if (Entity* entity = FindEntity(id)) entity->ApplyNetCommand(command, argument);
    return;
  }
  const int own = OwnPlayer();
  if (player == -1) player = own;
  if (!ValidPlayer(player)) return;
  std::vector<EntityCommandRecord>& queue = tubeCommandQueues_[player];
  if (queue.size() >= kMaxQueuedBatchRecords) {
    LogNet("\nGS: tube command queue of player %d full, command %d of 0x%08x dropped", player, command, id);
    return;
  }
  queue.push_back({id, command, argument});
  LogNet("\nChangeTubeParamsDWORD GetID == %d", own);
}

void GameServer::SetLastCHParamFlag(int player) {
  if (!IsNetworkGame()) return;
  const int own = OwnPlayer();
  LogNet("\n\n\nSetLastCHParamFlag PlayerID == %d, GetID() == %d\n\n", player, own);
  if (player == -1) player = own;
  if (!ValidPlayer(player)) return;
  std::vector<EntityCommandRecord> queue = std::move(tubeCommandQueues_[player]);
  tubeCommandQueues_[player].clear();
  // Commands made while a received message is handled are made on every computer alike.
  if (!idle || queue.empty()) return;
  const int destination = GetMode() == Mode::kServer ? kToAllPlayers : kToServerPlayer;
  for (const auto& part : SplitCommandBatch(static_cast<uint8_t>(player), queue)) SendMessage(part, destination);
}

}  // namespace kvz
