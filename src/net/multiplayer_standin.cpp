// The multiplayer setup's stand-in: no setup screen, no lobby link, no voice chat.
#include "net/multiplayer_services.h"

#include "net/game_server.h"
#include "net/player_files.h"

namespace kvz {
namespace {

class MultiplayerStandIn final : public MultiplayerServices {
 public:
  bool SetupScreenExists() override { return false; }
  void HandleSetupMessage(const uint8_t*, int, int) override {}
  void SetupLogoStep() override {}
  bool SetupLeaveRequested() override { return false; }
  bool SetupKicked() override { return false; }
  bool SetupStartReady() override { return false; }
  int SetupHumanCount() override { return 0; }
  bool SetupStartReceived() override { return false; }
  void ShowSetupMessage(int) override {}
  void CloseSetupScreen() override {}
  bool LobbyActive() override { return false; }
  bool LobbyStartPending() override { return false; }
  void LobbyReceive() override {}
  int LobbyStart(int) override { return -1; }
  void LobbySendMissionStarted() override {}
  void LobbySendGameEnded() override {}
  bool VoiceInit() override { return false; }
  void VoiceUpdate() override {}
  bool VoiceStartTalking() override { return false; }
  void VoiceStopTalking() override {}
  void VoiceShutdown() override {}
  void VoiceRebuildChannels() override {}
  // No lobby here: the logo is the default, the own pick or the cached one.
  void LoadPlayerLogo(const char* name, int player, bool useDefault) override {
    // The kvz:: is needed: a plain LoadPlayerLogo here would find this member, which hides the
    // free function.
    kvz::LoadPlayerLogo(name, player, useDefault, GetGameServer().OwnPlayer());
  }
};

MultiplayerServices*& Installed() {
  static MultiplayerServices* installed = nullptr;
  return installed;
}

}  // namespace

MultiplayerServices& Multiplayer() {
  static MultiplayerStandIn standIn;
  MultiplayerServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallMultiplayer(MultiplayerServices* services) { Installed() = services; }

}  // namespace kvz
