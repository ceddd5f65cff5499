// The sky and the weather drawing of the world grid: the sky colours by weather and daylight,
// the hemisphere's colours, stars by night only, the clouds following the weather and the wind,
// fading at the rim of their field and hiding the sun, the horizon skirt, and rain and snow
// fading in and out around the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "datakit/sky_data.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/weather.h"
#include "grid_fixture.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/env_light.h"
#include "support/fake_game_clock.h"

namespace kvz::test {
namespace {

constexpr uint32_t kSkyFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kPlainFormat = gfx::kFvfXyz | gfx::kFvfDiffuse;

// A drawn vertex of the plain formats: position and colour (the texture pair, if any, after).
struct SkyVertex {
  float x, y, z;
  uint32_t colour;
};

std::vector<SkyVertex> Vertices(const gfx::Call& c, size_t stride) {
  std::vector<SkyVertex> out;
  for (size_t at = 0; at + stride <= c.data.size(); at += stride) {
    out.push_back({ReadAt<float>(c.data, at), ReadAt<float>(c.data, at + 4), ReadAt<float>(c.data, at + 8),
                   ReadAt<uint32_t>(c.data, at + 12)});
  }
  return out;
}

class SkyTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetEnvironmentLight();
    ResetFrameState();
    clock_ = std::make_unique<FakeGameClock>();
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(40));
    Daylight(1.0f, {0.0f, 0.0f, 0.0f});
  }
  // The grid stands with the eye 100 above the open sea. Making the grid pumps the program and may
  // run a tick of the mode in force, whose frame sets the camera: the eye is set after it.
  Grid& Build() {
    Grid& grid = GridTest::Build();
    Cr().eye = Vector3(0.0f, 140.0f, 0.0f);
    return grid;
  }
  void TearDown() override {
    clock_.reset();
    GetGameState().weatherSchedule.clear();
    GetGameState().scheduleCount = 0;
    ResetEnvironmentLight();
    ConstAnim::release(ConstAnim::kMission);
    // The meshes too: each test writes its own hemisphere under the same name.
    ConstMesh::release(ConstMesh::kMission);
    GridTest::TearDown();
  }

  // The weather in force and the one coming `ahead` seconds from now.
  void Weather(int32_t now, int32_t next, float ahead, float windDirection = 0.0f, float windStrength = 0.0f) {
    GameStateStruct& game = GetGameState();
    const float t = GetFrameState().GameTime();
    game.scheduleCapacity = 2;
    game.weatherSchedule.assign(2, WeatherScheduleEntry{});
    game.weatherSchedule[0] = {windStrength, windDirection, 0.0f, now, t - 100.0f, {}};
    game.weatherSchedule[1] = {windStrength, windDirection, 0.0f, next, t + ahead, {}};
    game.scheduleCount = 2;
    game.weatherType = now;
  }
  static void Daylight(float d, LightColour far) {
    EnvironmentLight& light = GetEnvironmentLight();
    light.sunIntensity = d;
    light.farColourNow = far;
    light.farColourPacked = 0;
    light.sunDirection = Vector3(1.0f, 0.0f, 0.0f);
  }
  // The draws of a format with at least `minimum` vertices.
  std::vector<const gfx::Call*> Draws(const std::string& method, uint32_t fvf, size_t minimum = 1) {
    std::vector<const gfx::Call*> out;
    for (const gfx::Call* c : Log().Find(method)) {
      if (c->args[1] == fvf && c->args.size() > 3 && c->data.size() >= minimum * (fvf == kPlainFormat ? 16 : 24)) {
        out.push_back(c);
      }
    }
    return out;
  }
  std::unique_ptr<FakeGameClock> clock_;
};

