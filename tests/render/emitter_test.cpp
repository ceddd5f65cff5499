// Particle emitters: ids and buckets, spawn counting with its cycles, delays and catch-up,
// spawn positions, rotations, sweeps and cone bends, frame textures, moving with the emitter,
// stopping and deletion, determinism under a seeded generator, and sets read from model files.
#include "render/particle_emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/model_writer.h"
#include "datakit/particle_writer.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/particle_fixture.h"
#include "render/render_device.h"
#include "render/renderer_fixture.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

using datakit::FloatKey;
using datakit::ParticleSetBuilder;
using datakit::SwitchKey;

constexpr float kTwoPi = 6.2831855f;
constexpr float kFrame = 1.0f / 60.0f;

class EmitterTest : public test::ParticleFixture {
 protected:
  // A continuous set with one size track and a long life, so particles stay to be counted.
  static ParticleSetBuilder Simple() {
    ParticleSetBuilder b;
    b.header().lifetime = 100;
    b.Track(kParamSize, {FloatKey(0, 1)});
    return b;
  }
  static int Create(const ParticleSetBuilder& b, float time = 0.0f) { return CreateParticleEmitter(time, &b.params()); }
  static std::vector<float> Births() {
    std::vector<float> births;
    for (Particle* p : Particles()) births.push_back(p->birth_time());
    std::sort(births.begin(), births.end());
    return births;
  }
  // Runs the emitter pass at 60 frames a second from `from` up to `to` (inclusive).
  static void Run(float from, float to) {
    for (int k = 0;; ++k) {
      const float t = from + static_cast<float>(k) * kFrame;
      if (t > to + 1e-4f) break;
      UpdateParticleEmitters(t);
    }
  }
};

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// ---------------------------------------------------------------- registry

TEST_F(EmitterTest, IdsAreOddAndBucketedByTheirLowSevenBits) {
  const ParticleSetBuilder b = Simple();
  for (int i = 0; i < 130; ++i) EXPECT_EQ(Create(b), 2 * i + 1);
  EXPECT_EQ(ParticleEmitterCount(), 130);
  // New emitters go to the end of their bucket; ids being odd, even buckets stay empty.
  EXPECT_EQ(ParticleEmitterBucket(1), (std::vector<int>{1, 129, 257}));
  EXPECT_EQ(ParticleEmitterBucket(3), (std::vector<int>{3, 131, 259}));
  EXPECT_EQ(ParticleEmitterBucket(5), (std::vector<int>{5, 133}));
  EXPECT_EQ(ParticleEmitterBucket(127), (std::vector<int>{127, 255}));
  EXPECT_TRUE(ParticleEmitterBucket(0).empty());
  EXPECT_TRUE(ParticleEmitterBucket(128).empty());
  ASSERT_NE(FindParticleEmitter(129), nullptr);
  EXPECT_EQ(FindParticleEmitter(129)->id(), 129);
  EXPECT_TRUE(ParticleEmitterExists(259));
  EXPECT_FALSE(ParticleEmitterExists(2));
  EXPECT_FALSE(ParticleEmitterExists(261));
  EXPECT_FALSE(ParticleEmitterExists(-1));

  // Freeing everything keeps counting; only the test reset starts again.
  FreeAllParticleEmitters();
  EXPECT_EQ(ParticleEmitterCount(), 0);
  EXPECT_FALSE(ParticleEmitterExists(1));
  EXPECT_EQ(Create(b), 261);
  ResetParticleSystem();
  EXPECT_EQ(Create(b), 1);
}

TEST_F(EmitterTest, SetsThatCannotSpawnMakeNoEmitter) {
  test::LogCapture logs;
  ParticleParams noTracks = Simple().params();
  noTracks.tracks.clear();
  ParticleParams noKeys = Simple().params();
  noKeys.keys.clear();
  ParticleParams badTracks = Simple().params();
  badTracks.tracks = {{kParamSize, 0, 2, 0, 0}, {kParamSize, 5, 1, 5, 0}};  // keys past the one key
  EXPECT_EQ(CreateParticleEmitter(0, nullptr), -1);
  EXPECT_EQ(CreateParticleEmitter(0, &noTracks), -1);
  EXPECT_EQ(CreateParticleEmitter(0, &noKeys), -1);
  EXPECT_EQ(CreateParticleEmitter(0, &badTracks), -1);
  EXPECT_EQ(ParticleEmitterCount(), 0);
  // A set with one good and one bad track keeps the good one.
  ParticleParams mixed = Simple().params();
  mixed.tracks.push_back({kParamSpeed, 0, 3, 0, 0});
  const int id = CreateParticleEmitter(0, &mixed);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(FindParticleEmitter(id)->tracks().size(), 1u);
  EXPECT_NE(logs.Read("log.log").find("ParticleEmitter: 1 tracks with keys outside the set left out\n"),
            std::string::npos);
}

