/*
 * Codes 16-bit mono PCM into ADPCM blocks and back. The stream objects gather bytes from their
 * source until a whole block is held, then pass it to the block functions. Partial input stays in
 * the object between calls, and no lock guards it, so calls on one stream must not overlap.
 */
#include "platform/audio/voice_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/wave.h"

namespace kvz::platform {

void EncodeVoiceBlock(const int16_t* samples, int32_t& index, uint8_t* block) {
  int32_t predictor = samples[0];
  index = std::clamp(index, 0, 88);
  block[0] = static_cast<uint8_t>(static_cast<uint16_t>(samples[0]) & 0xff);
  block[1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[0]) >> 8);
  block[2] = static_cast<uint8_t>(index);
  block[3] = 0;
  // The first sample sits uncoded in the header, so coding starts at the second. Samples 1 and 2
  // share byte 4, and samples 99 and 100 share byte 53. The order matters, as each code builds on
  // the state left by the one before.
  for (uint32_t k = 1; k < kVoiceBlockSamples; k += 2) {
    const uint8_t low = ImaAdpcmEncodeNibble(samples[k], predictor, index);
    const uint8_t high = ImaAdpcmEncodeNibble(samples[k + 1], predictor, index);
    block[4 + k / 2] = static_cast<uint8_t>(low | (high << 4));
  }
}

void DecodeVoiceBlock(const uint8_t* block, int16_t* samples) {
  std::vector<int16_t> out;
  out.reserve(kVoiceBlockSamples);
  DecodeImaAdpcm(block, kVoiceBlockBytes, kVoiceBlockBytes, 1, out);
  // The count follows from the block size: (54 - 4) x 2 + 1 = 101.
  std::memcpy(samples, out.data(), kVoiceBlockSamples * sizeof(int16_t));
}

uint32_t VoiceEncoderStream::Process(uint8_t* out, uint32_t bytes) {
  constexpr uint32_t kWant = kVoiceBlockSamples * 2;
  if (bytes < kVoiceBlockBytes) return 0;
  while (held_ < kWant) {
    const uint32_t got = source_ ? source_(pcm_ + held_, kWant - held_) : 0;
    if (got == 0) return 0;
    // The limit keeps held_ within the buffer even if a source reports more than it was asked for.
    held_ += std::min(got, kWant - held_);
  }
  int16_t samples[kVoiceBlockSamples];
  for (uint32_t k = 0; k < kVoiceBlockSamples; ++k) {
    samples[k] = static_cast<int16_t>(pcm_[2 * k] | (pcm_[2 * k + 1] << 8));
  }
  held_ = 0;
  EncodeVoiceBlock(samples, index_, out);
  return kVoiceBlockBytes;
}

void VoiceEncoderStream::Reset() {
  held_ = 0;
  index_ = 0;
}

uint32_t VoiceDecoderStream::Process(uint8_t* out, uint32_t bytes) {
  uint32_t written = 0;
  // An odd size is rounded down, so no sample is split.
  const uint32_t room = bytes & ~1u;
  while (written < room) {
    if (decodedPos_ < kVoiceBlockSamples) {
      const int16_t s = decoded_[decodedPos_++];
      out[written] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff);
      out[written + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
      written += 2;
      continue;
    }
    const uint32_t got = source_ ? source_(packet_ + packetHeld_, kVoiceBlockBytes - packetHeld_) : 0;
    if (got == 0) break;
    packetHeld_ += std::min(got, kVoiceBlockBytes - packetHeld_);
    if (packetHeld_ < kVoiceBlockBytes) continue;
    DecodeVoiceBlock(packet_, decoded_);
    packetHeld_ = 0;
    decodedPos_ = 0;
  }
  return written;
}

void VoiceDecoderStream::Reset() {
  packetHeld_ = 0;
  // This value means that no decoded samples are left; 0 would play the old block again.
  decodedPos_ = kVoiceBlockSamples;
}

}  // namespace kvz::platform
