// The game server's start of a game arranged on the web lobby: the session begins as the
// lobby's parameter file says, the creator listens and makes the setup screen, the others
// connect to the creator's address, again after a timeout, at most ten times in a run.
#include <string>

#include "base/log_manager.h"
#include "game/folder_files.h"
#include "mission/mission_services.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/net_driver.h"
#include "net/player_files.h"
#include "platform/net/address.h"
#include "platform/net/posix_sockets.h"
#include "ui/interface_services.h"

namespace kvz {
namespace {

constexpr int kLobbyConnectAttempts = 10;
constexpr int kSetupMessageUnableReach = 6;
constexpr int kSetupMessageRefused = 7;

}  // namespace

// The link is made on first use and then kept, so the pending flags and the attempt count carry
// over from one call to the next.
LobbyLink& GameServer::Lobby() {
  if (!lobby_) lobby_ = std::make_unique<LobbyLink>(platform::net::ProcessSockets());
  return *lobby_;
}

// Update calls this with each driver event code, 0 included, for as long as the start is pending.
// A result of -1 lets Update go on to the setup screen and the messages; 0 ends its work for that
// call.
int GameServer::LobbyStart(int driverEvent) {
  LobbyLink& lobby = Lobby();
  MultiplayerSetup& setup = ProgramMultiplayer();
  // Clearing the pending flag is what keeps the next Update from entering LobbyStart again after a
  // failure.
  auto giveUp = [&](int message, const char* line) {
    Interface().ShowMainMenu();
    setup.ShowSetupMessage(message);
    setup.CloseSetupScreen();
    LogNet("%s", line);
    lobby.SetStartPending(false);
    LobbyStartFlag() = 0;
    NetworkGameFlag() = 0;
    ResetSession();
    return 0;
  };
  // Later calls of the same start skip this block, so a retry after a timeout reuses the session
  // already begun.
  if (!lobbySessionBegun_) {
    // The session the parameter file describes: its mission, map set and settings.
    const LobbyGameSettings& from = lobby.Settings();
    NetSessionSettings& session = SessionSettings();
    session.missionName = from.missionName;
    session.scenarioName = from.scenarioName;
    session.ownAlliance = from.ownAlliance;
    session.turnTimeLimit = from.turnTimeLimit;
    session.combatMode = from.combatMode;
    session.techLevel = from.techLevel;
    SetTurnTimeLimit(from.turnTimeLimit);
    SetCombatMode(from.combatMode);
    lobbySessionBegun_ = true;
    if (BeginSession(0, lobby.Creator() ? 1 : 0, 0) != 1) {
      return giveUp(kSetupMessageUnableReach, "\nLOBBY: Unable connect to server!");
    }
    NetworkGameFlag() = 1;
  }
  FreshStartFlag() = 1;
  DeleteFolderFiles("save\\work");
  switch (driverEvent) {
    case kDriverConnected:
      LogNet("\nLOBBY: Connecting to server successfull !");
      lobby.SetStartPending(false);
      LobbyStartFlag() = 0;
      break;
    case kDriverRefused:
      return giveUp(kSetupMessageRefused, "\nLOBBY: Connection refused by server !");
    // A timeout only marks a connect as due; ConnectFromLobby below makes it within this same
    // call.
    case kDriverTimedOut:
      lobby.SetConnectPending(true);
      break;
    default:
      break;
  }
  if (!ConnectFromLobby()) return giveUp(kSetupMessageUnableReach, "\nLOBBY: Unable connect to server!");
  return -1;
}

// False means only that the attempts are used up, and LobbyStart then gives up. A creator gets
// true in every case.
bool GameServer::ConnectFromLobby() {
  LobbyLink& lobby = Lobby();
  GameNetServices& net = ProgramNet();
  if (lobby.Creator()) {
    net.DriverResetPlayerMap();
    // A null driver or one of another class gives null here and takes the branch that logs the
    // error.
    CNetDriver* driver = dynamic_cast<CNetDriver*>(driver_);
    if (driver != nullptr && driver->StartListening() != 0) {
      LogNet("\nLOBBY: Server listening !");
      net.DriverSetMaxPlayers(lobby.PlayerCount());
      if (!lobby.ScreenMade()) {
        lobby.SetScreenMade();
        ProgramMultiplayer().CreateSetupScreen(lobby.PlayerCount());
        ProgramMultiplayer().SetSetupLocalTeam(lobby.Settings().ownAlliance);
        ProgramMultiplayer().RebuildSetupScreen();
      }
      net.DriverSetLocalName(lobby.Nickname().c_str());
      SavePlayerName(lobby.Nickname().c_str());
      net.DriverReportServerName();
    } else {
      LogNet("\nLOBBY: Error - Server not listening !");
    }
    lobby.SetStartPending(false);
    LobbyStartFlag() = 0;
    return true;
  }
  // Between a connect and its timeout nothing is due, so the calls made meanwhile leave the
  // running attempt alone.
  if (!lobby.ConnectPending()) return true;
  // The count rises only after a connect: counts 0 to 9 let ten attempts through, and the timeout
  // of the tenth finds 10 and returns false.
  if (lobby.Attempts() >= kLobbyConnectAttempts) return false;
  const std::string host = platform::net::FormatDottedQuad(lobby.GameHostAddress());
  LogNet("\nLOBBY: Trying connect to %s!", host.c_str());
  net.DriverSetLocalName(lobby.Nickname().c_str());
  // The screen outlives a failed attempt, so retries must not create it a second time.
  if (!lobby.ScreenMade()) {
    lobby.SetScreenMade();
    ProgramMultiplayer().CreateSetupScreen(0);
    ProgramMultiplayer().SetSetupLocalTeam(lobby.Settings().ownAlliance);
    ProgramMultiplayer().RebuildSetupScreen();
    SavePlayerName(lobby.Nickname().c_str());
  }
  net.DriverResetPlayerMap();
  net.DriverConnect(host.c_str());
  // Without this the next Update would connect again at once and use up the attempts; only a
  // timeout sets it again in LobbyStart.
  lobby.SetConnectPending(false);
  lobby.CountAttempt();
  return true;
}

}  // namespace kvz
