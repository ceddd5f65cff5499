// Pictures of the demo archipelago drawn offscreen on the OpenGL back end through the mission
// frame's world drawing, from one camera by day, by night and in snow, and from above with a
// selected tank's move range and move arrow. They are left in the test output folder, and their
// pixels are checked for a world that is there, lit and textured, and for the overlays' cells
// and shape over the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/registry_key.h"
#include "datakit/world_data.h"
#include "economy/economy_services.h"
#include "entities/entity_world.h"
#include "entities/wave_heights.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/gl_device_fixture.h"
#include "render/math_tables.h"
#include "sound/sound_services.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/move_buffers.h"
#include "ui/screens/game_renderer.h"
#include "units/land_unit.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

namespace gfx = platform::gfx;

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
  // clusters and the sea south of them (or from the camera `eye_` to `target_` set before).
  std::vector<uint32_t> Picture(const std::string& name, float dayFraction) {
    return Frames(name, dayFraction, eye_, target_, {0.0f, 1.0f, 0.0f}, [this] { renderer_.DrawGameFrame(); });
  }

  // The picture of a camera: two frames drawn by `draw` (the first relights every tile it sees
  // for the first time), read back and left in test-output as demo_world_NAME.
  template <typename Draw>
  std::vector<uint32_t> Frames(const std::string& name, float dayFraction, const Vector3& eye, const Vector3& target,
                               const Vector3& up, Draw&& draw) {
    EnvironmentLight& light = GetEnvironmentLight();
    FrameState& frame = GetFrameState();
    // Ten seconds of real time between pictures, so every tile is relit under the new light.
    Ticks() += 10000;
    frame.StartGameClock((dayFraction - light.dayOffset + 1.0f) * light.dayLength);
    frame.SetGameSpeed(0.0f);
    frame.ReadFrameClocks();
    light.Update(frame.GameTime());
    grid_->set_view_distance(2048);
    crSetFogEnd(2048.0f);
    crInitFogTable(2.0f);
    crSetViewport(0, 0, kWidth, kHeight);
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crLookAt(eye, target, up);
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
    for (int i = 0; i < 2; ++i) {
      grid_->collect_visible();
      draw();
    }
    std::vector<uint32_t> px = ReadBackBuffer(kWidth, kHeight);
    DumpTga("demo_world_" + name, kWidth, kHeight, px);
    return px;
  }

  // Sea patches drawn one by one as the water pass lays them out: each vertex at the sea's level
  // plus `height`(x, z), the patch's corner fog spread over it, the colour given and the base
  // texture coordinates moved by (du, dv); blending as set before.
  template <typename Height>
  void DrawSeaPatches(const std::vector<WaterTileWord>& sea, uint32_t colour, float du, float dv, Height&& height) {
    for (const WaterTileWord word : sea) {
      float x0 = 0.0f, z0 = 0.0f;
      Grid::grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
      const uint32_t f00 = grid_->fog_factor({x0, 40.0f, z0}), f10 = grid_->fog_factor({x0 + 64.0f, 40.0f, z0});
      const uint32_t f01 = grid_->fog_factor({x0, 40.0f, z0 + 64.0f});
      const uint32_t f11 = grid_->fog_factor({x0 + 64.0f, 40.0f, z0 + 64.0f});
      crBeginIndexed(gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1, gfx::kPtTriangleList);
      for (uint32_t j = 0; j < 5; ++j) {
        for (uint32_t i = 0; i < 5; ++i) {
          const float x = x0 + 16.0f * static_cast<float>(i), z = z0 + 16.0f * static_cast<float>(j);
          const uint32_t fog = (f00 * (4 - i) * (4 - j) + f10 * i * (4 - j) + f01 * (4 - i) * j + f11 * i * j) / 16;
          crVertex3DLit(x, 40.0f + height(x, z), z, colour, fog << 24, 0.25f * static_cast<float>(i) + du,
                        0.25f * static_cast<float>(j) + dv);
        }
      }
      for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
          const uint32_t k = 5 * r + c;
          crIndex(k, k + 1, k + 6);
          crIndex(k, k + 6, k + 5);
        }
      }
      crEnd(0);
    }
  }

  // The water pass's states from a pass over no water (the sea's tiles kept aside), fog on.
  void WaterStatesWithoutWater() {
    const std::vector<WaterTileWord> sea = grid_->sea_tiles;
    grid_->sea_tiles.clear();
    grid_->render_water();
    grid_->sea_tiles = sea;
    SetCachedRenderState(gfx::kRsFogEnable, 1);
  }

  // Looking down on the north isle from the south.
  Vector3 target_{101 * 512 - 65536.0f, 60.0f, 100 * 512 - 65536.0f + 200.0f};
  Vector3 eye_{target_.x, 520.0f, target_.z - 460.0f};
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  NullSound sound_;
  std::unique_ptr<Grid> grid_;
  GameScreens renderer_;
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

