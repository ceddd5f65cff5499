// The map objects: constructors with their flags and the per-frame updates of static objects,
// editor helpers and explosions.
#include "entities/static_objects.h"

#include <cmath>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/engine_links.h"
#include "entities/entity_services.h"
#include "render/const_anim.h"
#include "render/math.h"

namespace kvz {
namespace {

// Radians added per update, not per second, so the spin speed follows the update rate: a full turn
// takes about 32 updates (6.283 / 0.2).
constexpr float kHelperSpinStep = 0.2f;
constexpr float kFullTurn = 6.2831855f;
constexpr int32_t kHelperBobSteps = 32;

}  // namespace

// Adds to the flags that the base constructor left in the state record, so that record must
// already exist here.
StaticObject::StaticObject() { state->flags |= kStateMapObject | kStateAnimates; }

int StaticObject::Update(float now) {
  UpdateDestruction(now, nullptr);
  int frames = state->model ? links::FrameCount(state->model) : 0;
  // A model without frames has nothing to animate (and no frame to take a remainder of).
  if (state->model && (state->flags & kStateAnimates) != 0 && frames > 0) {
    // At 25 frames per second, a start frame of 3 and 2 seconds elapsed give 53; with 20 frames
    // the remainder shows frame 13.
    int32_t frame = static_cast<int32_t>((now - startTime) * kObjectFramesPerSecond) + startFrame;
    frame %= frames;
    // The remainder keeps the sign of its dividend, so a negative start frame or a clock behind
    // startTime would give a negative index.
    if (frame < 0) frame += frames;
    GetEntityServices().SetAnimationFrame(this, frame);
  } else {
    // The start moves along while nothing animates, so that a later animation resumes from the
    // standing frame without a jump.
    startTime = now;
    startFrame = state->animationFrame;
  }
  return 0;
}

// Does not call StaticObject::Update, so the model's frame animation is not advanced here.
int GeneralHelper::Update(float now) {
  UpdateDestruction(now, nullptr);
  // Counters 0 to 15 raise the marker and 16 to 31 lower it by the same step, 16 * 0.4 = 6.4 at
  // the default amplitude, so each cycle ends at its starting height.
  if (bobCounter < kHelperBobSteps / 2) {
    state->floatPosition[1] += amplitude;
  } else {
    state->floatPosition[1] -= amplitude;
  }
  bobCounter = (bobCounter + 1) % kHelperBobSteps;
  if (state->model) {
    spinAngle = std::fmod(spinAngle + kHelperSpinStep, kFullTurn);
    if (state->nodeMatrixOverrides) {
      Matrix4 spin;
      Quaternion().FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), spinAngle).ToMatrix(spin);
      state->nodeMatrixOverrides->set(0, spin);
    }
  }
  return 0;
}

void GeneralHelper::Save(std::string* file) {
  StaticObject::Save(file);
  if (file == nullptr) return;
  AppendFormat(*file, "\t%s %d %f;\n", ObjectGrammar().CommandKeyword(defkw::object::kHelperBob), bobCounter,
               static_cast<double>(spinAngle));
}

void GeneralHelper::LoadKey(const DefCommand& command) {
  if (command.KeywordIndex() != defkw::object::kHelperBob) {
    StaticObject::LoadKey(command);
    return;
  }
  const float counter = command.Param(0).AsFloat();
  const float angle = command.Param(1).AsFloat();
  // Tested before the cast, since converting NaN or a float out of range to an integer is
  // undefined. A refused command leaves both fields as they were.
  if (!std::isfinite(counter) || counter < 0.0f || counter >= static_cast<float>(kHelperBobSteps) ||
      !std::isfinite(angle)) {
    LogGeneral("GeneralHelper::LoadKey: helper_bob %f %f ignored\n", static_cast<double>(counter),
               static_cast<double>(angle));
    return;
  }
  bobCounter = static_cast<int32_t>(counter);
  spinAngle = std::fmod(angle, kFullTurn);
}

Explosion::Explosion() {
  state->SetGridMode(1);
  Entity::SetSelectable(false);
  state->flags &= ~static_cast<uint32_t>(kStateActive);
  state->flags |= kStateNodeEffectsRestart | kStateMapObject;
  creationTime = GetEntityServices().GetGameTime();
}

int Explosion::Update(float now) {
  UpdateDestruction(now, nullptr);
  if (state->model) {
    PlayDeathSoundOnce();
    // No remainder is taken, so the animation plays once: with 10 frames, 0.4 seconds gives frame
    // 10 and the effect is destroyed.
    int32_t frame = static_cast<int32_t>((now - creationTime) * kObjectFramesPerSecond);
    if (frame < links::FrameCount(state->model)) {
      GetEntityServices().SetAnimationFrame(this, frame);
      return 0;
    }
  }
  // Also reached without a model, so such an effect ends at its first update.
  Destroy(-1.0f);
  return 0;
}

LightEntity::LightEntity() {
  state->SetGridMode(1);
  Entity::SetSelectable(false);
}

}  // namespace kvz
