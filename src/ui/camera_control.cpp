// Camera control from input; see camera_control.h.
#include "ui/camera_control.h"

#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "game/user_paths.h"
#include "mission/mission_events.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "ui/interface_services.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Turns mouse, wheel and key input into changes of the mission camera, whose state is shared
// through FrameState (place, yaw, pitch) and CameraState (flight, zoom target, close-up,
// bookmarks). Panning, mouse look and recalled bookmarks write FrameState at once; presets and
// double clicks go through PostFlight, which fills a flight for later frames, and the wheel sets a
// zoom target unless it follows a selection. Aiming reads the place of the camera or of the
// flight, so that place must be set first. Angles are in radians. Camera heights are above the
// ground, except in the close-up, which moves between absolute points.
constexpr float kPanScale = 0.02f;
constexpr float kLookScale = 0.02f;
constexpr float kOrbitScale = 0.04f;
// Below this horizontal distance the camera stands above the entity: no direction to turn
// about or step along.
constexpr float kNearDistance = 1e-3f;
// Besides spacing the wheel levels, this is the divisor of the standing distance: a flight stays
// back 32 units for each 44 of height, so at height 88 it stops 64 units away.
constexpr float kWheelLevel = 44.0f;
constexpr int kWheelLevels = 10;
constexpr float kMaxWheelPitch = kPi / 2.8f;
// Negative because positive notches zoom out, while CameraZoomStep takes a positive amount as a
// step towards the entity.
constexpr float kFollowZoomStep = -12.0f;
constexpr float kFollowZoomFarthest = 368.0f;
constexpr float kCloseUpSpeed = 150.0f;
constexpr float kCloseUpMaxTime = 4.0f;
constexpr float kCloseUpPitch = 0.2f;

// Unit type codes whose eye sits just behind their centre, below their top.
bool LowEye(int32_t typeCode) {
  switch (typeCode) {
    case 7: case 8: case 14: case 15: case 18: case 19: case 22: case 24: case 44: return true;
    default: return false;
  }
}

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -pi/2
// becomes 3 pi/2.
float WrapTwoPi(float a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a;
}

// The yaw of a camera at (cx, cz) looking at (px, pz), in 0..2 pi.
float YawTowards(float cx, float cz, float px, float pz) { return WrapTwoPi(std::atan2(pz - cz, -(px - cx)) - kPi / 2.0f); }

// Positive pitch looks down: 44 across and 44 above gives pi/4, straight above gives pi/2, and a
// target higher than the camera gives a negative pitch.
float PitchTowards(float horizontal, float heightDifference) { return kPi / 2.0f - std::atan2(horizontal, heightDifference); }

const UnitProjection* Footprint(const Entity* e) {
  return e->unitTemplate != nullptr ? e->unitTemplate->footprint.get() : nullptr;
}

// An entity without a template or footprint counts as one unit high, so the aim and eye heights
// still have a value.
float ProjectionHeight(const Entity* e) {
  const UnitProjection* p = Footprint(e);
  return p != nullptr ? static_cast<float>(p->height) : 1.0f;
}

// Without a ground query the surface counts as height 0, so heights above it equal absolute
// heights.
float Surface(float x, float z) {
  const CameraGroundQuery* ground = GetFrameState().Ground();
  return ground != nullptr ? ground->GetSurfaceHeight(x, z) : 0.0f;
}

float HeightAboveSurface(const Entity* e) {
  const float* p = e->state->floatPosition;
  return p[1] - Surface(p[0], p[2]);
}

// The height the camera aims at: the top of the footprint, above the flight height for aircraft.
float AimHeight(Entity* e) {
  // For an aircraft with footprint height 2 and flight height 10 this gives 2 + 10 + 1 = 13; other
  // entities use the footprint height alone.
  float h = ProjectionHeight(e);
  if (e->UnitTypeOf() == kAirUnit) h += static_cast<float>(e->GetFlightHeight()) + 1.0f;
  return h;
}

