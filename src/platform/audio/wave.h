// WAV file images: the RIFF chunk walk that finds the format and the sample data, and the IMA
// ADPCM decoder (4-bit, the standard step table, one header per channel and block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace kvz::platform {

// Where the parts of a WAV image lie. Offsets are from the start of the image.
struct WaveInfo {
  WaveFormat format;
  uint32_t formatOffset = 0;  // the WAVEFORMAT record (the "fmt " chunk's body)
  uint32_t formatBytes = 0;   // the "fmt " chunk's length
  uint32_t dataOffset = 0;    // the first sample byte
  uint32_t dataBytes = 0;     // cut to the bytes the image holds
};

// Walks the chunks of a RIFF "WAVE" image inside its `size` bytes: each chunk an id, a 32-bit
// length and its body padded to an even length. It needs a "fmt " chunk of at least 16 bytes
// (20 for IMA ADPCM) and a "data" chunk after it; a data length past the end of the image is
// cut to what is there. The format must be one the mixer plays: 1 or 2 channels, PCM of 8 or
// 16 bits or IMA ADPCM of 4 bits with room for the block headers, a rate of 1,000 to 384,000 Hz. False, with
// the reason in `error` when given, for anything else.
bool ParseWave(const uint8_t* image, size_t size, WaveInfo& out, std::string* error = nullptr);

// True when the image starts like a RIFF "WAVE" file.
bool LooksLikeWave(const uint8_t* image, size_t size);

// The sample type of a format: two channels give 7 for IMA ADPCM, 2 for 8 bits, else 3; one
// channel 5, 0 or 1.
int32_t SampleTypeOf(const WaveFormat& format);

// Frames per channel that `bytes` of IMA ADPCM data hold in blocks of `blockAlign` bytes: per
// whole block one header frame plus two per data byte and channel; a cut last block gives the
// frames of the bytes it has. 0 for a block size too small for its headers.
uint64_t ImaAdpcmFrameCount(uint32_t bytes, uint32_t blockAlign, int channels);
// Decodes IMA ADPCM data into interleaved 16-bit frames (appended to `out`).
void DecodeImaAdpcm(const uint8_t* data, uint32_t bytes, uint32_t blockAlign, int channels, std::vector<int16_t>& out);

// The IMA ADPCM step for a step index 0..88 and the index change for a 4-bit code (the encoder
// of the data writers uses the same tables).
int32_t ImaAdpcmStep(int32_t index);
int32_t ImaAdpcmIndexChange(uint8_t code);
// One decoding step: the new predictor (clamped to 16 bits) and step index (0..88) for a code.
void ImaAdpcmDecodeNibble(uint8_t code, int32_t& predictor, int32_t& index);
// One encoding step as the IMA reference encoder takes it: the code for `sample` (bit 8 for a
// negative difference, bits 4, 2 and 1 by taking step, step >> 1 and step >> 2 in turn from the
// absolute difference), then predictor and index moved on by the decoding step above.
uint8_t ImaAdpcmEncodeNibble(int32_t sample, int32_t& predictor, int32_t& index);

// A 16-bit PCM WAV image of interleaved frames (the capture sink's files).
std::string BuildWavImage(const int16_t* samples, size_t sampleCount, int channels, uint32_t rate);

}  // namespace kvz::platform
