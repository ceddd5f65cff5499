// The mission frame's world drawing through the program's renderer: terrain first, then the
// visible entities' models, then the water; and the terrain line of the tube route.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datakit/world_data.h"
#include "entities/entity_state.h"
#include "render/env_light.h"
#include "render/view_lines.h"
#include "ui/screens/game_renderer.h"
#include "world/ground_services.h"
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
    datakit::ClusterBuilder b = Land(50);
    b.Water(4, 4, 60, 2);
    BuildIsle(b);
    Cr().frameOk = true;
    GetGameState().Player(0)->teamMask = 1;
  }
  GameScreens renderer_;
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
  // The terrain streams through the grid's buffer rings; the water's first draw (of its format)
  // is the first after the terrain's last.
  std::vector<uint64_t> rings;
  for (int r = 0; r < 4; ++r) {
    const CrBufferRing* ring = crGetBufferRing(grid_->ring(r));
    ASSERT_NE(ring, nullptr);
    for (const int handle : ring->buffers) rings.push_back(crGetBuffer(handle)->buffer->ObjectId());
  }
  size_t lastTerrain = 0, firstWater = 0;
  const std::vector<Drawn> draws = Draws();
  for (const Drawn& d : draws) {
    const gfx::Call& c = Log().calls()[d.callIndex];
    if (c.method == "DrawIndexedPrimitiveVB" && std::find(rings.begin(), rings.end(), c.args[1]) != rings.end()) {
      lastTerrain = d.callIndex;
    }
  }
  const uint32_t water = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
  for (const Drawn& d : draws) {
    if (d.fvf == water && d.callIndex > lastTerrain && firstWater == 0) firstWater = d.callIndex;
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

// Lines whose heights are looked up once draw, at every Draw, what DrawTerrainLine draws for
// each of them in turn, over rolling ground: the same states, points and colours (one colour
// along a line or a colour running from one end to the other); a line too long is left out. In
// one colour, a line that starts where the one before it ended goes on in that line's strip: the
// same segments in fewer draws.
class TerrainLinesTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    datakit::ClusterBuilder b = Land(50);
    b.Heights([](int x, int y) { return 40 + (x * 7 + y * 13) % 23; });
    BuildIsle(b);
    Cr().frameOk = true;
  }

  // The log's calls, each with its arguments and the bytes it passed (the vertices).
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const gfx::Call& call : Log().calls()) {
      std::string bytes;
      for (uint8_t b : call.data) bytes += std::to_string(b) + ",";
      out.push_back(call.ToString() + " [" + bytes + "]");
    }
    return out;
  }

  // Every segment of the draws' line strips with its soft offset (a strip is drawn four times,
  // each with the next offset) and its ends' colours, sorted.
  static std::vector<std::string> Segments(const std::vector<Drawn>& draws) {
    std::vector<std::string> out;
    for (size_t d = 0; d < draws.size(); ++d) {
      const std::vector<DrawnVertex>& v = draws[d].vertices;
      for (size_t k = 0; k + 1 < v.size(); ++k) {
        std::string s = std::to_string(d % 4);
        for (const DrawnVertex* end : {&v[k], &v[k + 1]}) {
          s += " " + std::to_string(end->p.x) + "," + std::to_string(end->p.y) + "," + std::to_string(end->p.z) + "," +
               std::to_string(end->diffuse);
        }
        out.push_back(s);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(TerrainLinesTest, EachDrawIsWhatDrawTerrainLineDrawsForEveryLine) {
  const float x = ClusterWorld(20) + 100.0f, z = ClusterWorld(20) + 100.0f;
  Look({x, 300.0f, z - 100.0f}, {x, 50.0f, z}, 2048);
  struct Line {
    float x0, z0, x1, z1;
  };
  const Line lines[] = {{x, z, x + 37.5f, z + 11.25f},
                        {x + 37.5f, z + 11.25f, x - 20.0f, z + 90.0f},
                        {x, z, x + 1600.0f, z},
                        {x - 3.0f, z + 2.0f, x - 3.0f, z + 2.5f}};
  struct Colours {
    ArgbColor from, to;
  };
  for (const Colours c : {Colours{0x2000FF00u, 0x2000FF00u}, Colours{0x0000FF00u, 0xFF0000FFu}}) {
    // Once first, so that the states the renderer caches are set alike before every logged draw.
    for (const Line& l : lines) DrawTerrainLine(RunningLineGround(), l.x0, l.z0, l.x1, l.z1, c.from, c.to);
    ClearLog();
    for (const Line& l : lines) DrawTerrainLine(RunningLineGround(), l.x0, l.z0, l.x1, l.z1, c.from, c.to);
    const std::vector<std::string> oneByOne = Calls();
    const std::vector<Drawn> oneByOneDraws = Draws();
    TerrainLines kept;
    for (const Line& l : lines) kept.Add(RunningLineGround(), l.x0, l.z0, l.x1, l.z1);
    const bool oneColour = c.from == c.to;
    for (int pass = 0; pass < 2; ++pass) {
      ClearLog();
      kept.Draw(c.from, c.to);
      if (!oneColour) {
        EXPECT_EQ(Calls(), oneByOne) << "pass " << pass << ", colours " << c.from << " to " << c.to;
        continue;
      }
      // The first two lines join: their strip is drawn once (four times, with the soft offsets)
      // instead of twice, and every segment is drawn at the same offsets in the same colours.
      const std::vector<Drawn> keptDraws = Draws();
      EXPECT_EQ(keptDraws.size() + 4, oneByOneDraws.size()) << "pass " << pass;
      EXPECT_EQ(Segments(keptDraws), Segments(oneByOneDraws)) << "pass " << pass;
    }
    // Lines were drawn, over ground that is not flat.
    ASSERT_FALSE(oneByOneDraws.empty());
    float low = 1e9f, high = -1e9f;
    for (const Drawn& d : oneByOneDraws) {
      for (const DrawnVertex& v : d.vertices) {
        low = std::min(low, v.p.y);
        high = std::max(high, v.p.y);
      }
    }
    EXPECT_GT(high - low, 1.0f);
  }
}

}  // namespace
}  // namespace kvz::test
