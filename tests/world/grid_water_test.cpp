// The water pass on the recording back end: the layers of each water quality, each drawn over all
// its tiles at once, frozen inland water under snow, shallow water, the patch of each tile in
// each layer, the sea kept from frame to frame and raised by the wave states, foam, and a sea
// larger than any fixed list.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datakit/world_data.h"
#include "entities/wave_heights.h"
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

  // The water draws of one pass, with the states each was drawn with.
  struct Layer {
    Drawn draw;
    int texture = -1;
    uint32_t blend = 0;   // ALPHABLENDENABLE at the draw
    uint32_t colour = 0;  // of the patch vertex 7: its diffuse, or the texture factor the stage takes
    bool buffered = false;  // drawn from a vertex buffer
    size_t patches() const { return draw.vertices.size() / 25; }
    // Vertex n of patch k.
    const DrawnVertex& At(size_t k, size_t n) const { return draw.vertices[25 * k + n]; }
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
      l.buffered = Log().calls()[d.callIndex].method == "DrawIndexedPrimitiveVB";
      const bool factor = StageStateAt(d.callIndex, 0, gfx::kTssColorArg2) == gfx::kTaTFactor;
      l.colour = factor ? StateAt(d.callIndex, gfx::kRsTextureFactor) : d.vertices.at(7).diffuse;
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
  uint32_t StageStateAt(size_t before, uint32_t stage, uint32_t state) {
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = before; i-- > 0;) {
      if (calls[i].method == "SetTextureStageState" && calls[i].args[0] == stage && calls[i].args[1] == state) {
        return static_cast<uint32_t>(calls[i].args[2]);
      }
    }
    return DeviceStageState(stage, state);
  }
  float FloatStateAt(size_t before, uint32_t state) { return std::bit_cast<float>(StateAt(before, state)); }
  // The texture coordinates' offset of a stage at a call: the translation of the stage's texture
  // transform last sent, none while the transform is off.
  std::pair<float, float> OffsetAt(size_t before, uint32_t stage = 0) {
    if (StageStateAt(before, stage, gfx::kTssTextureTransformFlags) == gfx::kTtffDisable) return {0.0f, 0.0f};
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = before; i-- > 0;) {
      const gfx::Call& c = calls[i];
      if (c.method == "SetTransform" && c.args[0] == gfx::kTransformTexture0 + stage && c.floats.size() == 16) {
        return {c.floats[8], c.floats[9]};
      }
    }
    return {0.0f, 0.0f};
  }
  static std::vector<int> Textures(const std::vector<Layer>& layers) {
    std::vector<int> out;
    for (const Layer& l : layers) out.push_back(l.texture);
    return out;
  }
  static std::vector<size_t> Patches(const std::vector<Layer>& layers) {
    std::vector<size_t> out;
    for (const Layer& l : layers) out.push_back(l.patches());
    return out;
  }
};

