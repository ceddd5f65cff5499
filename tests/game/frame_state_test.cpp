// Frame clocks on a fake tick counter, the hold timers, the key table and the camera point over
// a fake ground.
#include "game/frame_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/sys.h"
#include "render/env_light.h"

namespace kvz {
namespace {

// A ground with a movable area, a base height, one raised point and one object column.
class FakeGround : public CameraGroundQuery {
 public:
  float x0 = -1000, x1 = 1000, z0 = -2000, z1 = 2000;
  float base = 40.0f;
  float peakX = 1e9f, peakZ = 1e9f, peakHeight = 0.0f;  // surface height at exactly that point
  float objectHeight = 0.0f;                            // objects under every point
  mutable int surfaceCalls = 0;

  void GetWorldBounds(float& a, float& b, float& c, float& d) const override {
    a = x0;
    b = x1;
    c = z0;
    d = z1;
  }
  float GetSurfaceHeight(float x, float z) const override {
    ++surfaceCalls;
    return Height(x, z);
  }
  float GetHeightWithObjects(float x, float z) const override { return std::max(Height(x, z), objectHeight); }

 private:
  float Height(float x, float z) const { return (x == peakX && z == peakZ) ? peakHeight : base; }
};

class FrameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFrameState();
    platform::SetTickCountSource([this] { return tick_; });
  }
  void TearDown() override {
    platform::SetTickCountSource(nullptr);
    ResetFrameState();
  }
  void Advance(uint32_t ms) { tick_ += ms; }
  // One tick's clock step after `ms` milliseconds.
  void Frame(uint32_t ms) {
    Advance(ms);
    fs_.UpdateFrameClocks();
  }

  uint32_t tick_ = 5000;
  FrameState& fs_ = GetFrameState();
};

TEST_F(FrameStateTest, RealClockCountsFromItsStart) {
  StartRealClock(2.0f);
  EXPECT_EQ(fs_.RealTime(), 2.0f);
  Advance(1500);
  EXPECT_FLOAT_EQ(ReadRealClock(), 3.5f);
  // The frame's value changes only with the tick's clock step.
  EXPECT_EQ(fs_.RealTime(), 2.0f);
  fs_.UpdateFrameClocks();
  EXPECT_FLOAT_EQ(fs_.RealTime(), 3.5f);
}

// A counter that ticks between two readings (a slow machine, a sanitizer build): a started clock
// still reads its base in the frame, for the game clock's time-of-day start too.
TEST_F(FrameStateTest, AStartedClockReadsItsBaseEvenWhenTheCounterTicksDuringTheStart) {
  platform::SetTickCountSource([this] { return tick_++; });
  StartRealClock(2.0f);
  EXPECT_EQ(fs_.RealTime(), 2.0f);
  StartGameClock(7.5f);
  EXPECT_EQ(fs_.GameTime(), 7.5f);
  fs_.SetTimeOfDayFromLight(false);
  StartGameClock(0.0f);
  EXPECT_EQ(fs_.GameTime(), 0.0f);
}

TEST_F(FrameStateTest, TickCounterWrapIsHandled) {
  tick_ = 0xFFFFFF00u;
  StartRealClock(10.0f);
  StartGameClock(20.0f);
  Advance(0x200);  // wraps to 0x100
  ASSERT_LT(tick_, 0x1000u);
  EXPECT_FLOAT_EQ(ReadRealClock(), 10.512f);
  EXPECT_FLOAT_EQ(ReadGameClock(), 20.512f);
}