// Drops posted movement so that it can't pull against a view just set by hand. A height of -1
// marks an idle height glide, since CameraWheel takes only a value above 0 as a pending target.
void CancelGlides() {
  CameraState& cs = GetCameraState();
  cs.flight.active = false;
  cs.zoomTarget.height = -1.0f;
  cs.zoomTarget.pitchActive = false;
}

// Every flight poster drops the height and pitch glides.
void PostFlight(float x, float height, float z, float yaw, float pitch) {
  CameraState& cs = GetCameraState();
  cs.flight.active = true;
  cs.flight.x = x;
  cs.flight.height = height;
  cs.flight.z = z;
  cs.flight.yaw = yaw;
  cs.flight.pitch = pitch;
  cs.zoomTarget.height = -1.0f;
  cs.zoomTarget.pitchActive = false;
}

// Null either when following is switched off or when nothing is selected; callers then treat the
// camera as free.
Entity* FollowedSelection() {
  Entity* head = GetGameState().selectionHead;
  return GetCameraState().followSelection ? head : nullptr;
}

// The eye point of a unit for a facing: behind its centre along the facing, its height above the
// unit's ground.
Vector3 EyePoint(const Entity* e, int32_t facing) {
  // The mask keeps the facing in 0..7, each step being an eighth of a turn. Facing 2 gives pi/2,
  // which puts the eye on the smaller z side of the unit.
  const float a = static_cast<float>(facing & 7) * kPi / 4.0f;
  const UnitProjection* p = Footprint(e);
  const float height = ProjectionHeight(e);
  float back = 1.0f, eye = height - 0.32f;
  if (!LowEye(e->TypeCode())) {
    // Half the width clears the unit's own body and 2 more units give distance: a width of 4 puts
    // the eye 4 units back.
    back = static_cast<float>(p != nullptr ? p->width : 1) / 2.0f + 2.0f;
    eye = height + 0.84f;
  }
  const float* position = e->state->floatPosition;
  return {position[0] - back * std::cos(a), eye, position[2] - back * std::sin(a)};
}

void StoreOrientation(float out[4], const Quaternion& q) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

}  // namespace

// Facing angles run from +x towards +z, yaw from +z towards +x, so one is the complement of the
// other: facing 0 gives yaw pi/2 and facing 2 gives 0. The result isn't wrapped; facing 4 gives
// -pi/2.
float ComplementAngle(float a) { return 1.5707964f - a; }

float CloseUpMoveTime(const Vector3& a, const Vector3& b) {
  return std::min(Vector3::Length(a - b) / kCloseUpSpeed, kCloseUpMaxTime);
}

// The order of the factors matters, as quaternion products don't commute; swapping them would tilt
// and turn about different axes.
Quaternion CameraOrientation(float pitch, float yaw) {
  Quaternion turn, tilt;
  turn.FromAxisAngle(Vector3{0.0f, 1.0f, 0.0f}, yaw);
  tilt.FromAxisAngle(Vector3{1.0f, 0.0f, 0.0f}, pitch);
  return turn * tilt;
}

void CameraPanRelative(int dx, int dy) {
  const float sx = static_cast<float>(dx) * kPanScale;
  const float sy = static_cast<float>(dy) * kPanScale;
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  float h = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  float ddx = 0.0f, ddz = 0.0f;
  // A steep view leaves almost no horizontal part in the forward vector, and dividing by it would
  // blow up rounding noise. The normalised direction keeps the panning speed independent of the
  // pitch.
  if (h > 0.001f) {
    ddx = forward.x / h;
    ddz = forward.z / h;
  } else {
    // Looking straight down, the screen's up is the way forward.
    h = std::sqrt(up.x * up.x + up.z * up.z);
    if (h > 0.0f) {
      ddx = up.x / h;
      ddz = up.z / h;
    }
  }
  MissionEventList& events = GetMissionEvents();
  if (dx < 0) events.OnCameraLeft();
  if (dx > 0) events.OnCameraRight();
  if (dy > 0) events.OnCameraBack();
  if (dy < 0) events.OnCameraForward();
  FrameState& frame = GetFrameState();
  // The two scales give 0.4 units per pixel: dragging 10 pixels down moves the camera 4 units
  // against the forward direction, and 10 pixels right moves it 4 units along (ddz, -ddx), which
  // is square to it.
  frame.SetCameraTarget(frame.CameraX() - 20.0f * sy * ddx + 20.0f * sx * ddz,
                        frame.CameraZ() - 20.0f * sy * ddz - 20.0f * sx * ddx, -1.0f);
}

