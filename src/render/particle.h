// Particles: each one ages along the tracks of its emitter's parameter set (colour, size, speed,
// gravity, spin, light), drifts with the wind and steps through its texture frames. Every live
// particle is in one program-wide list that the emitter pass updates and the drawing pass walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/math.h"
#include "render/particle_light.h"
#include "render/particle_params.h"

namespace kvz {

class ParticleEmitter;

// Flags of a parameter set's header.
constexpr uint32_t kParticleAlignsToNode = 0x4;       // emission direction follows the model node
constexpr uint32_t kParticleOriented = 0x8;           // drawn stretched along the direction
constexpr uint32_t kParticleWind = 0x10;              // the wind acts on the particles
constexpr uint32_t kParticleLoops = 0x20;             // a single emitter's particle loops its age
constexpr uint32_t kParticleBit7 = 0x80;              // started by the entity's automatic passes
constexpr uint32_t kParticleMovesWithEmitter = 0x100; // live particles move with their emitter
constexpr uint32_t kParticlePushed = 0x200;           // drawn half of size B ahead along the direction

// Emitter types of the header.
constexpr uint32_t kEmitterContinuous = 0;
constexpr uint32_t kEmitterSingle = 1;

// Parameter kinds of the tracks.
enum ParticleParamKind : uint32_t {
  kParamColour = 0,         // colour: RGB of the particle, alpha kept
  kParamAlpha = 1,          // float: alpha = value x 255
  kParamAngle = 2,          // float: rotation angle
  kParamSpin = 3,           // float: angle += value x step, wrapped into [0, 2 pi)
  kParamSizeB = 4,          // float
  kParamSizeA = 5,          // float
  kParamSpeed = 6,          // float
  kParamGravity = 7,        // float: downward speed
  kParamLightColour = 8,    // colour
  kParamLightValue1 = 9,    // float: the light's inner radius
  kParamLightValue2 = 10,   // float: the light's outer radius
  kParamLightOn = 11,       // on/off
  kParamWindCoupling = 12,  // on/off, 0 or 1
  kParamSize = 13,          // float: size A and size B
  kParamNone14 = 14,        // accepted, no effect
  kParamNone15 = 15,
};

// Particles are stepped at most this many seconds at a time.
constexpr float kParticleSubStep = 0.1f;
// A particle farther behind than this many sub-steps first makes one step over the excess (a
// long pause must not cost millions of steps).
constexpr int kMaxParticleSubSteps = 100;
// The wind's coupling constant.
constexpr float kWindCouplingScale = 50.0f;
// Live particles (dead ones not yet freed included) above which no more are made.
constexpr int kMaxLiveParticles = 65536;

// Where and how a particle starts.
struct ParticleSpawn {
  Vector3 position;
  Vector3 direction;
  float angle = 0.0f;
};

class Particle {
 public:
  // Makes a particle at the head of the global list, born at `time` (see the constructor), or
  // null when kMaxLiveParticles particles live already.
  static Particle* Create(float time, const ParticleSpawn& spawn, ParticleEmitter* emitter);

  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  // One step to time t: age, tracks, light, wind, motion, texture frame, visibility.
  void Update(float t);

  // What drawing reads.
  const Vector3& draw_position() const { return draw_position_; }
  ArgbColor colour() const { return colour_; }
  float angle() const { return angle_; }
  float size_a() const { return size_a_; }
  float size_b() const { return size_b_; }
  int texture() const { return texture_; }  // -1 without frames
  uint32_t shape() const { return shape_; }
  uint32_t src_blend() const { return src_blend_; }
  uint32_t dst_blend() const { return dst_blend_; }
  bool visible() const { return visible_; }
  const Vector3& Direction() const { return direction_; }
  bool IsOriented() const;
  Particle* next() const { return next_; }

  // State.
  bool is_dead() const { return dead_; }
  void MarkDead() { dead_ = true; }
  // Moves the particle with its emitter (MoveParticlesWithEmitters).
  void Shift(const Vector3& movement) { position_ += movement; }
  ParticleEmitter* emitter() const { return emitter_; }
  const Vector3& position() const { return position_; }
  float speed() const { return speed_; }
  float gravity() const { return gravity_; }
  float wind_coupling() const { return wind_coupling_; }
  float lifetime() const { return lifetime_; }
  float birth_time() const { return birth_; }
  float last_update() const { return last_update_; }
  int frame() const { return frame_; }
  float frame_time() const { return frame_time_; }
  // The light: whether it is registered, and its record.
  bool light_registered() const { return light_registered_; }
  const PointLight& light() const { return light_; }
  // The particle's own tracks and keys (key spreads applied).
  std::span<const ParticleTrack> tracks() const { return {tracks_, track_count_}; }
  const ParticleKey* keys() const { return keys_; }

