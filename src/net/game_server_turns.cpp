// The game server's end and start of a turn in a single-player game; see game_server.h. A
// network game's turn protocol belongs to the network side.
#include "base/log_manager.h"
#include "game/game_state.h"
#include "game/turns.h"
#include "net/game_server.h"

namespace kvz {

int GameServer::CountOtherAlliancePlayers() const {
  GameStateStruct& game = GetGameState();
  const PlayerRecord* local = game.LocalPlayer();
  if (local == nullptr) return 0;
  int count = 0;
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    // Empty slots and defeated players never end a turn; counting them would hold the turn
    // until its clock runs out.
    if (record && record->control != kPlayerEmpty && !record->lost && record->alliance != local->alliance) ++count;
  }
  return count;
}

void GameServer::EndTurn(bool forced, int player) {
  if (paused && idle) return;
  // A network game whose mission does not run yet counts as single player here.
  if (IsNetworkGame() && missionRunning) {
    LogNet("GS: EndTurn: no network game side installed\n");
    return;
  }
  GameStateStruct& game = GetGameState();
  int human = 0;
  int humanAlliance = -1;
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    if (record && record->control == kPlayerHuman) {
      human = p;
      humanAlliance = record->alliance;
      break;
    }
  }
  if (!forced && player != human && player != -1) {
    // A computer player: its end counts only in the other alliance's turn.
    if (static_cast<int>(game.allianceWithTurn) == humanAlliance) return;
    if (++endedTurnCount < otherAlliancePlayers) return;
  }
  endedTurnCount = 0;
  StartTurn(game.allianceWithTurn, false);
}

void GameServer::OnTurnTimeExpired() {
  LogNet("\nTurn time for alliance %d has expired !\n", static_cast<int>(GetGameState().allianceWithTurn));
  EndTurn(true, -1);
}

void GameServer::StartTurn(int endedAlliance, bool quiet) {
  ownTurnDone = false;
  if (endedAlliance != 0 && endedAlliance != 1) {
    LogNet("GS: StartTurn: no alliance %d\n", endedAlliance);
    return;
  }
  otherAlliancePlayers = CountOtherAlliancePlayers();
  const int next = 1 - endedAlliance;
  const uint32_t seconds = GetTurnTimeLimit(next);
  StartAllianceTurn(next, seconds, quiet);
  LogNet("\nStart new turn with alliance %d for %d", next, static_cast<int>(seconds));
}

}  // namespace kvz
