// The program's network services: the menus, the game tick and the command line reach the game
// server and its network driver through them. The map descriptions and the player name file
// are read and written by map_description.h and player_files.h; the setup screen is the
// multiplayer setup's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/net_services.h"

namespace kvz {

class CNetDriver;

// Values of one player's statistics record: resources at 0..5 (iron, steel, high-grade steel,
// aldinium, energy, water), created counts at 6 + k and destroyed counts at 12 + k for the
// categories k = 0 light, 1 heavy, 2 air, 3 water, 4 buildings, 5 static.
constexpr int kPlayerStatisticsValues = 18;

class GameNetServices : public NetServices {
 public:
  // GameServer::Update.
  void GameServerUpdate() override;
  // GameServer::LoadMissionGame: the one mission start.
  void LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) override;
  // The lobby's parameter file into the game server's lobby link, which then opens (the lobby
  // start is pending).
  bool LoadParameterFile(const char* path) override;
  // The lobby server's "a.b.c.d:port", each part 0..255, the port 1..65535.
  bool ParseAddress(const char* text) override;
  // The multiplayer setup's player handler and the logo cache's resend slot on the driver.
  void InstallPlayerConnectionHandler();
  // The game server's statistics record of a player 0-7 as whole numbers
  // (kPlayerStatisticsValues values), null without one.
  const uint32_t* GetPlayerStatistics(int player);
  // The setup screen is the multiplayer setup's.
  bool SetupScreenExists();
  bool SetupScreenShown();
  void DrawSetupScreenMessages(float gameTime);

  // The session and its driver: the game server's.
  bool BeginSession(int mode, int asServer, int flags) override;
  void ResetSession() override;
  void Disconnect();
  void SendChat(const char* text, int destination);
  void DriverClose() override;
  void DriverResetPlayerMap() override;
  bool DriverStartListening() override;
  void DriverSetMaxPlayers(int count) override;
  void DriverSetLocalName(const char* name) override;
  void DriverReportServerName() override;
  void DriverDiscoverServers() override;
  // "NAME (COUNT)" and the address of each server that answered, once each.
  bool DriverNextDiscoveredServer(DiscoveredServer& server) override;
  // The dotted form of an address as the driver keeps it.
  std::string DriverAddressText(uint32_t address) override;
  void DriverConnect(const char* address) override;
  bool ReadMapDescription(const char* path, MapDescription& out) override;
  bool FindMapDescription(const char* name, MapDescription& out) override;
  std::vector<std::string> MapDescriptionNames() override;
  std::string LoadPlayerName() override;
  void SavePlayerName(const char* name) override;
  void CreateSetupScreen(int players) override;
  void RebuildSetupScreen() override;
  void SetSetupLocalTeam(int team) override;
  void ShowSetupMessage(int message) override;
  void CloseSetupScreen() override;

 private:
  uint32_t statistics_[kPlayerStatisticsValues] = {};
};

// The program's network services, which Net() gives while no other is installed.
GameNetServices& ProgramNet();

}  // namespace kvz
