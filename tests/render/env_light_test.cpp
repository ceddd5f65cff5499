// The day and night light against the game clock, computed by hand from the defaults (a day of
// 12000 s starting a quarter in; sunrise 2400..3600, sunset 8400..9600), and the vertex
// lighting of terrain and model vertices by the sun and point lights.
#include "render/env_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/const_mesh.h"
#include "render/particle_light.h"
#include "support/flat_grid.h"

namespace kvz {
namespace {

constexpr float kPi = 3.14159265358979f;

class EnvLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEnvironmentLight();
  }
  void TearDown() override {
    SetRunningGrid(nullptr);
    ResetEnvironmentLight();
  }
  EnvironmentLight& light_ = GetEnvironmentLight();
};

// Packed colours within one step per channel: the day's times are fractions of the day stored
// as floats, so a phase edge may come out a hair before the exact value and truncate one lower.
::testing::AssertionResult NearArgb(ArgbColor actual, ArgbColor expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > 1 || e - a > 1) {
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectColour(const LightColour& c, float r, float g, float b) {
  EXPECT_NEAR(c.r, r, 1e-5f);
  EXPECT_NEAR(c.g, g, 1e-5f);
  EXPECT_NEAR(c.b, b, 1e-5f);
}

TEST_F(EnvLightTest, DefaultsAreScaledToTheDay) {
  EXPECT_FLOAT_EQ(light_.dayLength, 12000.0f);
  EXPECT_FLOAT_EQ(light_.times[0], 2400.0f);
  EXPECT_FLOAT_EQ(light_.times[1], 3600.0f);
  EXPECT_FLOAT_EQ(light_.times[2], 8400.0f);
  EXPECT_FLOAT_EQ(light_.times[3], 9600.0f);
  EXPECT_FLOAT_EQ(light_.nightFadeTime, 1200.0f);
  EXPECT_EQ(light_.sunTexture, -1);
  EXPECT_EQ(light_.skyTextures[5], -1);
  EXPECT_EQ(light_.shadowIntensity[0], 140);
  ExpectColour(light_.surfaceAmbient, 0.24f, 0.24f, 0.24f);
}

// One row per game time: phase, time of day, intensity, sun light, packed sun and far colours,
// night blue.
struct PhaseCase {
  float gameTime;
  int phase;
  float timeOfDay;
  float intensity;
  LightColour sunLight;
  ArgbColor sunColour;
  ArgbColor farColour;
  float nightBlue;
};

TEST_F(EnvLightTest, TheGameClockMovesThroughTheDay) {
  const PhaseCase cases[] = {
      // Game time 0 is 3000 s into the day: half through the sunrise.
      {0.0f, kPhaseSunrise, 3000.0f, 0.5f, {1, 1, 0}, 0xFFFFFFBFu, 0x00FFB100u, 0.0f},
      // A quarter through the sunrise: the sun light halfway from night to sunrise.
      {11700.0f, kPhaseSunrise, 2700.0f, 0.25f, {0.55f, 0.55f, 0.05f}, 0xFFFFFF9Fu, 0x00806210u, 0.0f},
      {3000.0f, kPhaseDay, 6000.0f, 1.0f, {1, 1, 1}, 0xFFFFFFFFu, 0x00B9CCDAu, 0.0f},
      // Half through the sunset.
      {6000.0f, kPhaseSunset, 9000.0f, 0.5f, {1, 0.66f, 0}, 0xFFFFBFBFu, 0x00CD6300u, 0.0f},
      // 400 s after sunset: a third of the 1200 s fade to the full night blue.
      {7000.0f, kPhaseNight, 10000.0f, 0.0f, {0.1f, 0.1f, 0.1f}, 0xFFFF7F7Fu, 0x00021321u, 0.5f / 3.0f},
      // 1800 s before sunrise: the full night blue; 600 s before: half of it.
      {9600.0f, kPhaseNight, 600.0f, 0.0f, {0.1f, 0.1f, 0.1f}, 0xFFFFFF7Fu, 0x00021321u, 0.5f},
      {10800.0f, kPhaseNight, 1800.0f, 0.0f, {0.1f, 0.1f, 0.1f}, 0xFFFFFF7Fu, 0x00021321u, 0.25f},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.gameTime);
    light_.Update(c.gameTime);
    EXPECT_EQ(light_.phase, c.phase);
    EXPECT_NEAR(light_.timeOfDay, c.timeOfDay, 1e-3f);
    EXPECT_NEAR(light_.sunIntensity, c.intensity, 1e-5f);
    ExpectColour(light_.sunLight, c.sunLight.r, c.sunLight.g, c.sunLight.b);
    EXPECT_TRUE(NearArgb(light_.sunColour, c.sunColour));
    EXPECT_TRUE(NearArgb(light_.farColourPacked, c.farColour));
    EXPECT_NEAR(light_.nightBlueNow, c.nightBlue, 1e-5f);
    EXPECT_FLOAT_EQ(light_.ambientScale, 1.0f);
  }
}