TEST_F(SkyTest, SkyColoursFollowTheWeatherTheDaylightAndTheFarColour) {
  Grid& grid = Build();
  struct Case {
    int32_t next;
    float ahead;
    float daylight;
    LightColour far;  // 0..1
    LightColour sunSide, farSide;
  };
  const Case cases[] = {
      // Sunny, with the change still 40 s away: 0.3 and 0.7 of the sunny colours in full day.
      {kWeatherCloudy, 40.0f, 1.0f, {0, 0, 0}, {46.8f, 46.8f, 74.4f}, {37.8f, 93.8f, 135.1f}},
      // A cloudy change 10 s ahead: two thirds of the way to the cloudy colours.
      {kWeatherCloudy, 10.0f, 1.0f, {0, 0, 0}, {37.2f, 43.4f, 57.0f}, {63.0f, 96.133333f, 120.166667f}},
      // The far colour makes up the rest.
      {kWeatherCloudy, 40.0f, 1.0f, {100 / 255.0f, 50 / 255.0f, 0}, {116.8f, 81.8f, 74.4f}, {67.8f, 108.8f, 135.1f}},
      // Half a day: the weather's share and the whole are halved.
      {kWeatherCloudy, 40.0f, 0.5f, {0, 0, 0}, {11.7f, 11.7f, 18.6f}, {9.45f, 23.45f, 33.775f}},
      // Night: black.
      {kWeatherCloudy, 10.0f, 0.0f, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Weather(kWeatherSunny, c.next, c.ahead);
    Daylight(c.daylight, c.far);
    LightColour a, b;
    grid.sky_colours(a, b);
    EXPECT_NEAR(a.r, c.sunSide.r, 1e-3f) << c.ahead << " " << c.daylight;
    EXPECT_NEAR(a.g, c.sunSide.g, 1e-3f);
    EXPECT_NEAR(a.b, c.sunSide.b, 1e-3f);
    EXPECT_NEAR(b.r, c.farSide.r, 1e-3f);
    EXPECT_NEAR(b.g, c.farSide.g, 1e-3f);
    EXPECT_NEAR(b.b, c.farSide.b, 1e-3f);
  }
}

TEST_F(SkyTest, TheDemoSkyIsFoundAndItsDomeSurroundsTheEye) {
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoSkyFiles()));
  Grid& grid = Build();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(grid.light_cloud_textures[i], 0) << i;
    EXPECT_GE(grid.dark_cloud_textures[i], 0) << i;
  }
  EXPECT_GE(grid.rain_texture, 0);
  EXPECT_GE(grid.snow_texture, 0);
  ASSERT_NE(grid.hemisphere, nullptr);
  Weather(kWeatherSunny, kWeatherSunny, 1000.0f);
  ClearLog();
  grid.draw_sky();
  const auto draws = Draws("DrawIndexedPrimitive", kPlainFormat);
  ASSERT_EQ(draws.size(), 1u);
  // Seven rings of seventeen points, unit distance from the dome's centre half a unit along z.
  const std::vector<SkyVertex> v = Vertices(*draws[0], 16);
  ASSERT_EQ(v.size(), 7u * 17u);
  for (const SkyVertex& p : v) {
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + (p.z - 0.5f) * (p.z - 0.5f)), 1.0f, 1e-4f);
    EXPECT_GE(p.y, -1e-4f);
  }
}