TEST_F(FrameStateTest, PauseFreezesTheGameClockWithoutAJumpAtResume) {
  StartGameClock(10.0f);
  Advance(1000);
  fs_.UpdateFrameClocks();
  EXPECT_FLOAT_EQ(fs_.GameTime(), 11.0f);
  // The pause comes from a key handled 0.3 s after that frame: the clock stands at the frame's
  // time, the time the world ran to, not at the key's (a save under the menu writes it beside
  // entities of that frame).
  Advance(300);
  EXPECT_FLOAT_EQ(ReadGameClock(), 11.3f);
  SetGameSpeed(0.0f);
  float paused = ReadGameClock();
  EXPECT_FLOAT_EQ(paused, 11.0f);
  fs_.UpdateFrameClocks();
  EXPECT_EQ(fs_.GameTime(), paused);
  // Paused again: it stays where it stands.
  Advance(700);
  SetGameSpeed(0.0f);
  EXPECT_EQ(ReadGameClock(), paused);
  Advance(5000);
  EXPECT_EQ(ReadGameClock(), paused);
  SetGameSpeed(1.0f);
  EXPECT_EQ(ReadGameClock(), paused);
  Advance(500);
  EXPECT_FLOAT_EQ(ReadGameClock(), 11.5f);
  // Other speeds scale the time after the change only.
  SetGameSpeed(2.0f);
  Advance(1000);
  EXPECT_FLOAT_EQ(ReadGameClock(), 13.5f);
  EXPECT_EQ(fs_.GetGameSpeed(), 2.0f);
}

TEST_F(FrameStateTest, ALoadStoppingItsClockAtOnceStandsAtTheLoadedTime) {
  // A load starts the clock at the saved time and stops it at once: it stands at that time.
  StartGameClock(30.0f);
  Advance(40);
  SetGameSpeed(0.0f);
  EXPECT_EQ(ReadGameClock(), 30.0f);
  // Run on and read by a frame, then started again earlier (the next load): its pause stands at
  // that load's time, not at the older frame's later one.
  SetGameSpeed(1.0f);
  Advance(1000);
  fs_.UpdateFrameClocks();
  EXPECT_FLOAT_EQ(fs_.GameTime(), 31.0f);
  StartGameClock(5.0f);
  Advance(250);
  SetGameSpeed(0.0f);
  EXPECT_EQ(ReadGameClock(), 5.0f);
}

TEST_F(FrameStateTest, GameClockStartsAtTheTimeOfDayOffsetUnlessGivenATime) {
  // Without a day/night light the offset is 0.
  StartGameClock(0.0f);
  EXPECT_EQ(fs_.GameTime(), 0.0f);
  const float savedOffset = GetEnvironmentLight().dayOffset;
  GetEnvironmentLight().dayOffset = 300.0f;
  StartGameClock(0.0f);
  EXPECT_EQ(fs_.GameTime(), 0.0f);  // not before a mission's light is read
  fs_.SetTimeOfDayFromLight(true);
  struct Case {
    float start, expected;
  };
  for (Case c : {Case{0.0f, 300.0f}, Case{-5.0f, 300.0f}, Case{0.5f, 0.5f}}) {
    StartGameClock(c.start);
    EXPECT_EQ(fs_.GameTime(), c.expected) << c.start;
    EXPECT_EQ(fs_.GetGameSpeed(), 1.0f);
  }
  GetEnvironmentLight().dayOffset = savedOffset;
}

TEST_F(FrameStateTest, FrameStepsComeFromThePreviousFrame) {
  StartRealClock(0.0f);
  StartGameClock(1.0f);
  Frame(100);
  EXPECT_FLOAT_EQ(fs_.RealStep(), 0.1f);
  SetGameSpeed(0.0f);
  Frame(250);
  EXPECT_FLOAT_EQ(fs_.RealStep(), 0.25f);
  EXPECT_EQ(fs_.GameStep(), 0.0f);  // paused: real time runs on, game time stands
  SetGameSpeed(1.0f);
  Frame(50);
  EXPECT_NEAR(fs_.GameStep(), 0.05f, 1e-5f);  // a difference of two float times
}

TEST_F(FrameStateTest, MissionLoadRestartsTheRealStep) {
  StartRealClock(0.0f);
  Frame(16);
  Advance(30000);  // a long load between two frames
  fs_.ResetForMission();
  Frame(20);
  EXPECT_NEAR(fs_.RealStep(), 0.02f, 1e-5f);
}

