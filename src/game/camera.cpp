// The mission camera: see camera.h.
#include "game/camera.h"

#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "render/cr_context.h"
#include "render/math.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// Glide rates per second of camera dynamics: positions and angles.
constexpr float kGlidePositionRate = 6.4f;
constexpr float kGlideAngleRate = 2.9f;
// A glide has arrived within these distances.
constexpr float kHeightArrived = 0.044f;
constexpr float kPitchArrived = 0.001f;
constexpr float kFlightArrivedX = 0.2f;
constexpr float kFlightArrivedZ = 0.4f;
constexpr float kFlightArrivedHeight = 0.1f;
constexpr float kFlightArrivedAngle = 0.01f;
// Field-of-view change per second while narrowing and widening.
constexpr float kNarrowRate = 4.4f;
constexpr float kWidenRate = 6.8f;
// The drag box starts after the left button has been held this long on the ground.
constexpr float kDragBoxDelay = 0.4f;
// The screen edges scroll within this many pixels.
constexpr int32_t kEdgeBand = 2;
// Below this height above ground the camera moves faster, up to five times near the ground.
constexpr float kLowCameraHeight = 40.0f;

// Scan codes (extended keys + 128).
constexpr int kKeyUp = 200;
constexpr int kKeyDown = 208;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyW = 17;
constexpr int kKeyA = 30;
constexpr int kKeyS = 31;
constexpr int kKeyD = 32;
constexpr int kKeypad8 = 72;
constexpr int kKeypad4 = 75;
constexpr int kKeypad6 = 77;
constexpr int kKeypad2 = 80;
constexpr int kKeypadPlus = 78;
constexpr int kKeypadMinus = 74;

// Mouse-button slots of the frame's hold timers.
constexpr int kLeftButton = 0;
constexpr int kRightButton = 1;

// Brings an angle into the half-open range above -pi up to pi. fmod leaves less than one turn with
// the sign of the input, so one correction is enough: 1.5 pi becomes -0.5 pi.
float Symmetric(float a) {
  a = std::fmod(a, kTwoPi);
  if (a > kCameraPi) a -= kTwoPi;
  if (a <= -kCameraPi) a += kTwoPi;
  return a;
}

// Brings an angle into 0 to one full turn. fmod keeps the sign, so a negative remainder is lifted
// by a turn: -0.5 pi becomes 1.5 pi.
float WrapTwoPi(float a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a;
}

// The angle between two angles, the short way round.
float AngleDistance(float a, float b) { return std::fabs(Symmetric(b - a)); }

float ClampPitch(float pitch) { return std::clamp(pitch, kMinCameraPitch, kMaxCameraPitch); }

// The speed factor of low cameras: 1 + 4 (40 - h) / 40 between 0 and 40 above the ground.
float LowHeightBoost(float h) { return h > 0.0f && h < kLowCameraHeight ? 1.0f + 4.0f * (kLowCameraHeight - h) / kLowCameraHeight : 1.0f; }

// A speed that ramps up over `ramp` seconds of holding from 0.2 to 6.0.
float RampSpeed(float hold, float ramp) { return hold > ramp ? 6.0f : 0.2f + 5.8f * hold / ramp; }

// Stops the height, pitch and full glides so that they do not pull against manual motion in later
// frames. UpdateCamera runs the height glide only above 0, which makes -1 the mark for none.
void EndGlides(CameraState& cs) {
  cs.flight.active = false;
  cs.zoomTarget.height = -1.0f;
  cs.zoomTarget.pitchActive = false;
}

bool Busy(const Entity* e) { return (e->state->flags & kStateBusy) != 0; }

// Horizontal motion along the view (forward) and its right (sideways) for a yaw.
void Horizontal(float yaw, float forward, float sideways, float& dx, float& dz) {
  // At yaw 0 forward adds to dz alone and sideways to dx alone. The results are added, so edge and
  // key motion can share one pair of sums.
  const float s = std::sin(yaw), c = std::cos(yaw);
  dx += forward * s + sideways * c;
  dz += forward * c - sideways * s;
}

Quaternion ToQuaternion(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }

// UpdateCamera drops the override just before it calls FlyTo, so a close-up has to set it again in
// each frame it owns.
void SetOverride(const Quaternion& q) {
  FrameState& frame = GetFrameState();
  frame.overrideRotation[0] = q.x;
  frame.overrideRotation[1] = q.y;
  frame.overrideRotation[2] = q.z;
  frame.overrideRotation[3] = q.w;
  frame.overrideRotationActive = true;
}