TEST_F(EmitterTest, UnknownIdsAreIgnored) {
  const int id = Create(Simple());
  StopParticleEmitter(77);
  SetParticleEmitterVisible(77, false);
  MoveParticleEmitter(77, 1, 2, 3);
  EXPECT_FALSE(ParticleEmitterAlignsToNode(77));
  EXPECT_EQ(FindParticleEmitter(77), nullptr);
  const ParticleEmitter* e = FindParticleEmitter(id);
  EXPECT_FALSE(e->is_stopped());
  EXPECT_TRUE(e->visible());
  EXPECT_FALSE(e->is_positioned());
}

TEST_F(EmitterTest, QueriesAndSettersByIdReachTheEmitter) {
  ParticleSetBuilder b = Simple();
  b.header().flags = kParticleAlignsToNode;
  const int aligned = Create(b);
  const int plain = Create(Simple());
  EXPECT_TRUE(ParticleEmitterAlignsToNode(aligned));
  EXPECT_FALSE(ParticleEmitterAlignsToNode(plain));
  MoveParticleEmitter(plain, 1, 2, 3);
  ExpectNear(FindParticleEmitter(plain)->position(), 1, 2, 3);
  EXPECT_TRUE(FindParticleEmitter(plain)->is_positioned());
  SetParticleEmitterVisible(plain, false);
  EXPECT_FALSE(FindParticleEmitter(plain)->visible());
  StopParticleEmitter(plain);
  EXPECT_TRUE(FindParticleEmitter(plain)->is_stopped());
}

// ---------------------------------------------------------------- spawn counting

TEST_F(EmitterTest, ARateSpawnsWholeParticlesAndDropsTheFraction) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 10;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  // The first count would be 0: the started flag makes it one.
  EXPECT_EQ(Births(), (std::vector<float>{0}));
  UpdateParticleEmitters(0.25f);
  // 10 x 0.25 = 2.5: two, born evenly over the gap.
  EXPECT_EQ(Births(), (std::vector<float>{0, 0.125f, 0.25f}));
  // The half particle is dropped: half a particle's time later there is nothing (it would be
  // the second half of one), one and a quarter later there is one.
  UpdateParticleEmitters(0.3f);
  EXPECT_EQ(ParticleCount(), 3);
  UpdateParticleEmitters(0.375f);
  EXPECT_EQ(Births(), (std::vector<float>{0, 0.125f, 0.25f, 0.375f}));
}

TEST_F(EmitterTest, AStartDelayHoldsTheFirstParticle) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 10;
  b.header().start_delay = 1;
  const int id = Create(b, 0);
  MoveParticleEmitter(id, 0, 0, 0);
  Run(0, 0.99f);
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_EQ(FindParticleEmitter(id)->start_delay(), 1.0f);  // still waiting
  UpdateParticleEmitters(1.0f);
  EXPECT_EQ(Births(), (std::vector<float>{1.0f}));
  EXPECT_EQ(FindParticleEmitter(id)->cycle_start(), 1.0f);
  EXPECT_EQ(FindParticleEmitter(id)->start_delay(), 0.0f);
}

