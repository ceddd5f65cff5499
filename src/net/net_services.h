// What the application shell and the game tick ask of the network: the game server's update
// and mission start, the lobby link's command-line options and the program-wide network
// flags. The network code implements it; until then a stand-in runs single-player only.
#pragma once

#include <cstdint>

namespace kvz {

// Values of one player's statistics record: resources at 0..5 (iron, steel, high-grade steel,
// aldinium, energy, water), created counts at 6 + k and destroyed counts at 12 + k for the
// categories k = 0 light, 1 heavy, 2 air, 3 water, 4 buildings, 5 static.
constexpr int kPlayerStatisticsValues = 18;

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
  // Start-up: the multiplayer setup screen's handler becomes the transport's connection
  // callback.
  virtual void InstallPlayerConnectionHandler() = 0;

  // The game server's statistics record of a player (players 0..7) after a game
  // (kPlayerStatisticsValues values), null when it has none.
  virtual const uint32_t* GetPlayerStatistics(int player) = 0;
  // The multiplayer setup screen as the main menu draws it: whether it exists, whether it is
  // shown, and its two message lists at the game time.
  virtual bool SetupScreenExists() = 0;
  virtual bool SetupScreenShown() = 0;
  virtual void DrawSetupScreenMessages(float gameTime) = 0;
};

NetServices& Net();
// Installs the network code (not owned); null puts the stand-in back.
void InstallNet(NetServices* net);

// Program-wide bytes of the network code: set while a network game runs; set when the program
// was started from the web lobby (cleared by the game server once the lobby link is settled).
uint8_t& NetworkGameFlag();
uint8_t& LobbyStartFlag();

}  // namespace kvz
