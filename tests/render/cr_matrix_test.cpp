// Matrix slots, the stack and the view builders, the dirty slots sent just before each draw,
// and the frame bracket: frame rate, clearing, presentation and lost-device recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::RendererTest;
using namespace platform::gfx;

void ExpectMatrixNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

void DrawOneTriangle() {
  crBegin(kPtTriangleList, kFvfXyz | kFvfDiffuse);
  for (int i = 0; i < 3; ++i) {
    crDiffuse(0xFFFFFFFFu);
    crVertex3D(static_cast<float>(i), 0.0f, 1.0f);
  }
  crEnd(0);
}

class MatrixTest : public RendererTest {
 protected:
  void TearDown() override {
    platform::SetTickCountSource(nullptr);
    RendererTest::TearDown();
  }
};

TEST_F(MatrixTest, TheTransformGivenLastActsFirst) {
  crMatrixMode(0);
  crLoadIdentity();
  crTranslate({1, 2, 3});
  crScale({2, 2, 2});
  Vector3 out;
  crTransformPoint({1, 0, 0}, out);
  ExpectMatrixNear(out, 3, 2, 3);  // scaled first, then moved
  crTransformVector({1, 0, 0}, out);
  ExpectMatrixNear(out, 2, 0, 0);
  float w = 0;
  crTransformPointW({0, 0, 0}, out, w);
  EXPECT_FLOAT_EQ(w, 1.0f);

  // Moved along z first, then turned a quarter about y by the quaternion's matrix.
  crLoadIdentity();
  Quaternion q;
  q.FromAxisAngle({0, 1, 0}, 3.14159265f / 2.0f);
  crRotate(q);
  crTranslate({0, 0, 5});
  crTransformPoint({1, 0, 0}, out);
  ExpectMatrixNear(out, -5, 0, 1);  // (1, 0, 5) turned: x goes to +z, z to -x

  Vector3 row;
  crGetMatrixRow(row, 3);
  ExpectMatrixNear(row, -5, 0, 0);
}

TEST_F(MatrixTest, SlotsOutsideTheTableAreLeftAlone) {
  crMatrixMode(0);
  crLoadIdentity();
  crTranslate({7, 0, 0});
  EXPECT_EQ(crMatrixMode(14), 0);
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], 7.0f);  // slot 0 answers for it
  Matrix4 m;
  Matrix4::SetZero(m);
  crLoadMatrix(m);
  crMultMatrix(m);
  crTranslate({1, 1, 1});
  EXPECT_EQ(crPushMatrix(), -1);
  EXPECT_EQ(crPopMatrix(), -1);
  crMatrixMode(-3);
  crInvertMatrix();
  crMatrixMode(0);
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(crGetMatrix().m[0][0], 1.0f);
  crMultMatrixSlot(14);
  crMultMatrixSlot(-1);
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], 7.0f);
  crMultMatrixSlot(0);  // by itself
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], 14.0f);
}

TEST_F(MatrixTest, StackHoldsSixtyFourAndRefusesMore) {
  crMatrixMode(1);
  for (int i = 0; i < kCrMatrixStackDepth; ++i) {
    crLoadIdentity();
    crTranslate({static_cast<float>(i), 0, 0});
    ASSERT_EQ(crPushMatrix(), 0) << i;
  }
  crLoadIdentity();
  EXPECT_EQ(crPushMatrix(), -1);
  EXPECT_EQ(Cr().stackDepth, kCrMatrixStackDepth);
  for (int i = kCrMatrixStackDepth - 1; i >= 0; --i) {
    ASSERT_EQ(crPopMatrix(), 0);
    EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], static_cast<float>(i));
  }
  EXPECT_EQ(crPopMatrix(), -1);
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][0], 0.0f);
}

TEST_F(MatrixTest, DirtyDeviceSlotsAreSentBeforeTheNextDrawOnly) {
  StartRenderer();
  ClearLog();
  crMatrixMode(2);
  crLoadIdentity();
  DrawOneTriangle();
  EXPECT_EQ(Log().Count("SetTransform"), 0u);  // working slots are never sent

  crMatrixMode(kCrSlotView);
  crLoadIdentity();
  crTranslate({0, 0, 4});
  crMatrixMode(10);
  crScale({2, 2, 1});
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  ClearLog();
  DrawOneTriangle();
  EXPECT_EQ(Log().Methods(), (std::vector<std::string>{"SetTransform", "SetTransform", "SetTransform",
                                                       "DrawPrimitive"}));
  const auto sent = Log().Find("SetTransform");
  EXPECT_EQ(sent[0]->args[0], kTransformWorld);
  EXPECT_EQ(sent[1]->args[0], kTransformView);
  EXPECT_EQ(sent[2]->args[0], kTransformTexture0);
  EXPECT_FLOAT_EQ(sent[1]->floats[14], 4.0f);  // row 3, column 2
  ClearLog();
  DrawOneTriangle();
  EXPECT_EQ(Log().Count("SetTransform"), 0u);
  float view[16];
  Cr().device->GetTransform(kTransformView, view);
  EXPECT_FLOAT_EQ(view[14], 4.0f);
  EXPECT_EQ(Cr().dirtyMask & ~0xFu, 0u);
}

