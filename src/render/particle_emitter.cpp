// Particle emitters (timing, spawn position, rotation and direction) and the registry that
// knows them by id in 128 buckets.
#include "render/particle_emitter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "base/float_pi.h"
#include "base/log_manager.h"
#include "render/render_services.h"

namespace kvz {
namespace {

// A bucket entry keeps its emitter's id beside the pointer: the node-effect pass looks up every
// emitter near the camera each frame, and a walk over ids in one array stays in the cache where a
// walk through the emitters themselves does not.
struct Slot {
  int id;
  std::unique_ptr<ParticleEmitter> emitter;
  ParticleEmitter* operator->() const { return emitter.get(); }
};

struct Registry {
  std::array<std::vector<Slot>, kEmitterBuckets> buckets;
  // Ids are handed out in rising order, so a bucket stays sorted and is searched by halving until
  // the id counter wraps and an id lands before a larger one (then it is walked).
  std::array<bool, kEmitterBuckets> unsorted{};
  // Set when some emitter that carries its particles has moved since the emitters were last
  // stepped; while it is clear, moving particles with their emitters has nothing to do.
  bool anyMoved = false;
  int counter = 0;
  std::string folder = kDefaultParticleFolder;
};

Registry& Emitters() {
  static Registry registry;
  return registry;
}

int BucketOf(int id) { return id & (kEmitterBuckets - 1); }

float Finite(float v, int& fixes) {
  if (std::isfinite(v)) return v;
  ++fixes;
  return 0.0f;
}

void FiniteVector(Vector3& v, int& fixes) {
  v.x = Finite(v.x, fixes);
  v.y = Finite(v.y, fixes);
  v.z = Finite(v.z, fixes);
}

// The header with every number that is not finite read as 0 (such numbers turn whole particle
// streams into NaN that later becomes table indices).
int SanitiseHeader(ParticleParamsHeader& h) {
  int fixes = 0;
  for (float* f : {&h.mode_parameter, &h.duration, &h.start_delay, &h.rate, &h.extent_a, &h.extent_b, &h.cone_a,
                   &h.cone_b, &h.rotation_step, &h.rotation_spread, &h.frame_time, &h.lifetime, &h.lifetime_spread}) {
    *f = Finite(*f, fixes);
  }
  FiniteVector(h.direction, fixes);
  FiniteVector(h.axis_a, fixes);
  FiniteVector(h.axis_b, fixes);
  FiniteVector(h.position, fixes);
  return fixes;
}

// A float count as an int that cannot overflow; negative and NaN counts are 0.
int CountOf(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// A bend of d toward the target axis by s degrees (0..180): at 90 the axis itself, at 180 -d.
Vector3 Bend(const Vector3& d, const Vector3& axis, float angle) {
  const Vector3 target = angle >= 0.0f ? axis : -axis;
  const float s = std::fabs(angle);
  if (s <= 90.0f) return d + (target - d) * (s / 90.0f);
  return target + (-d - target) * ((s - 90.0f) / 90.0f);
}

}  // namespace

// ---------------------------------------------------------------- emitter

void NextParticleFrameName(std::string& name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '9') {
      name[i] = '0';
      continue;  // the carry stops at the first character
    }
    ++name[i];
    return;
  }
}

