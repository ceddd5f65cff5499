// Fuzz target of particle parameter sets: arbitrary bytes as an emitter node file, read as the
// hierarchy loader reads it, then driven through an emitter's life (spawning, frames of every
// length, a pause, time running back, a jump far ahead, a moving emitter with wind and lights,
// stopping). Every particle must stay within the limit and every frame index within its
// emitter's frames. The simulated work of one input is bounded, so that the target runs
// hundreds of inputs a second: a few seconds of game time (and the jump, which the sub-step cap
// keeps to 100 steps a particle), and no more particles than a small rate and maximum allow
// (the live-particle limit itself is a unit test's).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sys.h"
#include "render/chunk_file.h"
#include "render/particle.h"
#include "render/particle_emitter.h"
#include "render/particle_light.h"
#include "render/particle_params.h"
#include "render/world_services.h"
#include "support/null_grid.h"

namespace {

// A flat running grid that counts lights in and out, so that a light removed twice or never
// removed shows.
class CountingLights : public kvz::test::NullGrid {
 public:
  void add_point_light(kvz::PointLight&) override { ++live; }
  void remove_point_light(kvz::PointLight&) override {
    if (--live < 0) std::abort();
  }
  int live = 0;
};

void Check() {
  if (kvz::ParticleCount() > kvz::kMaxLiveParticles) std::abort();
  int n = 0;
  for (const kvz::Particle* p = kvz::FirstParticle(); p; p = p->next()) {
    ++n;
    const kvz::ParticleEmitter* e = p->emitter();
    if (!e) std::abort();
    const int frames = e->frame_count();
    if (p->frame() < 0 || (frames > 0 && p->frame() >= frames) || (frames == 0 && p->frame() != 0)) std::abort();
    if (p->texture() != e->frame_texture(p->frame())) std::abort();
  }
  if (n != kvz::ParticleCount()) std::abort();
}

// The rate and maximum an input may ask for: with them at most a few hundred particles live.
constexpr float kMaxRate = 40.0f;
constexpr int32_t kMaxParticles = 32;

void Frame(int id, float t, float x) {
  kvz::MoveParticleEmitter(id, x, 0.5f * x, -x);
  kvz::MoveParticlesWithEmitters();
  kvz::UpdateParticleEmitters(t);
  Check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CountingLights lights;
  kvz::SetRunningGrid(&lights);
  kvz::platform::SRand(static_cast<uint32_t>(size));
  kvz::SetParticleWind({0.6f, 0.0f, 0.8f}, static_cast<float>(size % 17));

  kvz::ParticleParams params;
  {
    kvz::ChunkFileReader reader(data, size);
    if (reader.is_open()) kvz::ReadParticleParams(reader, params, "fuzz", "node.msh");
  }
  if (params.header.rate > kMaxRate) params.header.rate = kMaxRate;
  if (params.header.max_particles > kMaxParticles) params.header.max_particles = kMaxParticles;
  volatile float duration = kvz::ParticleParamsDuration(&params);
  volatile bool bit7 = kvz::ParticleParamsBit7(&params);
  (void)duration;
  (void)bit7;

  const int id = kvz::CreateParticleEmitter(0.0f, &params);
  if (id != -1) {
    if (!kvz::ParticleEmitterExists(id)) std::abort();
    (void)kvz::ParticleEmitterAlignsToNode(id);
    float t = 0.0f;
    for (int k = 0; k < 12; ++k, t += 1.0f / 30.0f) Frame(id, t, 0.1f * static_cast<float>(k));
    t += 1.5f;  // a pause
    Frame(id, t, 5.0f);
    for (int k = 0; k < 3; ++k, t += 0.35f) Frame(id, t, 5.0f + static_cast<float>(k));
    kvz::SetParticleEmitterVisible(id, false);
    Frame(id, 1.0f, 0.0f);  // the clock runs back
    Frame(id, 1e7f, 3.0f);  // and far ahead
    kvz::StopParticleEmitter(id);
    Frame(id, 1e7f + 0.5f, 3.0f);
  }
  kvz::FreeAllParticleEmitters();
  if (kvz::ParticleCount() != 0 || kvz::ParticleEmitterCount() != 0 || lights.live != 0) std::abort();
  kvz::SetRunningGrid(nullptr);
  return 0;
}
