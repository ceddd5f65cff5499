// The game server's moves of units in a single-player game: a path is checked against the moves
// under way (and a human player's perhaps shortened) and started at once; the end of a move
// releases its reservation. The network game's columns stand behind the network side.
#include <memory>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "units/fr_path.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// A refused move: the computer player hears of it, and the local player's selection shows the
// unit's range again.
void RefuseMove(const Entity& unit) {
  PlayerCommands().SetCommand(unit.Owner(), kCommandMoveRefused);
  GameStateStruct& game = GetGameState();
  if (unit.Owner() == game.localPlayer) game.frameFlags |= kFrameFlagRefreshSelection;
}

}  // namespace

void GameServerNetwork::MoveUnit(Entity*, std::unique_ptr<FRPath>, EntityID) {
  LogNet("GS: MoveUnit: no network game side installed\n");
}

void GameServerNetwork::EndMove(EntityID id, int) { GetGameServer().ReleaseReservation(id); }

void GameServer::MoveUnit(Entity* unit, FRPath* given, EntityID enter) {
  std::unique_ptr<FRPath> path(given);
  if ((paused && idle) || unit == nullptr) return;
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) {
      network_->MoveUnit(unit, std::move(path), enter);
    } else {
      LogNet("GS: MoveUnit: no network game side installed\n");
    }
    return;
  }
  auto* mover = dynamic_cast<UnitBase*>(unit);
  if (path == nullptr || mover == nullptr) {
    RefuseMove(*unit);
    return;
  }
  bool shortened = false;
  if (!CheckAndAdaptPath(*unit, path, shortened)) {
    RefuseMove(*unit);
    return;
  }
  PlayerCommands().SetCommand(unit->Owner(), kCommandRunMove);
  mover->StartPathMovement(GetEntityServices().GetRealTime(), path.get(), enter);
  LogNet("\nMove: Unit %x moves !\n", unit->Id());
}

void GameServer::EndMove(EntityID id, int player) {
  if (GetMode() != Mode::kSinglePlayer && network_) {
    network_->EndMove(id, player);
    return;
  }
  ReleaseReservation(id);
}

}  // namespace kvz
