// Pictures of the demo archipelago drawn offscreen on the OpenGL back end through the mission
// frame's world drawing, from one camera by day, by night and in snow. They are left in the
// test output folder, and their pixels are checked for a world that is there, lit and textured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "datakit/world_data.h"
#include "economy/economy_services.h"
#include "entities/entity_world.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/env_light.h"
#include "render/gl_device_fixture.h"
#include "render/math_tables.h"
#include "sound/sound_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"
#include "ui/screens/game_renderer.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// What a picture holds, counted over its pixels.
struct PictureStats {
  double brightness = 0.0;  // mean of r + g + b over 3, 0..255
  double green = 0.0;       // share of pixels clearly more green than red and blue (grass)
  double blue = 0.0;        // share clearly more blue than red (water)
  double white = 0.0;       // share bright and grey (snow)
  double red = 0.0;         // share clearly red (a blocked tube's line)
  size_t colours = 0;       // distinct colours
};

PictureStats Measure(const std::vector<uint32_t>& px) {
  PictureStats s;
  std::vector<uint32_t> distinct;
  for (uint32_t p : px) {
    const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    s.brightness += (r + g + b) / 3.0;
    if (g > r + 12 && g > b + 12) s.green += 1;
    if (b > r + 12) s.blue += 1;
    if (r > 150 && std::abs(r - g) < 24 && std::abs(g - b) < 40) s.white += 1;
    if (r > 150 && g < 80 && b < 80) s.red += 1;
    distinct.push_back(p & 0xFFFFFFu);
  }
  const double n = static_cast<double>(px.size());
  s.brightness /= n;
  s.green /= n;
  s.blue /= n;
  s.white /= n;
  s.red /= n;
  std::sort(distinct.begin(), distinct.end());
  s.colours = static_cast<size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  return s;
}

class DemoWorldPictureTest : public GlDeviceTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (!backend_) return;
    EntityWorld::Reset();
    InstallUnitEntityHooks();
    GetGameState().AllocatePlayerTable();
    ResetDisplayOptions();
    ResetEnvironmentLight();
    Grid::relight_counter() = 0;
    InstallSound(&sound_);
    for (const datakit::GameFiles& files :
         {datakit::DemoTileSet(), datakit::DemoWorldTextures(), datakit::DemoArchipelago()}) {
      ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), files));
    }
    const std::vector<std::string> folders = datakit::DemoIsleFolders();
    for (size_t i = 0; i < folders.size(); ++i) GetGameState().Player(static_cast<int>(i))->isleFolder = folders[i];
    grid_ = std::make_unique<Grid>("data\\scenarios\\demo", "data\\scenarios\\demo", "");
    GetGameOptions().waterQuality = 2;
    Cr().frameOk = true;
    Ticks() = 1000;
    platform::SetTickCountSource([] { return Ticks(); });
  }
  static uint32_t& Ticks() {
    static uint32_t ticks = 1000;
    return ticks;
  }
  void TearDown() override {
    platform::SetTickCountSource(nullptr);
    grid_.reset();
    ConstAnim::release(ConstAnim::kMission);
    GetGameOptions().waterQuality = 0;
    EntityWorld::Reset();
    InstallSound(nullptr);
    GlDeviceTest::TearDown();
  }

  // One frame at a time of day (a fraction of the day) looking down on the north isle's two
  // clusters and the sea south of them.
  std::vector<uint32_t> Picture(const std::string& name, float dayFraction) {
    EnvironmentLight& light = GetEnvironmentLight();
    FrameState& frame = GetFrameState();
    // Ten seconds of real time between pictures, so every tile is relit under the new light.
    Ticks() += 10000;
    frame.StartGameClock((dayFraction - light.dayOffset + 1.0f) * light.dayLength);
    frame.SetGameSpeed(0.0f);
    frame.ReadFrameClocks();
    light.Update(frame.GameTime());
    const Vector3 target(101 * 512 - 65536.0f, 60.0f, 100 * 512 - 65536.0f + 200.0f);
    const Vector3 eye(target.x, 520.0f, target.z - 460.0f);
    grid_->set_view_distance(2048);
    crSetFogEnd(2048.0f);
    crInitFogTable(2.0f);
    crSetViewport(0, 0, kWidth, kHeight);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crLookAt(eye, target, {0.0f, 1.0f, 0.0f});
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.5707964f, static_cast<float>(kHeight) / kWidth, 2.0f, 2048.0f);
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crUpdateCamera();
    CameraRecord r;
    r.x = eye.x;
    r.y = eye.y;
    r.z = eye.z;
    frame.RestoreCamera(r);
    crSetClearColor(0x00000000u);
    // Two frames: the first relights every tile it sees for the first time.
    for (int i = 0; i < 2; ++i) {
      grid_->collect_visible();
      renderer_.DrawGameFrame();
    }
    std::vector<uint32_t> px = ReadBackBuffer(kWidth, kHeight);
    DumpTga("demo_world_" + name, kWidth, kHeight, px);
    return px;
  }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  NullSound sound_;
  std::unique_ptr<Grid> grid_;
  GameRenderer renderer_;
};

TEST_F(DemoWorldPictureTest, ByDayByNightAndInSnow) {
  if (!backend_) return;
  const PictureStats day = Measure(Picture("day", 0.5f));
  const PictureStats night = Measure(Picture("night", 0.95f));
  grid_->set_snow_textures(1);
  const PictureStats snow = Measure(Picture("snow", 0.5f));

  // Not blank and not one flat colour: ground, shore and water in many shades.
  EXPECT_GT(day.colours, 50u);
  EXPECT_GT(day.brightness, 40.0);
  // Textured: grass green on the isle, blue water around it.
  EXPECT_GT(day.green, 0.15);
  EXPECT_GT(day.blue, 0.05);
  // The night is darker than the day but not black.
  EXPECT_LT(night.brightness, day.brightness);
  EXPECT_GT(night.brightness, 5.0);
  EXPECT_GT(night.colours, 20u);
  // Snow covers the ground.
  EXPECT_GT(snow.white, 0.15);
  EXPECT_LT(snow.green, day.green / 2);
}

// The local player previews a tube across the isle below the camera: a free segment in green,
// then a blocked one in red.
class RouteEconomy final : public NullEconomy {
 public:
  RouteEconomy() {
    // The cells of the picture's centre: cluster (101, 100), 200 units in.
    const int32_t cx = 101 * 32, cz = (100 * 512 + 200) / 16;
    segments[0] = {cx - 12, cz, cx, cz, kTubeSegmentBuildable, &segments[1]};
    segments[1] = {cx, cz, cx + 12, cz + 12, kTubeSegmentBlocked, nullptr};
    plan.drawing = kTubePreviewed;
    plan.first = &segments[0];
  }
  const TubeRoutePlan* GetTubeRoutePlan(int player) override { return player == 0 ? &plan : nullptr; }
  DrawnTubeSegment segments[2];
  TubeRoutePlan plan;
};

TEST_F(DemoWorldPictureTest, APreviewedTubeRouteLiesOnTheGround) {
  if (!backend_) return;
  const PictureStats without = Measure(Picture("tube_route_before", 0.5f));
  RouteEconomy economy;
  InstallEconomy(&economy);
  const PictureStats with = Measure(Picture("tube_route", 0.5f));
  InstallEconomy(nullptr);
  EXPECT_EQ(without.red, 0.0);
  EXPECT_GT(with.red, 0.0);
}

}  // namespace
}  // namespace kvz::test
