// The voice chat of a network game: the own voice captured, encoded and sent in voice datagrams,
// the server's mix of everybody talking sent back, and what arrives decoded and played.
//
// Clients talk only to the server. The server decodes every client's stream, mixes for every
// player the voices of all the others (its own included), encodes one mix per player and sends
// it back; a client decodes the one stream it gets from the server and plays it. Sound moves in
// blocks of the sound device's minimum buffer size (1024 bytes: 512 samples of 16-bit mono at
// 8000 Hz); a voice datagram carries one 54-byte packet of the voice codec and is sent once.
//
// The capture callback runs on the sound device's capture thread; everything else runs on the
// main thread. The capture ring between them has no lock: the callback writes only a block
// whose full flag is clear and sets the flag (release) after copying; the frame reads only full
// blocks (acquire) and clears a flag after consuming its block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/voice_codec.h"

namespace kvz {

class INetDriver;
class SoundDevice;

// The game server's voice state as the voice chat reads it: the talk states and voice flags of
// the eight game players (a player is served and heard only while his talk state is 2 and he
// has the voice flag), whether the sound device's input opened, whether a network game runs,
// and the millisecond clock of the mixing period.
struct VoiceState {
  int32_t* talkStates = nullptr;
  const uint8_t* voiceFlags = nullptr;
  const bool* inputAvailable = nullptr;
  std::function<bool()> networkGame;
  std::function<uint32_t()> now;
};

// The capture ring: 400 blocks of 1024 bytes between the capture thread (Write) and the frame
// (Read, Clear). Write copies a block into the block at the write index unless that block is
// still full (the sound is then dropped); Read takes bytes in order from full blocks only.
class VoiceCaptureRing {
 public:
  static constexpr int kBlocks = 400;
  static constexpr uint32_t kBlockBytes = 1024;
  VoiceCaptureRing();
  // Capture thread: one block of at most 1024 bytes (a shorter one is filled with zeros). False
  // when it was dropped.
  bool Write(const void* data, int32_t bytes);
  // Frame: `bytes` from the read index on, or 0 unless every block the request reaches is full;
  // a block read to its end is freed.
  uint32_t Read(uint8_t* dest, uint32_t bytes);
  // Frame, while nothing writes: empty again (indices 0, every block free).
  void Clear();

 private:
  std::unique_ptr<uint8_t[]> blocks_;
  std::atomic<uint8_t> full_[kBlocks] = {};
  std::atomic<uint32_t> write_{0};
  uint32_t read_ = 0;
  uint32_t offset_ = 0;
};

// The voice chat as the game server works it. It takes the microphone and plays to the
// speakers, so it is a device that a test may replace (VoiceChatDevice); the program's own is
// the multiplayer setup's VoiceChat.
class VoiceChatServices {
 public:
  virtual ~VoiceChatServices() = default;
  // False when no voice chat could be started.
  virtual bool Init() = 0;
  virtual void Update() = 0;
  // The own transmission: false when it could not start.
  virtual bool StartTalking() = 0;
  virtual void StopTalking() = 0;
  virtual void Shutdown() = 0;
  // While the voice chat runs, its player channels are made anew (a new session map).
  virtual void RebuildChannels() = 0;
};

// The voice chat the game server works: the program's own unless a test installed another.
VoiceChatServices& VoiceChatDevice();
// Installs another voice chat in place of the program's own (not owned; tests); null gives the
// program's own back.
void InstallVoiceChat(VoiceChatServices* voice);

class VoiceChat final : public VoiceChatServices {
 public:
  static constexpr int kPlayers = 8;
  static constexpr uint32_t kInputBytes = 1024;      // a channel's compressed input
  static constexpr uint32_t kMixRingBytes = 8192;    // a player's mix ring (server)
  static constexpr uint32_t kMixPeriodMs = 100;
  static constexpr int32_t kTalkServed = 2;

  // The program's voice chat: the game server's driver and voice state and the program's sound
  // device; the program-wide pointer names it.
  VoiceChat();
  // A voice chat of its own driver, sound device and voice state (tests run several).
  VoiceChat(INetDriver& driver, SoundDevice& device, VoiceState state);
  ~VoiceChat() override;
  VoiceChat(const VoiceChat&) = delete;
  VoiceChat& operator=(const VoiceChat&) = delete;

