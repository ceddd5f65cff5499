// FXT1 decoding: every block mode against texels worked out by hand from the format's palette
// rules, block placement in a larger image, and the .fxt file reader.
#include "render/fxt1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "datakit/fxt1_writer.h"
#include "support/tga_dump.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::Fxt1Block;
using datakit::Fxt1Indices;
using datakit::Rgb555;

// The channels are shifted but not masked, so each argument must already lie in 0..255; a 256 in
// blue would carry into green. It is constexpr so that the palettes can be checked by
// static_assert.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Decodes a block into a 10 x 6 image at (1, 1), surrounded by a sentinel that must survive.
std::vector<uint32_t> DecodeInFrame(const Fxt1Block& b) {
  // The 8 x 4 block leaves a border one texel wide on every side of the 10 x 6 image, so a write
  // one column or row too far hits a sentinel.
  std::vector<uint32_t> image(10 * 6, 0xDEADBEEFu);
  // The first argument is the row length of the target in pixels, here wider than the block. A
  // decoder that stepped by 8 instead of 10 would put its second row in the wrong place.
  Fxt1DecodeBlock(10, 1, 1, image.data(), b.w[0], b.w[1], b.w[2], b.w[3]);
  return image;
}

// Compares the block's texels with left / right palettes chosen by the indices.
void ExpectTexels(const std::vector<uint32_t>& image, const Fxt1Indices& indices, const uint32_t* left,
                  const uint32_t* right) {
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint32_t got = image[static_cast<size_t>(y * 10 + x)];
      // Border texels are checked against the sentinel and skipped before the index lookup,
      // because c or r would be -1, or past 7 or 3, there.
      if (x < 1 || x > 8 || y < 1 || y > 4) {
        EXPECT_EQ(got, 0xDEADBEEFu) << "outside the block at " << x << "," << y;
        continue;
      }
      const int c = x - 1;
      const int r = y - 1;
      // Indices run row by row, eight to a row across both halves: the texel at column 5, row 2
      // uses indices[21].
      const uint8_t index = indices[static_cast<size_t>(r * 8 + c)];
      // Columns 0..3 belong to the left half and 4..7 to the right. Modes with one palette for the
      // whole block pass the same array twice. The palette needs eight entries for the
      // seven-colour mode and four for the others.
      const uint32_t want = (c < 4 ? left : right)[index];
      EXPECT_EQ(got, want) << std::hex << "texel (" << c << "," << r << ") index " << int(index);
    }
  }
}

// Expansions used below, worked out once: 5 bits v -> (v << 3) | (v >> 2).
//   0 -> 0, 1 -> 8, 2 -> 16, 3 -> 24, 5 -> 41, 7 -> 57, 8 -> 66, 10 -> 82, 16 -> 132, 20 -> 165, 31 -> 255
// 6-bit greens g -> (g << 2) | (g >> 4): 1 -> 4, 14 -> 56, 41 -> 166, 62 -> 251, 63 -> 255.

TEST(Fxt1Test, HiModeInterpolatesSevenColoursAndAddsTransparentBlack) {
  // c0 = (R 0, G 10, B 31) = (0, 82, 255); c1 = (R 31, G 20, B 0) = (255, 165, 0). c1's red sets
  // block bit 125, so the mode bits read 001, still CC-HI.
  const Fxt1Indices idx = {0, 1, 2, 3, 4, 5, 6, 7,  //
                           7, 6, 5, 4, 3, 2, 1, 0,  //
                           3, 3, 7, 0, 1, 6, 2, 5,  //
                           4, 0, 2, 7, 6, 1, 5, 3};
  const Fxt1Block b = datakit::MakeFxt1Hi(Rgb555(0, 10, 31), Rgb555(31, 20, 0), idx);
  // Checks the premise of the test: the two top mode bits are 0 while bit 125 is set by colour
  // data. Without that, the 001 form of the mode would go untested.
  ASSERT_EQ(b.w[3] >> 29, 1u);
  // entry i = ((6 - i) c0 + i c1 + 2) / 6 per channel.
  const uint32_t palette[8] = {
      Argb(255, (0 + 2) / 6, (6 * 82 + 2) / 6, (6 * 255 + 2) / 6),                  // (0, 82, 255)
      Argb(255, (255 + 2) / 6, (5 * 82 + 165 + 2) / 6, (5 * 255 + 2) / 6),           // (42, 96, 212)
      Argb(255, (2 * 255 + 2) / 6, (4 * 82 + 2 * 165 + 2) / 6, (4 * 255 + 2) / 6),  // (85, 110, 170)
      Argb(255, (3 * 255 + 2) / 6, (3 * 82 + 3 * 165 + 2) / 6, (3 * 255 + 2) / 6),  // (127, 123, 127)
      Argb(255, (4 * 255 + 2) / 6, (2 * 82 + 4 * 165 + 2) / 6, (2 * 255 + 2) / 6),  // (170, 137, 85)
      Argb(255, (5 * 255 + 2) / 6, (82 + 5 * 165 + 2) / 6, (255 + 2) / 6),          // (212, 151, 42)
      Argb(255, 255, 165, 0),                                                        // c1
      0,                                                                             // transparent black
  };
  // Ties the written formula to a value worked out by hand, at compile time: 767 / 6 = 127 (7F)
  // for red and blue, 743 / 6 = 123 (7B) for green. A slip in the formula then stops the build
  // instead of shifting the expectation.
  static_assert(Argb(255, (3 * 255 + 2) / 6, (3 * 82 + 3 * 165 + 2) / 6, (3 * 255 + 2) / 6) ==
                0xFF7F7B7Fu);
  ExpectTexels(DecodeInFrame(b), idx, palette, palette);
}

