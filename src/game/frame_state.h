// The per-frame record every part of a frame shares: real and game clocks read from the
// wrapping tick counter, their frame steps, the camera point, key table, mouse-button hold
// timers, frames per second and the quit flag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvz {

// What the camera asks of the world grid. The grid implements it for the running mission;
// while no grid exists the camera is neither clamped nor lifted by the terrain.
class CameraGroundQuery {
 public:
  virtual ~CameraGroundQuery() = default;
  // The movable area's world rectangle.
  virtual void GetWorldBounds(float& x0, float& x1, float& z0, float& z1) const = 0;
  // Ground or water height, whichever is higher.
  virtual float GetSurfaceHeight(float x, float z) const = 0;
  // The height the camera must stay above, objects included.
  virtual float GetHeightWithObjects(float x, float z) const = 0;
};

// The camera as saved and restored: eye point, yaw and pitch.
struct CameraRecord {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;

  static constexpr size_t kSize = 20;
  // Five little-endian 32-bit floats in the order x, y, z, yaw, pitch.
  void Write(uint8_t out[kSize]) const;
  static CameraRecord Read(const uint8_t in[kSize]);
};

struct MouseButtonTimer {
  uint32_t state = 0;  // non-zero while held
  float stamp = 0.0f;  // real time of the last change
};

constexpr int kKeyTableSize = 256;
constexpr int kMouseTimerCount = 16;
constexpr float kCameraMinHeight = 1.44f;
constexpr float kCameraMaxHeight = 444.0f;
constexpr float kFpsWindowSeconds = 4.0f;

class FrameState {
 public:
  // ------------------------------------------------------------ clocks
  // Seconds of the real clock now (not the frame's value).
  float ReadRealClock() const;
  // Seconds of the game clock now: the real elapsed time scaled by the game speed.
  float ReadGameClock() const;
  void StartRealClock(float t);
  // t > 0 starts there; otherwise at the mission's time-of-day offset.
  void StartGameClock(float t);
  // Rebases the game clock, so the game time continues without a jump; 0 freezes it at the
  // frame's clock (the time the world last ran to), never later.
  void SetGameSpeed(float speed);
  float GetGameSpeed() const { return gameSpeed_; }

  // The clock step of a tick, in two halves that the game tick runs around the window
  // manager's tick: ReadFrameClocks reads both clocks once for the frame; CountFrame counts the
  // frame for the frames-per-second figure and sets both steps from the previous frame's
  // times. UpdateFrameClocks does both at once.
  void ReadFrameClocks();
  void CountFrame();
  void UpdateFrameClocks() {
    ReadFrameClocks();
    CountFrame();
  }
  float GetFramesPerSecond() const { return framesPerSecond_; }

  // The frame's values, fixed for the whole tick.
  float RealTime() const { return realTime_; }
  float RealStep() const { return realStep_; }
  float GameTime() const { return gameTime_; }
  float GameStep() const { return gameStep_; }

  // Whether StartGameClock takes its time-of-day offset from the day/night light (its
  // dayOffset), as it does once a mission's light is read; before that the offset is 0.
  void SetTimeOfDayFromLight(bool fromLight) { timeOfDayFromLight_ = fromLight; }

  // ------------------------------------------------------------ input
  // False outside slots 0..15; true when the slot is held and at least `seconds` of real
  // time have passed since its last change.
  bool TimerElapsed(int slot, float seconds) const;
  // The mouse handler's press or release of a slot (0 left, 1 right, 2 middle).
  void SetMouseButton(int slot, bool pressed);
  const MouseButtonTimer& MouseTimer(int slot) const { return mouseTimers_[static_cast<size_t>(slot)]; }

  // Scan codes (extended keys + 128). Out-of-range codes are ignored / read as released.
  void SetKey(int scanCode, bool pressed);
  bool IsKeyDown(int scanCode) const;
  // The whole key table (KeyState), 256 flags by code.
  const bool* KeyState() const { return keys_.data(); }

  // ------------------------------------------------------------ camera
  // The grid the camera follows, or null while no mission grid exists. Not owned.
  void SetGround(const CameraGroundQuery* ground) { ground_ = ground; }
  const CameraGroundQuery* Ground() const { return ground_; }

  // Places the camera at (x, z), inside the movable area, with the given height above ground
  // (clamped to 1.44..444; 0 or less keeps the current one), following the terrain and rising
  // over objects.
  void SetCameraTarget(float x, float z, float heightAboveGround);
  void SetCameraHeight(float heightAboveGround);
  float GetCameraHeight() const { return cameraHeight_; }
  void GetCameraTarget(float& x, float& z, float& heightAboveGround) const;
  CameraRecord SaveCamera() const;
  // Sets the eye exactly as recorded (no clamping) and derives the height above ground.
  void RestoreCamera(const CameraRecord& record);
  // The same with the height above ground as it was saved beside the eye, so a saved camera
  // comes back exactly even where the ground under it has changed.
  void RestoreCamera(const CameraRecord& record, float heightAboveGround);
  // The next frame's real step counts from now: a long load is not one long frame.
  void RestampRealClock();

  float CameraX() const { return cameraX_; }
  float CameraY() const { return cameraY_; }
  float CameraZ() const { return cameraZ_; }
  float yaw = 0.0f;    // radians about the vertical axis
  float pitch = 0.0f;  // radians about the horizontal axis
  // Eye point y set directly (the camera routine's point placement), leaving the height above
  // ground as it is.
  void SetCameraEyeHeight(float y) { cameraY_ = y; }

  // When set, the view rotation is this quaternion (x, y, z, w) instead of yaw and pitch.
  float overrideRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool overrideRotationActive = false;
  float cameraSpeedScale = 1.0f;

  // ------------------------------------------------------------ program flags
  bool quit = false;
  bool applicationActive = false;
  bool screenshotRequest = false;

  // Mission load: frame counters, camera at the world origin 100 above ground, yaw and pitch
  // 0, screenshot request cleared, camera speed scale 1.0.
  void ResetForMission();

 private:
  uint32_t realStartTick_ = 0;
  float realTime_ = 0.0f;
  float realStep_ = 0.0f;
  float gameTime_ = 0.0f;
  float gameStep_ = 0.0f;
  float previousGameTime_ = 0.0f;
  float realBase_ = 0.0f;
  uint32_t gameStartTick_ = 0;
  float gameSpeed_ = 0.0f;
  float gameBase_ = 0.0f;
  float cameraX_ = 0.0f;
  float cameraY_ = 0.0f;
  float cameraZ_ = 0.0f;
  float cameraHeight_ = 0.0f;  // above ground
  float previousRealTime_ = 0.0f;
  std::array<bool, kKeyTableSize> keys_{};
  std::array<MouseButtonTimer, kMouseTimerCount> mouseTimers_{};
  float fpsWindowStart_ = 0.0f;
  float framesPerSecond_ = 0.0f;
  int32_t framesCounted_ = 0;
  const CameraGroundQuery* ground_ = nullptr;
  bool timeOfDayFromLight_ = false;
};

// The one program-wide frame record, and its reset to the start-up state for tests.
FrameState& GetFrameState();
void ResetFrameState();

// The clock operations on the program-wide record.
float ReadRealClock();
float ReadGameClock();
void StartRealClock(float t);
void StartGameClock(float t);
void SetGameSpeed(float speed);
float GetFramesPerSecond();

}  // namespace kvz