TEST_F(WaterTest, EachQualityAddsItsLayersEachOverAllItsTiles) {
  const int ocean = grid_->water_textures[0], lake = grid_->water_textures[2], shallow = grid_->water_textures[3];
  const int env = grid_->sea_env_texture, foam = grid_->sea_border_texture;
  ASSERT_GE(foam, 0);
  // Quality 0: the base layers only, the inland ones by texture, the sea's two tiles in one draw.
  std::vector<Layer> layers = DrawWater(0);
  EXPECT_EQ(Textures(layers), (std::vector<int>{lake, shallow, ocean}));
  EXPECT_EQ(Patches(layers), (std::vector<size_t>{1, 1, 2}));
  // Quality 1: foam (never on shallow water, nor on the generated sea) and the animated sea,
  // whose two layers are one draw of two stages.
  layers = DrawWater(1);
  EXPECT_EQ(Textures(layers), (std::vector<int>{lake, shallow, foam, ocean, foam}));
  EXPECT_EQ(Patches(layers), (std::vector<size_t>{1, 1, 1, 2, 1}));
  // Quality 2: the sky's reflection on both inland tiles.
  layers = DrawWater(2);
  EXPECT_EQ(Textures(layers), (std::vector<int>{lake, shallow, env, foam, ocean, foam}));
  EXPECT_EQ(Patches(layers), (std::vector<size_t>{1, 1, 2, 1, 2, 1}));
  // At night there is nothing to reflect.
  GetEnvironmentLight().sunIntensity = 0.0f;
  EXPECT_EQ(Textures(DrawWater(2)), (std::vector<int>{lake, shallow, foam, ocean, foam}));

  // Every patch is 25 vertices and 32 triangles, and every layer of a tile lies on the same
  // vertices with the same fog (by day again, with the reflection).
  GetEnvironmentLight().sunIntensity = 1.0f;
  layers = DrawWater(2);
  for (const Layer& l : layers) {
    EXPECT_EQ(l.draw.vertices.size() % 25, 0u);
    EXPECT_EQ(l.draw.indices.size(), 96 * l.patches());
  }
  EXPECT_EQ(std::vector<uint16_t>(layers[0].draw.indices.begin(), layers[0].draw.indices.begin() + 6),
            (std::vector<uint16_t>{0, 1, 6, 0, 6, 5}));
  // The second patch of a draw is numbered from its own first vertex.
  EXPECT_EQ(std::vector<uint16_t>(layers[2].draw.indices.begin() + 96, layers[2].draw.indices.begin() + 102),
            (std::vector<uint16_t>{25, 26, 31, 25, 31, 30}));
  for (int n = 0; n < 25; ++n) {
    // The lake's base, reflection and foam; the shallow tile's base and reflection.
    EXPECT_EQ(layers[2].At(0, n).p.x, layers[0].At(0, n).p.x);
    EXPECT_EQ(layers[2].At(0, n).specular, layers[0].At(0, n).specular);
    EXPECT_EQ(layers[3].At(0, n).p.z, layers[0].At(0, n).p.z);
    EXPECT_EQ(layers[3].At(0, n).specular, layers[0].At(0, n).specular);
    EXPECT_EQ(layers[2].At(1, n).p.x, layers[1].At(0, n).p.x);
    EXPECT_EQ(layers[2].At(1, n).specular, layers[1].At(0, n).specular);
    // The sea's foam lies on the coast tile's patch, the first of the sea.
    EXPECT_EQ(layers[5].At(0, n).p.x, layers[4].At(0, n).p.x);
    EXPECT_EQ(layers[5].At(0, n).p.y, layers[4].At(0, n).p.y);
    EXPECT_EQ(layers[5].At(0, n).specular, layers[4].At(0, n).specular);
  }
  // The lake lies flat at its level, its corner at the tile's.
  EXPECT_FLOAT_EQ(layers[0].At(0, 0).p.y, 60.0f);
  EXPECT_FLOAT_EQ(layers[0].At(0, 0).p.x, GridWorld((kCol + 4) * 8));
  EXPECT_FLOAT_EQ(layers[0].At(0, 24).p.z, GridWorld((kCol + 4) * 8) + 64.0f);
  // Its colour is the light's fog colour, the lake at 0x60, the shallow tile at 0x80.
  EXPECT_EQ(layers[0].colour, 0x60336699u);
  EXPECT_EQ(layers[1].colour, 0x80336699u);
  // The reflection's alpha is 96 by full day.
  EXPECT_EQ(layers[2].colour >> 24, 96u);
  // The sea's corner and its base texture coordinates.
  EXPECT_FLOAT_EQ(layers[4].At(1, 0).p.x, GridWorld((kCol + 9) * 8));
  EXPECT_FLOAT_EQ(layers[4].At(1, 0).p.z, GridWorld((kCol + 3) * 8));
  EXPECT_FLOAT_EQ(layers[4].At(1, 6).u, 0.25f);
  EXPECT_FLOAT_EQ(layers[4].At(1, 6).v, 0.25f);
}