  // Particles come from a pool of fixed slots, so that the list walks of every frame stay in few
  // cache lines and births and deaths cost no heap calls.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  // Tracks of most sets fit in the particle itself.
  static constexpr size_t kInlineTracks = 8;

  Particle(float time, const ParticleSpawn& spawn, ParticleEmitter* emitter);
  ~Particle();
  void EvaluateTracks(float n, float step, bool& lightChanged);
  void ApplyWind();

  friend void UpdateAllParticles(float t);
  friend void FreeAllParticles();

  Vector3 draw_position_;
  ArgbColor colour_ = 0xFFFFFFFFu;
  float angle_ = 0.0f;
  float size_a_ = 0.0f;
  float size_b_ = 0.0f;
  int texture_ = -1;
  uint32_t shape_ = 0;
  uint32_t src_blend_ = 0;
  uint32_t dst_blend_ = 0;
  float light_value_1_ = 0.0f;
  float light_value_2_ = 0.0f;
  uint32_t light_colour_ = 0;
  bool visible_ = false;
  float lifetime_ = 0.0f;
  Vector3 direction_;
  bool dead_ = false;
  Vector3 position_;
  float speed_ = 0.0f;
  float gravity_ = 0.0f;
  float wind_coupling_ = 0.0f;
  bool light_on_ = false;
  bool light_registered_ = false;
  int frame_ = 0;
  float frame_time_ = 0.0f;
  Particle* next_ = nullptr;
  ParticleEmitter* emitter_ = nullptr;
  ParticleTrack* tracks_ = nullptr;
  size_t track_count_ = 0;
  ParticleTrack inline_tracks_[kInlineTracks];
  std::unique_ptr<ParticleTrack[]> more_tracks_;
  std::vector<ParticleKey> own_keys_;  // empty when no key gets a spread: keys_ is the emitter's
  const ParticleKey* keys_ = nullptr;
  float birth_ = 0.0f;
  float last_update_ = 0.0f;
  PointLight light_;
};

// 0 for x <= 0 (and for spreads below 0.01, which have no step); else one draw r of the
// program-wide generator gives (r mod int(x x 100)) / 100, negated when r is odd: a value in
// (-x, x) in steps of 0.01.
float RandomSpread(float x);

// Track evaluation at normalised age n. `keys` holds the track's keys; the track's current key
// only moves forward and is kept in the track.
float EvaluateFloatTrack(ParticleTrack& track, const ParticleKey* keys, float n);
bool EvaluateSwitchTrack(ParticleTrack& track, const ParticleKey* keys, float n);
// 0x00RRGGBB, each channel interpolated on its own and kept in 0..255.
uint32_t EvaluateColourTrack(ParticleTrack& track, const ParticleKey* keys, float n);

// The global list, newest first.
Particle* FirstParticle();
// Particles in the list, dead ones not yet freed included.
int ParticleCount();
// Frees the dead particles, then brings every other one up to time t in sub-steps.
void UpdateAllParticles(float t);
// Frees every particle.
void FreeAllParticles();
// The particle pass of the mission drawing: every visible particle of some size, by its shape
// (0 facing or stretched, 1 a decal on the ground, 2 directed, 3 at its point, 4 aligned);
// particles of other shapes are skipped.
void DrawParticles();

// The program-wide wind the weather sets: a direction and a speed.
struct ParticleWindState {
  Vector3 direction{1.0f, 0.0f, 0.0f};
  float speed = 0.0f;
};
void SetParticleWind(const Vector3& direction, float speed);
const ParticleWindState& ParticleWind();

// A set's cycle duration, -1 when it is endless (0 or less) or the set is null.
float ParticleParamsDuration(const ParticleParams* params);
// Whether the set carries flag 0x80 (false for null).
bool ParticleParamsBit7(const ParticleParams* params);

}  // namespace kvz
