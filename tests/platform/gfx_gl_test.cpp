// Pixel tests of the OpenGL back end, drawn offscreen and read back: the behaviours of the
// classic fixed-function device the renderer relies on. Each frame is also written as a TGA.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx_fixture.h"
#include "support/tga_dump.h"

namespace kvz::platform::gfx {
namespace {

using test::Hex;
using test::MakeTexture;
using test::MakeWindowedDevice;
using test::Near;
using test::ReadBack;
using test::TestDevice;
using test::TlVertex;

constexpr uint32_t kW = 64, kH = 64;

// Mesa's software rasteriser draws on the test's own thread: the same pixels every run, no
// extra threads on a shared machine, and no driver threads left for the leak checker to stop
// at exit. Set before any context exists; a value from the environment wins.
[[maybe_unused]] const bool kRasteriseOnTestThread = ::setenv("LP_NUM_THREADS", "0", 0) == 0;

uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

struct Matrix {
  float m[16];
};

Matrix Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

Matrix Translation(float x, float y, float z) {
  Matrix t = Identity();
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  return t;
}

// The renderer's projection: cot(fov/2) on the diagonal, depth n..f to 0..1.
Matrix Perspective(float cotHalfFov, float n, float f) {
  Matrix p{};
  p.m[0] = cotHalfFov;
  p.m[5] = cotHalfFov;
  p.m[10] = f / (f - n);
  p.m[11] = 1.0f;
  p.m[14] = -n * f / (f - n);
  return p;
}

// Run on a hidden SDL window and on a windowless EGL context.
class GfxGl : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string error;
    backend_ = CreateOpenGLBackend(OpenGLOptions{nullptr, GetParam()}, &error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    backend_->SetRetraceWait(false);
    SetCurrentBackend(backend_);
    ASSERT_TRUE(MakeWindowedDevice(&t_, kW, kH, 24, 8));
    d_ = t_.device.get();
  }
  void TearDown() override {
    t_ = TestDevice{};
    ResetCurrentBackend();
  }

  void Clear(uint32_t argb) {
    ASSERT_EQ(d_->Clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, argb, 1.0f, 0),
              kOk);
  }
  // A pre-transformed quad as a triangle fan, corners clockwise from the top left.
  void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0 = 0,
            float v0 = 0, float u1 = 1, float v1 = 1) {
    const TlVertex v[4] = {{x0, y0, z, 1, colour, u0, v0},
                           {x1, y0, z, 1, colour, u1, v0},
                           {x1, y1, z, 1, colour, u1, v1},
                           {x0, y1, z, 1, colour, u0, v1}};
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTl, v, 4, 0), kOk);
  }
  // The whole screen, edge to edge.
  void Screen(uint32_t colour, float z = 0.5f) { Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, z, colour); }
  // Texture coordinates of a screen quad: (u0, v0) at the top left to (u1, v1) at the bottom right.
  struct Corners {
    float u0, v0, u1, v1;
  };
  // The whole screen in the format of two coordinate sets.
  void ScreenTwoSets(uint32_t colour, Corners a, Corners b) {
    const float e = kW - 0.5f;
    const test::TlTwoSetVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, colour, a.u0, a.v0, b.u0, b.v0},
                                       {e, -0.5f, 0.5f, 1, colour, a.u1, a.v0, b.u1, b.v0},
                                       {e, e, 0.5f, 1, colour, a.u1, a.v1, b.u1, b.v1},
                                       {-0.5f, e, 0.5f, 1, colour, a.u0, a.v1, b.u0, b.v1}};
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTlTwoSets, v, 4, 0), kOk);
  }
  // Reads the frame back and leaves it for people to look at.
  std::vector<uint32_t> Frame(const std::string& name) {
    std::vector<uint32_t> px = ReadBack(t_.back.get());
    EXPECT_EQ(px.size(), static_cast<size_t>(kW) * kH);
    px.resize(static_cast<size_t>(kW) * kH);
    kvz::test::DumpTga(std::string(GetParam() ? "gfx_egl_" : "gfx_gl_") + name, kW, kH, px);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) {
    return px[static_cast<size_t>(y) * kW + x] & 0xFFFFFF;
  }
  void Stage(uint32_t stage, uint32_t type, uint32_t value) {
    ASSERT_EQ(d_->SetTextureStageState(stage, type, value), kOk);
  }
  void State(uint32_t state, uint32_t value) { ASSERT_EQ(d_->SetRenderState(state, value), kOk); }

  std::shared_ptr<Backend> backend_;
  TestDevice t_;
  Device* d_ = nullptr;
};

TEST_P(GfxGl, RedrawingAtTheSameDepthPassesWithTheDefaultStates) {
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  Screen(0xFFFF0000, 0.5f);
  Screen(0xFF0000FF, 0.5f);  // the second pass of the same geometry wins: LESSEQUAL
  Quad(10, 10, 20, 20, 0.6f, 0xFF00FF00);  // behind: hidden by the default depth test
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("default_states");
  EXPECT_EQ(Hex(At(px, 0, 0)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 15, 15)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 63, 63)), Hex(0x0000FF));
}

TEST_P(GfxGl, AnUnboundStageReadsOpaqueWhite) {
  Ref<Surface> tex = MakeTexture(t_.dd.get(), 2, 2, FormatX8R8G8B8());
  test::FillSurface(tex.get(), [](uint32_t, uint32_t) { return 0xFF000000u; });
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
  Quad(-0.5f, -0.5f, 31.5f, 63.5f, 0.5f, 0xFF336699);  // black texture x colour
  ASSERT_EQ(d_->SetTexture(0, nullptr), kOk);
  Quad(31.5f, -0.5f, 63.5f, 63.5f, 0.5f, 0xFF336699);  // no texture: white x colour
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("unbound_texture");
  EXPECT_EQ(Hex(At(px, 10, 30)), Hex(0x000000));
  EXPECT_EQ(Hex(At(px, 50, 30)), Hex(0x336699));
}

TEST_P(GfxGl, AnUnboundStageReadsTheBorderColourOutsideWhereTheAddressIsTheBorder) {
  // White within the unit square, the border colour beyond it, along u or along v; with the
  // clamp the white stretches out.
  const struct {
    uint32_t u, v;
    uint32_t outside;
  } cases[] = {{kTAddressBorder, kTAddressClamp, 0x00FF00},
               {kTAddressClamp, kTAddressBorder, 0x00FF00},
               {kTAddressClamp, kTAddressClamp, 0xFFFFFF}};
  for (const auto& c : cases) {
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->SetTexture(0, nullptr), kOk);
    Stage(0, kTssAddressU, c.u);
    Stage(0, kTssAddressV, c.v);
    Stage(0, kTssBorderColor, 0xFF00FF00);
    Stage(0, kTssMagFilter, kTfgPoint);
    Stage(0, kTssMinFilter, kTfnPoint);
    // u and v from -1 to 2 across the screen: the unit square is its middle third.
    ScreenTwoSets(0xFFFFFFFF, {-1.0f, -1.0f, 2.0f, 2.0f}, {0, 0, 1, 1});
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame("unbound_border");
    EXPECT_EQ(Hex(At(px, 32, 32)), Hex(0xFFFFFF)) << c.u << " " << c.v;
    EXPECT_EQ(Hex(At(px, 32, 2)), Hex(c.v == kTAddressBorder ? c.outside : 0xFFFFFF)) << c.u << " " << c.v;
    EXPECT_EQ(Hex(At(px, 2, 32)), Hex(c.u == kTAddressBorder ? c.outside : 0xFFFFFF)) << c.u << " " << c.v;
  }
}

TEST_P(GfxGl, ATextureFirstUsedAfterAnUnboundStageShowsItsOwnTexels) {
  // Drawing without a texture leaves the white stand-in bound on unit 0; the texture filled
  // before and uploaded at its first draw must get its own texels, and the white stay white.
  Ref<Surface> grey = MakeTexture(t_.dd.get(), 1, 1, FormatX8R8G8B8());
  test::FillSurface(grey.get(), [](uint32_t, uint32_t) { return 0xFF808080u; });
  const struct {
    bool textured;
    uint32_t expected;
  } draws[] = {{false, 0xFFFFFF}, {true, 0x808080}, {false, 0xFFFFFF}, {true, 0x808080}};
  for (const auto& d : draws) {
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->SetTexture(0, d.textured ? grey.get() : nullptr), kOk);
    Screen(0xFFFFFFFF);
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(d.textured ? "first_use_textured" : "first_use_white");
    EXPECT_EQ(Hex(At(px, 32, 32)), Hex(d.expected)) << (d.textured ? "textured" : "unbound");
  }
}