ParticleEmitter::ParticleEmitter(float time, const ParticleParams& params) : header_(params.header) {
  int fixes = SanitiseHeader(header_);
  if (header_.frame_count < 0) header_.frame_count = 0;
  if (header_.frame_count > kMaxParticleFrames) header_.frame_count = kMaxParticleFrames;
  header_.texture_name[sizeof header_.texture_name - 1] = 0;
  header_.subfolder[sizeof header_.subfolder - 1] = 0;

  keys_ = params.keys;
  for (ParticleKey& k : keys_) {
    k.time = Finite(k.time, fixes);
    k.spread = Finite(k.spread, fixes);
  }
  int dropped = 0;
  tracks_.reserve(params.tracks.size());
  for (const ParticleTrack& t : params.tracks) {
    if (!TrackKeysInside(t, keys_.size())) {
      ++dropped;
      continue;
    }
    tracks_.push_back(t);
    if (t.kind == kParamColour || t.kind == kParamLightColour) continue;
    for (int k = t.first_key; k < t.first_key + t.key_count; ++k) {
      ParticleKey& key = keys_[static_cast<size_t>(k)];
      float v = key.value();
      if (!std::isfinite(v)) {
        v = 0.0f;
        std::memcpy(&key.value_bits, &v, 4);
        ++fixes;
      }
      if (t.kind != kParamLightOn && key.spread > 0.0f) keys_vary_ = true;
    }
  }
  if (dropped) LogGeneral("ParticleEmitter: %d tracks with keys outside the set left out\n", dropped);
  if (fixes) LogGeneral("ParticleEmitter: %d numbers that are not finite read as 0\n", fixes);

  direction_ = header_.direction;
  delay_ = header_.start_delay > 0.0f ? header_.start_delay : 0.0f;
  sweep_step_ = header_.mode_parameter;
  cycle_start_ = last_spawn_ = time;
  position_ = header_.position;

  frames_.reserve(static_cast<size_t>(header_.frame_count));
  const std::string folder = ParticleFolder() + "\\" + header_.subfolder;
  std::string name = header_.texture_name;
  for (int i = 0; i < header_.frame_count; ++i) {
    frames_.push_back(Renderer().crTGet(folder.c_str(), name.c_str(), 1));
    NextParticleFrameName(name);
  }
}

ParticleEmitter::~ParticleEmitter() = default;

int ParticleEmitter::frame_texture(int i) const {
  return i >= 0 && i < frame_count() ? frames_[static_cast<size_t>(i)] : -1;
}

void ParticleEmitter::SetPosition(float x, float y, float z) {
  positioned_ = true;
  moved_ = false;
  if (header_.flags & kParticleMovesWithEmitter) {
    const Vector3 m(x - position_.x, y - position_.y, z - position_.z);
    if (std::fabs(m.x) > 0.01f || std::fabs(m.y) > 0.01f || std::fabs(m.z) > 0.01f) {
      moved_ = true;
      movement_ = m;
      Emitters().anyMoved = true;
    }
  }
  position_ = {x, y, z};
}

void ParticleEmitter::Stop() {
  if (!is_stopped()) ReleaseParticleRef();
  state_ |= kStopped;
  if (single_) {
    single_->MarkDead();
    single_ = nullptr;
  }
}

bool ParticleEmitter::IsActive(float t) {
  if (is_stopped()) return false;
  if (delay_ > 0.0f) {
    if (t - cycle_start_ < delay_) return false;
    cycle_start_ += delay_;
    last_spawn_ += delay_;
    since_last_spawn_ = 0.0f;
    delay_ = 0.0f;
    started_ = true;
  }
  return true;
}

int ParticleEmitter::EndCycle(float t) {
  if (header_.cycle_mode == 1 && header_.mode_parameter > 0.0f) {
    cycle_start_ = last_spawn_ = t;
    since_last_spawn_ = 0.0f;
    delay_ = header_.mode_parameter;
    spawned_ = 0;
  } else {
    Stop();
  }
  return 0;
}

int ParticleEmitter::SpawnCount(float t) {
  const float d = header_.duration;
  const int m = header_.max_particles;
  const float e = since_last_spawn_;
  int n = 0;
  if (d > 0.0f && t - cycle_start_ >= d) {
    if (m > 0 && spawned_ < m) {
      n = m - spawned_;
      spawned_ = m;
      return n;
    }
    return EndCycle(t);
  }
  if (d > 0.0f && m > 0) {
    if (spawned_ >= m) return EndCycle(t);
    n = CountOf(static_cast<double>(e) * (static_cast<double>(m) + 1.0) / d);
    if (n > m - spawned_) n = m - spawned_;
  } else if (header_.rate > 0.0f) {
    const double b = static_cast<double>(header_.rate) * e;
    if (m <= 0) {
      n = CountOf(b);
    } else {
      if (spawned_ >= m) return EndCycle(t);
      n = CountOf(b);
      if (n > m - spawned_) n = m - spawned_;
    }
  }
  if (n > 0) {
    // Counted only against a maximum (without one the count would grow for ever).
    if (m > 0) spawned_ += n;
    last_spawn_ = t;
    return n;
  }
  if (started_) {
    started_ = false;
    if (m > 0 && spawned_ < m) ++spawned_;
    return 1;
  }
  return 0;
}

