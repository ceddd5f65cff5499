// The voice chat of a network game: see voice_chat.h.
#include "net/voice_chat.h"

#include <algorithm>
#include <cstring>

#include "base/log_manager.h"
#include "net/game_server.h"
#include "net/net_services.h"
#include "platform/sys.h"
#include "sound/sound_device.h"

namespace kvz {
namespace {

using platform::kVoiceBlockBytes;

VoiceChat*& Program() {
  static VoiceChat* program = nullptr;
  return program;
}

}  // namespace

VoiceChat* ProgramVoiceChat() { return Program(); }

// driver_ stays null here, so the driver is asked of the game server at every use. The newest
// object made this way takes over the program-wide pointer.
VoiceChat::VoiceChat() : device_(GetSoundDevice()), program_(true) { Program() = this; }

VoiceChat::VoiceChat(INetDriver& driver, SoundDevice& device, VoiceState state)
    : driver_(&driver), device_(device), state_(std::move(state)) {}

VoiceChat::~VoiceChat() {
  // The capture callback holds this object's address, so it has to be withdrawn before the members
  // go.
  if (talking_) StopTalking();
  if (sample_ != 0 && device_.Driver() != nullptr) device_.ReleaseSample(sample_);
  // The pointer is cleared only while it still names this object; a later one that replaced it
  // stays reachable.
  if (program_ && Program() == this) Program() = nullptr;
}

INetDriver* VoiceChat::Driver() const { return driver_ != nullptr ? driver_ : GetGameServer().Driver(); }

bool VoiceChat::IsServer() const {
  const INetDriver* driver = Driver();
  return driver != nullptr && driver->IsServer();
}

// Unbound flags or a player number outside 0 to 7 count as having no voice, so callers need no
// check of their own.
bool VoiceChat::HasVoice(int player) const {
  return player >= 0 && player < kPlayers && state_.voiceFlags != nullptr && state_.voiceFlags[player] != 0;
}

bool VoiceChat::Served(int player) const {
  return player >= 0 && player < kPlayers && state_.talkStates != nullptr && state_.talkStates[player] == kTalkServed;
}

bool VoiceChat::Connected(int player) const {
  const INetDriver* driver = Driver();
  return driver != nullptr && driver->IsPlayerConnected(player);
}

// ---------------------------------------------------------------- start and end

bool VoiceChat::Init() {
  // An object made with its own driver keeps the state it was given. For the program's, a bound
  // talkStates marks the whole state as bound, and later calls skip this.
  if (program_ && state_.talkStates == nullptr) {
    // The program's voice state is the game server's, bound on first use.
    GameServer& server = GetGameServer();
    state_.talkStates = server.talkStates;
    state_.voiceFlags = server.voiceFlags;
    state_.inputAvailable = &VoiceInputAvailable();
    state_.networkGame = [] { return NetworkGameFlag() != 0; };
    state_.now = [] { return platform::GetTickCount(); };
  }
  if (state_.inputAvailable == nullptr || !*state_.inputAvailable) return false;
  if (!state_.networkGame || !state_.networkGame()) return false;
  INetDriver* driver = Driver();
  if (driver == nullptr) return false;
  ownPlayer_ = driver->GetOwnPlayer();
  if (ownPlayer_ < 0 || ownPlayer_ >= kPlayers) {
    LogNet("\nVC - Init Error: no own player !");
    return false;
  }
  // Done once per object: the sample, its format and the block size outlive Shutdown, so a later
  // Init only makes the channels anew. If a step below fails, the flag stays false and the next
  // Init tries again with the sample already held.
  if (!streamsMade_) {
    platform::AudioDriver* audio = device_.Driver();
    if (sample_ == 0) sample_ = device_.AllocateSample();
    if (audio == nullptr || sample_ == 0) {
      LogNet("\nVC - Init Error: no playback sample !");
      return false;
    }
    // The decoder's output: 8000 Hz, 16 bits, one channel.
    const platform::VoiceDecoderStream probe(nullptr);
    const int32_t rate = static_cast<int32_t>(probe.OutputSampleRate());
    // Adds 2 for two channels and 1 for 16-bit samples, so 16-bit mono gives type 1.
    const int32_t type = (probe.OutputChannels() == 2 ? 2 : 0) + (probe.OutputSampleWidth() == 16 ? 1 : 0);
    audio->InitSample(sample_);
    audio->SetSamplePlaybackRate(sample_, rate);
    audio->SetSampleType(sample_, type, 0);
    blockSize_ = device_.GetMinimumBufferSize(rate, type);
    // A block has to fit into a mix ring whole. A larger one would overwrite its own start in
    // MixBlock, and a zero size would make Mix divide by zero.
    if (blockSize_ == 0 || blockSize_ > kMixRingBytes) {
      LogNet("\nVC - Init Error: block size %u !", blockSize_);
      return false;
    }
    // One 32-bit sum for each 16-bit sample: a block of 1024 bytes needs 512 of them.
    mixSum_ = std::make_unique<int32_t[]>(blockSize_ / 2);
    streamsMade_ = true;
  }
  AllocateChannels();
  for (auto& buffer : playback_) {
    if (!buffer) buffer = std::make_unique<uint8_t[]>(blockSize_);
  }
  initialised_ = true;
  return true;
}

void VoiceChat::RebuildChannels() {
  if (initialised_) AllocateChannels();
}

void VoiceChat::AllocateChannels() {
  INetDriver* driver = Driver();
  if (driver == nullptr) return;
  // Everything is dropped before the role is looked at, so channels of players who left, or of an
  // earlier role, do not stay allocated. Without a driver the method has already returned and the
  // old channels remain.
  ResetChannels();
  const int own = driver->GetOwnPlayer();
  if (own >= 0 && own < kPlayers) ownPlayer_ = own;
  if (driver->IsServer()) {
    for (int p = 0; p < kPlayers; ++p) {
      // The server's own channel is made even without a voice flag, because its ring holds the mix
      // that Play sends to the server's speakers.
      if (p == ownPlayer_ || (Connected(p) && HasVoice(p))) AllocateChannel(p, true);
    }
    if (!ownCapture_) ownCapture_ = std::make_unique<uint8_t[]>(blockSize_);
  } else {
    // A client needs a single channel: its encoder draws on the captured sound and its decoder on
    // the server's stream. It gets no ring, since only the server mixes.
    AllocateChannel(ownPlayer_, false);
  }
}

void VoiceChat::AllocateChannel(int player, bool mixRing) {
  Channel& c = channels_[player];
  c.allocated = true;
  c.decoded = std::make_unique<uint8_t[]>(blockSize_);
  if (mixRing) c.mixRing = std::make_unique<uint8_t[]>(kMixRingBytes);
  // The codec streams are made once and merely reset afterwards. Their callbacks keep this
  // object's address and the player's number, which stay right because the object cannot be copied
  // and a channel keeps its index.
  if (!c.encoder) {
    c.encoder = std::make_unique<platform::VoiceEncoderStream>(
        [this, player](uint8_t* dest, uint32_t bytes) { return SupplyPcm(player, dest, bytes); });
    c.decoder = std::make_unique<platform::VoiceDecoderStream>(
        [this, player](uint8_t* dest, uint32_t bytes) { return SupplyCompressed(player, dest, bytes); });
  }
}

void VoiceChat::ResetChannels() {
  // This writes into the bound array itself, so whoever else reads these talk states sees all
  // eight players as served from here on.
  if (state_.talkStates != nullptr) std::fill(state_.talkStates, state_.talkStates + kPlayers, kTalkServed);
  if (INetDriver* driver = Driver()) driver->ClearVoiceQueues();
  for (Channel& c : channels_) {
    c.allocated = false;
    c.decoded.reset();
    c.mixRing.reset();
    c.decodedReady = false;
    c.inputHeld = c.inputRead = 0;
    c.mixWrite = c.mixRead = 0;
    if (c.encoder) c.encoder->Reset();
    if (c.decoder) c.decoder->Reset();
  }
  ownCapture_.reset();
}

void VoiceChat::Shutdown() {
  if (!initialised_) return;
  StopTalking();
  ResetChannels();
  initialised_ = false;
}

// ---------------------------------------------------------------- talking and capture

bool VoiceChat::StartTalking() {
  if (!initialised_) return false;
  // Set before capture starts, so that the first block delivered already has a receiver; taken
  // back if the device does not start.
  device_.SetCaptureCallback([this](const void* data, int32_t bytes) { Capture(data, bytes); });
  if (!device_.StartCapture()) {
    device_.SetCaptureCallback(nullptr);
    return false;
  }
  talking_ = true;
  return true;
}

void VoiceChat::StopTalking() {
  talking_ = false;
  device_.StopCapture();
  // Taking the callback away waits for a block being delivered; none comes after it.
  device_.SetCaptureCallback(nullptr);
  // Clear also resets the write index, which belongs to the capture thread while sound is coming
  // in. It may therefore run only after the callback is gone.
  capture_.Clear();
}

// ---------------------------------------------------------------- the capture ring

// The blocks are left as they come: a block is read only after a write filled it whole, and the
// ring is made with the multiplayer screen, on the main menu's first frame, where clearing its
// 400 kB cost the start time for memory most games never use.
VoiceCaptureRing::VoiceCaptureRing()
    : blocks_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kBlocks) * kBlockBytes)) {}