TEST_F(SkyTest, TheSkyColourOfADirectionLeansToTheSunSide) {
  const LightColour a{200.0f, 100.0f, 0.0f}, b{0.0f, 100.0f, 200.0f};
  GetEnvironmentLight().sunDirection = Vector3(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(Grid::sky_colour_at(Vector3(0.0f, 1.0f, 0.0f), a, b), 0xC86400u);
  EXPECT_EQ(Grid::sky_colour_at(Vector3(0.0f, -1.0f, 0.0f), a, b), 0x0064C8u);
  EXPECT_EQ(Grid::sky_colour_at(Vector3(1.0f, 0.0f, 0.0f), a, b), 0x646464u);
}

TEST_F(SkyTest, TheHemisphereIsColouredByTheDirectionOfEachVertex) {
  // A flat square as the hemisphere: its vertex (0, 1, 0.5) lies straight above the eye once
  // shifted by -0.5 along z and scaled by 100; (1, 0, 0.5) towards the sun.
  datakit::MeshFileSpec square;
  square.vertices = {{{0.0f, 1.0f, 0.5f}, 0, 0, {}}, {{1.0f, 0.0f, 0.5f}, 1, 0, {}}, {{0.0f, -1.0f, 0.5f}, 1, 1, {}}};
  square.faces = {{{0, 1, 2}, 0}};
  square.groups = {0};
  square.materialForm = datakit::MaterialForm::kNone;
  datakit::ModelBuilder hemi;
  hemi.AddMesh("dome", -1, square, datakit::TranslationMatrix(0, 0, 0));
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), hemi.Files("data\\objects\\sky\\hemi", "hemi.ani")));
  Grid& grid = Build();
  ASSERT_NE(grid.hemisphere, nullptr);
  Weather(kWeatherSunny, kWeatherSunny, 1000.0f);
  ClearLog();
  grid.draw_sky();
  const auto draws = Draws("DrawIndexedPrimitive", kPlainFormat);
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<SkyVertex> v = Vertices(*draws[0], 16);
  ASSERT_EQ(v.size(), 3u);
  // Sun side (46.8, 46.8, 74.4) and far side (37.8, 93.8, 135.1): halfway up, all of the sun
  // side towards the sun, all of the far side away from it.
  EXPECT_EQ(v[0].colour, 0xFF2A4668u);
  EXPECT_EQ(v[1].colour, 0xFF2E2E4Au);
  EXPECT_EQ(v[2].colour, 0xFF2A4668u);
  EXPECT_FLOAT_EQ(v[0].y, 1.0f);  // the model's own vertices: the world matrix places them
  EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(SkyTest, StarsShowOnlyWithoutDaylight) {
  Grid& grid = Build();
  Weather(kWeatherSunny, kWeatherSunny, 1000.0f);
  ClearLog();
  grid.draw_sky();
  EXPECT_TRUE(Draws("DrawIndexedPrimitive", kSkyFormat, kStarCount * 4).empty());

  Daylight(0.0f, {0, 0, 0});
  ClearLog();
  grid.draw_sky();
  const auto stars = Draws("DrawIndexedPrimitive", kSkyFormat, kStarCount * 4);
  ASSERT_EQ(stars.size(), 1u);
  const std::vector<SkyVertex> v = Vertices(*stars[0], 24);
  ASSERT_EQ(v.size(), static_cast<size_t>(kStarCount * 4));
  EXPECT_EQ(stars[0]->indices.size(), static_cast<size_t>(kStarCount * 6));
  // n = 255: star i has alpha ((i mod 191) | 64) x 255 >> 8, white.
  const struct {
    int star;
    uint32_t alpha;
  } cases[] = {{0, 63}, {1, 64}, {63, 126}, {64, 63}, {190, 253}, {191, 63}, {299, 107}};
  for (const auto& c : cases) {
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(v[static_cast<size_t>(c.star * 4 + corner)].colour, c.alpha << 24 | 0xFFFFFFu) << c.star;
    }
  }
  // Every star is 100 units out, as wide as its size (0.5 .. 1) on either side of its centre.
  for (int i = 0; i < kStarCount; ++i) {
    const SkyVertex& a = v[static_cast<size_t>(i * 4)];
    const SkyVertex& c = v[static_cast<size_t>(i * 4 + 2)];
    const Vector3 centre((a.x + c.x) / 2, (a.y + c.y) / 2, (a.z + c.z) / 2);
    EXPECT_NEAR(Vector3::Length(centre), 100.0f, 1e-3f) << i;
    EXPECT_GE(c.x - a.x, 1.0f - 1e-4f);
    EXPECT_LE(c.x - a.x, 2.0f + 1e-4f);
  }
}