TEST_P(GfxGl, PixelCentresLieOnIntegerCoordinates) {
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  Screen(0xFFFFFFFF);
  ASSERT_EQ(d_->EndScene(), kOk);
  auto px = Frame("full_screen_quad");
  int uncovered = 0;
  for (uint32_t p : px) uncovered += (p & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_EQ(uncovered, 0) << "(-0.5, -0.5) - (w - 0.5, h - 0.5) covers every pixel";

  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  Quad(9.5f, 9.5f, 19.5f, 19.5f, 0.5f, 0xFFFF0000);
  ASSERT_EQ(d_->EndScene(), kOk);
  px = Frame("pixels_10_to_19");
  int wrong = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
      wrong += At(px, x, y) != (inside ? 0xFF0000u : 0u);
    }
  }
  EXPECT_EQ(wrong, 0) << "(9.5, 9.5) - (19.5, 19.5) covers exactly pixels 10..19";
}

TEST_P(GfxGl, TransformedGeometryHasItsPixelCentresOnIntegersToo) {
  // With identity transforms a clip-space x maps to the screen x (1 + x) / 2 * 64, y to
  // (1 - y) / 2 * 64. Edges at 16.25 .. 40.25 and 8.25 .. 20.25 cover the pixels whose integer
  // centres lie inside: columns 17..40, rows 9..20.
  const float x0 = 16.25f / 32 - 1, x1 = 40.25f / 32 - 1;
  const float y0 = 1 - 8.25f / 32, y1 = 1 - 20.25f / 32;
  const test::WorldVertex v[4] = {{x0, y0, 0.5f, 0xFFFFFFFF, 0, 0},
                                  {x1, y0, 0.5f, 0xFFFFFFFF, 0, 0},
                                  {x1, y1, 0.5f, 0xFFFFFFFF, 0, 0},
                                  {x0, y1, 0.5f, 0xFFFFFFFF, 0, 0}};
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfWorld, v, 4, 0), kOk);
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("transformed_pixel_centres");
  int wrong = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const bool inside = x >= 17 && x <= 40 && y >= 9 && y <= 20;
      wrong += At(px, x, y) != (inside ? 0xFFFFFFu : 0u);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(GfxGl, WorldViewProjectionWithDepthFromZeroToOne) {
  Ref<Surface> tex = MakeTexture(t_.dd.get(), 2, 2, FormatA8R8G8B8());
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  test::FillSurface(tex.get(), [&](uint32_t x, uint32_t y) { return texels[y * 2 + x]; });
  const Matrix view = Identity(), projection = Perspective(1.0f, 1.0f, 100.0f);
  ASSERT_EQ(d_->SetTransform(kTransformView, view.m), kOk);
  ASSERT_EQ(d_->SetTransform(kTransformProjection, projection.m), kOk);
  auto square = [&](float z, float half, uint32_t colour, Surface* texture) {
    const Matrix world = Translation(0, 0, z);
    ASSERT_EQ(d_->SetTransform(kTransformWorld, world.m), kOk);
    ASSERT_EQ(d_->SetTexture(0, texture), kOk);
    const test::WorldVertex v[4] = {{-half, half, 0, colour, 0, 0},
                                    {half, half, 0, colour, 1, 0},
                                    {half, -half, 0, colour, 1, 1},
                                    {-half, -half, 0, colour, 0, 1}};
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfWorld, v, 4, 0), kOk);
  };
  Clear(0xFF202020);
  ASSERT_EQ(d_->BeginScene(), kOk);
  square(10, 5, 0xFFFFFFFF, tex.get());  // x/z = +-0.5: pixels 16..47
  ASSERT_EQ(d_->EndScene(), kOk);
  auto px = Frame("world_view_projection");
  EXPECT_EQ(Hex(At(px, 20, 20)), Hex(0xFF0000)) << "the texture's top left at the top left";
  EXPECT_EQ(Hex(At(px, 44, 20)), Hex(0x00FF00));
  EXPECT_EQ(Hex(At(px, 20, 44)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 44, 44)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 8, 8)), Hex(0x202020));
  EXPECT_EQ(Hex(At(px, 15, 32)), Hex(0x202020));
  EXPECT_EQ(Hex(At(px, 48, 32)), Hex(0x202020));

  ASSERT_EQ(d_->BeginScene(), kOk);
  square(99, 99 * 0.9f, 0xFFFFFF00, nullptr);    // near the far plane: still drawn, behind
  square(150, 140, 0xFFFF00FF, nullptr);         // beyond the far plane: clipped away
  ASSERT_EQ(d_->EndScene(), kOk);
  px = Frame("depth_far");
  EXPECT_EQ(Hex(At(px, 8, 8)), Hex(0xFFFF00));
  EXPECT_EQ(Hex(At(px, 28, 28)), Hex(0xFF0000)) << "the nearer square stays in front";

  ASSERT_EQ(d_->BeginScene(), kOk);
  square(5, 5, 0xFF00FF00, nullptr);  // in front of everything, covering the screen
  ASSERT_EQ(d_->EndScene(), kOk);
  px = Frame("depth_near");
  EXPECT_EQ(Hex(At(px, 8, 8)), Hex(0x00FF00));
  EXPECT_EQ(Hex(At(px, 28, 28)), Hex(0x00FF00));
}

TEST_P(GfxGl, FogComesFromTheSpecularAlpha) {
  State(kRsFogEnable, 1);
  State(kRsFogColor, 0x0000FF00);
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  const uint32_t alphas[3] = {0x00, 0xFF, 0x80};
  for (int i = 0; i < 3; ++i) {
    const float x0 = -0.5f + 20.0f * i, x1 = x0 + 20.0f;
    const uint32_t spec = alphas[i] << 24;
    const test::TlSpecVertex v[4] = {{x0, -0.5f, 0.5f, 1, 0xFFFF0000, spec, 0, 0},
                                     {x1, -0.5f, 0.5f, 1, 0xFFFF0000, spec, 1, 0},
                                     {x1, 63.5f, 0.5f, 1, 0xFFFF0000, spec, 1, 1},
                                     {x0, 63.5f, 0.5f, 1, 0xFFFF0000, spec, 0, 1}};
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTlSpec, v, 4, 0), kOk);
  }
  // A format without specular has no fog.
  Quad(59.5f, -0.5f, 63.5f, 63.5f, 0.5f, 0xFFFF0000);
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("fog_specular_alpha");
  EXPECT_EQ(Hex(At(px, 10, 30)), Hex(0x00FF00)) << "factor 0: all fog";
  EXPECT_EQ(Hex(At(px, 30, 30)), Hex(0xFF0000)) << "factor 255: clear";
  EXPECT_TRUE(Near(At(px, 50, 30), 0x807F00, 2)) << Hex(At(px, 50, 30));
  EXPECT_EQ(Hex(At(px, 62, 30)), Hex(0xFF0000));
}

TEST_P(GfxGl, AlphaTestComparesBytes) {
  Stage(0, kTssAlphaOp, kTopModulate);
  Stage(0, kTssAlphaArg2, kTaDiffuse);
  State(kRsAlphaTestEnable, 1);
  State(kRsAlphaRef, 32);
  struct Case {
    uint32_t func, alpha;
    bool drawn;
  };
  const Case cases[] = {{kCmpGreater, 33, true},       {kCmpGreater, 32, false},
                        {kCmpGreaterEqual, 32, true},  {kCmpLess, 31, true},
                        {kCmpLess, 32, false},         {kCmpEqual, 32, true},
                        {kCmpNotEqual, 32, false},     {kCmpNever, 255, false}};
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  for (size_t i = 0; i < std::size(cases); ++i) {
    State(kRsAlphaFunc, cases[i].func);
    const float x0 = -0.5f + 8.0f * static_cast<float>(i);
    Quad(x0, -0.5f, x0 + 8.0f, 63.5f, 0.5f, (cases[i].alpha << 24) | 0xFF0000);
  }
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("alpha_test");
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Hex(At(px, static_cast<uint32_t>(8 * i + 4), 30)),
              Hex(cases[i].drawn ? 0xFF0000u : 0u))
        << "function " << cases[i].func << " alpha " << cases[i].alpha;
  }
}

TEST_P(GfxGl, BlendFactorsMapOneToOne) {
  struct Case {
    const char* name;
    uint32_t src, dst, under, over, expected;
  };
  const Case cases[] = {
      {"src_alpha", kBlendSrcAlpha, kBlendInvSrcAlpha, 0xFFFFFFFF, 0x80000000, 0x7F7F7F},
      {"pause_multiply", kBlendDestColor, kBlendZero, 0xFFFFFFFF, 0xFFAA8888, 0xAA8888},
      {"detail_2x", kBlendDestColor, kBlendSrcColor, 0xFF404040, 0xFF808080, 0x404040},
      {"additive", kBlendOne, kBlendOne, 0xFF404040, 0xFF203040, 0x607080},
      {"both_src_alpha", kBlendBothSrcAlpha, kBlendZero, 0xFF000000, 0x80FFFFFF, 0x808080},
      {"inv_dest_colour", kBlendInvDestColor, kBlendZero, 0xFF00FF40, 0xFFFFFFFF, 0xFF00BF},
  };
  Stage(0, kTssAlphaOp, kTopSelectArg1);
  Stage(0, kTssAlphaArg1, kTaDiffuse);
  for (const Case& c : cases) {
    State(kRsAlphaBlendEnable, 0);
    Clear(c.under);
    ASSERT_EQ(d_->BeginScene(), kOk);
    State(kRsAlphaBlendEnable, 1);
    State(kRsSrcBlend, c.src);
    State(kRsDestBlend, c.dst);
    Screen(c.over);
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(std::string("blend_") + c.name);
    EXPECT_TRUE(Near(At(px, 32, 32), c.expected, 2))
        << c.name << ": " << Hex(At(px, 32, 32)) << " instead of " << Hex(c.expected);
  }
}

