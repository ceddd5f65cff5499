// The game server's moves of units. A single-player game checks a path against the moves under
// way (a human player's perhaps shortened) and starts it at once. In a network game the server
// decides: it checks, starts and announces every move, and waits for every computer to report
// its end before the cells are free; a client asks the server and starts its own unit's move
// when the answer comes. See game_server.h.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "ai/tai_trace_dump.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "game/game_state.h"
#include "net/frpath_codec.h"
#include "net/game_server.h"
#include "units/fr_path.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// A refused move: the computer player hears of it, and the local player's selection shows the
// unit's range again.
void RefuseMove(const Entity& unit) {
  GetPlayerCommandTable().SetCommand(unit.Owner(), kCommandMoveRefused);
  GameStateStruct& game = GetGameState();
  if (unit.Owner() == game.localPlayer) game.frameFlags |= kFrameFlagRefreshSelection;
}

// The unit sets off along the path (which it copies): the owner hears the move runs.
void StartMove(Entity& unit, FRPath& path, int32_t argument) {
  auto* mover = dynamic_cast<UnitBase*>(&unit);
  if (mover == nullptr) return;
  GetPlayerCommandTable().SetCommand(unit.Owner(), kCommandRunMove);
  mover->StartPathMovement(GetEntityServices().GetRealTime(), &path, argument);
  LogNet("\nMove: Unit %x moves !\n", unit.Id());
}

void PathNotFound(const Entity& unit) {
  LogNet("\nPath not found\n");
  RefuseMove(unit);
}

}  // namespace

void GameServer::MoveUnit(Entity* unit, FRPath* given, EntityID enter) {
  std::unique_ptr<FRPath> path(given);
  if ((paused && idle) || unit == nullptr) return;
  TraceAiMove(*unit, path.get());
  const Mode mode = GetMode();
  if (mode == Mode::kClient) {
    MoveUnitClient(*unit, std::move(path), enter);
    return;
  }
  if (mode == Mode::kServer) {
    MoveUnitServer(*unit, std::move(path), enter);
    return;
  }
  if (path == nullptr || dynamic_cast<UnitBase*>(unit) == nullptr) {
    RefuseMove(*unit);
    return;
  }
  bool shortened = false;
  if (!CheckAndAdaptPath(*unit, path, shortened)) {
    RefuseMove(*unit);
    return;
  }
  StartMove(*unit, *path, enter);
}

void GameServer::MoveUnitClient(Entity& unit, std::unique_ptr<FRPath> path, int32_t argument) {
  if (path == nullptr) {
    PathNotFound(unit);
    return;
  }
  // One request at a time: the unit asks again when its answer is slow to come (a lost datagram
  // is resent after a second), and the server would carry out both paths, the second from
  // where the first ended, while the unit here plays the one answered.
  const auto waiting = std::find_if(pendingMoves_.begin(), pendingMoves_.end(),
                                    [&unit](const PendingMoveRequest& p) { return p.id == unit.Id(); });
  if (waiting != pendingMoves_.end()) {
    LogNet("\nGS: unit %x waits for the answer to its move request", unit.Id());
    return;
  }
  const std::vector<uint8_t> request = ExportFRPath(*path, unit.Id(), argument);
  if (request.empty()) {
    RefuseMove(unit);
    return;
  }
  SendMessage(request, kToServerPlayer);
  // The path as sent (cut to what a message holds) waits for the server's answer.
  pendingMoves_.push_back({unit.Id(), argument, std::move(path)});
}

void GameServer::MoveUnitServer(Entity& unit, std::unique_ptr<FRPath> path, int32_t argument) {
  // The SafeID of a client's request marks only the messages that announce it.
  const int32_t announce = driver_ != nullptr ? driver_->PresetSafeID() : -1;
  if (driver_ != nullptr) driver_->SetPresetSafeID(-1);
  const int owner = unit.Owner();
  const bool request = owner != OwnPlayer() && !IsComputerPlayer(owner);
  if (path == nullptr && !request) {
    PathNotFound(unit);
  } else {
    bool shortened = false;
    const bool accepted = path != nullptr && CheckAndAdaptPath(unit, path, shortened);
    // Every computer plays exactly the path of the message: cut to what the owner's answer
    // holds when it goes with it.
    std::vector<uint8_t> move;
    if (accepted) move = ExportFRPath(*path, unit.Id(), argument, shortened ? kMaxAttachedMoveMessage : kMaxMoveMessage);
    if (move.empty()) {
      if (accepted) ReleaseReservation(unit.Id());
      RefuseMove(unit);
      if (request) SendAnnouncement(WriteMoveNotice(KVMSG_MoveFailed, unit.Id()), owner, announce);
    } else {
      StartMove(unit, *path, argument);
      if (request) {
        if (driver_ != nullptr) {
          driver_->SetPresetSafeID(announce);
          driver_->RelayToOthers(move.data(), static_cast<int>(move.size()), owner);
          driver_->SetPresetSafeID(-1);
        }
        SendAnnouncement(WriteMovePath(unit.Id(), shortened ? &move : nullptr), owner, announce);
      } else {
        SendAnnouncement(move, kToAllPlayers, announce);
      }
      AddMoveCompletion(unit.Id());
    }
  }
  if (driver_ != nullptr) driver_->SetPresetSafeID(announce);
}

