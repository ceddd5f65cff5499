// Pixel tests of the renderer core on the OpenGL back end, drawn offscreen and read back
// through the renderer's own back-buffer lock: the presets, fog, a textured quad, screen
// vertices covering the screen exactly, the built-in font, a screenshot and the ground lines of
// a circle. Each frame is also
// written as a TGA for people to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/tga_writer.h"
#include "platform/gfx/backend.h"
#include "render/gl_device_fixture.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "render/tga_image.h"
#include "render/view_lines.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

using namespace platform::gfx;

constexpr int kW = 64, kH = 64;

std::string HexColour(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06x", v & 0xFFFFFFu);
  return buffer;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

class RendererGl : public test::GlDeviceTest<kW, kH> {
 protected:

  void Begin(uint32_t clear = 0x00000000u) {
    crSetClearColor(clear);
    ASSERT_EQ(crBeginFrame(), 0);
  }
  // Ends the frame, reads it back through the renderer's lock and leaves it as a picture.
  std::vector<uint32_t> End(const std::string& name) {
    EXPECT_EQ(crEndFrame(1), 0);
    std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
    test::DumpTga("renderer_" + name, kW, kH, px);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
    return px[static_cast<size_t>(y) * kW + x] & 0xFFFFFFu;
  }
  // A screen quad from (x0, y0) to (x1, y1) with texture coordinates 0..1, format 0x144.
  static void ScreenQuad(float x0, float y0, float x1, float y1, ArgbColor colour) {
    crBegin(kPtTriangleFan, kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& c : corners) {
      crDiffuse(colour);
      crTexCoord(c[2], c[3]);
      crVertex2D(c[0], c[1]);
    }
    crEnd(0);
  }
  // A texture of the given 0xAARRGGBB texels (kind 2).
  static int Texture(int w, int h, const std::vector<uint32_t>& texels) {
    const int t = crTCreate(w, h, 32, 1, kCrKindRgba, 0, 0, -1);
    EXPECT_GE(t, 0);
    EXPECT_EQ(crTUpload(t, texels.data()), 0);
    return t;
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(RendererGl, ScreenVerticesCoverTheScreenExactly) {
  Begin();
  crSetRenderMode(CR_MODE_OPAQUE);
  crSetTexture(-1, 0);
  ScreenQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
  auto px = End("screen_covered");
  int uncovered = 0;
  for (uint32_t p : px) uncovered += (p & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_EQ(uncovered, 0);

  Begin();
  ScreenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFF0000u);
  px = End("screen_pixels_10_to_19");
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
      wrong += At(px, x, y) != (inside ? 0xFF0000u : 0u);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Each preset draws a half-transparent red texture over a grey background (the left half) and
// over an opaque blue quad drawn nearer first (the right half).
struct PresetPixels {
  int preset;
  uint32_t overGrey;
  uint32_t overBlue;
};

class RendererGlPreset : public RendererGl, public ::testing::WithParamInterface<PresetPixels> {};

TEST_P(RendererGlPreset, DrawsAsItsStatesSay) {
  const PresetPixels pp = GetParam();
  const int red = Texture(1, 1, {0x80FF0000u});
  const int grey = Texture(1, 1, {0xFF808080u});
  Begin(0x00404040u);
  crSetRenderMode(CR_MODE_OPAQUE);
  crSetTexture(-1, 0);
  crSetDepth2D(0.2f);
  ScreenQuad(31.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFF0000FFu);  // near, blue
  crSetDepth2D(0.6f);
  crSetRenderMode(pp.preset);
  crSetTexture(red, 0);
  if (pp.preset == CR_MODE_TWO_TEXTURES) {
    crSetTexture(grey, 1);
    crBegin(kPtTriangleFan, kFvfXyzRhw | kFvfDiffuse | kFvfTex2);
    const float corners[4][2] = {{-0.5f, -0.5f}, {kW - 0.5f, -0.5f}, {kW - 0.5f, kH - 0.5f}, {-0.5f, kH - 0.5f}};
    for (const auto& c : corners) {
      crDiffuse(0xFFFFFFFFu);
      crTexCoordSet(0, 0, 0);
      crTexCoordSet(1, 0, 0);
      crVertex2D(c[0], c[1]);
    }
    crEnd(0);
  } else {
    ScreenQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
  }
  const auto px = End("preset_" + std::to_string(pp.preset));
  EXPECT_TRUE(Near(At(px, 10, 30), pp.overGrey, 3)) << HexColour(At(px, 10, 30));
  EXPECT_TRUE(Near(At(px, 50, 30), pp.overBlue, 3)) << HexColour(At(px, 50, 30));
}

// Opaque: texture x diffuse replaces, hidden behind the nearer blue. Alpha: blended by the
// texture's alpha. Multiply: the background times the texture's colour. Overlay: blended, and
// over the nearer quad too (no depth test). Two textures: red x grey, opaque.
INSTANTIATE_TEST_SUITE_P(Presets, RendererGlPreset,
                         ::testing::Values(PresetPixels{CR_MODE_OPAQUE, 0xFF0000, 0x0000FF},
                                           PresetPixels{CR_MODE_ALPHA, 0xA02020, 0x0000FF},
                                           PresetPixels{CR_MODE_MULTIPLY, 0x400000, 0x0000FF},
                                           PresetPixels{CR_MODE_OVERLAY, 0xA02020, 0x80007F},
                                           PresetPixels{CR_MODE_TWO_TEXTURES, 0x800000, 0x0000FF}));

// A camera at `eye` looking at the origin with a quarter-turn field of view, seeing up to `far`.
void LookAtTheOriginFrom(const Vector3& eye, float far) {
  crMatrixMode(kCrSlotView);
  crLoadIdentity();
  crLookAt(eye, {0, 0, 0}, {0, 1, 0});
  crMatrixMode(kCrSlotProjection);
  crLoadIdentity();
  crPerspective(3.14159265f / 2.0f, 1.0f, 1.0f, far);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crUpdateCamera();
}

// A camera 10 units before the origin: the square of side 10 at the origin covers pixels 16..47.
void LookAtTheOrigin() { LookAtTheOriginFrom({0, 0, -10}, 100.0f); }

TEST_F(RendererGl, TexturedQuadThroughTheMatrices) {
  // Red, green / blue, white, loaded from a file through the texture table.
  datakit::TgaFileSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.bitsPerPixel = 24;
  spec.topDown = true;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\checks.tga", spec,
                                {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));
  const int checks = crTGet("data", "checks", 1);
  ASSERT_GE(checks, 0);
  Begin(0x00202020u);
  LookAtTheOrigin();
  crSetRenderMode(CR_MODE_OPAQUE);
  crSetTexture(checks, 0);
  crBeginIndexed(kFvfXyz | kFvfDiffuse | kFvfTex1, kPtTriangleList);
  const float corners[4][4] = {{-5, 5, 0, 0}, {5, 5, 1, 0}, {5, -5, 1, 1}, {-5, -5, 0, 1}};
  for (const auto& c : corners) {
    crDiffuse(0xFFFFFFFFu);
    crTexCoord(c[2], c[3]);
    crVertex3D(c[0], c[1], 0);
  }
  crIndex(0, 1, 2);
  crIndex(0, 2, 3);
  crEnd(0);
  const auto px = End("textured_quad");
  EXPECT_EQ(HexColour(At(px, 24, 24)), HexColour(0xFF0000));
  EXPECT_EQ(HexColour(At(px, 40, 24)), HexColour(0x00FF00));
  EXPECT_EQ(HexColour(At(px, 24, 40)), HexColour(0x0000FF));
  EXPECT_EQ(HexColour(At(px, 40, 40)), HexColour(0xFFFFFF));
  EXPECT_EQ(HexColour(At(px, 5, 5)), HexColour(0x202020));
  EXPECT_EQ(HexColour(At(px, 60, 30)), HexColour(0x202020));
  EXPECT_EQ(HexColour(At(px, 17, 17)), HexColour(0xFF0000));
  EXPECT_EQ(HexColour(At(px, 14, 30)), HexColour(0x202020));
}

TEST_F(RendererGl, FogFromTheSpecularAlpha) {
  Begin();
  LookAtTheOrigin();
  crSetRenderMode(CR_MODE_OPAQUE);
  crSetTexture(-1, 0);
  SetCachedRenderState(kRsFogEnable, 1);
  SetCachedRenderState(kRsFogColor, 0x0000FF00u);
  // The left half of the square clear (fog factor 255), the right half all fog (0).
  crBegin(kPtTriangleList, kFvfXyz | kFvfDiffuse | kFvfSpecular | kFvfTex1);
  auto vertex = [](float x, float y, uint32_t fog) {
    crDiffuse(0xFFFF0000u);
    crSpecular(fog << 24);
    crTexCoord(0, 0);
    crVertex3D(x, y, 0);
  };
  for (const auto& [x0, x1, fog] : {std::tuple{-5.0f, 0.0f, 0xFFu}, std::tuple{0.0f, 5.0f, 0x00u}}) {
    vertex(x0, 5, fog);
    vertex(x1, 5, fog);
    vertex(x1, -5, fog);
    vertex(x0, 5, fog);
    vertex(x1, -5, fog);
    vertex(x0, -5, fog);
  }
  crEnd(0);
  const auto px = End("fog");
  EXPECT_EQ(HexColour(At(px, 22, 32)), HexColour(0xFF0000));
  EXPECT_EQ(HexColour(At(px, 42, 32)), HexColour(0x00FF00));
  EXPECT_EQ(HexColour(At(px, 5, 32)), HexColour(0x000000));
  // Switched off through the cache, the colour comes back.
  Begin();
  SetCachedRenderState(kRsFogEnable, 0);
  crBegin(kPtTriangleList, kFvfXyz | kFvfDiffuse | kFvfSpecular | kFvfTex1);
  vertex(0, 5, 0);
  vertex(5, 5, 0);
  vertex(5, -5, 0);
  crEnd(0);
  const auto clear = End("fog_off");
  EXPECT_EQ(HexColour(At(clear, 44, 20)), HexColour(0xFF0000));
}

TEST_F(RendererGl, TransparentBatchesBlendFarToNear) {
  Begin();
  LookAtTheOrigin();
  crSetFogEnd(1000.0f);
  crInitFogTable(100.0f);
  const int white = Texture(1, 1, {0xFFFFFFFFu});
  // Drawn near first and far last; the pass must blend the far one first.
  crDrawParticleUpright({0, 0, -2}, 4, 4, white, 0x800000FFu, kBlendSrcAlpha, kBlendInvSrcAlpha);
  crDrawParticleUpright({0, 0, 5}, 10, 10, white, 0xFFFF0000u, kBlendSrcAlpha, kBlendInvSrcAlpha);
  const auto px = End("sorted_particles");
  // Blue at half over red: (127, 0, 128).
  EXPECT_TRUE(Near(At(px, 32, 32), 0x7F0080, 3)) << HexColour(At(px, 32, 32));
  EXPECT_TRUE(Near(At(px, 32, 22), 0xFF0000, 3)) << HexColour(At(px, 32, 22));
}

TEST_F(RendererGl, BuiltInFontText) {
  // Font 0: 8 x 12 cells, 16 to a row; only the cell of 'A' (26: column 10, row 1) is opaque.
  std::vector<uint8_t> picture(128 * 128, 0);
  for (int y = 12; y < 24; ++y) {
    for (int x = 80; x < 88; ++x) picture[static_cast<size_t>(y) * 128 + x] = 255;
  }
  datakit::TgaFileSpec spec = datakit::GreyTga(128, 128);
  spec.topDown = true;
  ASSERT_TRUE(datakit::WriteTga(dir_.path(), "data\\layout\\font8x12.tga", spec, picture));
  ASSERT_EQ(crLoadFontTexture(0, "data\\layout\\font8x12"), 0);
  Begin();
  crSetRenderMode(CR_MODE_ALPHA);
  crSetFont(0);
  crSetTextSize(-1, -1, 0);
  crSetTextColor(0xFFFFFFFFu);
  crDrawText(8, 8, "AbA\n{00ff00}A", -1);
  const auto px = End("font");
  for (int y = 10; y < 18; ++y) {
    for (int x = 10; x < 14; ++x) EXPECT_EQ(HexColour(At(px, x, y)), HexColour(0xFFFFFF)) << x << "," << y;
    EXPECT_EQ(HexColour(At(px, 20, y)), HexColour(0x000000));  // 'b' is transparent in this picture
    EXPECT_EQ(HexColour(At(px, 27, y)), HexColour(0xFFFFFF));  // the second A
  }
  EXPECT_EQ(HexColour(At(px, 11, 24)), HexColour(0x00FF00));  // the next line, in green
  EXPECT_EQ(HexColour(At(px, 4, 4)), HexColour(0x000000));
  EXPECT_EQ(HexColour(At(px, 40, 12)), HexColour(0x000000));
}

TEST_F(RendererGl, ScreenshotOfTheBackBuffer) {
  Begin(0x00336699u);
  crSetRenderMode(CR_MODE_OPAQUE);
  crSetTexture(-1, 0);
  ScreenQuad(-0.5f, kH - 8.5f, kW - 0.5f, kH - 0.5f, 0xFFFF8000u);  // an orange bottom strip
  ASSERT_EQ(crEndFrame(1), 0);
  ASSERT_EQ(SaveScreenshot(), 0);
  TgaImage image;
  ASSERT_EQ(image.Load("sshot0000.tga"), 0);
  TgaInfo info;
  ASSERT_EQ(image.GetInfo(info), 0);
  ASSERT_EQ(info.width, kW);
  ASSERT_EQ(info.height, kH);
  ASSERT_EQ(info.bitsPerPixel, 24);
  const uint8_t* top = info.pixels;
  const uint8_t* bottom = info.pixels + static_cast<size_t>(kH - 1) * kW * 3;
  EXPECT_EQ(std::vector<int>({top[0], top[1], top[2]}), std::vector<int>({0x99, 0x66, 0x33}));
  EXPECT_EQ(std::vector<int>({bottom[0], bottom[1], bottom[2]}), std::vector<int>({0x00, 0x80, 0xFF}));
}

// A ring of soft ground lines seen from above, faint enough that where strokes meet (the ends
// of the sides, the four soft offsets) the blend shows it: drawn as one strip (the sides follow
// on from each other) it has the same pixels as drawn side by side.
TEST_F(RendererGl, AJoinedRingOfGroundLinesHasThePixelsOfItsSides) {
  constexpr int kSides = 40;
  constexpr float kRadius = 15.0f;
  auto ring = [&](bool joined) {
    Begin();
    LookAtTheOriginFrom({0, 40, -30}, 200.0f);
    SetCachedRenderState(kRsZEnable, 0);
    TerrainLines all;
    float px = kRadius, pz = 0.0f;
    for (int k = 1; k <= kSides; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kSides;
      const float x = kRadius * std::cos(a), z = kRadius * std::sin(a);
      if (joined) {
        all.Add(LevelLineGround{}, px, pz, x, z);
      } else {
        TerrainLines side;
        side.Add(LevelLineGround{}, px, pz, x, z);
        side.Draw(0x30FFC040u, 0x30FFC040u);
      }
      px = x;
      pz = z;
    }
    if (joined) all.Draw(0x30FFC040u, 0x30FFC040u);
    SetCachedRenderState(kRsZEnable, 1);
    return End(joined ? "ring_joined" : "ring_sides");
  };
  const std::vector<uint32_t> sides = ring(false), joined = ring(true);
  int lit = 0;
  for (const uint32_t p : sides) lit += (p & 0xFFFFFFu) != 0;
  EXPECT_GT(lit, 40);
  for (size_t i = 0; i < sides.size(); ++i) {
    ASSERT_EQ(HexColour(joined[i]), HexColour(sides[i])) << "pixel " << i % kW << "," << i / kW;
  }
}

}  // namespace
}  // namespace kvz
