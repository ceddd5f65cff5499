// Primitive drawing on the recording back end: vertex layouts, the four batch modes, soft
// drawing, the far-to-near transparent pass, vertex-buffer rings, and every storage limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::ReadAt;
using test::RendererTest;
using namespace platform::gfx;

constexpr uint32_t kWorldFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;  // 0x142, 24 bytes

struct LayoutCase {
  uint32_t fvf;
  uint32_t stride;
  uint32_t offsets[kCrFieldCount];
};

class VertexLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VertexLayoutTest, OffsetsAndStride) {
  crResetContext();
  const LayoutCase lc = GetParam();
  crSetVertexFormat(lc.fvf);
  const CrVertexLayout& l = crGetVertexLayout();
  EXPECT_EQ(l.fvf, lc.fvf);
  EXPECT_EQ(l.stride, lc.stride);
  for (int i = 0; i < kCrFieldCount; ++i) EXPECT_EQ(l.offsets[i], lc.offsets[i]) << "field " << i;
  // The layer's own decoding agrees on the stride.
  VertexLayout decoded;
  const uint32_t sets = (lc.fvf >> 8) & 0xF;
  if (sets <= 3 && DecodeVertexFormat(lc.fvf, &decoded)) {
    EXPECT_EQ(decoded.stride, lc.stride);
  }
}

//                                 pos rhw nrm dif spe t0  t1  t2
INSTANTIATE_TEST_SUITE_P(Formats, VertexLayoutTest,
                         ::testing::Values(LayoutCase{0x142, 24, {0, 0, 0, 12, 0, 16, 0, 0}},
                                           LayoutCase{0x144, 28, {0, 12, 0, 16, 0, 20, 0, 0}},
                                           LayoutCase{0x1C4, 32, {0, 12, 0, 16, 20, 24, 0, 0}},
                                           LayoutCase{0x44, 20, {0, 12, 0, 16, 0, 0, 0, 0}},
                                           LayoutCase{0x42, 16, {0, 0, 0, 12, 0, 0, 0, 0}},
                                           LayoutCase{0x1C2, 28, {0, 0, 0, 12, 16, 20, 0, 0}},
                                           LayoutCase{0x242, 32, {0, 0, 0, 12, 0, 16, 24, 0}},
                                           LayoutCase{0x352, 52, {0, 0, 12, 24, 0, 28, 36, 44}},
                                           LayoutCase{0x10142, 28, {0, 0, 0, 12, 0, 16, 0, 0}},
                                           LayoutCase{0x442, 16, {0, 0, 0, 12, 0, 0, 0, 0}}));

class DrawTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(640, 480);
    ClearLog();
  }
  // The view from the origin, and a small texture for the transparent batches (its handle).
  static int EyeAtTheOriginAndATexture() {
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crUpdateCamera();
    return crTCreate(8, 8, 32, 1, 2, 0, 0, -1);
  }
  // One world vertex with a colour and texture coordinates that name it.
  static void WorldVertex(float x, float y, float z, uint32_t color) {
    crDiffuse(color);
    crTexCoord(x * 0.5f, y * 0.25f);
    crVertex3D(x, y, z);
  }
};

TEST_F(DrawTest, ImmediateBatchDrawsWhatWasWritten) {
  crEnd(0);  // no batch open: nothing
  crBegin(kPtTriangleList, kWorldFvf);
  WorldVertex(1, 2, 3, 0xFF102030u);
  WorldVertex(4, 5, 6, 0xFF405060u);
  WorldVertex(7, 8, 9, 0xFF708090u);
  crEnd(0);
  crEnd(0);
  ASSERT_EQ(Log().Count("DrawPrimitive"), 1u);
  const Call* draw = Log().Last("DrawPrimitive");
  EXPECT_EQ(draw->args, (std::vector<uint64_t>{kPtTriangleList, kWorldFvf, 3, 0}));
  ASSERT_EQ(draw->data.size(), 72u);
  EXPECT_EQ(ReadAt<float>(draw->data, 24 + 4), 5.0f);
  EXPECT_EQ(ReadAt<uint32_t>(draw->data, 48 + 12), 0xFF708090u);
  EXPECT_EQ(ReadAt<float>(draw->data, 48 + 16), 3.5f);
  EXPECT_EQ(ReadAt<float>(draw->data, 48 + 20), 2.0f);
  EXPECT_EQ(crGetWritePointer(), nullptr);
}

TEST_F(DrawTest, BatchesFlushInTheirOrder) {
  const uint32_t primitives[4] = {kPtTriangleFan, kPtLineStrip, kPtTriangleStrip, kPtLineList};
  for (int b = 0; b < 4; ++b) {
    crBegin(primitives[b], kWorldFvf);
    for (int v = 0; v <= b + 3; ++v) WorldVertex(static_cast<float>(b), static_cast<float>(v), 0, 0xFFFFFFFFu);
    crEnd(0);
  }
  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 4u);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(draws[b]->args[0], primitives[b]);
    EXPECT_EQ(draws[b]->args[2], static_cast<uint64_t>(b + 4));
    EXPECT_EQ(ReadAt<float>(draws[b]->data, 0), static_cast<float>(b));
  }
}

TEST_F(DrawTest, ScreenVerticesTakeTheTwoDimensionalDepth) {
  crSetDepth2D(0.25f);
  crBegin(kPtTriangleFan, 0x144);
  for (int i = 0; i < 4; ++i) {
    crDiffuse(0x80FFFFFFu);
    crTexCoord(0, 0);
    crVertex2D(static_cast<float>(i * 10), 5);
  }
  crEnd(0);
  const Call* draw = Log().Last("DrawPrimitive");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(ReadAt<float>(draw->data, 28 * 3), 30.0f);
  EXPECT_EQ(ReadAt<float>(draw->data, 28 * 3 + 8), 0.25f);
  EXPECT_EQ(ReadAt<float>(draw->data, 28 * 3 + 12), 1.0f);
}