TEST_F(EnvLightTest, AmbientScaleAndTablesFollowThePhase) {
  light_.ambientScaleNight = 0.5f;
  light_.Update(11700.0f);  // sunrise, f = 0.25
  EXPECT_FLOAT_EQ(light_.ambientScale, 0.625f);
  EXPECT_EQ(light_.ambientTable[200], 125);
  EXPECT_EQ(light_.blueAmbientTable[200], 125);  // no night blue outside the night

  light_.ambientScaleNight = 0.25f;
  light_.Update(9600.0f);  // night, full night blue 0.5
  EXPECT_EQ(light_.ambientTable[200], 50);
  EXPECT_EQ(light_.blueAmbientTable[200], 150);
  EXPECT_EQ(light_.sunLightTable[255][0], 25);  // trunc(255 x 0.1)
  EXPECT_EQ(light_.sunLightTable[0][1], 0);

  light_.Update(3000.0f);  // day: sun light (1, 1, 1)
  for (int i : {0, 17, 128, 255}) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(light_.sunLightTable[i][c], i);
  }
  light_.Update(0.0f);  // sun light (1, 1, 0) at the middle of the sunrise
  EXPECT_EQ(light_.sunLightTable[255][2], 0);
  EXPECT_GE(light_.sunLightTable[255][0], 254);
  // Scales above 1 saturate instead of wrapping around the byte.
  light_.ambientScaleDay = 2.0f;
  light_.Update(3000.0f);
  EXPECT_EQ(light_.ambientTable[100], 200);
  EXPECT_EQ(light_.ambientTable[200], 255);
  EXPECT_EQ(light_.blueAmbientTable[200], 200);
}

TEST_F(EnvLightTest, TheSunTurnsAboutTheTiltedAxis) {
  // Time of day 3000 s: angle pi, the sun on the horizon.
  light_.Update(0.0f);
  EXPECT_NEAR(light_.sunDirection.x, -1.0f, 1e-5f);
  EXPECT_NEAR(light_.sunDirection.y, 0.0f, 1e-5f);
  EXPECT_NEAR(light_.sunDirection.z, 0.0f, 1e-5f);
  // Noon (6000 s): angle 3 pi / 2; the tilt of 0.125 leans the sun by twice that.
  light_.Update(3000.0f);
  EXPECT_NEAR(light_.sunDirection.x, 0.0f, 1e-5f);
  EXPECT_NEAR(light_.sunDirection.y, std::cos(0.125f), 1e-5f);
  EXPECT_NEAR(light_.sunDirection.z, -std::sin(0.125f), 1e-5f);
  EXPECT_NEAR(light_.sunMatrix.m[0][1], light_.sunDirection.y, 1e-5f);
  EXPECT_FLOAT_EQ(light_.sunMatrix.m[3][3], 1.0f);
}

TEST_F(EnvLightTest, MoonsStandWhereTheirAnglesPutThem) {
  // Moon angles fixed at pi and 3 pi / 2 (no speed): dA is the horizon, dB the tilted zenith.
  light_.moons[0] = kPi;
  light_.moons[1] = 0.0f;
  light_.moons[2] = 1.5f * kPi;
  light_.moons[3] = 0.0f;
  light_.moons[4] = 60.0f;
  light_.moons[5] = 2.0f;
  light_.moons[6] = 12.0f;
  light_.Update(500.0f);
  const float c = std::cos(0.125f), s = std::sin(0.125f);
  EXPECT_NEAR(light_.moon1.x, -60.0f, 1e-3f);
  EXPECT_NEAR(light_.moon1.y, 2.0f * c, 1e-3f);
  EXPECT_NEAR(light_.moon1.z, -2.0f * s, 1e-3f);
  EXPECT_NEAR(light_.moon2.x, -60.0f, 1e-3f);
  EXPECT_NEAR(light_.moon2.y, -12.0f * c, 1e-3f);
  EXPECT_NEAR(light_.moon2.z, 12.0f * s, 1e-3f);
  EXPECT_NEAR(light_.moonBrightness, 0.2f, 1e-5f);
}

