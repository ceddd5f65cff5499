// The camera of the frame and its frustum, the particle quads with their distance fade, the
// screen primitives, user clip planes and reading the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/math_tables.h"
#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::ReadAt;
using test::RendererTest;
using namespace platform::gfx;

// The tolerance is absolute and applies to each component by itself, so larger coordinates need a
// larger value from the caller.
void ExpectNear(const Vector3& v, const Vector3& w, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, w.x, tolerance);
  EXPECT_NEAR(v.y, w.y, tolerance);
  EXPECT_NEAR(v.z, w.z, tolerance);
}

class CameraTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(640, 480);
    // Starting the device logs calls of its own; clearing them lets the tests count and look up
    // only what they cause.
    ClearLog();
  }
  // Each slot is reset to identity before its matrix is set, so an earlier camera cannot mix in.
  // crUpdateCamera comes last because it needs both the view and the projection. The projection
  // has a full horizontal angle of 1 radian, a height of 0.75 of the width, and depths from 2 to
  // 1000.
  void Camera(const Vector3& eye, const Vector3& target) {
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    ASSERT_EQ(crLookAt(eye, target, {0, 1, 0}), 0);
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.0f, 0.75f, 2.0f, 1000.0f);
    crMatrixMode(kCrSlotWorld);
    crUpdateCamera();
  }
  // The four vertices of the last sorted batch, relative to its world position.
  std::vector<Vector3> LastQuad(ArgbColor* color = nullptr) {
    std::vector<Vector3> out;
    const CrSortedBatch& b = Cr().sortedBatches.back();
    for (uint32_t i = 0; i < b.vertexCount; ++i) {
      Vector3 p;
      // A vertex takes 24 bytes: position at 0, colour at 12 and texture coordinates at 16. The
      // arena is raw bytes, so values are copied out instead of being read through a cast pointer.
      std::memcpy(&p, Cr().arena.data() + b.dataOffset + i * 24, sizeof p);
      out.push_back(p);
      // The offset does not depend on i, so the colour handed back is that of the first vertex.
      if (color) std::memcpy(color, Cr().arena.data() + b.dataOffset + 12, 4);
    }
    return out;
  }
};

TEST_F(CameraTest, CameraAxesEyeAndNearPlane) {
  crMatrixMode(3);
  Camera({10, 20, -30}, {10, 0, 0});
  EXPECT_EQ(crMatrixMode(kCrSlotWorld), kCrSlotWorld);
  const CrContext& c = Cr();
  ExpectNear(c.eye, {10, 20, -30});
  // The fixed-point eye counts in 1/32 units: 10 becomes 320 and -30 becomes -960. The cast
  // truncates, so an eye of 9.99999 would give 319; that is why the literal checks below allow a
  // difference of 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.eyeFixed[i], static_cast<int32_t>((&c.eye.x)[i] * 32.0f));
  EXPECT_NEAR(c.eyeFixed[0], 320, 1);
  EXPECT_NEAR(c.eyeFixed[2], -960, 1);
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  // The view runs from (10, 20, -30) to (10, 0, 0), that is (0, -20, 30) with length 36.06, so
  // forward is about (0, -0.555, 0.832). With y up and z ahead, right is +x.
  const float n = std::sqrt(20.0f * 20.0f + 30.0f * 30.0f);
  ExpectNear(forward, {0, -20 / n, 30 / n});
  ExpectNear(right, {1, 0, 0});
  EXPECT_NEAR(Vector3::Dot(up, forward), 0.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Length(up), 1.0f, 1e-5f);
  EXPECT_GT(up.y, 0.0f);
  EXPECT_NEAR(c.nearDistance, 2.0f, 1e-3f);
  EXPECT_NEAR(c.farDistance, 1000.0f, 0.5f);
  // Half the width is the near distance times the tangent of half the angle: 2 * tan(0.5) = 1.093.
  // Half the height is 0.75 of that, 0.819.
  EXPECT_NEAR(c.nearHalfWidth, 2.0f * std::tan(0.5f), 1e-4f);
  EXPECT_NEAR(c.nearHalfHeight, 2.0f * std::tan(0.5f) * 0.75f, 1e-4f);
  Vector3 corner, horizontal, vertical;
  crGetNearPlane(corner, horizontal, vertical);
  // The corner is a point in the world and the two vectors are whole edges, so half of each leads
  // to the middle of the rectangle, two units ahead of the eye.
  const Vector3 centre = corner + horizontal * 0.5f + vertical * 0.5f;
  ExpectNear(centre, c.eye + forward * 2.0f, 1e-3f);
  ExpectNear(horizontal, right * (2.0f * c.nearHalfWidth), 1e-4f);
}

