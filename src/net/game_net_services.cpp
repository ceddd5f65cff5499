// The program's network services: see game_net_services.h.
#include "net/game_net_services.h"

#include <cstdio>
#include <string_view>

#include "base/log_manager.h"
#include "net/game_server.h"
#include "net/map_description.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/net_driver.h"
#include "net/player_files.h"
#include "platform/net/address.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// The game server's own driver (null only while a test put another in its place).
CNetDriver* Driver() { return dynamic_cast<CNetDriver*>(GetGameServer().Driver()); }

}  // namespace

// WaitForBarrier also runs GameServer::Update while a network mission start waits, so updates can
// happen inside LoadMissionGame, not just through this call.
void GameNetServices::GameServerUpdate() { GetGameServer().Update(); }

// The result code is dropped here. In a network game the scenario and mission arguments are
// ignored: the server takes both names from SessionSettings, and returns only once both barriers
// have passed or the session has ended. When a single-player load fails, the server itself goes
// back to the main menu.
void GameNetServices::LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) {
  GetGameServer().LoadMissionGame(scenario, mission, saveFolder);
}

// The result says whether the file was read, not whether the link opened: a readable file whose
// link fails to open still gives true, with both flags left as they were.
bool GameNetServices::LoadParameterFile(const char* path) {
  LobbyLink& lobby = GetGameServer().Lobby();
  if (!lobby.LoadParameterFile(path)) return false;
  // Started by the lobby: the link opens, the menu is built without being shown, and the game
  // server's update runs the lobby start.
  if (lobby.Open()) {
    LobbyStartFlag() = 1;
    NetworkGameFlag() = 1;
  }
  return true;
}

bool GameNetServices::ParseAddress(const char* text) { return GetGameServer().Lobby().ParseAddress(text); }

void GameNetServices::InstallPlayerConnectionHandler() { GetGameServer().InstallDriverCallbacks(); }

// The result points into this object's own buffer, so the next call, for whichever player,
// overwrites it; copy the values to compare two players. A player without a record gives null and
// leaves the buffer unchanged.
const uint32_t* GameNetServices::GetPlayerStatistics(int player) {
  const PlayerStatistics* record = GetGameServer().GetPlayerStatistics(player);
  if (record == nullptr) return nullptr;
  constexpr int kCreated = 6, kDestroyed = 12, kBuildings = 4;
  for (int i = 0; i < 6; ++i) statistics_[i] = static_cast<uint32_t>(record->economy[i]);
  for (int k = 0; k < kStatisticsUnitKinds; ++k) {
    statistics_[kCreated + k] = static_cast<uint32_t>(record->unitsCreated[k]);
    statistics_[kDestroyed + k] = static_cast<uint32_t>(record->unitsDestroyed[k]);
  }
  // Buildings share category 4, so their counts are added to slots 10 (6 + 4) and 16 (12 + 4).
  // This must follow the loop, which assigns those slots afresh on each call; that assignment also
  // keeps the sums from growing between calls.
  statistics_[kCreated + kBuildings] += static_cast<uint32_t>(record->buildingsCreated);
  statistics_[kDestroyed + kBuildings] += static_cast<uint32_t>(record->buildingsDestroyed);
  return statistics_;
}

// ---------------------------------------------------------------- the session and its driver

bool GameNetServices::BeginSession(int mode, int asServer, int flags) {
  // Just the value 1 counts as success; other results become false.
  return GetGameServer().BeginSession(mode, asServer, flags) == 1;
}
void GameNetServices::ResetSession() { GetGameServer().ResetSession(); }
void GameNetServices::Disconnect() { GetGameServer().Disconnect(); }
void GameNetServices::SendChat(const char* text, int destination) { GetGameServer().SendChat(text, destination); }