// The close-up move: true when it owns this frame.
bool FlyTo(CameraState& cs) {
  CloseUpView& v = cs.closeUp;
  // State 1 flies in and then holds the end view for as long as the state lasts; state 2 flies
  // once, restores the saved camera and falls back to 0.
  if (v.state != 1 && v.state != 2) return false;
  FrameState& frame = GetFrameState();
  const float now = frame.RealTime();
  if (now <= v.endTime) {
    const float span = v.endTime - v.startTime;
    // A move without duration counts as finished, which avoids dividing by zero.
    const float e = EaseSine(span > 0.0f ? (now - v.startTime) / span : 1.0f);
    const float point[3] = {v.start[0] * (1.0f - e) + v.end[0] * e, v.start[1] * (1.0f - e) + v.end[1] * e,
                            v.start[2] * (1.0f - e) + v.end[2] * e};
    SetCameraPoint(point);
    Quaternion q;
    ToQuaternion(v.startRotation).Slerp(ToQuaternion(v.endRotation), e, q);
    SetOverride(q);
  } else if (v.state == 1) {
    SetCameraPoint(v.end);
    SetOverride(ToQuaternion(v.endRotation));
  } else {
    SetCameraPoint(v.savedPoint);
    // Pitch and yaw take over again from the override rotation. This frame still belongs to the
    // close-up; normal control returns with the next one.
    frame.pitch = v.savedPitch;
    frame.yaw = v.savedYaw;
    frame.overrideRotationActive = false;
    v.state = 0;
  }
  return true;
}

// The drag box: true when it owns this frame.
bool DragBoxStep() {
  DragBox& box = GetDragBox();
  FrameState& frame = GetFrameState();
  if (GetUserPaths().mode == kPathDrawing) return false;
  float fx = 0.0f, fy = 0.0f;
  // A ground shape grows with the ground point under the pointer, the screen box with the pointer.
  auto pointer = [&] {
    // Off the terrain a ground shape keeps its last moving point. fx and fy stay 0 in this branch,
    // so the callers check the shape again before storing them.
    if (box.shape != 0) {
      const GameStateStruct& game = GetGameState();
      if (game.pointerOnTerrain) std::copy(game.pickPosition, game.pickPosition + 3, box.moving);
      return;
    }
    int32_t px = 0, py = 0;
    Ui().GetPointerPos(px, py);
    const CrContext& cr = Cr();
    // Stored as a share of the screen, so pixel 512 of 1024 gives 0.5; a screen without size gives
    // 0.
    fx = cr.screenWidth > 0 ? static_cast<float>(px) / static_cast<float>(cr.screenWidth) : 0.0f;
    fy = cr.screenHeight > 0 ? static_cast<float>(py) / static_cast<float>(cr.screenHeight) : 0.0f;
  };
  if (box.active) {
    // With no delay asked for, a false answer means the button is up. BoxSelect then works with
    // the moving corner of the previous frame, because the pointer is not read again.
    if (!frame.TimerElapsed(kLeftButton, 0.0f)) {
      box.active = false;
      box.leftDownOnGround = false;
      BoxSelect();
      return true;
    }
    pointer();
    if (box.shape == 0) {
      box.moving[0] = fx;
      box.moving[1] = fy;
    }
    return true;
  }
  const GameStateStruct& game = GetGameState();
  if (game.previewLock || game.previewLockPending || !box.leftDownOnGround ||
      !frame.TimerElapsed(kLeftButton, kDragBoxDelay) || GetUserPaths().mode == kPathPointGrabbed) {
    return false;
  }
  box.active = true;
  pointer();
  if (box.shape == 0) {
    box.moving[0] = fx;
    box.moving[1] = fy;
  }
  // Without Ctrl the old selection goes as soon as the box opens, not when it closes.
  if (!CtrlHeld()) Ui().DeselectAll();
  return true;
}