TEST_F(MatrixTest, LookAtBuildsALeftHandedView) {
  crMatrixMode(0);
  crLoadIdentity();
  ASSERT_EQ(crLookAt({0, 10, -10}, {0, 0, 0}, {0, 1, 0}), 0);
  Vector3 out;
  crTransformPoint({0, 10, -10}, out);
  ExpectMatrixNear(out, 0, 0, 0);  // the eye at the origin
  crTransformPoint({0, 0, 0}, out);
  ExpectMatrixNear(out, 0, 0, std::sqrt(200.0f));  // the target straight ahead on +z
  crTransformPoint({1, 0, 0}, out);
  EXPECT_NEAR(out.x, 1.0f, 1e-5f);  // +x stays to the right

  // The eye on the target: -1, nothing changes.
  const Matrix4 before = crGetMatrix();
  EXPECT_EQ(crLookAt({1, 2, 3}, {1, 2, 3}, {0, 1, 0}), -1);
  EXPECT_EQ(std::memcmp(&before, &crGetMatrix(), sizeof before), 0);

  // Looking straight down with up along the view: the y axis is tried, then z.
  crLoadIdentity();
  ASSERT_EQ(crLookAt({0, 10, 0}, {0, 0, 0}, {0, -1, 0}), 0);
  crTransformPoint({0, 0, 1}, out);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);  // world +z is up on the screen
  crLoadIdentity();
  ASSERT_EQ(crLookAt({0, 0, 0}, {0, 0, 5}, {0, 0, 2}), 0);  // up along z: y is used
  crTransformPoint({0, 1, 0}, out);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);
}

TEST_F(MatrixTest, PerspectiveTakesTheScreenAspectWhenNegative) {
  StartRenderer(1024, 768);
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(1.0f, -1.0f, 2.0f, 100.0f);
  const Matrix4& p = crGetMatrix();
  const float cot = 1.0f / std::tan(0.5f);
  EXPECT_FLOAT_EQ(p.m[0][0], cot);
  EXPECT_FLOAT_EQ(p.m[1][1], cot / 0.75f);
  EXPECT_FLOAT_EQ(p.m[2][2], 100.0f / 98.0f);
  EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(p.m[3][2], -200.0f / 98.0f);
  EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
  // Depth runs 0 at the near plane to 1 at the far plane.
  Vector3 out;
  float w = 0;
  crTransformPointW({0, 0, 2}, out, w);
  EXPECT_NEAR(out.z / w, 0.0f, 1e-6f);
  crTransformPointW({0, 0, 100}, out, w);
  EXPECT_NEAR(out.z / w, 1.0f, 1e-6f);
}

TEST_F(MatrixTest, DepthRangeOffsetMovesBothPlanes) {
  StartRenderer();
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(1.2f, 0.75f, 1.0f, 500.0f);
  const Matrix4 original = crGetMatrix();
  crMatrixMode(kCrSlotWorld);
  Matrix4 saved;
  crOffsetDepthRange(0.5f, &saved);
  EXPECT_EQ(crMatrixMode(kCrSlotWorld), kCrSlotWorld);  // the current slot is kept
  EXPECT_EQ(std::memcmp(&saved, &original, sizeof saved), 0);
  const Matrix4& p = Cr().matrices[kCrSlotProjection];
  const float n = -p.m[3][2] / p.m[2][2];
  const float f = -(p.m[2][2] * n) / (1.0f - p.m[2][2]);
  EXPECT_NEAR(n, 1.5f, 1e-3f);
  EXPECT_NEAR(f, 500.5f, 0.05f);
  EXPECT_FLOAT_EQ(p.m[0][0], original.m[0][0]);  // the field of view stays
  // A point half way is nearer in depth afterwards.
  auto depth = [](const Matrix4& m, float z) { return (z * m.m[2][2] + m.m[3][2]) / z; };
  EXPECT_LT(depth(p, 250.0f), depth(original, 250.0f));
  EXPECT_TRUE(Cr().dirtyMask & (1u << kCrSlotProjection));
  crOffsetDepthRange(-0.5f, nullptr);
  EXPECT_NEAR(-Cr().matrices[kCrSlotProjection].m[3][2] / Cr().matrices[kCrSlotProjection].m[2][2], 1.0f, 1e-3f);
}