TEST_P(GfxGl, EveryLockableFormatRoundTripsThroughLockAndSampling) {
  const PixelFormat formats[] = {FormatR5G6B5(),   FormatX1R5G5B5(), FormatA1R5G5B5(),
                                 FormatA4R4G4B4(), FormatR8G8B8(),   FormatX8R8G8B8(),
                                 FormatA8R8G8B8()};
  const char* names[] = {"r5g6b5", "x1r5g5b5", "a1r5g5b5", "a4r4g4b4", "r8g8b8", "x8r8g8b8",
                         "a8r8g8b8"};
  auto colour = [](uint32_t x, uint32_t y) {
    const uint32_t i = y * 4 + x;
    return ((i * 37u + 90u) & 0xFF) << 24 | ((i * 73u + 11u) & 0xFF) << 16 |
           ((i * 151u + 200u) & 0xFF) << 8 | ((i * 199u + 5u) & 0xFF);
  };
  for (size_t f = 0; f < std::size(formats); ++f) {
    SCOPED_TRACE(names[f]);
    const PixelFormat& pf = formats[f];
    Ref<Surface> tex = MakeTexture(t_.dd.get(), 4, 4, pf);
    ASSERT_TRUE(tex);
    test::FillSurface(tex.get(), colour);
    ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
    Stage(0, kTssColorOp, kTopSelectArg1);
    for (int pass = 0; pass < 2; ++pass) {
      // Pass 0 shows the colour, pass 1 the alpha replicated into the colour.
      Stage(0, kTssColorArg1, kTaTexture | (pass ? kTaAlphaReplicate : 0u));
      Clear(0xFF000000);
      ASSERT_EQ(d_->BeginScene(), kOk);
      Screen(0xFFFFFFFF);
      ASSERT_EQ(d_->EndScene(), kOk);
      const auto px = Frame(std::string("format_") + names[f] + (pass ? "_alpha" : ""));
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t stored = UnpackToArgb(pf, PackArgb(pf, colour(x, y)));
          const uint32_t a = stored >> 24;
          const uint32_t expected = pass ? (a << 16 | a << 8 | a) : (stored & 0xFFFFFF);
          const uint32_t got = At(px, x * 16 + 8, y * 16 + 8);
          EXPECT_TRUE(Near(got, expected, 1))
              << "texel " << x << "," << y << (pass ? " alpha: " : ": ") << Hex(got)
              << " instead of " << Hex(expected);
        }
      }
    }
    // The CPU copy keeps the exact bits the lock wrote.
    LockedRect lr;
    ASSERT_EQ(tex->Lock(nullptr, &lr, kLockReadOnly), kOk);
    EXPECT_EQ(LoadPixel(lr.Bits() + 3 * lr.pitch + 2 * pf.BytesPerPixel(), pf.BytesPerPixel()),
              PackArgb(pf, colour(2, 3)));
    ASSERT_EQ(tex->Unlock(nullptr), kOk);
  }
}

TEST_P(GfxGl, MipChainsEndingAtSideTwoAreComplete) {
  // 64 x 16 has floor(log2(16)) = 4 levels, the last 8 x 2; GL must not miss levels 4..6.
  Ref<Surface> tex = MakeTexture(t_.dd.get(), 64, 16, FormatR5G6B5(), 4);
  ASSERT_TRUE(tex);
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  Ref<Surface> level = tex;
  for (uint32_t l = 0; l < 4; ++l) {
    ASSERT_TRUE(level);
    test::FillSurface(level.get(), [&](uint32_t, uint32_t) { return colours[l]; });
    Ref<Surface> next;
    level->GetAttachedSurface({kCapsTexture | kCapsMipMap, kCaps2MipMapSubLevel}, &next);
    level = next;
  }
  EXPECT_FALSE(level);
  ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
  Stage(0, kTssMipFilter, kTfpPoint);
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  Quad(-0.5f, -0.5f, 63.5f, 15.5f, 0.5f, 0xFFFFFFFF);  // 64 x 16: level 0
  Quad(-0.5f, 19.5f, 31.5f, 27.5f, 0.5f, 0xFFFFFFFF);  // 32 x 8: level 1
  Quad(-0.5f, 39.5f, 7.5f, 41.5f, 0.5f, 0xFFFFFFFF);   // 8 x 2: level 3
  Quad(-0.5f, 49.5f, 1.5f, 50.5f, 0.5f, 0xFFFFFFFF);   // 2 x 1: still the last level
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("mip_levels");
  EXPECT_EQ(Hex(At(px, 30, 8)), Hex(0xFF0000));
  EXPECT_EQ(Hex(At(px, 15, 23)), Hex(0x00FF00));
  EXPECT_EQ(Hex(At(px, 4, 40)), Hex(0xFFFF00));
  EXPECT_EQ(Hex(At(px, 0, 50)), Hex(0xFFFF00)) << "no level past the last one";
}

TEST_P(GfxGl, TheStageAfterABumpStageSeesTheColourBeforeIt) {
  // Stage 0: the vertex colour. Stage 1: bump map perturbing stage 2's coordinates. Stage 2:
  // environment texture x CURRENT, where CURRENT is stage 0's output.
  Ref<Surface> env = MakeTexture(t_.dd.get(), 4, 1, FormatX8R8G8B8());
  const uint32_t envColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  test::FillSurface(env.get(), [&](uint32_t x, uint32_t) { return envColours[x]; });
  struct Case {
    const char* name;
    PixelFormat format;
    uint32_t op;
    uint32_t raw;  // every texel of the bump map
    uint32_t expected;
  };
  const Case cases[] = {
      {"flat", FormatV8U8(), kTopBumpEnvMap, 0x0000, 0x800000},
      {"du_quarter", FormatV8U8(), kTopBumpEnvMap, 0x0020, 0x008000},  // du = 32/127
      {"dv_ignored_u", FormatV8U8(), kTopBumpEnvMap, 0x2000, 0x800000},
      {"luminance_half", FormatX8L8V8U8(), kTopBumpEnvMapLuminance, 0x00800000, 0x400000},
  };
  Stage(0, kTssColorOp, kTopSelectArg1);
  Stage(0, kTssColorArg1, kTaDiffuse);
  Stage(0, kTssAlphaOp, kTopSelectArg1);
  Stage(0, kTssAlphaArg1, kTaDiffuse);
  Stage(1, kTssColorOp, kTopBumpEnvMap);
  Stage(1, kTssColorArg1, kTaTexture);
  Stage(1, kTssColorArg2, kTaDiffuse);
  Stage(1, kTssAlphaOp, kTopSelectArg1);
  Stage(1, kTssAlphaArg1, kTaDiffuse);
  Stage(1, kTssTexCoordIndex, 0);
  Stage(1, kTssBumpEnvMat00, F(1.0f));
  Stage(1, kTssBumpEnvMat01, F(0.0f));
  Stage(1, kTssBumpEnvMat10, F(0.0f));
  Stage(1, kTssBumpEnvMat11, F(1.0f));
  Stage(1, kTssBumpEnvLScale, F(1.0f));
  Stage(1, kTssBumpEnvLOffset, F(0.0f));
  Stage(2, kTssColorOp, kTopModulate);
  Stage(2, kTssColorArg1, kTaTexture);
  Stage(2, kTssColorArg2, kTaCurrent);
  Stage(2, kTssAlphaOp, kTopSelectArg1);
  Stage(2, kTssAlphaArg1, kTaCurrent);
  Stage(2, kTssTexCoordIndex, 1);
  Stage(2, kTssAddressU, kTAddressClamp);
  Stage(2, kTssAddressV, kTAddressClamp);
  ASSERT_EQ(d_->SetTexture(2, env.get()), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Surface> bump = MakeTexture(t_.dd.get(), 4, 4, c.format);
    ASSERT_TRUE(bump);
    LockedRect lr;
    ASSERT_EQ(bump->Lock(nullptr, &lr, kLockWait), kOk);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        StorePixel(lr.Bits() + y * lr.pitch + x * c.format.BytesPerPixel(),
                   c.format.BytesPerPixel(), c.raw);
      }
    }
    ASSERT_EQ(bump->Unlock(nullptr), kOk);
    ASSERT_EQ(d_->SetTexture(1, bump.get()), kOk);
    Stage(1, kTssColorOp, c.op);
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ScreenTwoSets(0xFF808080, {0, 0, 1, 1}, {0.125f, 0.5f, 0.125f, 0.5f});
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(std::string("bump_") + c.name);
    EXPECT_TRUE(Near(At(px, 32, 32), c.expected, 2))
        << Hex(At(px, 32, 32)) << " instead of " << Hex(c.expected);
  }
}