// The pointer at the screen edges: the sideways and forward values of this frame.
void EdgeScroll(CameraState& cs, float s, float height, float& x, float& y) {
  FrameState& frame = GetFrameState();
  const bool leftHeld = frame.MouseTimer(kLeftButton).state != 0;
  const bool rightHeld = frame.MouseTimer(kRightButton).state != 0;
  x = y = 0.0f;
  // A held mouse button stops edge scrolling at once, without coasting. The left button is let
  // through while a path point is grabbed, so the point can be dragged on past the edge of the
  // view.
  if (rightHeld || (leftHeld && GetUserPaths().mode != kPathPointGrabbed)) {
    cs.edgeHold = 0.0f;
    cs.edgeCoasting = false;
    cs.edgeMotion[0] = cs.edgeMotion[1] = 0.0f;
    return;
  }
  int32_t px = 0, py = 0;
  Ui().GetPointerPos(px, py);
  const CrContext& cr = Cr();
  float ex = 0.0f, ey = 0.0f;
  if (cr.screenWidth > 0 && cr.screenHeight > 0) {
    // The direction carries the frame time s. On a screen 1024 wide, pixels 0 and 1 scroll left
    // and 1022 and 1023 scroll right.
    if (px < kEdgeBand) ex = -s;
    if (px >= cr.screenWidth - kEdgeBand) ex = s;
    if (py < kEdgeBand) ey = -s;
    if (py >= cr.screenHeight - kEdgeBand) ey = s;
  }
  if (ex == 0.0f && ey == 0.0f) {
    cs.edgeHold = 0.0f;
    // The first frame away from the edge turns the last motion into coasting, which the lines
    // below fade out.
    if (!cs.edgeCoasting && (cs.edgeMotion[0] != 0.0f || cs.edgeMotion[1] != 0.0f)) cs.edgeCoasting = true;
    if (!cs.edgeCoasting) return;
    // A frame of 0.05 seconds keeps 1 - 4 * 0.05 = 0.8 of the motion. The cap keeps the factor
    // from going negative, and so reversing the motion, in frames longer than a quarter second.
    const float keep = 1.0f - std::min(4.0f * s, 1.0f);
    cs.edgeMotion[0] *= keep;
    cs.edgeMotion[1] *= keep;
    if (std::fabs(cs.edgeMotion[0]) <= 0.002f && std::fabs(cs.edgeMotion[1]) <= 0.002f) {
      cs.edgeCoasting = false;
      cs.edgeMotion[0] = cs.edgeMotion[1] = 0.0f;
    }
    x = cs.edgeMotion[0];
    y = cs.edgeMotion[1];
    return;
  }
  // The factor stretches the ramp: at 20 above the ground it is 1 + 4 * 20 / 40 = 3, so full speed
  // comes after 8.4 seconds instead of 2.8.
  const float ramp = 2.8f * LowHeightBoost(height);
  float speed = RampSpeed(cs.edgeHold, ramp);
  // Follow mode adds 0.4 but keeps the ceiling of 6.
  if (cs.followSelection) speed = speed > 5.6f ? 6.0f : speed + 0.4f;
  cs.edgeHold += s;
  EndGlides(cs);
  cs.edgeCoasting = false;
  // The motion is kept as well as returned, since coasting starts from it.
  x = cs.edgeMotion[0] = ex * speed;
  y = cs.edgeMotion[1] = ey * speed;
}

// The motion of a frame, gathered from the edges and the keys and applied at the end.
struct Motion {
  float dx = 0.0f;
  float dz = 0.0f;
  float dh = 0.0f;
  float approach = 0.0f;  // follow mode: towards the followed entity
};