TEST_F(DrawTest, IndexedBatchNeedsIndices) {
  crBeginIndexed(kWorldFvf, kPtTriangleList);
  for (int i = 0; i < 4; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  crEnd(0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);

  crBeginIndexed(kWorldFvf, kPtTriangleList);
  for (int i = 0; i < 4; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  crIndex(0, 1, 2);
  crIndex(0, 2, 3);
  crEnd(0);
  const Call* draw = Log().Last("DrawIndexedPrimitive");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args, (std::vector<uint64_t>{kPtTriangleList, kWorldFvf, 4, 6, 0}));
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

  // Outside an indexed batch indices are ignored.
  crBegin(kPtTriangleList, kWorldFvf);
  crIndex(5, 6, 7);
  for (int i = 0; i < 3; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  crEnd(0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 1u);
}

TEST_F(DrawTest, SoftBatchesDrawFourTimesWithTheProjectionNudged) {
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(1.0f, 0.75f, 1.0f, 100.0f);
  const Matrix4 projection = crGetMatrix();
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  ClearLog();
  crBegin(kPtTriangleList, kWorldFvf);
  for (int i = 0; i < 3; ++i) WorldVertex(static_cast<float>(i), 0, 5, 0xFFFFFFFFu);
  crEnd(1);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 4u);
  const float ox = 0.3f / 640.0f, oy = 0.3f / 480.0f;
  const float expected[4][2] = {{-ox, -oy}, {-ox, oy}, {ox, oy}, {ox, -oy}};
  std::vector<const Call*> projections;
  for (const Call* c : Log().Find("SetTransform")) {
    if (c->args[0] == kTransformProjection) projections.push_back(c);
  }
  ASSERT_EQ(projections.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(projections[i]->floats[8], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(projections[i]->floats[9], expected[i][1]) << i;
    EXPECT_FLOAT_EQ(projections[i]->floats[0], projection.m[0][0]);
  }
  // Each draw follows its projection.
  const auto methods = Log().Methods();
  int seen = 0;
  for (size_t i = 0; i < methods.size(); ++i) {
    if (methods[i] == "DrawPrimitive") {
      ++seen;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(methods[i - 1], "SetTransform");
    }
  }
  EXPECT_EQ(seen, 4);
  // Afterwards the projection and the current slot are as before.
  EXPECT_EQ(crMatrixMode(kCrSlotWorld), kCrSlotWorld);
  EXPECT_EQ(std::memcmp(&Cr().matrices[kCrSlotProjection], &projection, sizeof projection), 0);
  EXPECT_EQ(Cr().stackDepth, 0);
  ClearLog();
  crBegin(kPtTriangleList, kWorldFvf);
  for (int i = 0; i < 3; ++i) WorldVertex(static_cast<float>(i), 0, 5, 0xFFFFFFFFu);
  crEnd(0);
  ASSERT_EQ(Log().Count("SetTransform"), 1u);
  EXPECT_FLOAT_EQ(Log().Last("SetTransform")->floats[8], 0.0f);
}

// ---------------------------------------------------------------- transparent pass

TEST_F(DrawTest, SortedBatchesDrawFarToNearWithTheirState) {
  const int texture = EyeAtTheOriginAndATexture();
  ASSERT_GE(texture, 0);
  ASSERT_EQ(crBeginFrame(), 0);
  struct Batch {
    float z;
    uint32_t src, dst, cull;
    int texture;
  };
  const Batch batches[3] = {{10, kBlendSrcAlpha, kBlendInvSrcAlpha, kCullCCW, texture},
                            {20, kBlendOne, kBlendOne, kCullNone, -1},
                            {15, kBlendDestColor, kBlendZero, kCullCW, texture}};
  for (const Batch& b : batches) {
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crTranslate({0, 0, b.z});
    crBeginSorted(b.src, b.dst, kPtTriangleFan, kWorldFvf, b.texture, b.cull);
    for (int i = 0; i < 4; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFF000000u | static_cast<uint32_t>(b.z));
    crEnd(0);
  }
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);  // filed, not drawn
  ASSERT_EQ(Cr().sortedBatches.size(), 3u);
  EXPECT_FLOAT_EQ(Cr().sortedBatches[1].distance, 400.0f);
  ClearLog();
  ASSERT_EQ(crEndFrame(1), 0);

  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  const uint32_t order[3] = {20, 15, 10};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAt<uint32_t>(draws[i]->data, 12) & 0xFF, order[i]) << i;
  // Before each draw its world matrix went to the device.
  std::vector<float> worlds;
  for (const Call* c : Log().Find("SetTransform")) {
    if (c->args[0] == kTransformWorld) worlds.push_back(c->floats[14]);
  }
  EXPECT_EQ(worlds, (std::vector<float>{20, 15, 10}));
  // The pass's state: z test without z writes, no fog or specular, alpha test > 0.
  EXPECT_EQ(DeviceRenderState(kRsZEnable), 1u);
  EXPECT_EQ(DeviceRenderState(kRsZWriteEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsFogEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsSpecularEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsAlphaTestEnable), 1u);
  EXPECT_EQ(DeviceRenderState(kRsAlphaFunc), kCmpGreater);
  // The last batch drawn was the nearest: its blend, culling and texture are in effect.
  EXPECT_EQ(DeviceRenderState(kRsSrcBlend), kBlendSrcAlpha);
  EXPECT_EQ(DeviceRenderState(kRsCullMode), kCullCCW);
  EXPECT_EQ(Cr().boundTexture[0], texture);
  // The middle batch (destination colour over zero) was blended; the one/one batch too.
  bool sawMultiply = false;
  for (const auto& [state, value] : RenderStatesSet()) sawMultiply |= state == kRsSrcBlend && value == kBlendDestColor;
  EXPECT_TRUE(sawMultiply);
  EXPECT_TRUE(Cr().sortedBatches.empty());
  EXPECT_EQ(Cr().arenaUsed, 0u);
  EXPECT_EQ(crMatrixMode(kCrSlotWorld), kCrSlotWorld);
}

