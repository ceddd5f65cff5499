// The game server's voice key: see game_server.h.
#include "base/text_database.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/voice_chat.h"
#include "ui/message_list.h"

namespace kvz {

void GameServer::ToggleVoiceRecording() {
  if (!IsNetworkGame() || GetGameState().appMode != AppMode::Mission || connectionState != 2) return;
  MessageList& list = NetMessages();
  if (ownTalkState != 0) {
    // Only the own transmission stops: the player goes on hearing the others.
    VoiceChatDevice().StopTalking();
    ownTalkState = 0;
    list.Add(Texts().Get("vc_stoprec"));
    return;
  }
  if (VoiceChatDevice().StartTalking()) {
    SetTalkState(VoiceChat::kTalkServed);
    list.Add(Texts().Get("vc_startrec"));
  } else {
    list.Add(Texts().Get("vc_unablestart"));
  }
}

}  // namespace kvz