TEST(Fxt1Test, ChromaModeUsesFourPlainColoursForBothHalves) {
  // Both halves use each of the four indices, so a half that read a different colour table would
  // show up.
  const Fxt1Indices idx = {0, 1, 2, 3, 3, 2, 1, 0,  //
                           1, 1, 1, 1, 2, 2, 2, 2,  //
                           3, 0, 3, 0, 0, 3, 0, 3,  //
                           2, 3, 0, 1, 1, 0, 3, 2};
  const std::array<uint16_t, 4> colours = {Rgb555(31, 0, 0), Rgb555(0, 31, 0), Rgb555(0, 0, 31), Rgb555(1, 2, 3)};
  const uint32_t palette[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                               Argb(255, 8, 16, 24)};
  // Bit 124 is not part of the mode's fields; setting it changes nothing.
  for (bool bit124 : {false, true}) {
    SCOPED_TRACE(bit124);
    ExpectTexels(DecodeInFrame(datakit::MakeFxt1Chroma(colours, idx, bit124)), idx, palette, palette);
  }
}

// Both upper greens here depend on index data as well as on colour fields. The halves start from
// opposite green bits, so the exclusive-or is seen turning 1 into 0 on the left and 0 into 1 on
// the right.
TEST(Fxt1Test, MixedModeWithoutAlphaTakesTheUpperGreenBitFromTheFirstIndex) {
  datakit::Fxt1MixedFields f;
  f.leftLow = Rgb555(10, 20, 5);   // green 20, bit 125 = 1 -> 6-bit 41 -> 166: (82, 166, 41)
  f.leftHigh = Rgb555(31, 7, 0);   // green 7, bit = 1 ^ (first index 2 >> 1) = 0 -> 14 -> 56: (255, 56, 0)
  f.rightLow = Rgb555(0, 31, 31);  // green 31, bit 126 = 0 -> 62 -> 251: (0, 251, 255)
  f.rightHigh = Rgb555(16, 0, 8);  // green 0, bit = 0 ^ (first index 3 >> 1) = 1 -> 1 -> 4: (132, 4, 66)
  f.alpha = false;
  f.greenBitLeft = 1;
  f.greenBitRight = 0;
  // The first index of the left half is element 0 (2) and of the right half element 4 (3).
  // Changing either one's high bit changes the expected upper green: with a 0 first on the left,
  // green 7 would become 15 and expand to 60 instead of 56.
  const Fxt1Indices idx = {2, 0, 1, 3, 3, 2, 1, 0,  //
                           0, 1, 2, 3, 0, 1, 2, 3,  //
                           3, 3, 0, 0, 1, 1, 2, 2,  //
                           1, 2, 1, 2, 3, 0, 0, 3};
  // entry i = ((3 - i) cu + i cl + 1) / 3: entry 0 the upper colour, entry 3 the lower.
  const uint32_t left[4] = {Argb(255, 255, 56, 0),
                            Argb(255, (2 * 255 + 82 + 1) / 3, (2 * 56 + 166 + 1) / 3, (0 + 41 + 1) / 3),  // 197, 93, 14
                            Argb(255, (255 + 2 * 82 + 1) / 3, (56 + 2 * 166 + 1) / 3, (2 * 41 + 1) / 3),  // 140, 129, 27
                            Argb(255, 82, 166, 41)};
  // The + 1 before dividing by 3 rounds to nearest: green of entry 1 is (8 + 251 + 1) / 3 = 86,
  // and blue is 388 / 3 = 129.
  const uint32_t right[4] = {Argb(255, 132, 4, 66),
                             Argb(255, (2 * 132 + 1) / 3, (2 * 4 + 251 + 1) / 3, (2 * 66 + 255 + 1) / 3),  // 88, 86, 129
                             Argb(255, (132 + 1) / 3, (4 + 2 * 251 + 1) / 3, (66 + 2 * 255 + 1) / 3),       // 44, 169, 192
                             Argb(255, 0, 251, 255)};
  static_assert(Argb(255, (2 * 255 + 82 + 1) / 3, (2 * 56 + 166 + 1) / 3, (0 + 41 + 1) / 3) == 0xFFC55D0Eu);
  ExpectTexels(DecodeInFrame(datakit::MakeFxt1Mixed(f, idx)), idx, left, right);
}

