// The particle emitters an entity runs on the nodes of its model: one per node, started and
// stopped by name or for the smoke nodes, shown and hidden together.
#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "render/const_anim.h"
#include "render/particle_emitter.h"

namespace kvz {

int Entity::SetNodeEmitter(int node, bool on, float startTime) {
  std::vector<int32_t>& handles = state->nodeEmitters;
  if (node < 0 || handles.empty() || node >= static_cast<int>(handles.size())) return 0;
  int32_t& handle = handles[static_cast<size_t>(node)];
  if (!on) {
    StopParticleEmitter(handle);
    handle = -1;
    return -1;
  }
  const ConstAnim* model = state->model;
  if (model == nullptr) return 0;
  if (handle >= 0 && ParticleEmitterExists(handle)) return handle;
  const ParticleParams* params = model->node_particles(node);
  if (params == nullptr) return 0;
  StopParticleEmitter(handle);
  handle = CreateParticleEmitter(startTime < 0.0f ? GetEntityServices().GetGameTime() : startTime, params);
  // The node effects' pass places the emitters of the entities marked so.
  if (handle != -1) {
    nodeEmittersStarted = true;
    NoteNodeEmitterStarted(this);
  }
  return handle;
}

void Entity::SetNodeEmitterByName(const char* name, bool on) {
  if (state->model == nullptr) return;
  SetNodeEmitter(state->model->find_node(name), on, -1.0f);
}

void Entity::SetSmokeEmitters(bool on) {
  if (smokeNodes.empty()) return;
  if (on ? state->model == nullptr : state->nodeEmitters.empty()) return;
  for (int32_t node : smokeNodes) SetNodeEmitter(node, on, -1.0f);
}

void Entity::SetAllEmitterParameter(bool visible) {
  const ConstAnim* model = state->model;
  const std::vector<int32_t>& handles = state->nodeEmitters;
  if (model == nullptr || handles.empty()) return;
  const int n = std::min(model->node_count(), static_cast<int>(handles.size()));
  for (int node = 0; node < n; ++node) {
    const int32_t handle = handles[static_cast<size_t>(node)];
    if (model->node_particles(node) != nullptr && ParticleEmitterExists(handle)) {
      SetParticleEmitterVisible(handle, visible);
    }
  }
}

}  // namespace kvz