// Billboards placed by a translation alone that follow one another in the far-to-near order with
// the same texture, blending and culling are drawn with the first one's world matrix, their
// vertices moved by the difference, so that the device sees no change between them (and the GL
// renderer sends them as one draw); every vertex lands where it was filed. A batch that another
// texture, blending, culling or a world matrix that does more than move sets apart begins a run
// of its own.
TEST_F(DrawTest, BillboardsInARunShareTheFirstOnesWorldMatrix) {
  const int texture = EyeAtTheOriginAndATexture();
  ASSERT_GE(texture, 0);
  struct Billboard {
    float z;  // the translation along z: the order is far to near
    int texture;
    uint32_t dst, cull;
    bool turned;  // the world matrix stretches the batch as well as moving it
  };
  struct Case {
    const char* name;
    std::vector<Billboard> billboards;
    std::vector<int> runStarts;  // the billboards whose own matrix goes to the device
  };
  const Case cases[] = {
      {"one run", {{50, texture, kBlendInvSrcAlpha, kCullCCW, false}, {40, texture, kBlendInvSrcAlpha, kCullCCW, false},
                   {30, texture, kBlendInvSrcAlpha, kCullCCW, false}}, {0}},
      {"another texture", {{50, texture, kBlendInvSrcAlpha, kCullCCW, false}, {40, -1, kBlendInvSrcAlpha, kCullCCW, false},
                           {30, -1, kBlendInvSrcAlpha, kCullCCW, false}}, {0, 1}},
      {"other blending", {{50, texture, kBlendInvSrcAlpha, kCullCCW, false}, {40, texture, kBlendOne, kCullCCW, false},
                          {30, texture, kBlendInvSrcAlpha, kCullCCW, false}}, {0, 1, 2}},
      {"other culling", {{50, texture, kBlendInvSrcAlpha, kCullCCW, false}, {40, texture, kBlendInvSrcAlpha, kCullNone, false},
                         {30, texture, kBlendInvSrcAlpha, kCullNone, false}}, {0, 1}},
      {"a stretched one", {{50, texture, kBlendInvSrcAlpha, kCullCCW, false}, {40, texture, kBlendInvSrcAlpha, kCullCCW, true},
                        {30, texture, kBlendInvSrcAlpha, kCullCCW, false}, {20, texture, kBlendInvSrcAlpha, kCullCCW, false}},
       {0, 1, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(crBeginFrame(), 0);
    for (size_t b = 0; b < k.billboards.size(); ++b) {
      const Billboard& bb = k.billboards[b];
      crMatrixMode(kCrSlotWorld);
      crLoadIdentity();
      crTranslate({0.5f * static_cast<float>(b), 1.0f, bb.z});
      if (bb.turned) crScale({2.0f, 1.0f, 1.0f});
      crBeginSorted(kBlendSrcAlpha, bb.dst, kPtTriangleFan, kWorldFvf, bb.texture, bb.cull);
      for (int i = 0; i < 4; ++i) WorldVertex(static_cast<float>(i), static_cast<float>(i & 1), 0.25f, 0xFF000000u | static_cast<uint32_t>(b));
      crEnd(0);
    }
    ClearLog();
    ASSERT_EQ(crEndFrame(1), 0);
    // The world matrix in effect at each draw, from the calls in their order.
    std::vector<float> world(16, 0.0f);
    for (int i = 0; i < 4; ++i) world[static_cast<size_t>(i * 5)] = 1.0f;
    std::vector<int> runStarts;
    size_t drawn = 0;
    for (const Call& c : Log().calls()) {
      if (c.method == "SetTransform" && c.args[0] == kTransformWorld) world = c.floats;
      if (c.method != "DrawPrimitive") continue;
      ASSERT_LT(drawn, k.billboards.size());
      const size_t b = ReadAt<uint32_t>(c.data, 12) & 0xFF;
      EXPECT_EQ(b, drawn) << "drawn far to near";
      const Billboard& bb = k.billboards[b];
      if (world[12] == 0.5f * static_cast<float>(b) && world[14] == bb.z) runStarts.push_back(static_cast<int>(b));
      ASSERT_EQ(c.args[2], 4u);
      for (int i = 0; i < 4; ++i) {
        const float x = ReadAt<float>(c.data, static_cast<size_t>(i) * 24), y = ReadAt<float>(c.data, static_cast<size_t>(i) * 24 + 4),
                    z = ReadAt<float>(c.data, static_cast<size_t>(i) * 24 + 8);
        if (bb.turned) {
          // Drawn as filed, with its own matrix.
          EXPECT_EQ(x, static_cast<float>(i));
          EXPECT_EQ(y, static_cast<float>(i & 1));
          EXPECT_EQ(z, 0.25f);
          continue;
        }
        // Where its own translation put it.
        EXPECT_FLOAT_EQ(x + world[12], static_cast<float>(i) + 0.5f * static_cast<float>(b)) << b << " " << i;
        EXPECT_FLOAT_EQ(y + world[13], static_cast<float>(i & 1) + 1.0f) << b << " " << i;
        EXPECT_FLOAT_EQ(z + world[14], 0.25f + bb.z) << b << " " << i;
      }
      ++drawn;
    }
    EXPECT_EQ(drawn, k.billboards.size());
    EXPECT_EQ(runStarts, k.runStarts);
  }
}

TEST_F(DrawTest, SortedPassStateIsSetEvenWithoutBatches) {
  ASSERT_EQ(crBeginFrame(), 0);
  SetCachedRenderState(kRsZWriteEnable, 1);
  ClearLog();
  ASSERT_EQ(crEndFrame(1), 0);
  EXPECT_EQ(DeviceRenderState(kRsZWriteEnable), 0u);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 0u);
}

TEST_F(DrawTest, LargeSortedBatchesKeepTheirVertices) {
  crMatrixMode(kCrSlotView);
  crLoadIdentity();
  crUpdateCamera();
  ASSERT_EQ(crBeginFrame(), 0);
  // Larger than the arena's margin and, together, than its first size.
  const int counts[3] = {5000, 12000, 3};
  for (int b = 0; b < 3; ++b) {
    crBeginSorted(kBlendSrcAlpha, kBlendInvSrcAlpha, kPtTriangleList, kWorldFvf, -1, kCullNone);
    for (int i = 0; i < counts[b]; ++i) WorldVertex(static_cast<float>(i), static_cast<float>(b), 100.0f - static_cast<float>(b),
                  0xFF000000u | static_cast<uint32_t>(i));
    crEnd(0);
  }
  ClearLog();
  ASSERT_EQ(crEndFrame(1), 0);
  const auto draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  for (int b = 0; b < 3; ++b) {
    const Call* d = draws[b];
    ASSERT_EQ(d->args[2], static_cast<uint64_t>(counts[b]));
    const int last = counts[b] - 1;
    EXPECT_EQ(ReadAt<float>(d->data, 0 + 4), static_cast<float>(b));
    EXPECT_EQ(ReadAt<float>(d->data, static_cast<size_t>(last) * 24), static_cast<float>(last));
    EXPECT_EQ(ReadAt<uint32_t>(d->data, static_cast<size_t>(last) * 24 + 12), 0xFF000000u | static_cast<uint32_t>(last));
  }
}

// ---------------------------------------------------------------- limits of immediate batches

TEST_F(DrawTest, ImmediateBatchBeyondTheScratchGrowsThenRefuses) {
  crBegin(kPtTriangleList, kWorldFvf);
  const int n = 30000;  // 720 KB of vertices
  for (int i = 0; i < n; ++i) WorldVertex(static_cast<float>(i), 0, 0, static_cast<uint32_t>(i));
  crEnd(0);
  const Call* draw = Log().Last("DrawPrimitive");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[2], static_cast<uint64_t>(n));
  EXPECT_EQ(ReadAt<float>(draw->data, static_cast<size_t>(n - 1) * 24), static_cast<float>(n - 1));

  // Past the largest scratch, vertices are dropped (once logged) and nothing is overwritten.
  CaptureLog();
  crBegin(kPtPointList, kWorldFvf);
  const size_t limit = (kCrMaxScratchBytes) / 24;
  for (size_t i = 0; i < limit + 100; ++i) WorldVertex(static_cast<float>(i), 1, 2, 0xFFFFFFFFu);
  crEnd(0);
  draw = Log().Last("DrawPrimitive");
  EXPECT_EQ(draw->args[2], limit);
  EXPECT_EQ(ReadAt<float>(draw->data, (limit - 1) * 24), static_cast<float>(limit - 1));
  const std::string log = Logged();
  const size_t at = log.find("crVertex: batch of mode 0 is full");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("crVertex", at + 1), std::string::npos);
}