TEST_F(CameraTest, FrustumHoldsWhatTheCameraSees) {
  Camera({0, 50, -100}, {0, 0, 0});
  ViewFrustum frustum;
  crGetViewFrustum(frustum);
  const CrContext& c = Cr();
  // The view reaches from 2 to 1000 along the forward axis, so 501 is its middle.
  EXPECT_TRUE(frustum.Contains(c.eye + c.cameraForward * 501.0f));
  EXPECT_TRUE(frustum.Contains({0, 0, 0}));
  EXPECT_FALSE(frustum.Contains(c.eye - c.cameraForward));
  EXPECT_FALSE(frustum.Contains(c.eye));                                // before the near plane
  EXPECT_FALSE(frustum.Contains(c.eye + c.cameraForward * 1001.0f));    // beyond the far plane
  // At 100 units ahead the view is about 54.6 wide to each side and 41 high, so 200 to the right
  // and 100 down are both outside while the depth is fine.
  EXPECT_FALSE(frustum.Contains(c.eye + c.cameraForward * 100.0f + c.cameraRight * 200.0f));
  EXPECT_FALSE(frustum.Contains(c.eye + c.cameraForward * 100.0f - c.cameraUp * 100.0f));
  // Every side plane passes through the eye: the edges of the view are rays from it.
  for (int i = 2; i < 6; ++i) EXPECT_NEAR(frustum.planes[i].Distance(c.eye), 0.0f, 1e-3f) << i;
  // A point just inside each edge of the near rectangle is inside.
  Vector3 corner, horizontal, vertical;
  crGetNearPlane(corner, horizontal, vertical);
  // The corner lies on three planes at once, so the point is moved in by a hundredth along both
  // edges and also a little forward, off the near plane.
  const Vector3 inside = corner + horizontal * 0.01f + vertical * 0.01f + c.cameraForward * 0.01f;
  EXPECT_TRUE(frustum.Contains(inside));
}

// ---------------------------------------------------------------- particles