// The input colours match the test without alpha, so the differences come from the alpha flag and
// the right green bit. The flag changes the upper green's width, the blend and the meaning of
// index 3.
TEST(Fxt1Test, MixedModeWithAlphaKeepsTheUpperGreenAtFiveBitsAndMakesIndexThreeClear) {
  datakit::Fxt1MixedFields f;
  f.leftLow = Rgb555(10, 20, 5);   // lower colour still takes bit 125: (82, 166, 41)
  f.leftHigh = Rgb555(31, 7, 0);   // 5-bit green 7 -> 57: (255, 57, 0), whatever the first index
  f.rightLow = Rgb555(0, 31, 31);  // bit 126 = 1 -> 63 -> 255: (0, 255, 255)
  f.rightHigh = Rgb555(16, 0, 8);  // (132, 0, 66)
  f.alpha = true;
  f.greenBitLeft = 1;
  f.greenBitRight = 1;
  // The first indices, 2 on the left and 1 on the right, are chosen to expose the other rule.
  // Six-bit upper greens would come out as 56 and 4 here, while the five-bit ones are 57 and 0.
  const Fxt1Indices idx = {2, 3, 0, 1, 1, 0, 3, 2,  //
                           3, 3, 3, 3, 0, 0, 0, 0,  //
                           0, 1, 2, 3, 3, 2, 1, 0,  //
                           1, 1, 2, 2, 2, 2, 1, 1};
  // entry i (0..2) = (i cl + (2 - i) cu) / 2, no rounding term; entry 3 all zero.
  const uint32_t left[4] = {Argb(255, 255, 57, 0), Argb(255, (82 + 255) / 2, (166 + 57) / 2, (41 + 0) / 2),  // 168, 111, 20
                            Argb(255, 82, 166, 41), 0};
  // Halves are truncated, so the middle entry has green 255 / 2 = 127 and blue 321 / 2 = 160; a
  // rounding term would give 128 and 161.
  const uint32_t right[4] = {Argb(255, 132, 0, 66), Argb(255, (0 + 132) / 2, (255 + 0) / 2, (255 + 66) / 2),  // 66, 127, 160
                             Argb(255, 0, 255, 255), 0};
  static_assert(Argb(255, (82 + 255) / 2, (166 + 57) / 2, (41 + 0) / 2) == 0xFFA86F14u);
  ExpectTexels(DecodeInFrame(datakit::MakeFxt1Mixed(f, idx)), idx, left, right);
}

TEST(Fxt1Test, AlphaModeWithoutLerpUsesThreeColoursWithTheirAlphas) {
  // c0 red alpha 31 -> 255; c1 green alpha 16 -> 132; c2 blue alpha 0.
  const Fxt1Indices idx = {0, 1, 2, 3, 0, 1, 2, 3,  //
                           3, 2, 1, 0, 3, 2, 1, 0,  //
                           1, 1, 1, 1, 2, 2, 2, 2,  //
                           0, 3, 0, 3, 3, 0, 3, 0};
  const Fxt1Block b = datakit::MakeFxt1Alpha({Rgb555(31, 0, 0), Rgb555(0, 31, 0), Rgb555(0, 0, 31)}, {31, 16, 0},
                                             false, idx);
  // Zero alpha does not clear the colour: entry 2 keeps blue 255 under alpha 0, whereas index 3 is
  // zero in all four channels. The comparison covers whole words, so the two must stay distinct.
  const uint32_t palette[4] = {Argb(255, 255, 0, 0), Argb(132, 0, 255, 0), Argb(0, 0, 0, 255), 0};
  ExpectTexels(DecodeInFrame(b), idx, palette, palette);
}

