// The briefing player: briefing.def read with its integer fields in hexadecimal (and refused
// whole when it is bad), the steps frame by frame (steps that finish at once, waits, the smooth
// camera move, the orbit, fades), the start and the stop with the final camera, and the slots
// drawn on the recording back end.
#include "mission/briefing_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "datakit/briefing_writer.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "render/font.h"
#include "render/renderer_fixture.h"
#include "sound/sound_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

using datakit::BriefCamera;
using datakit::BriefFade;
using datakit::BriefingLine;
using datakit::BriefText;
using datakit::BriefTextOff;
using datakit::BriefWait;
using test::ReadAt;

// Yaw expectations use a full turn in two places: a jump step wraps a negative yaw, and the
// orbit's facing angle comes out negative first and is lifted by one turn.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Calls are logged as text in the order they come, so a test compares one list and catches a
// missing call, an extra call and a wrong order alike.
class BriefingUi : public test::NullUi {
 public:
  void ShowPointer(bool show) override { calls.push_back(show ? "ShowPointer 1" : "ShowPointer 0"); }
  void SetInterfaceSuppressed(bool on) override { calls.push_back(on ? "Suppress 1" : "Suppress 0"); }
  // Answered without being logged, so the compared lists hold only the pointer, suppression and
  // turn timer calls.
  bool HasBottomBar() override { return true; }
  void TurnTimerUpdate() override { calls.push_back("TurnTimerUpdate"); }
  std::vector<std::string> calls;
};

// Same scheme as the interface double, but with a list of its own: order is checked among sound
// calls, not between sound and interface calls.
class BriefingSound : public test::NullSound {
 public:
  int PlaySampleFile(const char* name, const char* folder) override {
    // The folder goes first although it is the second parameter, so the entry reads like a path:
    // "Play data\briefings\sounds\talk.wav".
    calls.push_back(std::string("Play ") + folder + "\\" + name);
    return 0;
  }
  void StopSampleFiles() override { calls.push_back("StopSampleFiles"); }
  void SetDucking(bool down) override { calls.push_back(down ? "Ducking 1" : "Ducking 0"); }
  std::vector<std::string> calls;
};

// Steps as the file gives them: through the writer and the reader.
std::vector<BriefingCommand> Steps(const std::vector<BriefingLine>& lines) {
  std::vector<BriefingCommand> steps;
  // EXPECT rather than ASSERT, because the fatal macros of GoogleTest return without a value and
  // so do not compile in a function that returns one. After a failed parse the test goes on with
  // whatever is in steps.
  EXPECT_TRUE(ParseBriefing(datakit::BriefingText(lines), steps));
  return steps;
}

// The player, the frame state and the camera are globals that outlive a test, so the fixture
// resets them on both sides of each test. The doubles belong to the fixture and must be
// uninstalled before it is destroyed.
class BriefingTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer();
    InstallUi(&ui_);
    InstallSound(&sound_);
    ResetFrameState();
    ResetCamera();
  }
  void TearDown() override {
    // Stop comes first, while the doubles are still installed, because stopping a running briefing
    // calls the interface and the sound. It also moves the camera to its final place, so the frame
    // and camera resets have to follow it.
    GetBriefingPlayer().Stop();
    GetBriefingPlayer().Clear();
    InstallUi(nullptr);
    InstallSound(nullptr);
    ResetFrameState();
    ResetCamera();
    RendererTest::TearDown();
  }
  // Loads the steps and starts them; the first update only takes the time `start`.
  BriefingPlayer& Play(const std::vector<BriefingLine>& lines, float start = 0.0f) {
    BriefingPlayer& player = GetBriefingPlayer();
    // Some tests call Play twice on the one global player; without Clear the second set of steps
    // would be added behind the first.
    player.Clear();
    for (const BriefingCommand& step : Steps(lines)) player.AddCommand(step);
    player.Start();
    // Gives the player its first clock value, so later updates measure from `start`. With a start
    // of 2.0, an update at 2.016 is a frame of 0.016 s and not of 2 s.
    player.Update(start);
    return player;
  }
  // The camera as the briefing sees it.
  void Camera(float& x, float& height, float& z) const { GetFrameState().GetCameraTarget(x, z, height); }
  // The camera where a test wants it, with a pitch and yaw.
  void PlaceCamera(float x, float height, float z, float pitch, float yaw) {
    FrameState& frame = GetFrameState();
    // The frame state takes x, z, height while the helpers here take x, height, z, so the last two
    // change places. Swapping them by mistake would still compile, as all three are floats.
    frame.SetCameraTarget(x, z, height);
    frame.pitch = pitch;
    frame.yaw = yaw;
  }

  // Installed by address, so they are members and last through the whole test body and TearDown.
  BriefingUi ui_;
  BriefingSound sound_;
};

