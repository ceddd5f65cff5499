// The voice codec: one second of speech-band sound encoded and decoded through the streams the
// voice chat pulls from (target: at least 200 times faster than real time, both together; the
// counter "realtime" is seconds of sound per second of work). The server's voice chat: one frame
// at 60 frames per second with eight players talking, decode, mix and encode for all (target:
// 0.2 ms a frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/game_server.h"
#include "net/voice_chat.h"
#include "platform/audio/audio.h"
#include "platform/audio/voice_codec.h"
#include "sound/sound_device.h"

namespace {

// Two benchmarks drive the voice code with synthetic tones, so neither needs a microphone or a
// network. The first pushes one PCM buffer through an encoder stream into a packet buffer and then
// through a decoder stream, with callbacks feeding both from shared read positions. The second
// runs a real voice chat object against a fake network driver, a silent capture source and a
// simulated clock. It switches process-wide audio settings first and puts them back at the end.
void BM_VoiceCodecOneSecond(benchmark::State& state) {
  namespace audio = kvz::platform;
  constexpr size_t kSamples = audio::kVoiceBlockSamples * 80;  // 1.01 s
  std::vector<uint8_t> pcm(kSamples * 2);
  for (size_t k = 0; k < kSamples; ++k) {
    const double t = static_cast<double>(k) / 8000.0;
    // The two amplitudes add up to at most 9000, well inside the int16_t range.
    const auto s = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1230 * t));
    // Samples are stored low byte first. Going through uint16_t keeps the bit pattern of
    // negatives: -2 becomes 0xFFFE, stored as FE FF.
    pcm[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff);
    pcm[2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
  std::vector<uint8_t> packets(kSamples / audio::kVoiceBlockSamples * audio::kVoiceBlockBytes);
  std::vector<uint8_t> out(kSamples * 2);
  size_t pcmPos = 0;
  size_t packetPos = 0;
  // The callback hands out what is left of the buffer and returns 0 once it is used up, which is
  // how the stream learns that its input has ended.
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
    // The callbacks hold these positions by reference, so zeroing them rewinds the input; the
    // stream objects themselves are kept across iterations.
    pcmPos = 0;
    packetPos = 0;
    size_t at = 0;
    while (uint32_t n = encoder.Process(packets.data() + at, audio::kVoiceBlockBytes)) at += n;
    at = 0;
    while (uint32_t n = decoder.Process(out.data() + at, static_cast<uint32_t>(std::min<size_t>(1024, out.size() - at)))) at += n;
    benchmark::DoNotOptimize(out.data());
  }
  // A rate counter is divided by the measured time: 100 iterations are 101 s of sound, so 0.5 s of
  // work gives 202.
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(kSamples) / 8000.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceCodecOneSecond);

// A server's driver whose seven clients always have voice queued: packets of a tone, each
// sender's ids counting up; what is sent is counted.
class TalkingClientsDriver : public kvz::INetDriver {
 public:
  TalkingClientsDriver() {
    namespace audio = kvz::platform;
    int16_t samples[audio::kVoiceBlockSamples];
    int32_t index = 0;
    for (auto& packet : packets_) {
      // t_ runs on from packet to packet, so the tone has no phase jump between neighbouring
      // packets.
      for (uint32_t k = 0; k < audio::kVoiceBlockSamples; ++k, ++t_) {
        samples[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 300 * static_cast<double>(t_) / 8000.0));
      }
      packet.resize(audio::kVoiceBlockBytes);
      audio::EncodeVoiceBlock(samples, index, packet.data());
    }
  }
  bool IsServer() const override { return true; }
  int GetOwnPlayer() const override { return 0; }
  int LastReceivedDestination() const override { return -1; }
  int ServerPlayer() const override { return 0; }
  bool IsPlayerConnected(int player) const override { return player >= 0 && player < 8; }
  // Net ids are shifted against players: the server, player 0, has id 7, and players 1 to 7 have
  // ids 0 to 6. NetIdToPlayer is the exact inverse, and both give -1 out of range.
  int PlayerToNetId(int player) const override { return player == 0 ? 7 : player >= 1 && player < 8 ? player - 1 : -1; }
  int NetIdToPlayer(int netId) const override { return netId == 7 ? 0 : netId >= 0 && netId < 7 ? netId + 1 : -1; }
  int PeekVoice(int sender) const override { return sender >= 0 && sender < 7 ? 54 : -1; }
  void TakeVoice(int sender, uint8_t* out) override {
    // Each sender cycles through the same 64 packets at its own position. A null buffer copies
    // nothing and leaves that position where it is.
    if (out != nullptr) std::memcpy(out, packets_[next_[sender]++ % kPackets].data(), 54);
  }
  int SendVoice(const uint8_t*, int size, int) override {
    ++sent;
    return size;
  }
  uint64_t sent = 0;

 private:
  static constexpr size_t kPackets = 64;
  std::vector<uint8_t> packets_[kPackets];
  uint32_t next_[8] = {};
  uint32_t t_ = 0;
};

