// Fuzz target: the WAV chunk walk that LoadWave uses, and the decoding of what it accepts (PCM
// and IMA ADPCM) as the mixer reads it; IMA ADPCM blocks of any size from the first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::platform::WaveInfo info;
  if (kvz::platform::ParseWave(data, size, info)) {
    if (static_cast<size_t>(info.dataOffset) + info.dataBytes > size) std::abort();
    std::vector<int16_t> pcm;
    int channels = 0;
    const int32_t type = kvz::platform::SampleTypeOf(info.format);
    kvz::platform::ConvertToPcm16(data + info.dataOffset, info.dataBytes, type, info.format.blockAlign, pcm, channels);
    if (channels != info.format.channels || pcm.size() % static_cast<size_t>(channels) != 0) std::abort();
    if (info.format.formatTag == kvz::platform::kWaveFormatImaAdpcm &&
        pcm.size() / static_cast<size_t>(channels) !=
            kvz::platform::ImaAdpcmFrameCount(info.dataBytes, info.format.blockAlign, channels)) {
      std::abort();
    }
  }
  if (size >= 3) {
    // Raw blocks: the block size and channel count from the first bytes.
    const uint32_t block = data[0] | (static_cast<uint32_t>(data[1]) << 8);
    const int channels = (data[2] & 1) + 1;
    std::vector<int16_t> out;
    kvz::platform::DecodeImaAdpcm(data + 3, static_cast<uint32_t>(size - 3), block, channels, out);
    if (out.size() != kvz::platform::ImaAdpcmFrameCount(static_cast<uint32_t>(size - 3), block, channels) *
                          static_cast<size_t>(channels)) {
      std::abort();
    }
  }
  return 0;
}