TEST_F(EnvLightTest, ADayOfNoLengthStaysFinite) {
  light_.dayLength = 0.0f;
  light_.ScaleDayFractions();
  light_.Update(1234.0f);
  EXPECT_EQ(light_.timeOfDay, 0.0f);
  EXPECT_TRUE(std::isfinite(light_.sunDirection.x) && std::isfinite(light_.sunDirection.y));
  EXPECT_TRUE(std::isfinite(light_.nightBlueNow));
}

TEST_F(EnvLightTest, ColoursAboveOneSaturateWhenPacked) {
  light_.sunColourDay = LightColour{2.0f, 1.0f, -1.0f};
  light_.Update(3000.0f);
  EXPECT_EQ(light_.sunColour, 0xFFFFFF00u);
}

TEST_F(EnvLightTest, CloudLayersSortByTheirSecondValue) {
  const float seconds[4] = {1.0f, 5.0f, 3.0f, 5.0f};
  for (int i = 0; i < 4; ++i) light_.cloudLayers[i].values[1] = seconds[i];
  light_.cloudLayerCount = 4;
  light_.SortCloudLayers();
  EXPECT_EQ(light_.cloudOrder[0], 1);
  EXPECT_EQ(light_.cloudOrder[1], 3);
  EXPECT_EQ(light_.cloudOrder[2], 2);
  EXPECT_EQ(light_.cloudOrder[3], 0);
}

// ---------------------------------------------------------------- vertex lighting

class VertexLightTest : public EnvLightTest {
 protected:
  void SetUp() override {
    EnvLightTest::SetUp();
    light_.Update(3000.0f);  // noon
    SetRunningGrid(&grid_);
  }
  // A light registered with the grid, which fills in its squared radii, falloff and colour.
  PointLight& Light(const Vector3& at, float inner, float outer, uint32_t colour) {
    PointLight& l = lights_[count_++];
    l.position = at;
    l.inner_radius = inner;
    l.outer_radius = outer;
    l.colour = colour;
    AddPointLight(l);
    return l;
  }
  void TearDown() override {
    for (int i = 0; i < count_; ++i) RemovePointLight(lights_[i]);
    EnvLightTest::TearDown();
  }

  test::FlatGrid grid_;
  PointLight lights_[4];
  int count_ = 0;
  const LightColour noTint{-1.0f, 0.0f, 0.0f};
};

TEST_F(VertexLightTest, TerrainVerticesTakeAmbientSunTintAndSnow) {
  const Vector3 up = light_.sunDirection;
  const Vector3 away = -light_.sunDirection;
  // 0.24 + 0.7 facing the sun, 0.24 facing away.
  EXPECT_EQ(LightVertexPoints(up, {}, nullptr, 0, noTint), 0xFFEFEFEFu);
  EXPECT_EQ(LightVertexPoints(away, {}, nullptr, 0, noTint), 0xFF3D3D3Du);
  EXPECT_EQ(LightVertexPoints(away, {}, nullptr, 0, LightColour{0.5f, 1.0f, 2.0f}), 0xFF1E3D7Au);
  // Snow greys the colour and makes it bluer.
  grid_.set_snow_flag(true);
  EXPECT_EQ(LightVertexPoints(away, {}, nullptr, 0, noTint), 0xFF3D3D5Bu);
  // At night the sun adds nothing.
  grid_.set_snow_flag(false);
  light_.Update(9600.0f);
  EXPECT_EQ(LightVertexPoints(up, {}, nullptr, 0, noTint), 0xFF3D3D3Du);
}