TEST_F(DrawTest, IndexListBeyondItsLimitIsCut) {
  crBeginIndexed(kWorldFvf, kPtTriangleList);
  for (int i = 0; i < 3; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  const size_t triangles = kCrMaxIndexScratchCount / 3 + 10;
  for (size_t t = 0; t < triangles; ++t) crIndex(0, 1, 2);
  crEnd(0);
  const Call* draw = Log().Last("DrawIndexedPrimitive");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[3], kCrMaxIndexScratchCount / 3 * 3);
}

// ---------------------------------------------------------------- vertex buffers and rings

class RingTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ring_ = crCreateBufferRing(2, kWorldFvf, 10, kPtTriangleList, 12);
    ASSERT_GE(ring_, 0);
    ClearLog();
  }
  // Opens a buffered batch of n vertices with one triangle per three; returns the first vertex.
  uint32_t Fill(uint32_t n, bool indices = true) {
    uint32_t first = 99;
    crBeginBuffered(ring_, n, &first);
    for (uint32_t i = 0; i < n; ++i) WorldVertex(static_cast<float>(first + i), 0, 0, 0xFFFFFFFFu);
    if (indices) {
      for (uint32_t i = 0; i + 2 < n; i += 3) crIndex(first + i, first + i + 1, first + i + 2);
    }
    crEnd(0);
    return first;
  }
  const CrVertexBuffer& Buffer(int i) { return *crGetBuffer(crGetBufferRing(ring_)->buffers[static_cast<size_t>(i)]); }
  int ring_ = -1;
};

TEST_F(RingTest, ExactFitStaysOneMoreMovesOn) {
  EXPECT_EQ(Fill(6), 0u);
  EXPECT_EQ(Log().Find("LockVB")[0]->args[0], kLockNoOverwrite | kLockWriteOnly | kLockNoSysLock);
  const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[2], 0u);  // start vertex
  EXPECT_EQ(draw->args[3], 6u);
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

  EXPECT_EQ(Fill(4), 6u);  // exactly the space left: same buffer, after its vertices
  EXPECT_EQ(crGetBufferRing(ring_)->position, 0);
  draw = Log().Last("DrawIndexedPrimitiveVB");
  EXPECT_EQ(draw->args[2], 6u);
  EXPECT_EQ(draw->args[3], 4u);
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2}));  // relative to the batch's first vertex
  EXPECT_EQ(Buffer(0).fill, 10u);
  EXPECT_EQ(Buffer(0).indexCount, 0u);

  ClearLog();
  EXPECT_EQ(Fill(1), 0u);  // one more: the next buffer, discarded
  EXPECT_EQ(crGetBufferRing(ring_)->position, 1);
  EXPECT_EQ(Log().Find("LockVB")[0]->args[0], kLockDiscardContents | kLockWriteOnly | kLockNoSysLock);
  EXPECT_EQ(Log().Find("LockVB")[0]->object, Buffer(1).buffer->ObjectId());
  EXPECT_EQ(Fill(9), 1u);
  EXPECT_EQ(Fill(3), 0u);  // round to the first buffer again
  EXPECT_EQ(crGetBufferRing(ring_)->position, 0);
  EXPECT_EQ(Buffer(0).fill, 3u);
}

TEST_F(RingTest, WithoutIndicesTheVerticesAreUsedButNothingIsDrawn) {
  EXPECT_EQ(Fill(5, false), 0u);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
  EXPECT_EQ(Log().Count("UnlockVB"), 1u);
  EXPECT_EQ(Buffer(0).fill, 5u);
  EXPECT_EQ(Fill(3), 5u);
}

