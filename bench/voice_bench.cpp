// The voice codec: one second of speech-band sound encoded and decoded through the streams the
// voice chat pulls from (target: at least 200 times faster than real time, both together; the
// counter "realtime" is seconds of sound per second of work).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/voice_codec.h"

namespace {

void BM_VoiceCodecOneSecond(benchmark::State& state) {
  namespace audio = kvz::platform;
  constexpr size_t kSamples = audio::kVoiceBlockSamples * 80;  // 1.01 s
  std::vector<uint8_t> pcm(kSamples * 2);
  for (size_t k = 0; k < kSamples; ++k) {
    const double t = static_cast<double>(k) / 8000.0;
    const auto s = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1230 * t));
    pcm[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff);
    pcm[2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
  std::vector<uint8_t> packets(kSamples / audio::kVoiceBlockSamples * audio::kVoiceBlockBytes);
  std::vector<uint8_t> out(kSamples * 2);
  size_t pcmPos = 0;
  size_t packetPos = 0;
  audio::VoiceEncoderStream encoder([&](uint8_t* dest, uint32_t want) -> uint32_t {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(want, pcm.size() - pcmPos));
    std::memcpy(dest, pcm.data() + pcmPos, n);
    pcmPos += n;
    return n;
  });
  audio::VoiceDecoderStream decoder([&](uint8_t* dest, uint32_t want) -> uint32_t {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(want, packets.size() - packetPos));
    std::memcpy(dest, packets.data() + packetPos, n);
    packetPos += n;
    return n;
  });
  for (auto _ : state) {
    pcmPos = 0;
    packetPos = 0;
    size_t at = 0;
    while (uint32_t n = encoder.Process(packets.data() + at, audio::kVoiceBlockBytes)) at += n;
    at = 0;
    while (uint32_t n = decoder.Process(out.data() + at, static_cast<uint32_t>(std::min<size_t>(1024, out.size() - at)))) at += n;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(kSamples) / 8000.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceCodecOneSecond);

}  // namespace