void CameraMouseLook(int dx, int dy) {
  MissionEventList& events = GetMissionEvents();
  dx < 0 ? events.OnCameraYawLeft() : events.OnCameraYawRight();
  dy < 0 ? events.OnCameraPitchDown() : events.OnCameraPitchUp();
  FrameState& frame = GetFrameState();
  const GameOptions& options = GetGameOptions();
  Entity* followed = FollowedSelection();
  // Only a followed unit is orbited; a followed building or no selection leaves the camera turning
  // on the spot. The invert options are applied in the orbit case alone.
  if (followed != nullptr && followed->Category() == kCategoryUnit) {
    if (options.invertX) dx = -dx;
    if (options.invertY) dy = -dy;
    OrbitCameraAroundEntity(followed, static_cast<float>(dx) * kOrbitScale);
    frame.SetCameraHeight(frame.GetCameraHeight() + static_cast<float>(dy));
    // The orbit has already aimed the camera, but the height changed after that, so the pitch has
    // to be worked out again.
    AimCameraAtEntity(followed, nullptr, nullptr);
  } else {
    // The clamp stops the pitch at its limits, whereas the yaw goes round and is brought back by
    // one turn once it passes 2 pi either way.
    frame.pitch = std::clamp(frame.pitch + static_cast<float>(dy) * kLookScale, kMinCameraPitch, kMaxCameraPitch);
    frame.yaw += static_cast<float>(dx) * kLookScale;
    if (frame.yaw < -kTwoPi) frame.yaw += kTwoPi;
    if (frame.yaw > kTwoPi) frame.yaw -= kTwoPi;
  }
  CancelGlides();
}

void OrbitCameraAroundEntity(Entity* entity, float angle) {
  if (entity == nullptr) return;
  FrameState& frame = GetFrameState();
  const float* e = entity->state->floatPosition;
  const float cx = frame.CameraX() - e[0], cz = frame.CameraZ() - e[2];
  const float r = std::sqrt(cx * cx + cz * cz);
  if (r < kNearDistance) return;
  // acos covers only half a turn, so the sign of cz picks the other half: an offset of (0, -10)
  // gives pi/2 and then 3 pi/2. The clamp keeps a rounded ratio just past 1 from producing NaN.
  float a = std::acos(std::clamp(cx / r, -1.0f, 1.0f));
  if (cz < 0.0f) a = kTwoPi - a;
  a = WrapTwoPi(a + angle);
  frame.SetCameraTarget(e[0] + r * std::cos(a), e[2] + r * std::sin(a), -1.0f);
  AimCameraAtEntity(entity, nullptr, nullptr);
  CancelGlides();
}