TEST_F(SkyTest, TheHorizonSkirtHangsInTheFarColourBelowTheHaze) {
  Grid& grid = Build();
  grid.set_view_distance(2048);
  Weather(kWeatherSunny, kWeatherSunny, 1000.0f);
  GetEnvironmentLight().farColourPacked = 0x00123456u;
  ClearLog();
  grid.draw_sky();
  const auto strips = Draws("DrawPrimitive", kPlainFormat);
  ASSERT_EQ(strips.size(), 2u);
  const std::vector<SkyVertex> haze = Vertices(*strips[0], 16), below = Vertices(*strips[1], 16);
  ASSERT_EQ(haze.size(), 202u);
  ASSERT_EQ(below.size(), 202u);
  // Eye 100 above the sea, s = 2048 x 0.0008: the lower ring at 40 - 22 / 1.6384.
  const float lower = 40.0f - 22.0f / 1.6384f;
  for (size_t i = 0; i < haze.size(); i += 2) {
    EXPECT_NEAR(haze[i].y, lower + 40.0f, 1e-4f);
    EXPECT_EQ(haze[i].colour, 0x00123456u);
    EXPECT_NEAR(haze[i + 1].y, lower, 1e-4f);
    EXPECT_EQ(haze[i + 1].colour, 0xFF123456u);
    EXPECT_NEAR(std::hypot(haze[i].x, haze[i].z), 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(below[i].y, haze[i + 1].y);
    EXPECT_FLOAT_EQ(below[i + 1].y, -200.0f);
    EXPECT_EQ(below[i].colour, 0xFF123456u);
  }
  // The skirt's band blends; the closed part below does not.
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaBlendEnable), 0u);
}

TEST_F(SkyTest, TheSkyLeavesTheProjectionAndTheClipPlanesAsItFoundThem) {
  Grid& grid = Build();
  Weather(kWeatherRainy, kWeatherRainy, 1000.0f);
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(1.0f, -1.0f, 2.0f, 2048.0f);
  const Matrix4 before = crGetMatrix();
  Cr().eye = Vector3(0.0f, 60.0f, 0.0f);  // low enough for the horizon clip
  ClearLog();
  grid.draw_sky();
  EXPECT_FALSE(Log().Find("SetClipPlane").empty());
  EXPECT_EQ(DeviceRenderState(gfx::kRsClipPlaneEnable), 0u);
  crMatrixMode(kCrSlotProjection);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(crGetMatrix().m[r][c], before.m[r][c]);
  }
  crMatrixMode(kCrSlotWorld);
}

// ---------------------------------------------------------------- clouds

class CloudTest : public SkyTest {
 protected:
  // One frame of the clouds at a game time, with the step since the last frame.
  static void Frame(Grid& grid, FakeGameClock& clock, float t) {
    clock.SetGameTime(t);
    GetFrameState().CountFrame();
    grid.update_clouds();
  }
};

TEST_F(CloudTest, TheLayersFillAsTheWeatherAsks) {
  Grid& grid = Build();
  const struct {
    int32_t now, next;
    int light, dark;          // the targets of a new sky: the weather in force
    int laterLight, laterDark;  // the targets of the next frame: a change a minute ahead counts
  } cases[] = {{kWeatherSunny, kWeatherSunny, 24, 0, 24, 0},
               {kWeatherCloudy, kWeatherCloudy, 48, 16, 48, 16},
               {kWeatherRainy, kWeatherRainy, 24, 32, 24, 32},
               {kWeatherSnowy, kWeatherSnowy, 24, 32, 24, 32},
               {kWeatherSunny, kWeatherRainy, 24, 0, 24, 32}};
  float t = 1.0f;
  for (const auto& c : cases) {
    grid.reseed_clouds = 1;
    Weather(c.now, c.next, 50.0f);
    Frame(grid, *clock_, t);
    EXPECT_EQ(grid.light_clouds.target, c.light) << c.now << " " << c.next;
    EXPECT_EQ(grid.dark_clouds.target, c.dark) << c.now << " " << c.next;
    // A new sky is scattered over the square around the eye: its corners lie beyond the
    // field's rim and go at once, every cloud left is inside the field.
    EXPECT_LE(grid.light_clouds.count, c.light);
    EXPECT_GT(grid.light_clouds.count, c.light / 2);
    EXPECT_LE(grid.dark_clouds.count, c.dark);
    for (int i = 0; i < grid.light_clouds.count; ++i) {
      const SkyCloud& cloud = grid.light_clouds.clouds[static_cast<size_t>(i)];
      EXPECT_LE(std::hypot(cloud.x, cloud.z), kCloudFieldRadius + 1.0f);
    }
    t += 0.5f;
    Frame(grid, *clock_, t);
    EXPECT_EQ(grid.light_clouds.target, c.laterLight) << c.now << " " << c.next;
    EXPECT_EQ(grid.dark_clouds.target, c.laterDark) << c.now << " " << c.next;
    // The weather in force alone sets the targets of a new sky.
    grid.set_cloud_targets();
    EXPECT_EQ(grid.light_clouds.target, c.light);
    EXPECT_EQ(grid.dark_clouds.target, c.dark);
    t += 0.5f;
  }
}