TEST_F(VertexLightTest, PointLightsFadeBetweenTheirRadii) {
  light_.surfaceAmbient = LightColour{};
  const PointLight& red = Light({100, 0, 100}, 10, 20, 0x00FF0000u);
  EXPECT_FLOAT_EQ(red.falloff, 1.0f / 300.0f);
  EXPECT_FLOAT_EQ(red.outer_sq, 400.0f);
  const PointLight* lights[1] = {&red};
  const Vector3 away = -light_.sunDirection;
  // Full at distance 5, half at squared distance 250, nothing at or beyond 20.
  EXPECT_EQ(LightVertexPoints(away, {105, 0, 100}, lights, 1, noTint), 0xFFFF0000u);
  EXPECT_EQ(LightVertexPoints(away, {100, 0, 100 + std::sqrt(250.0f)}, lights, 1, noTint), 0xFF7F0000u);
  EXPECT_EQ(LightVertexPoints(away, {120, 0, 100}, lights, 1, noTint), 0xFF000000u);
  EXPECT_EQ(LightVertexPoints(away, {130, 0, 100}, lights, 1, noTint), 0xFF000000u);
}

TEST_F(VertexLightTest, ChannelsAboveOneSaturate) {
  const PointLight& a = Light({0, 0, 0}, 50, 60, 0x00FFFFFFu);
  const PointLight& b = Light({0, 0, 0}, 50, 60, 0x000000FFu);
  const PointLight* lights[2] = {&a, &b};
  EXPECT_EQ(LightVertexPoints(light_.sunDirection, {1, 0, 1}, lights, 2, noTint), 0xFFFFFFFFu);
}

TEST_F(VertexLightTest, ModelVerticesUseTheirBaseAndDiffuseColours) {
  light_.surfaceDiffuse = LightColour{0.5f, 0.5f, 0.5f};
  const LightColour base{0.25f, 0.5f, 0.125f};
  const LightColour diffuse{1.0f, 0.5f, 0.0f};
  const Vector3 n(0, 1, 0);
  const Vector3 sunInMesh(0, 1, 0);  // the mesh's space, not the world's
  EXPECT_EQ(LightMeshVertex(n, sunInMesh, {}, nullptr, 0, base, diffuse), 0xFFBFBF1Fu);
  // Turned away from the sun: only the base; snow and tint play no part.
  grid_.set_snow_flag(true);
  EXPECT_EQ(LightMeshVertex(-n, sunInMesh, {}, nullptr, 0, base, diffuse), 0xFF3F7F1Fu);
  const PointLight& green = Light({0, 0, 0}, 4, 8, 0x0000FF00u);
  const PointLight* lights[1] = {&green};
  EXPECT_EQ(LightMeshVertex(-n, sunInMesh, {0, 0, 2}, lights, 1, base, diffuse), 0xFF3FFF1Fu);
}