void CameraZoomStep(float amount, Entity* entity, float out[3]) {
  const FrameState& frame = GetFrameState();
  const Vector3 c{frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ()};
  // The output starts as the camera's own point, so a null entity or one at the same spot means no
  // movement.
  out[0] = c.x;
  out[1] = c.y;
  out[2] = c.z;
  if (entity == nullptr) return;
  const float* p = entity->state->floatPosition;
  // Both ends use heights above their own ground, so the step is taken as if the ground were flat,
  // and the result can be handed on as a height above ground.
  const Vector3 e{p[0], HeightAboveSurface(entity), p[2]};
  const float dist = Vector3::Length(e - c);
  if (dist < kNearDistance) return;
  const Vector3 u = (e - c) * (1.0f / dist);
  Vector3 half{0.5f, 0.5f, 0.5f};
  if (const UnitProjection* f = Footprint(entity)) {
    // The half sizes are rounded up, so a 3 by 2 by 3 footprint gives (2, 1, 2), whose length is
    // 3. With the margin of 4 the camera stops 7 units from the entity's position.
    half = {static_cast<float>((f->width + 1) / 2), static_cast<float>((f->height + 1) / 2),
            static_cast<float>((f->depth + 1) / 2)};
  }
  const float nearest = Vector3::Length(half) + 4.0f;
  Vector3 result = c + u * amount;
  // The limits replace the step instead of shortening it. With a limit of 7, a step of 12 from
  // distance 15 would leave 3 and so ends at 7; a step of -12 from 360 would reach 372 and ends at
  // 368.
  if (amount > 0.0f && dist - amount < nearest) result = e - u * nearest;
  if (amount < 0.0f && dist - amount > kFollowZoomFarthest) result = e - u * kFollowZoomFarthest;
  out[0] = result.x;
  out[1] = result.y;
  out[2] = result.z;
}

void AimAnglesToPoint(const Vector3& point, float* yawOut, float* pitchOut) {
  const FrameState& frame = GetFrameState();
  const float dx = point.x - frame.CameraX(), dz = point.z - frame.CameraZ();
  if (yawOut != nullptr) *yawOut = YawTowards(frame.CameraX(), frame.CameraZ(), point.x, point.z);
  // The point's y isn't used: the target is taken to lie on the ground, and the camera's height
  // above its own ground is the whole height difference.
  if (pitchOut != nullptr) *pitchOut = PitchTowards(std::sqrt(dx * dx + dz * dz), frame.GetCameraHeight());
}

void AimCameraAtEntity(Entity* entity, float* pitchOut, float* yawOut) {
  if (entity == nullptr) return;
  FrameState& frame = GetFrameState();
  const float* e = entity->state->floatPosition;
  const float dx = e[0] - frame.CameraX(), dz = e[2] - frame.CameraZ();
  const float yaw = YawTowards(frame.CameraX(), frame.CameraZ(), e[0], e[2]);
  // The aim height is taken off the camera's height, so the view centres on the top of the entity
  // instead of its foot, and on the flying height for aircraft.
  const float pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), frame.GetCameraHeight() - AimHeight(entity));
  *(pitchOut != nullptr ? pitchOut : &frame.pitch) = pitch;
  *(yawOut != nullptr ? yawOut : &frame.yaw) = yaw;
}

void AimCameraFlightAtEntity(Entity* entity) {
  if (entity == nullptr) return;
  CameraFlight& flight = GetCameraState().flight;
  const float* e = entity->state->floatPosition;
  const float dx = e[0] - flight.x, dz = e[2] - flight.z;
  // Works from the place the flight will end at, not from where the camera is now, so the entity
  // is in view on arrival.
  flight.yaw = YawTowards(flight.x, flight.z, e[0], e[2]);
  flight.pitch = PitchTowards(std::sqrt(dx * dx + dz * dz), flight.height - AimHeight(entity));
}

