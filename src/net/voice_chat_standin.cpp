// The voice chat's stand-in until it is built: no voice chat can be started.
#include "net/voice_chat.h"

namespace kvz {

bool VoiceChat::Init() { return false; }
void VoiceChat::Update() {}
bool VoiceChat::StartTalking() { return false; }
void VoiceChat::StopTalking() {}
void VoiceChat::Shutdown() {}
void VoiceChat::RebuildChannels() {}

}  // namespace kvz