void EdgeMotion(CameraState& cs, float x, float y, float k, float s, Motion& m) {
  // Slow motion is dropped here. At 60 frames a second x is speed / 60, so a speed of 0.6 has to
  // be passed first, which takes about 0.19 seconds of a 2.8 second ramp outside follow mode.
  const bool countX = std::fabs(x) > 0.01f;
  const bool countY = std::fabs(y) > 0.01f;
  if (!countX && !countY) return;
  FrameState& frame = GetFrameState();
  const GameOptions& options = GetGameOptions();
  MissionServices& events = Missions();
  const float f = ShiftHeld() ? 3.0f : 1.0f;
  Entity* selected = GetGameState().selectionHead;
  // In this mode touching an edge ends follow mode. It has to happen before `following` is read,
  // so that the same frame already pans.
  if (options.cameraMode == 1 && cs.followSelection && selected && options.strategicCamera) {
    ToggleCameraOnSelection();
  }
  const bool following = cs.followSelection && selected != nullptr;
  if (countX) {
    if (following) {
      Ui().OrbitCameraAroundEntity(selected, (options.invertX ? -0.8f : 0.8f) * x);
    } else if (options.cameraMode == 0) {
      frame.yaw = WrapTwoPi(frame.yaw + 0.6f * f * x);
    } else {
      // x already contains the frame time, so s is not multiplied in again.
      Horizontal(frame.yaw, 0.0f, 10.0f * k * x, m.dx, m.dz);
    }
    if (following || options.cameraMode == 0) {
      x < 0.0f ? events.OnCameraYawLeft() : events.OnCameraYawRight();
    } else {
      x < 0.0f ? events.OnCameraLeft() : events.OnCameraRight();
    }
  }
  if (countY) {
    if (options.cameraMode == 0 && following) {
      EndGlides(cs);
      const float dh = 112.0f * k * y * s * (options.invertY ? -1.0f : 1.0f);
      m.dh += dh;
      dh > 0.0f ? events.OnCameraUp() : events.OnCameraDown();
    } else if (options.cameraMode == 0) {
      frame.pitch = ClampPitch(frame.pitch + (options.mouseYAxis ? -1.2f : 1.2f) * f * y);
      y > 0.0f ? events.OnCameraPitchUp() : events.OnCameraPitchDown();
    } else {
      // y is negative at the top edge, so the negative factor turns it into forward motion; follow
      // mode uses 4 instead of 10.
      Horizontal(frame.yaw, (following ? -4.0f : -10.0f) * k * y, 0.0f, m.dx, m.dz);
      y < 0.0f ? events.OnCameraForward() : events.OnCameraBack();
    }
  }
}