void MoveCameraBehindEntity(Entity* entity, bool useTemplateView) {
  if (entity == nullptr) return;
  const FrameState& frame = GetFrameState();
  const float x = static_cast<float>(entity->state->position[0]);
  const float z = static_cast<float>(entity->state->position[2]);
  float h = frame.GetCameraHeight();
  float yaw = frame.yaw;
  float distance = 0.0f;
  const UnitTemplate* t = entity->unitTemplate;
  if (useTemplateView) {
    // A template without an altitude falls back to the entity's height above the surface plus
    // twice its footprint height: a ground unit 2 high is viewed from 4.
    h = t != nullptr && t->cameraAltitude > 0.0f ? t->cameraAltitude
                                                  : HeightAboveSurface(entity) + 2.0f * ProjectionHeight(entity);
    // A building is approached from the side the camera is already on, while other entities are
    // viewed from behind along their facing.
    yaw = entity->Category() == kCategoryBuilding
              ? YawTowards(frame.CameraX(), frame.CameraZ(), x, z)
              : ComplementAngle(static_cast<float>(entity->state->facing & 7) * kPi / 4.0f);
    if (t != nullptr && t->cameraDistance > 0.0f) distance = t->cameraDistance;
  }
  // Reached without the template view or when the template has no distance; the distance then
  // follows the height, 32 units for each 44.
  if (distance <= 0.0f) distance = 32.0f * h / kWheelLevel;
  PostFlight(x - distance * std::sin(yaw), h, z - distance * std::cos(yaw), yaw, frame.pitch);
  // Must come after PostFlight, because it reads the flight's target. The pitch passed above only
  // fills the field and is overwritten here, as is the yaw.
  AimCameraFlightAtEntity(entity);
}

void CameraWheel(float notches) {
  FrameState& frame = GetFrameState();
  CameraState& cs = GetCameraState();
  const GameOptions& options = GetGameOptions();
  MissionEventList& events = GetMissionEvents();
  Entity* followed = FollowedSelection();
  // In camera mode 0 a followed selection turns the wheel into a distance control: the camera
  // steps along the line to the entity, is aimed again from its new place, and no height level is
  // involved.
  if (options.cameraMode == 0 && followed != nullptr) {
    float out[3];
    CameraZoomStep(notches * kFollowZoomStep, followed, out);
    frame.SetCameraTarget(out[0], out[2], out[1]);
    AimCameraAtEntity(followed, nullptr, nullptr);
    cs.flight.active = false;
    notches <= 0.0f ? events.OnCameraForward() : events.OnCameraBack();
    return;
  }
  notches > 0.0f ? events.OnCameraUp() : events.OnCameraDown();
  // Starting from a pending target lets quick notches add up, since the camera itself may still be
  // on its way to the previous level.
  const float h = cs.zoomTarget.height > 0.0f ? cs.zoomTarget.height : frame.GetCameraHeight();
  // The added 1 absorbs a height that ended slightly below its level: 131.5 still counts as level
  // 3. From height 100 one notch goes from level 2 to 3, so the target becomes 132.
  int level = static_cast<int>(h + 1.0f) / static_cast<int>(kWheelLevel);
  level = std::clamp(level + static_cast<int>(notches), 0, kWheelLevels);
  // Ctrl reverses the option: it switches the pitch coupling on when the option is off, and off
  // when it is on.
  if (CtrlHeld() != options.wheelPitch) {
    // The pitch grows with the level, from 18 degrees at level 0 to about 56 at level 3; from
    // level 4 on the formula exceeds kMaxWheelPitch, about 64 degrees, and is cut to it.
    float pitch = kPi / 10.0f + 2.0f * static_cast<float>(level) * (kPi / 2.2f - kPi / 10.0f) / 10.0f;
    // Zooming out never lowers the view, zooming in never raises it.
    if (notches >= 0.0f) pitch = std::max(pitch, frame.pitch);
    else pitch = std::min(pitch, frame.pitch);
    cs.zoomTarget.pitch = std::min(pitch, kMaxWheelPitch);
    cs.zoomTarget.pitchActive = true;
  }
  // Level 0 works out to height 0, so the clamp is what holds the camera at its minimum height.
  cs.zoomTarget.height = std::clamp(static_cast<float>(level) * kWheelLevel, kCameraMinHeight, kCameraMaxHeight);
  cs.flight.active = false;
}

