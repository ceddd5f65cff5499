// The game server's network session: its start from the menus, its end, leaving it, and the
// stop of a game whose other alliance has nobody left. See game_server.h.
#include <cstdio>
#include <string>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "game/game_results.h"
#include "game/game_state.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/logo_cache.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/net_context.h"
#include "net/net_driver.h"
#include "net/voice_chat.h"
#include "platform/sys.h"
#include "ui/message_list.h"
#include "ui/interface_services.h"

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
  // The players' statistics go out once more as the network game ends, and the lobby hears of
  // the end.
  if (IsNetworkGame()) SendStatistics();
  if (Lobby().Active()) Lobby().SendGameEnded();
  Disconnect();
  ClearMoveBookkeeping();
  ClearTurnsAndPause();
  // The own voice transmission stops (the talking state goes with the messages).
  if (ownTalkState != 0) VoiceChatDevice().StopTalking();
  ResetMessages();
  ClearEntityTable();
}

void GameServer::CloseSetupToMainMenu(int message) {
  MultiplayerSetup& setup = ProgramMultiplayer();
  Interface().ShowMainMenu();
  if (message >= 0) setup.ShowSetupMessage(message);
  setup.CloseSetupScreen();
  if (driver_ != nullptr) driver_->Close();
  NetworkGameFlag() = 0;
}

int GameServer::SetupScreenStep() {
  MultiplayerSetup& setup = ProgramMultiplayer();
  if (!setup.SetupScreenExists()) return -1;
  if (setup.SetupLeaveRequested()) {
    CloseSetupToMainMenu(-1);
    return 0;
  }
  if (setup.SetupStartReady()) {
    StartSessionFromSetup(setup.SetupHumanCount());
    setup.CloseSetupScreen();
  } else if (setup.SetupStartReceived()) {
    setup.CloseSetupScreen();
  }
  return -1;
}

namespace {

constexpr size_t kMaxStatusText = 500;
constexpr float kNetMessageShowTime = 10.0f;

// "%s %s" of two texts, at most kMaxStatusText characters.
std::string Joined(const char* a, const char* b) {
  char text[kMaxStatusText + 1];
  std::snprintf(text, sizeof text, "%s %s", a ? a : "", b ? b : "");
  return text;
}

const char* RecordName(int player) {
  const PlayerRecord* record = player >= 0 ? GetGameState().Player(player) : nullptr;
  return record != nullptr ? record->name.c_str() : "";
}

}  // namespace

void GameServer::ShowNetMessage(const char* text) {
  MessageList& list = NetMessages();
  list.defaultShowTime = kNetMessageShowTime;
  list.Add(text);
  ++shownNetMessageCount;
  shownNetMessages.emplace_back(text);
  if (shownNetMessages.size() > kShownNetMessagesKept) shownNetMessages.pop_front();
}

