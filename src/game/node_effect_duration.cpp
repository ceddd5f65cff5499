// How long the effects of a template's model last: see node_effects.h.
#include <algorithm>

#include "entities/unit_template.h"
#include "game/node_effects.h"
#include "render/const_anim.h"

namespace kvz {

// The particle header and the template headers name their parameters alike, so this file takes
// the one particle function it needs without the particle header.
float ParticleParamsDuration(const ParticleParams* params);

float GetModelEffectDuration(const UnitTemplate* unitTemplate) {
  if (unitTemplate == nullptr || unitTemplate->stateAnimations.empty() || unitTemplate->stateAnimations[0] == nullptr) {
    return -1.0f;
  }
  const ConstAnim* model = unitTemplate->stateAnimations[0];
  float longest = -1.0f;
  bool any = false;
  for (int node = 0; node < model->node_count(); ++node) {
    const ParticleParams* params = model->node_particles(node);
    if (params == nullptr) continue;
    const float duration = ParticleParamsDuration(params);
    if (duration < 0.0f) return -1.0f;
    longest = any ? std::max(longest, duration) : duration;
    any = true;
  }
  return any ? longest : -1.0f;
}

}  // namespace kvz
