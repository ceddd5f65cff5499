// The game server's players and statistics records: see game_server.h.
#include <cstdint>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "buildings/deposit_tile.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz {

// Writes the player numbers to out in ascending order without gaps and returns how many there are.
// With slots 0, 2 and 5 present and 2 lost, out starts 0, 5 and the result is 2. Nothing checks
// the size of out, so it must have room for every slot of the table walked.
int GameServer::GetActivePlayers(int32_t* out) const {
  int count = 0;
  if (IsNetworkGame()) {
    for (int p = 0; p < kNetPlayerSlotCount; ++p) {
      if (netPlayerSlots[p].present && !netPlayerSlots[p].lost) out[count++] = p;
    }
    return count;
  }
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    if (record && record->control != kPlayerEmpty) out[count++] = p;
  }
  return count;
}

void GameServer::ResetStatistics() {
  for (PlayerStatistics& record : statistics_) record = PlayerStatistics{};
  for (auto& table : mineTables_)
    for (MineRecord& mine : table) mine = MineRecord{};
  lastStatisticsSend_ = 0;
}

void GameServer::SendStatistics() {
  if (!IsNetworkGame()) return;
  const bool server = GetMode() == Mode::kServer;
  const int own = OwnPlayer();
  for (int p = 0; p < kNetPlayerSlotCount && p < kStatisticsPlayerCount; ++p) {
    // Each computer reports its own player, and the server also reports the computer players,
    // which have no machine of their own to do it.
    if (p != own && !(server && IsComputerPlayer(p))) continue;
    StatisticsMessage m;
    m.player = static_cast<uint8_t>(p);
    for (int i = 0; i < 6; ++i) m.values[i] = statistics_[p].economy[i];
    const PlayerRecord* record = GetGameState().Player(p);
    // A player without a record still gets a message, with an empty mine list. Mines past
    // kMaxStatisticsMines are left out.
    for (Entity* e = record != nullptr ? record->entityList : nullptr;
         e != nullptr && m.mines.size() < kMaxStatisticsMines; e = e->nextOfOwner) {
      const int32_t type = e->TypeCode();
      if (e->Category() != kCategoryBuilding || (type != kTypeIronOreMine && type != kTypeAldiniumMine)) continue;
      // The amounts left are read from the deposit under the building, not from the building
      // itself.
      const DepositTile tile = DepositTile::Under(e);
      m.mines.push_back({e->Id(), tile.Iron(), tile.Aldinium()});
    }
    SendMessage(WriteStatistics(m), kToAllPlayers);
    LogNet("\nSend player %d statistic table to all players at %d \n", p, static_cast<int>(platform::GetTickCount()));
  }
}

void GameServer::ReceiveStatistics(const StatisticsMessage& m, int sender) {
  // The sender indexes mineTables_ and the message's player indexes statistics_, so both are
  // checked before anything is written.
  if (sender < 0 || sender >= kNetPlayerSlotCount || m.player >= kStatisticsPlayerCount) return;
  for (int i = 0; i < 6; ++i) statistics_[m.player].economy[i] = m.values[i];
  for (size_t i = 0; i < m.mines.size() && i < kMaxStatisticsMines; ++i) mineTables_[sender][i] = m.mines[i];
}

void GameServer::SetPlayerStatistics(int player, const float values[6]) {
  if (player < 0 || player >= kStatisticsPlayerCount || values == nullptr) return;
  // Entry i names the input that fills economy[i]: values 10, 20, 30, 40, 50, 60 are stored as 10,
  // 30, 40, 20, 50, 60.
  static constexpr int kRecordOrder[6] = {0, 2, 3, 1, 4, 5};
  for (int i = 0; i < 6; ++i) statistics_[player].economy[i] = TruncToInt(values[kRecordOrder[i]]);
}

const PlayerStatistics* GameServer::GetPlayerStatistics(int player) const {
  if (player < 0 || player >= kStatisticsPlayerCount) return nullptr;
  // Only presence counts here, so a player who has lost keeps a readable record, though
  // GetActivePlayers no longer lists him.
  if (IsNetworkGame()) return netPlayerSlots[player].present ? &statistics_[player] : nullptr;
  return player <= 1 ? &statistics_[player] : nullptr;
}

void GameServer::RecordUnitStatistic(Entity* entity, bool created) {
  if (entity == nullptr || entity->TypeCode() == kTypeTubeCenter) return;
  const int owner = EntityIdOwner(entity->Id());
  if (owner >= kStatisticsPlayerCount) return;
  PlayerStatistics& record = statistics_[owner];
  if (entity->Category() == kCategoryUnit) {
    const int32_t kind = entity->UnitTypeOf();
    if (kind < 0 || kind >= kStatisticsUnitKinds) return;
    // The conditional yields the array itself, not a copy, so the increment lands in the owner's
    // record.
    ++(created ? record.unitsCreated : record.unitsDestroyed)[kind];
  } else if (entity->Category() == kCategoryBuilding) {
    ++(created ? record.buildingsCreated : record.buildingsDestroyed);
  }
}

}  // namespace kvz