// A 4 x 1 texture of red, green, blue and white texels, at u = 0.125, 0.375, 0.625, 0.875.
Ref<Surface> FourTexels(DirectDraw* dd) {
  Ref<Surface> tex = MakeTexture(dd, 4, 1, FormatX8R8G8B8());
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  test::FillSurface(tex.get(), [&](uint32_t x, uint32_t) { return colours[x]; });
  return tex;
}

TEST_P(GfxGl, TextureTransformFlagsSendCoordinatesThroughTheStageMatrix) {
  // Every vertex has the coordinates (0.125, 0.5): the red texel as given. Two coordinates go
  // into the matrix as (u, v, 1, 0), so their translation is the matrix's third row.
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<std::pair<int, float>> elements;  // changed elements of the identity, row-major
    uint32_t expected;
  };
  const Case cases[] = {
      {"off_ignores_the_matrix", kTtffDisable, {{8, 0.25f}}, 0xFF0000},
      {"two_moved_by_the_third_row", 2, {{8, 0.25f}}, 0x00FF00},
      {"two_scaled", 2, {{0, 5.0f}}, 0x0000FF},
      {"two_unmoved_by_the_fourth_row", 2, {{12, 0.5f}}, 0xFF0000},
      {"three_projected_by_the_third", 3 | kTtffProjected, {{10, 0.2f}}, 0x0000FF},  // 0.125 / 0.2
      {"three_not_projected", 3, {{10, 0.2f}}, 0xFF0000},
      {"two_projected_by_the_second", 2 | kTtffProjected, {{5, 0.0f}, {9, 0.2f}}, 0x0000FF},
  };
  Ref<Surface> tex = FourTexels(t_.dd.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m = Identity();
    for (const auto& [at, value] : c.elements) m.m[at] = value;
    ASSERT_EQ(d_->SetTransform(kTransformTexture0, m.m), kOk);
    Stage(0, kTssTextureTransformFlags, c.flags);
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
    Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0.5f, 0xFFFFFFFF, 0.125f, 0.5f, 0.125f, 0.5f);
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(std::string("texture_transform_") + c.name);
    EXPECT_EQ(Hex(At(px, 20, 40)), Hex(c.expected));
  }
}

TEST_P(GfxGl, SpecularIsAddedAfterTheStagesWhenEnabled) {
  Ref<Surface> grey = MakeTexture(t_.dd.get(), 1, 1, FormatX8R8G8B8());
  test::FillSurface(grey.get(), [](uint32_t, uint32_t) { return 0xFF808080u; });
  struct Case {
    const char* name;
    bool enabled;
    bool textured;  // the grey texture times the colour, else the colour alone
    bool hasSpecular;
    uint32_t diffuse, specular, expected;
  };
  const Case cases[] = {
      {"off", false, false, true, 0xFF404040, 0xFF208000, 0x404040},
      {"on", true, false, true, 0xFF404040, 0xFF208000, 0x60C040},
      {"saturates", true, false, true, 0xFFC0C0C0, 0xFF80FF00, 0xFFFFC0},
      {"after_the_texture", true, true, true, 0xFFFFFFFF, 0xFF100020, 0x9080A0},
      {"vertex_without_specular", true, false, false, 0xFF404040, 0, 0x404040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State(kRsSpecularEnable, c.enabled ? 1 : 0);
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->SetTexture(0, c.textured ? grey.get() : nullptr), kOk);
    const float e = kW - 0.5f;
    if (c.hasSpecular) {
      const test::TlSpecVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, c.diffuse, c.specular, 0, 0},
                                       {e, -0.5f, 0.5f, 1, c.diffuse, c.specular, 1, 0},
                                       {e, e, 0.5f, 1, c.diffuse, c.specular, 1, 1},
                                       {-0.5f, e, 0.5f, 1, c.diffuse, c.specular, 0, 1}};
      ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTlSpec, v, 4, 0), kOk);
    } else {
      Screen(c.diffuse);
    }
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(std::string("specular_") + c.name);
    EXPECT_TRUE(Near(At(px, 32, 32), c.expected, 1)) << Hex(At(px, 32, 32)) << " instead of " << Hex(c.expected);
  }
}

TEST_P(GfxGl, TexCoordIndexPicksTheVertexSetOfAStage) {
  // Set 0 points at the red texel, set 1 at the blue one, everywhere.
  Ref<Surface> tex = FourTexels(t_.dd.get());
  struct Case {
    const char* name;
    uint32_t stage0Set;
    bool secondStage;       // stage 1 adds the same texture through set 0
    uint32_t stage0Flags;   // texture transform flags of stage 0, with u moved by 0.25
    uint32_t expected;
  };
  const Case cases[] = {
      {"set_0", 0, false, kTtffDisable, 0xFF0000},
      {"set_1", 1, false, kTtffDisable, 0x0000FF},
      {"stages_on_their_own_sets", 1, true, kTtffDisable, 0xFF00FF},
      {"set_1_through_the_matrix", 1, false, 2, 0xFFFFFF},
      // A set the vertex lacks: the coordinates are zero, the first texel.
      {"a_set_the_vertex_lacks", 2, false, kTtffDisable, 0xFF0000},
  };
  Matrix moved = Identity();
  moved.m[8] = 0.25f;
  ASSERT_EQ(d_->SetTransform(kTransformTexture0, moved.m), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(0, kTssTexCoordIndex, c.stage0Set);
    Stage(0, kTssColorOp, kTopSelectArg1);
    Stage(0, kTssColorArg1, kTaTexture);
    Stage(0, kTssTextureTransformFlags, c.stage0Flags);
    Stage(1, kTssColorOp, c.secondStage ? kTopAdd : kTopDisable);
    Stage(1, kTssColorArg1, kTaTexture);
    Stage(1, kTssColorArg2, kTaCurrent);
    Stage(1, kTssTexCoordIndex, 0);
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
    ASSERT_EQ(d_->SetTexture(1, tex.get()), kOk);
    ScreenTwoSets(0xFFFFFFFF, {0.125f, 0.5f, 0.125f, 0.5f}, {0.625f, 0.5f, 0.625f, 0.5f});
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame(std::string("texcoord_index_") + c.name);
    EXPECT_EQ(Hex(At(px, 40, 20)), Hex(c.expected));
  }
}

