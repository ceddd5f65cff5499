// The camera effects; see camera_fx.h.
#include "mission/camera_fx.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "ui/ui_services.h"

namespace kvz {

namespace {

// A .cfx file is a few hundred bytes; anything far larger is not one.
constexpr uint32_t kMaxEffectFileSize = 1u << 20;

// A word of `names` (any letter case) gives its index; another word keeps `value`.
void SetFromWord(const DefToken& token, std::initializer_list<const char*> names, int32_t& value) {
  // The position in the list is the stored code, so each word list must keep the order of the enum
  // it fills: "attacker" stands third in both lists used here and gives 2.
  int32_t index = 0;
  for (const char* name : names) {
    if (strcasecmp(token.CStr(), name) == 0) {
      value = index;
      return;
    }
    ++index;
  }
}

// Keeps the order of CameraFxCode, zero = 0 up to backside = 6. Direction and yaw commands share
// it.
constexpr std::initializer_list<const char*> kCodeWords = {"zero",     "target",    "attacker", "leftside",
                                                           "rightside", "frontside", "backside"};

// Adds a single turn: an angle below -2 pi stays negative, and one above 2 pi is left as it is.
float Positive(float angle) { return angle < 0.0f ? angle + kTwoPi : angle; }

// Blends `angle` toward `goal` by k (both 0..2 pi, taking the short way round); true when it
// arrived.
bool TurnToward(float& angle, float goal, float k) {
  goal = Positive(goal);
  // More than half a turn apart means the short way crosses zero, so the larger angle is moved one
  // turn down. From 0.2 to 6.1 the goal becomes about -0.18 and the turn is 0.38 backward instead
  // of 5.9 forward.
  if (std::fabs(angle - goal) > kPi) {
    if (angle > kPi) angle -= kTwoPi;
    if (goal > kPi) goal -= kTwoPi;
  }
  // A share above 1 would swing past the goal, so it lands on it exactly.
  angle = k > 1.0f ? goal : angle - k * (angle - goal);
  // Tested before the wrap below, while both angles are still in the same range: -0.18 against a
  // goal of -0.183 has arrived, but after the wrap it would read about 6.10.
  const bool reached = std::fabs(angle - goal) < 0.01f;
  angle = Positive(angle);
  return reached;
}

}  // namespace

// Each block becomes one step, in file order. The list is emptied first, so a failed read leaves
// no steps.
bool ParseCameraEffect(std::string_view text, std::vector<CameraFXStep>& steps, std::string& error) {
  steps.clear();
  DefReader reader;
  reader.SetCameraMoveGrammar();
  if (reader.LoadText(text) != 0 || reader.Validate() != 0) {
    error = reader.GetErrorText();
    // The text must not stay empty on failure, because PreloadEffect judges success by an empty
    // error and not by the return value.
    if (error.empty()) error = "not readable";
    return false;
  }
  namespace kw = defkw::camera_move;
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    const DefBlock* block = reader.GetBlock(b);
    if (block == nullptr) continue;
    // A fresh step for each block, so a setting the block leaves out keeps its default from
    // CameraFXStep.
    CameraFXStep step;
    step.kind = block->KeywordIndex() == kw::kBlockWait ? 1 : 0;
    for (const DefNode* node : block->children) {
      if (!node->IsCommand()) continue;
      const int32_t n = node->paramCount;
      // A missing or non-numeric parameter counts as 0, not as the step's default: a distance
      // command with the single number 3 gives factor 3 and offset 0.
      auto num = [&](int32_t i) { return i < n && node->Param(i).IsNum() ? node->Param(i).AsFloat() : 0.0f; };
      const bool word = n > 0 && node->Param(0).IsStr();
      switch (node->KeywordIndex()) {
        case kw::kDestination:
          if (word) SetFromWord(node->Param(0), {"null", "target", "attacker", "origin"}, step.destination);
          break;
        case kw::kSpeed:
          step.speed = num(0);
          break;
        case kw::kDistance:
          step.distanceFactor = num(0);
          step.distanceOffset = num(1);
          break;
        case kw::kDirection:
          // An unknown word keeps the default code, yet the angle is still read from the second
          // parameter. It is in radians, since Update adds it to the computed angle as it is.
          if (word) SetFromWord(node->Param(0), kCodeWords, step.directionCode);
          step.directionAngle = num(1);
          break;
        case kw::kYaw:
          if (word) SetFromWord(node->Param(0), kCodeWords, step.yawCode);
          step.yawAngle = num(1);
          break;
        case kw::kPitch:
          step.pitchFactor = num(0);
          step.pitchOffset = num(1);
          break;
        case kw::kAltitude:
          step.altitudeFactor = num(0);
          step.altitudeOffset = num(1);
          break;
        case kw::kTime:
          step.time = num(0);
          break;
        default:
          break;
      }
    }
    steps.push_back(step);
  }
  return true;
}

