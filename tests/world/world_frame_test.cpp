// The mission frame's world drawing through the program's renderer: terrain first, then the
// visible entities' models, then the water; and the terrain line of the tube route.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datakit/world_data.h"
#include "entities/entity_state.h"
#include "render/env_light.h"
#include "render/game_renderer.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

// An entity that notes when it is drawn.
class DrawProbe : public Entity {
 public:
  explicit DrawProbe(std::function<void()> onDraw) : onDraw_(std::move(onDraw)) {}
  void Draw() override { onDraw_(); }

 private:
  std::function<void()> onDraw_;
};

class WorldFrameTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoWorldTextures()));
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder b = Land(50);
    b.Water(4, 4, 60, 2);
    Cluster("maps\\isle0", 20, 20, b);
    Build();
    Cr().frameOk = true;
    GetGameState().Player(0)->teamMask = 1;
  }
  GameRenderer renderer_;
};

TEST_F(WorldFrameTest, TheTerrainThenTheModelsThenTheWater) {
  const float centre = ClusterWorld(20) + 256.0f;
  std::vector<size_t> drawnAt;
  DrawProbe probe([&] { drawnAt.push_back(Log().calls().size()); });
  probe.state->floatPosition[0] = centre;
  probe.state->floatPosition[1] = 60.0f;
  probe.state->floatPosition[2] = centre;
  probe.state->seenMask = 1;
  ASSERT_EQ(grid_->set_entity_mode(&probe, 1), 0);  // a free entity, as aircraft are

  Look({centre, 600.0f, centre - 200.0f}, {centre, 40.0f, centre}, 2048);
  grid_->collect_visible();
  ASSERT_FALSE(grid_->water_tiles.empty());
  ClearLog();
  renderer_.DrawGameFrame();

  ASSERT_EQ(drawnAt.size(), 1u);
  // The terrain streams through buffer rings; the water (like the sky before the terrain) is
  // drawn from memory: its first draw is the first such draw after the terrain's last.
  size_t lastTerrain = 0, firstWater = 0;
  const std::vector<Drawn> draws = Draws();
  for (const Drawn& d : draws) {
    if (Log().calls()[d.callIndex].method == "DrawIndexedPrimitiveVB") lastTerrain = d.callIndex;
  }
  for (const Drawn& d : draws) {
    if (Log().calls()[d.callIndex].method == "DrawIndexedPrimitive" && d.callIndex > lastTerrain && firstWater == 0) {
      firstWater = d.callIndex;
    }
  }
  EXPECT_GT(lastTerrain, 0u);
  EXPECT_LT(lastTerrain, drawnAt[0]);
  EXPECT_LT(drawnAt[0], firstWater);
  EXPECT_EQ(Log().Count("EndScene"), 1u);
  // The frame's fog colour is the light's.
  EXPECT_EQ(DeviceRenderState(gfx::kRsFogColor), GetEnvironmentLight().farColourPacked);
  grid_->set_entity_mode(&probe, 2);
}

TEST_F(WorldFrameTest, ATerrainLineFollowsTheGroundUnlessItIsTooLong) {
  const float x = ClusterWorld(20) + 100.0f, z = ClusterWorld(20) + 100.0f;
  Look({x, 300.0f, z - 100.0f}, {x, 50.0f, z}, 2048);
  ClearLog();
  renderer_.DrawTerrainLine(x, z, x + 10.0f, z, 0x0000FF00u, 0xFF0000FFu);
  const std::vector<Drawn> draws = Draws();
  ASSERT_FALSE(draws.empty());
  // Eleven steps: twelve points from the start to the end, 0.25 above the ground at 50.
  const Drawn& line = draws[0];
  ASSERT_EQ(line.vertices.size(), 12u);
  EXPECT_FLOAT_EQ(line.vertices.front().p.x, x);
  EXPECT_FLOAT_EQ(line.vertices.back().p.x, x + 10.0f);
  for (const DrawnVertex& v : line.vertices) EXPECT_FLOAT_EQ(v.p.y, 50.25f);
  // A colour without alpha is drawn faintly (0x40); the colour runs to the end's.
  EXPECT_EQ(line.vertices.front().diffuse, 0x4000FF00u);
  EXPECT_EQ(line.vertices.back().diffuse, 0xFF0000FFu);
  EXPECT_EQ(DeviceRenderState(gfx::kRsAlphaBlendEnable), 0u);

  ClearLog();
  renderer_.DrawTerrainLine(x, z, x + 1500.0f, z, 0xFF00FF00u, 0xFF00FF00u);
  EXPECT_TRUE(Draws().empty());
  renderer_.DrawTerrainLine(x, z, x + 1499.0f, z, 0xFF00FF00u, 0xFF00FF00u);
  EXPECT_FALSE(Draws().empty());
}

}  // namespace
}  // namespace kvz::test
