// Camera effects: the .cfx reader, loading and refusing files, and the camera flights of wait
// and move steps with the camera put back afterwards.
#include "mission/camera_fx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "datakit/camera_fx_writer.h"
#include "mission/mission_fixture.h"
#include "support/fake_game_clock.h"

namespace kvz {
namespace {

using datakit::CameraFxBlock;

// Pairs a text holding a single block with the step it must give; the loop requires exactly one
// step per text.
struct ParseCase {
  const char* text;
  CameraFXStep want;
};

TEST(CameraFxParseTest, MoveAndWaitBlocksBecomeStepsWithTheirDefaults) {
  // Left untouched, so the first case compares an empty move block with the defaults of the struct
  // itself and not with numbers copied into the test.
  CameraFXStep fresh;
  CameraFXStep full;
  // Sets every compared field except kind and time: a move keeps the default kind, and a time
  // belongs to a wait.
  full.destination = kFxDestOrigin;
  full.speed = 3.0f;
  full.distanceFactor = 2.0f;
  full.distanceOffset = 1.5f;
  full.directionCode = kFxCodeBackSide;
  full.directionAngle = 0.5f;
  full.yawCode = kFxCodeZero;
  full.yawAngle = -1.0f;
  full.pitchFactor = 0.5f;
  full.pitchOffset = 0.25f;
  full.altitudeFactor = 4.0f;
  full.altitudeOffset = 8.0f;
  CameraFXStep wait;
  // Kind 1 marks a wait; its other fields stay at their defaults.
  wait.kind = 1;
  CameraFXStep waitTwo = wait;
  waitTwo.time = 2.0f;
  CameraFXStep target;
  target.destination = kFxDestTarget;
  target.directionCode = kFxCodeLeftSide;
  const ParseCase cases[] = {
      {"move { }", fresh},
      {"move { destination \"ORIGIN\"; speed 3; distance 2 1.5; direction \"BackSide\" 0.5; yaw \"zero\" -1;"
       " pitch 0.5 0.25; altitude 4 8; }",
       full},
      {"wait { }", wait},
      {"wait { time 2; }", waitTwo},
      // Words outside the lists keep what was there.
      {"move { destination \"target\"; destination \"nowhere\"; direction \"leftside\" 0; yaw \"sideways\" 0; }",
       target},
  };
  for (const ParseCase& c : cases) {
    std::vector<CameraFXStep> steps;
    std::string error;
    ASSERT_TRUE(ParseCameraEffect(c.text, steps, error)) << c.text << ": " << error;
    ASSERT_EQ(steps.size(), 1u) << c.text;
    const CameraFXStep& s = steps[0];
    const CameraFXStep& w = c.want;
    EXPECT_EQ(s.kind, w.kind) << c.text;
    EXPECT_EQ(s.destination, w.destination) << c.text;
    EXPECT_FLOAT_EQ(s.speed, w.speed) << c.text;
    EXPECT_FLOAT_EQ(s.distanceFactor, w.distanceFactor) << c.text;
    EXPECT_FLOAT_EQ(s.distanceOffset, w.distanceOffset) << c.text;
    EXPECT_EQ(s.directionCode, w.directionCode) << c.text;
    EXPECT_FLOAT_EQ(s.directionAngle, w.directionAngle) << c.text;
    EXPECT_EQ(s.yawCode, w.yawCode) << c.text;
    EXPECT_FLOAT_EQ(s.yawAngle, w.yawAngle) << c.text;
    EXPECT_FLOAT_EQ(s.pitchFactor, w.pitchFactor) << c.text;
    EXPECT_FLOAT_EQ(s.pitchOffset, w.pitchOffset) << c.text;
    EXPECT_FLOAT_EQ(s.altitudeFactor, w.altitudeFactor) << c.text;
    EXPECT_FLOAT_EQ(s.altitudeOffset, w.altitudeOffset) << c.text;
    EXPECT_FLOAT_EQ(s.time, w.time) << c.text;
  }
}

TEST(CameraFxParseTest, MalformedTextIsRefusedWithTheReadersError) {
  // In order: a word where a number belongs, a key that only a wait block takes, a block left
  // open, and an unknown block name.
  for (const char* text : {"move { speed \"fast\"; }", "move { time 2; }", "move {", "fly { }"}) {
    std::vector<CameraFXStep> steps;
    std::string error;
    EXPECT_FALSE(ParseCameraEffect(text, steps, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

class CameraFxTest : public test::MissionTest {
 protected:
  CameraFxTest() {
    GetFrameState().SetGround(nullptr);
    // The arguments are x, z, height, so z is 20 and the height 30. ExpectCameraSaved compares
    // with these same numbers, and the two places have to change together.
    GetFrameState().SetCameraTarget(10.0f, 20.0f, 30.0f);
    GetFrameState().yaw = 1.0f;
    GetFrameState().pitch = 0.5f;
    subject_.targetPosition[0] = 100.0f;
    subject_.targetPosition[2] = 50.0f;
    subject_.targetSize = 4.0f;
    subject_.targetHeight = 3.0f;
  }
  // Releases the loaded effects while the fixture's members still exist, also when a test ended
  // early on a failed ASSERT.
  ~CameraFxTest() override { fx_.FreeEffects(); }

  // Effects are files in data\camfx, while StartEffect is given the bare name and adds folder and
  // extension itself.
  void WriteEffect(const std::string& name, const std::vector<CameraFxBlock>& blocks) {
    Write("data\\camfx\\" + name + ".cfx", datakit::CameraFxText(blocks));
  }
  void ExpectCameraSaved() {
    float x = 0, z = 0, h = 0;
    GetFrameState().GetCameraTarget(x, z, h);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(z, 20.0f);
    EXPECT_FLOAT_EQ(h, 30.0f);
    EXPECT_FLOAT_EQ(GetFrameState().yaw, 1.0f);
    EXPECT_FLOAT_EQ(GetFrameState().pitch, 0.5f);
  }
  // One frame of 17 ms of real time.
  void Frame() {
    // The tick moves first and the frame clocks are updated from it before the effect runs; in
    // another order the effect would work with the length of the previous frame.
    test::FakeGameClock::Tick() += 17;
    GetFrameState().UpdateFrameClocks();
    fx_.Update();
  }

  // Declared before the effects object, so the clock is built first and destroyed last.
  test::FakeGameClock clock_;
  CameraFXClass fx_;
  CameraFxSubject subject_;
};

TEST_F(CameraFxTest, AWaitOfTwoSecondsHoldsTheCameraThenRestoresIt) {
  CameraFxBlock wait;
  wait.wait = true;
  wait.time = 2.0f;
  WriteEffect("hold", {wait});
  // The file was written as "hold", so the effect is found whatever the case of its name.
  ASSERT_EQ(fx_.StartEffect("HOLD", subject_), 0);
  EXPECT_TRUE(fx_.IsRunning());
  // Moves the camera off its saved place; without it the final check would pass even if nothing
  // was restored.
  GetFrameState().SetCameraTarget(0.0f, 0.0f, 50.0f);
  // A wait is measured in game time, set here directly: at 1.9 it still holds, at 2.1 its two
  // seconds are over.
  clock_.SetGameTime(1.9f);
  fx_.Update();
  EXPECT_TRUE(fx_.IsRunning());
  clock_.SetGameTime(2.1f);
  fx_.Update();
  EXPECT_FALSE(fx_.IsRunning());
  ExpectCameraSaved();
}

TEST_F(CameraFxTest, AFastMoveJumpsInOneFrameAndAnOriginMoveFliesBack) {
  CameraFxBlock jump;
  jump.destination = "target";
  // Fast enough to cover the whole way within one frame of 17 ms, so the position after a single
  // Frame is the destination itself.
  jump.speed = 100.0f;
  jump.direction = {{"zero", 0.0f}};
  jump.altitude = {{2.0f, 1.0f}};
  CameraFxBlock back;
  back.destination = "origin";
  back.speed = 100.0f;
  WriteEffect("jump", {jump, back});
  ASSERT_EQ(fx_.StartEffect("jump", subject_), 0);
  Frame();
  float x = 0, z = 0, h = 0;
  GetFrameState().GetCameraTarget(x, z, h);
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(z, 50.0f);
  EXPECT_FLOAT_EQ(h, 7.0f);  // 2 x height 3 + 1
  // Limited to ten frames, so an effect that never ends fails the next check instead of hanging
  // the test.
  for (int i = 0; i < 10 && fx_.IsRunning(); ++i) Frame();
  EXPECT_FALSE(fx_.IsRunning());
  ExpectCameraSaved();
}

TEST_F(CameraFxTest, StartingAgainRestoresTheCameraFirstAndSavesItAfresh) {
  CameraFxBlock jump;
  jump.destination = "target";
  jump.speed = 100.0f;
  WriteEffect("jump", {jump});
  ASSERT_EQ(fx_.StartEffect("jump", subject_), 0);
  Frame();
  // The camera now stands at the target. Had the second start saved it without restoring first,
  // StopEffect would bring back 100, 50 and not the original place.
  ASSERT_EQ(fx_.StartEffect("jump", subject_), 0);
  fx_.StopEffect();
  ExpectCameraSaved();
  // Both starts used one loaded copy of the effect.
  EXPECT_EQ(fx_.LoadedCount(), 1);
}

TEST_F(CameraFxTest, MissingMalformedAndEmptyEffectsAreLoggedAndNotStarted) {
  Write("data\\camfx\\broken.cfx", "move { speed \"x\"; }");
  Write("data\\camfx\\empty.cfx", "");
  // A file that is absent or malformed logs two errors, one from the preload and one from the
  // start. An empty file does load and is turned down only for having no steps.
  EXPECT_EQ(fx_.StartEffect("absent", subject_), -1);
  EXPECT_EQ(fx_.StartEffect("broken", subject_), -1);
  EXPECT_EQ(fx_.StartEffect("empty", subject_), -1);
  // A name that leads out of the effects folder gets the same -1.
  EXPECT_EQ(fx_.StartEffect("..\\x", subject_), -1);
  EXPECT_FALSE(fx_.IsRunning());
  const std::string log = Logged();
  EXPECT_NE(log.find("CameraFXClass::PreloadEffect: error in file absent:"), std::string::npos) << log;
  EXPECT_NE(log.find("CameraFXClass::PreloadEffect: error in file broken:"), std::string::npos) << log;
  EXPECT_NE(log.find("CameraFXClass::StartEffect: failed to open camera effect: absent\n"), std::string::npos);
  EXPECT_NE(log.find("CameraFXClass::StartEffect: camera effect empty has no steps\n"), std::string::npos);
  ExpectCameraSaved();
}

TEST_F(CameraFxTest, PreloadingTwiceLoadsOnceAndTheOptionOffStartsNothing) {
  CameraFxBlock wait;
  wait.wait = true;
  WriteEffect("w", {wait});
  EXPECT_NE(fx_.PreloadEffect("w"), nullptr);
  // Null here means that the effect was already loaded, under a name differing only in case;
  // callers cannot read it as a failure.
  EXPECT_EQ(fx_.PreloadEffect("W"), nullptr);
  EXPECT_EQ(fx_.LoadedCount(), 1);
  GetGameOptions().cameraEffects = false;
  // With the option off the start still returns 0, so only IsRunning tells whether an effect is
  // playing.
  EXPECT_EQ(fx_.StartEffect("w", subject_), 0);
  EXPECT_FALSE(fx_.IsRunning());
  // The options are global, so the switch is put back.
  GetGameOptions().cameraEffects = true;
  fx_.FreeEffects();
  EXPECT_EQ(fx_.LoadedCount(), 0);
}

}  // namespace
}  // namespace kvz
