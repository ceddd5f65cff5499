// Particles: the random spread, track evaluation, birth with key spreads, sub-steps, ageing and
// death, looping single particles, texture frames, wind, motion, lights and the global list.
#include "render/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "support/log_capture.h"
#include "render/particle_emitter.h"
#include "render/particle_fixture.h"
#include "support/flat_grid.h"

namespace kvz {
namespace {

using datakit::ColourKey;
using datakit::FloatKey;
using datakit::ParticleSetBuilder;
using datakit::SwitchKey;

constexpr float kTwoPi = 6.2831855f;

// The first draws of the generator after SRand(1).
constexpr int kSeed1Draws[] = {41, 18467, 6334, 26500, 19169};

class ParticleTest : public test::ParticleFixture {
 protected:
  // An emitter owned by the registry (so it outlives its particles), never positioned: it spawns
  // nothing by itself.
  static ParticleEmitter* MakeEmitter(const ParticleParams& params, float time = 0.0f) {
    ParticleEmitter* e = FindParticleEmitter(CreateParticleEmitter(time, &params));
    EXPECT_NE(e, nullptr);
    return e;
  }
  static Particle* Spawn(ParticleEmitter* e, float time, const Vector3& position = {}, const Vector3& direction = {},
                         float angle = 0.0f) {
    ParticleSpawn s;
    s.position = position;
    s.direction = direction;
    s.angle = angle;
    Particle* p = Particle::Create(time, s, e);
    EXPECT_NE(p, nullptr);
    return p;
  }
};

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// ---------------------------------------------------------------- random spread

TEST_F(ParticleTest, RandomSpreadDrawsHundredthsSignedByTheDraw) {
  struct Case {
    float x;
    float expected;  // with the draws 41, 18467, 6334, ... in turn
  };
  // 41 % 100 = 41, odd: -0.41. 18467 % 50 = 17, odd: -0.17. 6334 % 10000 = 6334, even: 63.34.
  // 26500 % 100 = 0. 19169 with a modulus beyond any draw: 191.69, negated.
  const Case cases[] = {{1.0f, -0.41f}, {0.5f, -0.17f}, {100.0f, 63.34f}, {1.0f, 0.0f}, {1e30f, -191.69f}};
  platform::SRand(1);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(RandomSpread(c.x), c.expected) << c.x;
}

TEST_F(ParticleTest, SpreadsWithoutAStepDrawNothing) {
  // Spreads of 0 or less, not a number, or below 0.01 (which would take a remainder modulo 0)
  // are 0 and leave the generator where it was.
  for (float x : {0.0f, -1.0f, 0.005f, 0.0099f, std::nanf("")}) {
    platform::SRand(1);
    EXPECT_EQ(RandomSpread(x), 0.0f) << x;
    EXPECT_EQ(platform::Rand(), kSeed1Draws[0]) << x;
  }
}

TEST_F(ParticleTest, RandomSpreadStaysInsideItsRange) {
  platform::SRand(99);
  bool negative = false;
  bool positive = false;
  for (int i = 0; i < 2000; ++i) {
    const float v = RandomSpread(0.35f);
    ASSERT_LT(std::fabs(v), 0.35f);
    const float hundredths = v * 100.0f;
    ASSERT_NEAR(hundredths, std::round(hundredths), 1e-3f);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

// ---------------------------------------------------------------- tracks

struct TrackCase {
  const char* what;
  std::vector<ParticleKey> keys;
  std::vector<float> at;  // evaluated in this order on one track
  float expected;         // the last evaluation
};

TEST_F(ParticleTest, FloatTracksInterpolateExtrapolateAndOnlyMoveForward) {
  const std::vector<ParticleKey> three = {FloatKey(0.2f, 1), FloatKey(0.6f, 3), FloatKey(1.0f, 4)};
  const TrackCase cases[] = {
      {"before the first key the line through the first two goes on", three, {0.0f}, 0.0f},
      {"at the first key", three, {0.2f}, 1.0f},
      {"between the first two", three, {0.4f}, 2.0f},
      {"at the second key", three, {0.6f}, 3.0f},
      {"between the last two", three, {0.8f}, 3.5f},
      {"at the last key", three, {1.0f}, 4.0f},
      {"past the last key", three, {2.0f}, 4.0f},
      {"the current key never moves back: 0.3 after 0.9 extends the later interval", three, {0.9f, 0.3f}, 2.25f},
      {"a single key", {FloatKey(0.7f, 5)}, {0.1f}, 5.0f},
      {"two keys at one time have no slope", {FloatKey(0.5f, 2), FloatKey(0.5f, 6)}, {0.1f}, 2.0f},
      {"two keys at one time, past them", {FloatKey(0.5f, 2), FloatKey(0.5f, 6)}, {0.7f}, 6.0f},
  };
  for (const TrackCase& c : cases) {
    ParticleTrack t{kParamSpeed, 0, static_cast<uint8_t>(c.keys.size()), 0, 0};
    float v = -99;
    for (float n : c.at) v = EvaluateFloatTrack(t, c.keys.data(), n);
    EXPECT_NEAR(v, c.expected, 1e-5f) << c.what;
  }
}

TEST_F(ParticleTest, SwitchTracksTakeTheLastKeyAtOrBeforeTheAge) {
  const std::vector<ParticleKey> keys = {SwitchKey(0.3f, true), SwitchKey(0.5f, false), SwitchKey(0.8f, true)};
  struct Case {
    float n;
    bool on;
  };
  // Before the first key its own value holds.
  const Case cases[] = {{0.1f, true}, {0.4f, true}, {0.5f, false}, {0.7f, false}, {0.9f, true}};
  ParticleTrack t{kParamLightOn, 0, 3, 0, 0};
  for (const Case& c : cases) EXPECT_EQ(EvaluateSwitchTrack(t, keys.data(), c.n), c.on) << c.n;
}

TEST_F(ParticleTest, ColourTracksInterpolateEachChannelAndStayInRange) {
  struct Case {
    const char* what;
    uint32_t from;
    float fromTime;
    uint32_t to;
    float n;
    uint32_t expected;
  };
  const Case cases[] = {
      // 0 + int(0.5 x 255), 0 + int(0.5 x 128), 0 + int(0.5 x 64).
      {"rising channels", 0x000000, 0.0f, 0xFF8040, 0.5f, 0x7F4020},
      // 255 + int(-127.5) = 128: the integer part is cut toward zero.
      {"falling channels", 0xFFFFFF, 0.0f, 0x000000, 0.5f, 0x808080},
      {"extrapolated below 0", 0x000000, 0.5f, 0xFFFFFF, 0.0f, 0x000000},
      {"extrapolated above 255", 0xFFFFFF, 0.5f, 0x000000, 0.0f, 0xFFFFFF},
      {"the top byte of a key is not a channel", 0xAA102030, 0.0f, 0xBB102030, 0.5f, 0x102030},
  };
  for (const Case& c : cases) {
    ParticleKey a = ColourKey(c.fromTime, 0);
    a.value_bits = c.from;
    ParticleKey b = ColourKey(1.0f, 0);
    b.value_bits = c.to;
    const ParticleKey keys[] = {a, b};
    ParticleTrack t{kParamColour, 0, 2, 0, 0};
    EXPECT_EQ(EvaluateColourTrack(t, keys, c.n), c.expected) << c.what;
  }
}

TEST_F(ParticleTest, UnknownKindsAreLoggedAtEveryEvaluation) {
  test::LogCapture logs;
  ParticleSetBuilder b;
  b.header().lifetime = 10;
  b.Track(42, {FloatKey(0, 1)}).Track(kParamNone14, {FloatKey(0, 1)}).Track(kParamNone15, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 0);
  p->Update(0.5f);
  p->Update(0.6f);
  const std::string log = logs.Read("log.log");
  const std::string line = "Warning !!!! Unknown particle parameter !!!!\n";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 3u);  // birth and two updates; kinds 14 and 15 are accepted silently
}

// ---------------------------------------------------------------- birth

TEST_F(ParticleTest, BirthSpreadsKeysOfTheParticlesOwnCopyOnly) {
  ParticleSetBuilder b;
  b.header().lifetime = 2;
  b.header().lifetime_spread = 1;
  b.Track(kParamSpeed, {FloatKey(0, 2, 0.5f), FloatKey(1, 4, 0)});
  ParticleKey colour = ColourKey(0, 0x112233);
  colour.spread = 0.3f;
  b.Track(kParamColour, {colour});
  b.Track(kParamLightOn, {FloatKey(0, 1, 0.7f)});
  ParticleEmitter* e = MakeEmitter(b.params());

  platform::SRand(1);
  Particle* p = Spawn(e, 0);
  // Draw 41 spreads the first speed key: 41 % 50 = 41, odd, so -0.41. The key with spread 0, the
  // colour key and the light-on key draw nothing. Draw 18467 spreads the lifetime: -0.67.
  EXPECT_FLOAT_EQ(p->keys()[0].value(), 2.0f - 0.41f);
  EXPECT_FLOAT_EQ(p->keys()[1].value(), 4.0f);
  EXPECT_EQ(p->keys()[2].value_bits, 0x112233u);
  EXPECT_FLOAT_EQ(p->keys()[3].value(), 1.0f);
  EXPECT_FLOAT_EQ(p->lifetime(), 2.0f - 0.67f);
  EXPECT_EQ(platform::Rand(), kSeed1Draws[2]);
  // The emitter's set is untouched.
  EXPECT_FLOAT_EQ(e->keys()[0].value(), 2.0f);
  // Its first update ran at birth: the speed is the spread key's value.
  EXPECT_FLOAT_EQ(p->speed(), 2.0f - 0.41f);
  EXPECT_EQ(p->birth_time(), 0.0f);
  EXPECT_EQ(p->colour(), 0xFF112233u);
}

TEST_F(ParticleTest, BirthTakesLookAndTexturesFromTheHeader) {
  ParticleSetBuilder b;
  b.header().shape = 3;
  b.header().src_blend = 2;
  b.header().dst_blend = 1;
  b.Frames("sub", "p01", 2).Track(kParamSize, {FloatKey(0, 1.5f)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 3, {1, 2, 3}, {0, 0, 1}, 0.25f);
  EXPECT_EQ(p->shape(), 3u);
  EXPECT_EQ(p->src_blend(), 2u);
  EXPECT_EQ(p->dst_blend(), 1u);
  EXPECT_EQ(p->texture(), e->frame_texture(0));
  EXPECT_EQ(p->colour(), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(p->angle(), 0.25f);
  EXPECT_FLOAT_EQ(p->size_a(), 1.5f);
  EXPECT_FLOAT_EQ(p->size_b(), 1.5f);
  ExpectNear(p->draw_position(), 1, 2, 3);
  ExpectNear(p->Direction(), 0, 0, 1);
  EXPECT_FLOAT_EQ(p->frame_time(), 0.5f);  // a lifetime of 1 over 2 frames
  EXPECT_TRUE(p->visible());
  EXPECT_EQ(p->emitter(), e);
}

// ---------------------------------------------------------------- stepping and ageing

TEST_F(ParticleTest, LongGapsAreSteppedATenthOfASecondAtATime) {
  // With no coupling the wind turns every component of the direction by 1 per update, so the
  // direction counts the updates, and the distance moved tells their steps.
  SetParticleWind({-10, 0, 0}, 0);
  ParticleSetBuilder b;
  b.header().flags = kParticleWind;
  b.header().lifetime = 100;
  b.Track(kParamSpeed, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 5);
  EXPECT_FLOAT_EQ(p->Direction().x, -1);  // the birth update

  UpdateAllParticles(5.35f);
  // Updates at +0 (step 0, direction -2), +0.1 (-3), +0.2 (-4) and +0.35 (-5, step 0.15):
  // x = -(3 x 0.1 + 4 x 0.1 + 5 x 0.15) = -1.45.
  EXPECT_FLOAT_EQ(p->Direction().x, -5);
  EXPECT_NEAR(p->position().x, -1.45f, 1e-4f);
  EXPECT_EQ(p->last_update(), 5.35f);

  // A frame step below the sub-step is one update.
  UpdateAllParticles(5.38f);
  EXPECT_FLOAT_EQ(p->Direction().x, -6);
}

TEST_F(ParticleTest, APauseCostsABoundedNumberOfSteps) {
  SetParticleWind({-1000, 0, 0}, 0);
  ParticleSetBuilder b;
  b.header().flags = kParticleWind;
  b.header().lifetime = 1e6f;
  b.Track(kParamSpeed, {FloatKey(0, 0)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 0);
  UpdateAllParticles(1000);
  const float updates = -p->Direction().x - 1;
  EXPECT_GE(updates, kMaxParticleSubSteps);
  EXPECT_LE(updates, kMaxParticleSubSteps + 4);
  EXPECT_EQ(p->last_update(), 1000.0f);
}

TEST_F(ParticleTest, DeadParticlesAreFreedAtTheNextPass) {
  ParticleSetBuilder b;
  b.header().lifetime = 1;
  b.Track(kParamSize, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 0);
  EXPECT_EQ(e->live_count(), 2);

  UpdateAllParticles(0.9f);
  EXPECT_FALSE(p->is_dead());
  UpdateAllParticles(1.05f);
  EXPECT_TRUE(p->is_dead());
  EXPECT_EQ(ParticleCount(), 1);  // still listed
  EXPECT_EQ(FirstParticle(), p);
  EXPECT_EQ(e->live_count(), 2);

  UpdateAllParticles(1.1f);
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_EQ(FirstParticle(), nullptr);
  EXPECT_EQ(e->live_count(), 1);
}

TEST_F(ParticleTest, SingleParticlesLoopOrHoldTheirLastValues) {
  for (const bool loops : {true, false}) {
    ResetParticleSystem();
    ParticleSetBuilder b;
    b.header().emitter_type = kEmitterSingle;
    b.header().flags = loops ? kParticleLoops : 0;
    b.header().lifetime = 1;
    b.Track(kParamAlpha, {FloatKey(0, 1), FloatKey(1, 0)});
    ParticleEmitter* e = MakeEmitter(b.params());
    Particle* p = Spawn(e, 0);

    p->Update(0.25f);
    EXPECT_EQ(p->colour() >> 24, 191u);  // 0.75 x 255
    p->Update(1.25f);
    if (loops) {
      // The age wraps to 0.25, the birth moves to 1.0 and the curve starts again.
      EXPECT_EQ(p->colour() >> 24, 191u);
      EXPECT_FLOAT_EQ(p->birth_time(), 1.0f);
      p->Update(1.9f);
      EXPECT_EQ(p->colour() >> 24, 25u);  // 0.1 x 255
    } else {
      EXPECT_EQ(p->colour() >> 24, 0u);
      p->Update(7.0f);
      EXPECT_EQ(p->colour() >> 24, 0u);
      EXPECT_FLOAT_EQ(p->birth_time(), 0.0f);
    }
    EXPECT_FALSE(p->is_dead()) << "single particles never die by age";
  }
}

// ---------------------------------------------------------------- frames

TEST_F(ParticleTest, TextureFramesFollowTheAge) {
  struct Case {
    const char* what;
    float frameTime;
    float lifetime;
    float age;
    int frame;
  };
  const Case cases[] = {
      {"spread over the lifetime", 0.0f, 2.0f, 0.0f, 0},
      {"spread over the lifetime", 0.0f, 2.0f, 1.4f, 2},
      {"the last frame from three quarters of the lifetime", 0.0f, 2.0f, 1.5f, 3},
      {"the last frame up to the end", 0.0f, 2.0f, 2.0f, 3},
      {"a frame time of its own", 0.25f, 2.0f, 0.6f, 2},
      {"a frame time of its own wraps", 0.25f, 2.0f, 1.1f, 0},
  };
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b;
    b.header().lifetime = c.lifetime;
    b.Frames("sub", "f01", 4, c.frameTime).Track(kParamSize, {FloatKey(0, 1)});
    ParticleEmitter* e = MakeEmitter(b.params());
    Particle* p = Spawn(e, 0);
    p->Update(c.age);
    EXPECT_EQ(p->frame(), c.frame) << c.what << " at " << c.age;
    EXPECT_EQ(p->texture(), e->frame_texture(c.frame)) << c.what;
  }
}

TEST_F(ParticleTest, FramesWithoutAFrameTimeShowTheFirstFrame) {
  // A lifetime of 0 spread over four frames gives a frame time of 0: no frame can be computed
  // from it, the first one is shown.
  ParticleSetBuilder b;
  b.header().emitter_type = kEmitterSingle;
  b.header().lifetime = 0;
  b.Frames("sub", "f01", 4, 0).Track(kParamSize, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* p = Spawn(e, 0);
  for (float t : {0.5f, 3.0f, 1e9f}) {
    p->Update(t);
    EXPECT_EQ(p->frame(), 0);
    EXPECT_EQ(p->texture(), e->frame_texture(0));
  }
}

// ---------------------------------------------------------------- wind and motion

TEST_F(ParticleTest, WindTurnsTheDirectionAndCarriesTheSpeed) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool coupling;
    Vector3 direction;
    float speed;
  };
  // Wind (1, 0, 0) at 10. Coupled: step 10 / 50 + 0.01 = 0.21 toward the wind, speed toward
  // 2 + 10 by 0.21. Uncoupled: the direction moves by up to 1 per component, the speed stays.
  const Case cases[] = {
      {"coupled", kParticleWind, true, {0.21f, 0.79f, 0}, 2.21f},
      {"uncoupled", kParticleWind, false, {1, 0, 0}, 2},
      {"no wind flag", 0, true, {0, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    ResetParticleSystem();
    SetParticleWind({1, 0, 0}, 10);
    ParticleSetBuilder b;
    b.header().flags = c.flags;
    b.header().lifetime = 10;
    b.Track(kParamSpeed, {FloatKey(0, 2)});
    if (c.coupling) b.Track(kParamWindCoupling, {SwitchKey(0, true)});
    Particle* p = Spawn(MakeEmitter(b.params()), 0, {}, {0, 1, 0});
    ExpectNear(p->Direction(), c.direction.x, c.direction.y, c.direction.z);
    EXPECT_NEAR(p->speed(), c.speed, 1e-5f) << c.what;
    EXPECT_EQ(p->wind_coupling(), c.coupling ? 1.0f : 0.0f);
  }
}

TEST_F(ParticleTest, SpeedAndGravityMoveThePositionAndThePushMovesTheDrawPosition) {
  ParticleSetBuilder b;
  b.header().flags = kParticlePushed;
  b.header().lifetime = 10;
  b.Track(kParamSpeed, {FloatKey(0, 2)}).Track(kParamGravity, {FloatKey(0, 3)}).Track(kParamSizeB, {FloatKey(0, 4)});
  Particle* p = Spawn(MakeEmitter(b.params()), 0, {1, 1, 1}, {0, 0, 1});
  ExpectNear(p->draw_position(), 1, 1, 3);  // pushed half of size B ahead
  p->Update(0.5f);
  ExpectNear(p->position(), 1, -0.5f, 2);
  ExpectNear(p->draw_position(), 1, -0.5f, 4);
  EXPECT_FLOAT_EQ(p->gravity(), 3);
}

TEST_F(ParticleTest, SpinWrapsTheAngleIntoOneTurn) {
  struct Case {
    float spin;
    float start;
    float expected;
  };
  const Case cases[] = {{10, 6, 7 - kTwoPi}, {-10, 0.5f, kTwoPi - 0.5f}, {1, 1, 1.1f}};
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b;
    b.header().lifetime = 10;
    b.Track(kParamSpin, {FloatKey(0, c.spin)});
    Particle* p = Spawn(MakeEmitter(b.params()), 0, {}, {}, c.start);
    p->Update(0.1f);
    EXPECT_NEAR(p->angle(), c.expected, 1e-5f) << c.spin;
    EXPECT_GE(p->angle(), 0.0f);
    EXPECT_LT(p->angle(), kTwoPi);
  }
}

TEST_F(ParticleTest, AlphaIsKeptInsideAByte) {
  struct Case {
    float value;
    uint32_t alpha;
  };
  const Case cases[] = {{1.5f, 255}, {-0.5f, 0}, {0.5f, 127}, {1.0f, 255}};
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b;
    b.Track(kParamAlpha, {FloatKey(0, c.value)});
    Particle* p = Spawn(MakeEmitter(b.params()), 0);
    EXPECT_EQ(p->colour(), (c.alpha << 24) | 0xFFFFFFu) << c.value;
  }
}

// ---------------------------------------------------------------- lights

TEST_F(ParticleTest, LightsAreRegisteredMovedAndRemoved) {
  ParticleSetBuilder b;
  b.header().lifetime = 1;
  b.Track(kParamLightOn, {SwitchKey(0, true), SwitchKey(0.5f, false)})
      .Track(kParamLightColour, {ColourKey(0, 0x336699)})
      .Track(kParamLightValue1, {FloatKey(0, 2)})
      .Track(kParamLightValue2, {FloatKey(0, 10)})
      .Track(kParamSpeed, {FloatKey(0, 0), FloatKey(0.25f, 0), FloatKey(0.3f, 10), FloatKey(1, 10)});
  Particle* p = Spawn(MakeEmitter(b.params()), 0, {0, 0, 0}, {0, 1, 0});
  ASSERT_EQ(lights_.events.size(), 1u);
  EXPECT_TRUE(lights_.events[0].add);
  EXPECT_EQ(lights_.events[0].light, &p->light());
  EXPECT_EQ(lights_.events[0].colour, 0x336699u);
  EXPECT_EQ(lights_.events[0].inner, 2.0f);
  EXPECT_EQ(lights_.events[0].outer, 10.0f);
  EXPECT_TRUE(p->light_registered());

  p->Update(0.2f);  // nothing about the light changed
  EXPECT_EQ(lights_.events.size(), 1u);

  p->Update(0.4f);  // the particle moved: the light moves with it
  ASSERT_EQ(lights_.events.size(), 3u);
  EXPECT_FALSE(lights_.events[1].add);
  EXPECT_TRUE(lights_.events[2].add);
  ExpectNear(lights_.events[2].position, 0, 2, 0);  // speed 10 for 0.2 s

  p->Update(0.6f);  // switched off
  ASSERT_EQ(lights_.events.size(), 4u);
  EXPECT_FALSE(lights_.events[3].add);
  EXPECT_FALSE(p->light_registered());
  p->Update(0.7f);
  EXPECT_EQ(lights_.events.size(), 4u);
  EXPECT_EQ(lights_.live, 0);
}

// The flat test grid, counting the registrations it is asked for.
class CountingGrid : public test::FlatGrid {
 public:
  void add_point_light(PointLight& light) override {
    ++adds;
    test::FlatGrid::add_point_light(light);
  }
  int adds = 0;
};

TEST_F(ParticleTest, AMovingLightIsRegisteredAgainOnlyWhenItReachesOtherTiles) {
  CountingGrid grid;
  SetRunningGrid(&grid);
  ParticleSetBuilder b;
  b.header().lifetime = 10;
  b.Track(kParamLightOn, {SwitchKey(0, true)})
      .Track(kParamLightValue2, {FloatKey(0, 10)})
      .Track(kParamSpeed, {FloatKey(0, 10)});
  // 64-unit tiles, (world + 65536) >> 6: at x = 20 with radius 10 the light reaches column 1024
  // and rows 1023 and 1024 (z from -10 to 10), so it keeps the square of two tiles a side from
  // (1024, 1023).
  Particle* p = Spawn(MakeEmitter(b.params()), 0, {20, 0, 0}, {1, 0, 0});
  ASSERT_EQ(grid.adds, 1);
  int count = 0;
  const PointLight* const* held = grid.get_tile_point_lights(1024, 1023, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(held[0], &p->light());

  // Moving along x at 10 a second, it keeps that square while its left edge stays in column
  // 1024, up to x = 74: it moves with its particle and stays registered where it is.
  for (float t : {0.5f, 1.0f, 2.0f, 3.0f, 5.0f}) {
    p->Update(t);
    EXPECT_EQ(grid.adds, 1) << t;
    ExpectNear(p->light().position, 20 + 10 * t, 0, 0, 1e-4f);
  }
  EXPECT_EQ(grid.TilesHolding(p->light()), 4);
  // At x = 80 it reaches from column 1025 to 1026: registered again there, and once per tile.
  p->Update(6.0f);
  EXPECT_EQ(grid.adds, 2);
  EXPECT_EQ(grid.TilesHolding(p->light()), 4);
  EXPECT_EQ(grid.get_tile_point_lights(1024, 1023, count), nullptr);
  held = grid.get_tile_point_lights(1026, 1024, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(held[0], &p->light());

  FreeAllParticles();
  EXPECT_EQ(grid.TilesHolding(p->light()), 0);
  SetRunningGrid(nullptr);
}

TEST_F(ParticleTest, FreeingALitParticleRemovesItsLight) {
  ParticleSetBuilder b;
  b.header().lifetime = 1;
  b.Track(kParamLightOn, {SwitchKey(0, true)}).Track(kParamLightValue2, {FloatKey(0, 5)});
  Spawn(MakeEmitter(b.params()), 0);
  Spawn(FindParticleEmitter(1), 0);
  EXPECT_EQ(lights_.live, 2);
  UpdateAllParticles(0.5f);
  EXPECT_EQ(lights_.live, 2);
  UpdateAllParticles(1.5f);  // dead: the light stays until the particle is freed
  EXPECT_EQ(lights_.live, 2);
  UpdateAllParticles(1.6f);
  EXPECT_EQ(lights_.live, 0);

  Spawn(FindParticleEmitter(1), 2);
  EXPECT_EQ(lights_.live, 1);
  FreeAllParticles();
  EXPECT_EQ(lights_.live, 0);
}

// ---------------------------------------------------------------- the list

TEST_F(ParticleTest, TheListHoldsTheNewestFirst) {
  ParticleSetBuilder b;
  b.Track(kParamSize, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  Particle* a = Spawn(e, 0);
  Particle* c = Spawn(e, 0);
  Particle* d = Spawn(e, 0);
  EXPECT_EQ(Particles(), (std::vector<Particle*>{d, c, a}));
  EXPECT_EQ(ParticleCount(), 3);
  EXPECT_EQ(e->live_count(), 4);
  FreeAllParticles();
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_EQ(FirstParticle(), nullptr);
  EXPECT_EQ(e->live_count(), 1);
}

TEST_F(ParticleTest, NoMoreParticlesThanTheLimitAreMade) {
  test::LogCapture logs;
  ParticleSetBuilder b;
  b.Track(kParamSize, {FloatKey(0, 1)});
  ParticleEmitter* e = MakeEmitter(b.params());
  ParticleSpawn s;
  for (int i = 0; i < kMaxLiveParticles; ++i) ASSERT_NE(Particle::Create(0, s, e), nullptr);
  EXPECT_EQ(Particle::Create(0, s, e), nullptr);
  EXPECT_EQ(Particle::Create(0, s, e), nullptr);
  EXPECT_EQ(ParticleCount(), kMaxLiveParticles);
  EXPECT_EQ(e->live_count(), kMaxLiveParticles + 1);
  FreeAllParticles();
  EXPECT_NE(Particle::Create(0, s, e), nullptr);
  const std::string log = logs.Read("log.log");
  const std::string line = "Particle: 65536 particles live, no more are made\n";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
}

// ---------------------------------------------------------------- set queries

TEST_F(ParticleTest, DurationAndBit7OfASet) {
  struct Case {
    float duration;
    uint32_t flags;
    float expectedDuration;
    bool bit7;
  };
  const Case cases[] = {{2.5f, 0x80, 2.5f, true}, {0, 0, -1, false}, {-3, 0x7F, -1, false}, {1, 0x180, 1, true}};
  for (const Case& c : cases) {
    ParticleParams p;
    p.header.duration = c.duration;
    p.header.flags = c.flags;
    EXPECT_EQ(ParticleParamsDuration(&p), c.expectedDuration);
    EXPECT_EQ(ParticleParamsBit7(&p), c.bit7);
  }
  EXPECT_EQ(ParticleParamsDuration(nullptr), -1.0f);
  EXPECT_FALSE(ParticleParamsBit7(nullptr));
}

}  // namespace
}  // namespace kvz