// Puts every cloud of a layer at the eye, so that none leaves the field by chance.
void Gather(SkyCloudLayer& layer, int count) {
  layer.count = count;
  for (int i = 0; i < count; ++i) layer.clouds[static_cast<size_t>(i)].x = layer.clouds[static_cast<size_t>(i)].z = 0.0f;
}

TEST_F(CloudTest, CloudsFadeAtTheRimAndLeaveTheField) {
  Grid& grid = Build();
  Weather(kWeatherCloudy, kWeatherCloudy, 1000.0f);
  Frame(grid, *clock_, 1.0f);  // the first sky
  Gather(grid.light_clouds, 48);
  SkyCloud* c = grid.light_clouds.clouds.data();
  c[0].x = 1600.0f, c[0].z = 0.0f;
  c[1].x = 0.0f, c[1].z = -1500.0f;
  c[2].x = 1000.0f, c[2].z = 1400.0f;  // 1720 out
  c[3].x = 1200.0f, c[3].z = 900.0f;   // 1500 out
  const float marker = c[4].size;
  Frame(grid, *clock_, 1.0f);  // no time passes, nothing moves
  EXPECT_EQ(c[0].alpha, 127);
  EXPECT_EQ(c[1].alpha, 255);
  // The cloud beyond 1,700 went; the later ones moved down.
  EXPECT_EQ(grid.light_clouds.count, 47);
  EXPECT_FLOAT_EQ(c[2].x, 1200.0f);
  EXPECT_EQ(c[2].alpha, 255);
  EXPECT_FLOAT_EQ(c[3].size, marker);
}

TEST_F(CloudTest, MissingCloudsComeInUpwindEverySixSeconds) {
  Grid& grid = Build();
  // Rain with the wind towards +x: dark clouds are missing.
  Weather(kWeatherRainy, kWeatherRainy, 1000.0f, 0.0f, 5.0f);
  Frame(grid, *clock_, 1.0f);
  Gather(grid.dark_clouds, 30);
  Gather(grid.light_clouds, 24);
  grid.last_cloud_spawn = 1.0f;
  Frame(grid, *clock_, 6.5f);  // not yet
  EXPECT_EQ(grid.dark_clouds.count, 30);
  Frame(grid, *clock_, 7.5f);
  ASSERT_EQ(grid.dark_clouds.count, 31);
  EXPECT_FLOAT_EQ(grid.last_cloud_spawn, 7.5f);
  const SkyCloud& fresh = grid.dark_clouds.clouds[30];
  // On the circle of the field, on the side the wind comes from, then moved one step downwind.
  EXPECT_LT(fresh.x, -1100.0f);
  EXPECT_NEAR(std::hypot(fresh.x, fresh.z), kCloudFieldRadius, 2.0f);
  EXPECT_GE(fresh.size, 440.0f);
  EXPECT_LE(fresh.size, 660.0f);
  EXPECT_EQ(grid.light_clouds.count, 24);  // the light layer is full
  Frame(grid, *clock_, 10.0f);
  EXPECT_EQ(grid.dark_clouds.count, 31);
  Frame(grid, *clock_, 13.6f);
  EXPECT_EQ(grid.dark_clouds.count, 32);
}

TEST_F(CloudTest, CloudsDriftWithTheSmoothedWind) {
  Grid& grid = Build();
  Weather(kWeatherCloudy, kWeatherCloudy, 1000.0f, 0.0f, 10.0f);
  Frame(grid, *clock_, 1.0f);
  // Strength 10 x 0.3 + 6 = 9 along +x, a hundredth of it in the first frame; after the first
  // sky the wind starts from that frame's displacement: 1 s at factor 2.
  EXPECT_NEAR(grid.cloud_wind_x, 0.09f * 2.0f, 1e-6f);
  SkyCloud& c = grid.light_clouds.clouds[0];
  c.x = c.z = 0.0f;
  c.speed = 0.5f;
  Frame(grid, *clock_, 3.0f);
  // 0.99 of it and another hundredth of 9; then 2 s at factor 2, half again for its speed.
  const float wind = 0.18f * 0.99f + 0.09f;
  EXPECT_NEAR(grid.cloud_wind_x, wind, 1e-6f);
  EXPECT_NEAR(grid.cloud_wind_z, 0.0f, 1e-6f);
  EXPECT_NEAR(c.x, wind * 2.0f * 2.0f * 1.5f, 1e-5f);
}