// The model vertices lit all at once give each vertex the colour it gets alone, to the bit: over
// the day's phases, placements, light sets (none, a gap in the list, more than a model gathers),
// vertices on the radii, saturated and NaN colours, and every count up to a few groups of four.
TEST_F(VertexLightTest, ModelVerticesLitAtOnceMatchThemLitOneByOne) {
  auto light = [](const Vector3& at, float inner, float outer, float r, float g, float b) {
    PointLight l;
    l.position = at;
    l.inner_sq = inner * inner;
    l.outer_sq = outer * outer;
    l.falloff = 1.0f / (l.outer_sq - l.inner_sq);
    l.r = r;
    l.g = g;
    l.b = b;
    return l;
  };
  std::vector<PointLight> pool = {light({0, 0, 0}, 10, 20, 1.0f, 0.5f, 0.25f),
                                  light({30, 5, -10}, 0, 40, 0.2f, 0.9f, 0.0f),
                                  light({-25, 0, 12}, 15, 15.5f, 3.0f, 3.0f, 3.0f),  // saturates
                                  light({8, -3, 8}, 5, 60, 0.0f, 0.0f, 1.0f)};
  for (int k = 0; k < 14; ++k) pool.push_back(light({k * 4.0f - 20.0f, 2, -k * 3.0f}, 3, 25, 0.1f, 0.05f, 0.2f));
  const PointLight* none[1] = {nullptr};
  const PointLight* four[4] = {&pool[0], &pool[1], &pool[2], &pool[3]};
  const PointLight* gap[5] = {&pool[0], nullptr, &pool[3], nullptr, &pool[1]};
  std::vector<const PointLight*> many;
  for (const PointLight& l : pool) many.push_back(&l);  // 18: more than 16
  struct LightSet {
    const PointLight* const* lights;
    int count;
  };
  const LightSet sets[] = {{none, 0}, {none, 1}, {four, 4}, {gap, 5}, {many.data(), 16}, {many.data(), 18}};

  Matrix4 identity;
  Matrix4::SetIdentity(identity);
  Matrix4 placed;  // turned, scaled and moved
  Quaternion q;
  q.FromAxisAngle(Vector3(0.3f, 0.9f, 0.1f), 1.1f);
  q.ToMatrix(placed);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) placed.m[r][c] *= 1.7f;
  }
  placed.m[3][0] = 4.5f;
  placed.m[3][1] = -2.0f;
  placed.m[3][2] = 7.25f;
  const Matrix4 placements[] = {identity, placed};

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f), unit(-1.0f, 1.0f);
  std::vector<MeshVertex> vertices(3001);
  for (MeshVertex& v : vertices) {
    v.position = Vector3(coordinate(rng), coordinate(rng), coordinate(rng));
    v.normal = Vector3(unit(rng), unit(rng), unit(rng));
    v.u = unit(rng);
    v.v = unit(rng);
  }
  // On the first light's radii (squared distances 100 and 400 exactly), a zero normal, a
  // normal along the sun, and a position that is no number.
  vertices[1].position = Vector3(10, 0, 0);
  vertices[2].position = Vector3(0, 20, 0);
  vertices[3].normal = Vector3(0, 0, 0);
  vertices[5].normal = light_.sunDirection;
  vertices[6].position.y = std::numeric_limits<float>::quiet_NaN();

  // Every count up to 19 (groups of four and what is left over), then all of them: enough
  // vertices that a colour one rounding step off would cross into another byte somewhere.
  std::vector<int> counts;
  for (int n = 0; n <= 19; ++n) counts.push_back(n);
  counts.push_back(static_cast<int>(vertices.size()));

  const LightColour bases[] = {{0.25f, 0.5f, 0.125f}, {0.0f, 0.0f, 0.0f}, {1.2f, -0.1f, 0.999f}};
  const LightColour diffuse{0.83f, 0.37f, 0.61f};
  light_.surfaceDiffuse = LightColour{0.71f, 0.66f, 0.53f};
  for (float time : {3000.0f, 9600.0f, 2520.0f, 2600.0f}) {  // noon, night, just below and above the sun's 0.1
    light_.Update(time);
    const Vector3 sun = light_.sunDirection;
    for (const Matrix4& world : placements) {
      for (const LightSet& set : sets) {
        for (const LightColour& base : bases) {
          for (int count : counts) {
            std::vector<uint32_t> atOnce(static_cast<size_t>(count) + 1, 0x12345678u);
            LightMeshVertices(vertices.data(), count, world, sun, set.lights, set.count, base, diffuse, atOnce.data());
            for (int i = 0; i < count; ++i) {
              const MeshVertex& v = vertices[static_cast<size_t>(i)];
              Vector3 at;
              Matrix4::TransformPoint(world, v.position, at);
              const uint32_t alone = LightMeshVertex(v.normal, sun, at, set.lights, set.count, base, diffuse);
              ASSERT_EQ(atOnce[static_cast<size_t>(i)], alone)
                  << "time " << time << ", " << set.count << " lights, vertex " << i << " of " << count;
            }
            EXPECT_EQ(atOnce[static_cast<size_t>(count)], 0x12345678u);  // nothing written past the count
          }
        }
      }
    }
  }
}

TEST_F(VertexLightTest, TheGridKeepsLightsOnTheTilesTheyReach) {
  // 64-unit tiles: a light at world (0, 0) with outer radius 20 reaches tiles 1023 and 1024 on
  // both axes.
  PointLight& l = Light({0, 0, 0}, 5, 20, 0x00FFFFFFu);
  EXPECT_EQ(grid_.TilesHolding(l), 4);
  int count = 0;
  const PointLight* const* held = grid_.get_tile_point_lights(1024, 1023, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(held[0], &l);
  EXPECT_EQ(grid_.get_tile_point_lights(1025, 1023, count), nullptr);
  EXPECT_EQ(count, 0);
  RemovePointLight(l);
  EXPECT_EQ(grid_.TilesHolding(l), 0);
  // Clusters that are not loaded keep no lights.
  grid_.SetLoadedClusters(0, 0, 10, 10);
  AddPointLight(l);
  EXPECT_EQ(grid_.TilesHolding(l), 0);
  EXPECT_EQ(grid_.get_tile_point_lights(-1, 5000, count), nullptr);
}

}  // namespace
}  // namespace kvz