bool VoiceCaptureRing::Write(const void* data, int32_t bytes) {
  if (data == nullptr || bytes <= 0) return false;
  // Anything beyond 1024 bytes is cut off, so a write never runs into the next block.
  const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(bytes), kBlockBytes);
  const uint32_t w = write_.load(std::memory_order_relaxed);
  // A block the frame has not consumed yet: the new sound is dropped.
  if (full_[w].load(std::memory_order_acquire) != 0) return false;
  uint8_t* block = blocks_.get() + static_cast<size_t>(w) * kBlockBytes;
  // A short block is cleared first, so its tail is silence and not the remains of an earlier
  // round.
  if (length < kBlockBytes) std::memset(block, 0, kBlockBytes);
  std::memcpy(block, data, length);
  // The flag goes up after the copy, with release order, so a reader that sees it set also sees
  // the whole block.
  full_[w].store(1, std::memory_order_release);
  write_.store((w + 1) % kBlocks, std::memory_order_relaxed);
  return true;
}

uint32_t VoiceCaptureRing::Read(uint8_t* dest, uint32_t bytes) {
  // Counts the blocks the request touches, rounded up. With offset 1000 and 100 bytes wanted,
  // (1000 + 100 + 1023) / 1024 gives 2: 24 bytes from this block and 76 from the next.
  const uint32_t blocks = (offset_ + bytes + kBlockBytes - 1) / kBlockBytes;
  if (bytes == 0 || blocks > static_cast<uint32_t>(kBlocks)) return 0;
  // All blocks are checked before the first byte is copied, so a read that fails consumes nothing
  // and can be repeated next frame.
  for (uint32_t i = 0; i < blocks; ++i) {
    if (full_[(read_ + i) % kBlocks].load(std::memory_order_acquire) == 0) return 0;
  }
  uint32_t done = 0;
  while (done < bytes) {
    const uint32_t n = std::min(bytes - done, kBlockBytes - offset_);
    std::memcpy(dest + done, blocks_.get() + static_cast<size_t>(read_) * kBlockBytes + offset_, n);
    done += n;
    offset_ += n;
    if (offset_ == kBlockBytes) {
      // Freed only after its last byte is copied; any earlier and the capture thread could write
      // into a block still being read.
      full_[read_].store(0, std::memory_order_release);
      read_ = (read_ + 1) % kBlocks;
      offset_ = 0;
    }
  }
  return bytes;
}

