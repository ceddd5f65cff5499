// Particle parameter sets, frame textures and the sample fire effect.
#include "datakit/particle_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "datakit/tga_writer.h"
#include "render/particle.h"
#include "render/particle_emitter.h"

namespace kvz::datakit {

// Builds particle parameter sets and the textures they are drawn with. The key functions pack a
// value into 32 raw bits, ParticleSetBuilder strings such keys into tracks that index one shared
// key array, and the finished set is handed to a ModelBuilder as an emitter. A set only names its
// frame textures; the pictures are made separately. FireEffectModel therefore repeats the same
// subfolder, first names and flame count when it appends the texture files, and the two places
// have to agree.
ParticleKey FloatKey(float time, float value, float spread) {
  ParticleKey k;
  k.time = time;
  // The bit pattern is copied as it is, because value_bits also holds packed colours. 1.0f becomes
  // 0x3F800000, where a plain assignment would convert the number to 1.
  std::memcpy(&k.value_bits, &value, 4);
  k.spread = spread;
  return k;
}

ParticleKey ColourKey(float time, uint32_t rgb) {
  ParticleKey k;
  k.time = time;
  // The mask clears the top byte, so 0xFF606060 is stored as 0x606060. Opacity has a track of its
  // own.
  k.value_bits = rgb & 0xFFFFFFu;
  return k;
}

ParticleKey SwitchKey(float time, bool on) { return FloatKey(time, on ? 1.0f : 0.0f); }

ParticleSetBuilder::ParticleSetBuilder() {
  ParticleParamsHeader& h = params_.header;
  h.emitter_type = kEmitterContinuous;
  // The two axes are perpendicular to the direction and to each other, so an upward stream starts
  // from a flat area.
  h.direction = {0, 1, 0};
  h.axis_a = {1, 0, 0};
  h.axis_b = {0, 0, 1};
  h.lifetime = 1.0f;
  h.src_blend = 5;  // source alpha
  h.dst_blend = 6;  // inverse source alpha
}

ParticleSetBuilder& ParticleSetBuilder::Track(uint32_t kind, const std::vector<ParticleKey>& keys) {
  ParticleTrack t;
  t.kind = kind;
  // Taken before the keys are appended, so it points at the first of them: after a colour track of
  // two keys, an alpha track of three gets first_key 2 and key_count 3. Both numbers are cut to 8
  // bits, so a first key must not lie beyond index 255.
  t.first_key = static_cast<uint8_t>(params_.keys.size());
  t.key_count = static_cast<uint8_t>(keys.size());
  // An index into the shared key array, not into the track, so it starts at first_key and not at
  // 0.
  t.current_key = t.first_key;
  params_.tracks.push_back(t);
  params_.keys.insert(params_.keys.end(), keys.begin(), keys.end());
  return *this;
}

ParticleSetBuilder& ParticleSetBuilder::Frames(std::string_view subfolder, std::string_view firstName, int count,
                                               float frameTime) {
  ParticleParamsHeader& h = params_.header;
  // A string_view need not end in a null, so the length is passed as the precision. A name too
  // long for the field is cut, and the field still ends in a null.
  std::snprintf(h.subfolder, sizeof h.subfolder, "%.*s", static_cast<int>(subfolder.size()), subfolder.data());
  std::snprintf(h.texture_name, sizeof h.texture_name, "%.*s", static_cast<int>(firstName.size()), firstName.data());
  h.frame_count = count;
  h.frame_time = frameTime;
  return *this;
}

// Each name is stored before it is stepped, so the list begins with `first` itself: "exhaust01"
// with a count of 2 gives "exhaust01" and "exhaust02". A count of zero or less gives an empty
// list.
std::vector<std::string> ParticleFrameNames(std::string_view first, int count) {
  std::vector<std::string> names;
  std::string name(first);
  for (int i = 0; i < count; ++i) {
    names.push_back(name);
    NextParticleFrameName(name);
  }
  return names;
}

GameFile ParticleSpotTexture(std::string_view subfolder, std::string_view name, uint8_t r, uint8_t g, uint8_t b,
                             int side) {
  TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(side);
  spec.height = static_cast<uint16_t>(side);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  // The middle lies between pixels when the side is even: 15.5 for 32 pixels. Dividing by centre +
  // 0.5, here 16, puts the picture's edge at distance 1, so column 0 comes out at about -0.97.
  const float centre = (static_cast<float>(side) - 1.0f) * 0.5f;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float dx = (static_cast<float>(x) - centre) / (centre + 0.5f);
      const float dy = (static_cast<float>(y) - centre) / (centre + 0.5f);
      const float fall = 1.0f - std::sqrt(dx * dx + dy * dy);
      // Corner pixels lie farther out than 1, where fall is negative and pow with exponent 1.5
      // would give NaN, so they get 0. Halfway out, 0.5 becomes about 0.35.
      const float a = fall > 0.0f ? std::pow(fall, 1.5f) : 0.0f;
      // Brighter towards the middle, so additive particles have a hot core.
      const float lift = 0.75f + 0.25f * a;
      // Blue, green, red, alpha is the byte order of a 32-bit TGA pixel. lift stays between 0.75
      // and 1, so no channel can exceed its input value.
      pixels.push_back(static_cast<uint8_t>(static_cast<float>(b) * lift));
      pixels.push_back(static_cast<uint8_t>(static_cast<float>(g) * lift));
      pixels.push_back(static_cast<uint8_t>(static_cast<float>(r) * lift));
      pixels.push_back(static_cast<uint8_t>(a * 255.0f));
    }
  }
  return {"data\\particles\\" + std::string(subfolder) + "\\" + std::string(name) + ".tga", MakeTga(spec, pixels)};
}