TEST_F(WaterTest, SnowFreezesInlandWaterAndLeavesTheSea) {
  const std::vector<Layer> before = DrawWater(2);
  grid_->set_snow_textures(1);
  GetEnvironmentLight().sunIntensity = 0.5f;
  const std::vector<Layer> layers = DrawWater(2);
  const int frozen = grid_->water_textures[4], ocean = grid_->water_textures[0], foam = grid_->sea_border_texture;
  EXPECT_EQ(Textures(layers), (std::vector<int>{frozen, ocean, foam}));
  // Both inland tiles opaque grey, 128 + trunc(127 x 0.5), blending off.
  EXPECT_EQ(layers[0].patches(), 2u);
  EXPECT_EQ(layers[0].blend, 0u);
  EXPECT_EQ(layers[0].At(0, 3).diffuse, 0xFFBFBFBFu);
  EXPECT_EQ(layers[0].At(1, 3).diffuse, 0xFFBFBFBFu);
  // The sea is drawn as without snow.
  for (size_t i = 1; i < layers.size(); ++i) {
    EXPECT_EQ(layers[i].texture, before[i + 3].texture);
    EXPECT_EQ(layers[i].blend, before[i + 3].blend);
    EXPECT_EQ(layers[i].draw.vertices.size(), before[i + 3].draw.vertices.size());
    EXPECT_EQ(layers[i].At(0, 12).p.y, before[i + 3].At(0, 12).p.y);
  }
}