int GameServer::SendAnnouncement(const std::vector<uint8_t>& message, int destination, int32_t safeId) {
  if (driver_ != nullptr) driver_->SetPresetSafeID(safeId);
  const int sent = SendMessage(message, destination);
  if (driver_ != nullptr) driver_->SetPresetSafeID(-1);
  return sent;
}

uint8_t GameServer::SessionComputers() const {
  uint8_t computers = 0;
  const int own = OwnPlayer();
  for (int p = 0; p < kNetPlayerSlotCount; ++p) {
    const bool connected = driver_ != nullptr && driver_->IsPlayerConnected(p) && !netPlayerSlots[p].lost;
    if (p == own || (connected && !IsComputerPlayer(p))) computers |= static_cast<uint8_t>(1u << p);
  }
  return computers;
}

void GameServer::AddMoveCompletion(EntityID id) {
  // Every computer of the session reports the end of the move it plays.
  std::erase_if(moveCompletions_, [id](const MoveCompletion& c) { return c.id == id; });
  moveCompletions_.push_back({id, SessionComputers()});
}

void GameServer::DropPendingMove(EntityID id) {
  std::erase_if(pendingMoves_, [id](const PendingMoveRequest& r) { return r.id == id; });
}

void GameServer::ForgetMoveReports(int player) {
  if (player < 0 || player >= kNetPlayerSlotCount) return;
  std::vector<EntityID> done;
  for (MoveCompletion& c : moveCompletions_) {
    c.reporters &= static_cast<uint8_t>(~(1u << player));
    if (c.reporters == 0) done.push_back(c.id);
  }
  for (EntityID id : done) {
    std::erase_if(moveCompletions_, [id](const MoveCompletion& c) { return c.id == id; });
    ReleaseReservation(id);
  }
}

void GameServer::EndMove(EntityID id, int player) {
  const Mode mode = GetMode();
  if (mode == Mode::kSinglePlayer) {
    ReleaseReservation(id);
    return;
  }
  if (mode == Mode::kClient) {
    SendMessage(WriteMoveNotice(KVMSG_EndMove, id), kToServerPlayer);
    LogNet("\nGS: Send KVMSG_EndMove to server (player %d)", driver_ != nullptr ? driver_->ServerPlayer() : -1);
    return;
  }
  if (player == -1) player = OwnPlayer();
  for (MoveCompletion& c : moveCompletions_) {
    if (c.id != id) continue;
    if (player >= 0 && player < kNetPlayerSlotCount) c.reporters &= static_cast<uint8_t>(~(1u << player));
    if (c.reporters == 0) {
      std::erase_if(moveCompletions_, [id](const MoveCompletion& m) { return m.id == id; });
      ReleaseReservation(id);
    }
    return;
  }
}

void GameServer::HandleMoveMessage(const uint8_t* message, int length, int sender) {
  const size_t size = static_cast<size_t>(length);
  std::string why;
  const Mode mode = GetMode();
  switch (message[0]) {
    case KVMSG_MoveRequest: {
      MoveMessage m;
      ReadMoveMessage(message, size, m, why);
      LogNet("\nGS: Receive move command (unit %d)", m.unit);
      Entity* unit = FindEntity(m.unit);
      if (unit == nullptr) return;
      // A move announced by the old server and sent again after the host change is played as
      // it stands, on the new server too (below).
      if (ServerColumn()) {
        if (unit->Owner() != sender) {
          LogRefused(KVMSG_MoveRequest, sender, "move of a unit of player " + std::to_string(unit->Owner()));
          return;
        }
        driver_->SetPresetSafeID(currentSafeId_);
        MoveUnit(unit, m.path.release(), m.argument);
        driver_->SetPresetSafeID(-1);
        return;
      }
      // Another computer's unit, or after a host change this computer's own: the pending
      // request is answered by the move itself.
      DropPendingMove(m.unit);
      StartMove(*unit, *m.path, m.argument);
      return;
    }
    case KVMSG_MovePath: {
      if (mode != Mode::kClient) return;
      MovePathMessage m;
      ReadMovePath(message, size, m, why);
      auto pending = std::find_if(pendingMoves_.begin(), pendingMoves_.end(),
                                  [&](const PendingMoveRequest& r) { return r.id == m.unit; });
      std::unique_ptr<FRPath> path;
      int32_t argument = 0;
      if (pending != pendingMoves_.end()) {
        path = std::move(pending->path);
        argument = pending->argument;
        pendingMoves_.erase(pending);
      }
      if (m.attached) {
        LogNet("\nGS: Receive modif. path for unit %d", m.unit);
        path = std::move(m.move.path);
        argument = m.move.argument;
      }
      Entity* unit = FindEntity(m.unit);
      if (unit == nullptr) return;
      if (path == nullptr) {
        PathNotFound(*unit);
        return;
      }
      StartMove(*unit, *path, argument);
      return;
    }
    case KVMSG_MoveFailed: {
      if (mode != Mode::kClient) return;
      EntityID id = kNoEntity;
      ReadMoveNotice(message, size, KVMSG_MoveFailed, id, why);
      DropPendingMove(id);
      if (Entity* unit = FindEntity(id)) RefuseMove(*unit);
      return;
    }
    case KVMSG_EndMove: {
      if (mode != Mode::kServer) return;
      EntityID id = kNoEntity;
      ReadMoveNotice(message, size, KVMSG_EndMove, id, why);
      EndMove(id, sender);
      return;
    }
    default:
      return;
  }
}

}  // namespace kvz