void GameServer::TellPlayersGone() {
  // Beyond the transport's own report, which makes the session ready with this computer alone
  // and goes on: the others dropped this player (his program stalled, or his line went dead),
  // and from his chair the game would just go quiet. He is told whom he lost, in the message of
  // a lost connection, with every name.
  const int own = OwnPlayer();
  std::string names;
  for (int player = 0; player < kNetPlayerSlotCount; ++player) {
    if (player == own || netPlayerSlots[player].present == 0 || IsComputerPlayer(player)) continue;
    const char* name = RecordName(player);
    if (name[0] == '\0') continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  if (names.empty()) return;
  char text[kMaxStatusText + 1];
  std::snprintf(text, sizeof text, "%s %s %s", Texts().Get("nt_ConWith"), names.c_str(), Texts().Get("nt_lost"));
  ShowNetMessage(text);
  LogNet("\nGS: Says : %s", text);
}

void GameServer::OnDriverStatus(int code, int value) {
  if (GetGameState().appMode != AppMode::Mission || code < 0 || code > 6) return;
  std::string text;
  switch (code) {
    case 0: {
      text = Texts().Get("nt_BadConn");
      const int player = driver_ != nullptr && value >= 0 && value < 8 ? driver_->NetIdToPlayer(value) : -1;
      if (GetMode() == Mode::kServer && player >= 0) {
        const char* name = driver_->GetPlayerName(player);
        text = text + " (" + (name ? name : RecordName(player)) + ")";
      } else if (GetMode() == Mode::kClient && ownTalkState != 0) {
        // The own voice stops: a bad connection cannot carry it.
        VoiceChatDevice().StopTalking();
        SetTalkState(0);
      }
      break;
    }
    case 1:
      text = Texts().Get("nt_CreateNewServer");
      break;
    case 2:
      if (value == -1) break;
      text = Joined(Texts().Get("nt_ConTo"), RecordName(driver_ ? driver_->NetIdToPlayer(value) : -1));
      break;
    case 3: {
      if (value == -1) break;
      const char* name = driver_ ? driver_->GetNetIdName(value) : nullptr;
      text = Joined(name ? name : "", Texts().Get("nt_connected"));
      break;
    }
    default: {
      // 4 and 5 name a net id, 6 a game player.
      const int player = code == 6 ? value : (driver_ ? driver_->NetIdToPlayer(value) : -1);
      const char* name = code != 6 && driver_ ? driver_->GetNetIdName(value) : nullptr;
      OnConnectionLost(name ? name : RecordName(player), player);
      break;
    }
  }
  if (text.size() > kMaxStatusText) text.resize(kMaxStatusText);
  if (text.empty()) return;
  ShowNetMessage(text.c_str());
  // Each net.log line begins with its line break: this one too, or it would follow the line
  // before it on the same line.
  LogNet("\nGS: Says : %s", text.c_str());
}

void GameServer::OnConnectionLost(const char* name, int player) {
  if (!missionRunning) return;
  if (player >= 0 && player < kNetPlayerSlotCount) netPlayerSlots[player].lost = 1;
  // The player reports the ends of no more moves, and is not asked whether he is ready.
  ForgetMoveReports(player);
  ForgetReadyReport(player);
  // A connection of no name known says nothing the player can use ("The connection with  is
  // lost": a server left alone drops its table's players before it reports them); a server left
  // alone names everyone it lost once its session is ready (TellPlayersGone).
  if (name != nullptr && name[0] != '\0') {
    char text[kMaxStatusText + 1];
    std::snprintf(text, sizeof text, "%s %s %s", Texts().Get("nt_ConWith"), name, Texts().Get("nt_lost"));
    ShowNetMessage(text);
  } else {
    LogNet("\nGS: the connection with player %d (no name known) is lost", player);
  }
  GameStateStruct& game = GetGameState();
  if (game.appMode != AppMode::Mission) return;
  if (PlayerRecord* record = player >= 0 ? game.Player(player) : nullptr) record->lost = true;
  Interface().RefreshChatRecipients();
}

void GameServer::OnDriverPlayerDefeated(int netId) {
  const int player = driver_ != nullptr ? driver_->NetIdToPlayer(netId) : -1;
  if (player < 0 || player >= kNetPlayerSlotCount) return;
  OnPlayerDefeated(player);
}

void GameServer::OnPlayerLeft(int player) {
  if (missionRunning && player >= 0 && player < kNetPlayerSlotCount) netPlayerSlots[player].lost = 1;
  if (GetMode() == Mode::kServer) {
    // His move ends are reported on his behalf, his turn declaration is not waited for.
    ForgetMoveReports(player);
    ForgetReadyReport(player);
    if (turnTracker_ && player >= 0 && player < kNetPlayerSlotCount) {
      turnTracker_->RemovePlayer(player, netPlayerSlots[player].alliance);
      CheckAllianceDone();
    }
  }
  // Before the mission runs no slot is taken yet: a player leaving the setup stops nothing.
  if (missionRunning) CheckAllianceEmpty();
}

int GameServer::HandleDriverEvent(int code, const NetEvent& event) {
  const bool server = GetMode() == Mode::kServer;
  // A barrier waiting for the players counts a loss as an answer.
  auto countAnswer = [this]() {
    // At a mission-start barrier the loss is a report like any other: the last one tells
    // every computer to go on, so that none waits for the lost player.
    if (waitingBarrier != 0) return CountBarrierReport(static_cast<Barrier>(waitingBarrier)) == 1 ? 1 : -1;
    if (++receivedCount < expectedCount) return -1;
    receivedCount = 0;
    return 1;
  };
  switch (code) {
    case kDriverPlayerLeft:
      OnPlayerLeft(event.netId);
      return server ? countAnswer() : -1;
    case kDriverPlayersLost:
      if (!server) {
        connectionState = 1;
        OnPlayerLeft(event.netId);
        return -1;
      }
      if (const int32_t* lost = driver_->LostPlayers()) {
        for (int i = 0; i < 7 && lost[i] != -1; ++i) OnPlayerLeft(lost[i]);
      }
      if (!IsNetworkGame()) return 0;
      return countAnswer();
    case kDriverRefused:
      ResetSession();
      driver_->Close();
      // 0xABCABCFF: the session is full.
      if (ProgramMultiplayer().SetupScreenExists())
        CloseSetupToMainMenu(static_cast<uint32_t>(event.netId) == 0xABCABCFFu ? 12 : 7);
      return 0;
    case kDriverClientConnected:
      // A newcomer on the setup screen: nothing of an earlier session is sent again.
      if (!missionRunning) {
        reprocessList_.clear();
        driver_->ClearHistories();
      }
      return -1;
    case kDriverTimedOut:
      if (driver_->InFirstSession()) CloseSetupToMainMenu(6);
      return -1;
    case kDriverServerLeft:
    case kDriverNewServer:
      connectionState = 1;
      if (driver_->InFirstSession()) {
        CloseSetupToMainMenu(8);
        return -1;
      }
      if (!missionRunning) return -1;
      CheckAllianceEmpty();
      return 1;
    case kDriverSessionReady: {
      connectionState = 2;
      const bool first = driver_->FirstCreation();
      // A session-ready event that ends a host change: the server's player changed.
      const bool hostChanged = !first && driver_->PreviousServerPlayer() >= 0 &&
                               driver_->PreviousServerPlayer() != driver_->ServerPlayer();
      if (hostChanged) hostChangedAt_ = platform::GetTickCount();
      if (hostChanged && server) NoteOwnSentAtHostChange();
      if (hostChanged && server && missionRunning && driver_->GetClientCount() == 0) TellPlayersGone();
      if (first) {
        AssignPlayersFromSlots();
        for (uint8_t& v : voiceFlags) v = 0;
      }
      if (missionRunning && CheckAllianceEmpty()) return -1;
      GameStateStruct& game = GetGameState();
      if (server) {
        driver_->SetClosed(false);
        if (missionRunning) {
          BuildTurnTracker();
          if (endTurnPending) {
            endTurnPending = false;
            EndTurn(true, -1);
          }
        }
        expectedCount = driver_->GetClientCount();
        // A game against computer players only: a hello as from the first of them starts
        // the mission, since nobody else is waited for.
        if (driver_->FirstCreation() && expectedCount == 0 && computerPlayers[0] != -1) {
          SetLoopbackTarget(computerPlayers[0]);
          SendHello(driver_->ServerPlayer() >= 0 ? driver_->ServerPlayer() : OwnPlayer());
        }
        driver_->ClearFirstCreation();
        VoiceChatDevice().RebuildChannels();
        LogNet("\nCall SendAllSavedMsg()");
        SendAllSavedMsg();
        LogNet("\nCall ProcessMessagesForServer()");
        ProcessMessagesForServer();
        LogNet("\nEnd of posible lost data resending");
        if (forcedTurnEndPending) {
          forcedTurnEndPending = false;
          EndTurn(true, -1);
        }
        return -1;
      }
      if (!missionRunning) SendHello();
      const PlayerRecord* own = game.Player(OwnPlayer());
      if (own != nullptr && own->alliance == game.allianceWithTurn && ownTurnDone)
        SendMessage(WriteTurnControl(static_cast<uint8_t>(game.allianceWithTurn)), kToServerPlayer);
      driver_->ClearFirstCreation();
      // What the old server announced and some computers may have missed goes to all again, and
      // the requests it left unanswered go to the new server.
      if (hostChanged && missionRunning) {
        ResendReceivedFromOldServer();
        ResendRequestsToNewServer();
      }
      return -1;
    }
    default:
      return -1;
  }
}

void InstallGameServerDriverCallbacks(NetContext& context) {
  context.status = [](int code, int value) { GetGameServer().OnDriverStatus(code, value); };
  context.playerLost = [](int netId, int) { GetGameServer().OnDriverPlayerDefeated(netId); };
  context.playerName = [](const PlayerNameReport& report) {
    ProgramMultiplayer().SetupPlayerName(report.name.c_str(), report.id, report.remove);
  };
  context.resend = [](const uint32_t*, int destination) {
    if (LogoCache* logos = LogoCache::Active()) logos->OnDatagramResent(destination);
  };
}

void GameServer::InstallDriverCallbacks() { InstallGameServerDriverCallbacks(*ownContext_); }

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