TEST_F(MatrixTest, ViewportMatrixAndInversions) {
  StartRenderer(640, 480);
  crSetViewport(10, 20, 101, 51);
  EXPECT_EQ(Log().Last("SetViewport")->args, (std::vector<uint64_t>{10, 20, 101, 51}));
  crMatrixMode(0);
  crLoadIdentity();
  crMultViewportMatrix();
  Vector3 out;
  crTransformPoint({-1, 1, 0.5f}, out);
  ExpectMatrixNear(out, 10, 20, 0.5f);  // top left; halves taken in whole pixels
  crTransformPoint({1, -1, 0}, out);
  ExpectMatrixNear(out, 110, 70, 0);
  crSetViewport(-1, 0, 0, 0);
  EXPECT_EQ(Log().Last("SetViewport")->args, (std::vector<uint64_t>{0, 0, 640, 480}));

  crLoadIdentity();
  crScale({2, 4, 8});
  crTranslate({1, 2, 3});
  crInvertMatrix();
  crTransformPoint({4, 12, 32}, out);
  ExpectMatrixNear(out, 1, 1, 1);
  crInvertRotation();
  EXPECT_FLOAT_EQ(crGetMatrix().m[3][3], 0.0f);
  // A matrix that cannot be inverted stays as it was.
  crLoadIdentity();
  crScale({0, 1, 1});
  const Matrix4 singular = crGetMatrix();
  crInvertMatrix();
  crInvertRotation();
  EXPECT_EQ(std::memcmp(&singular, &crGetMatrix(), sizeof singular), 0);
}

// ---------------------------------------------------------------- frames

TEST_F(MatrixTest, FrameRateOfTheLastMeasuredSecond) {
  uint32_t now = 50000;
  platform::SetTickCountSource([&now] { return now; });
  StartRenderer();
  crBeginFrame();  // the first measurement starts the count
  crEndFrame(1);
  for (int i = 0; i < 61; ++i) {
    now += 10;
    crBeginFrame();
    crEndFrame(1);
  }
  EXPECT_EQ(crGetFps(), 0);
  now = 50000 + 1200;
  crBeginFrame();
  crEndFrame(1);
  EXPECT_NEAR(Cr().fps, 61.0f / 1.2f, 1e-3f);
  EXPECT_EQ(crGetFps(), 51);
}

TEST_F(MatrixTest, FrameBracketClearsDrawsTransparentBatchesAndPresents) {
  StartRenderer(320, 200);
  ClearLog();
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(1), 0);
  const std::vector<std::string> methods = Log().Methods();
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ(methods.front(), "Clear");
  EXPECT_EQ(methods[1], "BeginScene");
  EXPECT_EQ(methods[methods.size() - 2], "EndScene");
  EXPECT_EQ(methods.back(), "Blt");
  const gfx::Call* clear = Log().Find("Clear")[0];
  EXPECT_EQ(clear->args, (std::vector<uint64_t>{0, kClearTarget | kClearZBuffer | kClearStencil, 0x00FF0000u, 0}));
  EXPECT_FLOAT_EQ(clear->floats[0], 1.0f);
  const gfx::Call* present = Log().Last("Blt");
  EXPECT_EQ(present->object, Cr().primarySurface->ObjectId());
  EXPECT_EQ(present->args[4], Cr().backBuffer->ObjectId());
  EXPECT_EQ(present->args[0], 0u);
  EXPECT_EQ(present->args[2], 320u);

  // A clear colour with alpha leaves the colour buffer alone; present 0 ends without showing.
  crSetClearColor(0x80000000u);
  ClearLog();
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(0), 0);
  EXPECT_EQ(Log().Find("Clear")[0]->args[1], kClearZBuffer | kClearStencil);
  EXPECT_EQ(Log().Count("Blt"), 0u);
  EXPECT_EQ(Log().Count("EndScene"), 1u);
}

TEST_F(MatrixTest, FullScreenFramesFlip) {
  UseBackend();
  ASSERT_EQ(crInit(nullptr, 0), 0);
  const CrDriverInfo& driver = crGetDriverList()[0];
  ASSERT_EQ(crSelectDevice(&driver, &driver.devices[0]), 0);
  ASSERT_EQ(crCreateDevice(640, 480, 16, 16, 0, 0, 0), 0);
  ClearLog();
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(1), 0);
  EXPECT_EQ(Log().Find("Clear")[0]->args[1], kClearTarget | kClearZBuffer);  // no stencil bits
  EXPECT_EQ(Log().Methods().back(), "Flip");
}

