// Writers of particle parameter sets for tests and the demo folder: keys of every kind, a set
// builder that lays out tracks and their keys, frame textures named as emitters count them, and
// a sample effect model (a fire with flames, smoke, sparks and a flickering light).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/model_writer.h"
#include "render/particle_params.h"

namespace kvz::datakit {

// Keys: a float value, a packed 0xRRGGBB colour, an on/off value (stored as 1.0 or 0.0).
ParticleKey FloatKey(float time, float value, float spread = 0.0f);
ParticleKey ColourKey(float time, uint32_t rgb);
ParticleKey SwitchKey(float time, bool on);

// A parameter set assembled track by track; each track's keys are appended to the key array.
class ParticleSetBuilder {
 public:
  ParticleSetBuilder();  // a continuous emitter, lifetime 1, direction (0, 1, 0), blending 5 / 6

  ParticleParamsHeader& header() { return params_.header; }
  ParticleSetBuilder& Track(uint32_t kind, const std::vector<ParticleKey>& keys);
  // The frame textures: the first name and the subfolder under the particle folder, the count
  // and the seconds per frame (0 spreads the frames over the lifetime).
  ParticleSetBuilder& Frames(std::string_view subfolder, std::string_view firstName, int count,
                             float frameTime = 0.0f);
  const ParticleParams& params() const { return params_; }

 private:
  ParticleParams params_;
};

// A continuous smoke that the wind carries, drawn with the two frames "exhaust01" and
// "exhaust02" under data\particles\exhaust: grey puffs that grow, slow down and fade.
struct SmokeSpec {
  uint32_t rate = 6;
  float extent = 1.0f;  // both extents of the emitting area
  float cone = 15.0f;   // both cone angles
  float lifetime = 1.5f;
  float lifetimeSpread = 0.3f;
  uint32_t colour = 0x606060;
  float alpha = 0.7f;   // at birth, 0 at death
  float startSize = 1.0f;
  float endSize = 4.0f;
  float speed = 3.0f;   // at birth, 1 at death
};
ParticleParams SmokeParams(const SmokeSpec& spec);

// The names of `count` frames starting at `first`, as emitters count them up.
std::vector<std::string> ParticleFrameNames(std::string_view first, int count);
// A soft round spot fading out to its edge, side x side pixels with alpha, as the TGA file
// "data\particles\<subfolder>\<name>.tga".
GameFile ParticleSpotTexture(std::string_view subfolder, std::string_view name, uint8_t r, uint8_t g, uint8_t b,
                             int side = 32);

// A fire on the ground: "_flames" (four flame frames over the lifetime, additive), "_smoke"
// (rising, drifting with the wind, growing and fading), "_sparks" (streaks thrown up in a
// sweeping cone, falling back) and "_glow" (one looping particle whose light flickers), under an
// empty root "base". One frame; textures under data\particles\demofire.
SampleModel FireEffectModel(std::string_view folder = "data\\objects\\DemoFire");

}  // namespace kvz::datakit