TEST(BriefingParseTest, IntegerFieldsAreHexadecimalAndFloatFieldsDecimal) {
  std::vector<BriefingCommand> steps;
  ASSERT_TRUE(ParseBriefing("resource {\n"
                            "  briefing_cmnd 0x2 40.5 0 -12 3 0.25 0x00ff8040 0x0 0x4 \"br_key\";\n"
                            "  briefing_cmnd 0x3 0 0 0 1.5 0 0x0 0x0 0x0 \"-\";\n"
                            "  briefing_cmnd 2 0 0 0 0 0 0 0 0 \"decimal type\";\n"
                            "}\n",
                            steps));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].type, kBriefText);
  EXPECT_EQ(steps[0].position[0], 40.5f);
  EXPECT_EQ(steps[0].position[2], -12.0f);
  EXPECT_EQ(steps[0].p4, 3.0f);
  EXPECT_EQ(steps[0].p5, 0.25f);
  EXPECT_EQ(steps[0].p6, 0x00ff8040);
  EXPECT_EQ(steps[0].p8, 4);
  EXPECT_EQ(steps[0].text, std::optional<std::string>("br_key"));
  EXPECT_EQ(steps[1].type, kBriefWait);
  EXPECT_EQ(steps[1].p4, 1.5f);
  EXPECT_FALSE(steps[1].text.has_value()) << "\"-\" is no text";
  // A type written in decimal is a float: its bits are no step type.
  const float two = 2.0f;
  int32_t bits = 0;
  // Copying the bytes gives the integer with the same bit pattern: 2.0f is 0x40000000, which is
  // 1073741824 as an int32_t and not 2.
  std::memcpy(&bits, &two, sizeof bits);
  EXPECT_EQ(steps[2].type, bits);
}

TEST(BriefingParseTest, BadFilesGiveNoSteps) {
  // A hexadecimal token in a float field supplies the raw bits of the float. That is how
  // 0x7fc00000 becomes a NaN and 0x7f800000 an infinity, and why the reader has to check the
  // values as well as the syntax.
  const char* const bad[] = {
      "resource { briefing_cmnd 0x2 0 0 0 0 0 0x0 0x0 0x0 \"a\"; ",               // unclosed
      "resource { briefing_cmnd 0x2 0 0 0 0 0 0x0 0x0 \"a\"; }",                  // a number short
      "resource { briefing_cmnd 0x2 0 0 0 0 0 0x0 0x0 0x0 \"a\"; } resource { }",  // two blocks
      "resource { briefing_cmnd 0x3 0 0 0 0x7fc00000 0 0x0 0x0 0x0 \"-\"; }",     // NaN wait
      "resource { briefing_cmnd 0x0 0x7f800000 0 0 0 0 0x0 0x0 0x0 \"-\"; }",     // infinite x
      "events { }",
      "",
  };
  for (const char* text : bad) {
    // Starts with one element, so the check for empty proves that a refused file clears the
    // caller's list and does not just leave it alone.
    std::vector<BriefingCommand> steps(1);
    EXPECT_FALSE(ParseBriefing(text, steps)) << text;
    EXPECT_TRUE(steps.empty()) << text;
  }
}

TEST_F(BriefingTest, AMissingFileLeavesNoStepsAndStartOnlyShowsThePointer) {
  BriefingPlayer& player = GetBriefingPlayer();
  // One step is added beforehand, so a count of 0 after the load shows that the old steps were
  // dropped when the file could not be found.
  for (const BriefingCommand& step : Steps({BriefWait(1.0f)})) player.AddCommand(step);
  LoadBriefing("data\\scenarios\\none\\none");
  EXPECT_EQ(player.StepCount(), 0);
  player.Start();
  EXPECT_FALSE(player.IsRunning());
  // With no steps Start still shows the pointer and lifts the suppression, so the player is not
  // left without an interface; the sound is not touched.
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"ShowPointer 1", "Suppress 0"}));
  EXPECT_TRUE(sound_.calls.empty());
}

