// The program's multiplayer setup: the one setup screen (its model and its widgets), the game
// server's link to the web lobby, the voice chat and the player logos, as the game server and the
// menus ask for them. The game server calls it directly; only its voice chat is reached through a
// seam (VoiceChatDevice), being a device.
#pragma once

#include <memory>

#include "net/multiplayer_services.h"
#include "net/voice_chat.h"

namespace kvz {

class SetupModel;
class MultiplayerSetupScreen;

class MultiplayerSetup final {
 public:
  MultiplayerSetup();
  ~MultiplayerSetup();
  MultiplayerSetup(const MultiplayerSetup&) = delete;
  MultiplayerSetup& operator=(const MultiplayerSetup&) = delete;

  // ------------------------------------------------------------ the setup screen
  // The menus make the screen (players 0: a client's, the count comes from the host), build its
  // widgets and give the local player's team.
  void CreateSetupScreen(int players);
  void RebuildSetupScreen();
  void SetSetupLocalTeam(int team);
  // Whether the screen's settings are shown, and its message lists drawn by the main menu.
  bool SetupScreenShown();
  void DrawSetupScreenMessages(float gameTime);
  // SetupPlayerNameCallback, the network driver's CB_PlayerName: a player (setup number) joined
  // or left. Nothing happens without a screen.
  void SetupPlayerName(const char* name, int setup, bool left);
  bool SetupScreenExists() const { return model_ != nullptr; }
  // MultiplayerSetupScreen::HandleMessage: a received message while the screen exists.
  void HandleSetupMessage(const uint8_t* message, int length, int sender);
  // The logo exchange's step of a frame (LogoCache).
  void SetupLogoStep();
  // The local player left the screen (Back) or was removed.
  bool SetupLeaveRequested() const;
  // The host removed the local player (the screen showed its message 9).
  bool SetupKicked() const;
  // Host: every human player acknowledged the start; the number of used human slots.
  bool SetupStartReady() const;
  int SetupHumanCount() const;
  // Client: the host's start table arrived.
  bool SetupStartReceived() const;
  // One of the screen's numbered notices (6 timed out, 7 refused, 8 server left, 12 full, ...).
  void ShowSetupMessage(int index);
  void CloseSetupScreen();

  // A connected player's logo for the game (`useDefault`: he chose none of his own): from the
  // lobby's list in a lobby game.
  void LoadPlayerLogo(const char* name, int player, bool useDefault);

  // The screen's model (null when there is no screen).
  SetupModel* Model() { return model_.get(); }
  MultiplayerSetupScreen* View() { return view_.get(); }
  VoiceChat& Voice() { return voice_; }
  // Screens closed after their start (host: every player acknowledged; client: the start table
  // came) and after the local player was kicked, since the program started.
  int StartsSeen() const { return startsSeen_; }
  int KicksSeen() const { return kicksSeen_; }

 private:
  void Refresh();

  std::unique_ptr<SetupModel> model_;
  std::unique_ptr<MultiplayerSetupScreen> view_;
  VoiceChat voice_;
  int startsSeen_ = 0;
  int kicksSeen_ = 0;
  // A message was shown to tell why the screen closes: its notice stays after the screen.
  bool noticeOutlivesScreen_ = false;
};

// The program's own: the one setup screen and the voice chat VoiceChatDevice() gives while no
// other is installed.
MultiplayerSetup& ProgramMultiplayer();

}  // namespace kvz