TEST_F(FrameStateTest, FramesPerSecondIsMeasuredOnlyAfterMoreThanFourSeconds) {
  StartRealClock(0.0f);
  fs_.ResetForMission();  // window start at real time 0
  for (int i = 0; i < 4; ++i) Frame(1000);
  EXPECT_EQ(fs_.RealTime(), 4.0f);
  EXPECT_EQ(GetFramesPerSecond(), 0.0f);  // exactly 4.0 s does not measure
  Frame(500);
  EXPECT_FLOAT_EQ(GetFramesPerSecond(), 5.0f / 4.5f);  // the count includes this frame
  // The next window starts at 4.5 s with a fresh count.
  for (int i = 0; i < 8; ++i) Frame(500);
  EXPECT_FLOAT_EQ(GetFramesPerSecond(), 5.0f / 4.5f);
  Frame(500);
  EXPECT_FLOAT_EQ(GetFramesPerSecond(), 9.0f / 4.5f);
}

TEST_F(FrameStateTest, HoldTimersAnswerOnlyForHeldSlotsInRange) {
  StartRealClock(0.0f);
  fs_.SetMouseButton(0, true);
  Frame(230);
  struct Case {
    int slot;
    float seconds;
    bool expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Case c : {Case{0, 0.24f, false}, Case{0, 0.2f, true}, Case{0, 0.0f, true}, Case{0, nan, false},
                 Case{1, 0.0f, false}, Case{16, 0.0f, false}, Case{-1, 0.0f, false}}) {
    EXPECT_EQ(fs_.TimerElapsed(c.slot, c.seconds), c.expected) << c.slot << " " << c.seconds;
  }
  fs_.SetMouseButton(0, false);
  EXPECT_FALSE(fs_.TimerElapsed(0, 0.0f));
  EXPECT_FLOAT_EQ(fs_.MouseTimer(0).stamp, 0.23f);
  fs_.SetMouseButton(16, true);  // ignored
}

// A press is handled between two frames, after the frame's clock was read: its hold counts from
// the press itself, so a slow frame before it does not turn a quick click into a held button (the
// drag box starts after 0.4 s held), while a button held that long still counts as held.
TEST_F(FrameStateTest, AHoldCountsFromThePressNotFromTheSlowFrameBeforeIt) {
  StartRealClock(0.0f);
  Frame(20);
  Advance(450);  // the frame's own work: half a second of a software driver
  fs_.SetMouseButton(0, true);
  EXPECT_TRUE(fs_.TimerElapsed(0, 0.0f));  // held, though stamped after the frame's clock
  Frame(30);
  EXPECT_FALSE(fs_.TimerElapsed(0, 0.4f));
  Frame(400);
  EXPECT_TRUE(fs_.TimerElapsed(0, 0.4f));
}

TEST_F(FrameStateTest, KeyTableByScanCode) {
  for (int code : {1, 157, 184, 200, 255}) {
    fs_.SetKey(code, true);
    EXPECT_TRUE(fs_.IsKeyDown(code));
    fs_.SetKey(code, false);
    EXPECT_FALSE(fs_.IsKeyDown(code));
  }
  fs_.SetKey(256, true);
  fs_.SetKey(-1, true);
  EXPECT_FALSE(fs_.IsKeyDown(256));
  EXPECT_FALSE(fs_.IsKeyDown(-1));
}

TEST_F(FrameStateTest, CameraHeightRequestsAreClamped) {
  FakeGround ground;
  ground.base = 0.0f;  // sea-level ground keeps the height above ground exact
  fs_.SetGround(&ground);
  struct Case {
    float requested, stored;
  };
  fs_.SetCameraTarget(0, 0, 50.0f);
  for (Case c : {Case{0.5f, 1.44f}, Case{1000.0f, 444.0f}, Case{-1.0f, 444.0f}, Case{0.0f, 444.0f},
                 Case{72.0f, 72.0f}, Case{-1.0f, 72.0f}}) {
    fs_.SetCameraHeight(c.requested);
    EXPECT_EQ(fs_.GetCameraHeight(), c.stored) << c.requested;
    EXPECT_EQ(fs_.CameraY(), c.stored) << c.requested;
  }
}