// The interface's cursor is the move cursor.
class MoveCursorUi final : public NullUi {
 public:
  int32_t GetCursorType() override { return 3; }
};

// A colour of a picture as three channels.
struct Rgb {
  int r, g, b;
};

Rgb At(const std::vector<uint32_t>& px, std::pair<int, int> p) {
  const uint32_t c = px.at(static_cast<size_t>(p.second) * kWidth + static_cast<size_t>(p.first));
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

// The pixel that shows a world point under the view and projection of the last picture.
std::pair<int, int> ScreenPoint(const Vector3& p) {
  Vector3 view, clip;
  float w = 1.0f;
  crMatrixMode(kCrSlotView);
  crTransformPoint(p, view);
  crMatrixMode(kCrSlotProjection);
  crTransformPointW(view, clip, w);
  crMatrixMode(kCrSlotWorld);
  return {static_cast<int>((clip.x / w + 1.0f) * 0.5f * kWidth), static_cast<int>((1.0f - clip.y / w) * 0.5f * kHeight)};
}

// How far `over` lies from `under` towards the colour `c`: the blend's alpha, by least squares
// over the three channels, and the largest channel's miss of that blend.
void BlendOf(Rgb under, Rgb over, Rgb c, float& alpha, float& miss) {
  const float d[3] = {static_cast<float>(c.r - under.r), static_cast<float>(c.g - under.g),
                      static_cast<float>(c.b - under.b)};
  const float o[3] = {static_cast<float>(over.r - under.r), static_cast<float>(over.g - under.g),
                      static_cast<float>(over.b - under.b)};
  alpha = (o[0] * d[0] + o[1] * d[1] + o[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  miss = 0.0f;
  for (int i = 0; i < 3; ++i) miss = std::max(miss, std::abs(o[i] - alpha * d[i]));
}

// The selected tank's move range and its move arrow over the plateau of the north isle, seen
// from straight above, against the same ground without them. A block of cells reached with
// attacks left, a block that a step failed to enter with points held back and one that a step
// failed to enter without are painted into the range as the fill marks them, the rest never
// reached. The ground shows through every painted cell: each is the ground's colour blended
// towards translucent blue, green or red by an alpha of 56 of 255; the cells never reached are
// the ground's own colour. The arrow at the move target is an arrow pointing the way the tank
// will face (+z): green at its tip, its wings and its shaft, and the ground's own colour beside
// them and in the corners of its square.
TEST_F(DemoWorldPictureTest, TheMoveRangeShowsItsCellsOverTheGroundAndTheArrowItsShape) {
  if (!backend_) return;
  MoveCursorUi ui;
  InstallUi(&ui);
  const int32_t ux = 101 * 512 - 65536 + 256, uz = 100 * 512 - 65536 + 256;
  UnitTemplate tank;
  tank.category = kCategoryUnit;
  tank.movementKind = 3;
  tank.footprint = std::make_unique<UnitProjection>();
  tank.footprint->extent = 32;  // a 64-unit arrow
  LandUnit unit;
  unit.unitTemplate = &tank;
  EntityState& s = *unit.state;
  s.position[0] = ux;
  s.position[1] = 60;
  s.position[2] = uz;
  s.actionPoints = s.energy = 100;
  s.actionPointsPerAttack = s.energyPerAttack = 10;
  unit.UseSharedMoveBuffers();
  MoveBufferSet& buffers = unit.MoveBuffers();
  for (int c = 0; c < kMoveGridSide; ++c) {
    for (int r = 0; r < kMoveGridSide; ++r) buffers.Cell(c, r) = MoveGridCell{};
  }
  buffers.budget = {100, 100};
  // Cell (c, r) covers world x ux + 3 (c - 50), z uz + 3 (r - 50). Blue: 15 points on arrival,
  // one attack and a half; green and red: the not-entered marks.
  struct Block {
    int c0, r0;
    Rgb colour;
  };
  const Block blocks[] = {{60, 40, {0, 0, 244}}, {30, 40, {0, 144, 0}}, {45, 62, {144, 0, 0}}};
  for (int c = 0; c < 10; ++c) {
    for (int r = 0; r < 10; ++r) {
      MoveGridCell& reached = buffers.Cell(blocks[0].c0 + c, blocks[0].r0 + r);
      reached.ap_reach[2] = reached.energy_reach[2] = 150;
      buffers.Cell(blocks[1].c0 + c, blocks[1].r0 + r).SetMark(5, kMoveMarkReserve);
      buffers.Cell(blocks[2].c0 + c, blocks[2].r0 + r).SetMark(1, kMoveMarkSpent);
    }
  }
  unit.DrawMoveRange(grid_->move_range_texture);
  auto draw = [this] {
    ASSERT_EQ(crBeginFrame(), 0);
    grid_->render_frame();
    grid_->render_water();
    SetCachedRenderState(platform::gfx::kRsZEnable, 0);
    grid_->draw_move_range();
    grid_->prepare_move_preview();
    grid_->draw_move_arrow();
    ASSERT_EQ(crEndFrame(1), 0);
  };
  const Vector3 ground(static_cast<float>(ux), 60.0f, static_cast<float>(uz));
  const Vector3 eye(ground.x, 260.0f, ground.z);
  GameStateStruct& game = GetGameState();
  game.selectionHead = nullptr;
  grid_->selection_marker = 0;
  grid_->target_marker = 0;
  const std::vector<uint32_t> bare = Frames("range_none", 0.5f, eye, ground, {0.0f, 0.0f, 1.0f}, draw);
  // The move target north-west of the tank, facing 2 (+z), snapped to the tank's step of 3.
  const int32_t tx = ux - 80, tz = uz + 80;
  game.selectionHead = &unit;
  grid_->selection_marker = 1;
  grid_->selection_position[0] = ux;
  grid_->selection_position[1] = uz;
  grid_->target_marker = 3u | 2u << 2;
  grid_->target_position[0] = tx;
  grid_->target_position[1] = tz;
  const std::vector<uint32_t> shown = Frames("range", 0.5f, eye, ground, {0.0f, 0.0f, 1.0f}, draw);
  game.selectionHead = nullptr;
  InstallUi(nullptr);

  auto point = [](float x, float z) { return ScreenPoint({x, 60.0f, z}); };
  // Each painted block at nine points a cell apart around its middle.
  for (const Block& b : blocks) {
    const float mx = static_cast<float>(ux + 3 * (b.c0 + 5 - 50)), mz = static_cast<float>(uz + 3 * (b.r0 + 5 - 50));
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        const auto p = point(mx + 3.0f * static_cast<float>(i), mz + 3.0f * static_cast<float>(j));
        const Rgb under = At(bare, p), over = At(shown, p);
        float alpha = 0.0f, miss = 0.0f;
        BlendOf(under, over, b.colour, alpha, miss);
        EXPECT_NEAR(alpha, 56.0f / 255.0f, 0.04f) << b.c0 << "," << b.r0 << " at " << p.first << "," << p.second;
        EXPECT_LE(miss, 6.0f) << b.c0 << "," << b.r0 << " at " << p.first << "," << p.second;
      }
    }
  }
  // Cells never reached, inside the range's square, beside the blocks and away from them.
  const float unreached[][2] = {{75, -15}, {-75, -15}, {0, -45}, {0, 20}, {90, 90}, {90, -90}, {-90, -90}, {45, 60}};
  for (const auto& u : unreached) {
    const auto p = point(static_cast<float>(ux) + u[0], static_cast<float>(uz) + u[1]);
    const Rgb under = At(bare, p), over = At(shown, p);
    EXPECT_NEAR(over.r, under.r, 3) << u[0] << "," << u[1];
    EXPECT_NEAR(over.g, under.g, 3) << u[0] << "," << u[1];
    EXPECT_NEAR(over.b, under.b, 3) << u[0] << "," << u[1];
  }
  // The arrow: its tip ahead (+z), its wings at the head's base, its shaft behind.
  const float ax = static_cast<float>(3 * (tx / 3)), az = static_cast<float>(3 * (tz / 3));
  const float arrow[][2] = {{0, 20}, {15, 8}, {-15, 8}, {0, -15}};
  for (const auto& a : arrow) {
    const auto p = point(ax + a[0], az + a[1]);
    const Rgb under = At(bare, p), over = At(shown, p);
    EXPECT_GT(std::abs(over.r - under.r) + std::abs(over.g - under.g) + std::abs(over.b - under.b), 40)
        << "arrow " << a[0] << "," << a[1];
    EXPECT_GT(over.g, over.r + 60) << "arrow " << a[0] << "," << a[1];
    EXPECT_GT(over.g, over.b + 60) << "arrow " << a[0] << "," << a[1];
  }
  const float beside[][2] = {{20, 20}, {-20, 20}, {20, -15}, {-20, -15}, {29, 29}, {-29, 29}, {29, -29}, {-29, -29}};
  for (const auto& a : beside) {
    const auto p = point(ax + a[0], az + a[1]);
    const Rgb under = At(bare, p), over = At(shown, p);
    EXPECT_NEAR(over.r, under.r, 3) << "beside " << a[0] << "," << a[1];
    EXPECT_NEAR(over.g, under.g, 3) << "beside " << a[0] << "," << a[1];
    EXPECT_NEAR(over.b, under.b, 3) << "beside " << a[0] << "," << a[1];
  }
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

// The waves of a windy day, looking low over the sea south of the north isle to its coast, with
// every water layer: the picture (demo_world_waves) for a person to compare with the flat sea
// (demo_world_waves_flat). The waves move the sea's surface and its foam and keep it water.
TEST_F(DemoWorldPictureTest, TheSeaRisesAndFallsWithItsWaves) {
  if (!backend_) return;
  target_ = Vector3(101 * 512 - 65536.0f, 40.0f, 100 * 512 - 65536.0f - 40.0f);
  eye_ = Vector3(target_.x + 120.0f, 110.0f, target_.z - 420.0f);
  const std::vector<uint32_t> flat = Picture("waves_flat", 0.5f);
  WaveParams& w = grid_->wave_params();
  w = WaveParams{{8.0f, 4.0f}, {0.02f, 0.037f}, {1.0f, 0.3f}};
  const std::vector<uint32_t> waves = Picture("waves", 0.5f);
  size_t changed = 0;
  for (size_t i = 0; i < waves.size(); ++i) changed += waves[i] != flat[i];
  EXPECT_GT(changed, waves.size() / 20);
  EXPECT_GT(Measure(waves).blue, 0.3);
}

// The device raises the sea's patches as the wave heights of the running grid give them: the
// sea drawn by the water pass (kept patches, the waves applied as they are drawn) against the
// same patches drawn tile by tile with each vertex at the sea's level plus its wave height
// (EntityServices' GetWaveHeight, the table's sines), everything else alike.
TEST_F(DemoWorldPictureTest, TheDeviceRaisesTheSeaAsTheWaveHeightsDo) {
  if (!backend_) return;
  target_ = Vector3(101 * 512 - 65536.0f, 40.0f, 100 * 512 - 65536.0f - 40.0f);
  eye_ = Vector3(target_.x + 120.0f, 110.0f, target_.z - 420.0f);
  GetGameOptions().waterQuality = 0;
  grid_->wave_params() = WaveParams{{8.0f, 4.0f}, {0.02f, 0.037f}, {1.0f, 0.3f}};
  // Each tile's own patch, as the patches drawn by hand (the far sea merged into blocks of tiles
  // is compared with it by TheFarSeaInBlocksLooksAsTheTilesOwnPatches).
  grid_->set_sea_merge(false);
  Picture("sea_frame", 0.5f);
  const float t = GetFrameState().GameTime();
  const std::vector<WaterTileWord> sea = grid_->sea_tiles;
  ASSERT_GT(sea.size(), 20u);
  grid_->water_tiles.clear();
  const uint32_t colour = (GetEnvironmentLight().farColourPacked & 0x00FFFFFFu) | 0xFF000000u;

  auto draw = [&](bool byDevice) {
    crSetClearColor(0x00000000u);
    EXPECT_EQ(crBeginFrame(), 0);
    if (byDevice) {
      grid_->render_water();
    } else {
      // The water pass's states from a pass over no water, then the patches one by one.
      WaterStatesWithoutWater();
      crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
      crSetTexture(grid_->water_textures[0], 0);
      const WaveHeights heights(t);
      DrawSeaPatches(sea, colour, 0.0f, 0.0f, [&](float x, float z) { return heights.At(x, z); });
      SetCachedRenderState(gfx::kRsFogEnable, 0);
    }
    crEndFrame(0);
    return ReadBackBuffer(kWidth, kHeight);
  };
  const std::vector<uint32_t> device = draw(true), table = draw(false);
  DumpTga("demo_world_sea_by_device", kWidth, kHeight, device);
  DumpTga("demo_world_sea_by_table", kWidth, kHeight, table);
  size_t drawn = 0, apart = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    drawn += (table[i] & 0xFFFFFFu) != 0;
    int most = 0;
    for (int shift : {0, 8, 16}) {
      most = std::max(most, std::abs(static_cast<int>((device[i] >> shift) & 0xFF) - static_cast<int>((table[i] >> shift) & 0xFF)));
    }
    apart += most > 24;
  }
  // The sea fills most of the picture; a pixel that lies on the edge of a wave may fall to the
  // other side of it where the device's sines round apart from the table's.
  EXPECT_GT(drawn, device.size() / 2);
  EXPECT_LT(apart, device.size() / 500);
}

// The far open sea drawn coarser by what shows on the screen and merged into blocks of tiles,
// against every sea tile drawn as its own patch, from the demo mission's first view over the
// north isle to the horizon at the display's size, by day with the demo's waves: the pictures
// differ only by the waves' shape between the vertices left out and the rounding of the larger
// triangles (demo_world_sea_blocks, demo_world_sea_tiles, for a person to compare).
TEST_F(DemoWorldPictureTest, TheFarSeaInBlocksLooksAsTheTilesOwnPatches) {
  if (!backend_) return;
  eye_ = Vector3(-13648.0f, 130.0f, -14240.0f);
  target_ = eye_ + Vector3(0.412f, -0.389f, 0.824f) * 400.0f;
  grid_->wave_params() = WaveParams{{3.0f, 1.5f}, {0.02f, 0.037f}, {1.0f, 0.3f}};
  const std::vector<uint32_t> blocks = Picture("sea_blocks", 0.5f);
  grid_->set_sea_merge(false);
  const std::vector<uint32_t> tiles = Picture("sea_tiles", 0.5f);
  size_t changed = 0, apart = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
      most = std::max(most, std::abs(static_cast<int>((blocks[i] >> shift) & 0xFF) - static_cast<int>((tiles[i] >> shift) & 0xFF)));
    }
    changed += most > 4;
    apart += most > 24;
  }
  // Most pixels of the sea differ by the rounding of larger triangles' interpolation, if at all.
  EXPECT_GT(Measure(tiles).blue, 0.05);
  EXPECT_LT(changed, blocks.size() / 100);
  EXPECT_LT(apart, blocks.size() / 1000);
}

