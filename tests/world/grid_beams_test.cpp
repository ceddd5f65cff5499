// Drawing of the grid's beams: expiry before drawing, the textured strip with its fog, colours
// and scrolling, lightning of 2^kind segments that freezes and fades in its last second, the
// shot trails, and beams without a direction that are left out rather than drawn as NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/frame_state.h"
#include "grid_fixture.h"
#include "render/math_tables.h"
#include "support/fake_game_clock.h"

namespace kvz::test {
namespace {

constexpr uint32_t kBeamFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr size_t kStride = 24;

struct BeamVertex {
  Vector3 p;
  uint32_t colour;
  float u, v;
};

class BeamTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetFrameState();
    clock_ = std::make_unique<FakeGameClock>();
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(40));
    Build();
    Cr().eye = Vector3(0.0f, 0.0f, 0.0f);
    crInitFogTable(2.0f);
    crSetFogEnd(1000.0f);
    clock_->SetGameTime(10.0f);
  }
  void TearDown() override {
    clock_.reset();
    GridTest::TearDown();
  }
  static RayEnd At(float x, float y, float z) {
    RayEnd end;
    end.kind = kRayEndPoint;
    end.point[0] = x;
    end.point[1] = y;
    end.point[2] = z;
    return end;
  }
  RayHandle Beam(int32_t kind, const Vector3& a, const Vector3& b, float lifetime = 0.0f, uint32_t colour = 0x808080u,
                 float pa = 0.0f, float pb = 1.0f, float pc = 1.0f) {
    const RayEnd s = At(a.x, a.y, a.z), e = At(b.x, b.y, b.z);
    return grid_->add_ray(&s, &e, kind, colour, lifetime, pa, pb, pc);
  }
  // The beams drawn by one call of draw_rays, each its vertices.
  std::vector<std::vector<BeamVertex>> Draw() {
    ClearLog();
    grid_->draw_rays();
    std::vector<std::vector<BeamVertex>> out;
    for (const gfx::Call* c : Log().Find("DrawPrimitive")) {
      EXPECT_EQ(c->args[0], gfx::kPtTriangleStrip);
      EXPECT_EQ(c->args[1], kBeamFormat);
      std::vector<BeamVertex> beam;
      for (size_t at = 0; at + kStride <= c->data.size(); at += kStride) {
        beam.push_back({{ReadAt<float>(c->data, at), ReadAt<float>(c->data, at + 4), ReadAt<float>(c->data, at + 8)},
                        ReadAt<uint32_t>(c->data, at + 12),
                        ReadAt<float>(c->data, at + 16),
                        ReadAt<float>(c->data, at + 20)});
      }
      out.push_back(std::move(beam));
    }
    return out;
  }
  std::unique_ptr<FakeGameClock> clock_;
};

TEST_F(BeamTest, ScaleColourRGB) {
  const struct {
    uint32_t colour;
    float factor;
    uint32_t out;
  } cases[] = {{0x808080u, 0.5f, 0x404040u}, {0xFF8000u, 2.0f, 0xFFFF00u}, {0x123456u, 0.0f, 0u},
               {0x123456u, -1.0f, 0u},       {0x010203u, 1.0f, 0x010203u}, {0x0A0A0Au, 0.25f, 0x030303u}};
  for (const auto& c : cases) EXPECT_EQ(ScaleColourRGB(c.colour, c.factor), c.out) << c.factor;
}

TEST_F(BeamTest, ATimedBeamGoesBeforeItIsDrawn) {
  const RayHandle timed = Beam(0, {0, 100, 0}, {0, 0, 100}, 1.0f);
  clock_->SetGameTime(10.9f);
  EXPECT_EQ(Draw().size(), 1u);
  clock_->SetGameTime(11.1f);
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(grid_->ray_list(), nullptr);
  EXPECT_EQ(grid_->free_ray_list(), timed.ray);
  EXPECT_EQ(grid_->remove_ray(timed), -1);
}

TEST_F(BeamTest, AnEnergyLinkIsAUnitWideStripFadingWithItsEnds) {
  // Both ends 100 from the eye: fog entry 25 = 255 x (1 - (25/256)^2) = 252.
  Beam(0, {0, 100, 0}, {0, 0, 100}, 0.0f, 0x808040u);
  const auto beams = Draw();
  ASSERT_EQ(beams.size(), 1u);
  const auto& v = beams[0];
  ASSERT_EQ(v.size(), 4u);
  const Vector3 expected[4] = {{-0.5f, 100, 0}, {0.5f, 100, 0}, {-0.5f, 0, 100}, {0.5f, 0, 100}};
  const float phase = std::fmod(GetFrameState().RealTime() / 5.0f, 10.0f);
  const float length = std::sqrt(2.0f) * 100.0f / 16.0f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].p.x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(v[i].p.y, expected[i].y, 1e-4f) << i;
    EXPECT_NEAR(v[i].p.z, expected[i].z, 1e-4f) << i;
    EXPECT_EQ(v[i].colour, 0xFF7E7E3Fu) << i;  // 128 x 252 / 255 + 0.5 = 126.99 -> 126; 64 -> 63
    EXPECT_NEAR(v[i].u, phase + (i < 2 ? 0.0f : length), 1e-4f);
    EXPECT_FLOAT_EQ(v[i].v, i % 2 == 0 ? 0.0f : 1.0f);
  }
  EXPECT_EQ(Cr().boundTexture[0], grid_->ray_texture);
  EXPECT_EQ(DeviceRenderState(gfx::kRsSrcBlend), gfx::kBlendOne);
  EXPECT_EQ(DeviceRenderState(gfx::kRsDestBlend), gfx::kBlendOne);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZWriteEnable), 0u);

  // A reversed link scrolls the other way.
  grid_->ray_list()->reverse = 1;
  EXPECT_NEAR(Draw()[0][0].u, 10.0f - phase, 1e-4f);
}

