// What the sound tests share: a game folder as the working folder with its logs, a sound
// manager over a device without a sound card (the mix is pulled by the test), manual timer
// steps, a fake clock and a fake world of clusters, camera, weather and emitting entities.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/wav_writer.h"
#include "platform/audio/audio.h"
#include "platform/sys.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"

namespace kvz::test {

class FakeSoundWorld : public SoundWorld {
 public:
  bool briefing = false;
  float cameraHeight = 20.0f;
  bool day = true;
  int32_t weather = 0;
  std::vector<int32_t> registered;
  std::map<const Entity*, EmitterFacts> emitters;

  // A cluster at cluster indices (cx, cy) (32 x 32 cells each) with an isle number.
  struct Cluster {
    int32_t isle = 0;
    std::vector<uint8_t> map = std::vector<uint8_t>(1024, 255);
    std::vector<uint16_t> sets;
  };
  std::map<std::pair<int, int>, Cluster> clusters;

  Cluster& AddCluster(int cx, int cy, int32_t isle) {
    Cluster& c = clusters[{cx, cy}];
    c.isle = isle;
    return c;
  }
  // Every cell of the cluster lists these sources (at most 8).
  static void ListEverywhere(Cluster& c, const std::vector<uint16_t>& sources) {
    std::vector<uint16_t> set(8, 0xFFFF);
    for (size_t i = 0; i < sources.size() && i < 8; ++i) set[i] = sources[i];
    const uint8_t index = static_cast<uint8_t>(c.sets.size() / 8);
    c.sets.insert(c.sets.end(), set.begin(), set.end());
    std::fill(c.map.begin(), c.map.end(), index);
  }

  bool BriefingRunning() override { return briefing; }
  float CameraHeight() override { return cameraHeight; }
  bool IsDay() override { return day; }
  int32_t WeatherType() override { return weather; }
  void CellOf(float x, float y, int32_t& cellX, int32_t& cellY) override {
    cellX = SoundCellOf(x);
    cellY = SoundCellOf(y);
  }
  bool ClusterAt(int32_t cellX, int32_t cellY, SoundCluster& out) override {
    auto it = clusters.find({cellX / 32, cellY / 32});
    if (it == clusters.end()) return false;
    out.isle = it->second.isle;
    out.soundMap = it->second.map.data();
    out.soundSets = it->second.sets.data();
    out.soundSetCount = static_cast<int32_t>(it->second.sets.size() / 8);
    return true;
  }
  void RegisterSoundSource(int32_t index) override { registered.push_back(index); }
  bool GetEmitterFacts(const Entity* entity, EmitterFacts& out) override {
    auto it = emitters.find(entity);
    if (it == emitters.end()) return false;
    out = it->second;
    return true;
  }
};

// Stand-ins for entities: distinct addresses the fake world knows; never dereferenced.
inline Entity* FakeEntity(int n) {
  alignas(64) static char storage[64 * 256];
  return reinterpret_cast<Entity*>(&storage[64 * (n & 255)]);
}

class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture() {
    platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
    platform::SetAudioTimersManual(true);
    FileSystem().UnmountAll();
    platform::SRand(1);
    manager = std::make_unique<SoundManager>(device, world);
    manager->SetClock([this] { return now; });
  }
  ~SoundFixture() override {
    manager.reset();
    device.Close();
    FileSystem().UnmountAll();
    platform::SetAudioTimersManual(false);
    platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
  }

  // Init at 22050 Hz with NumberOfChannels `channels` split as start-up splits 8, 12 and 16.
  void Start(int channels = 8, uint32_t rate = 22050) {
    format.samplesPerSec = rate;
    format.avgBytesPerSec = rate * 4;
    SoundDeviceParams params;
    params.format = &format;
    params.channelCount = channels;
    ASSERT_EQ(manager->Init(nullptr, 0, params, 0), 0);
    const int effects = channels == 8 ? 3 : channels == 12 ? 4 : 6;
    const int env = channels == 8 ? 3 : channels == 12 ? 4 : 5;
    const int units = channels == 8 ? 2 : channels == 12 ? 4 : 5;
    manager->SetEffectChannelCount(effects);
    manager->SetChannelCounts(env, units);
  }

  platform::AudioDriver& Driver() { return *device.Driver(); }

  // Writes a WAV file of `frames` frames below the game folder.
  void WriteWave(const std::string& gamePath, uint32_t frames = 2205, uint32_t rate = 22050, int channels = 1,
                 datakit::WavEncoding encoding = datakit::WavEncoding::kPcm16) {
    datakit::WavSpec spec;
    spec.encoding = encoding;
    spec.channels = channels;
    spec.rate = rate;
    log.dir().Write(gamePath, datakit::MakeWav(spec, datakit::SineWave(frames, channels, rate, 440.0, 8000.0)));
  }

  // Steps the music timer `steps` times, 0.1 s of the fake clock apart.
  void StepMusic(int steps) {
    for (int i = 0; i < steps; ++i) {
      now += 0.1;
      platform::StepAudioTimers();
    }
  }

  LogCapture log;  // first: its folder is the working folder and the game folder
  double now = 1000.0;
  WaveFormat format;
  SoundDevice device;
  FakeSoundWorld world;
  std::unique_ptr<SoundManager> manager;
};

}  // namespace kvz::test
