// Camera control from input: the wheel's levels and pitch coupling, the follow zoom's limits,
// mouse-look's bounds, the presets, the bookmarks, the close-up view's remembered camera and the
// camera straight above an entity.
#include "ui/camera_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/game_state.h"
#include "game/mission_control_fixture.h"
#include "game_message_lines.h"
#include "mission/mission_events.h"
#include "support/temp_dir.h"
#include "ui/interface_services.h"

namespace kvz::test {
namespace {

constexpr int kKeyLeftCtrl = 29;

// The globals behind the camera, frame and mission events outlive a test, so the constructor gives
// them known values and the destructor undoes what a test may leave. dir_ must stay declared
// before cd_: members are built in that order, and cd_ needs the path.
class CameraControlTest : public MissionControlTest {
 protected:
  // Yaw and pitch start away from zero so that a test can tell a kept angle from a zeroed one.
  // Several expectations below use the 0.3 directly.
  CameraControlTest() {
    GetFrameState().yaw = 0.3f;
    GetFrameState().pitch = 0.5f;
    GetFrameState().SetKey(kKeyLeftCtrl, false);
  }
  ~CameraControlTest() override {
    GetFrameState().SetKey(kKeyLeftCtrl, false);
    GetMissionEvents().Clear();
    GetMissionEvents().SetEnabled(false);
    GetGameLists().allowedCommands.clear();
  }
  // A running mission event that waits for the camera move `condition` (a tutorial's
  // condition) and then allows command 1.
  void AwaitCameraMove(const char* condition) {
    dir_.Write("m/events", std::string("event { activation_conds { ") + condition + "; } activate_button 0x1; }\n");
    // A failing ASSERT returns only from this helper, so the calling test still runs on.
    ASSERT_EQ(LoadEvents("m"), 0);
    GetMissionEvents().SetEnabled(true);
    GetGameState().firstFrameDone = true;
    GetMissionEvents().Start();
    // Cleared after Start, so that a later {1} can only come from the event itself.
    GetGameLists().allowedCommands.clear();
  }
  // Compares the whole list, so an extra or repeated command also fails.
  static bool CameraMoveMet() { return GetGameLists().allowedCommands == std::vector<int32_t>{1}; }
  static CameraState& Camera() { return GetCameraState(); }
  static FrameState& Frame() { return GetFrameState(); }
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  // A unit whose centre stands `above` units above the ground.
  Entity* Raised(int x, int z, float above) {
    Entity* e = Spawn("tank", 0, x, z);
    // The ground lies at 40 in these tests and floatPosition is absolute, so 100 above the ground
    // is stored as 140.
    e->state->floatPosition[1] = 40.0f + above;
    return e;
  }
};

// The camera before the wheel turns, the notches, and the target expected afterwards. Positive
// notches zoom out, negative ones zoom in.
struct WheelCase {
  float height;
  float pitch;
  float notches;
  float targetHeight;
  bool pitchActive;
  float targetPitch;
};

TEST_F(CameraControlTest, TheWheelStepsThroughLevelsOf44AndCouplesThePitch) {
  const float cut = 1.1219974f;
  // A height of 100 counts as level 2 (100 / 44 = 2.27), so one notch leads to 3 x 44 = 132 or 1 x
  // 44 = 44. The coupled pitch is 0.3141593 + level / 5 x 1.1138373: 0.54 at level 1, 0.98 at
  // level 3, and 2.54 at level 10 before the cut. Zooming out never lowers the current pitch and
  // zooming in never raises it.
  const WheelCase cases[] = {
      {440.0f, 0.5f, 1.0f, 440.0f, true, cut},    // level 10 stays 10; pitch 2.54 cut
      {1.44f, 0.5f, -1.0f, 1.44f, true, 0.3141593f},  // level 0: pi/10, below the pitch
      {100.0f, 1.0f, 1.0f, 132.0f, true, 1.0f},   // level 3 would be 0.98: zooming out keeps 1.0
      {100.0f, 0.2f, -1.0f, 44.0f, true, 0.2f},   // level 1 would be 0.54: zooming in keeps 0.2
      {100.0f, 0.2f, 1.0f, 132.0f, true, 0.3141593f + 0.6f * (1.4279966f - 0.3141593f)},
  };
  for (const WheelCase& c : cases) {
    // The rows share one camera, so the reset comes first and the row's own height and pitch after
    // it.
    ResetCamera();
    Frame().SetCameraHeight(c.height);
    Frame().pitch = c.pitch;
    CameraWheel(c.notches);
    EXPECT_FLOAT_EQ(Camera().zoomTarget.height, c.targetHeight) << c.height << " " << c.notches;
    EXPECT_EQ(Camera().zoomTarget.pitchActive, c.pitchActive);
    EXPECT_NEAR(Camera().zoomTarget.pitch, c.targetPitch, 1e-5f) << c.height << " " << c.notches;
  }
}

TEST_F(CameraControlTest, CtrlEqualToTheCouplingOptionLeavesThePitchAlone) {
  AwaitCameraMove("camera_up");
  // With Ctrl up, as the fixture leaves it, the wheel couples the pitch; holding it turns the
  // coupling off for this notch.
  Frame().SetKey(kKeyLeftCtrl, true);
  CameraWheel(1.0f);
  EXPECT_FALSE(Camera().zoomTarget.pitchActive);
  EXPECT_FLOAT_EQ(Camera().zoomTarget.height, 132.0f);
  EXPECT_TRUE(CameraMoveMet());
}

TEST_F(CameraControlTest, TheFollowZoomStopsAt368AndInFrontOfTheUnit) {
  // The camera stands 100 above the ground at (0, 0); the units' centres at the same height.
  Entity* far = Raised(360, 0, 100.0f);
  float out[3];
  // A negative step moves away. Twelve units back would make the distance 372, so the camera stops
  // at 368, which is x = -8.
  CameraZoomStep(-12.0f, far, out);
  EXPECT_NEAR(out[0], 360.0f - 368.0f, 1e-3f);
  // The height in out is measured from the ground, unlike the unit's floatPosition of 140.
  EXPECT_NEAR(out[1], 100.0f, 1e-3f);

  // A footprint whose half sizes are (6, 0, 0): radius 6, so 10 units is the nearest.
  UnitTemplate* probe = EntityWorld::Template("probe", "UnitNashorn", kCategoryUnit);
  SetFootprint(probe, 11, 0);
  probe->footprint->height = 0;
  Entity* near = Spawn("probe", 0, 12, 0);
  near->state->floatPosition[1] = 140.0f;
  // The full step of 12 would end in the unit's centre. The camera stops 10 units short of it, at
  // x = 2.
  CameraZoomStep(12.0f, near, out);
  EXPECT_NEAR(12.0f - out[0], 10.0f, 1e-3f);
}

TEST_F(CameraControlTest, TheWheelZoomsTowardsAFollowedSelection) {
  Entity* tank = Raised(200, 0, 100.0f);
  SelectOnly(tank);
  Camera().followSelection = true;
  AwaitCameraMove("camera_foward");
  // The signs are opposite: a wheel notch of -1 moves 12 units closer, as a CameraZoomStep of +12
  // does.
  CameraWheel(-1.0f);  // towards
  EXPECT_NEAR(Frame().CameraX(), 12.0f, 1e-3f);
  EXPECT_TRUE(CameraMoveMet());
  EXPECT_FALSE(Camera().flight.active);
}

TEST_F(CameraControlTest, MouseLookKeepsYawWithinTwoPiAndPitchWithinItsLimits) {
  Frame().yaw = 6.2f;
  // Ten counts turn the yaw by 0.2, from 6.2 to 6.4. That passes 2 pi, so one full turn is taken
  // off, leaving about 0.117.
  CameraMouseLook(10, 0);
  EXPECT_NEAR(Frame().yaw, 6.4f - 2.0f * kCameraPi, 1e-5f);
  Frame().yaw = -6.2f;
  CameraMouseLook(-10, 0);
  EXPECT_NEAR(Frame().yaw, -6.4f + 2.0f * kCameraPi, 1e-5f);
  // Far more than the range allows, so the pitch ends exactly on its limit. The limits differ:
  // pi/2 one way, pi/4 the other.
  CameraMouseLook(0, 1000);
  EXPECT_FLOAT_EQ(Frame().pitch, kCameraPi / 2.0f);
  CameraMouseLook(0, -1000);
  EXPECT_FLOAT_EQ(Frame().pitch, -kCameraPi / 4.0f);
}

TEST_F(CameraControlTest, PresetsWithoutASelection) {
  // Presets count from zero, so F1 is 0 and F4 is 3.
  CameraPreset(3);  // F4 needs a unit
  EXPECT_FALSE(Camera().flight.active);
  CameraPreset(0);  // F1 re-levels where the camera is
  const CameraFlight& f = Camera().flight;
  EXPECT_TRUE(f.active);
  EXPECT_FLOAT_EQ(f.x, 0.0f);
  EXPECT_FLOAT_EQ(f.z, 0.0f);
  EXPECT_FLOAT_EQ(f.height, 44.0f);
  EXPECT_FLOAT_EQ(f.yaw, 0.3f);
  EXPECT_FLOAT_EQ(f.pitch, kCameraPi / 4.0f);
  EXPECT_FLOAT_EQ(Frame().GetCameraHeight(), 100.0f);  // a flight, not a jump
}

TEST_F(CameraControlTest, F1BehindAUnitLooksAlongItsFacing) {
  Entity* tank = Spawn("tank", 0, 100, 200);
  tank->state->facing = 2;  // pi/2: along +z
  SelectOnly(tank);
  CameraPreset(0);
  const CameraFlight& f = Camera().flight;
  EXPECT_NEAR(f.x, 100.0f, 1e-3f);
  EXPECT_NEAR(f.z, 200.0f - 32.0f, 1e-3f);
  // Yaw 0 looks along +z, while a facing of pi/2 does, so the facing angle cannot be used as a yaw
  // unchanged.
  EXPECT_NEAR(f.yaw, 0.0f, 1e-6f);
}

TEST_F(CameraControlTest, ABookmarkComesBackAtOnce) {
  Texts().Set("i_camsaved", "Camera saved");
  Frame().SetCameraTarget(300.0f, -50.0f, 80.0f);
  Frame().yaw = 1.0f;
  Frame().pitch = 0.7f;
  GameMessages().Clear();
  // The second argument chooses: true stores the camera in the slot, false recalls it.
  CameraBookmark(2, true);
  EXPECT_EQ(GameMessageLines(), std::vector<std::string>({"Camera saved"}));
  GameMessages().Clear();
  Frame().SetCameraTarget(0.0f, 0.0f, 200.0f);
  Frame().yaw = 0.0f;
  CameraBookmark(1, false);  // never stored: nothing
  EXPECT_FLOAT_EQ(Frame().CameraX(), 0.0f);
  CameraBookmark(2, false);
  EXPECT_FLOAT_EQ(Frame().CameraX(), 300.0f);
  EXPECT_FLOAT_EQ(Frame().CameraZ(), -50.0f);
  EXPECT_FLOAT_EQ(Frame().GetCameraHeight(), 80.0f);
  EXPECT_FLOAT_EQ(Frame().yaw, 1.0f);
  EXPECT_FLOAT_EQ(Frame().pitch, 0.7f);
  // Unlike a preset, a recall sets the camera directly and starts no flight.
  EXPECT_FALSE(Camera().flight.active);
}

TEST_F(CameraControlTest, ASecondCloseUpDuringTheReturnKeepsTheFirstRememberedCamera) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  SelectOnly(tank);
  // Read before the first press, because this is the camera the close-up has to remember.
  const float firstX = Frame().CameraX(), firstY = Frame().CameraY();
  CloseUpPress(false);
  EXPECT_EQ(Camera().closeUp.state, 1);
  // Moved by hand so that the current camera differs from the remembered one; otherwise the checks
  // below could not tell them apart.
  Frame().SetCameraTarget(50.0f, 0.0f, 60.0f);  // on its way
  CloseUpRelease();
  EXPECT_EQ(Camera().closeUp.state, 2);
  // Pressed while state 2, the return, is still running. The new move starts at the current x of
  // 50, but the saved point stays the first one.
  CloseUpPress(false);
  EXPECT_EQ(Camera().closeUp.state, 1);
  EXPECT_FLOAT_EQ(Camera().closeUp.savedPoint[0], firstX);
  EXPECT_FLOAT_EQ(Camera().closeUp.savedPoint[1], firstY);
  EXPECT_FLOAT_EQ(Camera().closeUp.start[0], 50.0f);
  // The move lasts the distance at 150 a second, at most 4 seconds.
  const float* s = Camera().closeUp.start;
  const float* e = Camera().closeUp.end;
  const float d = std::sqrt((s[0] - e[0]) * (s[0] - e[0]) + (s[1] - e[1]) * (s[1] - e[1]) + (s[2] - e[2]) * (s[2] - e[2]));
  // For example, 300 units take 2 seconds, and from 600 units on the 4 second limit holds.
  EXPECT_NEAR(Camera().closeUp.endTime - Camera().closeUp.startTime, std::min(d / 150.0f, 4.0f), 1e-5f);
}

TEST_F(CameraControlTest, ACameraStraightAboveTheEntityStaysANumber) {
  Entity* tank = Spawn("tank", 0, 0, 0);
  // The camera and the tank share x and z, so the horizontal distance is zero and dividing by it
  // would give NaN.
  OrbitCameraAroundEntity(tank, 0.5f);
  EXPECT_FALSE(std::isnan(Frame().CameraX()));
  EXPECT_FALSE(std::isnan(Frame().CameraZ()));
  // Now the height matches too: 40 + 1.44 = 41.44, so the whole distance is zero and no direction
  // can be derived from it.
  Frame().SetCameraHeight(1.44f);
  tank->state->floatPosition[1] = 41.44f;  // the camera in the entity's centre
  float out[3];
  CameraZoomStep(12.0f, tank, out);
  for (float v : out) EXPECT_FALSE(std::isnan(v));
  AimCameraAtEntity(tank, nullptr, nullptr);
  EXPECT_FALSE(std::isnan(Frame().yaw));
  EXPECT_FALSE(std::isnan(Frame().pitch));
}

TEST_F(CameraControlTest, TheFlightBehindAUnitStandsBackByItsHeight) {
  Entity* tank = Spawn("tank", 0, 100, 100);
  tank->state->facing = 0;
  tank->state->position[0] = 100;
  tank->state->position[2] = 100;
  Frame().SetCameraHeight(44.0f);
  // With false the flight keeps the camera's own yaw of 0.3 and ignores the tank's facing.
  MoveCameraBehindEntity(tank, false);
  const CameraFlight& f = Camera().flight;
  EXPECT_TRUE(f.active);
  EXPECT_FLOAT_EQ(f.height, 44.0f);
  // 32 units back against the camera's yaw of 0.3.
  EXPECT_NEAR(f.x, 100.0f - 32.0f * std::sin(0.3f), 1e-3f);
  // About 30.6 units back in z and 9.5 in x, so the flight ends near (90.5, 69.4).
  EXPECT_NEAR(f.z, 100.0f - 32.0f * std::cos(0.3f), 1e-3f);
  EXPECT_NEAR(f.yaw, 0.3f, 1e-4f);
  // No wheel level gives -1, as the lowest height is 1.44, so this cannot be mistaken for a real
  // target.
  EXPECT_EQ(Camera().zoomTarget.height, -1.0f);
}

TEST_F(CameraControlTest, DeselectAllWhileFollowingReturnsToTheSavedCamera) {
  Entity* tank = Spawn("tank", 0, 100, 0);
  SelectOnly(tank);
  tank->commandMode = 3;
  GetGameState().placementMode = 1;
  Camera().followSelection = true;
  // The third value comes back as the flight's height and the last as its pitch.
  Camera().followSaved = {true, 10.0f, 77.0f, 20.0f, 0.4f, 0.9f};
  Camera().viewZoom.state = 2;
  Interface().DeselectAll();
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
  EXPECT_EQ(tank->commandMode, 0);
  EXPECT_EQ(GetGameState().placementMode, 0);
  EXPECT_FALSE(Camera().followSelection);
  // The return is a flight to the saved camera, not a jump.
  EXPECT_TRUE(Camera().flight.active);
  EXPECT_FLOAT_EQ(Camera().flight.height, 77.0f);
  EXPECT_FLOAT_EQ(Camera().flight.pitch, 0.9f);
  // Deselecting also moves a view zoom in state 2 on to state 5.
  EXPECT_EQ(Camera().viewZoom.state, 5);
}

}  // namespace
}  // namespace kvz::test