TEST_F(MatrixTest, LostDeviceIsRecovered) {
  StartRenderer();
  CaptureLog();
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(1), 0);

  backend_->SetDeviceLost(true);
  EXPECT_EQ(crBeginFrame(), -3);  // the clear fails on the lost surface
  EXPECT_TRUE(Cr().deviceLost);
  EXPECT_FALSE(Cr().frameOk);
  EXPECT_EQ(crEndFrame(1), 0);  // nothing to end
  EXPECT_EQ(crBeginFrame(), -2);
  EXPECT_EQ(crBeginFrame(), -2);

  backend_->SetDeviceLost(false);
  ClearLog();
  EXPECT_EQ(crBeginFrame(), 0);
  EXPECT_EQ(Log().Methods()[0], "TestCooperativeLevel");
  EXPECT_EQ(Log().Methods()[1], "RestoreAllSurfaces");
  EXPECT_TRUE(Cr().frameOk);
  EXPECT_FALSE(Cr().deviceLost);
  DrawOneTriangle();
  EXPECT_EQ(crEndFrame(1), 0);

  // Lost between the clear and the end of the frame: the scene still closes, and the next
  // frame begins after the restore.
  ASSERT_EQ(crBeginFrame(), 0);
  backend_->SetDeviceLost(true);
  EXPECT_NE(crEndFrame(1), 0);
  EXPECT_TRUE(Cr().deviceLost);
  backend_->SetDeviceLost(false);
  EXPECT_EQ(crBeginFrame(), 0);
  EXPECT_EQ(crEndFrame(1), 0);

  // Surfaces that cannot be restored: -1 and a log line, and the device stays lost.
  backend_->InjectFailure({"Clear", kErrSurfaceLost, 0, 1, nullptr});
  EXPECT_EQ(crBeginFrame(), -3);
  backend_->InjectFailure({"RestoreAllSurfaces", kErrWrongMode, 0, 1, nullptr});
  EXPECT_EQ(crBeginFrame(), -1);
  EXPECT_TRUE(Cr().deviceLost);
  EXPECT_NE(Logged().find("crBeginFrame: no render surface available\n"), std::string::npos);
  EXPECT_EQ(crBeginFrame(), 0);
  EXPECT_EQ(crEndFrame(1), 0);
}

TEST_F(MatrixTest, FailedSceneStartOrPresentMarksTheDeviceLost) {
  StartRenderer();
  backend_->InjectFailure({"BeginScene", kErrSurfaceLost, 0, 1, nullptr});
  EXPECT_EQ(crBeginFrame(), -5);
  EXPECT_TRUE(Cr().deviceLost);
  EXPECT_EQ(crBeginFrame(), 0);
  backend_->InjectFailure({"Blt", kErrSurfaceLost, 0, 1, nullptr});
  EXPECT_EQ(crEndFrame(1), kErrSurfaceLost);
  EXPECT_TRUE(Cr().deviceLost);
  EXPECT_EQ(crBeginFrame(), 0);
  EXPECT_EQ(crEndFrame(1), 0);
  // Not lost, but frames stopped (the window was deactivated): -1.
  Cr().frameOk = false;
  EXPECT_EQ(crBeginFrame(), -1);
}

TEST_F(MatrixTest, StatisticsTextAndTextureLine) {
  uint32_t now = 100000;
  platform::SetTickCountSource([&now] { return now; });
  StartRenderer();
  ASSERT_GE(crTCreate(64, 32, 32, 1, 2, 0, 0, -1), 0);
  CaptureLog();
  crShowStatistics(true);
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(1), 0);
  EXPECT_EQ(crGetStatisticsText().rfind("NumEvicts:0\nNumVidCreates:", 0), 0u) << crGetStatisticsText();
  EXPECT_NE(crGetStatisticsText().find("\n\nNumLoads:"), std::string::npos);
  crShowStatistics(false);
  now += 1000;
  ASSERT_EQ(crBeginFrame(), 0);  // within 30 s: no second line
  ASSERT_EQ(crEndFrame(1), 0);
  EXPECT_TRUE(crGetStatisticsText().empty());
  now += 40000;
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(1), 0);
  const std::string log = Logged();
  const std::string line = "crBeginFrame: used 1 textures (11 kB)\n";
  const size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + 1), std::string::npos);
  EXPECT_EQ(log.find(line, log.find(line, first + 1) + 1), std::string::npos);
}

}  // namespace
}  // namespace kvz