// The first argument of BriefText is the slot and the last one picks the large font. The line of
// type 4 plays the sample file named in its text.
TEST_F(BriefingTest, StepsThatFinishAtOnceTakeEffectInTheFrameTheWaitBeforeThemEnds) {
  BriefingPlayer& player = Play({BriefWait(1.0f), BriefText(0, 10, 20, 0, 0x102030, "first"),
                                 BriefText(3, 10, 60, 0, 0x102030, "second", true), BriefFade(false, 2.0f),
                                 datakit::BriefingLine{4, 0, 0, 0, 0, 0, 0, 0, 0, "talk.wav"}, BriefWait(5.0f)});
  ASSERT_TRUE(player.IsRunning());
  player.Update(0.5f);
  player.Update(1.0f);
  // A wait compares the time counted up to the previous frame. At 1.1 that is 1.0, which does not
  // exceed 1.0; at 1.2 it is 1.1, so the wait ends one frame later than the clock alone suggests.
  player.Update(1.1f);  // 1.0 in the wait until this frame: not more than its time
  EXPECT_FALSE(player.TextSlot(0).active);
  EXPECT_FALSE(player.IsFading());
  player.Update(1.2f);
  // A single update ran steps 1 to 4, two texts, a fade and a sound, and came to rest on the
  // second wait, index 5 counted from zero.
  EXPECT_EQ(player.CurrentStep(), 5);
  EXPECT_TRUE(player.TextSlot(0).active);
  EXPECT_EQ(player.TextSlot(0).text, "first");
  EXPECT_FALSE(player.TextSlot(0).largeFont);
  EXPECT_TRUE(player.TextSlot(3).active);
  EXPECT_TRUE(player.TextSlot(3).largeFont);
  EXPECT_EQ(player.TextSlot(3).colour, 0x102030u);
  EXPECT_TRUE(player.IsFading());
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"Ducking 1", "Play data\\briefings\\sounds\\talk.wav"}));
}

TEST_F(BriefingTest, AZeroSecondWaitEndsOnTheNextFrame) {
  BriefingPlayer& player = Play({BriefWait(0.0f), BriefWait(10.0f)}, 2.0f);
  // The wait has counted nothing before this frame, and 0 is not more than 0. On the next frame it
  // has counted 0.016 s and ends.
  player.Update(2.016f);
  EXPECT_EQ(player.CurrentStep(), 0) << "its time in the step must exceed 0";
  player.Update(2.032f);
  EXPECT_EQ(player.CurrentStep(), 1);
}

TEST_F(BriefingTest, TheSmoothMoveFollowsTheEasedCurveAndEndsWhenItsTimeIsUp) {
  PlaceCamera(0.0f, 100.0f, 0.0f, 0.5f, 1.0f);
  // Pitch and yaw of the target equal those the camera already has, so only the position changes
  // during the four seconds.
  BriefingPlayer& player = Play({BriefCamera(100.0f, 50.0f, 200.0f, 0.5f, 1.0f, 4, true), BriefWait(10.0f)});
  player.Update(1.0f);  // the move's first frame: it starts from here at time 1
  float x = 0, height = 0, z = 0;
  for (const float t : {0.25f, 0.5f, 0.75f}) {
    player.Update(1.0f + 4.0f * t);
    // The curve equals 1 - (1 - t)^3: quick at first, slow at the end. At t = 0.25 it gives
    // 0.578125, so x is about 57.8, z about 115.6 and the height about 71.1; at t = 0.5 it is
    // already 0.875.
    Camera(x, height, z);
    // start + delta x (t^3 - 3 t^2 + 3 t)
    const float eased = t * t * t - 3.0f * t * t + 3.0f * t;
    EXPECT_NEAR(x, 100.0f * eased, 1e-3f) << t;
    EXPECT_NEAR(z, 200.0f * eased, 1e-3f) << t;
    EXPECT_NEAR(height, 100.0f - 50.0f * eased, 1e-3f) << t;
    EXPECT_EQ(player.CurrentStep(), 0);
    // During the move the flight record must carry the same position as the frame state. The x
    // values are compared exactly, since both have to come from one computation.
    const CameraFlight& flight = GetCameraState().flight;
    EXPECT_TRUE(flight.active);
    EXPECT_EQ(flight.x, x);
    EXPECT_EQ(flight.pitch, 0.5f);
  }
  // Exactly 4 s after the move began it counts as finished, and the step changes in this same
  // frame. A wait differs, as its time must be exceeded.
  player.Update(5.0f);
  EXPECT_EQ(player.CurrentStep(), 1);
  // The second argument is the distance to cover and not the target: from 3 with a delta of 2 the
  // move ends at 5.
  EXPECT_EQ(SmoothMoveValue(3.0f, 2.0f, 0.0f), 3.0f);
  EXPECT_EQ(SmoothMoveValue(3.0f, 2.0f, 1.0f), 5.0f);
}

