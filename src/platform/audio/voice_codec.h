// The voice chat's codec: IMA ADPCM in the block format of mono WAV files with block alignment
// 54 at 8000 Hz. One packet is one block: i16 the first sample, u8 the step index at the block's
// start (0-88), u8 0, then 50 bytes of 4-bit codes for the next 100 samples, low nibble first;
// 101 samples (12.625 ms) a packet. Every block decodes alone, so a lost packet costs its own
// 12.625 ms and nothing after it; the encoder carries its step index from block to block.
//
// Both directions are pull-model streams: a process call asks the stream's source for the bytes
// it needs (PCM for the encoder, packets for the decoder) and answers with what came of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvz::platform {

inline constexpr uint32_t kVoiceBlockBytes = 54;
inline constexpr uint32_t kVoiceBlockSamples = 101;
inline constexpr uint32_t kVoiceSampleRate = 8000;

// Encodes 101 samples into one block; `index` is the step index carried from the last block
// (0 for the first) and is left where the next block starts.
void EncodeVoiceBlock(const int16_t* samples, int32_t& index, uint8_t* block);
// Decodes one 54-byte block into 101 samples (the audio layer's IMA ADPCM decoder).
void DecodeVoiceBlock(const uint8_t* block, int16_t* samples);

// Supplies up to `bytes` bytes into `dest` and returns how many it supplied (0 when it has none).
using VoiceStreamSource = std::function<uint32_t(uint8_t* dest, uint32_t bytes)>;

// PCM (16-bit little-endian mono at 8000 Hz) in, packets out.
class VoiceEncoderStream {
 public:
  explicit VoiceEncoderStream(VoiceStreamSource source) : source_(std::move(source)) {}
  // Pulls PCM until a block's 101 samples are held, then writes the 54-byte packet into `out`
  // (room for `bytes`) and returns 54; 0 when the source ran dry first (what it gave is kept
  // for the next call) or `bytes` is below 54.
  uint32_t Process(uint8_t* out, uint32_t bytes);
  // Drops held samples and starts the step index again at 0.
  void Reset();

 private:
  VoiceStreamSource source_;
  uint8_t pcm_[kVoiceBlockSamples * 2] = {};
  uint32_t held_ = 0;
  int32_t index_ = 0;
};

// Packets in, PCM out.
class VoiceDecoderStream {
 public:
  explicit VoiceDecoderStream(VoiceStreamSource source) : source_(std::move(source)) {}
  // The output format: 8000 Hz, 16 bits, one channel.
  uint32_t OutputSampleRate() const { return kVoiceSampleRate; }
  uint32_t OutputSampleWidth() const { return 16; }
  uint32_t OutputChannels() const { return 1; }
  // Fills `out` with up to `bytes` bytes of PCM (whole samples), decoding packets pulled from
  // the source as needed; returns the bytes written (fewer when the source ran dry).
  uint32_t Process(uint8_t* out, uint32_t bytes);
  // Drops a partly received packet and decoded samples not yet given out.
  void Reset();

 private:
  VoiceStreamSource source_;
  uint8_t packet_[kVoiceBlockBytes] = {};
  uint32_t packetHeld_ = 0;
  int16_t decoded_[kVoiceBlockSamples] = {};
  uint32_t decodedPos_ = kVoiceBlockSamples;
};

}  // namespace kvz::platform
