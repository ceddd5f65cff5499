// Trees drawn from their template's shape: the segment limits, the order of the fins and crown
// pieces from the far side, sizes and tints chosen by the id (also the neutral player's ids,
// whose top bit is set), snow, night, fog and the sway in the wind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/renderer_fixture.h"
#include "render/world_services.h"
#include "support/fake_game_clock.h"
#include "support/flat_grid.h"
#include "support/level_ground.h"

namespace kvz::test {
namespace {

constexpr size_t kStride = 28;  // position, diffuse, specular, one texture pair
constexpr uint32_t kNoFade = 0xFFu << 3;

struct TreeVertex {
  Vector3 p;
  uint32_t diffuse, specular;
  float u, v;
};

struct TreeBatch {
  std::vector<TreeVertex> vertices;
  std::vector<uint16_t> indices;
};

class TreeTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(320, 240);
    ASSERT_TRUE(grid_.CreateRings());
    SetRunningGrid(&grid_);
    SetRunningGround(&ground_);
    ResetEnvironmentLight();
    GetEnvironmentLight().sunIntensity = 1.0f;
    clock_ = std::make_unique<FakeGameClock>();
    oak_ = EntityWorld::Template("oak", "BaseTree", kCategoryObject);
    oak_->treeBase0 = 10.0f;                       // trunk height
    const float base[5] = {4.0f, 6.0f, 30.0f, 12.0f, 5.0f};  // widths, apex, crown base, segments
    std::copy(std::begin(base), std::end(base), oak_->treeBase);
    for (int i = 0; i < kTreeFactorCount; ++i) {
      oak_->treeFactorsA[i] = 1.0f + 0.01f * static_cast<float>(i);
      oak_->treeFactorsB[i] = 1.0f - 0.01f * static_cast<float>(i);
    }
    oak_->tints[0] = 0x102030u;
    oak_->tints[1] = 0x405060u;
    oak_->tints[2] = 0x708090u;
    oak_->tintCount = 3;
    oak_->treeTextures[0] = 7;
    oak_->treeTextures[1] = 8;
  }
  void TearDown() override {
    clock_.reset();
    SetRunningGrid(nullptr);
    SetRunningGround(nullptr);
    grid_.DestroyRings();
    ResetEnvironmentLight();
    RendererTest::TearDown();
  }

  // Draws a tree of the template with an id, seen from the direction (x, z), and reads the batch
  // back; an empty batch when nothing was drawn.
  TreeBatch Draw(EntityID id, float viewX = 1.0f, float viewZ = 0.0f, uint32_t fog = kNoFade, int facing = 0) {
    BaseTree tree;
    tree.unitTemplate = oak_;
    tree.state->entityId = id;
    tree.state->facing = facing;
    ClearLog();
    tree.DrawTree(TreeDrawContext{Vector3(viewX, 0.0f, viewZ), fog});
    TreeBatch out;
    const auto draws = Log().Find("DrawIndexedPrimitiveVB");
    if (draws.empty()) return out;
    EXPECT_EQ(draws.size(), 1u);
    const gfx::Call& c = *draws[0];
    EXPECT_EQ(c.args[0], gfx::kPtTriangleList);
    for (size_t at = 0; at + kStride <= c.data.size(); at += kStride) {
      out.vertices.push_back({{ReadAt<float>(c.data, at), ReadAt<float>(c.data, at + 4), ReadAt<float>(c.data, at + 8)},
                              ReadAt<uint32_t>(c.data, at + 12),
                              ReadAt<uint32_t>(c.data, at + 16),
                              ReadAt<float>(c.data, at + 20),
                              ReadAt<float>(c.data, at + 24)});
    }
    out.indices = c.indices;
    return out;
  }

  EntityWorld world_;
  FlatGrid grid_;
  LevelGround ground_{kFlatWorldHeight};
  std::unique_ptr<FakeGameClock> clock_;
  UnitTemplate* oak_ = nullptr;
};

TEST_F(TreeTest, OnlyThreeToSixteenSegmentsDraw) {
  const struct {
    float segments;
    size_t vertices;
  } cases[] = {{2.0f, 0}, {17.0f, 0}, {0.0f, 0}, {-3.0f, 0}, {3.0f, 12}, {16.0f, 51}, {16.9f, 51}};
  for (const auto& c : cases) {
    oak_->treeBase[4] = c.segments;
    EXPECT_EQ(Draw(0x00000001u).vertices.size(), c.vertices) << c.segments;
  }
}

TEST_F(TreeTest, WithThreeSegmentsEveryHalfStepIsDrawnOnceBeforeTheCrownRepeats) {
  oak_->treeBase[4] = 3.0f;
  // Vertices: fins at the ground 0..2, at the trunk top 3..5, crown base 6..8; then the trunk top
  // 9, the root 10 and the apex 11.
  struct Case {
    float viewX, viewZ;
    int facing;
    std::vector<uint16_t> indices;
  };
  const Case cases[] = {
      // Seen along +x: L = 3; then 4, 2, 5, 1, 0 and the crown pieces 5 and 1 again.
      {1.0f, 0.0f, 0, {7, 8, 11, 9, 10, 2, 5, 9, 2, 9, 10, 1, 4, 9, 1, 8, 6, 11, 6, 7, 11, 9, 10, 0, 3, 9, 0, 8, 6, 11, 6, 7, 11}},
      // Seen along -x: L = 0; then 1, 5, 2, 4, 3 and the crown piece 3 again.
      {-1.0f, 0.0f, 0, {9, 10, 0, 3, 9, 0, 6, 7, 11, 8, 6, 11, 9, 10, 1, 4, 9, 1, 9, 10, 2, 5, 9, 2, 7, 8, 11, 7, 8, 11}},
      // A tree turned by four facings sees the eye from the other side.
      {1.0f, 0.0f, 4, {9, 10, 0, 3, 9, 0, 6, 7, 11, 8, 6, 11, 9, 10, 1, 4, 9, 1, 9, 10, 2, 5, 9, 2, 7, 8, 11, 7, 8, 11}},
  };
  for (const Case& c : cases) {
    const TreeBatch b = Draw(0x00000001u, c.viewX, c.viewZ, kNoFade, c.facing);
    ASSERT_EQ(b.vertices.size(), 12u);
    EXPECT_EQ(b.indices, c.indices) << c.viewX << " " << c.facing;
  }
}