// Copies plain values instead of keeping the entity pointers, so a running effect does not follow
// or touch the entities afterwards. A null entity, or one without state, leaves zero position and
// facing.
CameraFxSubject DescribeCameraFxSubject(Entity* attacker, Entity* target) {
  CameraFxSubject s;
  auto note = [](Entity* e, float position[3], int32_t& facing) {
    if (e == nullptr || !e->state) return;
    for (int i = 0; i < 3; ++i) position[i] = static_cast<float>(e->state->position[i]);
    // Keeps the facing in 0..7, which Heading turns into steps of 45 degrees.
    facing = e->state->facing & 7;
  };
  note(attacker, s.attackerPosition, s.attackerFacing);
  note(target, s.targetPosition, s.targetFacing);
  if (target != nullptr && target->state && target->unitTemplate != nullptr &&
      target->unitTemplate->footprint) {
    const UnitProjection& p = *target->unitTemplate->footprint;
    // The longer side counts: a 2 by 5 footprint gives size 5, and the default distance factor 5
    // then puts the camera 25 away. Without a footprint size and height stay 1.
    s.targetSize = static_cast<float>(std::max(p.width, p.depth));
    s.targetHeight = static_cast<float>(p.height);
  }
  return s;
}

CameraFxEffect* CameraFXClass::Find(std::string_view name) const {
  for (const auto& effect : effects_) {
    // The lengths are compared first because strncasecmp looks at the given length only; without
    // that "test" would also find "test2".
    if (effect->name.size() == name.size() && strncasecmp(effect->name.c_str(), name.data(), name.size()) == 0) {
      return effect.get();
    }
  }
  return nullptr;
}

// Null also means "already loaded", so a caller that wants the effect itself asks Find first, as
// StartEffect does.
CameraFxEffect* CameraFXClass::PreloadEffect(const char* name) {
  if (name == nullptr || Find(name) != nullptr) return nullptr;
  std::string error;
  std::vector<CameraFXStep> steps;
  const std::string_view view(name);
  // The name becomes part of a path, so separators and ".." are refused, as they could lead out of
  // data\camfx.
  if (view.empty() || view.find_first_of("\\/") != std::string_view::npos || view.find("..") != std::string_view::npos) {
    error = "name refused";
  } else {
    std::string text;
    const std::string path = "data\\camfx\\" + std::string(view) + ".cfx";
    if (FileSystem().ReadWholeFile(path, text, kMaxEffectFileSize) != PackedFileSystem::WholeRead::kRead) {
      error = "cannot read " + path;
    } else {
      ParseCameraEffect(text, steps, error);
    }
  }
  if (!error.empty()) {
    LogGeneral("CameraFXClass::PreloadEffect: error in file %s: %s\n", name, error.c_str());
    return nullptr;
  }
  auto effect = std::make_unique<CameraFxEffect>();
  effect->name = view;
  effect->steps = std::move(steps);
  // The effects are held by pointer, so shifting the list here does not move them and running_
  // stays valid.
  effects_.insert(effects_.begin(), std::move(effect));
  return effects_.front().get();
}

int CameraFXClass::StartEffect(const char* name, Entity* attacker, Entity* target) {
  return StartEffect(name, DescribeCameraFxSubject(attacker, target));
}