// Same colours and alphas as the test without lerp, but index 3 is now the shared end colour c1 in
// both halves, not transparent black. Both ramps therefore meet at (132, 0, 255, 0).
TEST(Fxt1Test, AlphaModeWithLerpRunsLeftFromC0ToC1AndRightFromC2ToC1) {
  const Fxt1Indices idx = {0, 1, 2, 3, 0, 1, 2, 3,  //
                           3, 2, 1, 0, 3, 2, 1, 0,  //
                           1, 2, 0, 3, 2, 0, 3, 1,  //
                           2, 2, 1, 1, 3, 3, 0, 0};
  const Fxt1Block b = datakit::MakeFxt1Alpha({Rgb555(31, 0, 0), Rgb555(0, 31, 0), Rgb555(0, 0, 31)}, {31, 16, 0},
                                             true, idx);
  // c0 = (A 255, R 255, G 0, B 0), c1 = (132, 0, 255, 0), c2 = (0, 0, 0, 255), alpha interpolated too.
  // left entry j = ((3 - j) c0 + j c1 + 1) / 3; right entry j = (j c1 + (3 - j) c2 + 1) / 3.
  const uint32_t left[4] = {Argb(255, 255, 0, 0),
                            Argb((2 * 255 + 132 + 1) / 3, (2 * 255 + 1) / 3, (255 + 1) / 3, 0),  // 214, 170, 85, 0
                            Argb((255 + 2 * 132 + 1) / 3, (255 + 1) / 3, (2 * 255 + 1) / 3, 0),  // 173, 85, 170, 0
                            Argb(132, 0, 255, 0)};
  // The right half starts from c2, whose alpha is 0, so alpha rises 0, 44, 88, 132 along with the
  // colour: (132 + 1) / 3 = 44 and (264 + 1) / 3 = 88.
  const uint32_t right[4] = {Argb(0, 0, 0, 255),
                             Argb((132 + 1) / 3, 0, (255 + 1) / 3, (2 * 255 + 1) / 3),      // 44, 0, 85, 170
                             Argb((2 * 132 + 1) / 3, 0, (2 * 255 + 1) / 3, (255 + 1) / 3),  // 88, 0, 170, 85
                             Argb(132, 0, 255, 0)};
  static_assert(Argb((2 * 255 + 132 + 1) / 3, (2 * 255 + 1) / 3, (255 + 1) / 3, 0) == 0xD6AA5500u);
  ExpectTexels(DecodeInFrame(b), idx, left, right);
}

TEST(Fxt1Test, ModeDispatchFollowsTheTopBits) {
  // The same words read in each mode: bits 127..125 select the decoder.
  const Fxt1Block hi = datakit::MakeFxt1Hi(Rgb555(1, 2, 3), Rgb555(4, 5, 6), Fxt1Indices{});
  const Fxt1Block alpha = datakit::MakeFxt1Alpha({Rgb555(1, 1, 1), 0, 0}, {31, 0, 0}, false, Fxt1Indices{});
  struct Case {
    Fxt1Block block;
    // The mode decoders share the parameter list of Fxt1DecodeBlock: row length, x, y, target,
    // then the four words from lowest to highest. That lets one table drive both calls.
    void (*direct)(int, int, int, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t);
  };
  datakit::Fxt1MixedFields mixedFields;
  // With all indices zero the left half shows its upper colour, so this grey gives the mixed block
  // something other than black to compare.
  mixedFields.leftHigh = Rgb555(9, 9, 9);
  const Case cases[] = {{hi, Fxt1DecodeHi},
                        {datakit::MakeFxt1Chroma({Rgb555(3, 3, 3), 0, 0, 0}, Fxt1Indices{}), Fxt1DecodeChroma},
                        {datakit::MakeFxt1Mixed(mixedFields, Fxt1Indices{}), Fxt1DecodeMixed},
                        {alpha, Fxt1DecodeAlpha}};
  for (const Case& c : cases) {
    uint32_t viaDispatch[32];
    uint32_t viaMode[32];
    // A row length of 8 at (0, 0) makes the block fill the 32 texels exactly. The arrays start
    // uninitialised, so the comparison relies on both calls writing every texel. It checks the
    // choice of decoder, while the tests above check the colours themselves.
    Fxt1DecodeBlock(8, 0, 0, viaDispatch, c.block.w[0], c.block.w[1], c.block.w[2], c.block.w[3]);
    c.direct(8, 0, 0, viaMode, c.block.w[0], c.block.w[1], c.block.w[2], c.block.w[3]);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(viaDispatch[i], viaMode[i]);
  }
}

