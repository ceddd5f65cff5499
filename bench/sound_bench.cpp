// Speed of the sound code: the mixer with 18 voices and a music stream (one second of 44.1 kHz
// stereo should take at most 10 ms), MP3 decoding against real time (at least 50 times faster),
// the unit loop sounds with 1,000 emitters (at most 0.1 ms) and the random-source pick among
// 5,000 sources (at most 20 us).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datakit/audio_encoder.h"
#include "datakit/wav_writer.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_decoder.h"
#include "sound/sound_manager.h"

namespace {

using namespace kvz;

// Encodes a generated 44.1 kHz stereo tone in memory, so the music benchmarks need no sound file
// on disk. The length is given in whole seconds: 5 asks for 220,500 frames.
std::string Mp3Of(uint32_t seconds) {
  std::string mp3;
  datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3, datakit::SineWave(44100 * seconds, 2, 44100, 330.0, 12000.0), 2,
                           44100, 128000, mp3);
  return mp3;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The timed loop pulls the output itself through Render, so the output mode must be manual before
// the driver is opened. The 18-channel preference is also set before opening, as the loop below
// allocates 18 sample handles.
void BM_Mixer18VoicesAndMusic(benchmark::State& state) {
  platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
  platform::AudioSetPreference(platform::kAudioPrefMixerChannels, 18);
  WaveFormat format;
  format.samplesPerSec = 44100;
  // Two channels of 16 bits make 4 bytes a frame, hence 176,400 bytes a second.
  format.avgBytesPerSec = 44100 * 4;
  auto driver = platform::AudioOpenOutput(format);
  // Sources of every kind, at rates that need resampling, looping for ever.
  const auto mono = datakit::SineWave(22050, 1, 22050, 440.0, 8000.0);
  const auto stereo = datakit::SineWave(22050, 2, 22050, 550.0, 8000.0);
  std::vector<std::vector<uint8_t>> data;
  auto pcm = [](const std::vector<int16_t>& v) {
    return Bytes(std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2));
  };
  data.push_back(pcm(mono));
  data.push_back(pcm(stereo));
  // The block size of 512 must match the one given to SetSampleAdpcmBlockSize below.
  data.push_back(Bytes(datakit::EncodeImaAdpcm(mono, 1, 512)));
  std::vector<uint8_t> eight(mono.size());
  // Signed 16-bit samples become unsigned 8-bit ones centred on 128: 0 gives 128, 8000 gives 31 +
  // 128 = 159 and -8000 gives -32 + 128 = 96.
  for (size_t i = 0; i < mono.size(); ++i) eight[i] = static_cast<uint8_t>((mono[i] >> 8) + 128);
  data.push_back(eight);
  const int32_t types[4] = {platform::kSampleMono16, platform::kSampleStereo16, platform::kSampleMonoAdpcm, platform::kSampleMono8};
  const int32_t rates[4] = {22050, 22050, 11025, 26460};
  // The index v % 4 picks data, type and rate together, so the three arrays must keep the same
  // order. Of the 18 voices, five each play the two 16-bit forms and four each the ADPCM and 8-bit
  // ones.
  for (int v = 0; v < 18; ++v) {
    const AudioSample s = driver->AllocateSampleHandle();
    driver->InitSample(s);
    driver->SetSampleAdpcmBlockSize(s, 512);
    driver->SetSampleAddress(s, data[v % 4].data(), static_cast<uint32_t>(data[v % 4].size()));
    driver->SetSampleType(s, types[v % 4], 0);
    driver->SetSamplePlaybackRate(s, rates[v % 4]);
    driver->SetSampleVolume(s, 40 + v);
    driver->SetSamplePan(s, v * 7);
    driver->SetSampleLoopCount(s, 0);
    driver->StartSample(s);
  }
  const AudioStream music = driver->OpenStream(Bytes(Mp3Of(5)));
  driver->SetStreamLoopCount(music, 0);
  driver->StartStream(music);
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // 44100 / 1024 is 43 in whole numbers, so the extra block makes 44 blocks or 45,056 frames,
    // slightly over a second.
    for (int block = 0; block < 44100 / 1024 + 1; ++block) driver->Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("one second of output per iteration");
  // Closes the driver while the sample data still exists: the data vector is declared later, so at
  // the end of the scope it would be destroyed first. It also comes before the output mode changes
  // back.
  driver.reset();
  platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
}
BENCHMARK(BM_Mixer18VoicesAndMusic)->Unit(benchmark::kMillisecond);

