// Particle frames: 225 emitters keeping over 10,000 particles alive (five or more tracks each, wind,
// frames, spreads, moving emitters), one benchmark iteration per mission frame; the target is at
// most 2 ms of CPU time per frame. Also the particle update alone, and slow frames.
#include <benchmark/benchmark.h>

#include <cmath>

#include "datakit/particle_writer.h"
#include "platform/sys.h"
#include "render/particle.h"
#include "render/particle_emitter.h"

namespace {

using kvz::datakit::ColourKey;
using kvz::datakit::FloatKey;
using kvz::datakit::ParticleSetBuilder;
using kvz::datakit::SwitchKey;

constexpr int kEmitters = 225;
constexpr float kLifetime = 1.5f;
// Spawn counts drop their fractions, so 36 a second makes one particle per frame at 30 frames a
// second and one every other frame at 60: 30 a second, 45 live per emitter.
constexpr float kRate = 36.0f;

// Smoke-like: random spawn spread and cones, key spreads, wind, three frames; and every fourth
// emitter a spark-like set with a sweeping cone, gravity and moving particles.
kvz::ParticleParams SmokeSet() {
  ParticleSetBuilder b;
  kvz::ParticleParamsHeader& h = b.header();
  h.flags = kvz::kParticleWind | kvz::kParticleMovesWithEmitter;
  h.rate = kRate;
  h.lifetime = kLifetime;
  h.extent_a = 2;
  h.extent_b = 2;
  h.cone_a = 20;
  h.cone_b = 20;
  h.rotation_step = 0.4f;
  h.rotation_spread = 0.3f;
  b.Frames("smoke", "smoke01", 3)
      .Track(kvz::kParamColour, {ColourKey(0, 0x404040), ColourKey(1, 0xA0A0A0)})
      .Track(kvz::kParamAlpha, {FloatKey(0, 0), FloatKey(0.2f, 0.6f), FloatKey(1, 0)})
      .Track(kvz::kParamSize, {FloatKey(0, 1, 0.3f), FloatKey(1, 4, 0.5f)})
      .Track(kvz::kParamSpeed, {FloatKey(0, 3, 0.5f), FloatKey(1, 1)})
      .Track(kvz::kParamSpin, {FloatKey(0, 0.5f, 0.2f)})
      .Track(kvz::kParamWindCoupling, {SwitchKey(0, true)});
  return b.params();
}

kvz::ParticleParams SparkSet() {
  ParticleSetBuilder b;
  kvz::ParticleParamsHeader& h = b.header();
  h.flags = kvz::kParticleOriented;
  h.rate = kRate;
  h.lifetime = kLifetime;
  h.cycle_mode = 3;
  h.mode_parameter = 7;
  h.cone_a = 60;
  h.cone_b = 30;
  b.Frames("sparks", "spark01", 1)
      .Track(kvz::kParamColour, {ColourKey(0, 0xFFF0A0), ColourKey(1, 0xFF8040)})
      .Track(kvz::kParamAlpha, {FloatKey(0, 1), FloatKey(1, 0)})
      .Track(kvz::kParamSizeA, {FloatKey(0, 0.8f)})
      .Track(kvz::kParamSizeB, {FloatKey(0, 0.15f)})
      .Track(kvz::kParamSpeed, {FloatKey(0, 12, 2), FloatKey(1, 6)})
      .Track(kvz::kParamGravity, {FloatKey(0, 0), FloatKey(1, 14)});
  return b.params();
}

struct Scene {
  std::vector<int> ids;
  float t = 0.0f;

  Scene() {
    kvz::ResetParticleSystem();
    kvz::platform::SRand(1);
    kvz::SetParticleWind({0.6f, 0.0f, 0.8f}, 5.0f);
    const kvz::ParticleParams smoke = SmokeSet();
    const kvz::ParticleParams sparks = SparkSet();
    for (int i = 0; i < kEmitters; ++i) ids.push_back(kvz::CreateParticleEmitter(0, i % 4 == 3 ? &sparks : &smoke));
  }
  ~Scene() { kvz::ResetParticleSystem(); }

  // One mission frame: the entities move their emitters, the visibility pass carries particles
  // along, the emitter pass updates and spawns.
  void Frame(float step) {
    t += step;
    for (size_t i = 0; i < ids.size(); ++i) {
      const float a = t * 0.5f + static_cast<float>(i);
      kvz::MoveParticleEmitter(ids[i], static_cast<float>(i % 20) * 30.0f + std::cos(a) * 4.0f, 0.0f,
                               static_cast<float>(i / 20) * 30.0f + std::sin(a) * 4.0f);
    }
    kvz::MoveParticlesWithEmitters();
    kvz::UpdateParticleEmitters(t);
  }
};

void BM_ParticleFrame10k(benchmark::State& state) {
  const float step = static_cast<float>(state.range(0)) / 1000.0f;
  Scene scene;
  // Reach the steady state: every emitter keeps its particles alive.
  while (scene.t < 2.0f * kLifetime) scene.Frame(1.0f / 30.0f);
  for (auto _ : state) scene.Frame(step);
  state.counters["live_particles"] = kvz::ParticleCount();
  state.counters["emitters"] = kvz::ParticleEmitterCount();
  state.counters["frame_s"] = step;
}
// 30 and 60 frames a second, and slow frames of half a second (five sub-steps per particle).
BENCHMARK(BM_ParticleFrame10k)->Arg(33)->Arg(16)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_UpdateAllParticles10k(benchmark::State& state) {
  Scene scene;
  while (scene.t < 2.0f * kLifetime) scene.Frame(1.0f / 30.0f);
  // Stop spawning so the same particles are stepped every iteration, by small steps that keep
  // them alive.
  for (int id : scene.ids) kvz::StopParticleEmitter(id);
  float t = scene.t;
  int live = 0;
  for (kvz::Particle* p = kvz::FirstParticle(); p; p = p->next()) live += p->is_dead() ? 0 : 1;
  for (auto _ : state) {
    t += 1e-5f;
    kvz::UpdateAllParticles(t);
  }
  state.counters["live_particles"] = live;
}
BENCHMARK(BM_UpdateAllParticles10k)->Unit(benchmark::kMillisecond);

}  // namespace
