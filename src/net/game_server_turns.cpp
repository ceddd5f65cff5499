// The game server's turns and pause: the end and start of a turn in a single-player game, and in
// a network game the server's record of who declared his turn done, the turn change announced
// to every computer, and the pause that waits for every computer to be ready. See
// game_server.h.
#include "base/log_manager.h"
#include "platform/sys.h"
#include "game/game_state.h"
#include "game/turns.h"
#include "net/game_messages.h"
#include "net/game_server.h"

namespace kvz {

// Counts relative to the local player's alliance. Without a local player the result is 0, and
// EndTurn then lets the first computer player's end through, since no count is below 0.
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

// Ends the running turn or notes one player's wish to end it. A forced end, the human's own end
// and player -1 take effect at once in single player; a running network mission goes through
// EndTurnNetwork.
void GameServer::EndTurn(bool forced, int player) {
  // A network game whose mission does not run yet counts as single player here.
  const bool network = IsNetworkGame() && missionRunning;
  // The server cannot count declarations before BuildTurnTracker has run, so the request is only
  // remembered; EndTurnNetwork uses the tracker without testing it first.
  if (network && GetMode() == Mode::kServer && !turnTracker_) {
    endTurnPending = true;
    return;
  }
  if (paused && idle) return;
  if (network) {
    EndTurnNetwork(forced, player);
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
    // With three players in the other alliance the first two ends raise the count to 1 and 2 and
    // return; the third makes it 3 and the turn changes.
    if (++endedTurnCount < otherAlliancePlayers) return;
  }
  endedTurnCount = 0;
  StartTurn(game.allianceWithTurn, false);
}

// On a client this only sends the wish to the server or notes a forced end. On the server it
// changes the turn itself or records the player's declaration, then passes over an alliance that
// has no members.
void GameServer::EndTurnNetwork(bool forced, int player) {
  GameStateStruct& game = GetGameState();
  const int alliance = game.allianceWithTurn;
  if (GetMode() == Mode::kClient) {
    // Only the server's clock ends a turn for everybody.
    if (forced) {
      forcedTurnEndPending = true;
      return;
    }
    const PlayerRecord* own = game.Player(OwnPlayer());
    if (own != nullptr && own->alliance == alliance) {
      SendMessage(WriteTurnControl(static_cast<uint8_t>(alliance)), kToServerPlayer);
      // A second request before the turn changes flips the flag back, so the player can withdraw
      // his declaration.
      ownTurnDone = !ownTurnDone;
    }
    return;
  }
  if (forced) {
    SendMessage(WriteTurnControl(static_cast<uint8_t>(alliance)), kToAllPlayers);
    turnTracker_->Reset();
    StartTurn(alliance, false);
  } else {
    // Player -1 stands for this computer's own player.
    if (player == -1) player = OwnPlayer();
    const PlayerRecord* record = game.Player(player);
    if (record != nullptr && record->alliance == alliance) {
      turnTracker_->Toggle(player, alliance);
      CheckAllianceDone();
    }
  }
  // Read again, because the code above may already have started another turn. An alliance without
  // members has nobody to declare it done, so its turn is ended here.
  const int now = game.allianceWithTurn;
  if (turnTracker_ && turnTracker_->MemberCount(now) == 0) {
    LogNet(now == 0 ? "\nBreak turn for alliance 0\n" : "\nBreak turn for alliance 1\n");
    StartTurn(now, false);
  }
}

// Starts from an empty tracker and enters connected and computer players under the alliance of
// their slot. Without a driver only computer players are entered.
void GameServer::BuildTurnTracker() {
  turnTracker_.emplace();
  for (int alliance = 1; alliance >= 0; --alliance) {
    for (int p = 0; p < kNetPlayerSlotCount; ++p) {
      const bool connected = driver_ != nullptr && driver_->IsPlayerConnected(p);
      if ((connected || IsComputerPlayer(p)) && netPlayerSlots[p].alliance == alliance) turnTracker_->Add(p, alliance);
    }
  }
}

void GameServer::CheckAllianceDone() {
  if (!turnTracker_) return;
  const int alliance = GetGameState().allianceWithTurn;
  if (!turnTracker_->AllDone(alliance)) return;
  // The announcement names the alliance whose turn ends, not the next one; the marks are cleared
  // before the new turn starts.
  SendMessage(WriteTurnControl(static_cast<uint8_t>(alliance)), kToAllPlayers);
  turnTracker_->Reset();
  StartTurn(alliance, false);
}

// ---------------------------------------------------------------- pause

void GameServer::RequestPause() {
  switch (GetMode()) {
    case Mode::kSinglePlayer:
      ReportReady();
      return;
    case Mode::kServer:
      // First step of the pause: everybody stops now, PeriodicChecks later asks who is ready, and
      // ReadyReportOf lets the game continue once the last report is in.
      PauseAll();
      pauseRequested = true;
      pauseRequestTime = platform::GetTickCount();
      return;
    case Mode::kClient:
      SendMessage(WriteSignal(KVMSG_PauseRequest), kToServerPlayer);
      return;
  }
}

void GameServer::PauseAll() {
  SendMessage(WriteSignal(KVMSG_PauseAll), kToAllPlayers);
  paused = true;
}

void GameServer::ContinueAll() {
  SendMessage(WriteSignal(KVMSG_ContinueAll), kToAllPlayers);
  paused = false;
}

void GameServer::ReportReady() {
  if (!IsNetworkGame()) return;
  if (GetMode() == Mode::kClient) {
    SendMessage(WriteSignal(KVMSG_ClientReady), kToServerPlayer);
    return;
  }
  ReadyReportOf(OwnPlayer());
}

// One bit per player slot. With 0b0111 expected and 0b0011 reported, 0b0100 is left and the pause
// holds; the report of player 2 clears the rest and continues the game. With nothing expected, a
// report is ignored.
void GameServer::ReadyReportOf(int player) {
  if (readyExpected_ == 0) return;
  if (player >= 0 && player < kNetPlayerSlotCount) readyReported_ |= static_cast<uint8_t>(1u << player);
  if ((readyExpected_ & ~readyReported_) != 0) return;
  readyExpected_ = 0;
  readyReported_ = 0;
  ContinueAll();
}

void GameServer::ForgetReadyReport(int player) {
  if (readyExpected_ == 0 || player < 0 || player >= kNetPlayerSlotCount) return;
  readyExpected_ &= static_cast<uint8_t>(~(1u << player));
  // Player -1 sets no bit; the call only repeats the test, as the forgotten player may have been
  // the last one awaited.
  ReadyReportOf(-1);
}

void GameServer::PeriodicChecks() {
  if (!IsNetworkGame() || !missionRunning) return;
  // Every computer sends its players' statistics every 10 s.
  const uint32_t now = platform::GetTickCount();
  if (lastStatisticsSend_ == 0) {
    // Zero means that no time was noted yet, so a tick of 0 is stored as 1. The unsigned
    // difference below stays right when the tick counter wraps.
    lastStatisticsSend_ = now == 0 ? 1 : now;
  } else if (!gameOver && now - lastStatisticsSend_ >= kStatisticsPeriodMs) {
    lastStatisticsSend_ = now == 0 ? 1 : now;
    SendStatistics();
  }
  if (GetMode() != Mode::kServer) return;
  if (!pauseRequested || !moveCompletions_.empty()) return;
  if (platform::GetTickCount() - pauseRequestTime <= kPauseReadyDelayMs) return;
  pauseRequested = false;
  SendMessage(WriteSignal(KVMSG_ReadyCheck), kToAllPlayers);
  // The expected set must be in place before ReportReady, which on the server counts its own
  // report at once and would drop it while nothing is expected.
  readyExpected_ = SessionComputers();
  readyReported_ = 0;
  ReportReady();
}

void GameServer::ClearTurnsAndPause() {
  turnTracker_.reset();
  endTurnPending = false;
  forcedTurnEndPending = false;
  pauseRequested = false;
  readyExpected_ = 0;
  readyReported_ = 0;
}

void GameServer::OnTurnTimeExpired() {
  LogNet("\nTurn time for alliance %d has expired !\n", static_cast<int>(GetGameState().allianceWithTurn));
  // Forced, so no declarations are awaited; on a client in a running network mission it is only
  // noted as pending.
  EndTurn(true, -1);
}

void GameServer::StartTurn(int endedAlliance, bool quiet) {
  ownTurnDone = false;
  if (endedAlliance != 0 && endedAlliance != 1) {
    LogNet("\nGS: StartTurn: no alliance %d\n", endedAlliance);
    return;
  }
  // Counted anew at each turn, so that a player defeated since then no longer has to end his turn.
  otherAlliancePlayers = CountOtherAlliancePlayers();
  // Alliance 0 gives 1 and 1 gives 0; the check above keeps out other values, such as 2, which
  // would give -1.
  const int next = 1 - endedAlliance;
  const uint32_t seconds = GetTurnTimeLimit(next);
  StartAllianceTurn(next, seconds, quiet);
  LogNet("\nStart new turn with alliance %d for %d", next, static_cast<int>(seconds));
}

}  // namespace kvz
