// The program's multiplayer setup: see multiplayer_setup.h.
#include "net/multiplayer_setup.h"

#include "base/packed_file_system.h"
#include "base/service_seam.h"
#include "net/game_server.h"
#include "net/logo_cache.h"
#include "net/net_driver.h"
#include "net/player_files.h"
#include "net/setup_model.h"
#include "platform/sys.h"
#include "ui/multiplayer_setup_screen.h"

namespace kvz {
namespace {

CNetDriver* Driver() { return dynamic_cast<CNetDriver*>(GetGameServer().Driver()); }

// The logos of data\logos (archived and on disk), as the picker lists them.
std::vector<std::string> LogoFiles() {
  std::vector<std::string> files;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextFile(kLogoFolder, "*.tga", &find)) files.push_back(find->currentName);
  return files;
}

// The address of a net id's computer as this one knows it: the host's from the lobby's file,
// this computer's own, a client's to the server, the others' once the session told them.
uint32_t AddressOfNetId(int netId) {
  const LobbyLink& lobby = GetGameServer().Lobby();
  if (netId == kServerNetId) return lobby.GameHostAddress();
  const CNetDriver* driver = Driver();
  if (netId < 0 || netId >= kClientSlots || driver == nullptr) return 0;
  if (const NetServer* server = driver->Server()) return server->GetPlayerAddress(netId);
  if (const NetClient* client = driver->Client(); client != nullptr && client->OwnNetId() == netId) {
    return lobby.OwnAddress();
  }
  return GetGameServer().OwnContext().playerAddress[netId].address;
}

// The lobby's logo of a player by his place in its lists (-1 when unknown here).
int32_t LobbyLogoOfNetId(int netId) { return GetGameServer().Lobby().LogoIndexOfAddress(AddressOfNetId(netId)); }

}  // namespace

MultiplayerSetup::MultiplayerSetup() = default;
MultiplayerSetup::~MultiplayerSetup() = default;

void MultiplayerSetup::CreateSetupScreen(int players) {
  CloseSetupScreen();
  GameServer& server = GetGameServer();
  LobbyLink& lobby = server.Lobby();
  const bool host = players > 0;
  SetupModel::Link link;
  link.server = host;
  // A client learns its setup number when its driver reports it connected.
  link.ownSetup = host ? 0 : -1;
  link.lobby = lobby.Active();
  link.lobbyIsland = lobby.IslandId();
  link.lobbyLogos = lobby.LogoFiles();
  // Setup number 0 is the host, k the client of net id k - 1.
  link.lobbyLogoOf = [](int setup) { return LobbyLogoOfNetId(setup == 0 ? kServerNetId : setup - 1); };
  link.send = [](const uint8_t* message, int length, int destination) {
    return GetGameServer().SendMessage(message, length, destination);
  };
  link.dropConnection = [](int setup) {
    if (CNetDriver* driver = Driver()) driver->KickPlayer(setup);
  };
  link.setClosed = [](bool closed) {
    if (INetDriver* driver = GetGameServer().Driver()) driver->SetClosed(closed);
  };
  link.connected = [this] { return model_ && model_->OwnSetup() >= 0; };
  link.now = [] { return platform::GetTickCount(); };
  link.settings = [] {
    const NetSessionSettings& session = SessionSettings();
    return SetupSettings{CurrentMapDescription().name, session.combatMode, session.turnTimeLimit, session.techLevel};
  };
  link.missionName = [] { return SessionSettings().missionName; };
  link.applySettings = [](const SetupSettings& settings) {
    NetSessionSettings& session = SessionSettings();
    session.combatMode = settings.combatMode;
    session.turnTimeLimit = settings.turnTimeLimit;
    session.techLevel = settings.techLevel;
    GetGameServer().SetCombatMode(settings.combatMode);
    GetGameServer().SetTurnTimeLimit(settings.turnTimeLimit);
  };
  link.logoFiles = LogoFiles();
  if (host) {
    // The host plays with the settings of its create page.
    server.SetCombatMode(SessionSettings().combatMode);
    server.SetTurnTimeLimit(SessionSettings().turnTimeLimit);
  }
  model_ = std::make_unique<SetupModel>(std::move(link), players);
  view_ = std::make_unique<MultiplayerSetupScreen>(*model_);
}