class QuietSource : public kvz::platform::CaptureSource {
 public:
  int32_t Read(int16_t*, int32_t) override { return 0; }
};

void BM_VoiceServerUpdateEightTalking(benchmark::State& state) {
  namespace audio = kvz::platform;
  audio::SetAudioOutputMode(audio::AudioOutputMode::kManual);
  QuietSource quiet;
  audio::SetAudioCaptureSource(&quiet);
  {
    kvz::SoundDevice device;
    audio::WaveFormat format;
    format.samplesPerSec = 8000;
    format.avgBytesPerSec = 8000 * 4;
    kvz::SoundDeviceParams params;
    params.format = &format;
    device.Open(nullptr, 0, params);
    TalkingClientsDriver driver;
    int32_t talkStates[8] = {};
    uint8_t voiceFlags[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    bool input = true;
    uint32_t now = 0;
    // The clock lambda reads now by reference, so the loop below sets the time the voice chat
    // sees.
    kvz::VoiceState voiceState{talkStates, voiceFlags, &input, [] { return true; }, [&now] { return now; }};
    {
      kvz::VoiceChat voice(driver, device, voiceState);
      if (!voice.Init() || !voice.StartTalking()) {
        // There is no early return here, so the cleanup below still restores the audio settings.
        state.SkipWithError("the voice chat did not start");
      } else {
        // The server's own voice: 133 samples a frame, handed over in blocks of 512.
        std::vector<uint8_t> block(1024);
        for (size_t k = 0; k < 512; ++k) {
          const auto s = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 440 * static_cast<double>(k) / 8000.0));
          block[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff);
          block[2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
        }
        uint32_t due = 0;
        uint64_t frames = 0;
        for (auto _ : state) {
          ++frames;
          // Deriving the time from the frame count avoids rounding drift: 16, 33, 50 ms, and
          // exactly 1000 at frame 60.
          now = static_cast<uint32_t>(frames * 1000 / 60);
          due += 133;
          // The fourth frame brings due to 532, so one block goes out and 20 samples carry over.
          if (due >= 512) {
            due -= 512;
            voice.Capture(block.data(), 1024);
          }
          voice.Update();
        }
        state.counters["packets_per_frame"] = static_cast<double>(driver.sent) / static_cast<double>(frames);
        state.counters["mixes_per_frame"] = static_cast<double>(voice.MixCount()) / static_cast<double>(frames);
      }
    }
    device.Close();
  }
  // The source is a local object, so its pointer must be withdrawn before this function returns.
  audio::SetAudioCaptureSource(nullptr);
  audio::SetAudioOutputMode(audio::AudioOutputMode::kDevice);
}
BENCHMARK(BM_VoiceServerUpdateEightTalking)->Unit(benchmark::kMicrosecond);

}  // namespace