TEST_P(GfxGl, CullingFollowsTheScreenWinding) {
  const TlVertex clockwise[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {50, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {10, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  const TlVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    uint32_t cull;
    bool cwDrawn, ccwDrawn;
  };
  const Case cases[] = {{kCullNone, true, true}, {kCullCW, false, true}, {kCullCCW, true, false}};
  for (const Case& c : cases) {
    State(kRsCullMode, c.cull);
    for (int winding = 0; winding < 2; ++winding) {
      Clear(0xFF000000);
      ASSERT_EQ(d_->BeginScene(), kOk);
      ASSERT_EQ(d_->DrawPrimitive(kPtTriangleList, test::kFvfTl, winding ? counter : clockwise, 3,
                                  0),
                kOk);
      ASSERT_EQ(d_->EndScene(), kOk);
      const auto px = Frame("cull_" + std::to_string(c.cull) + "_" + std::to_string(winding));
      const bool drawn = At(px, 20, 20) == 0xFFFFFF;
      EXPECT_EQ(drawn, winding ? c.ccwDrawn : c.cwDrawn)
          << "cull " << c.cull << (winding ? " counter-clockwise" : " clockwise");
    }
  }
}

// Draws with the same state in a row reach GL as one draw. The picture must be the one separate
// draws give: the same triangles in the same order (blending shows the order), a fan's flat
// colour from its first triangle vertex as the device takes it, lines beside triangles, indexed
// lists with their own vertex numbers, a vertex buffer's draws with the vertices each had when
// drawn, and a texture written between two draws seen by the second only.
TEST_P(GfxGl, DrawsSharingTheirStateGiveThePictureOfSeparateDraws) {
  // A picture of overlapping translucent fans (with a colour per corner, drawn flat), indexed
  // and plain triangle lists, and line lists; `separate` puts a state change that draws nothing
  // different (the fog start, fog being off) between every two draws.
  auto picture = [&](bool separate, const std::string& name) {
    State(kRsAlphaBlendEnable, 1);
    State(kRsSrcBlend, kBlendSrcAlpha);
    State(kRsDestBlend, kBlendInvSrcAlpha);
    State(kRsShadeMode, kShadeFlat);
    Clear(0xFF000000);
    EXPECT_EQ(d_->BeginScene(), kOk);
    float fogStart = 0.0f;
    auto between = [&] {
      if (separate) State(kRsFogStart, F(fogStart += 1.0f));
    };
    for (int i = 0; i < 6; ++i) {
      const float x = 4.0f + 7.0f * static_cast<float>(i), y = 3.0f + 5.0f * static_cast<float>(i);
      const TlVertex fan[5] = {{x, y, 0.5f, 1, 0x80FF0000u + 0x20u * static_cast<uint32_t>(i), 0, 0},
                               {x + 20, y, 0.5f, 1, 0xC000FF00, 0, 0},
                               {x + 24, y + 12, 0.5f, 1, 0x600000FF, 0, 0},
                               {x + 12, y + 22, 0.5f, 1, 0xA0FFFF00, 0, 0},
                               {x - 2, y + 14, 0.5f, 1, 0x9000FFFF, 0, 0}};
      EXPECT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTl, fan, 5, 0), kOk);
      between();
      const TlVertex list[6] = {{x + 30, y, 0.5f, 1, 0x80FFFFFF, 0, 0},
                                {x + 40, y + 4, 0.5f, 1, 0x80FF00FF, 0, 0},
                                {x + 28, y + 9, 0.5f, 1, 0x8000FF00, 0, 0},
                                {x + 2, y + 30, 0.5f, 1, 0xB0FF8000, 0, 0},
                                {x + 16, y + 26, 0.5f, 1, 0xB00080FF, 0, 0},
                                {x + 12, y + 40, 0.5f, 1, 0xB0808080, 0, 0}};
      EXPECT_EQ(d_->DrawPrimitive(kPtTriangleList, test::kFvfTl, list, 6, 0), kOk);
      between();
      const uint16_t indices[6] = {3, 4, 5, 0, 1, 2};
      EXPECT_EQ(d_->DrawIndexedPrimitive(kPtTriangleList, test::kFvfTl, list, 6, indices, 6, 0), kOk);
      between();
      const TlVertex lines[4] = {{x, y + 2, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {x + 30, y + 20, 0.5f, 1, 0xFF00FFFF, 0, 0},
                                 {x + 5, y + 25, 0.5f, 1, 0xFFFF00FF, 0, 0},
                                 {x + 35, y + 1, 0.5f, 1, 0xFFFFFF00, 0, 0}};
      EXPECT_EQ(d_->DrawPrimitive(kPtLineList, test::kFvfTl, lines, 4, 0), kOk);
      between();
    }
    // Overlapping squares from one vertex buffer, each written after the last under a lock
    // that leaves the earlier ones alone, the fourth over the first under one that does not.
    Ref<VertexBuffer> vb;
    EXPECT_EQ(t_.d3d->CreateVertexBuffer({kVbCapsWriteOnly, test::kFvfTl, 32}, &vb, 0), kOk);
    const uint16_t square[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) {
      const bool over = i == 3;
      const uint32_t first = over ? 0 : 4 * i;
      void* data = nullptr;
      EXPECT_EQ(vb->Lock(kLockWait | (over || i == 0 ? kLockDiscardContents : kLockNoOverwrite), &data, nullptr), kOk);
      const float x = 2.0f + 6.0f * static_cast<float>(i), y = 40.0f - 3.0f * static_cast<float>(i);
      const uint32_t colour = 0x90000000u | (0x3Fu << (4 * (i % 5)));
      auto* v = static_cast<TlVertex*>(data) + first;
      v[0] = {x, y, 0.5f, 1, colour, 0, 0};
      v[1] = {x + 16, y, 0.5f, 1, colour, 0, 0};
      v[2] = {x + 16, y + 16, 0.5f, 1, colour, 0, 0};
      v[3] = {x, y + 16, 0.5f, 1, colour, 0, 0};
      EXPECT_EQ(vb->Unlock(), kOk);
      EXPECT_EQ(d_->DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), first, 4, square, 6, 0), kOk);
      between();
    }
    EXPECT_EQ(d_->EndScene(), kOk);
    State(kRsShadeMode, kShadeGouraud);
    State(kRsAlphaBlendEnable, 0);
    return Frame(name);
  };
  const auto separate = picture(true, "separate_draws");
  const auto joined = picture(false, "joined_draws");
  int differing = 0, lit = 0;
  for (size_t i = 0; i < separate.size(); ++i) {
    differing += (separate[i] & 0xFFFFFF) != (joined[i] & 0xFFFFFF);
    lit += (joined[i] & 0xFFFFFF) != 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 1000) << "the picture has its fans, lists and lines";

  // A texture written between two draws with the same state: the first draw shows what it held.
  Ref<Surface> tex = MakeTexture(t_.dd.get(), 1, 1, FormatX8R8G8B8());
  test::FillSurface(tex.get(), [](uint32_t, uint32_t) { return 0xFFFF0000u; });
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  ASSERT_EQ(d_->SetTexture(0, tex.get()), kOk);
  Quad(-0.5f, -0.5f, 31.5f, 63.5f, 0.5f, 0xFFFFFFFF);
  test::FillSurface(tex.get(), [](uint32_t, uint32_t) { return 0xFF00FF00u; });
  Quad(31.5f, -0.5f, 63.5f, 63.5f, 0.5f, 0xFFFFFFFF);
  ASSERT_EQ(d_->SetTexture(0, nullptr), kOk);
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("texture_written_between_draws");
  EXPECT_EQ(Hex(At(px, 10, 30)), Hex(0xFF0000));
  EXPECT_EQ(Hex(At(px, 50, 30)), Hex(0x00FF00));
}

TEST_P(GfxGl, TheDrawProfileLeavesThePictureAndTheDepthBufferAsTheDrawsLeaveThem) {
  // Depth-tested draws that write depth and ones that do not, blended and alpha-tested ones, one
  // without the depth test, and draws that the depth the earlier ones left hides in part.
  auto picture = [&](const std::string& name) {
    Stage(0, kTssAlphaArg1, kTaDiffuse);  // the vertices' alpha, for the blending and the alpha test
    Clear(0xFF000000);
    EXPECT_EQ(d_->BeginScene(), kOk);
    Screen(0xFFC00000, 0.5f);
    State(kRsAlphaBlendEnable, 1);
    State(kRsSrcBlend, kBlendSrcAlpha);
    State(kRsDestBlend, kBlendInvSrcAlpha);
    Quad(8, 8, 40, 40, 0.3f, 0x8000FF00);
    State(kRsZWriteEnable, 0);
    Quad(4, 30, 60, 36, 0.2f, 0x800000FF);  // nearest of all, but leaves the depth as it was
    State(kRsZWriteEnable, 1);
    State(kRsAlphaBlendEnable, 0);
    State(kRsAlphaTestEnable, 1);
    State(kRsAlphaFunc, kCmpGreater);
    State(kRsAlphaRef, 0x80);
    Quad(20, 20, 56, 56, 0.4f, 0x90FFFF00);  // behind the green square, in front of the red
    Quad(44, 4, 60, 20, 0.1f, 0x40FFFFFF);   // failing the alpha test: nothing, no depth
    State(kRsAlphaTestEnable, 0);
    State(kRsZEnable, 0);
    Quad(0, 0, 6, 64, 0.9f, 0xFF00FFFF);
    State(kRsZEnable, 1);
    Quad(30, 0, 64, 64, 0.35f, 0xFFFF00FF);  // shows where the depth is still 0.4 or more
    EXPECT_EQ(d_->EndScene(), kOk);
    return Frame(name);
  };
  const auto plain = picture("unprofiled");
  EXPECT_EQ(Hex(At(plain, 10, 50)), Hex(0xC00000));  // the red ground alone
  EXPECT_EQ(Hex(At(plain, 24, 50)), Hex(0xFFFF00));  // the yellow square over it
  EXPECT_EQ(Hex(At(plain, 50, 50)), Hex(0xFF00FF));  // the magenta square over that
  EXPECT_NE(Hex(At(plain, 34, 12)), Hex(0xFF00FF));  // but not over the nearer green one
  EXPECT_EQ(Hex(At(plain, 50, 10)), Hex(0xFF00FF));  // the square the alpha test took left no depth
  EXPECT_EQ(Hex(At(plain, 2, 10)), Hex(0x00FFFF));   // the strip drawn without the depth test

  // The same draws again with the profile on, every draw drawn with its probes.
  // A file of this run's own: the two contexts' cases may run at once.
  const std::string profile = ::testing::TempDir() + "kvz_draw_profile_" + (GetParam() ? "egl_" : "sdl_") +
                              std::to_string(::getpid()) + ".txt";
  std::remove(profile.c_str());
  t_ = TestDevice{};
  ResetCurrentBackend();
  ASSERT_EQ(::setenv("KVZ_DRAW_PROFILE", profile.c_str(), 1), 0);
  std::string error;
  backend_ = CreateOpenGLBackend(OpenGLOptions{nullptr, GetParam()}, &error);
  ::unsetenv("KVZ_DRAW_PROFILE");
  ASSERT_TRUE(backend_) << error;
  backend_->SetRetraceWait(false);
  SetCurrentBackend(backend_);
  ASSERT_TRUE(MakeWindowedDevice(&t_, kW, kH, 24, 8));
  d_ = t_.device.get();
  const auto profiled = picture("profiled");
  EXPECT_TRUE(std::ifstream(profile).is_open()) << "the profile is on";
  int differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += (plain[i] & 0xFFFFFF) != (profiled[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0);
  std::remove(profile.c_str());
}

TEST_P(GfxGl, CubeMapFacesInTheirOrder) {
  SurfaceDesc d;
  d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  d.width = d.height = 4;
  d.pixelFormat = FormatX8R8G8B8();
  d.caps.caps = kCapsTexture;
  d.caps.caps2 = kCaps2CubeMap | kCaps2CubeMapAllFaces;
  Ref<Surface> cube;
  ASSERT_EQ(t_.dd->CreateSurface(d, &cube), kOk);
  const uint32_t faceColours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                   0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  for (uint32_t f = 0; f < 6; ++f) {
    Ref<Surface> face;
    ASSERT_EQ(cube->GetAttachedSurface({kCapsTexture, kCaps2CubeMapPositiveX << f}, &face), kOk);
    test::FillSurface(face.get(), [&](uint32_t, uint32_t) { return faceColours[f]; });
  }
  ASSERT_EQ(d_->SetTexture(0, cube.get()), kOk);
  Stage(0, kTssColorOp, kTopSelectArg1);
  const float directions[6][3] = {{1, 0.1f, 0.1f}, {-1, 0.1f, 0.1f}, {0.1f, 1, 0.1f},
                                  {0.1f, -1, 0.1f}, {0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}};
  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  for (int f = 0; f < 6; ++f) {
    const float x0 = -0.5f + 10.0f * f, x1 = x0 + 10.0f;
    const float* r = directions[f];
    const test::TlCubeVertex v[4] = {{x0, -0.5f, 0.5f, 1, 0xFFFFFFFF, r[0], r[1], r[2]},
                                     {x1, -0.5f, 0.5f, 1, 0xFFFFFFFF, r[0], r[1], r[2]},
                                     {x1, 63.5f, 0.5f, 1, 0xFFFFFFFF, r[0], r[1], r[2]},
                                     {x0, 63.5f, 0.5f, 1, 0xFFFFFFFF, r[0], r[1], r[2]}};
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleFan, test::kFvfTlCube, v, 4, 0), kOk);
  }
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("cube_faces");
  for (uint32_t f = 0; f < 6; ++f) {
    EXPECT_EQ(Hex(At(px, 10 * f + 5, 30)), Hex(faceColours[f] & 0xFFFFFF)) << "face " << f;
  }
}

