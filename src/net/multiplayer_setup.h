// The program's multiplayer setup: the one setup screen (its model, and its widgets when the
// program installed a view factory), the game server's link to the web lobby, the voice chat and
// the player logos, as the game server and the menus ask for them.
#pragma once

#include <memory>

#include "net/multiplayer_services.h"
#include "net/voice_chat.h"

namespace kvz {

class SetupModel;
class SetupScreenView;

class MultiplayerSetup final : public MultiplayerServices {
 public:
  MultiplayerSetup();
  ~MultiplayerSetup() override;

  // ------------------------------------------------------------ the setup screen
  void CreateSetupScreen(int players) override;
  void RebuildSetupScreen() override;
  void SetSetupLocalTeam(int team) override;
  bool SetupScreenShown() override;
  void DrawSetupScreenMessages(float gameTime) override;
  void SetupPlayerName(const char* name, int setup, bool left) override;
  bool SetupScreenExists() override { return model_ != nullptr; }
  void HandleSetupMessage(const uint8_t* message, int length, int sender) override;
  void SetupLogoStep() override;
  bool SetupLeaveRequested() override;
  bool SetupKicked() override;
  bool SetupStartReady() override;
  int SetupHumanCount() override;
  bool SetupStartReceived() override;
  void ShowSetupMessage(int index) override;
  void CloseSetupScreen() override;

  // ------------------------------------------------------------ the voice chat
  bool VoiceInit() override { return voice_.Init(); }
  void VoiceUpdate() override { voice_.Update(); }
  bool VoiceStartTalking() override { return voice_.StartTalking(); }
  void VoiceStopTalking() override { voice_.StopTalking(); }
  void VoiceShutdown() override { voice_.Shutdown(); }
  void VoiceRebuildChannels() override { voice_.RebuildChannels(); }

  // A connected player's logo for the game (`useDefault`: he chose none of his own): from the
  // lobby's list in a lobby game.
  void LoadPlayerLogo(const char* name, int player, bool useDefault);

  // The screen's model (null when there is no screen).
  SetupModel* Model() { return model_.get(); }
  SetupScreenView* View() { return view_.get(); }
  VoiceChat& Voice() { return voice_; }
  // Screens closed after their start (host: every player acknowledged; client: the start table
  // came) and after the local player was kicked, since the program started.
  int StartsSeen() const { return startsSeen_; }
  int KicksSeen() const { return kicksSeen_; }

 private:
  void Refresh();

  std::unique_ptr<SetupModel> model_;
  std::unique_ptr<SetupScreenView> view_;
  VoiceChat voice_;
  int startsSeen_ = 0;
  int kicksSeen_ = 0;
};

// The program's own, which Multiplayer() gives while no other is installed.
MultiplayerSetup& ProgramMultiplayer();

}  // namespace kvz