// Returns -1 when the effect cannot be loaded or has no steps, else 0. Zero also covers effects
// switched off in the options and an empty name, so only IsRunning tells whether a flight began.
int CameraFXClass::StartEffect(const char* name, const CameraFxSubject& subject) {
  // Stopping puts the camera back first; otherwise the view saved below would be one from the
  // middle of the old flight.
  if (IsRunning()) StopEffect();
  if (!GetGameOptions().cameraEffects || name == nullptr || name[0] == '\0') return 0;
  CameraFxEffect* effect = Find(name);
  if (effect == nullptr) effect = PreloadEffect(name);
  if (effect == nullptr) {
    LogGeneral("CameraFXClass::StartEffect: failed to open camera effect: %s\n", name);
    return -1;
  }
  // An effect without steps would hold the camera with nothing to do: it is not started.
  if (effect->steps.empty()) {
    LogGeneral("CameraFXClass::StartEffect: camera effect %s has no steps\n", name);
    return -1;
  }
  FrameState& frame = GetFrameState();
  frame.GetCameraTarget(savedX_, savedZ_, savedHeight_);
  savedPitch_ = frame.pitch;
  savedYaw_ = frame.yaw;
  running_ = effect;
  step_ = 0;
  subject_ = subject;
  stepStart_ = frame.GameTime();
  Ui().ShowPointer(false);
  return 0;
}

void CameraFXClass::NextStep() {
  if (!IsRunning()) return;
  // With three steps, a call during step 2 ends the effect, so step_ stays a valid index while one
  // runs.
  if (step_ + 1 >= static_cast<int32_t>(running_->steps.size())) {
    StopEffect();
    return;
  }
  ++step_;
  stepStart_ = GetFrameState().GameTime();
}

void CameraFXClass::StopEffect() {
  // Without a running effect the saved view is stale or still zero and must not reach the camera.
  if (!IsRunning()) return;
  running_ = nullptr;
  FrameState& frame = GetFrameState();
  frame.SetCameraTarget(savedX_, savedZ_, savedHeight_);
  frame.pitch = savedPitch_;
  frame.yaw = savedYaw_;
  Ui().ShowPointer(true);
}

void CameraFXClass::FreeEffects() {
  // running_ points into effects_, so the effect has to end before the list is cleared.
  if (IsRunning()) StopEffect();
  effects_.clear();
}

// The heading of the destination entity's facing; a step flying to no entity (null or origin)
// takes the attacker's, so the side codes still mean something.
float CameraFXClass::Heading(int32_t destination) const {
  // Each facing is an eighth of a turn: facing 2 gives pi / 2.
  const int32_t facing = destination == kFxDestTarget ? subject_.targetFacing : subject_.attackerFacing;
  return static_cast<float>(facing) * (kPi / 4.0f);
}