  // False when no voice chat could be started (no voice input, no network game, no playback
  // sample).
  bool Init() override;
  // Once per frame: decode, mix (server), encode and play.
  void Update() override;
  // The own transmission: false when capture could not start.
  bool StartTalking() override;
  void StopTalking() override;
  void Shutdown() override;
  // The player channels are made anew (a new session map).
  void RebuildChannels() override;

  // The capture callback (capture thread): one block of at most 1024 bytes of 16-bit mono PCM.
  void Capture(const void* data, int32_t bytes);

  bool Initialised() const { return initialised_; }
  bool Talking() const { return talking_; }
  uint32_t BlockSize() const { return blockSize_; }
  // Mixes made since the start (the server's).
  uint32_t MixCount() const { return mixCount_; }
  // Voice datagrams sent since the start.
  uint32_t PacketsSent() const { return packetsSent_; }

 private:
  struct Channel {
    bool allocated = false;
    uint8_t input[kInputBytes] = {};
    std::unique_ptr<uint8_t[]> decoded;  // one block
    bool decodedReady = false;
    uint32_t inputHeld = 0;
    uint32_t inputRead = 0;
    // Positions count bytes ever written and read; the ring keeps the last 8192.
    uint32_t mixWrite = 0;
    uint32_t mixRead = 0;
    std::unique_ptr<uint8_t[]> mixRing;  // server only
    // Each channel keeps its own codec streams, so what one stream holds of a player's sound
    // never goes into another player's packet.
    std::unique_ptr<platform::VoiceEncoderStream> encoder;
    std::unique_ptr<platform::VoiceDecoderStream> decoder;
  };

  INetDriver* Driver() const;
  bool IsServer() const;
  bool HasVoice(int player) const;
  bool Served(int player) const;
  bool Connected(int player) const;
  // Every channel and queue reset, then the channels of this computer's role: the server's for
  // every connected player with the voice flag and itself, a client's own.
  void AllocateChannels();
  void AllocateChannel(int player, bool mixRing);
  void ResetChannels();
  void Decode();
  void Encode();
  void Play();
  // The server's mix, when the gate of kMixPeriodMs opens (or a block of its own capture is
  // there while it talks): one block for every destination from every source that has one.
  void Mix();
  void MixBlock(bool ownSound);
  bool AnyDecodedSource() const;
  // Encodes one packet for the channel; sends it to `destination` (a game player) when voice was
  // in it. The encoder's output size.
  uint32_t EncodeAndSend(int channel, int destination);
  void SendPacket(int destination, uint32_t bytes);
  // The data callbacks of the codec streams.
  uint32_t SupplyCompressed(int channel, uint8_t* dest, uint32_t bytes);
  uint32_t SupplyPcm(int channel, uint8_t* dest, uint32_t bytes);
  uint32_t SupplyCapture(uint8_t* dest, uint32_t bytes);
  uint32_t SupplyMix(Channel& channel, uint8_t* dest, uint32_t bytes);
  void NoteVoiceActivity(const uint8_t* data, uint32_t bytes);
  // Up to one block of own captured sound into `out`: false when no full block was there.
  bool TakeCapturedBlock(uint8_t* out);

  INetDriver* driver_ = nullptr;  // null: the game server's driver
  SoundDevice& device_;
  VoiceState state_;
  bool program_ = false;

  uint32_t sample_ = 0;
  uint32_t blockSize_ = 0;
  bool streamsMade_ = false;
  bool initialised_ = false;
  bool talking_ = false;
  int32_t ownPlayer_ = -1;
  Channel channels_[kPlayers];
  uint8_t packet_[platform::kVoiceBlockBytes] = {};

  VoiceCaptureRing capture_;

  std::unique_ptr<uint8_t[]> playback_[2];
  std::unique_ptr<uint8_t[]> ownCapture_;
  std::unique_ptr<int32_t[]> mixSum_;

  bool silence_ = true;
  bool allowMix_ = false;
  uint32_t lastMix_ = 0;
  bool mixedOnce_ = false;
  uint32_t mixCount_ = 0;
  uint32_t packetsSent_ = 0;
};

// The program's voice chat (null before it is made).
VoiceChat* ProgramVoiceChat();

}  // namespace kvz