TEST_F(WaterTest, TheSeaBaseIsOpaqueAndItsSecondLayerFades) {
  // Game time 0: no time-of-day offset and a clock that stands still.
  GetFrameState().SetTimeOfDayFromLight(false);
  FakeGameClock clock;
  ASSERT_EQ(GetFrameState().GameTime(), 0.0f);
  const std::vector<Layer> layers = DrawWater(1);
  ASSERT_EQ(layers.size(), 5u);
  // The opaque base and the faded second layer over it, both from the kept buffer in one draw
  // without blending: stage 0 takes the second layer's ripples and its fade alpha (the texture
  // factor's), stage 1 lays them over the base's by that alpha, stage 2 colours the mix.
  const size_t at = layers[3].draw.callIndex;
  EXPECT_TRUE(layers[3].buffered);
  EXPECT_EQ(layers[3].blend, 0u);
  // At game time 0: step 0, fraction 0: full fade-out alpha 255 x 1 x (2 - 1).
  EXPECT_EQ(layers[3].colour, 0xFF336699u);
  EXPECT_EQ(BoundAt(at, 1), grid_->water_textures[0]);
  EXPECT_EQ(StageStateAt(at, 0, gfx::kTssColorOp), gfx::kTopSelectArg1);
  EXPECT_EQ(StageStateAt(at, 0, gfx::kTssAlphaOp), gfx::kTopModulate);
  EXPECT_EQ(StageStateAt(at, 0, gfx::kTssAlphaArg2), gfx::kTaTFactor);
  EXPECT_EQ(StageStateAt(at, 1, gfx::kTssColorOp), gfx::kTopBlendCurrentAlpha);
  EXPECT_EQ(StageStateAt(at, 1, gfx::kTssColorArg1), gfx::kTaCurrent);
  EXPECT_EQ(StageStateAt(at, 1, gfx::kTssColorArg2), gfx::kTaTexture);
  EXPECT_EQ(StageStateAt(at, 1, gfx::kTssTexCoordIndex), 0u);
  EXPECT_EQ(StageStateAt(at, 2, gfx::kTssColorOp), gfx::kTopModulate);
  EXPECT_EQ(StageStateAt(at, 2, gfx::kTssColorArg2), gfx::kTaTFactor);
  // The base at the offsets of step 0, the second layer at those of step -1: (3 x 0.13, 3 x 0.3),
  // added to the base coordinates by the stages' texture transforms.
  EXPECT_EQ(OffsetAt(at, 1), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(OffsetAt(at, 0), std::make_pair(3 * 0.13f, 3 * 0.3f));
  EXPECT_FLOAT_EQ(layers[3].At(0, 6).u, 0.25f);
  EXPECT_FLOAT_EQ(layers[3].At(0, 6).v, 0.25f);
  // Foam on the coast tile: ground 30, depth 10 (a = trunc(255 x 10 / 35) = 72), the water 10
  // above the ground (s = 10 / 35) at the middle of the patch, without waves.
  const DrawnVertex& f = layers[4].At(0, 12);
  const float s = 10.0f / 35.0f;
  EXPECT_EQ(f.diffuse, 0x00336699u | (static_cast<uint32_t>(72.0f * (1.0f - (2 * s - 1) * (2 * s - 1))) << 24));
  EXPECT_FLOAT_EQ(f.u, s);
  EXPECT_FLOAT_EQ(f.v, 0.0f);
  // Afterwards the stage takes its colour from the vertices again, without a texture transform,
  // and the stages after it are off.
  EXPECT_EQ(DeviceStageState(1, gfx::kTssColorOp), gfx::kTopDisable);
  EXPECT_EQ(DeviceStageState(2, gfx::kTssColorOp), gfx::kTopDisable);
  EXPECT_EQ(DeviceStageState(1, gfx::kTssTextureTransformFlags), gfx::kTtffDisable);
  EXPECT_EQ(DeviceStageState(0, gfx::kTssColorArg2), gfx::kTaDiffuse);
  EXPECT_EQ(DeviceStageState(0, gfx::kTssAlphaArg2), gfx::kTaDiffuse);
  EXPECT_EQ(DeviceStageState(0, gfx::kTssTextureTransformFlags), gfx::kTtffDisable);
}

TEST_F(WaterTest, TheWavesRaiseTheSeaAsItIsDrawnAndMoveItsFoam) {
  GetFrameState().SetTimeOfDayFromLight(false);
  FakeGameClock clock;
  clock.SetGameTime(3.5f);
  const float t = GetFrameState().GameTime();
  WaveParams& w = grid_->wave_params();
  w.amplitude[0] = 6.0f;
  w.amplitude[1] = 3.0f;
  w.spatial[0] = 0.05f;
  w.spatial[1] = 0.11f;
  w.temporal[0] = 1.3f;
  w.temporal[1] = 2.1f;
  const std::vector<Layer> layers = DrawWater(1);
  ASSERT_EQ(layers.size(), 5u);
  // The sea's patches lie at its level: the device raises them by the waves of the states.
  for (size_t i = 3; i < 5; ++i) {
    const size_t at = layers[i].draw.callIndex;
    EXPECT_FLOAT_EQ(layers[i].At(0, 12).p.y, 40.0f);
    EXPECT_EQ(StateAt(at, gfx::kRsWaveEnable), 1u);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWaveAmplitude0), 6.0f);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWaveAmplitude1), 3.0f);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWaveSpatial0), 0.05f);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWaveSpatial1), 0.11f);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWavePhase0), 1.3f * t);
    EXPECT_EQ(FloatStateAt(at, gfx::kRsWavePhase1), 2.1f * t);
  }
  // Inland water lies still, and nothing after the water is moved.
  EXPECT_EQ(StateAt(layers[0].draw.callIndex, gfx::kRsWaveEnable), 0u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsWaveEnable), 0u);
  // The foam measures the water over the ground where the waves have it: at the patch's middle,
  // ground 30 and the water 40 plus the wave there.
  const DrawnVertex& f = layers[4].At(0, 12);
  const float e = 40.0f + WaveHeights(t).At(f.p.x, f.p.z) - 30.0f;
  ASSERT_GT(e, 0.0f);
  ASSERT_LT(e, 35.0f);
  const float s = e / 35.0f;
  EXPECT_EQ(f.diffuse, 0x00336699u | (static_cast<uint32_t>(72.0f * (1.0f - (2 * s - 1) * (2 * s - 1))) << 24));
  EXPECT_FLOAT_EQ(f.u, s + std::fmod(t, 5.0f) * -0.2f);
}