void KeyMotion(CameraState& cs, float k, float s, float height, Motion& m, float& orbit) {
  FrameState& frame = GetFrameState();
  MissionServices& events = Missions();
  const bool captured = Ui().MouseCaptured();
  auto down = [&frame](int code) { return frame.IsKeyDown(code); };
  // The arrow keys work at all times, the letters only while the mouse is not captured.
  const bool forwardKey = down(kKeyUp) || (!captured && down(kKeyW));
  const bool backKey = down(kKeyDown) || (!captured && down(kKeyS));
  const bool rightKey = down(kKeyRight) || (!captured && down(kKeyD));
  const bool leftKey = down(kKeyLeft) || (!captured && down(kKeyA));
  const bool letter = !captured && (down(kKeyW) || down(kKeyS) || down(kKeyD) || down(kKeyA));
  Entity* selected = GetGameState().selectionHead;
  // A letter key leaves follow mode, while the arrows stay in it and orbit or approach.
  // `following` is read afterwards to pick up the change.
  if (letter && cs.followSelection && selected != nullptr) ToggleCameraOnSelection();
  const bool following = cs.followSelection && selected != nullptr;

  float forward = 0.0f, sideways = 0.0f, approach = 0.0f;
  orbit = 0.0f;
  if (forwardKey || backKey || rightKey || leftKey) {
    EndGlides(cs);
    cs.keyCoasting = false;
    float speed = RampSpeed(cs.keyHold, 5.6f * LowHeightBoost(height));
    if (following) speed = std::min(speed, 1.6f);
    cs.keyHold += s;
    // With k at 10, a fresh key press and a frame of 0.02 seconds, the step is 0.2 * 20 * 10 *
    // 0.02 = 0.8.
    const float step = speed * 20.0f * k * s;
    if (forwardKey) forward += step;
    if (backKey) forward -= step;
    if (rightKey) sideways += step;
    if (leftKey) sideways -= step;
    // Opposite keys cancel to exactly 0, and then no event is sent.
    if (forward != 0.0f) forward > 0.0f ? events.OnCameraForward() : events.OnCameraBack();
    if (sideways != 0.0f) sideways > 0.0f ? events.OnCameraRight() : events.OnCameraLeft();
    if (following) {
      // Sideways keys take the camera round the followed entity by the arc of their step;
      // forward keys bring it nearer.
      const float dx = frame.CameraX() - selected->state->floatPosition[0];
      const float dz = frame.CameraZ() - selected->state->floatPosition[2];
      const float r = std::sqrt(dx * dx + dz * dz);
      // Arc length divided by radius is an angle: a step of 2 at distance 40 gives -0.05 radians.
      // Straight above the entity there is no radius, so no orbit.
      orbit = r > 0.0f ? -sideways / r : 0.0f;
      approach = forward;
      // Orbit and approach replace the pan, which must not be applied on top of them.
      forward = sideways = 0.0f;
    }
    cs.keyLastMotion[0] = forward;
    cs.keyLastMotion[1] = sideways;
    cs.keyLastMotion[2] = orbit;
    cs.keyLastMotion[3] = approach;
    cs.sinceKeyRelease = 0.0f;
  } else if (cs.keyHold > 0.0f) {
    // The first frame after release copies the last motion into keyMotion as a fixed starting
    // value. Later frames divide that start by a growing number instead of shrinking the previous
    // result.
    if (!cs.keyCoasting) {
      cs.keyCoasting = true;
      std::copy(std::begin(cs.keyLastMotion), std::end(cs.keyLastMotion), std::begin(cs.keyMotion));
      cs.sinceKeyRelease = 0.0f;
    }
    const float* last = cs.keyLastMotion;
    // Only here does the hold time go back to 0. A key pressed while the camera still coasts
    // therefore resumes at the speed already reached.
    if (std::fabs(last[0]) <= 0.2f && std::fabs(last[1]) <= 0.2f && std::fabs(last[2]) <= 0.05f &&
        std::fabs(last[3]) <= 0.2f) {
      cs.keyCoasting = false;
      cs.keyHold = 0.0f;
      std::fill(std::begin(cs.keyLastMotion), std::end(cs.keyLastMotion), 0.0f);
    } else {
      cs.sinceKeyRelease += s;
      const float t = cs.sinceKeyRelease;
      // After 0.125 seconds d is 3 * 3 = 9, while the approach is divided by just 1.5 * 1.5 = 2.25
      // and so fades more slowly.
      const float d = (1.0f + 16.0f * t) * (1.0f + 16.0f * t);
      forward = cs.keyMotion[0] / d;
      sideways = cs.keyMotion[1] / d;
      orbit = cs.keyMotion[2] / d;
      approach = cs.keyMotion[3] / ((1.0f + 4.0f * t) * (1.0f + 4.0f * t));
      cs.keyLastMotion[0] = forward;
      cs.keyLastMotion[1] = sideways;
      cs.keyLastMotion[2] = orbit;
      cs.keyLastMotion[3] = approach;
    }
  }
  Horizontal(frame.yaw, forward, sideways, m.dx, m.dz);
  m.approach += approach;

  // That is 3.2 radians per second, or 0.064 in a frame of 0.02 seconds.
  const float turn = 20.0f * 0.16f * s;
  if (down(kKeypad4)) {
    frame.yaw = WrapTwoPi(frame.yaw - turn);
    events.OnCameraYawLeft();
  }
  if (down(kKeypad6)) {
    frame.yaw = WrapTwoPi(frame.yaw + turn);
    events.OnCameraYawRight();
  }
  const float tilt = 20.0f * 0.1f * s;
  if (down(kKeypad8)) {
    frame.pitch = ClampPitch(frame.pitch - tilt);
    events.OnCameraPitchDown();
  }
  if (down(kKeypad2)) {
    frame.pitch = ClampPitch(frame.pitch + tilt);
    events.OnCameraPitchUp();
  }
  if (!captured && (down(kKeypadPlus) || down(kKeypadMinus))) {
    EndGlides(cs);
    // Both keys together give 0 and no event, though running glides have been ended all the same.
    const float lift = 7.0f * k * s * ((down(kKeypadPlus) ? 1.0f : 0.0f) - (down(kKeypadMinus) ? 1.0f : 0.0f));
    m.dh += lift;
    if (lift > 0.0f) events.OnCameraUp();
    if (lift < 0.0f) events.OnCameraDown();
  }
}

}  // namespace

CameraState& GetCameraState() {
  static CameraState state;
  return state;
}

void ResetCamera() {
  GetCameraState() = CameraState{};
  ResetMouseDrag();
}

// Starts fast and arrives slowly: 0.5 gives sin(pi / 4), about 0.71. Input outside 0 to 1 is
// clamped, so a late frame gets the end value.
float EaseSine(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return std::sin(x * kCameraPi / 2.0f);
}