TEST_F(RingTest, LimitsOfBuffersAreKept) {
  CaptureLog();
  uint32_t first = 99;
  crBeginBuffered(ring_, 11, &first);  // more than a whole buffer: refused
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(crGetWritePointer(), nullptr);
  WorldVertex(1, 2, 3, 0);
  crEnd(0);
  EXPECT_EQ(Log().Count("LockVB"), 0u);
  EXPECT_NE(Logged().find("crBeginBuffered: 11 vertices asked of a buffer of 10\n"), std::string::npos);

  // More vertices than the buffer holds and more triangles than its index list: the rest is
  // dropped, the buffer's memory and index list are never overrun.
  crBeginBuffered(ring_, 10, &first);
  for (int i = 0; i < 15; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  for (int t = 0; t < 6; ++t) crIndex(0, 1, 2);
  crEnd(0);
  const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[3], 10u);
  EXPECT_EQ(draw->indices.size(), 12u);
  void* memory = crLockBuffer(crGetBufferRing(ring_)->buffers[0], 0);
  ASSERT_NE(memory, nullptr);
  float x = 0;
  std::memcpy(&x, static_cast<uint8_t*>(memory) + 9 * 24, 4);
  EXPECT_EQ(x, 9.0f);
  crUnlockBuffer(crGetBufferRing(ring_)->buffers[0]);
}

TEST_F(RingTest, OpeningAnotherBatchClosesTheBufferedOne) {
  uint32_t first = 0;
  crBeginBuffered(ring_, 3, &first);
  WorldVertex(0, 0, 0, 0xFFFFFFFFu);
  crBegin(kPtTriangleList, kWorldFvf);  // replaces it: the buffer is unlocked, nothing drawn
  EXPECT_EQ(Log().Count("UnlockVB"), 1u);
  for (int i = 0; i < 3; ++i) WorldVertex(static_cast<float>(i), 0, 0, 0xFFFFFFFFu);
  crEnd(0);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
  EXPECT_EQ(Log().Count("DrawPrimitive"), 1u);
  EXPECT_EQ(Fill(3), 0u);  // the buffer is usable again
  // An unknown ring does nothing, not even close the open batch.
  crBegin(kPtTriangleList, kWorldFvf);
  crBeginBuffered(300, 3, &first);
  crBeginBuffered(-1, 3, &first);
  EXPECT_NE(crGetWritePointer(), nullptr);
  crEnd(0);
}

// A whole quad in one call writes the bytes and the triangles that its four lit vertices and
// two crIndex calls write, in every layout: the lit layout, copied as one block, and the
// others field by field. Quads written in place (the lit layout only) write the same.
TEST_F(DrawTest, AQuadInOneCallWritesWhatItsVerticesAndTrianglesWrite) {
  const CrLitVertex quads[2][4] = {
      {{1, 2, 3, 0x11223344u, 0x55000000u, 0.25f, 0.5f},
       {4, 5, 6, 0x66778899u, 0xAA000000u, 0.75f, 1.0f},
       {7, 8, 9, 0xBBCCDDEEu, 0xFF000000u, 1.25f, 1.5f},
       {10, 11, 12, 0x01020304u, 0x05000000u, 1.75f, 2.0f}},
      {{-1, -2, -3, 0x10203040u, 0x50000000u, 0.125f, 0.375f},
       {-4, -5, -6, 0x60708090u, 0xA0000000u, 0.625f, 0.875f},
       {-7, -8, -9, 0xB0C0D0E0u, 0xF0000000u, 1.125f, 1.375f},
       {-10, -11, -12, 0x0A0B0C0Du, 0x0E000000u, 1.625f, 1.875f}},
  };
  //                  lit   plain  screen  normal+3 sets  colour only
  for (const uint32_t fvf : {0x1C2u, 0x142u, 0x144u, 0x352u, 0x42u}) {
    for (const bool diagonal : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "format 0x" << std::hex << fvf << (diagonal ? " diagonal" : ""));
      const bool inPlace = fvf == 0x1C2u;  // laid out as CrLitVertex
      const int rings[3] = {crCreateBufferRing(1, fvf, 16, kPtTriangleList, 24),
                            crCreateBufferRing(1, fvf, 16, kPtTriangleList, 24),
                            crCreateBufferRing(1, fvf, 16, kPtTriangleList, 24)};
      for (const int ring : rings) ASSERT_GE(ring, 0);
      std::vector<uint16_t> drawn[3];
      for (int r = 0; r < 3; ++r) {
        uint32_t first = 0;
        crBeginBuffered(rings[r], 12, &first);
        if (r == 2) {
          // 16 vertices keep one spare: room for three quads of the five asked for.
          uint32_t room = 99;
          CrLitVertex* at = crQuadsLitRoom(5, room);
          if (!inPlace) {
            EXPECT_EQ(at, nullptr);
            EXPECT_EQ(room, 0u);
            for (uint32_t q = 0; q < 2; ++q) ASSERT_TRUE(crQuadLit(quads[q], first + 4 * q, diagonal));
          } else {
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(room, 3u);
            std::copy(&quads[0][0], &quads[0][0] + 8, at);
            crQuadsLitWritten(2, first, diagonal ? 3u : 0u);
          }
          crEnd(0);
          const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
          ASSERT_NE(draw, nullptr);
          drawn[r] = draw->indices;
          continue;
        }
        for (uint32_t q = 0; q < 2; ++q) {
          const uint32_t v = first + 4 * q;
          if (r == 0) {
            ASSERT_TRUE(crQuadLit(quads[q], v, diagonal));
            continue;
          }
          for (const CrLitVertex& x : quads[q]) crVertex3DLit(x.x, x.y, x.z, x.diffuse, x.specular, x.u, x.v);
          if (diagonal) {
            crIndex(v, v + 1, v + 2);
            crIndex(v, v + 2, v + 3);
          } else {
            crIndex(v, v + 1, v + 3);
            crIndex(v + 1, v + 2, v + 3);
          }
        }
        crEnd(0);
        const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
        ASSERT_NE(draw, nullptr);
        drawn[r] = draw->indices;
      }
      EXPECT_EQ(drawn[0].size(), 12u);
      EXPECT_EQ(drawn[0], drawn[1]);
      EXPECT_EQ(drawn[0], drawn[2]);
      crSetVertexFormat(fvf);
      const size_t bytes = 8 * crGetVertexLayout().stride;
      std::vector<uint8_t> written[3];
      for (int r = 0; r < 3; ++r) {
        const int buffer = crGetBufferRing(rings[r])->buffers[0];
        const auto* memory = static_cast<const uint8_t*>(crLockBuffer(buffer, 0));
        ASSERT_NE(memory, nullptr);
        written[r].assign(memory, memory + bytes);
        crUnlockBuffer(buffer);
      }
      EXPECT_EQ(written[0], written[1]);
      EXPECT_EQ(written[0], written[2]);
      for (const int ring : rings) crDestroyBufferRing(ring);
    }
  }
}

