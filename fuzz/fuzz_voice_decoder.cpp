// Fuzz target: a stream of voice payloads into the voice decoder stream, handed over in pieces
// whose sizes come from the first byte and read out in requests of varying size; every whole
// packet must come out as 101 samples.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/audio/voice_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace audio = kvz::platform;
  if (size < 1) return 0;
  const uint32_t piece = (data[0] & 63u) + 1u;
  const uint8_t* payload = data + 1;
  const size_t bytes = size - 1;
  size_t pos = 0;
  audio::VoiceDecoderStream decoder([&](uint8_t* dest, uint32_t want) -> uint32_t {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>({want, piece, bytes - pos}));
    std::memcpy(dest, payload + pos, n);
    pos += n;
    return n;
  });
  uint8_t out[1024];
  size_t total = 0;
  uint32_t request = (data[0] >> 6) == 0 ? 1024u : 97u * (data[0] >> 6);
  while (true) {
    const uint32_t n = decoder.Process(out, request);
    if (n > request || (n & 1u) != 0) std::abort();
    if (n == 0) break;
    total += n;
    request = request == 1024u ? 1024u : (request * 7u) % 1022u + 2u;  // never below one sample
  }
  if (total != bytes / audio::kVoiceBlockBytes * audio::kVoiceBlockSamples * 2) std::abort();
  return 0;
}