void FlyToGroundPoint(float x, float z) {
  const FrameState& frame = GetFrameState();
  const float yaw = YawTowards(frame.CameraX(), frame.CameraZ(), x, z);
  const float h = frame.GetCameraHeight();
  const float back = 32.0f * h / kWheelLevel;
  PostFlight(x - std::sin(yaw) * back, h, z - std::cos(yaw) * back, yaw, kPi / 4.0f);
}

void CameraPreset(int index) {
  static constexpr float kHeights[3] = {44.0f, 72.0f, 120.0f};
  const FrameState& frame = GetFrameState();
  Entity* selected = GetGameState().selectionHead;
  // Index 3 is the view from the selection's eye point and needs a selection, unlike the other
  // presets. It is handled first because kHeights has entries for 0 to 2 only.
  if (index == 3) {
    if (selected == nullptr) return;
    const float a = static_cast<float>(selected->state->facing & 7) * kPi / 4.0f;
    const Vector3 eye = EyePoint(selected, selected->state->facing);
    PostFlight(eye.x, eye.y, eye.z, ComplementAngle(a), kPi / 10.0f);
    return;
  }
  if (index < 0 || index > 3) return;
  const float height = kHeights[index];
  const float pitch = index == 2 ? kPi / 2.0f : kPi / 4.0f;
  // With nothing selected the camera stays over its present spot and keeps its yaw; only height
  // and pitch change.
  if (selected == nullptr) {
    PostFlight(frame.CameraX(), height, frame.CameraZ(), frame.yaw, pitch);
    return;
  }
  const float a = static_cast<float>(selected->state->facing & 7) * kPi / 4.0f;
  const float back = index == 0 ? 32.0f : index == 1 ? 44.0f : 0.0f;
  const float* p = selected->state->floatPosition;
  // Ctrl keeps the present yaw, but the place is still taken behind the selection's facing. For
  // facing 0, preset 0 stands at x - 32 and looks along +x with yaw pi/2.
  const float yaw = CtrlHeld() ? frame.yaw : ComplementAngle(a);
  PostFlight(p[0] - back * std::cos(a), height, p[2] - back * std::sin(a), yaw, pitch);
}

void CameraBookmark(int index, bool store) {
  if (index < 0 || index >= kCameraBookmarkCount) return;
  CameraBookmarkRecord& mark = GetCameraState().bookmarks[index];
  FrameState& frame = GetFrameState();
  if (store) {
    mark = {true, frame.CameraX(), frame.GetCameraHeight(), frame.CameraZ(), frame.yaw, frame.pitch};
    Interface().AddListMessage(MessageListId::kGame, Texts().Get("i_camsaved"), false);
    return;
  }
  // An empty bookmark does nothing. PlaceCamera takes the height last of the three coordinates,
  // while the record is filled in the order x, height, z.
  if (mark.valid) PlaceCamera(mark.x, mark.z, mark.height, mark.yaw, mark.pitch);
}

void PlaceCamera(float x, float z, float height, float yaw, float pitch) {
  FrameState& frame = GetFrameState();
  frame.SetCameraTarget(x, z, -1.0f);
  frame.SetCameraHeight(height);
  frame.yaw = yaw;
  frame.pitch = pitch;
}

