// What the game server asks of the multiplayer setup around a network game: the setup screen
// (its making, its messages, logo exchange, leave and kick, the start handshake, its notices)
// and the voice chat. The program's multiplayer setup (multiplayer_setup.h) implements it; the
// game server reaches the web lobby and the players' logos itself. It stays an interface because
// the game server's tests put a recording setup in its place: the voice chat works the
// microphone and the speakers, and the screen's outcomes (a kick, the answered start, a leave)
// are given there without a setup played through.
// The data the setup leaves for the game's start (the final slot table, the players' logo flags
// and lobby logo indices) are program-wide and belong to the game server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvz {

class MultiplayerServices {
 public:
  virtual ~MultiplayerServices() = default;

  // ------------------------------------------------------------ MultiplayerSetupScreen
  // The menus make the screen (players 0: a client's, the count comes from the host), build its
  // widgets and give the local player's team.
  virtual void CreateSetupScreen(int players) = 0;
  virtual void RebuildSetupScreen() = 0;
  virtual void SetSetupLocalTeam(int team) = 0;
  // Whether the screen's settings are shown, and its message lists drawn by the main menu.
  virtual bool SetupScreenShown() = 0;
  virtual void DrawSetupScreenMessages(float gameTime) = 0;
  // SetupPlayerNameCallback, the network driver's CB_PlayerName: a player (setup number) joined
  // or left. Nothing happens without a screen.
  virtual void SetupPlayerName(const char* name, int setup, bool left) = 0;
  virtual bool SetupScreenExists() = 0;
  // MultiplayerSetupScreen::HandleMessage: a received message while the screen exists.
  virtual void HandleSetupMessage(const uint8_t* message, int length, int sender) = 0;
  // The logo exchange's step of a frame (LogoCache).
  virtual void SetupLogoStep() = 0;
  // The local player left the screen (Back) or was removed.
  virtual bool SetupLeaveRequested() = 0;
  // The host removed the local player (the screen showed its message 9).
  virtual bool SetupKicked() = 0;
  // Host: every human player acknowledged the start; the number of used human slots.
  virtual bool SetupStartReady() = 0;
  virtual int SetupHumanCount() = 0;
  // Client: the host's start table arrived.
  virtual bool SetupStartReceived() = 0;
  // One of the screen's numbered notices (6 timed out, 7 refused, 8 server left, 12 full, ...).
  virtual void ShowSetupMessage(int index) = 0;
  virtual void CloseSetupScreen() = 0;

  // ------------------------------------------------------------ VoiceChat
  // False when no voice chat could be started.
  virtual bool VoiceInit() = 0;
  virtual void VoiceUpdate() = 0;
  // The own transmission: false when it could not start.
  virtual bool VoiceStartTalking() = 0;
  virtual void VoiceStopTalking() = 0;
  virtual void VoiceShutdown() = 0;
  // While the voice chat runs, its player channels are made anew (a new session map).
  virtual void VoiceRebuildChannels() = 0;
};

MultiplayerServices& Multiplayer();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallMultiplayer(MultiplayerServices* services);

// The setup's last start message (KVMSG_SetupStart, 26 bytes): at 2 the setup numbers of up to
// eight players (0xff after the last one; 100 and more a computer player), at 10 their alliances,
// at 18 their islands, each island becoming that player's game player number. All 0xff at
// program start.
constexpr std::size_t kSetupStartTableSize = 26;
constexpr int kSetupStartPlayers = 2;
constexpr int kSetupStartAlliances = 10;
constexpr int kSetupStartIslands = 18;
constexpr int kSetupSlotCount = 8;
// The setup number of an unused entry.
constexpr uint8_t kEmptySetupSlot = 0xff;
std::array<uint8_t, kSetupStartTableSize>& SetupStartTable();
// Per setup number: the player chose (or announced) a logo of his own.
std::array<uint8_t, kSetupSlotCount>& PlayerHasCustomLogo();
// Per player: the index of the player's logo file in the lobby's list, -1 none. Indexed by
// setup number until the game starts, by game player afterwards.
std::array<int32_t, kSetupSlotCount>& LobbyLogoIndex();

}  // namespace kvz