TEST_F(CloudTest, TheCloudDome) {
  EXPECT_FLOAT_EQ(Grid::cloud_dome_height(0.0f, 0.0f), 200.0f);
  EXPECT_FLOAT_EQ(Grid::cloud_dome_height(1200.0f, 0.0f), 1600.0f - 1800.0f);
  EXPECT_FLOAT_EQ(Grid::cloud_dome_height(2000.0f, 0.0f), -1800.0f);
  EXPECT_NEAR(Grid::cloud_dome_height(2000.0f, 1.0f), -(2000.0f / 3.0f - 200.0f), 1e-3f);
}

TEST_F(CloudTest, CloudsOverTheSunHideIt) {
  Grid& grid = Build();
  Weather(kWeatherCloudy, kWeatherCloudy, 1000.0f);
  grid.reseed_clouds = 0;
  GetEnvironmentLight().sunDirection = Vector3(0.0f, 1.0f, 0.0f);
  struct Case {
    bool dark;
    float x;  // the cloud's centre; size 400
    float cover;
  };
  // A cloud over the eye is flat at the height of its corners (sqrt(2000^2 - 2 x 200^2) - 1800
  // = 179.9), 20.1 below the dome over its centre: 1 - 20.1 / 200 of the sun, half that for a
  // light cloud.
  const Case cases[] = {{true, 0.0f, 0.8995f}, {false, 0.0f, 0.4497f}, {true, 100.0f, 0.5f}, {true, 300.0f, 0.0f}};
  for (const Case& c : cases) {
    grid.light_clouds.count = grid.dark_clouds.count = 0;
    SkyCloudLayer& layer = c.dark ? grid.dark_clouds : grid.light_clouds;
    layer.count = 1;
    layer.clouds[0] = SkyCloud{c.x, 0.0f, 0.0f, 400.0f, 0.0f, 255, 0};
    grid.draw_sky();
    EXPECT_NEAR(grid.sun_cover, c.cover, 0.02f) << c.dark << " " << c.x;
  }
  // A sun below the horizon is not hidden by the cloud above the eye.
  GetEnvironmentLight().sunDirection = Vector3(0.0f, -1.0f, 0.0f);
  grid.draw_sky();
  EXPECT_FLOAT_EQ(grid.sun_cover, 0.0f);
}

// ---------------------------------------------------------------- rain and snow

class PrecipitationTest : public SkyTest {
 protected:
  void SetUp() override {
    SkyTest::SetUp();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), {datakit::CheckTexture("data\\textures", "rain", 200, 200, 255),
                                                      datakit::CheckTexture("data\\textures", "snow", 255, 255, 255)}));
  }
  // The triangles drawn, from the immediate batches of the drops' format.
  size_t Triangles() {
    size_t vertices = 0;
    for (const gfx::Call* c : Draws("DrawPrimitive", kSkyFormat)) {
      EXPECT_EQ(c->args[0], gfx::kPtTriangleList);
      EXPECT_LE(c->data.size() / 24, static_cast<size_t>(kPrecipitationBatch * 3));
      vertices += c->data.size() / 24;
    }
    EXPECT_EQ(vertices % 3, 0u);
    return vertices / 3;
  }
};

