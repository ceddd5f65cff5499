// The game server's network session: its start from the menus, its end, leaving it, and the
// stop of a game whose other alliance has nobody left. See game_server.h.
#include "base/log_manager.h"
#include "net/game_server.h"

namespace kvz {

int GameServer::BeginSession(int mode, int asServer, int flags) {
  if (driver_ == nullptr || driver_->Create(false, asServer != 0) != 1) {
    LogNet("\nGS: BeginSession (%d, %d, %d): no network endpoint could be made", mode, asServer, flags);
    return 0;
  }
  ResetMessages();
  for (NetPlayerSlot& slot : netPlayerSlots) slot = NetPlayerSlot{};
  missionRunning = false;
  paused = false;
  idle = true;
  NetworkGameFlag() = 1;
  return 1;
}

bool GameServer::Disconnect() {
  if (!IsNetworkGame()) return false;
  NetworkGameFlag() = 0;
  missionRunning = false;
  if (driver_ != nullptr) driver_->Leave();
  return true;
}

void GameServer::ResetSession() {
  // The statistics' last exchange, the lobby's notice, the turn tracker and the voice channel
  // are ended by their own parts when they are built.
  Disconnect();
  ResetMessages();
  ClearEntityTable();
}

bool GameServer::CheckAllianceEmpty() {
  const int opposing = 1 - (SessionSettings().ownAlliance == 1 ? 1 : 0);
  for (const NetPlayerSlot& slot : netPlayerSlots) {
    if (slot.present && !slot.lost && slot.alliance == opposing) return false;
  }
  LogNet("\nGS: 0 players in alliance %d - game stopped !", opposing);
  ResetSession();
  return true;
}

}  // namespace kvz
