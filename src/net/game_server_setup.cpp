// The game server and the multiplayer setup: the setup's final slot table and logo data, the
// game players given by the table at the first session-ready event, and after a host change the
// resending of what some computers may have missed. See game_server.h.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/log_manager.h"
#include "game/game_state.h"
#include "net/frpath_codec.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/multiplayer_setup.h"
#include "net/net_driver.h"
#include "units/fr_path.h"

namespace kvz {

std::array<uint8_t, kSetupStartTableSize>& SetupStartTable() {
  static std::array<uint8_t, kSetupStartTableSize> table = [] {
    std::array<uint8_t, kSetupStartTableSize> t;
    t.fill(0xff);
    return t;
  }();
  return table;
}

std::array<uint8_t, kSetupSlotCount>& PlayerHasCustomLogo() {
  static std::array<uint8_t, kSetupSlotCount> flags{};
  return flags;
}

std::array<int32_t, kSetupSlotCount>& LobbyLogoIndex() {
  static std::array<int32_t, kSetupSlotCount> indices = {-1, -1, -1, -1, -1, -1, -1, -1};
  return indices;
}

namespace {

constexpr uint8_t kFirstComputerSetupNumber = 100;

// The entry of the start table whose setup number is `number`, -1 when none.
int SetupEntryOf(int number) {
  const auto& table = SetupStartTable();
  for (int k = 0; k < kSetupSlotCount; ++k) {
    const uint8_t id = table[kSetupStartPlayers + k];
    if (id != kEmptySetupSlot && id == number) return k;
  }
  return -1;
}

// The announcements of a server that a survivor of a host change sends to all again.
bool ResentAfterHostChange(int type) {
  switch (type) {
    case KVMSG_MoveRequest:
    case KVMSG_Attack:
    case KVMSG_CreateEntity:
    case KVMSG_EntityCommand:
    case KVMSG_TurnControl:
    case KVMSG_SendEntOut:
    case KVMSG_DestroyEntity:
    case KVMSG_PlayerSetting:
    case KVMSG_TubeCentersCreated:
    case KVMSG_EntityCommandBatch:
    case KVMSG_GoInside:
    case KVMSG_TransferCargo:
      return true;
    default:
      return false;
  }
}

// A client's request that the server carries out and answers.
bool IsRequest(int type) {
  switch (type) {
    case KVMSG_MoveRequest:
    case KVMSG_CreateEntityRequest:
    case KVMSG_AttackRequest:
    case KVMSG_SendEntOut:
    case KVMSG_TubeCentersRequest:
    case KVMSG_GoInside:
    case KVMSG_TransferCargo:
      return true;
    default:
      return false;
  }
}

// The history's used entries, oldest first.
template <typename Visit>
void ForEachEntry(const NetMessageHistory& history, Visit visit) {
  for (int n = 0; n < NetMessageHistory::kSize; ++n) {
    const int index = (history.WriteIndex() + n) % NetMessageHistory::kSize;
    const NetHistoryEntry& e = history.Entry(index);
    if (e.used && e.message.size() >= kMinFramedMessage) visit(index, e);
  }
}

// What a message changes, as the announcement that carries it out names it: the announcement's
// type and the entities it is about (a creation: the type and owner of the new entity), a
// request giving its announcement's. Messages carried out as they are sent: their type and bytes.
// Empty for a message that cannot be read.
std::vector<int64_t> ChangeOf(const uint8_t* message, size_t size) {
  std::string why;
  const int type = size >= 2 ? message[0] : -1;
  switch (type) {
    case KVMSG_CreateEntityRequest:
    case KVMSG_CreateEntity: {
      CreateEntityMessage m;
      if (!ReadCreateEntity(message, size, m, why)) return {};
      return {KVMSG_CreateEntity, m.typeCode, m.owner};
    }
    case KVMSG_AttackRequest: {
      AttackRequestMessage m;
      if (!ReadAttackRequest(message, size, m, why)) return {};
      return {KVMSG_Attack, m.attacker, m.target};
    }
    case KVMSG_Attack: {
      AttackMessage m;
      if (!ReadAttack(message, size, m, why)) return {};
      return {KVMSG_Attack, m.attacker, m.target};
    }
    case KVMSG_SendEntOut: {
      // The request's fields lead the announcement's.
      SendEntOutMessage m;
      if (!ReadSendEntOut(message, size, false, m, why)) return {};
      return {type, m.container, m.cargo};
    }
    case KVMSG_GoInside: {
      GoInsideMessage m;
      if (!ReadGoInside(message, size, m, why)) return {};
      return {type, m.entity, m.target};
    }
    case KVMSG_TransferCargo: {
      TransferCargoMessage m;
      if (!ReadTransferCargo(message, size, m, why)) return {};
      return {type, m.cargo, m.destination, m.source};
    }
    case KVMSG_MoveRequest: {
      MoveMessage m;
      if (!ReadMoveMessage(message, size, m, why)) return {};
      return {type, m.unit};
    }
    default: {
      if (type < 0) return {};
      std::vector<int64_t> change{type};
      change.insert(change.end(), message + 2, message + size);
      return change;
    }
  }
}

// The stored message with its resent byte set.
std::vector<uint8_t> Resent(const NetHistoryEntry& e) {
  std::vector<uint8_t> copy = e.message;
  copy[1] = 1;
  return copy;
}

}  // namespace

bool GameServer::IsResentAnnouncement(const uint8_t* message, int length) {
  return length >= 2 && message[1] != 0 && ResentAfterHostChange(message[0]);
}

void GameServer::NoteOwnSentAtHostChange() {
  ownSentAtHostChange_.clear();
  const NetMessageHistory* sent = driver_ != nullptr ? driver_->SentHistory() : nullptr;
  if (sent == nullptr) return;
  ForEachEntry(*sent, [&](int, const NetHistoryEntry& e) {
    if (driver_->NumberedHere(e.safeId)) ownSentAtHostChange_[e.safeId] = ChangeOf(e.message.data(), e.message.size() - kSafeIdSize);
  });
}

std::string GameServer::OwnSafeIdRefusal(const uint8_t* message, int length) const {
  if (driver_ == nullptr || !driver_->NumberedHere(currentSafeId_)) return {};
  // This computer sent something under that SafeID, to all: every other survivor holds that
  // SafeID and drops the copy this computer would pass on, so that carrying out anything but the
  // old server's announcement of this computer's own request under it (its requests'
  // announcements bear their SafeIDs) would change this world alone.
  std::vector<int64_t> own;
  if (auto it = ownSentAtHostChange_.find(currentSafeId_); it != ownSentAtHostChange_.end()) {
    own = it->second;
  } else if (const NetMessageHistory* sent = driver_->SentHistory()) {
    // Sent since the change.
    const int index = sent->Find(currentSafeId_);
    if (index >= 0 && sent->Entry(index).message.size() >= kMinFramedMessage) {
      const std::vector<uint8_t>& bytes = sent->Entry(index).message;
      own = ChangeOf(bytes.data(), bytes.size() - kSafeIdSize);
    }
  }
  if (own.empty()) return "this computer numbered the SafeID for a message it no longer holds";
  const std::vector<int64_t> announced = ChangeOf(message, static_cast<size_t>(length));
  if (announced.empty() || announced != own) {
    return "this computer sent a message of type " + std::to_string(own[0]) + " under that SafeID, which it does not announce";
  }
  return {};
}

void GameServer::SeatClientsInNetIdOrder() {
  auto& table = SetupStartTable();
  // The clients' setup numbers in the map (a client's is its net id + 1), lowest first.
  std::vector<int> present;
  for (int slot = 0; slot < kNetPlayerSlotCount; ++slot) {
    const int number = driver_->MapSlotPlayer(slot);
    if (number >= 1 && number < kSetupSlotCount) present.push_back(number);
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  size_t next = 0;
  for (int k = 0; k < kSetupSlotCount; ++k) {
    uint8_t& id = table[kSetupStartPlayers + k];
    if (id == kEmptySetupSlot || id == 0 || id >= kFirstComputerSetupNumber) continue;
    // An entry for a player who did not come seats nobody.
    const uint8_t seated = next < present.size() ? static_cast<uint8_t>(present[next++]) : kEmptySetupSlot;
    if (seated != id) LogNet("\nGS: start table entry %d of setup number %d seats setup number %d", k, id, seated);
    id = seated;
  }
}

void GameServer::AssignPlayersFromSlots() {
  if (driver_ == nullptr) return;
  if (seatInNetIdOrder_) SeatClientsInNetIdOrder();
  const auto& table = SetupStartTable();
  // The map still names the players by setup number (the server 0, a client its net id + 1).
  const int own = OwnPlayer();
  std::array<int32_t, kSetupSlotCount> logos;
  logos.fill(-1);
  uint8_t given = 0;  // the game players given so far (bits 0-7)
  for (int slot = 0; slot < kNetPlayerSlotCount; ++slot) {
    const int number = driver_->MapSlotPlayer(slot);
    if (number < 0 || number >= kSetupSlotCount) continue;
    const int k = SetupEntryOf(number);
    if (k < 0) continue;
    const int player = table[kSetupStartIslands + k];
    if (player >= kNetPlayerSlotCount || (given & (1u << player)) != 0) {
      LogNet("\nGS: setup slot of player %d names island %d, which no player can take", number, player);
      continue;
    }
    given = static_cast<uint8_t>(given | (1u << player));
    if (number == own) SessionSettings().ownAlliance = table[kSetupStartAlliances + k] == 1 ? 1 : 0;
    if (number == 0) driver_->SetServerPlayer(player);
    logos[player] = LobbyLogoIndex()[number];
    driver_->SetMapSlotPlayer(slot, player);
  }
  LobbyLogoIndex() = logos;
  // The computer players the server hosts, and the slots of everybody in the table.
  std::fill(std::begin(computerPlayers), std::end(computerPlayers), -1);
  int computers = 0;
  for (int k = 0; k < kSetupSlotCount; ++k) {
    const uint8_t id = table[kSetupStartPlayers + k];
    const uint8_t player = table[kSetupStartIslands + k];
    if (id == kEmptySetupSlot || player >= kNetPlayerSlotCount) continue;
    if (id >= kFirstComputerSetupNumber && computers < static_cast<int>(std::size(computerPlayers)))
      computerPlayers[computers++] = player;
    netPlayerSlots[player].alliance = table[kSetupStartAlliances + k] == 1 ? 1 : 0;
    netPlayerSlots[player].present = 1;
  }
  // The connected players' logos: the default one unless the player chose his own.
  for (int player = 0; player < kNetPlayerSlotCount; ++player) {
    if (!driver_->IsPlayerConnected(player)) continue;
    bool useDefault = true;
    for (int k = 0; k < kSetupSlotCount; ++k) {
      const uint8_t id = table[kSetupStartPlayers + k];
      if (id == kEmptySetupSlot || table[kSetupStartIslands + k] != player) continue;
      if (id < kSetupSlotCount) useDefault = PlayerHasCustomLogo()[id] == 0;
      break;
    }
    const char* name = driver_->GetPlayerName(player);
    ProgramMultiplayer().LoadPlayerLogo(name ? name : "", player, useDefault);
  }
}

void GameServer::SendAllSavedMsg() {
  if (driver_ == nullptr) return;
  driver_->SetHistoryEnabled(false);
  driver_->SetPresetSafeID(-1);
  reprocessList_.clear();
  if (const NetMessageHistory* sent = driver_->SentHistory()) {
    const int own = OwnPlayer();
    const int oldServer = driver_->PreviousServerPlayer();
    ForEachEntry(*sent, [&](int index, const NetHistoryEntry& e) {
      // A request sent to the server is recorded with the server's player of the time: the old
      // server's, which this computer has taken over.
      const int destination = e.flag ? driver_->ServerPlayer() : e.destination;
      if (destination == own || (oldServer >= 0 && e.destination == oldServer)) {
        reprocessList_.push_back(index);
        return;
      }
      // Its entity commands, destructions and player settings, and its announcements as the
      // server (made while the change was under way, they went to nobody): receivers that hold
      // one drop it by its SafeID.
      if (!ResentAfterHostChange(e.message[0])) return;
      if (destination != kToAllPlayers && !driver_->IsPlayerConnected(destination)) return;
      LogNet("\nResend sent message with SafeID == %d", e.safeId);
      const std::vector<uint8_t> copy = Resent(e);
      driver_->SendStored(copy.data(), static_cast<int>(copy.size()), kToAllPlayers);
    });
  }
  ResendReceivedFromOldServer();
  driver_->SetHistoryEnabled(true);
}

void GameServer::ResendReceivedFromOldServer() {
  if (driver_ == nullptr) return;
  const NetMessageHistory* received = driver_->ReceivedHistory();
  const int oldServer = driver_->PreviousServerPlayer();
  if (received == nullptr || oldServer < 0) return;
  // Copies first: sending may not touch the ring, but the walk should not depend on it.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> resend;
  ForEachEntry(*received, [&](int, const NetHistoryEntry& e) {
    if (e.sender == oldServer && ResentAfterHostChange(e.message[0])) resend.emplace_back(e.safeId, Resent(e));
  });
  // The new server sends them to all; a survivor to the new server alone, which carries out
  // what it missed and passes that to all (HandleMessage), so that each copy lands on every
  // computer or on none.
  const int destination = GetMode() == Mode::kServer ? kToAllPlayers : kToServerPlayer;
  for (const auto& [safeId, copy] : resend) {
    LogNet("\nResend received message with SafeID == %d", safeId);
    driver_->SendStored(copy.data(), static_cast<int>(copy.size()), destination);
  }
}

void GameServer::ProcessMessagesForServer() {
  if (driver_ == nullptr) return;
  const NetMessageHistory* sent = driver_->SentHistory();
  if (sent == nullptr) return;
  driver_->SetHistoryEnabled(false);
  GameStateStruct& game = GetGameState();
  const int own = OwnPlayer();
  // Copies: carrying a request out sends messages.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> listed;
  for (size_t i = 0; i < reprocessList_.size() && i < static_cast<size_t>(NetMessageHistory::kSize); ++i) {
    const NetHistoryEntry& e = sent->Entry(reprocessList_[i]);
    if (e.used && e.message.size() >= kMinFramedMessage) listed.emplace_back(e.safeId, e.message);
  }
  for (const auto& [safeId, message] : listed) {
    driver_->SetPresetSafeID(safeId);
    const int type = message[0];
    if (type == KVMSG_TurnControl) {
      const PlayerRecord* record = game.Player(own);
      if (turnTracker_ && record != nullptr && record->alliance == game.allianceWithTurn && ownTurnDone) {
        turnTracker_->Toggle(own, game.allianceWithTurn);
        CheckAllianceDone();
      }
    } else if (type == KVMSG_MoveRequest && driver_->FindReceivedSafeID(safeId) >= 0) {
      AnnounceOwnAnsweredMove(message, safeId);
    } else if (IsRequest(type) && !CarriedOut(safeId)) {
      // Its announcement reached nobody that told this computer: carried out now.
      LogNet("\nGS: carry out the own request of type %d with SafeID == %d", type, safeId);
      const int32_t callerSafeId = currentSafeId_;
      const int callerDestination = currentDestination_;
      currentSafeId_ = safeId;
      currentDestination_ = own;
      HandleMessage(message.data(), static_cast<int>(message.size() - kSafeIdSize), own);
      currentSafeId_ = callerSafeId;
      currentDestination_ = callerDestination;
      MoveMessage move;
      std::string why;
      if (type == KVMSG_MoveRequest && ReadMoveMessage(message.data(), message.size() - kSafeIdSize, move, why))
        DropPendingMove(move.unit);
    }
    driver_->SetPresetSafeID(-1);
  }
  driver_->SetHistoryEnabled(true);
}

void GameServer::AnnounceOwnAnsweredMove(const std::vector<uint8_t>& request, int32_t safeId) {
  const NetMessageHistory* received = driver_->ReceivedHistory();
  const int index = driver_->FindReceivedSafeID(safeId);
  if (received == nullptr || index < 0) return;
  const std::vector<uint8_t>& answer = received->Entry(index).message;
  if (answer.size() < kMinFramedMessage || answer[0] != KVMSG_MovePath) return;
  // The old server answered this computer's move, which its unit plays, and may have died before
  // it told the others: they get the move as it is played here (the path the old server sent
  // along, or the one asked for), with the request's SafeID, so that who had it drops it.
  MovePathMessage m;
  std::string why;
  if (!ReadMovePath(answer.data(), answer.size() - kSafeIdSize, m, why)) return;
  // Both are framed with that SafeID: the answer's is the request's, and follows the attached
  // move message.
  std::vector<uint8_t> move = m.attached ? std::vector<uint8_t>(answer.begin() + kMovePathHeaderSize, answer.end())
                                         : request;
  move[1] = 1;
  LogNet("\nGS: announce the own move of unit %x the old server answered (SafeID == %d)", m.unit, safeId);
  driver_->SendStored(move.data(), static_cast<int>(move.size()), kToAllPlayers);
}

void GameServer::ResendRequestsToNewServer() {
  if (driver_ == nullptr) return;
  const NetMessageHistory* sent = driver_->SentHistory();
  const int oldServer = driver_->PreviousServerPlayer();
  if (sent == nullptr || oldServer < 0) return;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> resend;
  ForEachEntry(*sent, [&](int, const NetHistoryEntry& e) {
    // Every request, answered or not: the old server may have answered this computer and died
    // before it told the others (a move played here and nowhere else). The new server drops
    // what it holds by its SafeID, and its answers to this computer are dropped here alike.
    // The ends of moves go with them, for the new server waits for them before it frees the
    // cells of a move it carries out again.
    if (e.destination == oldServer && (IsRequest(e.message[0]) || e.message[0] == KVMSG_EndMove))
      resend.emplace_back(e.safeId, e.message);
  });
  for (const auto& [safeId, copy] : resend) {
    LogNet("\nGS: Resend request with SafeID == %d to the new server", safeId);
    driver_->SendStored(copy.data(), static_cast<int>(copy.size()), kToServerPlayer);
  }
}

void GameServer::StartSessionFromSetup(int humans) {
  if (driver_ == nullptr) return;
  driver_->SetMaxPlayers(humans);
  driver_->StartSession(humans);
}

}  // namespace kvz