TEST_F(EmitterTest, ACycleEndsAtItsMaximumAndRestartsAfterItsDelay) {
  ParticleSetBuilder b = Simple();
  b.header().duration = 2;
  b.header().max_particles = 10;
  b.header().cycle_mode = 1;
  b.header().mode_parameter = 3;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  Run(0, 4.5f);
  std::vector<float> births = Births();
  ASSERT_EQ(births.size(), 10u);
  // One at the start, then one every 2/11 s (eleven frames at 60 a second): the tenth is out
  // well before the two seconds are over.
  for (size_t i = 1; i < births.size(); ++i) EXPECT_NEAR(births[i] - births[i - 1], 11 * kFrame, 1e-3f) << i;
  EXPECT_LT(births.back(), 1.7f);
  const ParticleEmitter* e = FindParticleEmitter(id);
  EXPECT_GT(e->start_delay(), 0.0f);  // the next cycle waits
  EXPECT_EQ(e->spawned_in_cycle(), 0);

  // The cycle ended on the frame after the tenth; the next one starts 3 s later.
  Run(4.5f + kFrame, 6);
  births = Births();
  ASSERT_GT(births.size(), 10u);
  EXPECT_NEAR(births[10], births[9] + kFrame + 3.0f, 2e-3f);
  EXPECT_FALSE(FindParticleEmitter(id)->is_stopped());
}

TEST_F(EmitterTest, AnOverCycleDeliversTheMissingParticlesAndThenStops) {
  ParticleSetBuilder b = Simple();
  b.header().duration = 1;
  b.header().max_particles = 100;  // more than 60 frames can make one by one
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  Run(0, 1.0f - kFrame);
  EXPECT_LT(ParticleCount(), 100);
  Run(1.0f, 1.0f + 2 * kFrame);
  EXPECT_EQ(ParticleCount(), 100);
  EXPECT_TRUE(FindParticleEmitter(id)->is_stopped());  // mode 0: no restart
}

TEST_F(EmitterTest, AnEndlessCycleWithoutMaximumStopsWhenItsDurationIsOver) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 10;
  b.header().duration = 1;
  b.header().lifetime = 0.5f;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  Run(0, 0.99f);
  EXPECT_FALSE(FindParticleEmitter(id)->is_stopped());
  UpdateParticleEmitters(1.0f);
  EXPECT_TRUE(FindParticleEmitter(id)->is_stopped());
  ASSERT_GT(ParticleCount(), 0);
  const float last = Births().back();
  EXPECT_LT(last, 1.0f);
  // It stays while its particles live and spawns nothing more.
  Run(1.0f + kFrame, last + 0.45f);
  EXPECT_TRUE(ParticleEmitterExists(id));
  EXPECT_EQ(Births().back(), last);
  Run(last + 0.45f + kFrame, last + 0.6f);
  EXPECT_FALSE(ParticleEmitterExists(id));
  EXPECT_EQ(ParticleCount(), 0);
}

TEST_F(EmitterTest, CatchUpOlderThanFourSecondsIsNotMade) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 10;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  ASSERT_EQ(ParticleCount(), 1);
  UpdateParticleEmitters(10);
  // 100 due over 10 s, born 0.1 s apart; only those born after 6.0 are made.
  const std::vector<float> births = Births();
  ASSERT_EQ(births.size(), 41u);
  EXPECT_GT(births[1], 6.0f);
  EXPECT_NEAR(births[1], 6.1f, 1e-4f);
  EXPECT_EQ(births.back(), 10.0f);
}

TEST_F(EmitterTest, AHugeRateStopsAtTheParticleLimit) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 1e9f;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  UpdateParticleEmitters(1);
  EXPECT_EQ(ParticleCount(), kMaxLiveParticles);
  UpdateParticleEmitters(1 + kFrame);
  EXPECT_EQ(ParticleCount(), kMaxLiveParticles);
}

TEST_F(EmitterTest, AnEmitterNeverPositionedSpawnsNothing) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 100;
  const int id = Create(b);
  Run(0, 2);
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_TRUE(ParticleEmitterExists(id));
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(2 + kFrame);
  EXPECT_GT(ParticleCount(), 0);
}

// ---------------------------------------------------------------- stopping and single emitters

TEST_F(EmitterTest, AStoppedEmitterLivesUntilItsLastParticleIsGone) {
  ParticleSetBuilder b = Simple();
  b.header().rate = 10;
  b.header().lifetime = 1;
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  Run(0, 0.5f);
  const int made = ParticleCount();
  ASSERT_GT(made, 0);
  StopParticleEmitter(id);
  const ParticleEmitter* e = FindParticleEmitter(id);
  EXPECT_TRUE(e->is_stopped());
  EXPECT_EQ(e->live_count(), made);  // its own reference is given up
  StopParticleEmitter(id);           // a second stop changes nothing
  EXPECT_EQ(e->live_count(), made);
  const float last = Births().back();
  Run(0.5f + kFrame, last + 0.95f);
  EXPECT_TRUE(ParticleEmitterExists(id));
  EXPECT_LE(ParticleCount(), made);
  EXPECT_EQ(Births().back(), last);
  // The last particle dies a second after its birth and is freed by the pass after that; the
  // emitter goes in the pass after.
  Run(last + 0.95f + kFrame, last + 1.1f);
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_FALSE(ParticleEmitterExists(id));
}

