// What the application shell and the game tick ask of the network: the game server's update
// and mission start, the lobby link's command-line options and the program-wide network
// flags. The network code implements it (game_net_services.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/service_seam.h"

namespace kvz {

// A multiplayer map description (data\map_desc\*.def): its name, the map set it plays on, the
// modes it offers (bit 0 normal, bit 1 combat) and its islands, one player each.
struct MapDescription {
  std::string name;
  std::string mapSet;
  uint32_t modeFlags = 0;
  int32_t islandCount = 0;
  std::vector<std::string> islandNames;
  uint8_t reserved = 0;  // the byte after the mode flags, kept as read
};
// The description the create page chose and the setup screen shows (empty at program start).
MapDescription& CurrentMapDescription();

// A server that answered a search: the text the server list shows and its address.
struct DiscoveredServer {
  std::string text;
  uint32_t address = 0;
};

// The session settings the create page fills for the game server. Owned strings: names from
// map descriptions have no length the program could rely on.
struct NetSessionSettings {
  int32_t combatMode = 1;      // 1 normal, 2 combat
  int32_t turnTimeLimit = -1;  // seconds, -1 none
  int32_t techLevel = 0;
  std::string scenarioName;
  std::string missionName;
  int32_t ownAlliance = 0;
};
NetSessionSettings& SessionSettings();

class NetServices {
 public:
  virtual ~NetServices() = default;

  // The first call of every tick (lobby link, network driver, received game messages).
  virtual void GameServerUpdate() = 0;
  // Loads a mission; `saveFolder` null for a new one.
  virtual void LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) = 0;
  // The lobby's parameter file (command-line option P): true when it was read.
  virtual bool LoadParameterFile(const char* path) = 0;
  // The lobby server address, dotted address ':' port (option IP): true when it is one.
  virtual bool ParseAddress(const char* text) = 0;

  // ------------------------------------------------------------ the menus' network pages
  // GameServer::BeginSession: true when a session began.
  virtual bool BeginSession(int mode, int asServer, int flags) = 0;
  virtual void ResetSession() = 0;  // GameServer::ResetSession: ends any session
  // The network driver (CNetDriver).
  virtual void DriverClose() = 0;
  virtual void DriverResetPlayerMap() = 0;
  // The host's game and discovery sockets open: false when they cannot be (another program holds
  // the game's ports on this computer), when nobody could join the session.
  virtual bool DriverStartListening() = 0;
  virtual void DriverSetMaxPlayers(int count) = 0;
  virtual void DriverSetLocalName(const char* name) = 0;
  virtual void DriverReportServerName() = 0;
  virtual void DriverDiscoverServers() = 0;
  // The servers that answered since the search began, one per call; false when none is left.
  virtual bool DriverNextDiscoveredServer(DiscoveredServer& server) = 0;
  virtual std::string DriverAddressText(uint32_t address) = 0;
  virtual void DriverConnect(const char* address) = 0;
  // Map descriptions and the player name file.
  virtual bool ReadMapDescription(const char* path, MapDescription& out) = 0;
  virtual bool FindMapDescription(const char* name, MapDescription& out) = 0;
  // The names of the readable descriptions of data\map_desc, sorted without regard to case.
  virtual std::vector<std::string> MapDescriptionNames() = 0;
  // Empty when no name is saved.
  virtual std::string LoadPlayerName() = 0;
  virtual void SavePlayerName(const char* name) = 0;
  // The multiplayer setup screen (players 0: a client's, the count comes from the server).
  virtual void CreateSetupScreen(int players) = 0;
  virtual void RebuildSetupScreen() = 0;
  virtual void SetSetupLocalTeam(int team) = 0;
  virtual void ShowSetupMessage(int message) = 0;
  virtual void CloseSetupScreen() = 0;
};

inline NetServices& Net() { return ServiceSeam<NetServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallNet(NetServices* net) { ServiceSeam<NetServices>::Install(net); }

// Program-wide bytes of the network code: set while a network game runs; set when the program
// was started from the web lobby (cleared by the game server once the lobby link is settled).
uint8_t& NetworkGameFlag();
uint8_t& LobbyStartFlag();

}  // namespace kvz