TEST_F(CameraTest, ParticlesFadeWithDistance) {
  // With the eye at the origin looking along +z, the z of a particle is its distance.
  Camera({0, 0, 0}, {0, 0, 1});
  crInitFogTable(100.0f);  // entry 255 is not 0 with a steep table
  crSetFogEnd(100.0f);
  const uint8_t last = LookupTables().fogTable[255];
  // If the last entry were 0, a particle exactly at the fog end could not be told from one beyond
  // it.
  ASSERT_GT(last, 0);
  // The table spans the fog end: 2.56 entries per unit.
  EXPECT_EQ(crDistanceFade(10.0f), LookupTables().fogTable[25]);
  // 60 * 2.56 = 153.6, and the index is truncated, not rounded.
  EXPECT_EQ(crDistanceFade(60.0f), LookupTables().fogTable[153]);
  // 100 * 2.56 = 256 is one past the table, so the index has to be held at 255. Beyond the end the
  // result is 0 without a lookup.
  EXPECT_EQ(crDistanceFade(100.0f), last);
  EXPECT_EQ(crDistanceFade(100.5f), 0u);
  ASSERT_EQ(crBeginFrame(), 0);
  crDrawParticleUpright({0, 0, 100}, 2, 2, -1, 0xFFFFFFFFu, kBlendSrcAlpha, kBlendInvSrcAlpha);
  ASSERT_EQ(Cr().sortedBatches.size(), 1u);  // exactly at the end: the table's last entry
  ArgbColor color = 0;
  LastQuad(&color);
  // The colour's own alpha is 255, so the fade is the smaller and replaces it; red, green and blue
  // stay as given.
  EXPECT_EQ(color, (uint32_t{last} << 24) | 0x00FFFFFFu);
  crDrawParticleUpright({0, 0, 100.5f}, 2, 2, -1, 0xFFFFFFFFu, kBlendSrcAlpha, kBlendInvSrcAlpha);
  EXPECT_EQ(Cr().sortedBatches.size(), 1u);  // beyond: not drawn

  // Near: alpha is the smaller of the fade and the colour's own.
  const uint8_t nearFade = LookupTables().fogTable[25];
  crDrawParticleUpright({0, 0, 10}, 2, 2, -1, 0x10FFFFFFu, kBlendSrcAlpha, kBlendInvSrcAlpha);
  LastQuad(&color);
  EXPECT_EQ(color >> 24, std::min<uint32_t>(nearFade, 0x10));
  // Additive particles darken instead; faded to black they are not drawn.
  crDrawParticleUpright({0, 0, 10}, 2, 2, -1, 0x20804020u, kBlendOne, kBlendOne);
  LastQuad(&color);
  // With additive blending alpha does not weaken the result, so the fade multiplies the colour
  // channels and alpha stays 0x20. A fade of 200 would turn 0x80 into 128 * 200 >> 8 = 100.
  EXPECT_EQ(color, MakeArgb(0x20, 0x80 * nearFade >> 8, 0x40 * nearFade >> 8, 0x20 * nearFade >> 8));
  const size_t before = Cr().sortedBatches.size();
  // A channel of 1 times any fade up to 255, shifted right by 8, is 0. The quad is therefore black
  // whatever the table holds at this distance, and adding black would change nothing.
  crDrawParticleUpright({0, 0, 99}, 2, 2, -1, 0xFF010101u, kBlendOne, kBlendOne);
  EXPECT_EQ(Cr().sortedBatches.size(), before);
  ASSERT_EQ(crEndFrame(1), 0);
}

