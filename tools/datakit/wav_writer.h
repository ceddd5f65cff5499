// Writer of WAV files for tests and the demo folder: PCM of 8 and 16 bits and IMA ADPCM (with an
// encoder of its own), mono or stereo, format chunks of any length, extra chunks anywhere and
// data lengths that lie, for the reader's error paths; and generated test tones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvz::datakit {

enum class WavEncoding { kPcm8, kPcm16, kImaAdpcm };

struct WavSpec {
  WavEncoding encoding = WavEncoding::kPcm16;
  int channels = 1;
  uint32_t rate = 22050;
  // The "fmt " chunk's length: 0 the least (16 for PCM, 20 for IMA ADPCM); more adds the
  // extension size field and zero bytes (18, 40).
  uint32_t formatBytes = 0;
  // IMA ADPCM block size in bytes (0: 256 per channel).
  uint16_t blockAlign = 0;
  // Extra chunks {id, body}: before "fmt ", between "fmt " and "data", after "data".
  std::vector<std::pair<std::string, std::string>> chunksBeforeFormat;
  std::vector<std::pair<std::string, std::string>> chunksBeforeData;
  std::vector<std::pair<std::string, std::string>> chunksAfterData;
  // The length written into the "data" chunk's header, when it must differ from the bytes.
  int64_t declaredDataBytes = -1;
};

// A WAV file of interleaved 16-bit frames, stored in the asked encoding (8-bit PCM keeps the
// high byte plus 128; IMA ADPCM pads the last block with the last frame).
std::string MakeWav(const WavSpec& spec, const std::vector<int16_t>& samples);
// A WAV file around sample bytes given as they are stored.
std::string MakeWavRaw(const WavSpec& spec, std::string_view dataBytes);

// IMA ADPCM blocks of `blockAlign` bytes for interleaved frames: each block starts with the
// frame's value and the running step index per channel; the last block is padded with its last
// frame. Decoding them with the engine's decoder gives the encoder's own reconstruction.
std::string EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, uint16_t blockAlign);
// Frames per IMA ADPCM block of `blockAlign` bytes.
uint32_t ImaAdpcmFramesPerBlock(uint16_t blockAlign, int channels);

// A sine tone of `frames` frames, the same on every channel.
std::vector<int16_t> SineWave(uint32_t frames, int channels, uint32_t rate, double frequency, double amplitude);

}  // namespace kvz::datakit
