// The infantry unit's animations. See infantry_unit.h; the movement is infantry_range.cpp.
#include "units/infantry_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "entities/entity_rules.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "units/fire_blocks.h"
#include "units/move_grid.h"

namespace kvz {
namespace {

// The front entry of the template's state animations counts as the default model. A missing
// template or an empty list gives null, on which InitModels stops.
ConstAnim* DefaultModelOf(const UnitTemplate* t) {
  return t != nullptr && !t->stateAnimations.empty() ? t->stateAnimations.front() : nullptr;
}

int FramesOf(const ConstAnim* model) { return model ? model->frame_count() : 0; }

// The aim time of phase 2 by type code; negative: keep the attack's own.
float AimTimeOf(int32_t typeCode) {
  switch (typeCode) {
    case 7: case 8: case 15: case 19: case 22: case 24: return 0.2f;
    case 14: return 0.4f;
    case 18: return 0.25f;
    case 44: return 0.55f;
    default: return -1.0f;
  }
}

// A dying soldier's body has sunk this far by the end of the destruction.
constexpr float kSinkDepth = 3.0f;

}  // namespace

InfantryUnit::InfantryUnit() { min_ap_fraction = kMinApFraction; }

// Cuts at the first dot, then at the last underscore before it: "guard_a_nude1.ani" becomes
// "guard_a", to which InitModels adds each animation's suffix.
std::string InfantryUnit::AnimationBaseName(const std::string& modelName) {
  std::string base = modelName.substr(0, modelName.find('.'));
  const size_t cut = base.rfind('_');
  if (cut != std::string::npos) base.resize(cut);
  return base;
}

// Pose 1 lies strictly between 0.6 and 1.28 rad, pose 2 from 1.28 up to pi. Everything else gets
// pose 0, including targets below the soldier, whose angles Update wraps to above pi.
int InfantryUnit::FiringPoseOf(float a) {
  if (a > 0.6f && a < 1.28f) return 1;
  if (a >= 1.28f && a <= std::numbers::pi_v<float>) return 2;
  return 0;
}

// Only the default model and the first idle loop are required; without either, this returns 0
// before the base class's InitModels runs. The other animations may stay null, so their users test
// them first.
int InfantryUnit::InitModels() {
  const ConstAnim* model = DefaultModelOf(unitTemplate);
  if (model == nullptr) return 0;
  const std::string base = AnimationBaseName(model->name());
  const char* folder = unitTemplate->folder.c_str();
  EntityServices& services = GetEntityServices();
  char name[256];
  for (int k = 0; k < 3; ++k) {
    std::snprintf(name, sizeof name, "%s_nude%d.ani", base.c_str(), k + 1);
    idle_animations[k] = services.LoadAnimation(folder, name);
    std::snprintf(name, sizeof name, "%s_fire%d.ani", base.c_str(), k + 1);
    fire_animations[k] = services.LoadAnimation(folder, name);
  }
  std::snprintf(name, sizeof name, "%s_die.ani", base.c_str());
  death_animation = services.LoadAnimation(folder, name);
  std::snprintf(name, sizeof name, "%s_run.ani", base.c_str());
  run_animation = services.LoadAnimation(folder, name);
  if (idle_animations[0] == nullptr) return 0;
  animation_state = kIdle;
  // Soldiers start their loops out of step: -0.5 to +0.499 s from now.
  const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(platform::Rand()) % 1000u) - 500;
  idle_start_time = services.GetGameTime() + static_cast<float>(r) / 1000.0f;
  // Needed before the first Update: with variation_time still 0, a variation would start as soon
  // as the idle loop first wrapped.
  ScheduleNextIdle();
  return UnitBase::InitModels();
}

void InfantryUnit::ShowModel(ConstAnim* model, int frame) {
  GetEntityServices().SetModel(this, model);
  ShowFrame(frame);
}

void InfantryUnit::ShowFrame(int frame) {
  GetEntityServices().SetAnimationFrame(this, frame);
  // Kept as the last frame shown. Update and UpdateIdle take a newly computed frame below it as
  // the sign that an animation has wrapped, which is why a newly started animation has to reset
  // it.
  state->animationFrame = frame;
}