Particle* ParticleEmitter::Spawn(float birth) {
  ParticleSpawn spawn;
  spawn.position = SpawnPosition();
  spawn.angle = SpawnAngle();
  spawn.direction = SpawnVelocity();
  return Particle::Create(birth, spawn, this);
}

void ParticleEmitter::UpdateContinuous(float t) {
  if (!IsActive(t)) return;
  const double c = last_spawn_;
  const int n = SpawnCount(t);
  if (n <= 0) return;
  // Births spread evenly over (c, t], the last one at t. Those kParticleCatchUpLimit seconds or
  // more in the past are not made at all, so a long gap costs no loop over them.
  const double step = (static_cast<double>(t) - c) / n;
  int first = 1;
  if (step > 0.0) {
    const double k = n - kParticleCatchUpLimit / step;
    if (k >= 1.0) first = k >= n ? n : static_cast<int>(k);
  }
  for (int i = first; i <= n; ++i) {
    const float birth = i == n ? t : static_cast<float>(c + step * i);
    if (!(t - birth < kParticleCatchUpLimit)) continue;
    if (!Spawn(birth)) break;  // the particle limit: no more this frame
  }
}

void ParticleEmitter::UpdateSingle(float t) {
  if (!IsActive(t)) return;
  if (header_.duration > 0.0f && t - cycle_start_ >= header_.duration) Stop();
  if (is_stopped() || single_) return;
  single_ = Spawn(t);
}

Vector3 ParticleEmitter::SpawnPosition() {
  if (!(header_.extent_a > 0.0f && header_.extent_b > 0.0f)) return position_;
  const float a = RandomSpread(header_.extent_a * 0.5f);
  const float b = RandomSpread(header_.extent_b * 0.5f);
  return position_ + header_.axis_a * a + header_.axis_b * b;
}

float ParticleEmitter::SpawnAngle() {
  rotation_ += header_.rotation_step + RandomSpread(header_.rotation_spread);
  if (rotation_ > kTwoPi) rotation_ -= kTwoPi;
  // Steps of more than a turn per particle would let the sum grow without bound (and lose all
  // precision): keep it within one turn either way.
  if (rotation_ > kTwoPi || rotation_ < -kTwoPi) rotation_ = std::fmod(rotation_, kTwoPi);
  return rotation_;
}

float ParticleEmitter::SweepAngle(float limit) {
  float v = 0.0f;
  switch (header_.cycle_mode) {
    case 2:
      v = sweep_angle_ + sweep_step_;
      if (sweep_step_ >= 0.0f) {
        if (v > limit) v = -limit;
      } else if (v < -limit) {
        v = limit;
      }
      break;
    case 3:
      v = sweep_angle_ + sweep_step_;
      if (sweep_step_ > 0.0f) {
        if (v > limit) {
          sweep_step_ = -sweep_step_;
          v = limit + sweep_step_;
        }
      } else if (v < -limit) {
        sweep_step_ = -sweep_step_;
        v = -limit + sweep_step_;
      }
      break;
    default:
      v = RandomSpread(limit);
      break;
  }
  sweep_angle_ = v;
  return v;
}

Vector3 ParticleEmitter::SpawnVelocity() {
  Vector3 d = direction_;
  bool bent = false;
  if (header_.cone_a > 0.0f) {
    d = Bend(d, header_.axis_a, SweepAngle(header_.cone_a));
    bent = true;
  }
  if (header_.cone_b > 0.0f) {
    d = Bend(d, header_.axis_b, SweepAngle(header_.cone_b));
    bent = true;
  }
  if (bent) Vector3::Normalize(d, d);
  return d;
}

// ---------------------------------------------------------------- registry

int NewParticleEmitterId() {
  Registry& r = Emitters();
  int id = r.counter;
  do {
    // Ids stay positive: past the largest int the count starts again at 1.
    id = id >= std::numeric_limits<int>::max() - 1 ? 1 : id + 1;
  } while (FindParticleEmitter(id));
  r.counter = id + 1;
  return id;
}

int CreateParticleEmitter(float time, const ParticleParams* params) {
  if (!params || params->tracks.empty() || params->keys.empty()) return -1;
  auto emitter = std::make_unique<ParticleEmitter>(time, *params);
  if (emitter->tracks().empty()) return -1;
  const int id = NewParticleEmitterId();
  emitter->id_ = id;
  Registry& r = Emitters();
  const auto b = static_cast<size_t>(BucketOf(id));
  if (!r.buckets[b].empty() && r.buckets[b].back().id > id) r.unsorted[b] = true;
  r.buckets[b].push_back(Slot{id, std::move(emitter)});
  return id;
}