// Quads written in place in a batch after another in the same buffer: each quad's two triangles
// count from the batch's first vertex and follow its own bit of the splits, across a full call
// of 64 quads with the splits mixed (the last bit set too) and a second call after it.
TEST_F(DrawTest, QuadsInPlaceFollowTheirSplitsAfterAnotherBatch) {
  const int ring = crCreateBufferRing(1, 0x1C2u, 400, kPtTriangleList, 600);
  ASSERT_GE(ring, 0);
  uint32_t first = 0;
  crBeginBuffered(ring, 5, &first);
  for (int i = 0; i < 5; ++i) crVertex3DLit(static_cast<float>(i), 0, 0, 0xFFFFFFFFu, 0, 0, 0);
  crIndex(first, first + 1, first + 2);
  crEnd(0);
  ASSERT_EQ(first, 0u);
  crBeginBuffered(ring, 4 * 67, &first);
  ASSERT_EQ(first, 5u);
  const uint64_t splits[2] = {0xA5F03C9612348001ull, 0x5ull};
  const uint32_t counts[2] = {64, 3};
  std::vector<uint16_t> expected;
  uint32_t quad = 0;
  for (int call = 0; call < 2; ++call) {
    uint32_t room = 0;
    CrLitVertex* at = crQuadsLitRoom(counts[call], room);
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(room, counts[call]);
    for (uint32_t k = 0; k < 4 * room; ++k) {
      const float f = static_cast<float>(4 * quad + k);
      at[k] = {f, -f, 0.5f * f, 0xFF000000u + k, 0, 0.25f * f, 0.125f * f};
    }
    crQuadsLitWritten(room, first + 4 * quad, splits[call]);
    for (uint32_t q = 0; q < room; ++q, ++quad) {
      const bool diagonal = ((splits[call] >> q) & 1u) != 0;
      const uint32_t split[2][6] = {{0, 1, 3, 1, 2, 3}, {0, 1, 2, 0, 2, 3}};
      for (const uint32_t k : split[diagonal ? 1 : 0]) expected.push_back(static_cast<uint16_t>(4 * quad + k));
    }
  }
  crEnd(0);
  const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->indices, expected);
  crDestroyBufferRing(ring);
}

// A run of lit vertices and the indices of its triangles written in place give the device what
// the same vertices through crVertex3DLit and triangles through crIndex give it, in a batch after
// another in the same buffer too (the indices count from the batch's first vertex). The places
// are handed out only when the batch's vertices are laid out as CrLitVertex, it is buffered, and
// it has room for the whole run, the vertices with one to spare (the call path's last vertex
// would make room first).
TEST_F(DrawTest, VerticesAndIndicesInPlaceWriteWhatTheCallsWrite) {
  struct Case {
    const char* what;
    uint32_t fvf;
    uint32_t capacity, indexCapacity;  // of the ring's buffer
    uint32_t before;                   // vertices of an earlier batch in the buffer
    uint32_t count, indexCount;        // asked for in place
    bool immediate;                    // an indexed immediate batch instead of the ring's
    bool verticesInPlace, indicesInPlace;
  };
  const Case cases[] = {
      {"room for both", 0x1C2u, 16, 24, 0, 6, 6, false, true, true},
      {"after another batch", 0x1C2u, 16, 24, 5, 6, 9, false, true, true},
      {"one vertex to spare", 0x1C2u, 16, 24, 0, 15, 24, false, true, true},
      {"no vertex to spare", 0x1C2u, 16, 24, 0, 16, 15, false, false, true},
      {"too many indices", 0x1C2u, 16, 12, 0, 6, 15, false, true, false},
      {"another layout", 0x142u, 16, 24, 0, 6, 6, false, false, true},
      {"an immediate batch", 0x1C2u, 16, 24, 0, 6, 6, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CrLitVertex> run(c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      const float f = static_cast<float>(i);
      run[i] = {f, 2 * f, -f, 0x10203040u + i, 0x01000000u * i, 0.5f * f, 0.25f * f};
    }
    std::vector<uint16_t> drawn[2];
    std::vector<uint8_t> written[2];
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
      const int ring = crCreateBufferRing(1, c.fvf, c.capacity, kPtTriangleList, c.indexCapacity);
      ASSERT_GE(ring, 0);
      uint32_t first = 0;
      if (c.before > 0) {
        crBeginBuffered(ring, c.before, &first);
        for (uint32_t i = 0; i < c.before; ++i) crVertex3DLit(9, 9, 9, 0xFFFFFFFFu, 0, 0, 0);
        crEnd(0);
      }
      if (c.immediate) {
        crBeginIndexed(c.fvf, kPtTriangleList);
        first = 0;
      } else {
        crBeginBuffered(ring, c.count, &first);
      }
      ASSERT_EQ(first, c.before);
      CrLitVertex* at = inPlace ? crLitVerticesRoom(c.count) : nullptr;
      if (inPlace) {
        EXPECT_EQ(at != nullptr, c.verticesInPlace);
      }
      if (at != nullptr) {
        std::copy(run.begin(), run.end(), at);
        crLitVerticesWritten(c.count);
      } else {
        for (const CrLitVertex& v : run) crVertex3DLit(v.x, v.y, v.z, v.diffuse, v.specular, v.u, v.v);
      }
      // Triangles over the run's vertices, each a different turn of three.
      uint32_t base = 77;
      uint16_t* out = inPlace ? crIndicesRoom(c.indexCount, base) : nullptr;
      if (inPlace) {
        EXPECT_EQ(out != nullptr, c.indicesInPlace);
      }
      if (out != nullptr) {
        EXPECT_EQ(base, first);
      }
      for (uint32_t k = 0; k < c.indexCount; k += 3) {
        const uint32_t a = first + k % c.count, b = first + (k + 1) % c.count, d = first + (k + 2) % c.count;
        if (out != nullptr) {
          *out++ = static_cast<uint16_t>(a - base);
          *out++ = static_cast<uint16_t>(b - base);
          *out++ = static_cast<uint16_t>(d - base);
        } else {
          crIndex(a, b, d);
        }
      }
      if (out != nullptr) crIndicesWritten(c.indexCount);
      ClearLog();
      crEnd(0);
      const Call* draw = Log().Last(c.immediate ? "DrawIndexedPrimitive" : "DrawIndexedPrimitiveVB");
      ASSERT_NE(draw, nullptr);
      drawn[inPlace] = draw->indices;
      if (!c.immediate) {
        const int buffer = crGetBufferRing(ring)->buffers[0];
        const auto* memory = static_cast<const uint8_t*>(crLockBuffer(buffer, 0));
        ASSERT_NE(memory, nullptr);
        written[inPlace].assign(memory, memory + static_cast<size_t>(c.capacity) * crGetBuffer(buffer)->stride);
        crUnlockBuffer(buffer);
      }
      crDestroyBufferRing(ring);
    }
    EXPECT_FALSE(drawn[0].empty());
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(written[0], written[1]);
  }
}

