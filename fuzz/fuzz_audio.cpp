// Fuzz target: sample files and music streams opened from arbitrary bytes through the audio
// layer's reader: the whole-file decoding of named sample files and a stream decoded, rewound and
// decoded again, both bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<int16_t> samples;
  int32_t rate = 0;
  int32_t channels = 0;
  if (kvz::platform::DecodeAudioFile(bytes, samples, rate, channels, 1u << 20)) {
    if (channels < 1 || channels > 2 || rate <= 0 || samples.size() % static_cast<size_t>(channels) != 0) std::abort();
  }
  kvz::platform::AudioFileDecoder stream;
  if (stream.Open(bytes, 22050, 2)) {
    if (stream.Rate() != 22050 || stream.Channels() != 2) std::abort();
    std::vector<int16_t> out(2 * 4096);
    for (int pass = 0; pass < 2; ++pass) {
      uint64_t frames = 0;
      uint32_t got = 0;
      while (frames < (1u << 20) && (got = stream.Read(out.data(), 4096)) > 0) frames += got;
      if (!stream.Rewind()) break;
    }
  }
  return 0;
}