void VoiceCaptureRing::Clear() {
  for (auto& full : full_) full.store(0, std::memory_order_release);
  write_.store(0, std::memory_order_relaxed);
  read_ = 0;
  offset_ = 0;
}

void VoiceChat::Capture(const void* data, int32_t bytes) { capture_.Write(data, bytes); }

uint32_t VoiceChat::SupplyCapture(uint8_t* dest, uint32_t bytes) {
  const uint32_t n = capture_.Read(dest, bytes);
  NoteVoiceActivity(dest, n);
  return n;
}

// Read gives all or nothing, so no partial block is lost on false. Voice activity is not noted
// here; on the server SupplyPcm judges it from the finished mix.
bool VoiceChat::TakeCapturedBlock(uint8_t* out) { return capture_.Read(out, blockSize_) == blockSize_; }

// Looks at the odd bytes only, the high halves of little-endian samples. A sample from 0 to 255
// leaves the flag alone, while 256 or a negative value ends the silence. Once ended, it stays so
// until the next Encode.
void VoiceChat::NoteVoiceActivity(const uint8_t* data, uint32_t bytes) {
  if (bytes <= 1 || !silence_) return;
  for (uint32_t i = 1; i < bytes; i += 2) {
    if (data[i] != 0) {
      silence_ = false;
      return;
    }
  }
}