// ---------------------------------------------------------------- .fxt files

Fxt1Block Solid(uint16_t colour) { return datakit::MakeFxt1Chroma({colour, 0, 0, 0}, Fxt1Indices{}); }

// Copies by the string's length, so zero bytes inside the file data are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(FxtFileTest, BlocksFillTheImageRowOfBlocksByRowOfBlocksAndTheRestStaysZero) {
  // 20 x 9: two whole blocks across (x 0 and 8; 16..19 left over), two rows of blocks (y 0 and 4;
  // row 8 left over).
  const std::vector<Fxt1Block> blocks = {Solid(Rgb555(31, 0, 0)), Solid(Rgb555(0, 31, 0)), Solid(Rgb555(0, 0, 31)),
                                         Solid(Rgb555(31, 31, 31))};
  // The writer is given one block for each whole 8 x 4 cell: (20 / 8) * (9 / 4) = 2 * 2 = 4. The
  // partial column and row have no block in the file.
  const auto file = Bytes(datakit::MakeFxtFile(1, 20, 9, blocks));
  FxtImage image;
  ASSERT_EQ(Fxt1DecodeFile(file.data(), file.size(), image), kFxtOk);
  EXPECT_EQ(image.width, 20);
  EXPECT_EQ(image.height, 9);
  EXPECT_EQ(image.kind, 1);
  // Must stop the test on a mismatch, since the loop below indexes pixels by width 20 and height
  // 9.
  ASSERT_EQ(image.pixels.size(), 20u * 9u);
  const uint32_t expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Blocks are stored left to right, then down, two to a row: pixel (9, 5) falls in block 1 *
      // 2 + 1 = 3, the white one.
      const uint32_t want = (x < 16 && y < 8) ? expected[(y / 4) * 2 + x / 8] : 0u;
      EXPECT_EQ(image.pixels[static_cast<size_t>(y * 20 + x)], want) << x << "," << y;
    }
  }
}

TEST(FxtFileTest, KindComesFromTheLowTwoFlagBits) {
  // Indexed by flags & 3, so 0 and 3 both give kind 2, while 1 gives 1 and 2 gives 0.
  const int expected[4] = {2, 1, 0, 2};
  for (uint32_t flags = 0; flags < 8; ++flags) {
    // Bit 8 is set throughout and bit 2 in half the cases, to show that higher flags have no
    // effect: 0x105 still gives kind 1, as 5 & 3 is 1.
    const auto file = Bytes(datakit::MakeFxtFile(flags | 0x100, 8, 4, {Solid(0)}));
    FxtImage image;
    ASSERT_EQ(Fxt1DecodeFile(file.data(), file.size(), image), kFxtOk);
    EXPECT_EQ(image.kind, expected[flags & 3]) << flags;
  }
}

TEST(FxtFileTest, BadFilesAreRefusedAndLeaveNoImage) {
  std::string good = datakit::MakeFxtFile(0, 16, 8, {Solid(1), Solid(2), Solid(3), Solid(4)});
  std::string wrongMagic = good;
  wrongMagic[0] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  // The expected codes fix the order of the checks. The magic comes first, so an empty file is a
  // bad magic and not a truncated one; then the 16-byte header, then the sides, and last the
  // amount of block data. Sides of 8192 pass the size check, so that case fails for lack of data.
  const Case cases[] = {
      {"empty", "", kFxtBadMagic},
      {"wrong magic", wrongMagic, kFxtBadMagic},
      {"magic only", "CXET", kFxtTruncated},
      {"header cut", good.substr(0, 15), kFxtTruncated},
      {"last block one byte short", good.substr(0, good.size() - 1), kFxtTruncated},
      {"no blocks", good.substr(0, 16), kFxtTruncated},
      {"zero width", datakit::MakeFxtFile(0, 0, 8, {}), kFxtBadSize},
      {"negative height", datakit::MakeFxtFile(0, 8, -4, {}), kFxtBadSize},
      {"huge width", datakit::MakeFxtFile(0, 0x7FFFFFF8, 4, {}), kFxtBadSize},
      {"huge sides, no data", datakit::MakeFxtFile(0, 8192, 8192, {}), kFxtTruncated},
  };
  for (const Case& c : cases) {
    FxtImage image;
    // Fills the image with stale values first, so the checks below prove that a failed decode
    // clears it rather than leaving it untouched.
    image.width = 5;
    image.pixels.assign(3, 1);
    const auto bytes = Bytes(c.bytes);
    EXPECT_EQ(Fxt1DecodeFile(bytes.data(), bytes.size(), image), c.expected) << c.name;
    EXPECT_TRUE(image.pixels.empty()) << c.name;
    EXPECT_EQ(image.width, 0) << c.name;
  }
  // Trailing bytes after the last block are ignored; a picture without whole blocks is all zero.
  const auto longer = Bytes(good + "tail");
  FxtImage image;
  EXPECT_EQ(Fxt1DecodeFile(longer.data(), longer.size(), image), kFxtOk);
  const auto tiny = Bytes(datakit::MakeFxtFile(0, 7, 3, {}));
  // The image still holds the 16 x 8 picture from the call before. The decoder must shrink it to 7
  // * 3 = 21 pixels and zero them, although no block is written.
  EXPECT_EQ(Fxt1DecodeFile(tiny.data(), tiny.size(), image), kFxtOk);
  EXPECT_EQ(image.pixels, std::vector<uint32_t>(21, 0u));
}