// The animated sea's two ripple layers in one draw: the opaque one at this step's offsets and
// the previous step's fading out over it, halfway through a step, against the same two layers
// drawn by hand one over the other (the second blended by its fade alpha). The single draw
// rounds once where the two layers round twice; and the fade is seen: the picture is not the
// opaque layer alone. (demo_world_sea_fade_by_device, demo_world_sea_fade_by_layers)
TEST_F(DemoWorldPictureTest, TheSeaFadesFromOneRipplePlaceToTheNextInOneDraw) {
  if (!backend_) return;
  target_ = Vector3(101 * 512 - 65536.0f, 40.0f, 100 * 512 - 65536.0f - 40.0f);
  eye_ = Vector3(target_.x + 120.0f, 110.0f, target_.z - 420.0f);
  GetGameOptions().waterQuality = 1;
  grid_->wave_params() = WaveParams{};
  // Ripples to see: the demo's ocean is one colour, here a checker of four-texel squares.
  const int ocean = grid_->water_textures[0];
  const CrTexture* texture = crTGetTexture(ocean);
  ASSERT_NE(texture, nullptr);
  std::vector<uint32_t> ripples(static_cast<size_t>(texture->width) * texture->height);
  for (size_t i = 0; i < ripples.size(); ++i) {
    const size_t x = i % texture->width, y = i / texture->width;
    ripples[i] = ((x / 4 + y / 4) & 1) ? 0xFF3070A0u : 0xFFC0D8E8u;
  }
  ASSERT_EQ(crTWriteLevel(ocean, ripples.data(), 0, 0), 0);
  ASSERT_EQ(crTUpload(ocean, nullptr), 0);
  Picture("sea_fade_frame", 0.5f);
  // A game time halfway through a ripple step (the clock stands still).
  FrameState& frame = GetFrameState();
  float t = frame.GameTime(), f = 0.0f;
  for (int i = 0; i < 20; ++i) {
    f = 0.8f * t - std::trunc(0.8f * t);
    if (f > 0.35f && f < 0.65f) break;
    frame.StartGameClock(t + 0.1f - (frame.GameTime() - t));
    frame.ReadFrameClocks();
    t = frame.GameTime();
  }
  ASSERT_GT(f, 0.35f);
  ASSERT_LT(f, 0.65f);
  const int step = static_cast<int>(std::trunc(0.8f * t));
  const float x = 1.0f - f;
  const uint32_t fade = static_cast<uint32_t>(255.0f * x * (2.0f - x));
  const std::vector<WaterTileWord> sea = grid_->sea_tiles;
  ASSERT_GT(sea.size(), 20u);
  grid_->water_tiles.clear();
  const uint32_t colour = GetEnvironmentLight().farColourPacked & 0x00FFFFFFu;

  auto draw = [&](int layers) {
    crSetClearColor(0x00000000u);
    EXPECT_EQ(crBeginFrame(), 0);
    if (layers == 0) {
      grid_->render_water();
    } else {
      WaterStatesWithoutWater();
      crSetTexture(grid_->water_textures[0], 0);
      crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
      auto flat = [](float, float) { return 0.0f; };
      DrawSeaPatches(sea, colour | 0xFF000000u, static_cast<float>(step & 3) * 0.13f,
                     static_cast<float>((step >> 2) & 3) * 0.3f, flat);
      if (layers == 2) {
        crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
        DrawSeaPatches(sea, colour | (fade << 24), static_cast<float>((step - 1) & 3) * 0.13f,
                       static_cast<float>(((step - 1) >> 2) & 3) * 0.3f, flat);
      }
      SetCachedRenderState(gfx::kRsFogEnable, 0);
    }
    crEndFrame(0);
    return ReadBackBuffer(kWidth, kHeight);
  };
  const std::vector<uint32_t> device = draw(0), layered = draw(2), opaque = draw(1);
  DumpTga("demo_world_sea_fade_by_device", kWidth, kHeight, device);
  DumpTga("demo_world_sea_fade_by_layers", kWidth, kHeight, layered);
  auto apart = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
      most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
  };
  size_t drawn = 0, rounded = 0, faded = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    drawn += (layered[i] & 0xFFFFFFu) != 0;
    rounded += apart(device[i], layered[i]) > 2;
    faded += apart(layered[i], opaque[i]) > 2;
  }
  EXPECT_GT(drawn, device.size() / 2);
  EXPECT_GT(faded, drawn / 4);
  EXPECT_LT(rounded, device.size() / 1000);
}

}  // namespace
}  // namespace kvz::test