// ---------------------------------------------------------------- the frame

void VoiceChat::Update() {
  if (!initialised_) return;
  // The order matters: the server's mix is made inside Encode from the blocks Decode has readied,
  // and Play then takes the server's own share of that mix.
  Decode();
  Encode();
  Play();
}

void VoiceChat::Decode() {
  if (IsServer()) {
    for (int p = 0; p < kPlayers; ++p) {
      Channel& c = channels_[p];
      // A block still marked ready has not been mixed yet, so it is kept and the player's further
      // packets wait in the queue.
      if (p == ownPlayer_ || !c.allocated || c.decodedReady || !Connected(p) || !HasVoice(p)) continue;
      const uint32_t n = c.decoder->Process(c.decoded.get(), blockSize_);
      if (n == 0) continue;
      // The decoder may give less than a block; the rest becomes silence, since the mix reads
      // whole blocks.
      std::memset(c.decoded.get() + n, 0, blockSize_ - n);
      c.decodedReady = true;
    }
    return;
  }
  Channel& c = channels_[ownPlayer_];
  if (!c.allocated || c.decodedReady) return;
  std::memset(c.decoded.get(), 0, blockSize_);
  if (c.decoder->Process(c.decoded.get(), blockSize_) > 0) c.decodedReady = true;
}

void VoiceChat::Encode() {
  silence_ = true;
  if (IsServer()) {
    uint32_t last = 0;
    do {
      // Allows one mix per round. The first encoder whose ring runs short triggers it, and it
      // fills the rings of all destinations, so the players after him draw on the same mix instead
      // of using up another captured block.
      allowMix_ = true;
      last = 0;
      for (int p = 0; p < kPlayers; ++p) {
        if (p == ownPlayer_ || !channels_[p].allocated || !Connected(p) || !HasVoice(p) || !Served(p)) continue;
        last = EncodeAndSend(p, p);
      }
    } while (last == kVoiceBlockBytes);
    return;
  }
  if (!channels_[ownPlayer_].allocated) return;
  const int server = Driver()->ServerPlayer();
  // The body is empty because the call does the work: packets go out until the encoder returns
  // less than a full one for want of captured sound.
  while (EncodeAndSend(ownPlayer_, server) == kVoiceBlockBytes) {
  }
}

uint32_t VoiceChat::EncodeAndSend(int channel, int destination) {
  const uint32_t n = channels_[channel].encoder->Process(packet_, kVoiceBlockBytes);
  // silence_ is tested after Process because the encoder fetches its sound through SupplyPcm,
  // which may clear the flag on the way. A silent packet is still encoded, so its sound is used up
  // and does not delay later speech.
  if (n > 0 && !silence_) SendPacket(destination, n);
  return n;
}

void VoiceChat::SendPacket(int destination, uint32_t bytes) {
  INetDriver* driver = Driver();
  // A negative result means the driver did not send, and such a packet is not counted.
  if (driver != nullptr && driver->SendVoice(packet_, static_cast<int>(bytes), destination) >= 0) ++packetsSent_;
}