void MultiplayerSetup::RebuildSetupScreen() {
  if (view_) view_->Rebuild();
}

void MultiplayerSetup::SetSetupLocalTeam(int team) {
  if (model_) model_->SetLocalTeam(team);
}

bool MultiplayerSetup::SetupScreenShown() { return model_ && model_->SettingsShown(); }

void MultiplayerSetup::DrawSetupScreenMessages(float gameTime) {
  if (view_) view_->DrawMessages(gameTime);
}

void MultiplayerSetup::Refresh() {
  if (view_) view_->Refresh();
}

void MultiplayerSetup::SetupPlayerName(const char* name, int setup, bool left) {
  if (!model_) return;
  // A client's driver reports only the client itself as joining: that is its setup number.
  if (!model_->IsServer() && !left && model_->OwnSetup() < 0) model_->SetOwnSetup(setup);
  model_->PlayerNameCallback(name != nullptr ? name : "", setup, left);
  Refresh();
}

void MultiplayerSetup::HandleSetupMessage(const uint8_t* message, int length, int sender) {
  if (!model_) return;
  model_->HandleMessage(message, length, sender);
  Refresh();
}

void MultiplayerSetup::SetupLogoStep() {
  if (!model_) return;
  model_->LogoStep();
  // Once a frame, outside every widget callback, the widgets show what the player changed.
  Refresh();
}

bool MultiplayerSetup::SetupLeaveRequested() const { return model_ && model_->LeaveRequested(); }
bool MultiplayerSetup::SetupKicked() const { return model_ && model_->Kicked(); }
bool MultiplayerSetup::SetupStartReady() const { return model_ && model_->StartReady(); }
int MultiplayerSetup::SetupHumanCount() const { return model_ ? model_->HumanCount() : 0; }
bool MultiplayerSetup::SetupStartReceived() const { return model_ && model_->StartReceived(); }

void MultiplayerSetup::ShowSetupMessage(int index) {
  if (!model_) return;
  model_->ShowMessage(index);
  Refresh();
  // Every caller tells why the screen closes: the notice stays after it.
  noticeOutlivesScreen_ = true;
}

void MultiplayerSetup::CloseSetupScreen() {
  if (model_) {
    if (model_->StartReady() || model_->StartReceived()) ++startsSeen_;
    if (model_->Kicked()) ++kicksSeen_;
  }
  if (view_ && noticeOutlivesScreen_) view_->LeaveNoticeOpen();
  noticeOutlivesScreen_ = false;
  view_.reset();
  model_.reset();
}

void MultiplayerSetup::LoadPlayerLogo(const char* name, int player, bool useDefault) {
  const LobbyLink& lobby = GetGameServer().Lobby();
  const char* lobbyFile = nullptr;
  if (lobby.Active() && player >= 0 && player < kSetupSlotCount) {
    int32_t index = LobbyLogoIndex()[static_cast<size_t>(player)];
    // One the setup could not tell (another client's, on a client) the session's addresses tell.
    if (index < 0) {
      const CNetDriver* driver = Driver();
      if (driver != nullptr) index = LobbyLogoOfNetId(driver->PlayerToNetId(player));
    }
    if (index >= 0 && static_cast<size_t>(index) < lobby.LogoFiles().size()) {
      lobbyFile = lobby.LogoFiles()[static_cast<size_t>(index)].c_str();
    }
  }
  kvz::LoadPlayerLogo(name, player, useDefault, GetGameServer().OwnPlayer(), lobbyFile);
}

MultiplayerSetup& ProgramMultiplayer() {
  static MultiplayerSetup setup;
  return setup;
}

namespace {

VoiceChat& ProgramVoice() { return ProgramMultiplayer().Voice(); }
using VoiceChatSeam = ServiceSeam<VoiceChatServices, &ProgramVoice>;

}  // namespace

VoiceChatServices& VoiceChatDevice() { return VoiceChatSeam::Get(); }

void InstallVoiceChat(VoiceChatServices* voice) { VoiceChatSeam::Install(voice); }

}  // namespace kvz
