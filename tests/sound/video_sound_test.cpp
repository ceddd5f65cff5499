// The cut-scene's sound: a stream of the sound device's mixer (a driver without a sound card,
// rendered by the test) that plays the video's sound, paces its frames while it plays, and
// stops with a skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "render/renderer_fixture.h"
#include "sound/sound_device.h"
#include "sound/video_fixture.h"
#include "sound/video_player.h"

namespace kvz {
namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kTenth = kRate / 10;  // 100 ms of output

class VideoSoundTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
    format_.samplesPerSec = kRate;
    format_.avgBytesPerSec = kRate * 4;
    SoundDeviceParams params;
    params.format = &format_;
    ASSERT_EQ(GetSoundDevice().Open(nullptr, 0, params), 1);
    VideoInit();
    // The tick counter stands still: only the sound's clock moves the frames on.
    SetVideoClock([] { return 1000u; });
    StartRenderer(320, 240);
  }
  void TearDown() override {
    VideoShutdown();
    SetVideoClock(nullptr);
    GetSoundDevice().Close();
    platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
    RendererTest::TearDown();
  }
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    GetSoundDevice().Driver()->Render(out.data(), frames);
    return out;
  }
  std::string Toned(const std::string& name, int frames) {
    return test::WriteCutscene(dir_, name,
                               datakit::VideoFileSpec{.width = 64, .height = 48, .frames = frames, .framesPerSecond = 10,
                                                      .sound = datakit::VideoSound::kPcm, .sampleRate = 22050,
                                                      .channels = 1, .toneHz = 441.0});
  }

  WaveFormat format_;
};

TEST_F(VideoSoundTest, TheSoundPlaysInTheMixAndPacesTheFrames) {
  ASSERT_TRUE(VideoOpen(Toned("toned", 10).c_str()));
  std::vector<int16_t> mix;
  std::vector<int> framesAfterTenth;  // the frame number after each 100 ms of sound
  for (int step = 0; step < 30; ++step) {
    VideoUpdate();
    VideoUpdate();  // a second update in the same moment draws nothing more
    framesAfterTenth.push_back(VideoCurrent() != nullptr ? VideoCurrent()->FrameNumber() : 0);
    const std::vector<int16_t> block = Render(kTenth);
    mix.insert(mix.end(), block.begin(), block.end());
  }
  // One frame per 100 ms of sound played, then the end closes the video.
  for (int step = 0; step < 9; ++step) EXPECT_EQ(framesAfterTenth[step], step + 2) << "after " << step << " tenths";
  EXPECT_EQ(framesAfterTenth[9], 0) << "closed after the tenth frame";

  // The tone on both channels until the video closes as its last frame is drawn (at 900 ms),
  // silence from then on.
  size_t sounding = 0;
  int16_t peak = 0;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    EXPECT_EQ(mix[i], mix[i + 1]);
    peak = std::max<int16_t>(peak, mix[i]);
    if (std::abs(mix[i]) > 1000) ++sounding;
  }
  EXPECT_NEAR(peak, 16383, 400);
  // A sine spends 96 % of its time above 1000 / 16383 of its peak.
  EXPECT_NEAR(static_cast<double>(sounding), 0.96 * 9 * kTenth, 0.02 * kRate);
  for (size_t i = 2 * 9 * kTenth; i < mix.size(); ++i) ASSERT_EQ(mix[i], 0) << "silent once the video closed";
}

TEST_F(VideoSoundTest, ASkipStopsTheSoundAtOnce) {
  ASSERT_TRUE(VideoOpen(Toned("skipped", 30).c_str()));
  VideoUpdate();
  const std::vector<int16_t> before = Render(kTenth);
  EXPECT_NE(*std::max_element(before.begin(), before.end()), 0);
  VideoClose();
  const std::vector<int16_t> after = Render(kTenth);
  EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0);
  EXPECT_EQ(*std::min_element(after.begin(), after.end()), 0);
}

TEST_F(VideoSoundTest, TheVideoRunsOnWhenTheOutputCloses) {
  ASSERT_TRUE(VideoOpen(Toned("orphan", 3).c_str()));
  VideoUpdate();
  GetSoundDevice().Close();
  // No sound clock any more: the video is paced by the tick counter, which stands still here.
  EXPECT_TRUE(VideoUpdate());
  VideoClose();
}

}  // namespace
}  // namespace kvz