void VoiceChat::Play() {
  const int32_t index = device_.SampleBufferReady(sample_);
  // Only 0 and 1 name one of the two playback buffers; with any other answer there is nothing to
  // fill this frame.
  if (index != 0 && index != 1) return;
  uint8_t* out = playback_[index].get();
  Channel& own = channels_[ownPlayer_];
  // The buffer is loaded even when no voice is there, so it starts as silence; otherwise its
  // previous sound would be heard again.
  std::memset(out, 0, blockSize_);
  if (IsServer()) {
    // Encode skips the server's own channel, so this is where its ring is emptied. Less than a
    // block stays in the ring until more is mixed.
    if (own.mixRing && own.mixWrite - own.mixRead >= blockSize_) SupplyMix(own, out, blockSize_);
  } else if (own.decodedReady) {
    std::memcpy(out, own.decoded.get(), blockSize_);
    own.decodedReady = false;
  }
  device_.LoadSampleBuffer(sample_, index, out, blockSize_);
}

// ---------------------------------------------------------------- the codec's data

uint32_t VoiceChat::SupplyPcm(int channel, uint8_t* dest, uint32_t bytes) {
  if (!IsServer()) return SupplyCapture(dest, bytes);
  Channel& c = channels_[channel];
  if (!c.mixRing) return 0;
  // After the one mix allowed, the ring may still be short, as when the mixing period has not
  // passed. The encoder then gets what is there, possibly nothing.
  if (c.mixWrite - c.mixRead < bytes) {
    if (!allowMix_) return 0;
    allowMix_ = false;
    Mix();
  }
  const uint32_t n = SupplyMix(c, dest, bytes);
  NoteVoiceActivity(dest, n);
  return n;
}

uint32_t VoiceChat::SupplyMix(Channel& c, uint8_t* dest, uint32_t bytes) {
  // The unsigned difference stays right when the positions pass 2^32, and so do the ring offsets,
  // because 8192 divides 2^32.
  const uint32_t n = std::min(bytes, c.mixWrite - c.mixRead);
  for (uint32_t done = 0; done < n;) {
    const uint32_t at = c.mixRead % kMixRingBytes;
    // A read across the ring's end takes two pieces: 500 bytes from offset 8000 are 192 up to the
    // end and 308 from the start.
    const uint32_t piece = std::min(n - done, kMixRingBytes - at);
    std::memcpy(dest + done, c.mixRing.get() + at, piece);
    done += piece;
    c.mixRead += piece;
  }
  return n;
}

uint32_t VoiceChat::SupplyCompressed(int channel, uint8_t* dest, uint32_t bytes) {
  INetDriver* driver = Driver();
  if (driver == nullptr) return 0;
  Channel& c = channels_[channel];
  // The server hears each player on his own channel; a client hears the server on its own.
  const int player = driver->IsServer() ? channel : driver->ServerPlayer();
  uint32_t supplied = 0;
  for (;;) {
    const uint32_t n = std::min(bytes - supplied, c.inputHeld - c.inputRead);
    std::memcpy(dest + supplied, c.input + c.inputRead, n);
    c.inputRead += n;
    supplied += n;
    if (supplied == bytes) break;
    // Refilled from the driver's queue of the sender, in id order, while whole datagrams fit.
    c.inputHeld = c.inputRead = 0;
    const int netId = driver->PlayerToNetId(player);
    bool brought = false;
    for (int size = driver->PeekVoice(netId); size >= 0; size = driver->PeekVoice(netId)) {
      // Only whole packets from players who take part in the voice chat are decoded.
      if (size != static_cast<int>(kVoiceBlockBytes) || !HasVoice(player)) {
        driver->TakeVoice(netId, nullptr);
        continue;
      }
      // With 54-byte packets 18 fit, 972 of the 1024 bytes. The next one stays in the driver's
      // queue until this input is used up.
      if (c.inputHeld + kVoiceBlockBytes > kInputBytes) break;
      driver->TakeVoice(netId, c.input + c.inputHeld);
      c.inputHeld += kVoiceBlockBytes;
      brought = true;
    }
    // The queue had nothing usable, so the decoder gets the part supplied so far; without this
    // exit the loop would spin on an empty queue.
    if (!brought) break;
  }
  return supplied;
}

// ---------------------------------------------------------------- the server's mix

bool VoiceChat::AnyDecodedSource() const {
  for (int p = 0; p < kPlayers; ++p) {
    if (p != ownPlayer_ && channels_[p].decodedReady && HasVoice(p) && Served(p)) return true;
  }
  return false;
}

