// The voice chat of a network game: the own voice captured, encoded and sent in voice datagrams,
// the server's mix of everybody talking sent back, and what arrives decoded and played.
#pragma once

namespace kvz {

class VoiceChat {
 public:
  // False when no voice chat could be started.
  bool Init();
  // Once per frame: decode, mix (server), encode and play.
  void Update();
  // The own transmission: false when it could not start.
  bool StartTalking();
  void StopTalking();
  void Shutdown();
  // The player channels are made anew (a new session map).
  void RebuildChannels();
};

}  // namespace kvz
