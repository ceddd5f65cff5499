// The map objects: constructors with their flags and the per-frame updates of static objects,
// editor helpers and explosions.
#include "entities/static_objects.h"

#include <cmath>

#include "entities/engine_links.h"
#include "entities/entity_services.h"
#include "render/const_anim.h"
#include "render/math.h"

namespace kvz {
namespace {

constexpr float kHelperSpinStep = 0.2f;
constexpr float kFullTurn = 6.2831855f;
constexpr int32_t kHelperBobSteps = 32;

}  // namespace

StaticObject::StaticObject() { state->flags |= kStateMapObject | kStateAnimates; }

int StaticObject::Update(float now) {
  UpdateDestruction(now, nullptr);
  int frames = state->model ? links::FrameCount(state->model) : 0;
  // A model without frames has nothing to animate (and no frame to take a remainder of).
  if (state->model && (state->flags & kStateAnimates) != 0 && frames > 0) {
    int32_t frame = static_cast<int32_t>((now - startTime) * kObjectFramesPerSecond) + startFrame;
    frame %= frames;
    if (frame < 0) frame += frames;
    GetEntityServices().SetAnimationFrame(this, frame);
  } else {
    startTime = now;
    startFrame = state->animationFrame;
  }
  return 0;
}

int GeneralHelper::Update(float now) {
  UpdateDestruction(now, nullptr);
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
    int32_t frame = static_cast<int32_t>((now - creationTime) * kObjectFramesPerSecond);
    if (frame < links::FrameCount(state->model)) {
      GetEntityServices().SetAnimationFrame(this, frame);
      return 0;
    }
  }
  Destroy(-1.0f);
  return 0;
}

LightEntity::LightEntity() {
  state->SetGridMode(1);
  Entity::SetSelectable(false);
}

}  // namespace kvz