// Close is part of INetDriver, so this reaches a substituted driver too. Calls that go through
// Driver() need a CNetDriver and do nothing with another kind.
void GameNetServices::DriverClose() {
  if (INetDriver* driver = GetGameServer().Driver()) driver->Close();
}
void GameNetServices::DriverResetPlayerMap() {
  if (CNetDriver* driver = Driver()) driver->ResetPlayerMap();
}
// The tests run left to right: StartListening is called just for a CNetDriver that is not
// listening yet, so repeating the call is harmless.
bool GameNetServices::DriverStartListening() {
  CNetDriver* driver = Driver();
  // A driver that is no CNetDriver has no sockets to open.
  return driver == nullptr || driver->IsListening() || driver->StartListening() != 0;
}
void GameNetServices::DriverSetMaxPlayers(int count) {
  if (INetDriver* driver = GetGameServer().Driver()) driver->SetMaxPlayers(count);
}
void GameNetServices::DriverSetLocalName(const char* name) {
  if (CNetDriver* driver = Driver()) driver->SetLocalName(name);
}
void GameNetServices::DriverReportServerName() {
  if (CNetDriver* driver = Driver()) driver->ReportServerName();
}
void GameNetServices::DriverDiscoverServers() {
  if (INetDriver* driver = GetGameServer().Driver()) driver->DiscoverServers();
}
// False means the driver has no entry to give, and leaves the caller's record untouched.
bool GameNetServices::DriverNextDiscoveredServer(DiscoveredServer& server) {
  INetDriver* driver = GetGameServer().Driver();
  const DiscoveredServerEntry* entry = driver != nullptr ? driver->GetDiscoveredServers() : nullptr;
  if (entry == nullptr) return false;
  char text[64];
  // A server BASE with 3 clients reads "BASE (3)". The text is cut to 63 characters plus the
  // terminator.
  std::snprintf(text, sizeof text, "%s (%d)", entry->name.c_str(), static_cast<int>(entry->clients));
  server.text = text;
  server.address = entry->address;
  return true;
}
std::string GameNetServices::DriverAddressText(uint32_t address) { return platform::net::FormatDottedQuad(address); }
void GameNetServices::DriverConnect(const char* address) {
  CNetDriver* driver = Driver();
  // A missing driver and a refused connection end in the same log line; the caller gets no result.
  if (driver == nullptr || driver->Connect(address) == 0)
    LogNet("\nGS: no connection to \"%s\"", address != nullptr ? address : "");
}

// ---------------------------------------------------------------- the multiplayer setup's part

bool GameNetServices::ReadMapDescription(const char* path, MapDescription& out) {
  // The kvz:: prefix is needed: without it the name would find this method, which would call
  // itself without end. Negative results mean failure.
  return kvz::ReadMapDescription(path, out) >= 0;
}
bool GameNetServices::FindMapDescription(const char* name, MapDescription& out) {
  return kvz::FindMapDescription(name, out);
}
std::vector<std::string> GameNetServices::MapDescriptionNames() { return kvz::MapDescriptionNames(); }
std::string GameNetServices::LoadPlayerName() {
  std::string name;
  // When loading fails, whatever was put in name is dropped and the caller gets an empty string.
  return kvz::LoadPlayerName(name) ? name : std::string();
}
void GameNetServices::SavePlayerName(const char* name) { kvz::SavePlayerName(name); }

bool GameNetServices::SetupScreenExists() { return ProgramMultiplayer().SetupScreenExists(); }
bool GameNetServices::SetupScreenShown() { return ProgramMultiplayer().SetupScreenShown(); }
void GameNetServices::DrawSetupScreenMessages(float gameTime) { ProgramMultiplayer().DrawSetupScreenMessages(gameTime); }
void GameNetServices::CreateSetupScreen(int players) { ProgramMultiplayer().CreateSetupScreen(players); }
void GameNetServices::RebuildSetupScreen() { ProgramMultiplayer().RebuildSetupScreen(); }
void GameNetServices::SetSetupLocalTeam(int team) { ProgramMultiplayer().SetSetupLocalTeam(team); }
void GameNetServices::ShowSetupMessage(int message) { ProgramMultiplayer().ShowSetupMessage(message); }
void GameNetServices::CloseSetupScreen() { ProgramMultiplayer().CloseSetupScreen(); }

GameNetServices& ProgramNet() {
  // Built on the first call and kept until the program ends, so callers share one object and its
  // statistics buffer.
  static GameNetServices net;
  return net;
}

}  // namespace kvz