TEST_P(GfxGl, StencilAndIndexedVertexBuffers) {
  // A vertex buffer with two squares; the second drawn through its start vertex.
  Ref<VertexBuffer> vb;
  ASSERT_EQ(t_.d3d->CreateVertexBuffer({kVbCapsWriteOnly, test::kFvfTl, 8}, &vb, 0), kOk);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(kLockWait | kLockDiscardContents, &data, nullptr), kOk);
  auto* v = static_cast<TlVertex*>(data);
  const float squares[2][2] = {{9.5f, 9.5f}, {29.5f, 9.5f}};
  for (int s = 0; s < 2; ++s) {
    const float x = squares[s][0], y = squares[s][1];
    v[4 * s + 0] = {x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    v[4 * s + 1] = {x + 20, y, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    v[4 * s + 2] = {x + 20, y + 20, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    v[4 * s + 3] = {x, y + 20, 0.5f, 1, 0xFFFFFFFF, 0, 0};
  }
  ASSERT_EQ(vb->Unlock(), kOk);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

  Clear(0xFF000000);
  ASSERT_EQ(d_->BeginScene(), kOk);
  // Mark the first square in the stencil only, as the shadow pass does.
  State(kRsStencilEnable, 1);
  State(kRsStencilFunc, kCmpAlways);
  State(kRsStencilPass, kStencilOpIncrSat);
  State(kRsAlphaBlendEnable, 1);
  State(kRsSrcBlend, kBlendZero);
  State(kRsDestBlend, kBlendOne);
  ASSERT_EQ(d_->DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), 0, 4, indices, 6, 0), kOk);
  // Then a screen-wide quad where the stencil is still 0.
  State(kRsAlphaBlendEnable, 0);
  State(kRsStencilFunc, kCmpEqual);
  State(kRsStencilRef, 0);
  State(kRsStencilPass, kStencilOpKeep);
  State(kRsZFunc, kCmpAlways);
  Screen(0xFF0000FF);
  State(kRsStencilEnable, 0);
  ASSERT_EQ(d_->DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), 4, 4, indices, 6, 0), kOk);
  ASSERT_EQ(d_->EndScene(), kOk);
  const auto px = Frame("stencil_vertex_buffer");
  EXPECT_EQ(Hex(At(px, 15, 15)), Hex(0x000000)) << "masked by the stencil";
  EXPECT_EQ(Hex(At(px, 5, 5)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 40, 20)), Hex(0xFFFFFF)) << "the second square of the buffer";
  EXPECT_EQ(Hex(At(px, 55, 40)), Hex(0x0000FF));
}

