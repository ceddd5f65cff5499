// Ground decals on the recording back end: the points a rectangle covers, its texture
// coordinates, heights over land and water, turning, and a decal too large for one batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

constexpr uint32_t kDecalFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

class DecalTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    // Land around the world's origin: cluster 128 starts at x = z = 0.
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 128, 128, Land(50));
    Build();
    Look({0.0f, 300.0f, -200.0f}, {0.0f, 50.0f, 0.0f}, 2048);
    ClearLog();
  }
  std::vector<Drawn> DecalDraws() {
    std::vector<Drawn> out;
    for (Drawn& d : Draws()) {
      if (d.fvf == kDecalFvf) out.push_back(std::move(d));
    }
    return out;
  }
};

TEST_F(DecalTest, ARectangleCoversTheCellCornersAroundIt) {
  grid_->draw_ground_decal(8.0f, 8.0f, 20.0f, 20.0f, 0x8000FF00u, false, 0.0f, 0.0f);
  const std::vector<Drawn> draws = DecalDraws();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn& d = draws[0];
  ASSERT_EQ(d.vertices.size(), 16u);
  std::set<float> xs, zs;
  for (const DrawnVertex& v : d.vertices) {
    xs.insert(v.p.x);
    zs.insert(v.p.z);
    EXPECT_EQ(v.diffuse, 0x8000FF00u);
  }
  EXPECT_EQ(xs, (std::set<float>{-16.0f, 0.0f, 16.0f, 32.0f}));
  EXPECT_EQ(zs, (std::set<float>{-16.0f, 0.0f, 16.0f, 32.0f}));
  EXPECT_EQ(d.indices.size(), 9u * 6u);
  // Rows of points from the lowest z, x inner: point 5 is (0, 0), where u = (0 - 8 + 10) / 20
  // and v = 1 - (0 - (8 - 10)) / 20.
  EXPECT_FLOAT_EQ(d.vertices[5].p.x, 0.0f);
  EXPECT_FLOAT_EQ(d.vertices[5].p.z, 0.0f);
  EXPECT_FLOAT_EQ(d.vertices[5].u, 0.1f);
  EXPECT_FLOAT_EQ(d.vertices[5].v, 0.9f);
  // On the land of cluster 128 the decal lies on the ground; west of it (cluster 127, sea
  // without heights) at 0.
  EXPECT_FLOAT_EQ(d.vertices[15].p.y, 50.0f);
  EXPECT_FLOAT_EQ(d.vertices[0].p.y, 0.0f);
  // The cells are split like the ground: land cells (diagonal bit clear) along
  // (p + 1)-(p + n), the sea cell without a cell word along p-(p + n + 1).
  EXPECT_EQ(std::vector<uint16_t>(d.indices.begin(), d.indices.begin() + 6), (std::vector<uint16_t>{0, 1, 5, 0, 5, 4}));
  const size_t land = 6 * (1 * 3 + 1);  // cell row 1, column 1: (16 .. 32) x (0 .. 16)
  EXPECT_EQ(std::vector<uint16_t>(d.indices.begin() + land, d.indices.begin() + land + 6),
            (std::vector<uint16_t>{5, 6, 9, 6, 10, 9}));
  // The caller's states stay; the decal's own are set and the projection put back.
  EXPECT_EQ(DeviceRenderState(gfx::kRsCullMode), gfx::kCullNone);
  EXPECT_EQ(DeviceStageState(0, gfx::kTssAddressU), gfx::kTAddressClamp);
  EXPECT_NEAR(NearAt(d.callIndex), 2.02f, 1e-4f);
  EXPECT_NEAR(-Cr().matrices[kCrSlotProjection].m[3][2] / Cr().matrices[kCrSlotProjection].m[2][2], 2.0f, 1e-4f);
}

TEST_F(DecalTest, HeightsStayAboveTheMinimumAndTheWaves) {
  // Over the open sea far from land, with a minimum below the sea and one above it.
  grid_->draw_ground_decal(-3000.0f, -3000.0f, 16.0f, 16.0f, 0xFFFFFFFFu, true, 0.0f, 10.0f);
  grid_->draw_ground_decal(-3000.0f, -3000.0f, 16.0f, 16.0f, 0xFFFFFFFFu, true, 0.0f, 70.0f);
  grid_->draw_ground_decal(8.0f, 8.0f, 16.0f, 16.0f, 0xFFFFFFFFu, true, 0.0f, 0.0f);
  const std::vector<Drawn> draws = DecalDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_FLOAT_EQ(draws[0].vertices[0].p.y, 40.0f);  // the sea's level, no waves set
  EXPECT_FLOAT_EQ(draws[1].vertices[0].p.y, 70.0f);
  EXPECT_FLOAT_EQ(draws[2].vertices[3].p.y, 50.0f);  // land above the waves
}

TEST_F(DecalTest, ATurnedDecalTurnsItsTexture) {
  // A quarter turn: the point east of the centre takes the texture of the point south of it.
  grid_->draw_ground_decal(256.0f, 256.0f, 32.0f, 32.0f, 0xFFFFFFFFu, false, 1.5707964f, 0.0f);
  const std::vector<Drawn> draws = DecalDraws();
  ASSERT_EQ(draws.size(), 1u);
  for (const DrawnVertex& v : draws[0].vertices) {
    if (v.p.x == 272.0f && v.p.z == 256.0f) {
      // (dx, dz) = (16, 0) becomes (0, -16): u = 16 / 32, v = 1 - 0 / 32.
      EXPECT_NEAR(v.u, 0.5f, 1e-5f);
      EXPECT_NEAR(v.v, 1.0f, 1e-5f);
    }
  }
}

TEST_F(DecalTest, ALargeDecalIsDrawnInBandsOfRows) {
  grid_->draw_ground_decal(0.0f, 0.0f, 8000.0f, 8000.0f, 0xFFFFFFFFu, false, 0.0f, 0.0f);
  const std::vector<Drawn> draws = DecalDraws();
  ASSERT_GT(draws.size(), 1u);
  const size_t n = 8000 / 16 + 1;  // -4000 .. 4000 on the 16 grid
  size_t triangles = 0;
  for (const Drawn& d : draws) {
    ASSERT_FALSE(d.indices.empty());
    EXPECT_LT(*std::max_element(d.indices.begin(), d.indices.end()), d.vertices.size());
    EXPECT_LE(d.vertices.size(), 65536u);
    EXPECT_EQ(d.vertices.size() % n, 0u);
    triangles += d.indices.size() / 3;
  }
  EXPECT_EQ(triangles, 2 * (n - 1) * (n - 1));
}

TEST_F(DecalTest, ADecalWithoutSizeDrawsNothing) {
  grid_->draw_ground_decal(8.0f, 8.0f, 0.0f, 20.0f, 0xFFFFFFFFu, false, 0.0f, 0.0f);
  grid_->draw_ground_decal(8.0f, 8.0f, 20.0f, -1.0f, 0xFFFFFFFFu, false, 0.0f, 0.0f);
  EXPECT_TRUE(DecalDraws().empty());
}

}  // namespace
}  // namespace kvz::test
