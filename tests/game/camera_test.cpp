// The mission camera: glides and their ends, the field of view, the close-up move, the drag box's
// start, edge scrolling with its coasting, the keys, and the follow mode.
#include "game/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/mission_control_fixture.h"

namespace kvz::test {
namespace {

constexpr int kKeyUp = 200;
constexpr int kKeyLeftCtrl = 29;

// The frame and camera states are global objects, so the tests set and read them directly. The
// starting yaw and pitch are the 0.1 and 0.5 in the sums below.
class CameraTest : public MissionControlTest {
 protected:
  CameraTest() {
    GetFrameState().yaw = 0.1f;
    GetFrameState().pitch = 0.5f;
  }
  static CameraState& Camera() { return GetCameraState(); }
  static FrameState& Frame() { return GetFrameState(); }
};

TEST_F(CameraTest, AYawGlideFromPointOneToSixPointTwoTurnsThroughZero) {
  FrameState& frame = Frame();
  Camera().flight = {true, false, frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ(), 6.2f, frame.pitch};
  int frames = 0;
  while (Camera().flight.active && frames < 500) {
    UpdateCamera(0.05f);
    ++frames;
    // The short way is 0.1 down to 0 and on from 2 pi to 6.2, about 0.18 in all. A yaw between the
    // two limits would mean the camera took the long way round.
    EXPECT_TRUE(frame.yaw <= 0.1f + 1e-5f || frame.yaw >= 6.2f - 1e-3f) << frame.yaw << " after " << frames;
  }
  EXPECT_FALSE(Camera().flight.active);
  EXPECT_NEAR(std::fmod(frame.yaw, 2.0f * kCameraPi), 6.2f, 0.02f);
}

TEST_F(CameraTest, AHeightGlideArrivesInOneFrameOnceTheFractionExceedsOne) {
  Camera().zoomTarget.height = 20.0f;
  UpdateCamera(0.05f);  // m = 0.32: a third of the way
  EXPECT_FLOAT_EQ(Frame().GetCameraHeight(), 100.0f - 80.0f * 0.32f);
  // Back to the start with the target still set. 0.2 s gives a fraction of 1.28, which has to be
  // held at 1: unclamped, the camera would overshoot to 100 - 102.4 = -2.4.
  Frame().SetCameraHeight(100.0f);
  UpdateCamera(0.2f);  // m = 1.28
  EXPECT_FLOAT_EQ(Frame().GetCameraHeight(), 20.0f);
  UpdateCamera(0.2f);
  EXPECT_EQ(Camera().zoomTarget.height, -1.0f);
}

TEST_F(CameraTest, ThePitchGlideTakesTheShortWayAndEndsAtItsTarget) {
  Camera().zoomTarget.pitchActive = true;
  Camera().zoomTarget.pitch = 1.1f;
  UpdateCamera(0.1f);  // r = 0.29
  EXPECT_FLOAT_EQ(Frame().pitch, 0.5f + 0.6f * 0.29f);
  // Each frame covers 0.29 of what is left, so the steps shrink and the glide needs an end of its
  // own, which leaves the pitch on the target.
  for (int i = 0; i < 200 && Camera().zoomTarget.pitchActive; ++i) UpdateCamera(0.1f);
  EXPECT_FALSE(Camera().zoomTarget.pitchActive);
  EXPECT_FLOAT_EQ(Frame().pitch, 1.1f);
}

TEST_F(CameraTest, TheFieldOfViewNarrowsToAQuarterAndWidensBack) {
  Camera().viewZoom.state = 1;
  UpdateCamera(0.1f);
  EXPECT_FLOAT_EQ(Camera().viewZoom.fieldOfView, kCameraPi / 2.0f - 0.44f);
  UpdateCamera(0.1f);
  UpdateCamera(0.1f);
  // The whole way is 3/8 pi, about 1.18, and a frame takes 0.44, so the third step would pass pi /
  // 8 and is cut short there.
  EXPECT_EQ(Camera().viewZoom.state, 2);
  EXPECT_FLOAT_EQ(Camera().viewZoom.fieldOfView, kCameraPi / 8.0f);
  UpdateCamera(0.1f);
  EXPECT_EQ(Camera().viewZoom.state, 2);  // narrowed holds
  // State 5 widens the view again and ends in 0. Two frames cover the 1.18 that took three on the
  // way in.
  Camera().viewZoom.state = 5;
  UpdateCamera(0.1f);
  UpdateCamera(0.1f);
  EXPECT_EQ(Camera().viewZoom.state, 0);
  EXPECT_FLOAT_EQ(Camera().viewZoom.fieldOfView, kCameraPi / 2.0f);
}

TEST_F(CameraTest, TheCloseUpMoveEasesAlongItsWayAndReturnsToTheSavedCamera) {
  CloseUpView& v = Camera().closeUp;
  v.state = 1;
  v.start[0] = 0.0f, v.start[1] = 140.0f, v.start[2] = 0.0f;
  v.end[0] = 100.0f, v.end[1] = 50.0f, v.end[2] = 0.0f;
  v.startTime = 0.0f;
  v.endTime = 2.0f;
  v.savedPoint[0] = -20.0f, v.savedPoint[1] = 90.0f, v.savedPoint[2] = 10.0f;
  v.savedPitch = 0.7f;
  v.savedYaw = 1.0f;
  At(1.0f);
  UpdateCamera(0.05f);
  // Halfway in time is sin(pi / 4) = 0.707 of the way, by the clock and not by the frame time: x
  // is about 70.7 and y 140 - 63.6 = 76.4.
  EXPECT_NEAR(Frame().CameraX(), 100.0f * std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(Frame().CameraY(), 140.0f - 90.0f * std::sqrt(0.5f), 1e-3f);
  EXPECT_TRUE(Frame().overrideRotationActive);
  At(2.5f);
  UpdateCamera(0.05f);
  EXPECT_FLOAT_EQ(Frame().CameraX(), 100.0f);
  EXPECT_FLOAT_EQ(Frame().CameraY(), 50.0f);
  EXPECT_EQ(v.state, 1);  // the view holds in the unit
  // State 2 ends the close-up: the next frame puts the saved camera back at once, without a glide.
  v.state = 2;
  UpdateCamera(0.05f);
  EXPECT_EQ(v.state, 0);
  EXPECT_FLOAT_EQ(Frame().CameraX(), -20.0f);
  EXPECT_FLOAT_EQ(Frame().CameraY(), 90.0f);
  EXPECT_FLOAT_EQ(Frame().pitch, 0.7f);
  EXPECT_FALSE(Frame().overrideRotationActive);
}

TEST_F(CameraTest, ReleasingTheButtonWithinPointFourSecondsStartsNoBox) {
  Entity* tank = Spawn("tank", 0, 0, 0);
  SelectOnly(tank);
  GetDragBox().leftDownOnGround = true;
  At(1.0f);
  Frame().SetMouseButton(0, true);
  At(1.39f);
  UpdateCamera(0.05f);
  EXPECT_FALSE(GetDragBox().active);
  Frame().SetMouseButton(0, false);
  At(1.6f);
  // 0.6 s have passed since the press, but the button is up, so the time alone must not start a
  // box.
  UpdateCamera(0.05f);
  EXPECT_FALSE(GetDragBox().active);
  EXPECT_EQ(GetGameState().selectionHead, tank);
  EXPECT_FALSE(Called("DeselectAll"));
}

TEST_F(CameraTest, ABoxStartsAfterPointFourSecondsAndCtrlKeepsTheSelection) {
  Entity* tank = Spawn("tank", 0, 0, 0);
  for (bool ctrl : {true, false}) {
    SCOPED_TRACE(ctrl);
    // The drag box is shared by both rounds, so it is reset first; the second round also uses
    // later times to keep the clock running forwards.
    ResetMouseDrag();
    SelectOnly(tank);
    Frame().SetKey(kKeyLeftCtrl, ctrl);
    GetDragBox().leftDownOnGround = true;
    At(ctrl ? 1.0f : 3.0f);
    Frame().SetMouseButton(0, true);
    At(ctrl ? 1.45f : 3.45f);
    UpdateCamera(0.05f);
    EXPECT_TRUE(GetDragBox().active);
    EXPECT_FLOAT_EQ(GetDragBox().moving[0], 0.5f);  // the pointer at (400, 300) of 800 x 600
    EXPECT_EQ(GetGameState().selectionHead, ctrl ? tank : nullptr);
    Frame().SetMouseButton(0, false);
  }
}

TEST_F(CameraTest, TheCameraMovesAtFullSpeedWhileTheGameIsPaused) {
  SetGameSpeed(0.0f);
  Frame().yaw = 0.0f;
  Frame().SetKey(kKeyUp, true);
  const float gameTime = Frame().GameTime();
  At(0.1f);
  UpdateCamera(0.1f);
  // The first frame of a key moves at the ramp's start: 0.2 x 20 x k 10 x s 0.1.
  EXPECT_FLOAT_EQ(Frame().CameraZ(), 4.0f);
  EXPECT_FLOAT_EQ(Frame().CameraX(), 0.0f);
  EXPECT_EQ(Frame().GameTime(), gameTime);
  EXPECT_TRUE(Called("OnCameraForward"));
}

TEST_F(CameraTest, ThePointerInTheTopLeftCornerScrollsBothWaysAndTheCameraCoastsToAStop) {
  ui_.pointerX = 0;
  ui_.pointerY = 1;
  UpdateCamera(0.1f);  // the ramp's start: 0.2 x s
  EXPECT_FLOAT_EQ(Frame().yaw, 0.1f - 0.6f * 0.02f);
  EXPECT_FLOAT_EQ(Frame().pitch, 0.5f - 1.2f * 0.02f);
  EXPECT_TRUE(Called("OnCameraYawLeft"));
  EXPECT_TRUE(Called("OnCameraPitchDown"));
  ui_.pointerX = 400;
  ui_.pointerY = 300;
  const float yaw = Frame().yaw;
  UpdateCamera(0.1f);  // coasting: 0.6 of the last motion
  // Away from the edges the motion decays: 0.6 of the last 0.02 is 0.012, and the yaw turns by 0.6
  // times that.
  EXPECT_FLOAT_EQ(Frame().yaw, yaw - 0.6f * 0.012f);
  EXPECT_TRUE(Camera().edgeCoasting);
  // 0.6 to the 20th power is about 0.00004, small enough for the coasting to have been switched
  // off.
  for (int i = 0; i < 20; ++i) UpdateCamera(0.1f);
  EXPECT_FALSE(Camera().edgeCoasting);
  const float still = Frame().yaw;
  UpdateCamera(0.1f);
  EXPECT_EQ(Frame().yaw, still);
}

TEST_F(CameraTest, NothingMovesWithoutAGridOrWhileABriefingPlays) {
  Frame().SetKey(kKeyUp, true);
  Camera().viewZoom.state = 1;
  missions_.briefing = true;
  UpdateCamera(0.1f);
  EXPECT_FLOAT_EQ(Frame().CameraZ(), 0.0f);
  EXPECT_LT(Camera().viewZoom.fieldOfView, kCameraPi / 2.0f);  // the zoom goes on
  missions_.briefing = false;
  Frame().SetGround(nullptr);
  UpdateCamera(0.1f);
  EXPECT_FLOAT_EQ(Frame().CameraZ(), 0.0f);
}

TEST_F(CameraTest, TheFollowModeFliesBehindTheSelectionAndBackToTheCameraItLeft) {
  Entity* tank = Spawn("tank", 0, 300, 200);
  ToggleCameraOnSelection();  // nothing selected: follow mode on all the same
  EXPECT_TRUE(Camera().followSelection);
  // With no unit selected there is no view to fly to, so no camera is saved either.
  EXPECT_FALSE(Camera().followSaved.valid);
  ToggleCameraOnSelection();
  EXPECT_FALSE(Camera().followSelection);

  SelectOnly(tank);
  ToggleCameraOnSelection();
  EXPECT_TRUE(Called("behind tank view"));
  EXPECT_TRUE(Camera().followSaved.valid);
  EXPECT_FLOAT_EQ(Camera().followSaved.height, 100.0f);
  EXPECT_FLOAT_EQ(Camera().followSaved.pitch, 0.5f);
  FollowMovingUnit(tank);
  EXPECT_EQ(Count("behind tank view"), 2u);
  // The camera is moved while following, to tell apart what leaving restores: the flight keeps the
  // current x and z, 250 and 150, but goes back to the saved height 100 and pitch 0.5, not 30 and
  // 0.9.
  Frame().SetCameraTarget(250.0f, 150.0f, 30.0f);
  Frame().pitch = 0.9f;
  ToggleCameraOnSelection();
  EXPECT_FALSE(Camera().followSelection);
  const CameraFlight& flight = Camera().flight;
  EXPECT_TRUE(flight.active);
  EXPECT_FLOAT_EQ(flight.x, 250.0f);
  EXPECT_FLOAT_EQ(flight.z, 150.0f);
  EXPECT_FLOAT_EQ(flight.height, 100.0f);
  EXPECT_FLOAT_EQ(flight.pitch, 0.5f);
  FollowMovingUnit(tank);  // follow mode off: the path movement leaves the camera
  EXPECT_EQ(Count("behind tank view"), 2u);
}

TEST_F(CameraTest, EaseSineAndStepAngle) {
  // EaseSine is sin(t x pi / 2) with t held between 0 and 1, so -1 gives 0 and 2 gives 1.
  EXPECT_FLOAT_EQ(EaseSine(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(EaseSine(0.5f), std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(EaseSine(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(StepAngle(1.0f, 2.0f, 0.5f), 1.5f);
  // 6.0 to 0.2 the short way: half of 0.483 past 2 pi.
  EXPECT_NEAR(StepAngle(6.0f, 0.2f, 0.5f), std::fmod(6.0f + 0.5f * (0.2f + 2.0f * kCameraPi - 6.0f), 2.0f * kCameraPi),
              1e-5f);
}

}  // namespace
}  // namespace kvz::test