TEST_F(EmitterTest, ASingleEmitterKeepsOneParticleUntilItsDurationIsOver) {
  ParticleSetBuilder b = Simple();
  b.header().emitter_type = kEmitterSingle;
  b.header().flags = kParticleLoops;
  b.header().lifetime = 0.5f;
  b.header().duration = 2;
  b.header().rate = 50;  // not read by single emitters
  const int id = Create(b);
  MoveParticleEmitter(id, 1, 2, 3);
  UpdateParticleEmitters(0);
  ASSERT_EQ(ParticleCount(), 1);
  Particle* p = FirstParticle();
  EXPECT_EQ(FindParticleEmitter(id)->single_particle(), p);
  Run(kFrame, 1.0f);
  EXPECT_EQ(ParticleCount(), 1);
  EXPECT_EQ(FirstParticle(), p);
  // Its draw position follows the emitter.
  MoveParticleEmitter(id, 4, 5, 6);
  UpdateParticleEmitters(1.1f);
  ExpectNear(p->draw_position(), 4, 5, 6);

  UpdateParticleEmitters(2.0f);  // the duration is over
  EXPECT_TRUE(FindParticleEmitter(id)->is_stopped());
  EXPECT_TRUE(p->is_dead());
  EXPECT_EQ(FindParticleEmitter(id)->single_particle(), nullptr);
  UpdateParticleEmitters(2.1f);  // the particle is freed
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_TRUE(ParticleEmitterExists(id));
  UpdateParticleEmitters(2.2f);  // then the emitter
  EXPECT_FALSE(ParticleEmitterExists(id));
}

TEST_F(EmitterTest, UnknownEmitterTypesAreLoggedEveryFrameAndSpawnNothing) {
  test::LogCapture logs;
  ParticleSetBuilder b = Simple();
  b.header().emitter_type = 5;
  b.header().rate = 10;
  MoveParticleEmitter(Create(b), 0, 0, 0);
  for (float t : {0.0f, 0.1f, 0.2f}) UpdateParticleEmitters(t);
  EXPECT_EQ(ParticleCount(), 0);
  const std::string log = logs.Read("log.log");
  const std::string line = "Uknown particle emitter type: 5\n";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 3u);
}

// ---------------------------------------------------------------- spawn values

TEST_F(EmitterTest, SpawnPositionsSpreadAlongBothAxes) {
  ParticleSetBuilder b = Simple();
  b.header().extent_a = 2;
  b.header().extent_b = 4;
  b.header().axis_a = {1, 0, 0};
  b.header().axis_b = {0, 0, 1};
  const int id = Create(b);
  MoveParticleEmitter(id, 10, 0, 10);
  platform::SRand(1);
  UpdateParticleEmitters(0);
  // Draw 41 for axis A (extent 2: modulus 100): -0.41; draw 18467 for axis B (extent 4: modulus
  // 200): 18467 % 200 = 67, odd: -0.67.
  ASSERT_EQ(ParticleCount(), 1);
  ExpectNear(FirstParticle()->position(), 9.59f, 0, 9.33f);

  // With either extent 0 the emitter's position is used and nothing is drawn.
  ResetParticleSystem();
  b.header().extent_b = 0;
  MoveParticleEmitter(Create(b), 10, 0, 10);
  platform::SRand(1);
  UpdateParticleEmitters(0);
  ExpectNear(FirstParticle()->position(), 10, 0, 10);
  EXPECT_EQ(platform::Rand(), 41);
}