TEST_F(WaterTest, TheSeaIsKeptUntilItsTilesOrItsFogChange) {
  DrawWater(0);
  // The same tiles from the same eye: the kept patches are drawn without being written again.
  ClearLog();
  grid_->render_water();
  auto locks = [this] {
    int n = 0;
    for (const gfx::Call& c : Log().calls()) n += c.method == "LockVB";
    return n;
  };
  EXPECT_EQ(locks(), 0);
  // Another tile comes into view: the patches are written again, three of them now.
  grid_->sea_tiles.push_back(MakeWaterTileWord(kCol + 10, kCol + 3, 0, 40));
  std::vector<Layer> layers = DrawWater(0);
  EXPECT_EQ(locks(), 1);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[2].patches(), 3u);
  // The eye moves: the fog of the patches changes with it.
  const uint32_t fog = layers[2].At(0, 0).specular;
  const float centre = ClusterWorld(20) + 256.0f;
  Look({centre, 1400.0f, centre - 1200.0f}, {centre, 40.0f, centre}, 2048);
  layers = DrawWater(0);
  EXPECT_EQ(locks(), 1);
  EXPECT_LT(layers[2].At(0, 0).specular, fog);
}

TEST_F(WaterTest, TheSeaLeavesOutPatchesNoPixelOfWhichCanShow) {
  grid_->collect_visible();  // the view's planes
  grid_->wave_params().amplitude[0] = 2.0f;
  grid_->wave_params().amplitude[1] = 1.5f;
  grid_->water_tiles.clear();
  // A tile of the generated sea in view, one far behind the eye, and one in view under the isle's
  // ground at 50, above the highest wave.
  grid_->sea_tiles = {MakeWaterTileWord(kCol + 4, kCol - 40, 0, 40), MakeWaterTileWord(kCol + 9, kCol + 3, 0, 40),
                      MakeWaterTileWord(kCol + 4, kCol + 6, 0, 40)};
  std::vector<Layer> layers = DrawWater(1);
  ASSERT_EQ(layers.size(), 1u);  // the sea; no foam on the generated sea
  const float x0 = GridWorld((kCol + 9) * 8), z0 = GridWorld((kCol + 3) * 8);
  ASSERT_FALSE(layers[0].draw.indices.empty());
  for (const uint16_t i : layers[0].draw.indices) {
    const Vector3& p = layers[0].draw.vertices.at(i).p;
    EXPECT_TRUE(p.x >= x0 && p.x <= x0 + 64.0f && p.z >= z0 && p.z <= z0 + 64.0f) << p.x << ", " << p.z;
  }
  // The ground under the third tile sinks to the sea: its patch is drawn again.
  GridTile* tile = grid_->get_tile((kCol + 4) * 8, (kCol + 6) * 8);
  ASSERT_NE(tile, nullptr);
  tile->min_height = 30;
  grid_->note_terrain_changed();
  layers = DrawWater(1);
  ASSERT_GE(layers.size(), 1u);
  EXPECT_EQ(layers[0].draw.vertices.size(), 50u);
}