void CloseUpPress(bool backwards) {
  Entity* selected = GetGameState().selectionHead;
  CloseUpView& v = GetCameraState().closeUp;
  // State 1 is the view held or moving in, so a repeated key press doesn't restart the move.
  if (selected == nullptr || v.state == 1) return;
  FrameState& frame = GetFrameState();
  // The way back is saved only from state 0. A press during the return (state 2) would otherwise
  // save a point in mid-move and lose the view the player started from.
  if (v.state == 0) {
    v.savedPoint[0] = frame.CameraX();
    v.savedPoint[1] = frame.CameraY();
    v.savedPoint[2] = frame.CameraZ();
    v.savedPitch = frame.pitch;
    v.savedYaw = frame.yaw;
  }
  v.state = 1;
  // Adding 4 is half a turn, and the mask wraps it: facing 6 looking backwards becomes 2.
  const int32_t facing = (selected->state->facing + (backwards ? 4 : 0)) & 7;
  Vector3 end = EyePoint(selected, facing);
  // EyePoint returns a height above ground, but the move runs between absolute points, so the
  // surface height under the eye is added.
  end.y += Surface(end.x, end.z);
  const Vector3 start{frame.CameraX(), frame.CameraY(), frame.CameraZ()};
  v.start[0] = start.x, v.start[1] = start.y, v.start[2] = start.z;
  v.end[0] = end.x, v.end[1] = end.y, v.end[2] = end.z;
  v.startTime = frame.RealTime();
  v.endTime = v.startTime + CloseUpMoveTime(start, end);
  StoreOrientation(v.startRotation, CameraOrientation(frame.pitch, frame.yaw));
  StoreOrientation(v.endRotation,
                   CameraOrientation(kCloseUpPitch, ComplementAngle(static_cast<float>(facing) * kPi / 4.0f)));
}

void CloseUpRelease() {
  CloseUpView& v = GetCameraState().closeUp;
  if (v.state != 1) return;
  FrameState& frame = GetFrameState();
  v.state = 2;
  const Vector3 start{frame.CameraX(), frame.CameraY(), frame.CameraZ()};
  const Vector3 end{v.savedPoint[0], v.savedPoint[1], v.savedPoint[2]};
  v.start[0] = start.x, v.start[1] = start.y, v.start[2] = start.z;
  v.end[0] = end.x, v.end[1] = end.y, v.end[2] = end.z;
  // The return starts from the rotation in the override, not from yaw and pitch, so that a release
  // in the middle of the move in doesn't make the view jump.
  std::copy(std::begin(frame.overrideRotation), std::end(frame.overrideRotation), v.startRotation);
  StoreOrientation(v.endRotation, CameraOrientation(v.savedPitch, v.savedYaw));
  v.startTime = frame.RealTime();
  v.endTime = v.startTime + CloseUpMoveTime(start, end);
}

void ViewZoomPress() {
  CameraState& cs = GetCameraState();
  ViewZoom& zoom = cs.viewZoom;
  FrameState& frame = GetFrameState();
  const GameStateStruct& game = GetGameState();
  if (zoom.state == 0) {
    // The view isn't narrowed while a path tool is in use; without something under the pointer,
    // the press is dropped as well.
    if (GetUserPaths().mode != kPathToolOff) return;
    Vector3 point;
    if (const Entity* under = game.hoverEntities[1]) {
      // A y of 0 is enough here, since AimAnglesToPoint uses only x and z.
      point = {under->state->floatPosition[0], 0.0f, under->state->floatPosition[2]};
    } else if (game.pointerOnTerrain) {
      point = {game.pickPosition[0], game.pickPosition[1], game.pickPosition[2]};
    } else {
      return;
    }
    AimAnglesToPoint(point, &frame.yaw, &frame.pitch);
    zoom.state = 1;
    // The view has just been turned to the picked point, so the pointer is moved to the middle of
    // the screen to stay near it.
    GetWindowManager().SetPointerPos({Cr().screenWidth / 2, Cr().screenHeight / 2});
    return;
  }
  // Only state 2 accepts the press that widens the view; in the states between, a press does
  // nothing.
  if (zoom.state == 2) {
    zoom.state = 5;
    if (Entity* followed = FollowedSelection()) {
      // The flight's target is the camera's present place, so it only turns the view back to the
      // followed entity. The angles are computed from that same place and therefore fit it.
      AimCameraAtEntity(followed, &cs.flight.pitch, &cs.flight.yaw);
      cs.flight.x = frame.CameraX();
      cs.flight.z = frame.CameraZ();
      cs.flight.height = frame.GetCameraHeight();
      cs.flight.active = true;
    }
  }
}

}  // namespace kvz