TEST(FxtFileTest, ReadsLooseFilesWithGamePaths) {
  test::TempDir dir;
  // Declared after the temporary directory so that it is undone first, and the working directory
  // is restored before the directory object goes away. The read below uses relative paths and
  // depends on this change.
  test::ScopedChdir cd(dir.path());
  // Written with capitals and read back in lower case with backslashes, so the reader has to match
  // names without regard to case and accept either form of path.
  ASSERT_TRUE(datakit::WriteFxtFile(dir.path(), "Data\\Textures\\Rock.fxt", 2, 8, 4, {Solid(Rgb555(0, 31, 0))}));
  FxtImage image;
  ASSERT_EQ(crReadFxt("data\\textures\\rock.fxt", image), kFxtOk);
  EXPECT_EQ(image.kind, 0);
  EXPECT_EQ(image.pixels[31], 0xFF00FF00u);
  // The image still holds the rock picture here, so the empty pixels on the next line show that a
  // file that cannot be opened also clears the result.
  EXPECT_EQ(crReadFxt("data\\textures\\missing.fxt", image), kFxtNotOpened);
  EXPECT_TRUE(image.pixels.empty());
  // The last letter of the magic is wrong and the file is shorter than a header; the bad magic
  // must be the error reported.
  dir.Write("data/textures/bad.fxt", "CXEX0000");
  EXPECT_EQ(crReadFxt("data\\textures\\bad.fxt", image), kFxtBadMagic);
}

TEST(FxtFileTest, EncodedPictureDecodesCloseToTheOriginal) {
  // A grey ramp through the demo encoder and back; saved for people to look at.
  constexpr int kW = 64, kH = 32;
  std::vector<uint32_t> picture(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The brightest grey is 63 * 3 + 31 * 2 = 251, so no channel exceeds 255 and spills into its
      // neighbour. Larger sides or steeper factors would break that.
      picture[static_cast<size_t>(y * kW + x)] =
          Argb(255, static_cast<uint32_t>(x * 3 + y * 2), static_cast<uint32_t>(x * 3 + y * 2),
               static_cast<uint32_t>(x * 3 + y * 2));
    }
  }
  const auto file = Bytes(datakit::MakeFxtFile(2, kW, kH, datakit::EncodeFxt1Hi(kW, kH, picture)));
  FxtImage image;
  ASSERT_EQ(Fxt1DecodeFile(file.data(), file.size(), image), kFxtOk);
  int worst = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    // Alpha is compared too, at shift 24: a texel wrongly encoded as transparent black would give
    // an error of 255. The channels are cast to int before subtracting, since an unsigned
    // difference would wrap below zero.
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = static_cast<int>((picture[i] >> shift) & 0xFF) - static_cast<int>((image.pixels[i] >> shift) & 0xFF);
      worst = std::max(worst, d < 0 ? -d : d);
    }
  }
  // The format is lossy, with five-bit end colours and seven steps between them, so this bounds
  // the worst single channel error and does not ask for equality.
  EXPECT_LE(worst, 24);
  EXPECT_FALSE(test::DumpTga("fxt1_gradient", kW, kH, image.pixels).empty());
}

}  // namespace
}  // namespace kvz
