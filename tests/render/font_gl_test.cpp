// Marked-up text drawn offscreen on the OpenGL back end and read back: colours, scales, tab
// stops, shadows and icon glyphs land on the pixels they should, also for glyphs cached in the
// middle of a frame. The frame, with a line set in
// the demo's DejaVu face, is left in test-output/ for people to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

constexpr int kW = 256, kH = 128;
constexpr const char* kFolder = "data\\layout\\fonts";

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06x", v & 0xFFFFFFu);
  return buffer;
}

class FontGl : public test::GlDeviceTest<kW, kH> {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (!backend_) return;
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
  }
  void TearDown() override {
    ResetFonts();
    GlDeviceTest::TearDown();
  }
  void WriteFace(const std::string& name, const datakit::FontFace& face) {
    for (const auto& f : datakit::FontGameFiles(kFolder, name, face, false)) {
      ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    }
  }
  // Glyphs that are solid blocks 8 x 16, so that every drawn pixel is the text colour.
  static datakit::FontFace BlockFace() {
    datakit::FontFace face = datakit::FixedWidthFace(32, 224, 16, 8);
    for (auto& g : face.glyphs) std::fill(g.alpha.begin(), g.alpha.end(), uint8_t{255});
    return face;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
    return px[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] & 0xFFFFFFu;
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(FontGl, MarkedUpTextSample) {
  WriteFace("block", BlockFace());
  ASSERT_EQ(FontLoad(3, kFolder, "block", 5, 256), 0);
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), std::string(kFolder) + "\\gfx.tga",
                                     datakit::MakeIconFontTga(datakit::DemoIcons())));
  ASSERT_EQ(FontLoad(2, kFolder, "gfx", 5, 256), 0);
  // The readable line uses the demo's face when Debian's DejaVu is installed.
  const std::string dejaVu = datakit::DejaVuFontFile("DejaVuSans.ttf");
  datakit::FontFace sans;
  if (!dejaVu.empty() && datakit::RasteriseFace(dejaVu, 12, 32, 224, sans)) {
    WriteFace("sans", sans);
    ASSERT_EQ(FontLoad(0, kFolder, "sans", 5, 256), 0);
  }

  crSetClearColor(0x00000000u);
  ASSERT_EQ(crBeginFrame(), 0);
  crSetRenderMode(CR_MODE_ALPHA);
  ASSERT_EQ(FontSelect(3), 0);
  FontSetColor(0xFFFFFFFFu);
  FontSetScale(1, 1, 0);
  ASSERT_EQ(FontDrawAt(8, 48, "{g}\x01{s2020}\x06"), 0);
  ASSERT_EQ(FontDrawAt(8, 8, "ab{00ff00}c{}d{s2020}e"), 0);
  // z is new to the cache: its cell is written while the icon picture is the texture in use,
  // and must reach the glyph page, not the icons.
  ASSERT_EQ(FontDrawAt(8, 88, "{g}\x01{p}z"), 0);
  ASSERT_EQ(FontDrawAt(40, 88, "{g}\x01"), 0);
  ASSERT_EQ(FontDrawAt(8, 108, "a{t}b"), 0);
  FontSetShadow(0xFF0000FFu, 2, 2);
  ASSERT_EQ(FontDrawShadowedAt(120, 8, "{ff0000}a"), 0);
  if (FontInSlot(0)) {
    ASSERT_EQ(FontSelect(0), 0);
    FontSetShadow(0xFF000000u, 1, 1);
    FontDrawShadowedAt(120, 40, "Korvane {ff8040}orange{} {s1515}big{s0000}\n{t}{g}\x02\x03\x09{p} icons");
  }
  ASSERT_EQ(crEndFrame(1), 0);
  const std::vector<uint32_t> px = test::ReadBackBuffer(kW, kH);
  test::DumpTga("font_markup_sample", kW, kH, px);

  // Block glyphs: a, b white at 8..23; c green; d white; e twice the size from x 40, y 8 to 39.
  EXPECT_EQ(Hex(At(px, 11, 15)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 20, 8)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 27, 15)), Hex(0x00FF00));
  EXPECT_EQ(Hex(At(px, 35, 23)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 35, 24)), Hex(0x000000));  // one line is 16 high
  EXPECT_EQ(Hex(At(px, 47, 34)), Hex(0xFFFFFF));  // the scaled e reaches below the line
  EXPECT_EQ(Hex(At(px, 60, 15)), Hex(0x000000));
  EXPECT_EQ(Hex(At(px, 7, 15)), Hex(0x000000));
  // Icon 1 (a red square) at 8..23, then icon 6 (a diamond) twice as large from x 24.
  EXPECT_TRUE(Near(At(px, 15, 55), 0xE04040, 4)) << Hex(At(px, 15, 55));
  EXPECT_EQ(Hex(At(px, 8, 48)), Hex(0x000000));  // the square leaves a one-pixel rim
  EXPECT_TRUE(Near(At(px, 39, 63), 0x40C040, 4)) << Hex(At(px, 39, 63));
  EXPECT_EQ(Hex(At(px, 25, 49)), Hex(0x000000));  // outside the diamond
  // The new glyph, and the icon drawn again afterwards.
  EXPECT_EQ(Hex(At(px, 27, 95)), Hex(0xFFFFFF));
  EXPECT_TRUE(Near(At(px, 47, 95), 0xE04040, 4)) << Hex(At(px, 47, 95));
  // The tab stop: b at 8 + 48.
  EXPECT_EQ(Hex(At(px, 59, 115)), Hex(0xFFFFFF));
  EXPECT_EQ(Hex(At(px, 40, 115)), Hex(0x000000));
  // The shadow is blue under the red glyph: the colour code did not tint it.
  EXPECT_EQ(Hex(At(px, 121, 9)), Hex(0xFF0000));
  EXPECT_EQ(Hex(At(px, 128, 24)), Hex(0x0000FF));
  EXPECT_EQ(Hex(At(px, 129, 9)), Hex(0x000000));
}

}  // namespace
}  // namespace kvz