TEST_F(BeamTest, BeamsBeyondTheViewDistanceAreNotDrawnButKept) {
  Beam(13, {0, 1100, 0}, {0, 1100, 100});
  EXPECT_TRUE(Draw().empty());
  EXPECT_NE(grid_->ray_list(), nullptr);
  // One end in sight is enough.
  Beam(13, {0, 100, 0}, {0, 1100, 100});
  const auto beams = Draw();
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(beams[0][2].colour, 0xFF000000u);  // the far end fades to nothing
  EXPECT_EQ(Cr().boundTexture[0], -1);           // a plain beam has no texture
}

TEST_F(BeamTest, LightningHasTwoToTheKindSegmentsAndFreezesInItsLastSecond) {
  Beam(9, {0, 100, 0}, {0, 0, 100}, 3.0f, 0xFFFFFFu, 0.0f, 1.0f, 1.0f);
  Beam(7, {0, 100, 0}, {0, 0, 100}, 3.0f, 0xFFFFFFu, 0.0f, 1.0f, 1.0f);
  auto positions = [](const std::vector<BeamVertex>& v) {
    std::vector<float> out;
    for (const BeamVertex& x : v) out.insert(out.end(), {x.p.x, x.p.y, x.p.z});
    return out;
  };
  clock_->SetGameTime(10.5f);
  auto beams = Draw();
  ASSERT_EQ(beams.size(), 2u);
  EXPECT_EQ(beams[0].size(), 258u);   // kind 7, the newer beam first
  EXPECT_EQ(beams[1].size(), 1026u);  // kind 9
  const std::vector<float> early = positions(beams[1]);
  for (float f : early) EXPECT_TRUE(std::isfinite(f));
  // The bolt ends where the beam ends.
  EXPECT_NEAR((beams[1][1024].p.z + beams[1][1025].p.z) / 2, 100.0f, 1e-3f);
  clock_->SetGameTime(10.7f);
  EXPECT_NE(positions(Draw()[1]), early);  // it flickers

  clock_->SetGameTime(12.2f);
  beams = Draw();
  const std::vector<float> frozen = positions(beams[1]);
  const uint32_t bright = beams[1][600].colour;
  clock_->SetGameTime(12.6f);
  beams = Draw();
  EXPECT_EQ(positions(beams[1]), frozen);
  // Brightness is the remaining time squared: 0.8 s then 0.4 s.
  EXPECT_LT(beams[1][600].colour & 0xFFu, bright & 0xFFu);
  EXPECT_NEAR(static_cast<float>(beams[1][600].colour & 0xFFu), 255.0f * 0.16f * 252.0f / 255.0f, 1.0f);
}

TEST_F(BeamTest, ShotTrailsRunOverFiveHundredAndThirteenPoints) {
  for (int32_t kind : {10, 11, 12}) Beam(kind, {0, 100, 0}, {0, 0, 100}, 2.0f, 0xFFFFFFu, 4.0f, 1.0f, 1.0f);
  clock_->SetGameTime(10.5f);  // a quarter of the life: full brightness
  auto beams = Draw();
  ASSERT_EQ(beams.size(), 3u);
  for (const auto& v : beams) {
    ASSERT_EQ(v.size(), 1026u);
    for (const BeamVertex& x : v) {
      EXPECT_TRUE(std::isfinite(x.p.x) && std::isfinite(x.p.y) && std::isfinite(x.p.z));
    }
    EXPECT_EQ(v[0].colour, 0xFFFCFCFCu);
  }
  clock_->SetGameTime(11.5f);  // three quarters: half as bright
  beams = Draw();
  for (const auto& v : beams) EXPECT_EQ(v[0].colour, 0xFF7E7E7Eu);
}

TEST_F(BeamTest, BeamsWithoutADirectionAreLeftOut) {
  for (int32_t kind : {0, 7, 9, 10, 11, 12, 13}) {
    // No length.
    Beam(kind, {10, 20, 30}, {10, 20, 30});
    // Along the line of sight: no side to widen towards.
    Beam(kind, {0, 0, 100}, {0, 0, 200});
  }
  EXPECT_TRUE(Draw().empty());
  // Kinds 1 to 5 are never made and have no drawing.
  Beam(3, {0, 100, 0}, {0, 0, 100});
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
}  // namespace kvz::test