// Screen quads written in place leave in the batch exactly the vertex bytes and indices that
// crDiffuse, crTexCoord and crVertex2D per vertex and crIndex per triangle leave, in an indexed
// batch (after quads of its own too) and in a ring's buffer after another batch (the indices count
// from the batch's first vertex), and a quad through the calls afterwards lands behind them. The
// place is handed out only for the XYZRHW | DIFFUSE | TEX1 layout, in an indexed or buffered batch
// with room for all of the quads: their vertices with one to spare and their indices.
TEST_F(DrawTest, ScreenQuadsInPlaceWriteWhatTheCallsWrite) {
  enum Mode { kIndexed, kBuffered, kPlain };
  struct Case {
    const char* what;
    uint32_t fvf;
    Mode mode;
    uint32_t capacity, indexCapacity;  // of the ring's buffer
    uint32_t before;                   // vertices of an earlier batch in the ring's buffer
    uint32_t quadsBefore;              // quads through the calls earlier in the same batch
    uint32_t quads;                    // asked for in place
    bool inPlace;
  };
  const Case cases[] = {
      {"indexed", 0x144u, kIndexed, 0, 0, 0, 0, 3, true},
      {"indexed after quads of its own", 0x144u, kIndexed, 0, 0, 0, 2, 3, true},
      {"buffered after another batch", 0x144u, kBuffered, 40, 60, 5, 1, 3, true},
      {"one vertex to spare", 0x144u, kBuffered, 17, 60, 0, 1, 3, true},
      {"no vertex to spare", 0x144u, kBuffered, 16, 60, 0, 1, 3, false},
      {"too few indices", 0x144u, kBuffered, 40, 23, 0, 1, 3, false},
      {"no rhw", 0x1C2u, kIndexed, 0, 0, 0, 0, 3, false},
      {"a specular colour", 0x1C4u, kIndexed, 0, 0, 0, 0, 3, false},
      {"a batch without indices", 0x144u, kPlain, 0, 0, 0, 0, 3, false},
  };
  const float depth = 0.375f;
  // Quad q's vertex k: every field different from every other quad's and vertex's.
  const auto vertexOf = [&](uint32_t q, int k) {
    const float f = static_cast<float>(4 * q + static_cast<uint32_t>(k));
    return CrScreenVertex{10 + f, 20 - f, depth, 1.0f, 0x80102030u + 0x01010101u * (4 * q + k), 0.125f * f, 0.0625f * f};
  };
  const auto callQuad = [&](uint32_t q, uint32_t first) {
    for (int k = 0; k < 4; ++k) {
      const CrScreenVertex v = vertexOf(q, k);
      crDiffuse(v.diffuse);
      crTexCoord(v.u, v.v);
      crVertex2D(v.x, v.y);
    }
    crIndex(first, first + 1, first + 2);
    crIndex(first, first + 2, first + 3);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> written[2];
    std::vector<uint16_t> indices[2];
    uint32_t vertexCount[2] = {};
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
      const int ring = c.mode == kBuffered ? crCreateBufferRing(1, c.fvf, c.capacity, kPtTriangleList, c.indexCapacity) : -1;
      uint32_t first = 0;
      if (c.mode == kBuffered) {
        ASSERT_GE(ring, 0);
        if (c.before > 0) {
          crBeginBuffered(ring, c.before, &first);
          for (uint32_t i = 0; i < c.before; ++i) crVertex2D(9, 9);
          crEnd(0);
        }
        crBeginBuffered(ring, 4 * (c.quadsBefore + c.quads), &first);
        ASSERT_EQ(first, c.before);
      } else if (c.mode == kIndexed) {
        crBeginIndexed(c.fvf, kPtTriangleList);
      } else {
        crBegin(kPtTriangleList, c.fvf);
      }
      crSetDepth2D(depth);
      const uint8_t* start = Cr().writePointer;
      uint32_t quad = 0, counter = first;
      for (; quad < c.quadsBefore; ++quad, counter += 4) callQuad(quad, counter);
      CrScreenVertex* at = inPlace ? crScreenQuadsRoom(c.quads) : nullptr;
      if (inPlace) {
        EXPECT_EQ(at != nullptr, c.inPlace);
      }
      if (at != nullptr) {
        for (uint32_t q = 0; q < c.quads; ++q) {
          for (int k = 0; k < 4; ++k) at[4 * q + static_cast<uint32_t>(k)] = vertexOf(quad + q, k);
        }
        crScreenQuadsWritten(c.quads, counter);
        quad += c.quads;
        counter += 4 * c.quads;
      } else {
        for (uint32_t q = 0; q < c.quads; ++q, ++quad, counter += 4) callQuad(quad, counter);
      }
      // One more quad through the calls lands behind what went in place, if it has room.
      callQuad(quad, counter);
      const CrContext& cr = Cr();
      vertexCount[inPlace] = cr.vertexCount;
      written[inPlace].assign(start, start + static_cast<size_t>(cr.vertexCount) * cr.layout.stride);
      if (c.mode == kIndexed) {
        indices[inPlace].assign(cr.indexScratch.begin(), cr.indexScratch.begin() + cr.indexCount);
      } else if (c.mode == kBuffered) {
        const CrVertexBuffer& b = *crGetBuffer(crGetBufferRing(ring)->buffers[0]);
        indices[inPlace].assign(b.indices.begin(), b.indices.begin() + b.indexCount);
      }
      crEnd(0);
      if (ring >= 0) crDestroyBufferRing(ring);
    }
    EXPECT_GT(vertexCount[0], 4 * c.quadsBefore);
    EXPECT_EQ(vertexCount[0], vertexCount[1]);
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(indices[0], indices[1]);
    EXPECT_EQ(indices[0].empty(), c.mode == kPlain);
  }
}