void InfantryUnit::PlayIdle(float time, int index) {
  if (index < 0 || index > 2 || idle_animations[index] == nullptr) return;
  ShowModel(idle_animations[index], 0);
  animation_state = kIdle;
  idle_start_time = time;
}

void InfantryUnit::ScheduleNextIdle() {
  const auto r = static_cast<uint32_t>(platform::Rand());
  // The remainder gives 0 to 7.99 s on top of the fixed 4: r = 1250 leaves 450, so 4.5 + 4 = 8.5 s
  // from now.
  variation_time = GetEntityServices().GetGameTime() + static_cast<float>(r % 800u) / 100.0f + 4.0f;
}

void InfantryUnit::Fire(float time, EntityID target) {
  StartNodeEmitter(*this, "_shot");
  UnitBase::Fire(time, target);
}

void InfantryUnit::OnMoveStart(float time) {
  UnitBase::OnMoveStart(time);
  run_start_time = time;
  if (run_animation != nullptr) ShowModel(run_animation, kRunStartFrame);
  animation_state = kRunning;
  // The run counts its frames from the move's start, so the first step frame lies ahead.
  step_tracker = 0;
}

void InfantryUnit::OnMoveEnd(float time) {
  UnitBase::OnMoveEnd(time);
  PlayIdle(time, 0);
}

void InfantryUnit::PlayFootsteps(uint32_t frame) {
  const uint32_t tracker = step_tracker;
  // Stored before the early returns, so a step that made no sound is not made up for later.
  step_tracker = frame;
  bool crossed = false;
  for (const int32_t stepFrame : unitTemplate->stepFrames) {
    const auto f = static_cast<uint32_t>(stepFrame);
    // The span is open at the old frame and closed at the new one, so no step sounds twice. From 3
    // to 8, step frame 6 counts; after a wrap from 20 to 2, those above 20 or up to 2 count.
    crossed = crossed || (frame >= tracker ? (tracker < f && f <= frame) : (f > tracker || f <= frame));
  }
  if (!crossed) return;
  const std::vector<SoundFileEntry*>& samples = StepSoundSet(0);
  // The empty test also guards the remainder below against division by zero.
  if (samples.empty() || !PerceivedByLocalTeam(this)) return;
  GetEntityServices().PlaySampleAtEntity(samples[static_cast<uint32_t>(platform::Rand()) % samples.size()], this);
}

