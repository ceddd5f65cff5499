// The water pass on the recording back end: the layers of each water quality, frozen inland
// water under snow, shallow water, the patch of each layer, foam, and a sea larger than any
// fixed list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/world_data.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "support/fake_game_clock.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

constexpr uint32_t kWaterFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
constexpr uint32_t kCol = 20 * 8;  // the first tile column (and row) of cluster 20

class WaterTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    datakit::ClusterBuilder b = Land(50);
    // Tile (7, 7) is coast under the sea: ground at 30.
    b.Heights([](int x, int y) { return x >= 55 && y >= 55 ? 30 : 50; });
    b.Water(4, 4, 60, 2).Water(5, 4, 55, 3).Water(7, 7, 40, 0);
    BuildIsle(b);
    const float centre = ClusterWorld(20) + 256.0f;
    Look({centre, 600.0f, centre - 200.0f}, {centre, 40.0f, centre}, 2048);
    ResetEnvironmentLight();
    EnvironmentLight& light = GetEnvironmentLight();
    light.sunIntensity = 1.0f;
    light.farColourPacked = 0x00336699u;
    // The lake, the shallow tile, the coast and a tile of the generated sea.
    grid_->water_tiles = {MakeWaterTileWord(kCol + 4, kCol + 4, 2, 60), MakeWaterTileWord(kCol + 5, kCol + 4, 3, 55)};
    grid_->sea_tiles = {MakeWaterTileWord(kCol + 7, kCol + 7, 0, 40), MakeWaterTileWord(kCol + 9, kCol + 3, 0, 40)};
  }

  // The water draws of one pass, with the texture each was drawn with.
  struct Layer {
    Drawn draw;
    int texture = -1;
    uint32_t blend = 0;  // ALPHABLENDENABLE at the draw
  };
  std::vector<Layer> DrawWater(int quality) {
    GetGameOptions().waterQuality = quality;
    ClearLog();
    grid_->render_water();
    std::vector<Layer> out;
    for (Drawn& d : Draws()) {
      if (d.fvf != kWaterFvf) continue;
      Layer l;
      l.texture = BoundAt(d.callIndex, 0);
      l.blend = StateAt(d.callIndex, gfx::kRsAlphaBlendEnable);
      l.draw = std::move(d);
      out.push_back(std::move(l));
    }
    return out;
  }
  // The value a render state had at a call (the last one set before it, or the device's).
  uint32_t StateAt(size_t before, uint32_t state) {
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = before; i-- > 0;) {
      if (calls[i].method == "SetRenderState" && calls[i].args[0] == state) return static_cast<uint32_t>(calls[i].args[1]);
    }
    return DeviceRenderState(state);
  }
  static std::vector<int> Textures(const std::vector<Layer>& layers) {
    std::vector<int> out;
    for (const Layer& l : layers) out.push_back(l.texture);
    return out;
  }
};

TEST_F(WaterTest, EachQualityAddsItsLayers) {
  const int ocean = grid_->water_textures[0], lake = grid_->water_textures[2], shallow = grid_->water_textures[3];
  const int env = grid_->sea_env_texture, foam = grid_->sea_border_texture;
  ASSERT_GE(foam, 0);
  // Quality 0: the base layers only.
  EXPECT_EQ(Textures(DrawWater(0)), (std::vector<int>{lake, shallow, ocean, ocean}));
  // Quality 1: foam (never on shallow water, nor on the generated sea) and the animated sea.
  EXPECT_EQ(Textures(DrawWater(1)), (std::vector<int>{lake, foam, shallow, ocean, ocean, foam, ocean, ocean}));
  // Quality 2: the sky's reflection on inland water.
  EXPECT_EQ(Textures(DrawWater(2)),
            (std::vector<int>{lake, env, foam, shallow, env, ocean, ocean, foam, ocean, ocean}));
  // At night there is nothing to reflect.
  GetEnvironmentLight().sunIntensity = 0.0f;
  EXPECT_EQ(Textures(DrawWater(2)), (std::vector<int>{lake, foam, shallow, ocean, ocean, foam, ocean, ocean}));

  // Every layer is one patch of 25 vertices and 32 triangles, and every layer of a tile lies on
  // the same vertices with the same fog (by day again, with the reflection).
  GetEnvironmentLight().sunIntensity = 1.0f;
  const std::vector<Layer> layers = DrawWater(2);
  for (const Layer& l : layers) {
    EXPECT_EQ(l.draw.vertices.size(), 25u);
    EXPECT_EQ(l.draw.indices.size(), 96u);
  }
  EXPECT_EQ(std::vector<uint16_t>(layers[0].draw.indices.begin(), layers[0].draw.indices.begin() + 6),
            (std::vector<uint16_t>{0, 1, 6, 0, 6, 5}));
  for (int n = 0; n < 25; ++n) {
    EXPECT_EQ(layers[2].draw.vertices[n].p.x, layers[0].draw.vertices[n].p.x);
    EXPECT_EQ(layers[2].draw.vertices[n].specular, layers[0].draw.vertices[n].specular);
  }
  // The lake lies flat at its level, its corner at the tile's.
  EXPECT_FLOAT_EQ(layers[0].draw.vertices[0].p.y, 60.0f);
  EXPECT_FLOAT_EQ(layers[0].draw.vertices[0].p.x, GridWorld((kCol + 4) * 8));
  EXPECT_FLOAT_EQ(layers[0].draw.vertices[24].p.z, GridWorld((kCol + 4) * 8) + 64.0f);
  // Its colour is the light's fog colour, the lake at 0x60, the shallow tile at 0x80.
  EXPECT_EQ(layers[0].draw.vertices[7].diffuse, 0x60336699u);
  EXPECT_EQ(layers[3].draw.vertices[7].diffuse, 0x80336699u);
  // The reflection's alpha is 96 by full day.
  EXPECT_EQ(layers[1].draw.vertices[7].diffuse >> 24, 96u);
}

