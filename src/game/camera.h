// The mission camera: the camera requests that input and game code post (a flight, a height or
// pitch glide, the close-up view, the narrowed field of view, the follow mode) and the update of
// each frame that carries them out and turns the player's keys and the screen edges into camera
// motion, with the drag box of the selection.
#pragma once

#include <cstdint>

#include "game/frame_state.h"

namespace kvz {

class Entity;

constexpr float kCameraPi = 3.1415927f;
// Pitch limits: the camera looks at most this far up, and at most straight down.
constexpr float kMinCameraPitch = -kCameraPi / 4.0f;
constexpr float kMaxCameraPitch = kCameraPi / 2.0f;

// A flight of the camera to a target: its point (x, height above ground, z), yaw and pitch. The
// hold flag keeps it still for one update.
struct CameraFlight {
  bool active = false;
  bool hold = false;
  float x = 0.0f;
  float height = 0.0f;
  float z = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
};

// The height glide (target height above ground, -1 none) and the pitch glide.
struct CameraZoomTarget {
  float height = -1.0f;
  bool pitchActive = false;
  float pitch = 0.0f;
};

// The close-up view from a unit and back: state 0 off, 1 in the unit, 2 returning; the camera to
// return to, and the move's end points, orientations (quaternions x, y, z, w) and real times.
struct CloseUpView {
  int32_t state = 0;
  float savedPoint[3] = {0.0f, 0.0f, 0.0f};
  float savedPitch = 0.0f;
  float savedYaw = 0.0f;
  float start[3] = {0.0f, 0.0f, 0.0f};
  float end[3] = {0.0f, 0.0f, 0.0f};
  float startRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float endRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float startTime = 0.0f;
  float endTime = 0.0f;
};

// The field of view: state 0 normal, 1 narrowing, 2 narrowed, 5 widening.
struct ViewZoom {
  static constexpr float kNormal = kCameraPi / 2.0f;
  static constexpr float kNarrowed = kCameraPi / 2.0f / 4.0f;
  int32_t state = 0;
  float fieldOfView = kNormal;
};

// The camera the follow mode returns to.
struct SavedFollowCamera {
  bool valid = false;
  float x = 0.0f;
  float height = 0.0f;
  float z = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
};

// A camera the player stored on F9-F12 with Ctrl: x, height above ground, z, yaw, pitch.
struct CameraBookmarkRecord {
  bool valid = false;
  float x = 0.0f;
  float height = 0.0f;
  float z = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
};
constexpr int kCameraBookmarkCount = 4;

// Everything the camera keeps between frames.
struct CameraState {
  CameraFlight flight;
  CameraZoomTarget zoomTarget;
  CloseUpView closeUp;
  ViewZoom viewZoom;
  bool followSelection = false;  // the camera keeps looking at the first selected entity
  SavedFollowCamera followSaved;
  CameraBookmarkRecord bookmarks[kCameraBookmarkCount];
  // Scrolling at the screen edges: how long an edge has been held, and the motion coasting on
  // after it was left (sideways, forward).
  float edgeHold = 0.0f;
  bool edgeCoasting = false;
  float edgeMotion[2] = {0.0f, 0.0f};
  // Keyboard movement: how long keys have been held, and the motion coasting on after they were
  // released (forward, sideways, follow-mode orbit angle and approach) with the time since.
  float keyHold = 0.0f;
  bool keyCoasting = false;
  float keyMotion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float keyLastMotion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float sinceKeyRelease = 0.0f;
};

CameraState& GetCameraState();
// The camera requests and motions as at program start; the mission load does this too.
void ResetCamera();

// sin(x pi / 2) for x clamped to 0..1.
float EaseSine(float x);
// a + (b - a) f for angles, the short way round: when they lie more than pi apart both are taken
// into (-pi, pi] first and the result is brought into [0, 2 pi).
float StepAngle(float a, float b, float f);

// Once per mission frame with the frame's real step, so that the camera moves at the same speed
// whether the game is paused or not.
void UpdateCamera(float step);
// The camera target at the point's x and z, with its eye exactly at the point's height.
void SetCameraPoint(const float point[3]);
// Follow mode on (a flight behind the first selected entity, remembering the camera) or off
// (a flight back to the remembered camera).
void ToggleCameraOnSelection();
// Follow mode off at once, without the flight back: the remembered camera is forgotten and a
// flight in progress (the one that took the camera behind the selection) stops where it is.
void EndCameraFollowing();
// The path movement's follow camera: with the follow mode on and the unit the only one
// selected, a flight behind it from its template's view.
void FollowMovingUnit(Entity* unit);

}  // namespace kvz