// Runs movement, destruction, attack, firing pose and idle in that order. A later stage can
// replace the model an earlier one showed, and busy keeps the idle loop from taking over. The
// result is always 0.
int InfantryUnit::Update(float gameTime) {
  DestructionProgress destruction;
  const int destroying = UpdateDestruction(gameTime, &destruction);
  bool busy = false;

  if (IsMoving()) {
    MotionSample sample;
    if (UpdatePathMovement(gameTime, sample) == 0) {
      Quaternion q;
      q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
      const float rotation[4] = {q.x, q.y, q.z, q.w};
      SetRotation(rotation);
      const float point[3] = {sample.x, GroundHeightAt(sample.x, sample.z), sample.z};
      SetFloatPosition(point);
      RefreshAllModelNodes();
      if (state->model != nullptr) {
        const int frame = AnimationFrameAt(gameTime, run_start_time, FramesOf(state->model));
        state->animationFrame = frame;
        if (unitTemplate != nullptr) PlayFootsteps(static_cast<uint32_t>(frame));
      }
      AfterMoveStep(gameTime);
      busy = true;
    }
  }

  if (destroying == 0 && death_animation != nullptr) {
    if (animation_state != kDying) {
      ShowModel(death_animation, 0);
      animation_state = kDying;
    }
    const int frames = FramesOf(death_animation);
    // One counter drives both the fall and the sinking. With 21 frames it runs from 0 to 920: the
    // animation plays below 20, the body lies still until 120, then sinks, reaching (920 - 20) /
    // 800 - 0.125 = 1, the full depth, at progress 1.
    const auto g = static_cast<int32_t>(static_cast<float>(frames + 899) * destruction.progress);
    if (g < frames - 1) {
      ShowFrame(g);
    } else {
      ShowFrame(std::max(frames - 1, 0));
      const float sink = static_cast<float>(g - frames + 1) / 800.0f - 0.125f;
      if (sink >= 0.0f) {
        // Measured from the ground each time rather than from the last height, so the sinking does
        // not add up between updates.
        state->floatPosition[1] = GroundHeightAt(state->floatPosition[0], state->floatPosition[2]) - kSinkDepth * sink;
      }
    }
    busy = true;
  } else if (animation_state == kDying) {
    // Once the destruction no longer reports 0, the state stays kDying; holding the last frame and
    // setting busy stops the idle loop from standing the body up again.
    ShowFrame(std::max(FramesOf(state->model) - 1, 0));
    busy = true;
  }

  if (IsAttacking()) {
    MotionSample sample;
    if (UpdateAttack(gameTime, sample) == 0) {
      const float aim = AimTimeOf(TypeCode());
      if (aim >= 0.0f) state->attack_aim_time = aim;
      Entity* target = GetEntityTable().FindEntity(state->attack_target_id);
      // Excluding kFiring keeps the pose from restarting at frame 0 on every update of phase 2,
      // and excluding kDying keeps the death animation. The target may already be gone from the
      // table.
      if (sample.phase == 2.0f && animation_state != kFiring && animation_state != kDying && target != nullptr) {
        const float* own = state->floatPosition;
        const float* at = target->state->floatPosition;
        float a = std::atan2(at[1] - own[1], std::hypot(at[0] - own[0], at[2] - own[2]));
        // A target 5 lower at distance 10 gives -0.46, wrapped to 5.82 and so pose 0; one 10
        // higher at distance 10 gives 0.79, pose 1.
        if (a < 0.0f) a += 2.0f * std::numbers::pi_v<float>;
        if (ConstAnim* pose = fire_animations[FiringPoseOf(a)]) {
          ShowModel(pose, 0);
          animation_state = kFiring;
          fire_start_time = gameTime;
        }
      }
      Quaternion q;
      q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
      const float rotation[4] = {q.x, q.y, q.z, q.w};
      SetRotation(rotation);
      state->floatPosition[1] = GroundHeightAt(state->floatPosition[0], state->floatPosition[2]);
      RefreshAllModelNodes();
      AfterAttackStep(gameTime);
      busy = true;
    }
  }

  if (animation_state == kFiring && state->model != nullptr) {
    const int frame = AnimationFrameAt(gameTime, fire_start_time, FramesOf(state->model));
    // A frame below the last one shown means the pose has wrapped, for example from 11 to 0 with
    // 12 frames.
    if (frame >= state->animationFrame) {
      ShowFrame(frame);
      return 0;
    }
    // The pose has played once: back to the idle loop. The attack sequence and the bullet in
    // flight release the unit, not the animation.
    PlayIdle(gameTime, 0);
  }

  if (busy || state->model == nullptr) return 0;
  UpdateIdle(gameTime);
  return 0;
}

void InfantryUnit::UpdateIdle(float t) {
  if (idle_animations[0] == nullptr) return;
  ConstAnim* model = state->model;
  // While a variation plays, variation_time holds its start; otherwise it holds the time the next
  // one is due. Ending a variation must therefore schedule anew.
  if (model != nullptr && (model == idle_animations[1] || model == idle_animations[2])) {
    const int frame = AnimationFrameAt(t, variation_time, FramesOf(model));
    if (frame < state->animationFrame) {
      PlayIdle(t, 0);
      ScheduleNextIdle();
    } else {
      ShowFrame(frame);
    }
    return;
  }
  if (model != idle_animations[0]) {
    GetEntityServices().SetModel(this, idle_animations[0]);
    animation_state = kIdle;
  }
  const int frame = AnimationFrameAt(t, idle_start_time, FramesOf(idle_animations[0]));
  if (t <= variation_time) {
    ShowFrame(frame);
  } else if (frame < state->animationFrame) {
    PlayIdle(t, 1 + static_cast<int>(static_cast<uint32_t>(platform::Rand()) % 2u));
    variation_time = t;
  } else {
    ShowFrame(frame);
  }
}

}  // namespace kvz