// Works on the current step for one frame. A wait ends by the clock; a move ends when position,
// yaw and pitch all count as reached in the same frame.
void CameraFXClass::Update() {
  if (!IsRunning()) return;
  FrameState& frame = GetFrameState();
  // TurnToward expects the current angle in 0..2 pi.
  if (frame.yaw < 0.0f) frame.yaw += kTwoPi;
  if (frame.pitch < 0.0f) frame.pitch += kTwoPi;
  const CameraFXStep& step = running_->steps[static_cast<size_t>(step_)];
  if (step.kind == 1) {
    if (frame.GameTime() - stepStart_ > step.time) NextStep();
    return;
  }
  const float s = frame.RealStep();
  const float heading = Heading(step.destination);
  const float* target = subject_.targetPosition;
  const float* attacker = subject_.attackerPosition;

  float camX = 0.0f, camZ = 0.0f, camH = 0.0f;
  frame.GetCameraTarget(camX, camZ, camH);
  bool positionReached = false;
  if (step.destination != kFxDestNull) {
    // The origin destination keeps these values, which fly the camera back to the view saved at
    // the start.
    float dx = savedX_, dz = savedZ_, goalHeight = savedHeight_;
    if (step.destination != kFxDestOrigin) {
      const float* d = step.destination == kFxDestTarget ? target : attacker;
      dx = d[0];
      dz = d[2];
      if (step.directionCode != kFxCodeZero) {
        float a = 0.0f;
        switch (step.directionCode) {
          // Measured from the destination in the x/z plane. When the destination is the target
          // itself, atan2(0, 0) gives 0 and the step's angle alone decides.
          case kFxCodeTarget: a = std::atan2(target[2] - dz, target[0] - dx); break;
          case kFxCodeAttacker: a = std::atan2(attacker[2] - dz, attacker[0] - dx); break;
          case kFxCodeLeftSide: a = heading - kPi / 2.0f; break;
          case kFxCodeRightSide: a = heading + kPi / 2.0f; break;
          case kFxCodeFrontSide: a = heading; break;
          default: a = heading + kPi; break;
        }
        a = Positive(a) + step.directionAngle;
        // The target's size sets the distance even when the destination is the attacker.
        const float r = step.distanceFactor * subject_.targetSize + step.distanceOffset;
        dx += r * std::cos(a);
        dz += r * std::sin(a);
      }
      goalHeight = step.altitudeFactor * subject_.targetHeight + step.altitudeOffset;
    }
    // The share of the remaining way covered this frame: a step of 0.02 at speed 1 gives 0.015, so
    // the flight slows down as it nears the goal. Above 1 the camera goes straight to the goal.
    const float k = 0.75f * s * step.speed;
    float nx = dx, nz = dz, nh = goalHeight;
    if (k <= 1.0f) {
      nx = camX - k * (camX - dx);
      nz = camZ - k * (camZ - dz);
      nh = camH - k * (camH - goalHeight);
    }
    frame.SetCameraTarget(nx, nz, nh);
    float setX = 0.0f, setZ = 0.0f, setH = 0.0f;
    frame.GetCameraTarget(setX, setZ, setH);
    // Judged by how little the camera moved this frame, not by its distance from the goal.
    positionReached = std::fabs(setX - camX) < 0.01f || std::fabs(setZ - camZ) < 0.01f;
    // Yaw and pitch below aim from the new position.
    camX = setX;
    camZ = setZ;
  }

  const float kTurn = 1.2f * s * step.speed;
  bool yawReached = true;
  if (step.yawCode != kFxCodeZero) {
    float goal = savedYaw_;
    if (step.destination != kFxDestOrigin) {
      switch (step.yawCode) {
        // By this formula yaw 0 looks along +z and pi / 2 along +x: a target 10 away in x gives
        // atan2(0, -10) = pi, less pi / 2.
        case kFxCodeTarget: goal = std::atan2(target[2] - camZ, -(target[0] - camX)) - kPi / 2.0f; break;
        case kFxCodeAttacker: goal = std::atan2(attacker[2] - camZ, -(attacker[0] - camX)) - kPi / 2.0f; break;
        case kFxCodeLeftSide: goal = heading - kPi; break;
        case kFxCodeRightSide: goal = heading; break;
        case kFxCodeFrontSide: goal = heading - kPi / 2.0f; break;
        default: goal = heading + kPi / 2.0f; break;
      }
      goal += step.yawAngle;
    }
    yawReached = TurnToward(frame.yaw, goal, kTurn);
  }

  float pitchGoal = savedPitch_;
  if (step.destination != kFxDestOrigin) {
    const float ex = target[0] - camX, ey = target[1] - frame.CameraY(), ez = target[2] - camZ;
    const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
    // The nearer the camera, the larger the pitch: height 1 with factor 1 gives about 0.1 at
    // distance 10 and 0.46 at distance 2.
    pitchGoal = std::atan2(step.pitchFactor * subject_.targetHeight, d) + step.pitchOffset;
  }
  const bool pitchReached = TurnToward(frame.pitch, pitchGoal, kTurn);

  // Must stay last: NextStep may end the effect and clear running_, and `step` belongs to the step
  // that just finished.
  if (positionReached && yawReached && pitchReached) NextStep();
}

CameraFXClass& GetCameraFx() {
  static CameraFXClass fx;
  return fx;
}

void StartUnitCameraEffect(Entity* attacker, Entity* target, float, float) {
  CameraFXClass& fx = GetCameraFx();
  // Stops a flight still under way and empties the cache, so the chosen effect is read from its
  // file again each time.
  fx.FreeEffects();
  const UnitTemplate* t = attacker != nullptr ? attacker->unitTemplate : nullptr;
  std::string name = "test";
  if (t != nullptr && !t->cameraEffects.empty()) {
    // The list is known to be non-empty here, so the remainder is defined and lies within it.
    name = t->cameraEffects[static_cast<size_t>(platform::Rand()) % t->cameraEffects.size()];
  }
  fx.StartEffect(name.c_str(), attacker, target);
}

}  // namespace kvz