// Moves a towards b by the share f. When the plain difference exceeds half a turn, both angles are
// first made symmetric: from 350 to 10 degrees with f = 0.5 it steps from -10 to 10 and gives 0,
// not 180.
float StepAngle(float a, float b, float f) {
  if (std::fabs(b - a) > kCameraPi) {
    const float from = Symmetric(a);
    const float to = Symmetric(b);
    return WrapTwoPi(from + (to - from) * f);
  }
  return a + (b - a) * f;
}

void SetCameraPoint(const float point[3]) {
  FrameState& frame = GetFrameState();
  // The point is ordered x, height, z, so its last element is the second argument here and the
  // height follows in its own call.
  frame.SetCameraTarget(point[0], point[2], -1.0f);
  frame.SetCameraEyeHeight(point[1]);
}

void ToggleCameraOnSelection() {
  CameraState& cs = GetCameraState();
  FrameState& frame = GetFrameState();
  if (!cs.followSelection) {
    if (Entity* selected = GetGameState().selectionHead) {
      Ui().MoveCameraBehindEntity(selected, selected->Category() == kCategoryUnit);
      cs.followSaved = {true, frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ(), frame.yaw, frame.pitch};
    }
    // Follow mode turns on even with nothing selected, so code that follows also has to check for
    // a selected entity.
    cs.followSelection = true;
    return;
  }
  if (cs.followSaved.valid) {
    // Only the saved height and pitch are glided back to. Position and yaw are the current ones,
    // so the camera stays where following has led it.
    cs.flight = {true, false, frame.CameraX(), cs.followSaved.height, frame.CameraZ(), frame.yaw, cs.followSaved.pitch};
    cs.zoomTarget.height = -1.0f;
    cs.zoomTarget.pitchActive = false;
    cs.followSaved.valid = false;
  }
  cs.followSelection = false;
}

// Unlike the toggle, this drops the saved view and stops a running flight instead of starting one,
// so there is no glide back.
void EndCameraFollowing() {
  CameraState& cs = GetCameraState();
  cs.followSelection = false;
  cs.followSaved.valid = false;
  cs.flight.active = false;
  cs.flight.hold = false;
}

void FollowMovingUnit(Entity* unit) {
  const GameStateStruct& game = GetGameState();
  if (unit == nullptr || !GetCameraState().followSelection) return;
  // The unit has to be the whole selection: its head, with no next entry.
  if (game.selectionHead != unit || unit->nextSelected != nullptr) return;
  Ui().MoveCameraBehindEntity(unit, true);
}