TEST_F(BriefingTest, AJumpSetsTheCameraAndIsSeenReachedOnTheNextFrame) {
  BriefingPlayer& player = Play({BriefCamera(30.0f, 40.0f, 50.0f, 0.3f, -1.0f, 0, false), BriefWait(10.0f)});
  player.Update(0.1f);
  float x = 0, height = 0, z = 0;
  Camera(x, height, z);
  EXPECT_EQ(x, 30.0f);
  EXPECT_EQ(z, 50.0f);
  EXPECT_EQ(height, 40.0f);
  EXPECT_EQ(GetFrameState().pitch, 0.3f);
  // A yaw of -1 becomes about 5.283. Stop, by contrast, writes the final yaw as the step gives it.
  EXPECT_FLOAT_EQ(GetFrameState().yaw, kTwoPi - 1.0f) << "a negative yaw gets 2 pi added";
  // The frame that sets the camera does not yet test whether it has arrived, so even a jump holds
  // its step for one more frame.
  EXPECT_EQ(player.CurrentStep(), 0);
  player.Update(0.2f);
  EXPECT_EQ(player.CurrentStep(), 1);
}

TEST_F(BriefingTest, TheOrbitTurnsTheCameraRoundItsCentreAndFacesIt) {
  PlaceCamera(100.0f, 50.0f, 0.0f, 0.4f, 0.0f);
  // Type 1 starts an orbit round the given position, here the origin, and p4 is the speed along
  // the path. With the camera 100 away, 10 units a second make 0.1 radians a second.
  BriefingPlayer& player = Play({{1, 0, 0, 0, 10.0f, 0, 0, 0, 0, "-"}, BriefWait(10.0f)});
  player.Update(1.0f);
  EXPECT_TRUE(player.OrbitActive());
  float x = 0, height = 0, z = 0;
  Camera(x, height, z);
  // Angular speed 10 / 100; one second: x += d.z x 0.1 = 0, z -= d.x x 0.1 = 10.
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(z, -10.0f);
  // The first two terms give about -1.471; being negative, the angle gets a full turn added and
  // ends near 4.812.
  EXPECT_FLOAT_EQ(GetFrameState().yaw, std::atan2(10.0f, 100.0f) - kTwoPi / 4.0f + kTwoPi);
  EXPECT_FALSE(GetCameraState().flight.active);

  // Camera and centre now coincide. The angular speed is the speed divided by the radius, so a
  // radius of 0 has to be caught before the division.
  PlaceCamera(0.0f, 50.0f, 0.0f, 0.0f, 0.0f);
  BriefingPlayer& again = Play({{1, 0, 0, 0, 10.0f, 0, 0, 0, 0, "-"}, BriefCamera(0, 50, 0, 0, 0, 0, false),
                                BriefWait(10.0f)});
  CaptureLog();
  again.Update(1.0f);
  // Centred on the camera's own place there is no radius: switched off with a line.
  EXPECT_FALSE(again.OrbitActive());
  EXPECT_NE(Logged().find("orbit switched off"), std::string::npos);
}

TEST_F(BriefingTest, FadesGiveTheirColourAndStayAfterTheyComplete) {
  BriefingPlayer& player = Play({BriefFade(true, 2.0f), BriefWait(10.0f)});
  // White means the picture is shown unchanged, and it is also the value while no fade has begun.
  EXPECT_EQ(player.GetFadeColour(), 0xFFFFFFFFu) << "not fading";
  player.Update(1.0f);  // the fade in starts at 1
  player.Update(2.0f);
  EXPECT_EQ(player.GetFadeColour(), 0xFF7F7F7Fu);  // trunc(0.5 x 255)
  // 2.5 s have passed of a fade of 2 s, so the share is held at 1 and the colour does not run past
  // white. The fade still counts as active until the player stops or another replaces it.
  player.Update(3.5f);
  EXPECT_EQ(player.GetFadeColour(), 0xFFFFFFFFu);
  EXPECT_TRUE(player.IsFading());

  BriefingPlayer& out = Play({BriefFade(false, 4.0f), BriefWait(10.0f)});
  out.Update(1.0f);  // starts at 1
  out.Update(2.0f);
  EXPECT_EQ(out.GetFadeColour(), 0xFFBFBFBFu);  // trunc(0.75 x 255) = 191
  // After 5 s of a 4 s fade the share is held at 0. The picture stays black through the following
  // wait, and Stop is what brings it back to white.
  out.Update(6.0f);
  EXPECT_EQ(out.GetFadeColour(), 0xFF000000u);
  EXPECT_TRUE(out.IsFading());
  out.Stop();
  EXPECT_FALSE(out.IsFading());
  EXPECT_EQ(out.GetFadeColour(), 0xFFFFFFFFu);
}