TEST_F(TreeTest, TheIdChoosesSizesAndTint) {
  oak_->treeBase[4] = 4.0f;
  // Id 0xA0000007 of the neutral player: factor A 5 (1.05), factor B 1 (0.99), tint 1.
  const TreeBatch neutral = Draw(0xA0000007u);
  ASSERT_EQ(neutral.vertices.size(), 15u);
  const TreeVertex& trunkTop = neutral.vertices[12];
  EXPECT_FLOAT_EQ(trunkTop.p.y, 1.05f * 10.0f);
  EXPECT_FLOAT_EQ(neutral.vertices[14].p.y, 1.05f * 30.0f);            // apex
  EXPECT_FLOAT_EQ(neutral.vertices[8].p.y, 1.05f * 12.0f);             // crown base
  EXPECT_NEAR(neutral.vertices[0].p.x, 0.99f * 4.0f * 0.5f, 1e-5f);   // the first fin along +x
  EXPECT_NEAR(neutral.vertices[1].p.z, 0.99f * 6.0f * 0.5f, 1e-5f);   // the second along +z
  EXPECT_EQ(trunkTop.diffuse, 0xFF405060u);
  // Ids 16 apart share their sizes (the tint comes round every 3).
  const TreeBatch twin = Draw(0xA0000017u);
  for (size_t i = 0; i < twin.vertices.size(); ++i) {
    EXPECT_FLOAT_EQ(twin.vertices[i].p.x, neutral.vertices[i].p.x) << i;
    EXPECT_FLOAT_EQ(twin.vertices[i].p.y, neutral.vertices[i].p.y) << i;
  }
  EXPECT_NE(Draw(0xA0000008u).vertices[12].p.y, trunkTop.p.y);
  EXPECT_EQ(Draw(0xA0000008u).vertices[0].diffuse, 0xFF102030u);
}

TEST_F(TreeTest, SnowNightAndFog) {
  oak_->treeBase[4] = 3.0f;
  struct Case {
    bool snow;
    float sun;
    uint32_t fog;
    int texture;
    uint32_t diffuse, specular;
  };
  // Id 1 takes tint 2 (11 mod 3).
  const Case cases[] = {
      {false, 1.0f, kNoFade, 7, 0xFF708090u, 0xFF000000u},
      {true, 1.0f, kNoFade, 8, 0xFFAAAAFFu, 0xFF000000u},      // snow: one colour for every tree
      {false, 0.0f, kNoFade, 7, 0xFF000000u, 0xFF000000u},     // night: black
      {false, 0.5f, kNoFade, 7, 0xFF384048u, 0xFF000000u},     // half: (0x70 x 0.5 + 0.5) = 0x38 ...
      {false, 1.0f, 100u << 3 | 7u | 255u << 11, 7, 0xFF708090u, 0x64000000u},  // the record's fade
  };
  for (const Case& c : cases) {
    grid_.set_snow_flag(c.snow);
    GetEnvironmentLight().sunIntensity = c.sun;
    const TreeBatch b = Draw(0x00000001u, 1.0f, 0.0f, c.fog);
    ASSERT_FALSE(b.vertices.empty());
    EXPECT_EQ(Cr().boundTexture[0], c.texture);
    for (const TreeVertex& v : b.vertices) {
      EXPECT_EQ(v.diffuse, c.diffuse) << c.snow << " " << c.sun;
      EXPECT_EQ(v.specular, c.specular);
    }
  }
}

TEST_F(TreeTest, TreesSwayOnlyInTheWind) {
  oak_->treeBase[4] = 5.0f;
  oak_->windSway = 2.0f;
  auto ground = [&](float t) {
    clock_->SetGameTime(t);
    return Draw(0x00000005u).vertices[0].p;
  };
  GetGameState().windStrength = 0.0f;
  const Vector3 still = ground(1.0f);
  EXPECT_FLOAT_EQ(ground(2.5f).x, still.x);
  EXPECT_NEAR(still.x, 0.97f * 4.0f * 0.5f, 1e-5f);  // factor B (5 x 7) mod 16 = 3
  GetGameState().windStrength = 5.0f;
  const Vector3 a = ground(1.0f), b = ground(1.4f);
  EXPECT_NE(a.x, b.x);
  // Sway at most p8 x wind x 0.1 = 1 unit at the ground.
  EXPECT_LE(std::fabs(a.x - still.x), 1.0f + 1e-5f);
  EXPECT_LE(std::fabs(b.z), 1.0f + 1e-5f);
}

}  // namespace
}  // namespace kvz::test