TEST_F(CameraTest, ParticleQuadShapes) {
  Camera({0, 0, 0}, {0, 0, 1});
  crInitFogTable(100.0f);
  crSetFogEnd(1000.0f);
  const int texture = crTCreate(4, 4, 32, 1, 2, 0, 0, -1);
  ASSERT_EQ(crBeginFrame(), 0);

  crDrawParticleSprite({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, 0.0f, kBlendSrcAlpha, kBlendOne);
  // The reference is used only until the next particle is drawn, since that draw adds to the same
  // container.
  const CrSortedBatch& sprite = Cr().sortedBatches.back();
  EXPECT_EQ(sprite.primitiveType, kPtTriangleFan);
  EXPECT_EQ(sprite.fvf, 0x142u);
  EXPECT_EQ(sprite.texture, texture);
  EXPECT_EQ(sprite.cullMode, kCullCCW);
  EXPECT_EQ(sprite.srcBlend, kBlendSrcAlpha);
  EXPECT_EQ(sprite.destBlend, kBlendOne);
  // Position is kept in the fourth row of the world matrix and the vertices are relative to it, so
  // the corners below have z = 0.
  EXPECT_FLOAT_EQ(sprite.world.m[3][2], 10.0f);
  std::vector<Vector3> q = LastQuad();
  ASSERT_EQ(q.size(), 4u);
  // The sizes are 2 and 4: the second gives the width, ±2, and the first the height, ±1.
  ExpectNear(q[0], {-2, 1, 0});  // -X + Y, X along the camera's right by half of b
  ExpectNear(q[1], {2, 1, 0});
  ExpectNear(q[2], {2, -1, 0});
  ExpectNear(q[3], {-2, -1, 0});
  // Skips two vertices of 24 bytes and then 16 bytes to the texture coordinates of the third, the
  // lower right corner, which gets (1, 1).
  const float* uv = reinterpret_cast<const float*>(Cr().arena.data() + sprite.dataOffset + 24 * 2 + 16);
  EXPECT_EQ(uv[0], 1.0f);
  EXPECT_EQ(uv[1], 1.0f);

  // Turned a quarter about the view axis through the world matrix.
  crDrawParticleSprite({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, 3.14159265f / 2.0f, kBlendSrcAlpha, kBlendOne);
  const Matrix4& turned = Cr().sortedBatches.back().world;
  EXPECT_NEAR(turned.m[0][0], 0.0f, 0.03f);  // the table's index is truncated
  // Only the size of the entry is checked, so this test does not settle which way the quad turns.
  EXPECT_NEAR(std::fabs(turned.m[0][1]), 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(turned.m[3][2], 10.0f);

  // Trail: along the movement seen from the camera.
  crDrawParticleTrail({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {3, 0, 3}, kBlendSrcAlpha, kBlendOne);
  q = LastQuad();
  // Seen from the camera, (3, 0, 3) loses its depth and becomes d' = (1, 0, 0). Then X = (1, 0,
  // 0), and d' x forward = (0, -1, 0) times 2 gives Y = (0, -2, 0).
  ExpectNear(q[1], Vector3{1, 0, 0} + Vector3{0, -2, 0});  // X = d' a/2, Y = (d' x forward) b/2
  const size_t count = Cr().sortedBatches.size();
  // The sideways part of 0.01 is not exactly zero, yet it is too short to give a usable direction
  // and the quad is dropped.
  crDrawParticleTrail({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0.01f, 0, 1}, kBlendSrcAlpha, kBlendOne);
  crDrawParticleStreak({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 0, -5}, kBlendSrcAlpha, kBlendOne);
  crDrawParticleTrail({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 0, 0}, kBlendSrcAlpha, kBlendOne);
  EXPECT_EQ(Cr().sortedBatches.size(), count);  // along the view axis: not drawn

  // Streak: its own direction, narrowing as it turns towards the viewer.
  crDrawParticleStreak({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 3, 4}, kBlendSrcAlpha, kBlendOne);
  q = LastQuad();
  // The direction (0, 3, 4) is normalised to (0, 0.6, 0.8). Its cross product with forward has
  // length 0.6 and is not normalised again, so half the width is 1.2 instead of 2; that is the
  // narrowing.
  ExpectNear(q[1], Vector3{0, 0.6f, 0.8f} + Vector3{-0.6f * 2, 0, 0});  // Y = (forward x d) b/2

  // Upright: standing, turned to face the eye around the vertical.
  crDrawParticleUpright({10, 0, 0}, 2, 4, texture, 0xFFFFFFFFu, kBlendSrcAlpha, kBlendOne);
  q = LastQuad();
  // Seen from the origin, a quad at x = 10 has to spread along z: half of b gives -2 there, and
  // half of a gives 1 upwards.
  ExpectNear(q[1], Vector3{0, 0, -2} + Vector3{0, 1, 0});
  crDrawParticleUpright({0, 5, 0}, 2, 4, texture, 0xFFFFFFFFu, kBlendSrcAlpha, kBlendOne);  // straight above
  q = LastQuad();
  // Straight above the eye there is no horizontal direction to turn by, so the width falls back to
  // the x axis.
  ExpectNear(q[1], Vector3{2, 0, 0} + Vector3{0, 1, 0});

  // Decal: flat across its direction, drawn from both sides; straight up uses the x axis.
  crDrawParticleDecal({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 5, 0}, kBlendSrcAlpha, kBlendOne);
  EXPECT_EQ(Cr().sortedBatches.back().cullMode, kCullNone);
  q = LastQuad();
  // The usual side vector n x y vanishes when n is vertical, hence s = (1, 0, 0). Then s x n = (0,
  // 0, 1), scaled by half of b to 2.
  ExpectNear(q[1], Vector3{1, 0, 0} + Vector3{0, 0, 2});
  crDrawParticleDecal({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {1, 0, 0}, kBlendSrcAlpha, kBlendOne);
  q = LastQuad();
  ExpectNear(q[1], Vector3{0, 0, 1} + Vector3{0, 2, 0});  // s = n x y = z; s x n = y

  // The other names of the same quads draw the same batches.
  const size_t n = Cr().sortedBatches.size();
  crDrawParticleFacing({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, 0.0f, kBlendSrcAlpha, kBlendOne);
  crDrawParticleStretched({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {3, 0, 3}, kBlendSrcAlpha, kBlendOne);
  crDrawParticleDirected({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 3, 4}, kBlendSrcAlpha, kBlendOne);
  crDrawParticleAtPoint({10, 0, 0}, 2, 4, texture, 0xFFFFFFFFu, kBlendSrcAlpha, kBlendOne);
  crDrawParticleAligned({0, 0, 10}, 2, 4, texture, 0xFFFFFFFFu, {0, 5, 0}, kBlendSrcAlpha, kBlendOne);
  EXPECT_EQ(Cr().sortedBatches.size(), n + 5);
  ClearLog();
  ASSERT_EQ(crEndFrame(1), 0);
  // Particles only queue sorted batches while the frame is open; ending it draws them, one call
  // for each batch. The log is cleared first so that only those calls are counted.
  EXPECT_EQ(Log().Count("DrawPrimitive"), n + 5);
}

// ---------------------------------------------------------------- screen primitives

TEST_F(CameraTest, FrameOutlineLeavesTheTopMiddleOpen) {
  // The arguments run left, right, top, bottom. With -1 as the last one, the line starts and ends
  // in the middle of the top edge, (10 + 110) / 2 = 60, and the outline is closed.
  crDrawFrame2D(10, 110, 20, 70, 0xFF00FF00u, -1);
  const Call* d = Log().Last("DrawPrimitive");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->args, (std::vector<uint64_t>{kPtLineStrip, 0x44, 6, 0}));
  const float expected[6][2] = {{60, 20}, {110, 20}, {110, 70}, {10, 70}, {10, 20}, {60, 20}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ReadAt<float>(d->data, static_cast<size_t>(i) * 20), expected[i][0]) << i;
    EXPECT_EQ(ReadAt<float>(d->data, static_cast<size_t>(i) * 20 + 4), expected[i][1]) << i;
    EXPECT_EQ(ReadAt<uint32_t>(d->data, static_cast<size_t>(i) * 20 + 16), 0xFF00FF00u);
  }
  // With 15, each end runs only that far in from its corner: the line starts at 110 - 15 = 95 and
  // ends at 10 + 15 = 25, which leaves the gap between them.
  crDrawFrame2D(10, 110, 20, 70, 0xFF00FF00u, 15);
  EXPECT_EQ(ReadAt<float>(Log().Last("DrawPrimitive")->data, 0), 95.0f);
  EXPECT_EQ(ReadAt<float>(Log().Last("DrawPrimitive")->data, 5 * 20), 25.0f);
}

TEST_F(CameraTest, BevelBoxIsFiveFans) {
  crDrawBevel2D(0, 100, 0, 50, 4, 0xFF808080u, 0xFF000000u, 0xFFFFFFFFu);
  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 5u);
  // Screen vertices are 20 bytes long, with x at 0 and the colour at 16, unlike the 24 bytes of
  // the particle quads.
  auto colour = [&](int draw, int vertex) { return ReadAt<uint32_t>(draws[draw]->data, vertex * 20 + 16); };
  auto x = [&](int draw, int vertex) { return ReadAt<float>(draws[draw]->data, vertex * 20); };
  EXPECT_EQ(x(0, 0), 4.0f);  // the face, inset by the border
  EXPECT_EQ(x(0, 1), 96.0f);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(colour(0, v), 0xFF808080u);
  const uint32_t outer[4] = {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu};  // top, right, bottom, left
  // In each edge fan the first two vertices lie outside and carry the light or dark colour, and
  // the last two carry the face colour, so the border shades into the face.
  for (int edge = 0; edge < 4; ++edge) {
    EXPECT_EQ(draws[edge + 1]->args[0], kPtTriangleFan);
    EXPECT_EQ(colour(edge + 1, 0), outer[edge]) << edge;
    EXPECT_EQ(colour(edge + 1, 1), outer[edge]) << edge;
    EXPECT_EQ(colour(edge + 1, 2), 0xFF808080u) << edge;
    EXPECT_EQ(colour(edge + 1, 3), 0xFF808080u) << edge;
  }
}

TEST_F(CameraTest, ColorAddScaledClampsAt255) {
  const uint32_t base[3] = {100, 200, 250}, add[3] = {255, 255, 0};
  uint32_t out[3];
  crColorAddScaled(out, base, add, 0.5f);
  // The scale is turned into an integer first: 0.5 * 255 truncates to 127, and 127 * 255 >> 8 =
  // 126, giving 226. The second channel would be 326 and is held at 255.
  EXPECT_EQ(out[0], 100u + (127u * 255u >> 8));
  EXPECT_EQ(out[1], 255u);
  EXPECT_EQ(out[2], 250u);
  crColorAddScaled(out, base, add, 0.0f);
  EXPECT_EQ(out[0], 100u);
  const uint32_t big[3] = {300, 0, 5};
  crColorAddScaled(out, big, add, -1.0f);
  // A negative scale does not subtract: that would leave about 46 from 300, but the base is kept
  // and only clamped.
  EXPECT_EQ(out[0], 255u);
  EXPECT_EQ(out[2], 5u);
}

TEST_F(CameraTest, ClipPlanesBypassTheCache) {
  EXPECT_EQ(crSetClipPlane(1, 0, 1, 0, -5), 0);
  const Call* plane = Log().Last("SetClipPlane");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->args[0], 1u);
  EXPECT_EQ(plane->floats, (std::vector<float>{0, 1, 0, -5}));
  EXPECT_EQ(crSetClipPlane(6, 0, 1, 0, 0), -1);
  EXPECT_EQ(crEnableClipPlanes(2), 0);
  EXPECT_EQ(crEnableClipPlanes(2), 0);
  // The same value set twice reaches the device twice; a cached state would have dropped the
  // second call.
  EXPECT_EQ(Calls("SetRenderState").size(), 2u);
  EXPECT_EQ(Log().Last("SetRenderState")->args, (std::vector<uint64_t>{kRsClipPlaneEnable, 2}));
  // The cache entry stays unknown, so no later comparison can take a remembered value for the
  // device's real one.
  EXPECT_EQ(Cr().renderStates[kRsClipPlaneEnable], kCrUnknownState);
}

// ---------------------------------------------------------------- back buffer

TEST_F(CameraTest, ReadingTheBackBuffer) {
  int r = 0, g = 0, b = 0;
  crReadPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 0, 0}));  // no lock: pure red
  // Drawing an empty frame fills the back buffer with this colour, which gives the reads below a
  // known value.
  crSetClearColor(0x00123456u);
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(0), 0);
  ClearLog();
  ASSERT_EQ(crLockBackBuffer(), 0);
  // Locks do not nest: the second is refused with -1 and the first stays in force.
  EXPECT_EQ(crLockBackBuffer(), -1);
  EXPECT_EQ(Log().Last("Lock")->args[1], kLockNoSysLock);
  crReadPixel(639, 479, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0x12, 0x34, 0x56}));
  // The last valid pixel is (639, 479). With a lock held, reading outside gives black, so it
  // differs from the red of a missing lock.
  crReadPixel(640, 0, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));
  crReadPixel(0, -1, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));
  EXPECT_EQ(crUnlockBackBuffer(), 0);
  EXPECT_EQ(crUnlockBackBuffer(), -1);
  backend_->InjectFailure({"Lock", kErrSurfaceBusy, 0, 1, nullptr});
  // A failure of the device gives -2, while a call in the wrong state gives -1. The failed attempt
  // must not count as a lock, or the next one would be refused.
  EXPECT_EQ(crLockBackBuffer(), -2);
  ASSERT_EQ(crLockBackBuffer(), 0);
  backend_->InjectFailure({"Unlock", kErrGeneric, 0, 1, nullptr});
  EXPECT_EQ(crUnlockBackBuffer(), -2);
  // The flag is cleared even though the unlock failed; otherwise every later lock would be refused
  // as a second one.
  EXPECT_FALSE(Cr().backBufferLocked);
}

