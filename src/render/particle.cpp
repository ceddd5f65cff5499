// Particle birth, ageing along the parameter tracks, wind, motion, texture frames and lights,
// and the global list that owns every particle.
#include "render/particle.h"

#include <cmath>
#include <limits>

#include "base/float_pi.h"
#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/particle_emitter.h"

namespace kvz {
namespace {

struct ParticleList {
  Particle* head = nullptr;
  int count = 0;
  bool limitLogged = false;
};

ParticleList& List() {
  static ParticleList list;
  return list;
}

// Fixed slots for particles, carved from chunks and kept on a free list; the chunks go back when
// the last particle is freed (mission unload). Sanitizer builds use the heap, so that they still
// see every particle's lifetime.
#if defined(__SANITIZE_ADDRESS__)
#define KVZ_PARTICLE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVZ_PARTICLE_POOL 0
#endif
#endif
#ifndef KVZ_PARTICLE_POOL
#define KVZ_PARTICLE_POOL 1
#endif

class ParticlePool {
 public:
  static constexpr size_t kSlot = (sizeof(Particle) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                  alignof(std::max_align_t);
  static constexpr size_t kSlotsPerChunk = 512;

  void* Get() {
    if (!free_) Grow();
    Slot* s = free_;
    free_ = s->next;
    return s;
  }
  void Put(void* p) {
    Slot* s = static_cast<Slot*>(p);
    s->next = free_;
    free_ = s;
  }
  void Release() {
    chunks_.clear();
    free_ = nullptr;
  }

 private:
  struct Slot {
    Slot* next;
  };
  void Grow() {
    chunks_.push_back(std::make_unique<std::max_align_t[]>(kSlot * kSlotsPerChunk / sizeof(std::max_align_t)));
    auto* base = reinterpret_cast<unsigned char*>(chunks_.back().get());
    // Pushed from the last slot down, so particles made one after another lie one after another.
    for (size_t i = kSlotsPerChunk; i-- > 0;) Put(base + i * kSlot);
  }

  std::vector<std::unique_ptr<std::max_align_t[]>> chunks_;
  Slot* free_ = nullptr;
};

ParticlePool& Particles() {
  static ParticlePool pool;
  return pool;
}

ParticleWindState& Wind() {
  static ParticleWindState wind;
  return wind;
}

// The value moved toward the target by at most h, never past it.
float MoveToward(float value, float target, float h) {
  if (value < target) return value + h < target ? value + h : target;
  if (value > target) return value - h > target ? value - h : target;
  return value;
}

// Into [0, 2 pi); a value that is not a number becomes 0 (the renderer turns angles into table
// indices).
float WrapAngle(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (a >= 0.0f && a < kTwoPi) return a;
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a < kTwoPi ? a : 0.0f;
}

// A byte from a float, clamped to 0..255 (a value that is not a number gives 0).
uint32_t ClampByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

// The interval of a float or colour track at n: the current key moves forward while both it and
// the next key lie at or before n. Answers the key index; `last` tells whether it is the track's
// last key (whose value then stands unchanged).
int FindSegment(ParticleTrack& track, const ParticleKey* keys, float n, bool& last) {
  const int first = track.first_key;
  const int end = first + track.key_count - 1;
  int i = track.current_key;
  if (i < first || i > end) i = first;
  while (i < end && keys[i].time <= n && keys[i + 1].time <= n) ++i;
  track.current_key = static_cast<uint8_t>(i);
  last = i == end;
  return i;
}

}  // namespace

// ---------------------------------------------------------------- random spread

float RandomSpread(float x) {
  if (!(x > 0.0f)) return 0.0f;
  const float scaled = x * 100.0f;
  // Below 0.01 there is no step to draw from (the remainder would be taken modulo 0).
  if (scaled < 1.0f) return 0.0f;
  const int modulus = scaled < 2147483520.0f ? static_cast<int>(scaled) : std::numeric_limits<int>::max();
  const int r = platform::Rand();
  const float v = static_cast<float>(r % modulus) / 100.0f;
  return (r & 1) ? -v : v;
}

// ---------------------------------------------------------------- tracks

float EvaluateFloatTrack(ParticleTrack& track, const ParticleKey* keys, float n) {
  bool last = false;
  const int i = FindSegment(track, keys, n, last);
  const float v0 = keys[i].value();
  if (last) return v0;
  const float dt = keys[i + 1].time - keys[i].time;
  // Two keys at one time have no slope between them: the first one holds.
  if (dt == 0.0f) return v0;
  return v0 + (n - keys[i].time) / dt * (keys[i + 1].value() - v0);
}

bool EvaluateSwitchTrack(ParticleTrack& track, const ParticleKey* keys, float n) {
  const int first = track.first_key;
  const int end = first + track.key_count - 1;
  int i = track.current_key;
  if (i < first || i > end) i = first;
  while (i < end && keys[i + 1].time <= n) ++i;
  track.current_key = static_cast<uint8_t>(i);
  return keys[i].value() != 0.0f;
}

uint32_t EvaluateColourTrack(ParticleTrack& track, const ParticleKey* keys, float n) {
  bool last = false;
  const int i = FindSegment(track, keys, n, last);
  const uint32_t c0 = keys[i].colour() & 0xFFFFFFu;
  if (last) return c0;
  const float dt = keys[i + 1].time - keys[i].time;
  if (dt == 0.0f) return c0;
  const float f = (n - keys[i].time) / dt;
  const uint32_t c1 = keys[i + 1].colour();
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int a = static_cast<int>((c0 >> shift) & 0xFFu);
    const int b = static_cast<int>((c1 >> shift) & 0xFFu);
    // The integer part of the step, kept where it cannot overflow (extrapolation far before the
    // first key, or a fraction that is not a number).
    float d = f * static_cast<float>(b - a);
    if (!(d > -512.0f)) d = -512.0f;
    if (d > 512.0f) d = 512.0f;
    const int channel = a + static_cast<int>(d);
    out |= static_cast<uint32_t>(channel < 0 ? 0 : channel > 255 ? 255 : channel) << shift;
  }
  return out;
}

// ---------------------------------------------------------------- particle

void* Particle::operator new(size_t size) {
  if (!KVZ_PARTICLE_POOL || size > ParticlePool::kSlot) return ::operator new(size);
  return Particles().Get();
}

void Particle::operator delete(void* p, size_t size) {
  if (!KVZ_PARTICLE_POOL || size > ParticlePool::kSlot) {
    ::operator delete(p);
    return;
  }
  Particles().Put(p);
}

Particle* Particle::Create(float time, const ParticleSpawn& spawn, ParticleEmitter* emitter) {
  ParticleList& list = List();
  if (list.count >= kMaxLiveParticles) {
    if (!list.limitLogged) {
      LogGeneral("Particle: %d particles live, no more are made\n", list.count);
      list.limitLogged = true;
    }
    return nullptr;
  }
  return new Particle(time, spawn, emitter);
}

Particle::Particle(float time, const ParticleSpawn& spawn, ParticleEmitter* emitter) : emitter_(emitter) {
  ParticleList& list = List();
  next_ = list.head;
  list.head = this;
  ++list.count;
  emitter_->AddParticleRef();

  position_ = spawn.position;
  draw_position_ = spawn.position;
  direction_ = spawn.direction;
  angle_ = spawn.angle;

  const ParticleParamsHeader& h = emitter_->header();
  const std::vector<ParticleTrack>& tracks = emitter_->tracks();
  track_count_ = tracks.size();
  if (track_count_ <= kInlineTracks) {
    tracks_ = inline_tracks_;
  } else {
    more_tracks_ = std::make_unique<ParticleTrack[]>(track_count_);
    tracks_ = more_tracks_.get();
  }
  for (size_t i = 0; i < track_count_; ++i) {
    tracks_[i] = tracks[i];
    tracks_[i].current_key = tracks_[i].first_key;
  }
  if (emitter_->keys_vary()) {
    own_keys_ = emitter_->keys();
    for (const ParticleTrack& t : std::span<const ParticleTrack>(tracks_, track_count_)) {
      if (t.kind == kParamColour || t.kind == kParamLightColour || t.kind == kParamLightOn) continue;
      for (int k = t.first_key; k < t.first_key + t.key_count; ++k) {
        ParticleKey& key = own_keys_[static_cast<size_t>(k)];
        if (key.spread == 0.0f) continue;
        float v = key.value() + RandomSpread(key.spread);
        std::memcpy(&key.value_bits, &v, 4);
      }
    }
    keys_ = own_keys_.data();
  } else {
    keys_ = emitter_->keys().data();
  }

  lifetime_ = h.lifetime + RandomSpread(h.lifetime_spread);
  texture_ = emitter_->frame_texture(0);
  shape_ = h.shape;
  src_blend_ = h.src_blend;
  dst_blend_ = h.dst_blend;
  if (emitter_->frame_count() > 1) {
    frame_time_ = h.frame_time > 0.0f ? h.frame_time : lifetime_ / static_cast<float>(emitter_->frame_count());
  }

  birth_ = time;
  last_update_ = time;
  Update(time);
}

Particle::~Particle() {
  if (light_registered_) RemovePointLight(light_);
  emitter_->ForgetSingle(this);
  emitter_->ReleaseParticleRef();
}

bool Particle::IsOriented() const { return (emitter_->header().flags & kParticleOriented) != 0; }

void Particle::EvaluateTracks(float n, float step, bool& lightChanged) {
  for (ParticleTrack& t : std::span<ParticleTrack>(tracks_, track_count_)) {
    switch (t.kind) {
      case kParamColour:
        colour_ = (colour_ & 0xFF000000u) | EvaluateColourTrack(t, keys_, n);
        break;
      case kParamAlpha:
        colour_ = (colour_ & 0x00FFFFFFu) | (ClampByte(EvaluateFloatTrack(t, keys_, n) * 255.0f) << 24);
        break;
      case kParamAngle:
        angle_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamSpin:
        angle_ = WrapAngle(angle_ + EvaluateFloatTrack(t, keys_, n) * step);
        break;
      case kParamSizeB:
        size_b_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamSizeA:
        size_a_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamSpeed:
        speed_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamGravity:
        gravity_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamLightColour: {
        const uint32_t c = EvaluateColourTrack(t, keys_, n);
        if (c != light_colour_) lightChanged = true;
        light_colour_ = c;
        break;
      }
      case kParamLightValue1: {
        const float v = EvaluateFloatTrack(t, keys_, n);
        if (v != light_value_1_) lightChanged = true;
        light_value_1_ = v;
        break;
      }
      case kParamLightValue2: {
        const float v = EvaluateFloatTrack(t, keys_, n);
        if (v != light_value_2_) lightChanged = true;
        light_value_2_ = v;
        break;
      }
      case kParamLightOn: {
        const bool on = EvaluateSwitchTrack(t, keys_, n);
        if (on != light_on_) lightChanged = true;
        light_on_ = on;
        break;
      }
      case kParamWindCoupling:
        wind_coupling_ = EvaluateSwitchTrack(t, keys_, n) ? 1.0f : 0.0f;
        break;
      case kParamSize:
        size_a_ = size_b_ = EvaluateFloatTrack(t, keys_, n);
        break;
      case kParamNone14:
      case kParamNone15:
        break;
      default:
        LogGeneral("Warning !!!! Unknown particle parameter !!!!\n");
        break;
    }
  }
}

void Particle::ApplyWind() {
  const ParticleWindState& wind = Wind();
  const float c = wind_coupling_;
  float h = 1.0f;
  float target = speed_;
  if (c > 0.0f) {
    h = wind.speed / (c * kWindCouplingScale) + 0.01f;
    if (h > 1.0f) h = 1.0f;
    target = speed_ + (c > 1.0f ? wind.speed / c : wind.speed);
  }
  direction_.x = MoveToward(direction_.x, wind.direction.x, h);
  direction_.y = MoveToward(direction_.y, wind.direction.y, h);
  direction_.z = MoveToward(direction_.z, wind.direction.z, h);
  speed_ = MoveToward(speed_, target, h);
}

void Particle::Update(float t) {
  const ParticleParamsHeader& h = emitter_->header();
  float age = t - birth_;
  float n = lifetime_ > 0.0f ? age / lifetime_ : 0.0f;
  const float step = t - last_update_;
  last_update_ = t;

  if (emitter_->is_single() && n > 1.0f) {
    if ((h.flags & kParticleLoops) && lifetime_ > 0.0f) {
      age = std::fmod(age, lifetime_);
      birth_ = t - age;
      for (size_t i = 0; i < track_count_; ++i) tracks_[i].current_key = tracks_[i].first_key;
      n = age / lifetime_;
    } else {
      n = 1.0f;
      age = 0.0f;
    }
  }

  if (dead_) return;
  // A lifetime that is not a number would keep a continuous emitter's particles for ever.
  if (!emitter_->is_single() && (age > lifetime_ || std::isnan(lifetime_))) {
    dead_ = true;
    return;
  }

  bool lightChanged = false;
  EvaluateTracks(n, step, lightChanged);

  if (light_registered_ && (lightChanged || !light_on_)) {
    RemovePointLight(light_);
    light_registered_ = false;
  }

  if (h.flags & kParticleWind) ApplyWind();

  // The draw position, and whether the particle moved (its light then moves with it).
  Vector3 draw;
  if (!emitter_->is_single()) {
    if (speed_ != 0.0f) position_ += direction_ * (speed_ * step);
    if (gravity_ != 0.0f) position_.y -= gravity_ * step;
    draw = position_;
    if (h.flags & kParticlePushed) draw += direction_ * (size_b_ * 0.5f);
  } else {
    position_ = emitter_->position();
    draw = position_;
  }
  const bool moved = draw.x != draw_position_.x || draw.y != draw_position_.y || draw.z != draw_position_.z;
  draw_position_ = draw;

  const int frames = emitter_->frame_count();
  if (frames > 1) {
    // A frame time that is not above 0 (a lifetime of 0 spread over the frames) shows frame 0.
    double f = frame_time_ > 0.0f ? static_cast<double>(age) / frame_time_ : 0.0;
    if (!(f >= 0.0)) f = 0.0;
    if (!(h.frame_time > 0.0f) && f > frames - 1) f = frames - 1;
    frame_ = static_cast<int>(std::fmod(std::floor(f), static_cast<double>(frames)));
    texture_ = emitter_->frame_texture(frame_);
  }

  // A light is registered when it is wanted and not registered (new, or taken off above because
  // its values changed). A light that is on is otherwise never added again, so on its own it
  // would stay on the tiles where it was first added however far its particle travels: the
  // particle takes its light along, and the grid registers it again only when it comes to cover
  // other tiles, so that moving particles do not churn the tile lists every step.
  if (light_on_ && !light_registered_) {
    light_.position = draw_position_;
    light_.colour = light_colour_;
    light_.inner_radius = light_value_1_;
    light_.outer_radius = light_value_2_;
    AddPointLight(light_);
    light_registered_ = true;
  } else if (light_on_ && moved) {
    MovePointLight(light_, draw_position_);
  }

  visible_ = emitter_->visible();
}

// ---------------------------------------------------------------- the list

Particle* FirstParticle() { return List().head; }
int ParticleCount() { return List().count; }

void UpdateAllParticles(float t) {
  ParticleList& list = List();
  Particle** link = &list.head;
  while (Particle* p = *link) {
    if (p->dead_) {
      *link = p->next_;
      --list.count;
      delete p;
    } else {
      link = &p->next_;
    }
  }
  if (list.count < kMaxLiveParticles) list.limitLogged = false;

  for (Particle* p = list.head; p; p = p->next_) {
    double s = p->last_update_;
    const double target = t;
    // After a long pause the gap beyond the last kMaxParticleSubSteps steps is crossed at once.
    const double longest = kMaxParticleSubSteps * static_cast<double>(kParticleSubStep);
    if (target - s > longest) {
      s = target - longest;
      p->Update(static_cast<float>(s));
    }
    while (target - s > kParticleSubStep && !p->dead_) {
      p->Update(static_cast<float>(s));
      s += kParticleSubStep;
    }
    // A particle that died on the way is done (its update would do nothing more).
    if (!p->dead_) p->Update(t);
  }
}

void FreeAllParticles() {
  ParticleList& list = List();
  while (Particle* p = list.head) {
    list.head = p->next_;
    --list.count;
    delete p;
  }
  list.count = 0;
  list.limitLogged = false;
  Particles().Release();
}

// ---------------------------------------------------------------- wind and set queries

void SetParticleWind(const Vector3& direction, float speed) {
  Wind().direction = direction;
  Wind().speed = speed;
}

const ParticleWindState& ParticleWind() { return Wind(); }

float ParticleParamsDuration(const ParticleParams* params) {
  if (!params || !(params->header.duration > 0.0f)) return -1.0f;
  return params->header.duration;
}

bool ParticleParamsBit7(const ParticleParams* params) {
  return params && (params->header.flags & kParticleBit7) != 0;
}

}  // namespace kvz