TEST_F(DrawTest, BufferHandlesAndDrawing) {
  EXPECT_EQ(crCreateBuffer(kWorldFvf, 0, kPtTriangleList, 0), -2);
  EXPECT_EQ(crCreateBuffer(kWorldFvf, 70000, kPtTriangleList, 0), -2);
  backend_->InjectFailure({"CreateVertexBuffer", kErrOutOfMemory, 0, 1, nullptr});
  EXPECT_EQ(crCreateBuffer(kWorldFvf, 10, kPtTriangleList, 0), -2);

  const int plain = crCreateBuffer(kWorldFvf, 8, kPtTriangleStrip, 0);
  const int indexed = crCreateBuffer(kWorldFvf, 8, kPtTriangleList, 6);
  ASSERT_EQ(plain, 0);
  ASSERT_EQ(indexed, 1);
  EXPECT_EQ(Log().Last("CreateVertexBuffer")->args[0], kVbCapsWriteOnly);  // hardware T&L: video memory
  void* memory = crLockBuffer(plain, 0);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(Log().Last("LockVB")->args[0], kLockWait | kLockWriteOnly | kLockNoSysLock);
  crUnlockBuffer(plain);
  ClearLog();
  crDrawBuffer(plain, 2, 100);  // limited to the capacity
  crDrawBuffer(plain, 0, 0);    // nothing
  crDrawBuffer(77, 0, 5);       // no such buffer
  ASSERT_EQ(Log().Count("DrawPrimitiveVB"), 1u);
  EXPECT_EQ(Log().Last("DrawPrimitiveVB")->args[2], 2u);
  EXPECT_EQ(Log().Last("DrawPrimitiveVB")->args[3], 6u);
  CrVertexBuffer* b = crGetBuffer(indexed);
  b->indices = {0, 1, 2, 2, 1, 3};
  b->indexCount = 6;
  crDrawBuffer(indexed, 3, 100);
  const Call* draw = Log().Last("DrawIndexedPrimitiveVB");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[2], 0u);
  EXPECT_EQ(draw->args[3], 8u);
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{2, 1, 3}));
  crDestroyBuffer(plain);
  EXPECT_EQ(crGetBuffer(plain), nullptr);
  EXPECT_EQ(crCreateBuffer(kWorldFvf, 4, kPtTriangleList, 0), plain);  // the handle is free again
}

TEST_F(DrawTest, AllHandlesTaken) {
  for (int i = 0; i < kCrMaxVertexBuffers; ++i) ASSERT_EQ(crCreateBuffer(0x42, 1, kPtPointList, 0), i);
  EXPECT_EQ(crCreateBuffer(0x42, 1, kPtPointList, 0), -1);
  EXPECT_EQ(crCreateBufferRing(1, 0x42, 1, kPtPointList, 0), -1);
  crDestroyBuffer(4000);
  const int ring = crCreateBufferRing(1, 0x42, 1, kPtPointList, 0);
  EXPECT_GE(ring, 0);
  EXPECT_EQ(crGetBufferRing(ring)->buffers, std::vector<int32_t>{4000});
}

TEST_F(DrawTest, RingThatCannotBeMadeLeavesNothing) {
  backend_->InjectFailure({"CreateVertexBuffer", kErrOutOfVideoMemory, 2, 1, nullptr});
  EXPECT_EQ(crCreateBufferRing(4, kWorldFvf, 100, kPtTriangleList, 300), -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(crGetBuffer(i), nullptr) << i;
  EXPECT_EQ(crCreateBufferRing(0, kWorldFvf, 100, kPtTriangleList, 300), -1);
  const int ring = crCreateBufferRing(2, kWorldFvf, 100, kPtTriangleList, 300);
  ASSERT_EQ(ring, 0);
  EXPECT_EQ(crDestroyBufferRing(ring), 0);
  EXPECT_EQ(crDestroyBufferRing(ring), -1);
  EXPECT_EQ(crGetBuffer(0), nullptr);
}

TEST(RendererSoftwareDevice, BuffersGoToSystemMemoryWithoutHardwareTransform) {
  crResetContext();
  gfx::DeviceDescription d = gfx::DefaultDeviceDescription();
  d.drivers[0].devices[0].desc.devCaps &= ~kDevCapsHwTransformAndLight;
  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  auto backend = CreateRecordingBackend(d);
  SetCurrentBackend(backend);
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ASSERT_EQ(crCreateDevice(64, 64, 32, 16, 0, 0, 1), 0);
  ASSERT_GE(crCreateBuffer(kWorldFvf, 4, kPtTriangleList, 0), 0);
  EXPECT_EQ(backend->Calls().Last("CreateVertexBuffer")->args[0], kVbCapsWriteOnly | kVbCapsSystemMemory);
  crResetContext();
  ResetCurrentBackend();
}

TEST_F(DrawTest, FanOfScreenVertices) {
  struct V {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
  } quad[4] = {};
  crDrawFan2D(quad, 4);
  crDrawFan2D(nullptr, 4);
  crDrawFan2D(quad, 0);
  ASSERT_EQ(Log().Count("DrawPrimitive"), 1u);
  EXPECT_EQ(Log().Last("DrawPrimitive")->args, (std::vector<uint64_t>{kPtTriangleFan, 0x1C4, 4, 0}));
}

}  // namespace
}  // namespace kvz
