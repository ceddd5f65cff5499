// Camera effects: short scripted camera flights around an attack, read from data\camfx\<name>.cfx.
// One program-wide CameraFXClass loads effects by name, runs at most one at a time, moves the
// camera toward each move step's goal frame by frame and puts the camera back afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

class Entity;

// Where a move step flies to.
enum CameraFxDestination : int32_t { kFxDestNull = 0, kFxDestTarget = 1, kFxDestAttacker = 2, kFxDestOrigin = 3 };
// How a direction or yaw is measured.
enum CameraFxCode : int32_t {
  kFxCodeZero = 0,
  kFxCodeTarget = 1,
  kFxCodeAttacker = 2,
  kFxCodeLeftSide = 3,
  kFxCodeRightSide = 4,
  kFxCodeFrontSide = 5,
  kFxCodeBackSide = 6,
};

struct CameraFXStep {
  int32_t kind = 0;  // 0 move, 1 wait
  // Move (defaults of a fresh `move` block).
  int32_t destination = kFxDestNull;
  float speed = 1.0f;
  float distanceFactor = 5.0f;
  float distanceOffset = 0.0f;
  int32_t directionCode = kFxCodeAttacker;
  float directionAngle = 0.0f;
  int32_t yawCode = kFxCodeTarget;
  float yawAngle = 0.0f;
  float pitchFactor = 1.0f;
  float pitchOffset = 0.0f;
  float altitudeFactor = 2.0f;
  float altitudeOffset = 0.0f;
  // Wait.
  float time = 0.0f;
};

struct CameraFxEffect {
  std::string name;
  std::vector<CameraFXStep> steps;
};

// Parses the text of a .cfx file into steps; false with the reader's error text otherwise.
bool ParseCameraEffect(std::string_view text, std::vector<CameraFXStep>& steps, std::string& error);

// What an effect knows about the two entities, noted when it starts.
struct CameraFxSubject {
  float attackerPosition[3] = {};  // x, height, z
  float targetPosition[3] = {};
  int32_t attackerFacing = 0;  // 0..7
  int32_t targetFacing = 0;
  float targetSize = 1.0f;    // largest footprint extent
  float targetHeight = 1.0f;  // height extent
};
CameraFxSubject DescribeCameraFxSubject(Entity* attacker, Entity* target);

class CameraFXClass {
 public:
  // The effect loaded just now, or null when it was loaded already or cannot be read (logged).
  CameraFxEffect* PreloadEffect(const char* name);
  int StartEffect(const char* name, Entity* attacker, Entity* target);
  int StartEffect(const char* name, const CameraFxSubject& subject);
  void Update();
  void NextStep();
  void StopEffect();
  void FreeEffects();
  bool IsRunning() const { return running_ != nullptr; }

  int32_t LoadedCount() const { return static_cast<int32_t>(effects_.size()); }
  int32_t CurrentStep() const { return step_; }

 private:
  CameraFxEffect* Find(std::string_view name) const;
  float Heading(int32_t destination) const;

  std::vector<std::unique_ptr<CameraFxEffect>> effects_;  // newest first
  float stepStart_ = 0.0f;
  CameraFxEffect* running_ = nullptr;
  int32_t step_ = 0;
  float savedX_ = 0.0f, savedHeight_ = 0.0f, savedZ_ = 0.0f, savedPitch_ = 0.0f, savedYaw_ = 0.0f;
  CameraFxSubject subject_;
};

CameraFXClass& GetCameraFx();

// The entity hook: frees the loaded effects, then starts a random one of the attacker
// template's `camera_fx` list, or "test" without a list.
void StartUnitCameraEffect(Entity* attacker, Entity* target, float attackerTime, float targetTime);

}  // namespace kvz