// Whatever the spec does not cover keeps the builder's defaults, such as the upward direction and
// the 5 / 6 blending. Key times are fractions of a particle's life, 0 at birth and 1 at death.
ParticleParams SmokeParams(const SmokeSpec& spec) {
  ParticleSetBuilder smoke;
  ParticleParamsHeader& h = smoke.header();
  h.flags = kParticleWind;
  h.rate = spec.rate;
  h.extent_a = spec.extent;
  h.extent_b = spec.extent;
  h.cone_a = spec.cone;
  h.cone_b = spec.cone;
  h.lifetime = spec.lifetime;
  h.lifetime_spread = spec.lifetimeSpread;
  smoke.Frames("exhaust", "exhaust01", 2)
      .Track(kParamColour, {ColourKey(0, spec.colour)})
      .Track(kParamAlpha, {FloatKey(0, spec.alpha), FloatKey(1, 0)})
      .Track(kParamSize, {FloatKey(0, spec.startSize), FloatKey(1, spec.endSize, 0.5f)})
      .Track(kParamSpeed, {FloatKey(0, spec.speed), FloatKey(1, 1)});
  return smoke.params();
}

SampleModel FireEffectModel(std::string_view folder) {
  const std::string dir(folder);
  constexpr const char* kSub = "demofire";
  ModelBuilder b(1);
  const int base = b.AddEmpty("base", -1, TranslationMatrix(0, 0, 0));

  ParticleSetBuilder flames;
  {
    ParticleParamsHeader& h = flames.header();
    h.rate = 24;
    h.lifetime = 0.8f;
    h.lifetime_spread = 0.2f;
    h.extent_a = 2;
    h.extent_b = 2;
    h.cone_a = 10;
    h.cone_b = 10;
    h.rotation_step = 0.7f;
    h.rotation_spread = 0.5f;
    h.src_blend = 5;
    h.dst_blend = 2;  // added onto what lies behind
    flames.Frames(kSub, "flame01", 4)
        .Track(kParamColour, {ColourKey(0, 0xFFD060), ColourKey(1, 0xFF4010)})
        .Track(kParamAlpha, {FloatKey(0, 0.9f), FloatKey(1, 0)})
        .Track(kParamSize, {FloatKey(0, 1.5f, 0.3f), FloatKey(1, 0.5f)})
        .Track(kParamSpeed, {FloatKey(0, 4, 1), FloatKey(1, 2)});
  }
  b.AddEmitter("_flames", base, flames.params(), TranslationMatrix(0, 0.3f, 0));

  ParticleSetBuilder smoke;
  {
    ParticleParamsHeader& h = smoke.header();
    h.flags = kParticleWind;
    h.rate = 8;
    h.lifetime = 3;
    h.lifetime_spread = 0.5f;
    h.extent_a = 1;
    h.extent_b = 1;
    h.cone_a = 12;
    h.cone_b = 12;
    // Alpha climbs from 0 to 0.5 in the first fifth of the life, about 0.6 of 3 seconds, and then
    // falls back to 0, so a puff neither appears nor vanishes abruptly.
    smoke.Frames(kSub, "smoke01", 1)
        .Track(kParamColour, {ColourKey(0, 0x505050), ColourKey(1, 0x909090)})
        .Track(kParamAlpha, {FloatKey(0, 0), FloatKey(0.2f, 0.5f), FloatKey(1, 0)})
        .Track(kParamSize, {FloatKey(0, 1, 0.2f), FloatKey(1, 5, 0.5f)})
        .Track(kParamSpeed, {FloatKey(0, 3), FloatKey(1, 1)})
        .Track(kParamSpin, {FloatKey(0, 0.5f, 0.3f)})
        .Track(kParamWindCoupling, {SwitchKey(0, true)});
  }
  b.AddEmitter("_smoke", base, smoke.params(), TranslationMatrix(0, 2, 0));

  ParticleSetBuilder sparks;
  {
    ParticleParamsHeader& h = sparks.header();
    h.flags = kParticleOriented;
    h.rate = 12;
    h.cycle_mode = 3;  // the cone sweeps back and forth
    h.mode_parameter = 7;
    h.cone_a = 60;
    h.cone_b = 30;
    h.lifetime = 1.2f;
    h.src_blend = 5;
    h.dst_blend = 2;
    // Separate sizes of 0.8 and 0.15 draw a streak instead of a square. Gravity grows from 0 to 14
    // while the speed halves, so a spark flies nearly straight at first and drops later.
    sparks.Frames(kSub, "spark01", 1)
        .Track(kParamColour, {ColourKey(0, 0xFFF0A0), ColourKey(1, 0xFF8040)})
        .Track(kParamAlpha, {FloatKey(0, 1), FloatKey(1, 0)})
        .Track(kParamSizeA, {FloatKey(0, 0.8f)})
        .Track(kParamSizeB, {FloatKey(0, 0.15f)})
        .Track(kParamSpeed, {FloatKey(0, 12, 2), FloatKey(1, 6)})
        .Track(kParamGravity, {FloatKey(0, 0), FloatKey(1, 14)});
  }
  b.AddEmitter("_sparks", base, sparks.params(), TranslationMatrix(0, 0.5f, 0));

  ParticleSetBuilder glow;
  {
    ParticleParamsHeader& h = glow.header();
    h.emitter_type = kEmitterSingle;
    h.flags = kParticleLoops;
    h.lifetime = 0.5f;
    h.src_blend = 5;
    h.dst_blend = 2;
    // Tracks that change have equal first and last keys, so the looping particle starts over
    // without a jump: kParamLightValue2 runs 18, 22, 18 within each half second.
    glow.Frames(kSub, "glow01", 1)
        .Track(kParamColour, {ColourKey(0, 0xFFA040)})
        .Track(kParamAlpha, {FloatKey(0, 0.35f)})
        .Track(kParamSize, {FloatKey(0, 3), FloatKey(0.5f, 3.5f), FloatKey(1, 3)})
        .Track(kParamLightOn, {SwitchKey(0, true)})
        .Track(kParamLightColour, {ColourKey(0, 0xFF9020), ColourKey(0.5f, 0xFFB040), ColourKey(1, 0xFF9020)})
        .Track(kParamLightValue1, {FloatKey(0, 4)})
        .Track(kParamLightValue2, {FloatKey(0, 18), FloatKey(0.5f, 22), FloatKey(1, 18)});
  }
  b.AddEmitter("_glow", base, glow.params(), TranslationMatrix(0, 1, 0));

  // The files are taken from the builder only after all four emitters have been added to it.
  SampleModel model{dir, "fire.ani", b.Files(dir, "fire.ani")};
  const std::vector<std::string> flameNames = ParticleFrameNames("flame01", 4);
  // One green level for each flame frame, so the array must be as long as the name list. With red
  // fixed at 255 and blue at 60, the falling green turns the flame from yellow to deep orange.
  const uint8_t flameGreen[4] = {220, 180, 140, 110};
  for (size_t i = 0; i < flameNames.size(); ++i) {
    model.files.push_back(ParticleSpotTexture(kSub, flameNames[i], 255, flameGreen[i], 60));
  }
  model.files.push_back(ParticleSpotTexture(kSub, "smoke01", 160, 160, 160));
  model.files.push_back(ParticleSpotTexture(kSub, "spark01", 255, 240, 180, 16));
  model.files.push_back(ParticleSpotTexture(kSub, "glow01", 255, 170, 80));
  return model;
}

}  // namespace kvz::datakit