TEST_F(EmitterTest, BirthRotationAccumulatesAndWrapsOnce) {
  ParticleSetBuilder b = Simple();
  b.header().rotation_step = 4;
  ParticleEmitter* e = FindParticleEmitter(Create(b));
  const float expected[] = {4, 8 - kTwoPi, 12 - kTwoPi, 16 - 2 * kTwoPi};
  for (float v : expected) EXPECT_NEAR(e->SpawnAngle(), v, 1e-5f);

  // The spread is drawn for every particle: 41 % 50 = 41, odd.
  ResetParticleSystem();
  b.header().rotation_spread = 0.5f;
  e = FindParticleEmitter(Create(b));
  platform::SRand(1);
  EXPECT_FLOAT_EQ(e->SpawnAngle(), 4 - 0.41f);

  // Steps of more than a turn stay within one turn.
  ResetParticleSystem();
  b.header().rotation_step = 100;
  b.header().rotation_spread = 0;
  e = FindParticleEmitter(Create(b));
  for (int i = 0; i < 1000; ++i) {
    const float a = e->SpawnAngle();
    ASSERT_LE(std::fabs(a), kTwoPi);
  }
}

TEST_F(EmitterTest, SweepAnglesWrapOrBounce) {
  struct Case {
    const char* what;
    uint32_t mode;
    float step;
    float limit;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"mode 2 forward wraps to -L", 2, 30, 45, {30, -45, -15, 15, 45, -45}},
      {"mode 2 backward wraps to L", 2, -30, 45, {-30, 45, 15, -15, -45, 45}},
      {"mode 3 bounces at both ends", 3, 30, 45, {30, 15, -15, -45, -15, 15, 45, 15}},
  };
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b = Simple();
    b.header().cycle_mode = c.mode;
    b.header().mode_parameter = c.step;
    ParticleEmitter* e = FindParticleEmitter(Create(b));
    std::vector<float> got;
    for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(e->SweepAngle(c.limit));
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // Any other mode draws within (-L, L): 41 % 4500 = 41, odd.
  ResetParticleSystem();
  ParticleEmitter* e = FindParticleEmitter(Create(Simple()));
  platform::SRand(1);
  EXPECT_FLOAT_EQ(e->SweepAngle(45), -0.41f);
  EXPECT_FLOAT_EQ(e->sweep_angle(), -0.41f);
}