TEST_F(WaterTest, SnowFreezesInlandWaterAndLeavesTheSea) {
  const std::vector<Layer> before = DrawWater(2);
  grid_->set_snow_textures(1);
  GetEnvironmentLight().sunIntensity = 0.5f;
  const std::vector<Layer> layers = DrawWater(2);
  const int frozen = grid_->water_textures[4], ocean = grid_->water_textures[0], foam = grid_->sea_border_texture;
  EXPECT_EQ(Textures(layers), (std::vector<int>{frozen, frozen, ocean, ocean, foam, ocean, ocean}));
  // Opaque grey, 128 + trunc(127 x 0.5), blending off.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(layers[static_cast<size_t>(i)].blend, 0u);
    EXPECT_EQ(layers[static_cast<size_t>(i)].draw.vertices[3].diffuse, 0xFFBFBFBFu);
  }
  // The sea is drawn as without snow.
  for (size_t i = 2; i < layers.size(); ++i) {
    EXPECT_EQ(layers[i].texture, before[i + 3].texture);
    EXPECT_EQ(layers[i].draw.vertices[12].p.y, before[i + 3].draw.vertices[12].p.y);
  }
}

TEST_F(WaterTest, TheSeaBaseIsOpaqueAndItsSecondLayerFades) {
  // Game time 0: no time-of-day offset and a clock that stands still.
  GetFrameState().SetTimeOfDayOffsetSource(nullptr);
  FakeGameClock clock;
  ASSERT_EQ(GetFrameState().GameTime(), 0.0f);
  const std::vector<Layer> layers = DrawWater(1);
  // Coast tile: opaque base, the faded second layer blended over it.
  ASSERT_EQ(layers.size(), 8u);
  EXPECT_EQ(layers[3].blend, 0u);
  EXPECT_EQ(layers[3].draw.vertices[0].diffuse, 0xFF336699u);
  EXPECT_EQ(layers[4].blend, 1u);
  // At game time 0: step 0, fraction 0: full fade-out alpha 255 x 1 x (2 - 1).
  EXPECT_EQ(layers[4].draw.vertices[0].diffuse, 0xFF336699u);
  // The second layer's offsets are those of step -1: (3 x 0.13, 3 x 0.3).
  EXPECT_FLOAT_EQ(layers[4].draw.vertices[0].u, 3 * 0.13f);
  EXPECT_FLOAT_EQ(layers[4].draw.vertices[0].v, 3 * 0.3f);
  EXPECT_FLOAT_EQ(layers[3].draw.vertices[6].u, 0.25f);
  EXPECT_FLOAT_EQ(layers[3].draw.vertices[6].v, 0.25f);
  // Foam on the coast tile: ground 30, depth 10 (a = trunc(255 x 10 / 35) = 72), the water 10
  // above the ground (s = 10 / 35) at the middle of the patch, without waves.
  const DrawnVertex& f = layers[5].draw.vertices[12];
  const float s = 10.0f / 35.0f;
  EXPECT_EQ(f.diffuse, 0x00336699u | (static_cast<uint32_t>(72.0f * (1.0f - (2 * s - 1) * (2 * s - 1))) << 24));
  EXPECT_FLOAT_EQ(f.u, s);
  EXPECT_FLOAT_EQ(f.v, 0.0f);
}

TEST_F(WaterTest, EverySeaTileOfALongViewIsDrawn) {
  grid_->water_tiles.clear();
  grid_->sea_tiles.clear();
  for (uint32_t i = 0; i < 1500; ++i) grid_->sea_tiles.push_back(MakeWaterTileWord(kCol + 10 + i % 40, kCol + i / 40, 0, 40));
  EXPECT_EQ(DrawWater(0).size(), 1500u);
}

TEST_F(WaterTest, EmptyListsDrawNothingButLeaveTheStatesAsAfterWater) {
  grid_->water_tiles.clear();
  grid_->sea_tiles.clear();
  EXPECT_TRUE(DrawWater(2).empty());
  EXPECT_EQ(DeviceRenderState(gfx::kRsZWriteEnable), 0u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsFogEnable), 0u);
  EXPECT_EQ(DeviceStageState(1, gfx::kTssColorOp), gfx::kTopDisable);
  EXPECT_EQ(DeviceStageState(1, gfx::kTssAlphaArg2), gfx::kTaDiffuse);
}

}  // namespace
}  // namespace kvz::test