ParticleEmitter* FindParticleEmitter(int id) {
  Registry& r = Emitters();
  const auto b = static_cast<size_t>(BucketOf(id));
  const std::vector<Slot>& bucket = r.buckets[b];
  if (!r.unsorted[b]) {
    const auto it = std::lower_bound(bucket.begin(), bucket.end(), id, [](const Slot& s, int v) { return s.id < v; });
    return it != bucket.end() && it->id == id ? it->emitter.get() : nullptr;
  }
  for (const Slot& slot : bucket) {
    if (slot.id == id) return slot.emitter.get();
  }
  return nullptr;
}

bool ParticleEmitterExists(int id) { return FindParticleEmitter(id) != nullptr; }

void StopParticleEmitter(int id) {
  if (ParticleEmitter* e = FindParticleEmitter(id)) e->Stop();
}

void SetParticleEmitterVisible(int id, bool visible) {
  if (ParticleEmitter* e = FindParticleEmitter(id)) e->SetVisible(visible);
}

void MoveParticleEmitter(int id, float x, float y, float z) {
  if (ParticleEmitter* e = FindParticleEmitter(id)) e->SetPosition(x, y, z);
}

bool ParticleEmitterAlignsToNode(int id) {
  const ParticleEmitter* e = FindParticleEmitter(id);
  return e && (e->header().flags & kParticleAlignsToNode) != 0;
}

void UpdateParticleEmitters(float t) {
  Registry& r = Emitters();
  for (auto& bucket : r.buckets) {
    std::erase_if(bucket, [](const Slot& e) { return e->is_stopped() && e->live_count() <= 0; });
  }
  UpdateAllParticles(t);
  r.anyMoved = false;
  for (auto& bucket : r.buckets) {
    for (const auto& e : bucket) {
      e->ClearMoved();
      if (e->is_stopped() || !e->is_positioned()) continue;
      e->set_since_last_spawn(t - e->last_spawn());
      switch (e->header().emitter_type) {
        case kEmitterContinuous:
          e->UpdateContinuous(t);
          break;
        case kEmitterSingle:
          e->UpdateSingle(t);
          break;
        default:
          LogGeneral("Uknown particle emitter type: %d\n", static_cast<int>(e->header().emitter_type));
          break;
      }
    }
  }
}

void MoveParticlesWithEmitters() {
  // Most frames no emitter that carries its particles has moved: then the particles are left
  // alone without a walk over all of them.
  Registry& r = Emitters();
  if (!r.anyMoved) return;
  bool any = false;
  for (const auto& bucket : r.buckets) {
    for (const auto& e : bucket) any |= e->moved();
  }
  if (!any) return;
  for (Particle* p = FirstParticle(); p; p = p->next()) {
    if (p->is_dead() || !p->emitter()->moved()) continue;
    p->Shift(p->emitter()->movement());
  }
}

void FreeAllParticleEmitters() {
  FreeAllParticles();
  Registry& r = Emitters();
  for (auto& bucket : r.buckets) bucket.clear();
  r.unsorted.fill(false);
}

void SetParticleFolder(const char* folder) {
  std::string f = folder ? folder : "";
  if (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  Emitters().folder = f;
}

const std::string& ParticleFolder() { return Emitters().folder; }

int ParticleEmitterCount() {
  int n = 0;
  for (const auto& bucket : Emitters().buckets) n += static_cast<int>(bucket.size());
  return n;
}

std::vector<int> ParticleEmitterBucket(int bucket) {
  std::vector<int> ids;
  if (bucket < 0 || bucket >= kEmitterBuckets) return ids;
  for (const Slot& slot : Emitters().buckets[static_cast<size_t>(bucket)]) ids.push_back(slot.id);
  return ids;
}

void ResetParticleSystem() {
  FreeAllParticleEmitters();
  Emitters().counter = 0;
  Emitters().folder = kDefaultParticleFolder;
  SetParticleWind({1.0f, 0.0f, 0.0f}, 0.0f);
}

}  // namespace kvz