TEST_F(EmitterTest, ConeBendsTurnTheDirectionTowardTheAxes) {
  struct Case {
    const char* what;
    float coneA;
    float coneB;
    float step;
    Vector3 direction;
    Vector3 expected;
  };
  const float r = 0.70710677f;
  // Direction (0, 1, 0), axis A (1, 0, 0), axis B (0, 0, 1); mode 2 makes the sweep angle the
  // step on the first particle.
  const Case cases[] = {
      {"90 degrees toward A is A", 90, 0, 90, {0, 1, 0}, {1, 0, 0}},
      {"180 degrees toward A is the opposite direction", 180, 0, 180, {0, 1, 0}, {0, -1, 0}},
      {"45 degrees toward A, halfway and normalised", 90, 0, 45, {0, 1, 0}, {r, r, 0}},
      {"a negative angle bends toward -A", 90, 0, -45, {0, 1, 0}, {-r, r, 0}},
      {"135 degrees goes past A toward -d", 180, 0, 135, {0, 1, 0}, {r, -r, 0}},
      // Both cones share one sweep: A gets 90 (d becomes A), B gets 90 + 90 = 180 past its limit
      // 90, so -90: toward -B.
      {"both cones share the sweep", 90, 90, 90, {0, 1, 0}, {0, 0, -1}},
      {"no cone: the direction as it is, not normalised", 0, 0, 10, {0, 2, 0}, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b = Simple();
    b.header().cycle_mode = 2;
    b.header().mode_parameter = c.step;
    b.header().cone_a = c.coneA;
    b.header().cone_b = c.coneB;
    b.header().direction = c.direction;
    ParticleEmitter* e = FindParticleEmitter(Create(b));
    const Vector3 v = e->SpawnVelocity();
    SCOPED_TRACE(c.what);
    ExpectNear(v, c.expected.x, c.expected.y, c.expected.z);
  }
}

TEST_F(EmitterTest, RandomConesStayInsideTheCone) {
  ParticleSetBuilder b = Simple();
  b.header().cone_a = 30;
  b.header().cone_b = 20;
  ParticleEmitter* e = FindParticleEmitter(Create(b));
  platform::SRand(5);
  bool left = false;
  bool right = false;
  for (int i = 0; i < 500; ++i) {
    const Vector3 v = e->SpawnVelocity();
    ASSERT_NEAR(Vector3::Length(v), 1, 1e-5f);
    ASSERT_GE(v.y, std::cos(36.0f * 3.14159265f / 180.0f));  // each bend turns less than its angle
    left |= v.x < -0.1f;
    right |= v.x > 0.1f;
  }
  EXPECT_TRUE(left && right);
}

TEST_F(EmitterTest, AnAlignedEmitterSpawnsAlongItsOwnDirection) {
  ParticleSetBuilder b = Simple();
  b.header().flags = kParticleAlignsToNode;
  b.header().rate = 10;
  const int id = Create(b);
  ParticleEmitter* e = FindParticleEmitter(id);
  ExpectNear(e->base_direction(), 0, 1, 0);
  e->SetDirection({0, 0, -1});
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  ExpectNear(FirstParticle()->Direction(), 0, 0, -1);
  ExpectNear(e->base_direction(), 0, 1, 0);
}

// ---------------------------------------------------------------- frame textures

TEST_F(EmitterTest, FrameTexturesAreLookedUpUnderCountedNames) {
  ParticleSetBuilder b = Simple();
  b.Frames("smoke", "smoke08", 4);
  ParticleEmitter* e = FindParticleEmitter(Create(b));
  ASSERT_EQ(textures_.lookups.size(), 4u);
  const char* names[] = {"smoke08", "smoke09", "smoke10", "smoke11"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(textures_.lookups[i].folder, "data\\particles\\smoke");
    EXPECT_EQ(textures_.lookups[i].name, names[i]);
    EXPECT_EQ(textures_.lookups[i].group, 1u);
    EXPECT_EQ(e->frame_texture(i), 100 + i);
  }
  EXPECT_EQ(e->frame_texture(4), -1);
  EXPECT_EQ(e->frame_texture(-1), -1);

  SetParticleFolder("data\\fx\\");
  EXPECT_EQ(ParticleFolder(), "data\\fx");
  Create(b);
  EXPECT_EQ(textures_.lookups.back().folder, "data\\fx\\smoke");
}

TEST_F(EmitterTest, FrameNamesCountUpTheirLastDigits) {
  struct Case {
    std::string name;
    std::string next;
  };
  const Case cases[] = {{"smoke01", "smoke02"}, {"smoke09", "smoke10"}, {"f199", "f200"}, {"a9", "b0"},
                        {"x", "y"},             {"99", "00"},           {"9", "0"},       {"", ""}};
  for (const Case& c : cases) {
    std::string n = c.name;
    NextParticleFrameName(n);
    EXPECT_EQ(n, c.next) << c.name;
  }
}

TEST_F(EmitterTest, FrameCountsAreKeptInRange) {
  struct Case {
    int32_t count;
    int frames;
  };
  const Case cases[] = {{-3, 0}, {0, 0}, {1, 1}, {1000, kMaxParticleFrames}};
  for (const Case& c : cases) {
    ResetParticleSystem();
    ParticleSetBuilder b = Simple();
    b.Frames("sub", "p01", 1);
    b.header().frame_count = c.count;
    EXPECT_EQ(FindParticleEmitter(Create(b))->frame_count(), c.frames) << c.count;
  }
}

// ---------------------------------------------------------------- movement and visibility

TEST_F(EmitterTest, ParticlesMoveWithTheirEmitter) {
  for (const bool follows : {true, false}) {
    ResetParticleSystem();
    ParticleSetBuilder b = Simple();
    b.header().flags = follows ? kParticleMovesWithEmitter : 0;
    const int id = Create(b);
    MoveParticleEmitter(id, 0, 0, 0);
    UpdateParticleEmitters(0);
    Particle* p = FirstParticle();
    ASSERT_NE(p, nullptr);
    ParticleEmitter* e = FindParticleEmitter(id);

    MoveParticleEmitter(id, 0.005f, 0, 0);  // not more than 0.01 on any axis
    EXPECT_FALSE(e->moved());
    MoveParticlesWithEmitters();
    ExpectNear(p->position(), 0, 0, 0);

    MoveParticleEmitter(id, 1, 0, 0.005f);
    EXPECT_EQ(e->moved(), follows);
    MoveParticlesWithEmitters();
    if (follows) {
      ExpectNear(e->movement(), 0.995f, 0, 0.005f);
      ExpectNear(p->position(), 0.995f, 0, 0.005f);
    } else {
      ExpectNear(p->position(), 0, 0, 0);
    }
    UpdateParticleEmitters(0.1f);
    EXPECT_FALSE(e->moved());  // cleared by the pass
    if (follows) ExpectNear(p->draw_position(), 0.995f, 0, 0.005f);
  }
}

TEST_F(EmitterTest, ParticlesTakeTheEmittersVisibility) {
  ParticleSetBuilder b = Simple();
  const int id = Create(b);
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  Particle* p = FirstParticle();
  EXPECT_TRUE(p->visible());
  SetParticleEmitterVisible(id, false);
  UpdateParticleEmitters(0.1f);
  EXPECT_FALSE(p->visible());
  SetParticleEmitterVisible(id, true);
  UpdateParticleEmitters(0.2f);
  EXPECT_TRUE(p->visible());
}

// ---------------------------------------------------------------- determinism

using Snapshot = std::vector<std::tuple<float, float, float, float, float, float, float, float, uint32_t, int>>;

// Emitters with every random part (spawn spread, random cones, birth rotation spread, key and
// lifetime spreads) plus a sweeping one and a wind-borne one, run for three seconds.
Snapshot RunRichScene(uint32_t seed) {
  ResetParticleSystem();
  SetParticleWind({0.6f, 0, 0.8f}, 4);
  platform::SRand(seed);
  ParticleSetBuilder a;
  a.header().rate = 40;
  a.header().extent_a = 3;
  a.header().extent_b = 2;
  a.header().cone_a = 25;
  a.header().cone_b = 40;
  a.header().rotation_step = 0.3f;
  a.header().rotation_spread = 0.2f;
  a.header().lifetime = 1.2f;
  a.header().lifetime_spread = 0.4f;
  a.Frames("fx", "a01", 3)
      .Track(kParamSpeed, {FloatKey(0, 5, 1.5f), FloatKey(1, 1, 0.5f)})
      .Track(kParamSize, {FloatKey(0, 1, 0.3f), FloatKey(1, 3)})
      .Track(kParamAlpha, {FloatKey(0, 1), FloatKey(1, 0)})
      .Track(kParamGravity, {FloatKey(0, 0), FloatKey(1, 4, 1)});
  ParticleSetBuilder s;
  s.header().flags = kParticleWind;
  s.header().rate = 15;
  s.header().cycle_mode = 3;
  s.header().mode_parameter = 11;
  s.header().cone_a = 50;
  s.header().lifetime = 2;
  s.Track(kParamSpeed, {FloatKey(0, 2)}).Track(kParamWindCoupling, {SwitchKey(0, true)});
  const int ia = CreateParticleEmitter(0, &a.params());
  const int is = CreateParticleEmitter(0, &s.params());
  for (int k = 0; k <= 90; ++k) {
    const float t = static_cast<float>(k) / 30.0f;
    MoveParticleEmitter(ia, t, 0, 0);
    MoveParticleEmitter(is, 0, 0, -t);
    MoveParticlesWithEmitters();
    UpdateParticleEmitters(t);
  }
  Snapshot snap;
  for (Particle* p = FirstParticle(); p; p = p->next()) {
    snap.emplace_back(p->position().x, p->position().y, p->position().z, p->Direction().x, p->angle(), p->lifetime(),
                      p->size_a(), p->birth_time(), p->colour(), p->frame());
  }
  return snap;
}

TEST_F(EmitterTest, TheSameSeedGivesTheSameParticles) {
  const Snapshot first = RunRichScene(1234);
  const Snapshot second = RunRichScene(1234);
  EXPECT_GT(first.size(), 50u);
  EXPECT_EQ(first, second);
  const Snapshot other = RunRichScene(99);
  EXPECT_NE(first, other);
}

// ---------------------------------------------------------------- sets read from model files

TEST_F(EmitterTest, EmittersRunFromTheNodesOfADatakitModel) {
  test::LogCapture logs;
  FileSystem().UnmountAll();
  const datakit::SampleModel fire = datakit::FireEffectModel();
  ASSERT_TRUE(datakit::WriteGameFiles(logs.dir().path(), fire.files));
  ConstAnim* anim = ConstAnim::get_mission(fire.folder.c_str(), fire.aniName.c_str());
  ASSERT_NE(anim, nullptr);

  std::vector<std::pair<std::string, int>> emitters;
  for (int i = 0; i < anim->node_count(); ++i) {
    const ParticleParams* params = anim->node_particles(i);
    if (!params) continue;
    const int id = CreateParticleEmitter(0, params);
    ASSERT_NE(id, -1) << anim->node_name(i);
    emitters.emplace_back(anim->node_name(i), id);
  }
  ASSERT_EQ(emitters.size(), 4u);
  for (float t = 0; t <= 2.0f; t += 1.0f / 30.0f) {
    for (const auto& [name, id] : emitters) {
      Vector3 at;
      anim->node_position(at, Quaternion(), anim->find_node(name.c_str()), 0, nullptr);
      MoveParticleEmitter(id, at.x + t, at.y, at.z);
    }
    MoveParticlesWithEmitters();
    UpdateParticleEmitters(t);
  }
  // Every emitter has live particles; the glow is one particle with its light on.
  for (const auto& [name, id] : emitters) {
    int live = 0;
    for (Particle* p = FirstParticle(); p; p = p->next()) live += p->emitter()->id() == id ? 1 : 0;
    EXPECT_GT(live, 0) << name;
    if (name == "_glow") {
      EXPECT_EQ(live, 1);
      ASSERT_NE(FindParticleEmitter(id)->single_particle(), nullptr);
      EXPECT_TRUE(FindParticleEmitter(id)->single_particle()->light_registered());
    }
  }
  EXPECT_EQ(lights_.live, 1);
  // The flames' four frames were looked up in the particle folder.
  std::vector<std::string> names;
  for (const auto& l : textures_.lookups) {
    if (l.folder == "data\\particles\\demofire") names.push_back(l.name);
  }
  for (const char* n : {"flame01", "flame02", "flame03", "flame04", "smoke01", "spark01", "glow01"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_TRUE(logs.dir().Exists(std::string("data/particles/demofire/") + n + ".tga")) << n;
  }

  FreeAllParticleEmitters();
  EXPECT_EQ(lights_.live, 0);
  ConstAnim::release(ConstAnim::kMission);
  ConstMesh::release(ConstMesh::kMission);
}

// With the renderer core running, an emitter's frames load from the particle folder into the
// texture table's mission group (through the program's renderer service, which the test
// installs).
class EmitterTextureTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ResetParticleSystem();
    InstallRenderer(&ProgramRenderDevice());
  }
  void TearDown() override {
    ResetParticleSystem();
    InstallRenderer(nullptr);
    RendererTest::TearDown();
  }
};