void VoiceChat::Mix() {
  // No clock is needed here: each mix uses up one full captured block, so the capture sets the
  // pace, and without such a block nothing is mixed.
  if (talking_) {
    // While the server talks, mixing follows its captured blocks.
    if (!ownCapture_ || !TakeCapturedBlock(ownCapture_.get())) return;
    MixBlock(true);
    return;
  }
  const uint32_t now = state_.now ? state_.now() : 0;
  // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x54 is 100 ms, and the
  // gate opens. mixedOnce_ lets the first mix through whatever the clock says.
  if (mixedOnce_ && now - lastMix_ < kMixPeriodMs) return;
  // Returning here leaves lastMix_ untouched, so the next voice to arrive is mixed without waiting
  // out a new period.
  if (!AnyDecodedSource()) return;
  // Every block the talking clients sent since the last mix is mixed now, not one each: a block
  // holds 64 ms of sound, and one a mix every 100 ms would leave a third of their speech
  // unheard. The rings hold so many blocks at most.
  const uint32_t rounds = kMixRingBytes / blockSize_;
  for (uint32_t round = 0; round < rounds && AnyDecodedSource(); ++round) {
    MixBlock(false);
    // MixBlock has used up the ready blocks; decoding again brings each client's next one, without
    // which the loop would end after a single round.
    Decode();
  }
}

void VoiceChat::MixBlock(bool ownSound) {
  // Every source once into the total; a destination's mix is the total without its own voice.
  const uint32_t samples = blockSize_ / 2;
  int32_t* total = mixSum_.get();
  std::fill(total, total + samples, 0);
  bool isSource[kPlayers] = {};
  const uint8_t* sound[kPlayers] = {};
  auto add = [&](const uint8_t* block) {
    // The cast restores the sign: bytes 00 and 80 form 0x8000, which is -32768. Eight sources
    // reach at most 262144 in size, far within 32 bits.
    for (uint32_t i = 0; i < samples; ++i) total[i] += static_cast<int16_t>(block[2 * i] | (block[2 * i + 1] << 8));
  };
  for (int p = 0; p < kPlayers; ++p) {
    if (p == ownPlayer_) {
      // ownCapture_ holds a fresh block only when Mix has just taken one, which is what ownSound
      // tells.
      if (ownSound) sound[p] = ownCapture_.get();
    } else if (channels_[p].decodedReady && Connected(p) && HasVoice(p) && Served(p)) {
      sound[p] = channels_[p].decoded.get();
    }
    if (sound[p] != nullptr) {
      isSource[p] = true;
      add(sound[p]);
    }
  }
  for (int d = 0; d < kPlayers; ++d) {
    Channel& c = channels_[d];
    if (!c.mixRing || !Served(d) || !(HasVoice(d) || d == ownPlayer_)) continue;
    if (d != ownPlayer_ && !Connected(d)) continue;
    const uint8_t* mine = isSource[d] ? sound[d] : nullptr;
    for (uint32_t i = 0; i < samples; ++i) {
      int32_t v = total[i];
      if (mine != nullptr) v -= static_cast<int16_t>(mine[2 * i] | (mine[2 * i + 1] << 8));
      // Clamped after the own voice is taken out, not before. With voices of 30000 and 10000 the
      // total is 40000, and the louder talker correctly hears 10000; a total clamped first would
      // leave him 2767.
      v = std::clamp(v, -32768, 32767);
      const uint32_t at = (c.mixWrite + 2 * i) % kMixRingBytes;
      c.mixRing[at] = static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xff);
      c.mixRing[at + 1] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> 8) & 0xff);
    }
    c.mixWrite += blockSize_;
    // A ring that overflows loses its oldest sound.
    if (c.mixWrite - c.mixRead > kMixRingBytes) c.mixRead = c.mixWrite - kMixRingBytes;
  }
  // Blocks of players who were not mixed, such as those not served, are given up too, so stale
  // speech does not turn up in a later mix.
  for (Channel& c : channels_) {
    if (c.allocated) c.decodedReady = false;
  }
  lastMix_ = state_.now ? state_.now() : 0;
  mixedOnce_ = true;
  ++mixCount_;
}

}  // namespace kvz