TEST_P(GfxGl, StreamedDrawsLargerThanTheirStoreShowTheirOwnFrameOverSeveralFrames) {
  // Each frame streams more vertices and indices than a fresh stream buffer holds, so its store
  // grows in the middle of the frame, and more frames than the ring has buffers are presented:
  // every frame must show what it drew itself, never data left by an earlier frame.
  const Rect client{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
  const uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  // 63,000 vertices (1.7 MB) in a list, and 150,000 indices (300 KB) into as many.
  constexpr uint32_t kTriangles = 21000, kIndexedTriangles = 50000;
  std::vector<TlVertex> list(3 * kTriangles);
  std::vector<uint16_t> indices(3 * kIndexedTriangles);
  for (uint32_t f = 0; f < 5; ++f) {
    const uint32_t left = colours[f], right = colours[(f + 2) % 5];
    // Triangles without area first, then the left half as the list's last two triangles.
    for (TlVertex& v : list) v = {1.0f, 1.0f, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    const float w = kW / 2 - 0.5f, h = kH - 0.5f;
    const TlVertex half[6] = {{-0.5f, -0.5f, 0.5f, 1, left, 0, 0}, {w, -0.5f, 0.5f, 1, left, 0, 0},
                              {w, h, 0.5f, 1, left, 0, 0},         {-0.5f, -0.5f, 0.5f, 1, left, 0, 0},
                              {w, h, 0.5f, 1, left, 0, 0},         {-0.5f, h, 0.5f, 1, left, 0, 0}};
    std::copy(std::begin(half), std::end(half), list.end() - 6);
    // The indexed draw: the right half's quad is the first six vertices and the last six
    // indices, after indices of triangles without area.
    std::vector<TlVertex> indexed(list.size(), TlVertex{1.0f, 1.0f, 0.5f, 1, 0xFFFFFFFF, 0, 0});
    for (size_t i = 0; i < 6; ++i) indexed[i] = {half[i].x + kW / 2, half[i].y, 0.5f, 1, right, 0, 0};
    for (size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<uint16_t>(6 + (i + f) % (indexed.size() - 6));
    }
    for (size_t i = 0; i < 6; ++i) indices[indices.size() - 6 + i] = static_cast<uint16_t>(i);
    Clear(0xFF000000);
    ASSERT_EQ(d_->BeginScene(), kOk);
    ASSERT_EQ(d_->DrawPrimitive(kPtTriangleList, test::kFvfTl, list.data(), static_cast<uint32_t>(list.size()), 0), kOk);
    ASSERT_EQ(d_->DrawIndexedPrimitive(kPtTriangleList, test::kFvfTl, indexed.data(),
                                       static_cast<uint32_t>(indexed.size()), indices.data(),
                                       static_cast<uint32_t>(indices.size()), 0),
              kOk);
    ASSERT_EQ(d_->EndScene(), kOk);
    const auto px = Frame("streamed_frame_" + std::to_string(f));
    EXPECT_EQ(Hex(At(px, 10, 40)), Hex(left & 0xFFFFFF)) << "frame " << f << ", the vertex list";
    EXPECT_EQ(Hex(At(px, 50, 20)), Hex(right & 0xFFFFFF)) << "frame " << f << ", the indexed list";
    ASSERT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  }
}

TEST_P(GfxGl, TheBackBufferReadsTopRowFirstOnlyWhenAsked) {
  Clear(0xFF0000FF);
  const Rect top{0, 0, static_cast<int32_t>(kW), 8};
  ASSERT_EQ(d_->Clear(1, &top, kClearTarget, 0xFFFF0000, 1.0f, 0), kOk);
  // A lock that is never read costs no read-back and changes nothing.
  LockedRect lr;
  ASSERT_EQ(t_.back->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  EXPECT_EQ(t_.back->Lock(nullptr, &lr, kLockWait), kErrSurfaceBusy);
  ASSERT_EQ(t_.back->Unlock(nullptr), kOk);
  ASSERT_EQ(t_.back->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  EXPECT_EQ(lr.format, FormatX8R8G8B8());
  EXPECT_EQ(lr.pitch, static_cast<int32_t>(kW * 4));
  const uint8_t* bits = lr.Bits();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(Hex(LoadPixel(bits, 4) & 0xFFFFFF), Hex(0xFF0000));
  EXPECT_EQ(Hex(LoadPixel(bits + 63 * lr.pitch + 63 * 4, 4) & 0xFFFFFF), Hex(0x0000FF));
  ASSERT_EQ(t_.back->Unlock(nullptr), kOk);
  EXPECT_EQ(lr.Bits(), bits) << "resolved once";
  Frame("top_row_first");
}

TEST_P(GfxGl, SlideShowBitmapsAndTheWindowPaths) {
  BitmapInfo info;
  info.header.width = 2;
  info.header.height = 2;
  info.header.bitCount = 24;
  const uint8_t rows[2][8] = {{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0},
                              {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0}};
  Clear(0xFF000000);
  DeviceContext* dc = nullptr;
  ASSERT_EQ(t_.back->GetDC(&dc), kOk);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, kW, kH, 0, 0, 2, 2, rows, &info, kDibRgbColors, kRopSrcCopy),
            2);
  ASSERT_EQ(t_.back->ReleaseDC(dc), kOk);
  const auto px = Frame("slide_show");
  EXPECT_EQ(Hex(At(px, 10, 10)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 50, 10)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 10, 50)), Hex(0xFF0000));
  EXPECT_EQ(Hex(At(px, 50, 50)), Hex(0x00FF00));

  // Presenting into the window, showing it again after an expose, the video player's path.
  const Rect client{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
  EXPECT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  RepaintWindow();
  SurfaceDesc pd;
  ASSERT_EQ(t_.primary->GetSurfaceDesc(&pd), kOk);
  SurfaceDesc od;
  od.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  od.width = 640;
  od.height = 480;
  od.pixelFormat = pd.pixelFormat;
  od.caps.caps = kCapsOffscreenPlain;
  Ref<Surface> offscreen;
  ASSERT_EQ(t_.dd->CreateSurface(od, &offscreen), kOk);
  LockedRect lr;
  ASSERT_EQ(offscreen->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  std::memset(lr.Bits(), 0x80, static_cast<size_t>(lr.pitch) * 480);
  ASSERT_EQ(offscreen->Unlock(nullptr), kOk);
  const Rect video{0, 0, 320, 240};
  EXPECT_EQ(t_.primary->Blt(&client, offscreen.get(), &video, kBltWait, nullptr), kOk);
  ASSERT_EQ(t_.primary->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  EXPECT_EQ(LoadPixel(lr.Bits() + 10 * lr.pitch + 10 * 4, 4) & 0xFFFFFF, 0x808080u);
  ASSERT_EQ(t_.primary->Unlock(nullptr), kOk);
  RepaintWindow();
  // A back buffer read into a plain surface.
  ASSERT_EQ(offscreen->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  ASSERT_EQ(offscreen->Lock(nullptr, &lr, kLockWait | kLockReadOnly), kOk);
  EXPECT_EQ(LoadPixel(lr.Bits() + 50 * lr.pitch + 50 * 4, 4) & 0xFFFFFF, 0x00FF00u);
  ASSERT_EQ(offscreen->Unlock(nullptr), kOk);
  // A part of a plain surface, its rows a pitch apart, drawn onto the back buffer: each pixel
  // tells where it came from.
  ASSERT_EQ(offscreen->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      const uint32_t pixel = 0xFF000000u | (x << 16) | (y << 8) | 0x55u;
      std::memcpy(lr.Bits() + y * static_cast<uint32_t>(lr.pitch) + x * 4, &pixel, 4);
    }
  }
  ASSERT_EQ(offscreen->Unlock(nullptr), kOk);
  const Rect part{100, 40, 164, 104};
  ASSERT_EQ(t_.back->Blt(&client, offscreen.get(), &part, kBltWait, nullptr), kOk);
  const auto copied = Frame("plain_surface_part");
  for (const uint32_t at : {0u, 7u, 33u, 63u}) {
    EXPECT_EQ(Hex(At(copied, at, 63 - at)), Hex(((100 + at) & 0xFF) << 16 | (40 + 63 - at) << 8 | 0x55u)) << at;
  }
}

TEST_P(GfxGl, PresentingWaitsForItsDeadline) {
  std::string error;
  auto fresh = CreateOpenGLBackend(OpenGLOptions{nullptr, GetParam()}, &error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_TRUE(fresh->RetraceWait()) << "the OpenGL back end waits from the start";
  fresh.reset();
  EXPECT_FALSE(CreateRecordingBackend()->RetraceWait());

  // Neither a hidden window of the layer's own nor a context without a window waits for a
  // display: each present sleeps on the clock until its deadline, 1/60 s after the one before.
  double now = 10.004;
  std::vector<double> sleeps;
  backend_->SetRetraceClock({[&] { return now; }, [&](double until) {
                               sleeps.push_back(until);
                               now = until;
                             }});
  backend_->SetRetraceWait(true);
  Clear(0xFF000000);
  const Rect client{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  // The first present has no deadline before it; the two after it wait 1/60 s each.
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_DOUBLE_EQ(sleeps[0], 10.004 + 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(sleeps[1], 10.004 + 2.0 / 60.0);
  // Showing the picture again after an expose is no present.
  RepaintWindow();
  EXPECT_EQ(sleeps.size(), 2u);
  // A present after its deadline does not sleep.
  now += 0.05;
  ASSERT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  EXPECT_EQ(sleeps.size(), 2u);
  // Turned off, presenting does not wait.
  backend_->SetRetraceWait(false);
  ASSERT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
  EXPECT_EQ(sleeps.size(), 2u);
}

TEST_P(GfxGl, ReportsVersionSevenAndAStableIdentifier) {
  EXPECT_EQ(DetectGraphicsVersion(), 0x700u);
  DeviceIdentifier a, b;
  ASSERT_EQ(t_.dd->GetDeviceIdentifier(&a, 0), kOk);
  std::string error;
  auto other = CreateOpenGLBackend(OpenGLOptions{nullptr, GetParam()}, &error);
  ASSERT_TRUE(other) << error;
  b = other->Description().drivers[0].identifier;
  uint8_t ra[kDeviceIdentifierRecordSize], rb[kDeviceIdentifierRecordSize];
  WriteDeviceIdentifier(a, ra);
  WriteDeviceIdentifier(b, rb);
  EXPECT_EQ(std::memcmp(ra, rb, sizeof ra), 0) << "the same machine gives the same blob";
  EXPECT_NE(std::string(a.description).find('|'), std::string::npos) << a.description;
  EXPECT_FALSE(backend_->Name().empty());
  EXPECT_TRUE(backend_->HasGraphicsContext());
}

TEST_P(GfxGl, FullScreenSixteenBitFlipChainReadsBackAsR5G6B5) {
  t_ = TestDevice{};  // one primary surface at a time
  TestDevice fs;
  ASSERT_TRUE(MakeFullScreenDevice(&fs, nullptr, 640, 480, 16));
  BltFx black;
  ASSERT_EQ(fs.primary->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, &black), kOk);
  ASSERT_EQ(fs.device->Clear(0, nullptr, kClearTarget, 0xFFFF8040, 1.0f, 0), kOk);
  // Columns two pixels wide down the whole height, in which every channel takes every 8-bit
  // value: the read-back packs each as OpenGL packs a normalized value, round(v * max / 255).
  auto colour = [](uint32_t v) { return v << 16 | (255 - v) << 8 | (v ^ 0x5A); };
  for (uint32_t v = 0; v < 256; ++v) {
    const Rect column{static_cast<int32_t>(2 * v), 0, static_cast<int32_t>(2 * v + 2), 480};
    ASSERT_EQ(fs.device->Clear(1, &column, kClearTarget, 0xFF000000 | colour(v), 1.0f, 0), kOk);
  }
  ASSERT_EQ(fs.primary->Flip(nullptr, kFlipWait), kOk);
  LockedRect lr;
  ASSERT_EQ(fs.back->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);
  EXPECT_EQ(lr.format, FormatR5G6B5());
  EXPECT_EQ(lr.pitch, 640 * 2);
  const uint32_t pixel = LoadPixel(lr.Bits() + 479 * lr.pitch + 639 * 2, 2);
  EXPECT_TRUE(Near(UnpackToArgb(FormatR5G6B5(), pixel) & 0xFFFFFF, 0xFF8040, 8)) << Hex(pixel);
  auto rounded = [](uint32_t v, uint32_t max) { return static_cast<uint32_t>(std::lround(v * max / 255.0)); };
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t c = colour(v);
    const uint32_t packed =
        rounded(c >> 16, 31) << 11 | rounded((c >> 8) & 0xFF, 63) << 5 | rounded(c & 0xFF, 31);
    for (const uint32_t y : {0u, 24u, 25u, 240u, 479u}) {
      for (const uint32_t x : {2 * v, 2 * v + 1}) {
        ASSERT_EQ(Hex(LoadPixel(lr.Bits() + y * lr.pitch + x * 2, 2)), Hex(packed)) << "value " << v << " at " << x << "," << y;
      }
    }
  }
  ASSERT_EQ(fs.back->Unlock(nullptr), kOk);
  RepaintWindow();
  ASSERT_EQ(fs.dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
}

// The window's pixel at (x, y) from the bottom left, as the last present left it (SDL's
// offscreen and hidden windows keep what was drawn into them), and the read binding put back.
uint32_t WindowPixel(int x, int y) {
  using GetIntegerv = void (*)(GLenum, GLint*);
  using BindFramebuffer = void (*)(GLenum, GLuint);
  using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
  GLint was = 0;
  getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &was);
  bind(GL_READ_FRAMEBUFFER, 0);
  uint32_t pixel = 0;
  read(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
  bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(was));
  return pixel;
}

// A full-screen primary filled black shows a black window (the device's first picture, shown
// by clearing the window), as one filled with a colour shows that colour through its memory;
// the primary's memory holds the fill either way.
TEST_P(GfxGl, FullScreenPrimaryFilledBlackShowsABlackWindow) {
  if (GetParam()) GTEST_SKIP() << "a windowless context shows nothing";
  t_ = TestDevice{};  // one primary surface at a time
  Ref<DirectDraw> dd;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopFullscreen | kCoopExclusive | kCoopFpuSetup), kOk);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), kOk);
  SurfaceDesc chain;
  chain.flags = kSdCaps | kSdBackBufferCount;
  chain.backBufferCount = 1;
  chain.caps.caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice | kCapsVideoMemory;
  Ref<Surface> primary;
  ASSERT_EQ(dd->CreateSurface(chain, &primary), kOk);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const int points[][2] = {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}};
  BltFx red;
  red.fillColor = 0x00FF0000u;
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, &red), kOk);
  EXPECT_EQ(Hex(WindowPixel(w / 2, h / 2) & 0xFFFFFF), Hex(0xFF0000));
  BltFx black;
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, &black), kOk);
  for (const auto& p : points) {
    EXPECT_EQ(Hex(WindowPixel(p[0], p[1])), Hex(0xFF000000)) << p[0] << "," << p[1];
  }
  LockedRect lr;
  ASSERT_EQ(primary->Lock(nullptr, &lr, kLockWait | kLockReadOnly), kOk);
  EXPECT_EQ(LoadPixel(lr.Bits() + 240 * lr.pitch + 320 * 4, 4) & 0xFFFFFF, 0u);
  ASSERT_EQ(primary->Unlock(nullptr), kOk);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
}