void BM_Mp3Decode(benchmark::State& state) {
  const std::string mp3 = Mp3Of(10);
  std::vector<int16_t> out(2 * 4096);
  uint64_t frames = 0;
  // Each iteration opens a new decoder on its own copy of the bytes, so the time covers opening as
  // well as decoding.
  for (auto _ : state) {
    platform::AudioFileDecoder decoder;
    decoder.Open(Bytes(mp3), 44100, 2);
    uint32_t got = 0;
    while ((got = decoder.Read(out.data(), 4096)) > 0) frames += got;
  }
  // Seconds of music decoded per second of work: the real-time factor.
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond);

// A world of emitters around the listener and random sources, all in one cluster-less map.
class BenchWorld : public SoundWorld {
 public:
  std::map<const Entity*, EmitterFacts> emitters;
  bool BriefingRunning() override { return false; }
  float CameraHeight() override { return 40.0f; }
  bool IsDay() override { return true; }
  int32_t WeatherType() override { return 0; }
  void CellOf(float x, float y, int32_t& cx, int32_t& cy) override {
    cx = SoundCellOf(x);
    cy = SoundCellOf(y);
  }
  bool ClusterAt(int32_t, int32_t, SoundCluster&) override { return false; }
  void RegisterSoundSource(int32_t) override {}
  // Looks the entity up by address alone and does not read through the pointer. An unknown entity
  // returns false and leaves the output untouched.
  bool GetEmitterFacts(const Entity* entity, EmitterFacts& out) override {
    auto it = emitters.find(entity);
    if (it == emitters.end()) return false;
    out = it->second;
    return true;
  }
};

// Sets the manual modes before the manager is made; the destructor drops the manager first, then
// closes the device it was built on, and only then restores the modes, which are global to the
// process.
struct BenchSound {
  BenchSound() {
    platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
    platform::SetAudioTimersManual(true);
    manager = std::make_unique<SoundManager>(device, world);
    WaveFormat format;
    SoundDeviceParams params;
    params.format = &format;
    params.channelCount = 16;
    manager->Init(nullptr, 0, params, 0);
    manager->SetEffectChannelCount(6);
    manager->SetChannelCounts(5, 5);
  }
  ~BenchSound() {
    manager.reset();
    device.Close();
    platform::SetAudioTimersManual(false);
    platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
  }
  SoundDevice device;
  BenchWorld world;
  std::unique_ptr<SoundManager> manager;
};

// The emitters lie within the given distance on each axis: 380 puts every one in reach, so the
// scan stops at the hundredth it keeps; 5000 leaves a few in reach and the whole list is scanned.
void BM_UpdateEmitterSounds1000(benchmark::State& state) {
  BenchSound sound;
  // Only the addresses of these bytes matter here: each gives a distinct key for the world's
  // emitter map, without building real entities.
  static char entities[1000];
  std::mt19937 random(7);
  const auto spread = static_cast<float>(state.range(0));
  std::uniform_real_distribution<float> offset(-spread, spread);
  for (int i = 0; i < 1000; ++i) {
    EmitterFacts f;
    f.x = 60000.0f + offset(random);
    f.y = 60000.0f + offset(random);
    f.loopName = "engine";
    f.loopFolder = "data\\sounds\\u_movement";
    f.engineSoundMode = 1;
    f.visible = true;
    Entity* e = reinterpret_cast<Entity*>(&entities[i]);
    // The facts go in before the manager hears of the emitter, so the world can already answer for
    // it.
    sound.world.emitters[e] = f;
    sound.manager->SetEmitterState(kSoundEmitterIdle, e);
  }
  sound.manager->AllocateEmitterSlots();
  for (auto _ : state) sound.manager->UpdateEmitterSounds(60000.0f, 60000.0f, 0.0f, 1.0f);
}
BENCHMARK(BM_UpdateEmitterSounds1000)->Arg(380)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PickRandomSoundSource5000(benchmark::State& state) {
  BenchSound sound;
  SoundManager& m = *sound.manager;
  m.BeginEnvironmentSources();
  m.BeginRandomSources();
  std::mt19937 random(11);
  std::uniform_int_distribution<int> spread(-60, 60);
  const char* names[4] = {"gull.wav", "owl.wav", "gull.wav", "owl.wav"};
  // The spread includes both ends, so coordinates run from 3690 to 3810 and several sources may
  // share a place. The index is built once all 5,000 are added, outside the timed loop.
  for (int i = 0; i < 5000; ++i) m.AddRandomSoundSource(names, 3750 + spread(random), 3750 + spread(random), 0);
  m.IndexRandomSoundSources();
  m.UpdateAtmosphere(true);
  SoundManager::RandomPick pick;
  for (auto _ : state) {
    m.PickRandomSoundSource(60000.0f, 60000.0f, 0.0f, 1.0f, pick);
    benchmark::DoNotOptimize(pick);
  }
}
BENCHMARK(BM_PickRandomSoundSource5000)->Unit(benchmark::kMicrosecond);

}  // namespace