// A row read at once holds each pixel as crReadPixel reads it, in the 32- and the 16-bit back
// buffer, with black beyond its right side and for rows outside it, red without a lock.
class BackRowTest : public RendererTest, public ::testing::WithParamInterface<int> {};

TEST_P(BackRowTest, ReadsEachPixelAsAPixelReadDoes) {
  const int depth = GetParam();
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ASSERT_EQ(crCreateDevice(640, 480, depth, 16, 0, 0, 0), 0);
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(0), 0);
  // The reference result, put together in the order blue, green, red, which is the byte order
  // crReadRowBgr has to produce.
  auto pixelByPixel = [](int y, int count) {
    std::vector<uint8_t> bgr;
    for (int x = 0; x < count; ++x) {
      int r = 0, g = 0, b = 0;
      crReadPixel(x, y, &r, &g, &b);
      bgr.insert(bgr.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)});
    }
    return bgr;
  };
  auto row = [](int y, int count) {
    // The filler 0xAB makes bytes that the row read leaves unwritten show up in the comparison.
    std::vector<uint8_t> bgr(3 * static_cast<size_t>(count), 0xAB);
    crReadRowBgr(y, count, bgr.data());
    return bgr;
  };
  EXPECT_EQ(row(0, 3), pixelByPixel(0, 3));  // no lock
  EXPECT_EQ(row(0, 3), (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255}));
  ASSERT_EQ(crLockBackBuffer(), 0);
  const gfx::LockedRect& lr = Cr().backBufferLock;
  uint8_t* bits = lr.Bits();
  ASSERT_NE(bits, nullptr);
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < lr.height; ++y) {
    // Only the visible bytes of a row are filled, while rows are stepped by the pitch, which may
    // be larger than the width in bytes.
    for (uint32_t i = 0; i < lr.width * Cr().backBufferBytes; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Takes the byte from bit 16 up, because the low bits of such a generator repeat after a
      // short period.
      bits[static_cast<size_t>(y) * static_cast<size_t>(lr.pitch) + i] = static_cast<uint8_t>(seed >> 16);
    }
  }
  for (int y : {0, 3, 479}) EXPECT_EQ(row(y, 640), pixelByPixel(y, 640)) << "row " << y;
  // 650 pixels are asked of a row of 640, so the last ten must come out black rather than run on
  // into the next row.
  EXPECT_EQ(row(5, 650), pixelByPixel(5, 650));  // beyond the right side
  EXPECT_EQ(row(-1, 4), pixelByPixel(-1, 4));
  EXPECT_EQ(row(480, 4), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(crUnlockBackBuffer(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, BackRowTest, ::testing::Values(32, 16));

TEST_F(RendererTest, ReadingASixteenBitBackBuffer) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ASSERT_EQ(crCreateDevice(640, 480, 16, 16, 0, 0, 0), 0);
  crSetClearColor(0x00FF8040u);
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(0), 0);
  ASSERT_EQ(crLockBackBuffer(), 0);
  EXPECT_EQ(Cr().backBufferBytes, 2u);
  int r = 0, g = 0, b = 0;
  crReadPixel(5, 5, &r, &g, &b);
  // Red keeps only its top five bits in 16-bit colour, so 0xFF comes back as 31 << 3 = 0xF8: the
  // lost bits are filled with zeros, not stretched to 255. 0x80 and 0x40 have no low bits to lose.
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0xF8, 0x80, 0x40}));
  EXPECT_EQ(crUnlockBackBuffer(), 0);
}

}  // namespace
}  // namespace kvz