TEST_F(WaterTest, EverySeaTileOfALongViewIsDrawnWholeAndCoarserAwayFromTheEye) {
  grid_->water_tiles.clear();
  grid_->sea_tiles.clear();
  // Each tile's own patch (the far open sea's merged blocks are tested with their own tests).
  grid_->set_sea_merge(false);
  // 100 x 50 tiles from 600 units beside the eye to 6,000 units away.
  for (uint32_t i = 0; i < 5000; ++i) grid_->sea_tiles.push_back(MakeWaterTileWord(kCol + 10 + i % 100, kCol + i / 100, 0, 40));
  // Patches are numbered in 16 bits: the kept buffers hold at most 2048 tiles each.
  const std::vector<Layer> layers = DrawWater(0);
  ASSERT_EQ(layers.size(), 3u);

  // Each triangle by the tile it lies on (the tile of its middle), with the places of its corners.
  const float x0 = GridWorld((kCol + 10) * 8), z0 = GridWorld(kCol * 8);
  auto tileOf = [&](float x, float z) {
    return static_cast<int>(std::floor((z - z0) / 64.0f)) * 100 + static_cast<int>(std::floor((x - x0) / 64.0f));
  };
  std::vector<double> area(5000, 0.0);
  std::vector<std::set<std::pair<float, float>>> corners(5000);
  std::vector<size_t> tilesPerDraw;
  for (const Layer& l : layers) {
    const std::vector<uint16_t>& idx = l.draw.indices;
    ASSERT_EQ(idx.size() % 3, 0u);
    std::set<int> tiles;
    for (size_t k = 0; k < idx.size(); k += 3) {
      const Vector3& a = l.draw.vertices.at(idx[k]).p;
      const Vector3& b = l.draw.vertices.at(idx[k + 1]).p;
      const Vector3& c = l.draw.vertices.at(idx[k + 2]).p;
      EXPECT_EQ(a.y, 40.0f);
      // Wound as the full patch's triangles (the sea is drawn with culling on).
      const double cross = (double{b.x} - a.x) * (double{c.z} - a.z) - (double{b.z} - a.z) * (double{c.x} - a.x);
      EXPECT_GT(cross, 0.0) << "triangle " << k / 3 << " of draw " << l.draw.callIndex;
      const int tile = tileOf((a.x + b.x + c.x) / 3.0f, (a.z + b.z + c.z) / 3.0f);
      ASSERT_GE(tile, 0);
      ASSERT_LT(tile, 5000);
      tiles.insert(tile);
      area[static_cast<size_t>(tile)] += cross / 2.0;
      for (const Vector3* p : {&a, &b, &c}) corners[static_cast<size_t>(tile)].insert({p->x, p->z});
    }
    tilesPerDraw.push_back(tiles.size());
  }
  EXPECT_EQ(tilesPerDraw, (std::vector<size_t>{2048, 2048, 904}));
  // Every tile is covered whole, once, and nothing beyond it (all the triangles are wound alike).
  for (size_t t = 0; t < 5000; ++t) EXPECT_EQ(area[t], 4096.0) << "tile " << t;

  // The patches near the eye keep their 25 vertices, the far ones have 3 x 3 or 2 x 2; both
  // sides of every border between two tiles meet at the same vertices (no gap opens between
  // patches of two steps when the waves raise them).
  const Vector3 eye = Cr().eye;
  std::map<size_t, size_t> bySize;
  for (size_t t = 0; t < 5000; ++t) {
    const float cx = x0 + 64.0f * static_cast<float>(t % 100) + 32.0f, cz = z0 + 64.0f * static_cast<float>(t / 100) + 32.0f;
    const float d = Vector3::Length(Vector3(cx, 40.0f, cz) - eye);
    if (d < 900.0f) {
      EXPECT_EQ(corners[t].size(), 25u) << "tile " << t;
    }
    if (d > 2150.0f) {
      EXPECT_EQ(corners[t].size(), 4u) << "tile " << t;
    }
    ++bySize[corners[t].size()];
    for (const auto& [x, z] : corners[t]) {
      const bool onX = std::fmod(x - x0, 64.0f) == 0.0f, onZ = std::fmod(z - z0, 64.0f) == 0.0f;
      if (onX == onZ) continue;  // inside the tile, or a corner of four
      // The tile on the other side of the border this vertex lies on.
      const float ox = onX ? (x == cx - 32.0f ? x - 32.0f : x + 32.0f) : cx;
      const float oz = onZ ? (z == cz - 32.0f ? z - 32.0f : z + 32.0f) : cz;
      if (ox < x0 || oz < z0 || ox > x0 + 6400.0f || oz > z0 + 3200.0f) continue;
      EXPECT_EQ(corners[static_cast<size_t>(tileOf(ox, oz))].count({x, z}), 1u) << "tile " << t << " at " << x << ", " << z;
    }
  }
  EXPECT_GT(bySize[25], 0u);
  EXPECT_GT(bySize[4], 1000u);
  EXPECT_GT(bySize[9], 0u);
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