TEST_F(BriefingTest, SkippingLeavesTheCameraAtTheLastCameraStepAndGivesTheInterfaceBack) {
  PlaceCamera(0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
  BriefingPlayer& player = Play({BriefCamera(10.0f, 20.0f, 30.0f, 0.1f, 0.2f, 0, false), BriefWait(10.0f),
                                 BriefCamera(500.0f, 60.0f, 700.0f, 0.7f, -0.5f, 8, true), BriefWait(1.0f)});
  // Runs only the first jump; the second camera step is never reached, so its values can come to
  // the camera only through Stop.
  player.Update(1.0f);
  float position[3] = {};
  float pitch = 0, yaw = 0;
  // The start camera is that of the first camera step and the final camera that of the last one,
  // looked up in the list wherever playback stands.
  ASSERT_TRUE(player.GetStartCamera(position, pitch, yaw));
  EXPECT_EQ(position[0], 10.0f);
  EXPECT_EQ(yaw, 0.2f);
  ASSERT_TRUE(player.GetFinalCamera(position, pitch, yaw));
  EXPECT_EQ(position[2], 700.0f);
  // Empties both lists, so the comparisons below cover the calls of Stop alone and not those of
  // Start.
  ui_.calls.clear();
  sound_.calls.clear();
  player.Stop();
  EXPECT_FALSE(player.IsRunning());
  float x = 0, height = 0, z = 0;
  Camera(x, height, z);
  EXPECT_EQ(x, 500.0f);
  EXPECT_EQ(height, 60.0f);
  EXPECT_EQ(z, 700.0f);
  EXPECT_EQ(GetFrameState().pitch, 0.7f);
  // Written as it stands in the step, without the full turn a jump would add to a negative yaw.
  EXPECT_EQ(GetFrameState().yaw, -0.5f);
  EXPECT_FALSE(GetCameraState().flight.active);
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"TurnTimerUpdate", "Suppress 0", "ShowPointer 1"}));
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"StopSampleFiles", "Ducking 0"}));

  // Stopped while not running, the camera stays.
  PlaceCamera(1.0f, 100.0f, 2.0f, 0.0f, 0.0f);
  player.Stop();
  Camera(x, height, z);
  EXPECT_EQ(x, 1.0f);
}

TEST_F(BriefingTest, TheEndOfTheStepsStopsTheBriefingAtTheFinalCamera) {
  BriefingPlayer& player = Play({BriefCamera(10.0f, 20.0f, 30.0f, 0.1f, 0.2f, 0, false), BriefWait(0.5f)});
  player.Update(0.1f);
  player.Update(0.2f);
  EXPECT_TRUE(player.IsRunning());
  // At 0.8 the wait has counted only up to the frame at 0.2, so it goes on. At 0.9 it has counted
  // up to 0.8, more than its 0.5 s, and the list ends.
  player.Update(0.8f);
  EXPECT_TRUE(player.IsRunning());
  player.Update(0.9f);
  EXPECT_FALSE(player.IsRunning());
  // Start plays the same steps again.
  player.Start();
  EXPECT_TRUE(player.IsRunning());
  EXPECT_EQ(player.CurrentStep(), 0);
}

TEST_F(BriefingTest, AStepOfUnknownTypeIsLoggedAndSkipped) {
  CaptureLog();
  BriefingPlayer& player = Play({{11, 0, 0, 0, 0, 0, 0, 0, 0, "-"}, BriefWait(10.0f)});
  // The unknown step takes no frame of its own: the same update passes over it and stands on the
  // wait behind it.
  player.Update(0.1f);
  EXPECT_EQ(player.CurrentStep(), 1);
  EXPECT_NE(Logged().find("unknown type 11 skipped"), std::string::npos);
}