TEST_F(EmitterTextureTest, FrameTexturesLoadIntoTheTextureTable) {
  StartRenderer();
  const datakit::SampleModel fire = datakit::FireEffectModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), fire.files));
  ConstAnim* anim = ConstAnim::get_mission(fire.folder.c_str(), fire.aniName.c_str());
  ASSERT_NE(anim, nullptr);
  const int id = CreateParticleEmitter(0, anim->node_particles(anim->find_node("_flames")));
  ASSERT_NE(id, -1);
  const ParticleEmitter* e = FindParticleEmitter(id);
  ASSERT_EQ(e->frame_count(), 4);
  for (int i = 0; i < 4; ++i) {
    const CrTexture* t = crTGetTexture(e->frame_texture(i));
    ASSERT_NE(t, nullptr) << i;
    EXPECT_EQ(t->name, "flame0" + std::to_string(i + 1));
    EXPECT_EQ(t->group, 1u);
    EXPECT_EQ(t->width, 32u);
  }
  // A second emitter of the same set finds the loaded textures again.
  const int again = CreateParticleEmitter(0, anim->node_particles(anim->find_node("_flames")));
  EXPECT_EQ(FindParticleEmitter(again)->frame_texture(2), e->frame_texture(2));
  // Particles show them as they age.
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticleEmitters(0);
  ASSERT_NE(FirstParticle(), nullptr);
  EXPECT_EQ(FirstParticle()->texture(), e->frame_texture(0));
  ConstAnim::release(ConstAnim::kMission);
  ConstMesh::release(ConstMesh::kMission);
}

}  // namespace
}  // namespace kvz