// The program's own window: made by the window layer with SDL_WINDOW_OPENGL, or not.
TEST(GfxGlWindow, DrawsOnTheProgramsWindowAndRefusesOneWithoutOpenGL) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
  }
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
  SDL_Window* gl = SDL_CreateWindow("gl", 0, 0, 32, 32, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(gl, nullptr);
  {
    std::string error;
    EXPECT_FALSE(CreateOpenGLBackend(OpenGLOptions{plain}, &error));
    EXPECT_NE(error.find("SDL_WINDOW_OPENGL"), std::string::npos) << error;
    auto recording = CreateRecordingBackend();
    SetCurrentBackend(recording);
    EXPECT_EQ(UseWindow(gl), kOk);
    EXPECT_EQ(CurrentBackend(), recording.get()) << "an installed back end stays";
    ResetCurrentBackend();
    ASSERT_EQ(UseWindow(gl, &error), kOk) << error;
    CurrentBackend()->SetRetraceWait(false);
    EXPECT_TRUE(CurrentBackend()->HasGraphicsContext());
    EXPECT_NE(CurrentBackend()->Name().find("SDL window"), std::string::npos);
    TestDevice t;
    ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 16, 0));
    ASSERT_EQ(t.dd->SetCooperativeLevel(gl, kCoopNormal), kOk);
    ASSERT_EQ(t.device->Clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0), kOk);
    int x = 0, y = 0;
    SDL_GetWindowPosition(gl, &x, &y);
    const Rect client{x, y, x + 32, y + 32};
    EXPECT_EQ(t.primary->Blt(&client, t.back.get(), nullptr, kBltWait, nullptr), kOk);
    const auto px = ReadBack(t.back.get());
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(Hex(px[5] & 0xFFFFFF), Hex(0x00FF00));
    t = TestDevice{};
    ResetCurrentBackend();
  }
  SDL_DestroyWindow(gl);
  SDL_DestroyWindow(plain);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(Contexts, GfxGl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Egl") : std::string("SdlWindow");
                         });

// ---------------------------------------------------------------- the driver loaded ahead

TEST(GlDriverAhead, TheVendorLibraryIsTheOneOfTheDisplaySdlWillUse) {
  const struct {
    const char* videoDriver;
    const char* display;
    const char* vendor;
  } cases[] = {
      {nullptr, nullptr, "libEGL_mesa.so.0"},      // no desktop: SDL's offscreen driver, EGL
      {"", "", "libEGL_mesa.so.0"},
      {nullptr, ":0", "libGLX_mesa.so.0"},         // SDL takes X where DISPLAY is set
      {"", ":0", "libGLX_mesa.so.0"},
      {"x11", nullptr, "libGLX_mesa.so.0"},
      {"offscreen", ":0", "libEGL_mesa.so.0"},     // a driver named wins over DISPLAY
      {"wayland", ":0", "libEGL_mesa.so.0"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(detail::GlVendorLibrary(c.videoDriver, c.display), c.vendor)
        << (c.videoDriver ? c.videoDriver : "(unset)") << " " << (c.display ? c.display : "(unset)");
  }
}

TEST(GlDriverAhead, TheSoftwareDriverIsLookedForWhereMesaLooksForIt) {
  static const std::vector<std::string> present = {"/usr/lib/dri/swrast_dri.so", "/opt/b/swrast_dri.so",
                                                   "/opt/c/swrast_dri.so"};
  auto readable = [](const std::string& path) {
    return std::find(present.begin(), present.end(), path) != present.end();
  };
  const struct {
    const char* folders;
    const char* vendorFolder;
    const char* driver;
  } cases[] = {
      {nullptr, "/usr/lib", "/usr/lib/dri/swrast_dri.so"},  // beside the vendor library
      {"", "/usr/lib", "/usr/lib/dri/swrast_dri.so"},
      {nullptr, "/usr/lib64", ""},                          // not there: nothing
      {nullptr, "", ""},                                    // vendor folder unknown
      {"/opt/a:/opt/b:/opt/c", "/usr/lib", "/opt/b/swrast_dri.so"},  // the first folder that has it
      {"::/opt/c", "/usr/lib", "/opt/c/swrast_dri.so"},     // empty entries are passed over
      {"/opt/a", "/usr/lib", ""},                           // a list set is the only place looked in
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::SoftwareGlDriver(c.folders, c.vendorFolder, readable), c.driver)
        << (c.folders ? c.folders : "(unset)") << " " << c.vendorFolder;
  }
}

TEST(GlDriverAhead, TheWritableSegmentsOfALoadedObjectAreItsWritableLoadsInWholePages) {
  constexpr uintptr_t kBase = 0x7f0000000000;
  constexpr uintptr_t kPage = 0x1000;
  auto load = [](ElfW(Word) type, ElfW(Word) flags, ElfW(Addr) vaddr, ElfW(Xword) memsz) {
    ElfW(Phdr) h{};
    h.p_type = type;
    h.p_flags = flags;
    h.p_vaddr = vaddr;
    h.p_memsz = memsz;
    h.p_filesz = memsz;
    return h;
  };
  const struct {
    std::vector<ElfW(Phdr)> headers;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;  // offsets from the base
  } cases[] = {
      {{load(PT_LOAD, PF_R | PF_X, 0, 0x5000)}, {}},                     // code only: nothing
      {{load(PT_LOAD, PF_R | PF_W, 0x6000, 0x2000)}, {{0x6000, 0x8000}}},  // whole pages as they are
      {{load(PT_LOAD, PF_R | PF_W, 0x6a20, 0x100)}, {{0x6000, 0x7000}}},   // inside one page
      {{load(PT_LOAD, PF_R | PF_W, 0x6f80, 0x1100)}, {{0x6000, 0x9000}}},  // over two page bounds
      {{load(PT_DYNAMIC, PF_R | PF_W, 0x7000, 0x200)}, {}},               // writable, but no load
      {{load(PT_LOAD, PF_R | PF_W, 0x7000, 0)}, {}},                       // empty
      {{load(PT_LOAD, PF_R | PF_X, 0, 0x5000), load(PT_LOAD, PF_R | PF_W, 0x6000, 0x1000),
        load(PT_GNU_RELRO, PF_R, 0x6000, 0x800), load(PT_LOAD, PF_R | PF_W, 0xa000, 0x10)},
       {{0x6000, 0x7000}, {0xa000, 0xb000}}},  // each writable load, in header order
  };
  for (const auto& c : cases) {
    const std::vector<detail::PageRange> ranges =
        detail::WritableSegments(kBase, c.headers.data(), c.headers.size(), kPage);
    ASSERT_EQ(ranges.size(), c.ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].begin, kBase + c.ranges[i].first) << i;
      EXPECT_EQ(ranges[i].end, kBase + c.ranges[i].second) << i;
    }
  }
}

}  // namespace
}  // namespace kvz::platform::gfx
