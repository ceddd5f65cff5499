// Particle emitters: running instances of a parameter set that their owner moves, spawning
// particles by the set's timing, spread and direction rules. The rest of the game knows them
// only by id, through the registry of 128 buckets below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/math.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz {

constexpr int kEmitterBuckets = 128;
// A particle whose interpolated birth lies this many seconds or more in the past is not made.
constexpr float kParticleCatchUpLimit = 4.0f;
// The folder start-up gives; frame textures are "<folder>\<subfolder>\<name>".
constexpr const char* kDefaultParticleFolder = "data\\particles";

class ParticleEmitter {
 public:
  // Copies the set (tracks whose keys lie outside the set are left out, non-finite numbers read
  // as 0, the frame count is kept in 0..kMaxParticleFrames) and looks up the frame textures.
  ParticleEmitter(float time, const ParticleParams& params);
  ~ParticleEmitter();
  ParticleEmitter(const ParticleEmitter&) = delete;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;

  int id() const { return id_; }
  const ParticleParamsHeader& header() const { return header_; }
  const std::vector<ParticleTrack>& tracks() const { return tracks_; }
  const std::vector<ParticleKey>& keys() const { return keys_; }
  // Whether a newborn particle changes some of its keys by their spreads (else it reads the
  // emitter's keys).
  bool keys_vary() const { return keys_vary_; }
  bool is_single() const { return header_.emitter_type == kEmitterSingle; }
  int frame_count() const { return static_cast<int>(frames_.size()); }
  // The texture of frame i, -1 outside the frames.
  int frame_texture(int i) const;

  bool is_stopped() const { return (state_ & kStopped) != 0; }
  bool is_positioned() const { return positioned_; }
  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  const Vector3& position() const { return position_; }
  // The emission direction: the header's until an owner that aligns the emitter to its model
  // node sets another.
  const Vector3& direction() const { return direction_; }
  const Vector3& base_direction() const { return header_.direction; }
  void SetDirection(const Vector3& direction) { direction_ = direction; }
  bool moved() const { return moved_; }
  const Vector3& movement() const { return movement_; }
  void ClearMoved() { moved_ = false; }
  Particle* single_particle() const { return single_; }
  // Live particles plus the emitter's own reference until it is stopped.
  int live_count() const { return live_count_; }

  // Timing state.
  bool started() const { return started_; }
  float start_delay() const { return delay_; }
  float cycle_start() const { return cycle_start_; }
  float last_spawn() const { return last_spawn_; }
  void set_since_last_spawn(float e) { since_last_spawn_ = e; }
  int spawned_in_cycle() const { return spawned_; }
  float rotation() const { return rotation_; }
  float sweep_angle() const { return sweep_angle_; }

  // Positions the emitter; the first call lets it spawn. With flag 0x100 a move of more than
  // 0.01 on some axis is remembered for MoveParticlesWithEmitters.
  void SetPosition(float x, float y, float z);
  // Gives up the emitter's own reference, marks it stopped and kills its single particle.
  void Stop();
  // False when stopped or while the start delay runs; the end of the delay starts a cycle.
  bool IsActive(float t);
  // How many particles are due at t (may end the cycle, restart it or stop the emitter).
  int SpawnCount(float t);
  void UpdateContinuous(float t);
  void UpdateSingle(float t);

  // Spawn values; each may draw from the program-wide generator.
  Vector3 SpawnPosition();
  float SpawnAngle();
  float SweepAngle(float limit);
  Vector3 SpawnVelocity();

  void AddParticleRef() { ++live_count_; }
  void ReleaseParticleRef() { --live_count_; }
  // Called by a particle that goes away while it is the emitter's single particle.
  void ForgetSingle(const Particle* p) {
    if (single_ == p) single_ = nullptr;
  }

 private:
  friend int CreateParticleEmitter(float time, const ParticleParams* params);
  static constexpr uint32_t kStopped = 1;

  int EndCycle(float t);
  // Makes one particle at `birth`; false when the particle limit is reached.
  Particle* Spawn(float birth);

  std::vector<int> frames_;
  ParticleParamsHeader header_;
  std::vector<ParticleTrack> tracks_;
  std::vector<ParticleKey> keys_;
  bool keys_vary_ = false;
  int id_ = -1;
  uint32_t state_ = 0;
  Particle* single_ = nullptr;
  bool positioned_ = false;
  bool visible_ = true;
  Vector3 direction_;
  int live_count_ = 1;
  bool started_ = true;
  float delay_ = 0.0f;
  float rotation_ = 0.0f;
  Vector3 position_;
  int spawned_ = 0;
  float sweep_step_ = 0.0f;
  float sweep_angle_ = 0.0f;
  float last_spawn_ = 0.0f;
  float cycle_start_ = 0.0f;
  float since_last_spawn_ = 0.0f;
  bool moved_ = false;
  Vector3 movement_;
};

// The registry. Unknown ids are ignored (queries answer false or null).
// -1 when the set is null or has no (usable) tracks or no keys; else the new emitter's id.
int CreateParticleEmitter(float time, const ParticleParams* params);
// The next free id: odd numbers counting up from 1, skipping ids in use, always positive.
int NewParticleEmitterId();
ParticleEmitter* FindParticleEmitter(int id);
bool ParticleEmitterExists(int id);
void StopParticleEmitter(int id);
void SetParticleEmitterVisible(int id, bool visible);
void MoveParticleEmitter(int id, float x, float y, float z);
// Header flag 0x4 of the emitter; false when it does not exist.
bool ParticleEmitterAlignsToNode(int id);
// The mission frame's pass: deletes stopped emitters without particles, updates every
// particle, then lets every positioned, running emitter spawn.
void UpdateParticleEmitters(float t);
// Shifts every live particle whose emitter moved (flag 0x100) by the emitter's movement.
void MoveParticlesWithEmitters();
// Frees every particle and emitter (the id counter goes on).
void FreeAllParticleEmitters();
// The folder of the particle textures; one trailing backslash is dropped.
void SetParticleFolder(const char* folder);
const std::string& ParticleFolder();
// The name of the next frame texture: the last character counted up as a decimal digit, '9'
// becoming '0' and carrying into the character before it (any other character is simply
// incremented); a carry past the first character is dropped.
void NextParticleFrameName(std::string& name);
// Emitters in the registry, and the ids of one bucket in order (tests).
int ParticleEmitterCount();
std::vector<int> ParticleEmitterBucket(int bucket);
// Frees everything and puts the id counter, the folder and the wind back as at start (tests).
void ResetParticleSystem();

}  // namespace kvz