TEST_F(FrameStateTest, CameraIsPulledBackIntoTheMovableArea) {
  FakeGround ground;
  fs_.SetGround(&ground);
  struct Case {
    float x, z, ex, ez;
  };
  for (Case c : {Case{5000, 0, 1000, 0}, Case{-5000, -9000, -1000, -2000}, Case{10, 3000, 10, 2000},
                 Case{999, -1999, 999, -1999}}) {
    fs_.SetCameraTarget(c.x, c.z, 30.0f);
    float x, z, h;
    fs_.GetCameraTarget(x, z, h);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(z, c.ez);
    EXPECT_EQ(fs_.CameraX(), c.ex);
    EXPECT_EQ(fs_.CameraZ(), c.ez);
    EXPECT_FLOAT_EQ(h, 30.0f);
  }
}

TEST_F(FrameStateTest, EyeFollowsTheAveragedTerrainButNeverSinksBelowTheGround) {
  FakeGround ground;
  fs_.SetGround(&ground);
  // A peak 50 units north of the camera lifts the average.
  ground.peakX = 100.0f;
  ground.peakZ = 250.0f;
  ground.peakHeight = 340.0f;
  fs_.SetCameraTarget(100.0f, 200.0f, 20.0f);
  float u = (2.0f * 40.0f + (40.0f + 340.0f + 40.0f + 40.0f)) * 0.16666667f;
  EXPECT_GT(u, 40.0f);
  EXPECT_FLOAT_EQ(fs_.CameraY(), u + 20.0f);
  EXPECT_NEAR(fs_.GetCameraHeight(), 20.0f, 1e-4f);
  EXPECT_EQ(ground.surfaceCalls, 5);  // the point and its four neighbours

  // A pinnacle right under the camera: the average would lie below it, so the base is the
  // height under the eye.
  ground.peakZ = 200.0f;
  fs_.SetCameraTarget(100.0f, 200.0f, 20.0f);
  EXPECT_EQ(fs_.CameraY(), 340.0f + 20.0f);
  EXPECT_EQ(fs_.GetCameraHeight(), 20.0f);
}

TEST_F(FrameStateTest, ObjectsTallerThanTheEyePushItUp) {
  FakeGround ground;
  fs_.SetGround(&ground);
  ground.objectHeight = 100.0f;  // a building under the camera
  fs_.SetCameraTarget(0, 0, 20.0f);
  EXPECT_EQ(fs_.CameraY(), 100.0f);
  EXPECT_FLOAT_EQ(fs_.GetCameraHeight(), 60.0f);  // height above ground grows accordingly
  ground.objectHeight = 50.0f;                    // lower than the eye: no effect
  fs_.SetCameraTarget(0, 0, 20.0f);
  EXPECT_FLOAT_EQ(fs_.CameraY(), 60.0f);
}

TEST_F(FrameStateTest, WithoutAGridTheCameraIsNeitherClampedNorLifted) {
  fs_.SetCameraTarget(1.0e6f, -3.0e5f, 25.0f);
  EXPECT_EQ(fs_.CameraX(), 1.0e6f);
  EXPECT_EQ(fs_.CameraZ(), -3.0e5f);
  EXPECT_EQ(fs_.CameraY(), 25.0f);
  EXPECT_EQ(fs_.GetCameraHeight(), 25.0f);
  CameraRecord r{1, 90, 3, 0.5f, 0.25f};
  fs_.RestoreCamera(r);
  EXPECT_EQ(fs_.GetCameraHeight(), 90.0f);
}