TEST(BriefingAnchorTest, AnchorModesMeasureFromTheirCorner) {
  struct Case {
    int32_t mode, x, y;
  };
  // Offsets (10, 20), size (30, 40), screen 640 x 480.
  const Case cases[] = {{0, 10, 20},   {1, 630, 20},  {2, 600, 20},  {3, 630, 460}, {4, 600, 420},
                        {5, 10, 460},  {6, 10, 420},  {7, 10, 20},   {-1, 10, 20}};
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    BriefingPlayer::ComputeScreenAnchor(10, 20, c.mode, 30, 40, 640, 480, x, y);
    EXPECT_EQ(x, c.x) << c.mode;
    EXPECT_EQ(y, c.y) << c.mode;
  }
}

TEST_F(BriefingTest, ATextSlotIsABoxInItsColourUnderWhiteTextFadingWithTheSlot) {
  BriefingPlayer& player =
      Play({BriefText(2, 100, 50, 0, 0x123456, "Hold the line"), BriefWait(1.0f), BriefTextOff(2, 2.0f),
            BriefWait(10.0f)});
  ClearLog();
  player.Update(0.1f);
  auto draws = Log().Find("DrawPrimitive");
  ASSERT_GE(draws.size(), 2u) << "the box and its outline first, the text after them";
  // The expected box depends on the measured text, so the font and scale must be those of the slot
  // before the width and height are asked for.
  FontSelect(3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  const float w = FontTextWidth("Hold the line"), h = FontTextHeight("Hold the line");
  // Five fields of four bytes make 20, with the colour at byte 16 of a vertex.
  constexpr uint32_t kStride = 20;  // x, y, z, rhw, colour
  const gfx::Call* fill = draws[0];
  const gfx::Call* outline = draws[1];
  EXPECT_EQ(fill->args[0], gfx::kPtTriangleFan);
  EXPECT_EQ(fill->args[2], 4u);
  EXPECT_EQ(outline->args[0], gfx::kPtLineStrip);
  EXPECT_EQ(outline->args[2], 5u);
  // The box has a margin of 4 on every side and a shift of half a pixel, so it starts at 95.5,
  // 45.5 and is 8 larger than the text both ways. Vertex 2 of the fan is the opposite corner.
  EXPECT_EQ(ReadAt<float>(fill->data, 0), 100.0f - 4.0f - 0.5f);
  EXPECT_EQ(ReadAt<float>(fill->data, 4), 50.0f - 4.0f - 0.5f);
  EXPECT_EQ(ReadAt<float>(fill->data, 2 * kStride), 100.0f - 4.0f - 0.5f + w + 8.0f);
  EXPECT_EQ(ReadAt<float>(fill->data, 2 * kStride + 4), 50.0f - 4.0f - 0.5f + h + 8.0f);
  // Full alpha: the box at 255 x 128 / 255.
  EXPECT_EQ(ReadAt<uint32_t>(fill->data, 16), 0x80123456u);
  // The outline is the box colour with C0 set in each channel: 0x123456 turns into 0xD2F4D6 at the
  // same alpha.
  EXPECT_EQ(ReadAt<uint32_t>(outline->data, 16), 0x80123456u | 0xC0C0C0u);
  // The outline closes where it began.
  EXPECT_EQ(ReadAt<float>(outline->data, 4 * kStride), ReadAt<float>(outline->data, 0));

  // The text goes off at 2.1 with a fade of 2 s; that frame's second counts already: half is left.
  player.Update(1.1f);
  ClearLog();
  player.Update(2.1f);
  draws = Log().Find("DrawPrimitive");
  ASSERT_GE(draws.size(), 2u);
  const uint32_t alpha = 255u / 2u;  // trunc(1 x 255 / 2)
  // The box has about half the alpha of its text: 127 x 128 / 255 is 63 in whole numbers, or 0x3F.
  EXPECT_EQ(ReadAt<uint32_t>(draws[0]->data, 16), (alpha * 128u / 255u) << 24 | 0x123456u);
  EXPECT_EQ(FontTextState().colour >> 24, alpha) << "the text in white at the slot's alpha";
  // Another 1.1 s brings the fade to 2.1 s, over its 2 s, so the slot is released and the next
  // frame draws nothing.
  player.Update(3.2f);
  EXPECT_FALSE(player.TextSlot(2).active);
  ClearLog();
  player.Update(3.3f);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);
}

}  // namespace
}  // namespace kvz
