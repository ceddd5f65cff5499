// The sound device layer over the mixer: the sample pool, double-buffered samples as voice chat
// uses them, audio input with and without a capture source, and handle 0 everywhere.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sound/sound_fixture.h"

namespace kvz::test {
namespace {

class SoundDeviceTest : public SoundFixture {
 protected:
  void Open(int channels = 8) {
    SoundDeviceParams params;
    params.format = &format;
    params.channelCount = channels;
    ASSERT_EQ(device.Open(nullptr, 7, params), 1);
  }
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    Driver().Render(out.data(), frames);
    return out;
  }
};

TEST_F(SoundDeviceTest, ThePoolHandsOutFreeSamplesAndTakesThemBack) {
  Open();
  EXPECT_EQ(device.DeviceId(), 7u);
  EXPECT_EQ(device.AcquirePoolSample(), 0u);  // no pool yet
  EXPECT_EQ(device.AllocateSamplePool(3), 3);
  const AudioSample a = device.AcquirePoolSample();
  const AudioSample b = device.AcquirePoolSample();
  const AudioSample c = device.AcquirePoolSample();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(device.AcquirePoolSample(), 0u);
  device.StopPoolSample(b);
  EXPECT_FALSE(device.PoolSampleBusy(1));
  EXPECT_EQ(device.AcquirePoolSample(), b);
  device.StopPoolSample(0);
  device.StopPoolSample(12345);
  EXPECT_TRUE(device.PoolSampleBusy(0));
  // A new pool replaces the old one and its handles.
  EXPECT_EQ(device.AllocateSamplePool(1), 1);
  EXPECT_EQ(device.PoolCount(), 1);
  EXPECT_FALSE(device.PoolSampleBusy(0));
}

// The mixer gets two voices beyond the channels asked for (8 when none are given); any stored
// count is taken, the mixer's own bound of 256 voices applying.
TEST_F(SoundDeviceTest, TheMixerHasTwoVoicesMoreThanTheChannels) {
  const struct {
    int channels;
    int voices;
  } cases[] = {{8, 10}, {16, 18}, {-1, 10}, {0, 2}, {300, 256}, {INT32_MAX - 1, 256}, {INT32_MAX, 256}};
  for (const auto& c : cases) {
    Open(c.channels);
    EXPECT_EQ(Driver().VoiceCount(), c.voices) << c.channels;
  }
}

TEST_F(SoundDeviceTest, HandleZeroAndFilterRequestsChangeNothing) {
  Open();
  SampleParams p;
  p.volume = 10;
  p.flags = kParamVolume | kParamFilter;
  device.ApplySampleParams(0, &p);
  device.StartSample(0, &p, 1);
  device.StopSample(0);
  device.LoadSampleMemory(0, "abcd", 4, format);
  EXPECT_EQ(device.LoadSampleFile(0, "x.wav", "abcd", 4, 0), 0);
  EXPECT_FALSE(device.IsSamplePlaying(0));
  EXPECT_EQ(device.SampleBufferReady(0), -1);
  device.LoadSampleBuffer(0, 0, "abcd", 4);
  device.ReleaseSample(0);
  device.CloseStream(0);
  device.StartStream(0, 1);
  device.SetStreamVolume(0, 50);
  EXPECT_EQ(device.GetStreamLength(0), 0.0f);
  EXPECT_EQ(device.OpenStream("data\\music\\none.mp3"), 0u);
  const AudioSample s = device.AllocateSample();
  device.ApplySampleParams(s, nullptr);
  device.ApplySampleParams(s, &p);  // the filter row has no provider: only the volume is set
  EXPECT_EQ(Driver().SampleVolume(s), 10);
}

TEST_F(SoundDeviceTest, DoubleBufferedBlocksPlayOneAfterAnotherWithoutAGap) {
  Open();
  const AudioSample s = device.AllocateSample();
  Driver().InitSample(s);
  Driver().SetSampleType(s, platform::kSampleMono16, 0);
  Driver().SetSamplePlaybackRate(s, 22050);
  const uint32_t block = device.GetMinimumBufferSize(8000, platform::kSampleMono16);
  EXPECT_EQ(block, 1024u);
  const uint32_t frames = block / 2;
  auto blockOf = [&](int n) {
    std::vector<int16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(n * 1000 + static_cast<int>(i % 700));
    return v;
  };
  EXPECT_EQ(device.SampleBufferReady(s), 0);
  const auto b0 = blockOf(1);
  device.LoadSampleBuffer(s, 0, b0.data(), block);
  EXPECT_TRUE(device.IsSamplePlaying(s));
  EXPECT_EQ(device.SampleBufferReady(s), 1);
  const auto b1 = blockOf(2);
  device.LoadSampleBuffer(s, 1, b1.data(), block);
  EXPECT_EQ(device.SampleBufferReady(s), -1);  // both wait to be played
  // Half of the first block: it is not free yet.
  auto out = Render(frames / 2);
  EXPECT_EQ(device.SampleBufferReady(s), -1);
  // The rest of it: buffer 0 is free again, buffer 1 plays on without a gap.
  const auto rest = Render(frames / 2 + 10);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(device.SampleBufferReady(s), 0);
  const auto b2 = blockOf(3);
  device.LoadSampleBuffer(s, 0, b2.data(), block);
  const auto more = Render(2 * frames);
  out.insert(out.end(), more.begin(), more.end());
  std::vector<int16_t> expected = b0;
  expected.insert(expected.end(), b1.begin(), b1.end());
  expected.insert(expected.end(), b2.begin(), b2.end());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(out[2 * i], expected[i]) << i;
    ASSERT_EQ(out[2 * i + 1], expected[i]) << i;
  }
  // Starved: silent but still started, and the next block plays at once.
  for (size_t i = 2 * expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(device.IsSamplePlaying(s));
  EXPECT_EQ(device.SampleBufferReady(s), 1);
  device.LoadSampleBuffer(s, 1, b0.data(), block);
  const auto again = Render(4);
  EXPECT_EQ(again[0], b0[0]);
  EXPECT_EQ(again[6], b0[3]);
}

class BlockSource : public platform::CaptureSource {
 public:
  int32_t Read(int16_t* samples, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i);
    return count;
  }
};

TEST_F(SoundDeviceTest, CaptureDeliversBlocksToTheVoiceChatCallback) {
  BlockSource source;
  platform::SetAudioCaptureSource(&source);
  Open();
  platform::SetAudioCaptureSource(nullptr);
  EXPECT_TRUE(VoiceInputAvailable());
  std::mutex mutex;
  std::vector<int32_t> sizes;
  device.SetCaptureCallback([&](const void*, int32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    sizes.push_back(bytes);
  });
  ASSERT_TRUE(device.StartCapture());
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (sizes.size() >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  device.StopCapture();
  device.Close();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(sizes.size(), 2u);
  for (int32_t n : sizes) EXPECT_EQ(n, 1024);
}

TEST_F(SoundDeviceTest, WithoutAudioInputTheFlagIsClearedWithTwoNetLogLines) {
  Open();  // no sound card and no capture source: the input does not open
  EXPECT_FALSE(VoiceInputAvailable());
  EXPECT_FALSE(device.StartCapture());
  const std::string net = log.Read("net.log");
  EXPECT_NE(net.find("\nVC - Init Error: AIL_open_input failed !"), std::string::npos) << net;
  EXPECT_NE(net.find("\nVC - Error number: "), std::string::npos) << net;
}

}  // namespace
}  // namespace kvz::test