TEST_F(PrecipitationTest, TheAmountFadesOverTenSeconds) {
  Grid& grid = Build();
  ASSERT_NE(grid.rain_texture, -1);
  clock_->SetGameTime(100.0f);
  const struct {
    int32_t now, next;
    float ahead;
    size_t drops;
  } cases[] = {{kWeatherSunny, kWeatherRainy, 4.0f, 1228},  {kWeatherSunny, kWeatherRainy, 15.0f, 0},
               {kWeatherCloudy, kWeatherSnowy, 9.0f, 204}, {kWeatherSnowy, kWeatherCloudy, 2.5f, 512},
               {kWeatherSnowy, kWeatherSnowy, 2.5f, 2048},  {kWeatherRainy, kWeatherSunny, 30.0f, 2048},
               {kWeatherRainy, kWeatherSunny, -1.0f, 0},    {kWeatherSunny, kWeatherCloudy, 1.0f, 0}};
  for (const auto& c : cases) {
    Weather(c.now, c.next, c.ahead);
    ClearLog();
    grid.draw_precipitation();
    EXPECT_EQ(Triangles(), c.drops) << c.now << " " << c.next << " " << c.ahead;
  }
}

TEST_F(PrecipitationTest, RainAndSnowHaveTheirOwnShapesAndTextures) {
  Grid& grid = Build();
  clock_->SetGameTime(100.0f);
  Weather(kWeatherRainy, kWeatherRainy, 1000.0f);
  ClearLog();
  grid.draw_precipitation();
  auto draws = Draws("DrawPrimitive", kSkyFormat);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(Cr().boundTexture[0], grid.rain_texture);
  // Rain: a streak 20 high, its lower corners a unit to either side across the view.
  std::vector<SkyVertex> v = Vertices(*draws[0], 24);
  EXPECT_FLOAT_EQ(v[0].y - v[1].y, 20.0f);
  EXPECT_FLOAT_EQ(v[1].y, v[2].y);
  EXPECT_NEAR(std::fabs(v[1].x - v[2].x), 2.0f, 1e-4f);  // the forward axis is +z
  EXPECT_FLOAT_EQ(v[0].x, (v[1].x + v[2].x) / 2);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  // Without depth test, over everything drawn before.
  EXPECT_EQ(DeviceRenderState(gfx::kRsZEnable), 0u);

  Weather(kWeatherSnowy, kWeatherSnowy, 1000.0f);
  ClearLog();
  grid.draw_precipitation();
  draws = Draws("DrawPrimitive", kSkyFormat);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(Cr().boundTexture[0], grid.snow_texture);
  // Snow: a flake 3 wide and 3 high.
  v = Vertices(*draws[0], 24);
  EXPECT_FLOAT_EQ(v[0].y - v[1].y, 3.0f);
  EXPECT_FLOAT_EQ(v[2].x - v[1].x, 3.0f);
}

TEST_F(PrecipitationTest, TheFieldRepeatsEverySixHundredUnitsAroundTheEye) {
  Grid& grid = Build();
  clock_->SetGameTime(100.0f);
  Weather(kWeatherRainy, kWeatherRainy, 1000.0f);
  auto drawn = [&](float eyeX) {
    Cr().eye = Vector3(eyeX, 140.0f, 0.0f);
    ClearLog();
    grid.draw_precipitation();
    std::vector<float> xs;
    for (const gfx::Call* c : Draws("DrawPrimitive", kSkyFormat)) {
      for (const SkyVertex& v : Vertices(*c, 24)) xs.push_back(v.x);
    }
    return xs;
  };
  const std::vector<float> a = drawn(1000.0f), b = drawn(-200.0f), c = drawn(0.0f);
  ASSERT_EQ(a.size(), 2048u * 3);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i], b[i], 1e-3f);
    EXPECT_LE(std::fabs(a[i]), 301.0f);
  }
  // Seen from x = 1000 a drop stands 200 units further along x than seen from 0 (x - 1000 wrapped
  // by two periods), wrapped into the box.
  for (size_t i = 0; i < a.size(); i += 3) {
    float expected = c[i] + 200.0f;
    if (expected > 300.0f) expected -= 600.0f;
    EXPECT_NEAR(a[i], expected, 1e-2f) << i;
  }
}

TEST_F(PrecipitationTest, NothingFallsWithoutTheRainTexture) {
  Grid& grid = Build();
  clock_->SetGameTime(100.0f);
  Weather(kWeatherSnowy, kWeatherSnowy, 1000.0f);
  grid.rain_texture = -1;
  ClearLog();
  grid.draw_precipitation();
  EXPECT_EQ(Triangles(), 0u);
  EXPECT_TRUE(Log().Find("SetRenderState").empty());
}

}  // namespace
}  // namespace kvz::test
