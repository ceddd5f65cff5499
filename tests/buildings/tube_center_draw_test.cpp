// The tube piece's arms: one six-sided prism per connected direction, half a cell long, 16 units
// above the ground, lit by the sun through a colour cache that lasts until the connections change
// or the idle event clears it; nothing in the frame's second entity pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "buildings/b_tube_center.h"
#include "entities/entity_world.h"
#include "render/env_light.h"
#include "render/mesh_instance.h"
#include "render/renderer_fixture.h"
#include "render/world_services.h"
#include "support/fake_game_clock.h"
#include "support/flat_grid.h"
#include "support/level_ground.h"

namespace kvz::test {
namespace {

constexpr size_t kStride = 28;  // position, diffuse, specular, one texture pair

struct ArmVertex {
  Vector3 p;
  uint32_t diffuse;
  float u, v;
};

struct ArmBatch {
  std::vector<ArmVertex> vertices;
  std::vector<uint16_t> indices;
};

class TubeArmTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(320, 240);
    ASSERT_TRUE(grid_.CreateRings());
    SetRunningGrid(&grid_);
    SetRunningGround(&ground_);
    ResetEnvironmentLight();
    GetEnvironmentLight().sunIntensity = 1.0f;
    GetEnvironmentLight().sunDirection = Vector3(0.0f, 1.0f, 0.0f);
    clock_ = std::make_unique<FakeGameClock>();
  }
  void TearDown() override {
    clock_.reset();
    SetRunningGrid(nullptr);
    SetRunningGround(nullptr);
    grid_.DestroyRings();
    ResetEnvironmentLight();
    MeshDrawing().MeshSecondPass = 0;
    RendererTest::TearDown();
  }

  // Draws the piece and reads its arms' batch back; empty when no arm was drawn.
  ArmBatch Draw(BTubeCenter& piece) {
    ClearLog();
    piece.Draw();
    ArmBatch out;
    const auto draws = Log().Find("DrawIndexedPrimitiveVB");
    if (draws.empty()) return out;
    EXPECT_EQ(draws.size(), 1u);
    const gfx::Call& c = *draws[0];
    EXPECT_EQ(c.args[0], gfx::kPtTriangleList);
    for (size_t at = 0; at + kStride <= c.data.size(); at += kStride) {
      out.vertices.push_back({{ReadAt<float>(c.data, at), ReadAt<float>(c.data, at + 4), ReadAt<float>(c.data, at + 8)},
                              ReadAt<uint32_t>(c.data, at + 12),
                              ReadAt<float>(c.data, at + 20),
                              ReadAt<float>(c.data, at + 24)});
    }
    out.indices = c.indices;
    return out;
  }
  static void Place(BTubeCenter& piece, int32_t x, int32_t z) {
    piece.state->position[0] = x;
    piece.state->position[2] = z;
    piece.state->floatPosition[0] = static_cast<float>(x);
    piece.state->floatPosition[2] = static_cast<float>(z);
  }

  EntityWorld world_;
  FlatGrid grid_;
  LevelGround ground_{kFlatWorldHeight};
  std::unique_ptr<FakeGameClock> clock_;
};

TEST_F(TubeArmTest, AStraightPieceDrawsTwoPrismsAndNoCentre) {
  BTubeCenter piece;
  Place(piece, 100, 200);
  piece.SetConnections(17);  // +x and -x
  const ArmBatch b = Draw(piece);
  ASSERT_EQ(b.vertices.size(), 24u);
  ASSERT_EQ(b.indices.size(), 2u * 12u * 3u);
  EXPECT_EQ(piece.state->model, nullptr);
  EXPECT_FALSE(piece.IsSelectable());
  const float ground = piece.state->floatPosition[1];
  // The +x arm first: its start at the piece, its end 8 units east, the axis 16 above the ground;
  // the section's top point (0, 2) is 18 above it, at u 0 and 1.
  EXPECT_FLOAT_EQ(b.vertices[0].p.x, 100.0f);
  EXPECT_FLOAT_EQ(b.vertices[1].p.x, 108.0f);
  EXPECT_FLOAT_EQ(b.vertices[0].p.y, ground + 18.0f);
  EXPECT_FLOAT_EQ(b.vertices[0].p.z, 200.0f);
  EXPECT_FLOAT_EQ(b.vertices[0].u, 0.0f);
  EXPECT_FLOAT_EQ(b.vertices[1].u, 1.0f);
  // The second section point (2, 0.8) lies 2 units along the side vector (0, 1) of +x.
  EXPECT_FLOAT_EQ(b.vertices[2].p.z, 202.0f);
  EXPECT_FLOAT_EQ(b.vertices[2].v, 1.0f / 3.0f);
  // Then the -x arm, its side vector (0, -1).
  EXPECT_FLOAT_EQ(b.vertices[13].p.x, 92.0f);
  EXPECT_FLOAT_EQ(b.vertices[14].p.z, 198.0f);
  for (uint16_t i : b.indices) EXPECT_LT(i, 24u);
}

TEST_F(TubeArmTest, TheSunLightsTheTopAndTheCacheHoldsUntilCleared) {
  BTubeCenter piece;
  Place(piece, 0, 0);
  piece.SetConnections(3);  // +x and +x-y: a bend shows the centre
  EXPECT_TRUE(piece.IsSelectable());
  ArmBatch b = Draw(piece);
  ASSERT_EQ(b.vertices.size(), 24u);
  EXPECT_TRUE(piece.ColourCacheValid());
  // With the sun overhead the top point is lit fully, the bottom one keeps the base colour.
  EXPECT_EQ(b.vertices[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(b.vertices[6].diffuse, 0xFF606080u);
  const uint32_t top = b.vertices[0].diffuse;
  // A sun below the horizon changes nothing while the cache holds.
  GetEnvironmentLight().sunDirection = Vector3(0.0f, -1.0f, 0.0f);
  b = Draw(piece);
  EXPECT_EQ(b.vertices[0].diffuse, top);
  piece.OnIdleEvent();
  b = Draw(piece);
  EXPECT_EQ(b.vertices[0].diffuse, 0xFF606080u);
  EXPECT_EQ(b.vertices[6].diffuse, 0xFFFFFFFFu);
}

TEST_F(TubeArmTest, NothingIsDrawnInTheSecondPassOrWithoutArms) {
  BTubeCenter piece;
  Place(piece, 0, 0);
  piece.SetConnections(17);
  MeshDrawing().MeshSecondPass = 1;
  EXPECT_TRUE(Draw(piece).vertices.empty());
  MeshDrawing().MeshSecondPass = 0;
  piece.SetConnections(0);
  EXPECT_TRUE(Draw(piece).vertices.empty());
}

}  // namespace
}  // namespace kvz::test