TEST_F(FrameStateTest, SavedCameraComesBackExactly) {
  FakeGround ground;
  fs_.SetGround(&ground);
  fs_.SetCameraTarget(10, 20, 30);
  fs_.yaw = 1.25f;
  fs_.pitch = 0.5f;
  CameraRecord saved = fs_.SaveCamera();
  EXPECT_EQ(saved.x, 10.0f);
  EXPECT_EQ(saved.z, 20.0f);
  EXPECT_FLOAT_EQ(saved.y, 70.0f);
  fs_.SetCameraTarget(-500, -500, 200);
  fs_.yaw = 0;
  fs_.pitch = 0;
  // Restoring clamps nothing, even a point outside the area and below the surface.
  CameraRecord outside{5000, 10, -9000, 2.0f, -0.5f};
  fs_.RestoreCamera(outside);
  EXPECT_EQ(fs_.CameraX(), 5000.0f);
  EXPECT_EQ(fs_.CameraZ(), -9000.0f);
  EXPECT_EQ(fs_.CameraY(), 10.0f);
  EXPECT_EQ(fs_.GetCameraHeight(), 10.0f - 40.0f);
  fs_.RestoreCamera(saved);
  EXPECT_EQ(fs_.SaveCamera().x, saved.x);
  EXPECT_EQ(fs_.SaveCamera().y, saved.y);
  EXPECT_EQ(fs_.yaw, 1.25f);
  EXPECT_EQ(fs_.pitch, 0.5f);
  EXPECT_FLOAT_EQ(fs_.GetCameraHeight(), 30.0f);
}

TEST_F(FrameStateTest, CameraRecordIsFiveLittleEndianFloats) {
  CameraRecord r{1.0f, -2.0f, 0.5f, 3.25f, -0.0f};
  uint8_t bytes[CameraRecord::kSize];
  r.Write(bytes);
  const uint8_t expected[20] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00,
                                0x00, 0x3F, 0x00, 0x00, 0x50, 0x40, 0x00, 0x00, 0x00, 0x80};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
  CameraRecord back = CameraRecord::Read(bytes);
  EXPECT_EQ(back.x, r.x);
  EXPECT_EQ(back.y, r.y);
  EXPECT_EQ(back.z, r.z);
  EXPECT_EQ(back.yaw, r.yaw);
  EXPECT_TRUE(std::signbit(back.pitch));
}

TEST_F(FrameStateTest, MissionLoadPlacesTheCameraAtTheOriginInsideTheArea) {
  FakeGround ground;
  ground.x0 = 4096;  // the map lies away from the world's origin
  ground.x1 = 8192;
  ground.z0 = -8192;
  ground.z1 = -4096;
  fs_.SetGround(&ground);
  fs_.yaw = 2;
  fs_.pitch = 1;
  fs_.screenshotRequest = true;
  fs_.cameraSpeedScale = 3;
  fs_.ResetForMission();
  EXPECT_EQ(fs_.CameraX(), 4096.0f);
  EXPECT_EQ(fs_.CameraZ(), -4096.0f);
  EXPECT_FLOAT_EQ(fs_.GetCameraHeight(), 100.0f);
  EXPECT_EQ(fs_.yaw, 0.0f);
  EXPECT_EQ(fs_.pitch, 0.0f);
  EXPECT_FALSE(fs_.screenshotRequest);
  EXPECT_EQ(fs_.cameraSpeedScale, 1.0f);
  EXPECT_EQ(GetFramesPerSecond(), 0.0f);
}

TEST_F(FrameStateTest, ResetRestoresTheStartUpState) {
  fs_.quit = true;
  fs_.SetKey(30, true);
  StartGameClock(5.0f);
  ResetFrameState();
  EXPECT_FALSE(fs_.quit);
  EXPECT_FALSE(fs_.IsKeyDown(30));
  EXPECT_EQ(fs_.GetGameSpeed(), 0.0f);
  EXPECT_EQ(fs_.Ground(), nullptr);
}

}  // namespace
}  // namespace kvz