void UpdateCamera(float s) {
  FrameState& frame = GetFrameState();
  if (frame.Ground() == nullptr) return;
  CameraState& cs = GetCameraState();
  const GameOptions& options = GetGameOptions();

  // m and r are the shares of the remaining way covered in this frame. With dynamicCamera at 1 and
  // 0.05 seconds they are 0.32 and 0.145; the caps below make a long frame land on the target
  // instead of passing it.
  const float m = options.dynamicCamera * s * kGlidePositionRate;
  const float r = options.dynamicCamera * s * kGlideAngleRate;
  const float fm = std::min(m, 1.0f);
  const float fr = std::min(r, 1.0f);

  // Height glide.
  if (cs.zoomTarget.height > 0.0f) {
    const float h = frame.GetCameraHeight();
    if (std::fabs(h - cs.zoomTarget.height) < kHeightArrived) {
      frame.SetCameraHeight(cs.zoomTarget.height);
      cs.zoomTarget.height = -1.0f;
    } else {
      // From 100 towards 50 with fm = 0.32 the next height is 84, so the steps shrink as the
      // target nears.
      frame.SetCameraHeight(std::max(h - (h - cs.zoomTarget.height) * fm, kCameraMinHeight));
    }
  }
  // Pitch glide.
  if (cs.zoomTarget.pitchActive) {
    float target = cs.zoomTarget.pitch;
    if (AngleDistance(frame.pitch, target) < kPitchArrived) {
      frame.pitch = target;
      cs.zoomTarget.pitchActive = false;
    } else {
      if (target < 0.0f) target += kTwoPi;
      frame.pitch = StepAngle(frame.pitch, target, fr);
    }
  }
  // Full glide.
  CameraFlight& flight = cs.flight;
  if (flight.active && !flight.hold) {
    // The flight moves the height itself, so a separate height glide would work against it.
    cs.zoomTarget.height = -1.0f;
    float x = frame.CameraX(), z = frame.CameraZ(), h = frame.GetCameraHeight();
    const float dx = flight.x - x, dz = flight.z - z, dh = flight.height - h;
    // Measured before this frame's step, so the last step is still taken and the flight ends close
    // to its target without snapping to it.
    const bool arrived = std::fabs(dx) <= kFlightArrivedX && std::fabs(dz) <= kFlightArrivedZ &&
                         std::fabs(dh) <= kFlightArrivedHeight &&
                         AngleDistance(frame.yaw, flight.yaw) <= kFlightArrivedAngle &&
                         AngleDistance(frame.pitch, flight.pitch) <= kFlightArrivedAngle;
    x += dx * fm;
    z += dz * fm;
    // Height closes more slowly than position: with m = 0.32 the share is 0.192.
    h += dh * std::min(0.6f * m, 1.0f);
    frame.yaw = StepAngle(frame.yaw, flight.yaw, fr);
    frame.pitch = StepAngle(frame.pitch, flight.pitch, fr);
    if (arrived) flight.active = false;
    frame.SetCameraTarget(x, z, h);
  }
  // A hold delays the flight for one update only and has to be set again to last longer.
  flight.hold = false;

  // Field of view.
  ViewZoom& zoom = cs.viewZoom;
  // State 1 narrows and comes to rest in 2; state 5 widens and ends in 0, the normal view that the
  // follow code below requires.
  if (zoom.state == 1) {
    zoom.fieldOfView -= kNarrowRate * s;
    if (zoom.fieldOfView < ViewZoom::kNarrowed) {
      zoom.fieldOfView = ViewZoom::kNarrowed;
      zoom.state = 2;
    }
  } else if (zoom.state == 5) {
    zoom.fieldOfView += kWidenRate * s;
    if (zoom.fieldOfView >= ViewZoom::kNormal) {
      zoom.fieldOfView = ViewZoom::kNormal;
      zoom.state = 0;
    }
  }

  // Glides and field of view have already advanced by now; a briefing or camera effect blocks only
  // the manual control and leaves the override rotation alone.
  if (Missions().BriefingRunning() || Missions().CameraFxRunning()) return;
  frame.overrideRotationActive = false;
  if (FlyTo(cs)) return;
  if (DragBoxStep()) return;

  // With a speed scale of 1, k is 10, or 3 with Shift. Alt cuts either to a twentieth, 0.5 or
  // 0.15.
  float k = (ShiftHeld() ? 3.0f : 10.0f) * frame.cameraSpeedScale;
  if (AltHeld()) k *= 0.05f;
  const float height = frame.GetCameraHeight();

  Motion motion;
  float ex = 0.0f, ey = 0.0f;
  EdgeScroll(cs, s, height, ex, ey);
  EdgeMotion(cs, ex, ey, k, s, motion);
  float orbit = 0.0f;
  KeyMotion(cs, k, s, height, motion, orbit);

  // Read only now, because the edge and key steps may have switched follow mode.
  Entity* selected = GetGameState().selectionHead;
  const bool following = cs.followSelection && selected != nullptr;
  if (orbit != 0.0f && following) Ui().OrbitCameraAroundEntity(selected, orbit);
  const bool normalView = zoom.state == 0;
  if (following && motion.approach != 0.0f && normalView) {
    float out[3] = {frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ()};
    Ui().CameraZoomStep(motion.approach, selected, out);
    // The array holds x, height, z, while the call takes x, z, height.
    frame.SetCameraTarget(out[0] + motion.dx, out[2] + motion.dz, out[1] + motion.dh);
    Ui().AimCameraAtEntity(selected, nullptr, nullptr);
    flight.active = false;
  } else if (motion.dx != 0.0f || motion.dz != 0.0f || motion.dh != 0.0f) {
    frame.SetCameraTarget(frame.CameraX() + motion.dx, frame.CameraZ() + motion.dz, frame.GetCameraHeight() + motion.dh);
  }
  // Aiming anew in each such frame keeps a moving entity in view. A flight or camera effect steers
  // the view itself, so aiming waits for it to end.
  if (following && !flight.active && !Missions().CameraFxRunning() && normalView && !Busy(selected)) {
    Ui().AimCameraAtEntity(selected, nullptr, nullptr);
  }
}

}  // namespace kvz
