// The audio layer's timers and capture: manual steps, the timer thread, a release that waits,
// capture blocks from a fake source, and the SDL output under the dummy driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"

namespace kvz::platform {
namespace {

// Waits for a condition with a generous limit (a hung thread fails the test instead of hanging).
template <typename F>
bool Eventually(F done) {
  // At most 2000 waits of 5 ms, about ten seconds. The condition is evaluated once more for the
  // result, so it should be one that stays true once it has become true.
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(AudioTimerTest, ManualStepsCallEveryStartedTimerOnce) {
  SetAudioTimersManual(true);
  int a = 0;
  int b = 0;
  const AudioTimer ta = AudioRegisterTimer([&] { ++a; });
  const AudioTimer tb = AudioRegisterTimer([&] { ++b; });
  AudioSetTimerPeriod(ta, 100000);
  AudioStartTimer(ta);
  // Manual steps take no notice of the period: two steps in a row give two calls, however long the
  // period is.
  StepAudioTimers();
  StepAudioTimers();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 0);  // registered, never started
  AudioReleaseTimer(ta);
  AudioReleaseTimer(tb);
  AudioStartTimer(ta);  // released handles do nothing
  StepAudioTimers();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(AudioRegisterTimer(nullptr), 0u);
  SetAudioTimersManual(false);
}

TEST(AudioTimerTest, TheTimerThreadCallsUntilReleased) {
  SetAudioTimersManual(false);
  std::atomic<int> calls{0};
  const AudioTimer t = AudioRegisterTimer([&] { ++calls; });
  AudioSetTimerPeriod(t, 2000);
  AudioStartTimer(t);
  EXPECT_TRUE(Eventually([&] { return calls >= 3; }));
  EXPECT_NE(std::this_thread::get_id(), std::thread::id{});
  AudioReleaseTimer(t);
  // Read after the release, when no call may be running any more. A late call during the sleep
  // would raise the count and fail the comparison.
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls, after);
}

TEST(AudioTimerTest, ReleaseWaitsForARunningCall) {
  SetAudioTimersManual(true);
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  const AudioTimer t = AudioRegisterTimer([&] {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished = true;
  });
  AudioStartTimer(t);
  std::thread stepper([] { StepAudioTimers(); });
  // Waiting for the flag makes the release fall into the callback's 30 ms sleep. A release that
  // returned early would find finished still false.
  ASSERT_TRUE(Eventually([&] { return inside.load(); }));
  AudioReleaseTimer(t);
  EXPECT_TRUE(finished);
  stepper.join();
  SetAudioTimersManual(false);
}

// Delivers a rising count that carries on from one read to the next, so a lost, repeated or
// reordered sample shows up as a wrong value. It fills every request completely and never runs
// dry.
class CountingSource : public CaptureSource {
 public:
  int32_t Read(int16_t* samples, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(next_++);
    return count;
  }

 private:
  int next_ = 0;
};

TEST(AudioCaptureTest, FakeSourceArrivesInBlocksOnACaptureThread) {
  CountingSource source;
  SetAudioCaptureSource(&source);
  std::mutex mutex;
  std::vector<std::vector<int16_t>> blocks;
  std::thread::id thread;
  AudioInputSettings settings;
  settings.callback = [&](const void* data, int32_t bytes) {
    // The callback runs on the capture thread while the test reads the same variables, so both
    // sides take the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    const auto* p = static_cast<const int16_t*>(data);
    blocks.emplace_back(p, p + bytes / 2);
    thread = std::this_thread::get_id();
  };
  const AudioInput input = AudioOpenInput(settings);
  ASSERT_NE(input, 0u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(blocks.empty());  // nothing before the input is switched on
  }
  AudioSetInputState(input, true);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks.size() >= 3;
  }));
  AudioSetInputState(input, false);
  AudioCloseInput(input);
  // The source lives on this test's stack, so it is withdrawn before the test ends, and only after
  // the input that reads from it is closed.
  SetAudioCaptureSource(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_NE(thread, std::this_thread::get_id());
  for (size_t b = 0; b < 3; ++b) {
    ASSERT_EQ(blocks[b].size(), 512u);
    // The count runs on across blocks: sample 5 of block 2 must be 2 * 512 + 5 = 1029.
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(blocks[b][i], static_cast<int16_t>(b * 512 + i));
  }
  // Only mono 16-bit capture is offered.
  settings.format = kSampleStereo16;
  EXPECT_EQ(AudioOpenInput(settings), 0u);
  EXPECT_FALSE(AudioLastError().empty());
}

TEST(AudioOutputTest, TheDummyDeviceMixesOnItsOwnThread) {
  // The final 0 keeps a value that is already in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless a driver was chosen
  SetAudioOutputMode(AudioOutputMode::kDevice);
  WaveFormat format;
  auto driver = AudioOpenOutput(format);
  ASSERT_NE(driver, nullptr) << AudioLastError();
  // Nobody calls Render here, so the count can grow only if the device side pulls the mix by
  // itself.
  EXPECT_TRUE(Eventually([&] { return driver->RenderedFrames() > 0; }));
  WaveFormat mono = format;
  mono.channels = 1;
  EXPECT_EQ(AudioOpenOutput(mono), nullptr);
}

TEST(AudioOutputTest, MinimumBufferIsSixtyFourMilliseconds) {
  EXPECT_EQ(AudioMinimumSampleBufferSize(8000, kSampleMono16), 1024u);
  EXPECT_EQ(AudioMinimumSampleBufferSize(8000, kSampleMono8), 512u);
  // 64 ms at 22050 Hz are 1411.2 frames. Cut to 1411 whole frames of 4 bytes, that makes 5644,
  // whereas 8000 Hz gives exactly 512 frames.
  EXPECT_EQ(AudioMinimumSampleBufferSize(22050, kSampleStereo16), 5644u);
}

}  // namespace
}  // namespace kvz::platform
