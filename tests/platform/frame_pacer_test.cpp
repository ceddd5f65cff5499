// The pacer of presents where the display does not wait, on its injectable clock: frames of a
// steady length show at the rate their length allows (never above 60 a second), and a late
// present neither sleeps nor makes the frames after it pay for its lateness.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/core.h"

namespace kvz::platform::gfx {
namespace {

// A simulated clock: each frame's work moves it on, the pacer's sleeps move it to their end.
class PacedFrames {
 public:
  PacedFrames() {
    pacer_.SetClock({[this] { return now_; }, [this](double until) {
                       sleeps_.push_back(until - now_);
                       if (until > now_) now_ = until;
                     }});
  }
  // One frame of `seconds` of work, then its present; returns when the present was done.
  double Frame(double seconds) {
    now_ += seconds;
    pacer_.Wait();
    return now_;
  }
  double now() const { return now_; }
  const std::vector<double>& sleeps() const { return sleeps_; }

 private:
  detail::FramePacer pacer_;
  double now_ = 100.0;
  std::vector<double> sleeps_;
};

TEST(FramePacer, FramesShowAsFastAsTheirWorkAllowsUpToSixtyASecond) {
  struct Case {
    double work;  // seconds of work per frame
    double fps;   // frames a second shown
  };
  for (const Case c : {Case{0.020, 50.0}, Case{0.010, 60.0}, Case{0.001, 60.0}, Case{1.0 / 60.0, 60.0},
                       Case{0.025, 40.0}, Case{0.040, 25.0}}) {
    PacedFrames frames;
    const double first = frames.Frame(c.work);
    constexpr int kFrames = 600;
    double last = first;
    for (int i = 0; i < kFrames; ++i) last = frames.Frame(c.work);
    EXPECT_NEAR(kFrames / (last - first), c.fps, 1e-6 * c.fps) << "frames of " << c.work << " s";
  }
}

TEST(FramePacer, ALatePresentDoesNotSleepAndTheNextDeadlineCountsFromIt) {
  PacedFrames frames;
  const double start = frames.Frame(0.0);  // the first present: nothing to wait for
  EXPECT_TRUE(frames.sleeps().empty());
  // On time: sleeps to its deadline, 1/60 s after the first.
  EXPECT_DOUBLE_EQ(frames.Frame(0.005), start + 1.0 / 60.0);
  ASSERT_EQ(frames.sleeps().size(), 1u);
  // A 50 ms hitch: no sleep.
  const double late = frames.Frame(0.050);
  EXPECT_DOUBLE_EQ(late, start + 1.0 / 60.0 + 0.050);
  EXPECT_EQ(frames.sleeps().size(), 1u);
  // The frame after it waits 1/60 s from the late present, not for a deadline long past nor
  // for a tick of a fixed grid.
  EXPECT_DOUBLE_EQ(frames.Frame(0.002), late + 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(frames.Frame(0.002), late + 2.0 / 60.0);
  // A new clock starts over: its first present does not wait.
  PacedFrames other;
  EXPECT_DOUBLE_EQ(other.Frame(0.001), 100.001);
  EXPECT_TRUE(other.sleeps().empty());
}

}  // namespace
}  // namespace kvz::platform::gfx
