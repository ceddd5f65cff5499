// Frame clocks, hold timers, key table and the terrain-following camera point.
#include "game/frame_state.h"

#include <algorithm>
#include <cstring>

#include "platform/sys.h"
#include "render/env_light.h"

namespace kvz {

namespace {

// Seconds since a start tick at a given speed. The tick difference is taken as an unsigned
// 32-bit subtraction so the counter's wrap costs nothing; it is scaled in double so that long
// sessions keep whole milliseconds, and the result stays a float as every reader expects.
float ClockAt(uint32_t now, uint32_t startTick, double speed, float base) {
  uint32_t elapsed = now - startTick;
  return static_cast<float>(static_cast<double>(elapsed) * speed * 0.001 + static_cast<double>(base));
}

void PutFloat(uint8_t* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloat(const uint8_t* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------- CameraRecord

void CameraRecord::Write(uint8_t out[kSize]) const {
  PutFloat(out + 0, x);
  PutFloat(out + 4, y);
  PutFloat(out + 8, z);
  PutFloat(out + 12, yaw);
  PutFloat(out + 16, pitch);
}

CameraRecord CameraRecord::Read(const uint8_t in[kSize]) {
  CameraRecord record;
  record.x = GetFloat(in + 0);
  record.y = GetFloat(in + 4);
  record.z = GetFloat(in + 8);
  record.yaw = GetFloat(in + 12);
  record.pitch = GetFloat(in + 16);
  return record;
}

// ---------------------------------------------------------------- clocks

float FrameState::ReadRealClock() const {
  return ClockAt(platform::GetTickCount(), realStartTick_, 1.0, realBase_);
}

float FrameState::ReadGameClock() const {
  return ClockAt(platform::GetTickCount(), gameStartTick_, gameSpeed_, gameBase_);
}

// A clock starts at its base: the frame's value is the base itself, not a second reading of the
// counter, which a millisecond's tick between the two readings would put past it.
void FrameState::StartRealClock(float t) {
  realStartTick_ = platform::GetTickCount();
  realBase_ = t;
  realTime_ = ClockAt(realStartTick_, realStartTick_, 1.0, realBase_);
}

void FrameState::StartGameClock(float t) {
  gameStartTick_ = platform::GetTickCount();
  gameSpeed_ = 1.0f;
  if (t > 0.0f) {
    gameBase_ = t;
  } else {
    gameBase_ = timeOfDayFromLight_ ? GetEnvironmentLight().dayOffset : 0.0f;
  }
  gameTime_ = ClockAt(gameStartTick_, gameStartTick_, gameSpeed_, gameBase_);
}

void FrameState::SetGameSpeed(float speed) {
  // One reading of the counter for both the rebase and the new start, so no millisecond
  // falls between them.
  uint32_t now = platform::GetTickCount();
  gameBase_ = ClockAt(now, gameStartTick_, gameSpeed_, gameBase_);
  // A pause stands the clock at the frame's clock: the frame ran the world to that time, and a
  // pause comes from a key or a click handled after it (a menu over the mission runs no further
  // world frame). Standing at the moment of the call left the clock a whole frame ahead of every
  // entity (a slow frame: 0.2 s), and a save made under the menu wrote that clock: its load ran
  // that time again at once (drones moved on, buildings grew, stocks paid for it).
  if (speed == 0.0f && gameSpeed_ != 0.0f) gameBase_ = std::min(gameBase_, gameTime_);
  gameSpeed_ = speed;
  gameStartTick_ = now;
}

void FrameState::ReadFrameClocks() {
  realTime_ = ReadRealClock();
  gameTime_ = ReadGameClock();
}

void FrameState::CountFrame() {
  ++framesCounted_;  // the count includes this frame
  float window = realTime_ - fpsWindowStart_;
  if (window > kFpsWindowSeconds) {
    framesPerSecond_ = static_cast<float>(framesCounted_) / window;
    framesCounted_ = 0;
    fpsWindowStart_ = realTime_;
  }
  // The previous times are kept in their own fields (not taken from the frame values) so that
  // a mission load can restart the real step after its long pause.
  realStep_ = realTime_ - previousRealTime_;
  gameStep_ = gameTime_ - previousGameTime_;
  previousRealTime_ = realTime_;
  previousGameTime_ = gameTime_;
}

// ---------------------------------------------------------------- input

bool FrameState::TimerElapsed(int slot, float seconds) const {
  if (slot < 0 || slot >= kMouseTimerCount) return false;
  const MouseButtonTimer& timer = mouseTimers_[static_cast<size_t>(slot)];
  if (timer.state == 0) return false;
  // Held at all: whatever the clocks say (a press handled between two frames is stamped after the
  // frame's clock was read).
  if (seconds <= 0.0f) return true;
  // A NaN on either side compares false, which is the answer wanted for it.
  return realTime_ - timer.stamp >= seconds;
}

void FrameState::SetMouseButton(int slot, bool pressed) {
  if (slot < 0 || slot >= kMouseTimerCount) return;
  MouseButtonTimer& timer = mouseTimers_[static_cast<size_t>(slot)];
  timer.state = pressed ? 1u : 0u;
  // The real clock when the press is handled, not the clock of the frame before it: a hold is
  // measured from the press, so that one slow frame (half a second under a software driver) does
  // not make a quick click a held button (a selection box in place of an order).
  timer.stamp = ReadRealClock();
}

void FrameState::SetKey(int scanCode, bool pressed) {
  if (scanCode < 0 || scanCode >= kKeyTableSize) return;
  keys_[static_cast<size_t>(scanCode)] = pressed;
}

bool FrameState::IsKeyDown(int scanCode) const {
  if (scanCode < 0 || scanCode >= kKeyTableSize) return false;
  return keys_[static_cast<size_t>(scanCode)];
}

// ---------------------------------------------------------------- camera

void FrameState::SetCameraTarget(float x, float z, float heightAboveGround) {
  // Without a grid there is no movable area and no terrain: the point is kept as asked and the
  // eye stands at the height above ground over 0.
  if (ground_) {
    float x0, x1, z0, z1;
    ground_->GetWorldBounds(x0, x1, z0, z1);
    if (x < x0) x = x0;
    if (x > x1) x = x1;
    if (z < z0) z = z0;
    if (z > z1) z = z1;
  }
  if (heightAboveGround > 0.0f) {
    if (heightAboveGround < kCameraMinHeight) heightAboveGround = kCameraMinHeight;
    if (heightAboveGround > kCameraMaxHeight) heightAboveGround = kCameraMaxHeight;
    cameraHeight_ = heightAboveGround;
  }
  // Terrain-following base: the point counted twice plus four neighbours 50 units away, a
  // sixth of it, never below the ground right under the eye.
  float u = 0.0f;
  if (ground_) {
    float m = ground_->GetSurfaceHeight(x, z);
    float around = ground_->GetSurfaceHeight(x, z - 50.0f) + ground_->GetSurfaceHeight(x, z + 50.0f) +
                   ground_->GetSurfaceHeight(x - 50.0f, z) + ground_->GetSurfaceHeight(x + 50.0f, z);
    u = (2.0f * m + around) * 0.16666667f;
    if (u < m) u = m;
  }
  float eye = u + cameraHeight_;
  if (ground_) {
    float objects = ground_->GetHeightWithObjects(x, z);
    if (objects - eye > 0.0f) eye = objects;
  }
  cameraX_ = x;
  cameraY_ = eye;
  cameraZ_ = z;
  cameraHeight_ = eye - u;
}

void FrameState::SetCameraHeight(float heightAboveGround) {
  SetCameraTarget(cameraX_, cameraZ_, heightAboveGround);
}

void FrameState::GetCameraTarget(float& x, float& z, float& heightAboveGround) const {
  x = cameraX_;
  z = cameraZ_;
  heightAboveGround = cameraHeight_;
}

CameraRecord FrameState::SaveCamera() const {
  CameraRecord record;
  record.x = cameraX_;
  record.y = cameraY_;
  record.z = cameraZ_;
  record.yaw = yaw;
  record.pitch = pitch;
  return record;
}

void FrameState::RestoreCamera(const CameraRecord& record) {
  cameraX_ = record.x;
  cameraY_ = record.y;
  cameraZ_ = record.z;
  yaw = record.yaw;
  pitch = record.pitch;
  float ground = ground_ ? ground_->GetSurfaceHeight(record.x, record.z) : 0.0f;
  cameraHeight_ = record.y - ground;
}

void FrameState::RestoreCamera(const CameraRecord& record, float heightAboveGround) {
  RestoreCamera(record);
  cameraHeight_ = heightAboveGround;
}

void FrameState::RestampRealClock() { previousRealTime_ = ReadRealClock(); }

void FrameState::ResetForMission() {
  framesCounted_ = 0;
  framesPerSecond_ = 0.0f;
  fpsWindowStart_ = ReadRealClock();
  SetCameraTarget(0.0f, 0.0f, 100.0f);
  yaw = 0.0f;
  pitch = 0.0f;
  RestampRealClock();
  screenshotRequest = false;
  cameraSpeedScale = 1.0f;
}

// ---------------------------------------------------------------- program-wide record

FrameState& GetFrameState() {
  static FrameState state;
  return state;
}

void ResetFrameState() { GetFrameState() = FrameState{}; }

float ReadRealClock() { return GetFrameState().ReadRealClock(); }
float ReadGameClock() { return GetFrameState().ReadGameClock(); }
void StartRealClock(float t) { GetFrameState().StartRealClock(t); }
void StartGameClock(float t) { GetFrameState().StartGameClock(t); }
void SetGameSpeed(float speed) { GetFrameState().SetGameSpeed(speed); }
float GetFramesPerSecond() { return GetFrameState().GetFramesPerSecond(); }

}  // namespace kvz
