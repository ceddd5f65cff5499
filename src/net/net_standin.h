// The network code's stand-in until the network is built: single-player only, but it reads
// the lobby's command-line options so that a start from the web lobby gets that far.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/net_services.h"

namespace kvz {

class NetStandIn : public NetServices {
 public:
  // Single player: the passed cells of the moves under way are given up.
  void GameServerUpdate() override;
  // The single-player mission start of the game server.
  void LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) override;
  // Reads lines of a key, '=' and a value (blanks around both trimmed; lines without '=' are
  // skipped). True when the file could be read.
  bool LoadParameterFile(const char* path) override;
  // "a.b.c.d:port", each part 0..255, the port 1..65535.
  bool ParseAddress(const char* text) override;
  void InstallPlayerConnectionHandler() override {}
  // No network game has been played and no setup screen exists.
  const uint32_t* GetPlayerStatistics(int) override { return nullptr; }
  bool SetupScreenExists() override { return false; }
  bool SetupScreenShown() override { return false; }
  void DrawSetupScreenMessages(float) override {}

  // No session can begin: the menus take their failure branches. The rest logs what it was
  // asked and does nothing.
  bool BeginSession(int mode, int asServer, int flags) override;
  void ResetSession() override {}
  void Disconnect() override;
  void DriverClose() override;
  void DriverResetPlayerMap() override;
  void DriverStartListening() override;
  void DriverSetMaxPlayers(int count) override;
  void DriverSetLocalName(const char* name) override;
  void DriverReportServerName() override;
  void DriverDiscoverServers() override;
  bool DriverNextDiscoveredServer(DiscoveredServer&) override { return false; }
  // The dotted form of a.b.c.d stored as (a << 24) | ... | d.
  std::string DriverAddressText(uint32_t address) override;
  void DriverConnect(const char* address) override;
  bool ReadMapDescription(const char* path, MapDescription& out) override;
  bool FindMapDescription(const char* name, MapDescription& out) override;
  std::string LoadPlayerName() override { return {}; }
  void SavePlayerName(const char* name) override;
  void CreateSetupScreen(int players) override;
  void RebuildSetupScreen() override;
  void SetSetupLocalTeam(int team) override;
  void ShowSetupMessage(int message) override;
  void CloseSetupScreen() override;

  const std::vector<std::pair<std::string, std::string>>& Parameters() const { return parameters_; }
  uint32_t Address() const { return address_; }  // a.b.c.d as (a << 24) | ... | d
  uint16_t Port() const { return port_; }
  void Reset() { *this = NetStandIn(); }

 private:
  std::vector<std::pair<std::string, std::string>> parameters_;
  uint32_t address_ = 0;
  uint16_t port_ = 0;
};

NetStandIn& StandInNet();

}  // namespace kvz
