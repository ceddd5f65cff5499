// JPEG to bitmap: sizes, header fields, palette, row order and padding, the memory source's
// end marker and empty data, and corrupt or impossible pictures failing without harm.
#include "render/jpeg_dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The decoder library's message codes, which become the last error of a corrupt picture.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include "datakit/jpeg_writer.h"
#include "datakit/tga_writer.h"

namespace kvz {
namespace {

using datakit::JpegFileSpec;
using datakit::MakeJpeg;

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t Length(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// A bitmap decoded the way the slide show does it: sizes first, then one buffer of the total
// size holding the header and the pixels (filled with 0xAA beforehand, so padding shows).
struct Dib {
  int sizeResult = 0;
  int decodeResult = 0;
  uint32_t headerSize = 0;
  uint32_t totalSize = 0;
  std::vector<uint8_t> bytes;

  std::vector<uint8_t> Row(uint32_t stored, uint32_t rowSize) const {
    const auto* p = bytes.data() + headerSize + static_cast<size_t>(stored) * rowSize;
    return {p, p + rowSize};
  }
};

Dib Decode(const std::string& file) {
  Dib d;
  d.sizeResult = JpegGetDibSize(Data(file), Length(file), &d.headerSize, &d.totalSize);
  if (d.sizeResult != 1) return d;
  d.bytes.assign(d.totalSize, 0xAA);
  d.decodeResult = JpegDecodeToDib(Data(file), Length(file), d.bytes.data(), d.bytes.data() + d.headerSize);
  return d;
}

std::vector<uint8_t> Solid(int w, int h, int components, std::vector<uint8_t> value) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), value.begin(), value.begin() + components);
  return px;
}

TEST(JpegDib, ColourPictureIsBgrBottomUpWithPaddedRows) {
  // Top row light, bottom row dark: the stored order shows in the brightness.
  std::vector<uint8_t> px = {250, 250, 250, 250, 250, 250, 250, 250, 250, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  const std::string file = MakeJpeg(JpegFileSpec{.width = 3, .height = 2, .quality = 100}, px);
  ASSERT_FALSE(file.empty());
  const Dib d = Decode(file);
  ASSERT_EQ(d.sizeResult, 1);
  EXPECT_EQ(d.headerSize, 40u);
  EXPECT_EQ(d.totalSize, 64u);  // two rows of 9 bytes padded to 12
  ASSERT_EQ(d.decodeResult, 1);

  EXPECT_EQ(U32At(d.bytes, 0), 40u);
  EXPECT_EQ(U32At(d.bytes, 4), 3u);
  EXPECT_EQ(U32At(d.bytes, 8), 2u);  // positive: bottom-up
  EXPECT_EQ(U16At(d.bytes, 12), 1u);
  EXPECT_EQ(U16At(d.bytes, 14), 24u);
  for (size_t at : {16u, 20u, 24u, 28u, 32u, 36u}) EXPECT_EQ(U32At(d.bytes, at), 0u) << "field at " << at;

  const std::vector<uint8_t> first = d.Row(0, 12), last = d.Row(1, 12);
  for (int i = 0; i < 9; ++i) {
    EXPECT_LT(first[i], 40) << "the first stored row is the picture's bottom row";
    EXPECT_GT(last[i], 220) << "the top row is stored last";
  }
  for (int i = 9; i < 12; ++i) {
    EXPECT_EQ(first[i], 0);
    EXPECT_EQ(last[i], 0);
  }

  // Channel order: a red picture has its large value in the third byte of each pixel.
  const std::string red = MakeJpeg(JpegFileSpec{.width = 3, .height = 2, .quality = 100}, Solid(3, 2, 3, {230, 20, 30}));
  const Dib r = Decode(red);
  ASSERT_EQ(r.decodeResult, 1);
  for (uint32_t row = 0; row < 2; ++row) {
    const std::vector<uint8_t> bytes = r.Row(row, 12);
    for (int x = 0; x < 3; ++x) {
      EXPECT_LT(bytes[3 * x], 60) << "blue first";
      EXPECT_GT(bytes[3 * x + 2], 200) << "red third";
    }
  }
}

TEST(JpegDib, GreyPictureIsEightBitWithAGreyRamp) {
  const std::string file =
      MakeJpeg(JpegFileSpec{.width = 5, .height = 3, .components = 1, .quality = 100}, Solid(5, 3, 1, {128}));
  const Dib d = Decode(file);
  ASSERT_EQ(d.sizeResult, 1);
  EXPECT_EQ(d.headerSize, 1064u);
  EXPECT_EQ(d.totalSize, 1064u + 8u * 3u);  // 5 bytes padded to 8
  ASSERT_EQ(d.decodeResult, 1);
  EXPECT_EQ(U16At(d.bytes, 14), 8u);
  EXPECT_EQ(U32At(d.bytes, 32), 256u);
  for (uint32_t j = 0; j < 256; ++j) {
    ASSERT_EQ(U32At(d.bytes, 40 + 4 * j), j | j << 8 | j << 16) << "entry " << j;
  }
  for (uint32_t row = 0; row < 3; ++row) {
    const std::vector<uint8_t> bytes = d.Row(row, 8);
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(bytes[x], 128, 2);
    for (int x = 5; x < 8; ++x) EXPECT_EQ(bytes[x], 0);
  }
}

TEST(JpegDib, PixelsPerMetreComeOnlyFromDotsPerCentimetre) {
  struct Case {
    uint8_t unit;
    uint16_t x, y;
    uint32_t wantX, wantY;
  };
  for (const Case& c : {Case{2, 72, 72, 7200, 7200}, Case{2, 30, 45, 3000, 4500}, Case{1, 72, 72, 0, 0},
                        Case{0, 1, 1, 0, 0}}) {
    const std::string file = MakeJpeg(
        JpegFileSpec{.width = 4, .height = 4, .densityUnit = c.unit, .xDensity = c.x, .yDensity = c.y},
        datakit::JpegTestPicture(4, 4));
    const Dib d = Decode(file);
    ASSERT_EQ(d.decodeResult, 1);
    EXPECT_EQ(U32At(d.bytes, 24), c.wantX) << "unit " << int{c.unit};
    EXPECT_EQ(U32At(d.bytes, 28), c.wantY) << "unit " << int{c.unit};
  }
}

TEST(JpegDib, EmptyDataFailsWithError42) {
  const uint8_t none[1] = {0};
  for (const uint8_t* data : {static_cast<const uint8_t*>(nullptr), none}) {
    JpegSetLastError(0);
    uint32_t header = 7, total = 7;
    EXPECT_EQ(JpegGetDibSize(data, 0, &header, &total), 0);
    EXPECT_EQ(JpegGetLastError(), kJpegErrorNoData);
    EXPECT_EQ(header, 7u);
    EXPECT_EQ(total, 7u);
    JpegSetLastError(0);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(JpegDecodeToDib(data, 0, out.data(), out.data() + 40), 0);
    EXPECT_EQ(JpegGetLastError(), kJpegErrorNoData);
  }
}

TEST(JpegDib, CutDataDecodesWithTheSuppliedEndMarker) {
  // A busy picture, so that the data arrives in several 4096-byte pieces.
  const int w = 200, h = 160;
  const std::string whole = MakeJpeg(JpegFileSpec{.width = w, .height = h}, datakit::TgaTestPattern(w, h, 3));
  ASSERT_GT(whole.size(), 3 * 4096u);
  const Dib full = Decode(whole);
  ASSERT_EQ(full.decodeResult, 1);

  const std::string cut = whole.substr(0, whole.size() * 2 / 3);
  const Dib part = Decode(cut);
  ASSERT_EQ(part.sizeResult, 1);
  EXPECT_EQ(part.totalSize, full.totalSize);
  ASSERT_EQ(part.decodeResult, 1);
  // The picture's top rows (stored last) came before the cut and match the whole file's.
  const uint32_t rowSize = (w * 3 + 3) & ~3u;
  EXPECT_EQ(part.Row(h - 1, rowSize), full.Row(h - 1, rowSize));
  EXPECT_EQ(part.Row(h - 10, rowSize), full.Row(h - 10, rowSize));
}

TEST(JpegDib, NothingPastTheGivenLengthIsRead) {
  // Every prefix of a picture decodes exactly as a copy of only those bytes does, although the
  // rest of the picture follows it in memory: once the data is used up, only end markers come.
  const std::string whole = MakeJpeg(JpegFileSpec{.width = 12, .height = 9}, datakit::JpegTestPicture(12, 9));
  for (size_t length = 0; length <= whole.size(); ++length) {
    const std::string alone = whole.substr(0, length);
    Dib inPlace;
    JpegSetLastError(0);
    inPlace.sizeResult = JpegGetDibSize(Data(whole), static_cast<uint32_t>(length), &inPlace.headerSize, &inPlace.totalSize);
    const int inPlaceError = JpegGetLastError();
    JpegSetLastError(0);
    const Dib copy = Decode(alone);
    ASSERT_EQ(inPlace.sizeResult, copy.sizeResult) << "length " << length;
    if (copy.sizeResult == 0) {
      ASSERT_EQ(inPlaceError, JpegGetLastError()) << "length " << length;
      continue;
    }
    inPlace.bytes.assign(inPlace.totalSize, 0xAA);
    inPlace.decodeResult = JpegDecodeToDib(Data(whole), static_cast<uint32_t>(length), inPlace.bytes.data(),
                                           inPlace.bytes.data() + inPlace.headerSize);
    ASSERT_EQ(inPlace.decodeResult, copy.decodeResult) << "length " << length;
    ASSERT_EQ(inPlace.bytes, copy.bytes) << "length " << length;
  }
}

TEST(JpegDib, CorruptOrImpossiblePicturesFailAndTheProgramGoesOn) {
  const std::string good = MakeJpeg(JpegFileSpec{.width = 16, .height = 16}, datakit::JpegTestPicture(16, 16));
  ASSERT_GT(good.size(), 200u);
  const size_t sof = good.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);

  struct Case {
    const char* name;
    std::string data;
    int error = 0;  // the last error expected, 0 for any
  };
  std::vector<Case> cases;
  cases.push_back({"not a picture", "this is no picture at all", JERR_NO_SOI});
  cases.push_back({"start marker only", good.substr(0, 2)});
  std::string zeroWidth = good;
  zeroWidth[sof + 7] = 0;
  zeroWidth[sof + 8] = 0;
  cases.push_back({"zero width", zeroWidth});
  std::string badComponents = good;
  badComponents[sof + 9] = 9;
  cases.push_back({"nine components", badComponents});
  // 65500 x 65500 colour pixels: a bitmap of more than 12 GB cannot be described.
  std::string giant = good;
  for (size_t at : {sof + 5, sof + 7}) {
    giant[at] = static_cast<char>(0xFF);
    giant[at + 1] = static_cast<char>(0xDC);
  }
  cases.push_back({"giant", giant, JERR_IMAGE_TOO_BIG});
  std::string badTable = good;
  const size_t dqt = good.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  badTable[dqt + 4] = 0x3F;  // precision 3, table 15
  cases.push_back({"bad quantisation table", badTable});

  for (const Case& c : cases) {
    JpegSetLastError(0);
    uint32_t header = 0, total = 0;
    EXPECT_EQ(JpegGetDibSize(Data(c.data), Length(c.data), &header, &total), 0) << c.name;
    EXPECT_NE(JpegGetLastError(), 0) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(JpegGetLastError(), c.error) << c.name;
    }
    JpegSetLastError(0);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(JpegDecodeToDib(Data(c.data), Length(c.data), out.data(), out.data() + 40), 0) << c.name;
    EXPECT_NE(JpegGetLastError(), 0) << c.name;
  }

  // Garbage inside the scan data still gives a picture of the right size.
  std::string noisy = good;
  for (size_t i = noisy.size() - 60; i < noisy.size() - 2; i += 3) noisy[i] = static_cast<char>(0x5A);
  const Dib d = Decode(noisy);
  EXPECT_EQ(d.sizeResult, 1);
  EXPECT_EQ(d.totalSize, 40u + 48u * 16u);
}

TEST(JpegDib, TheStepsOpenFillReadAndClose) {
  const std::string file =
      MakeJpeg(JpegFileSpec{.width = 9, .height = 7, .progressive = true}, datakit::JpegTestPicture(9, 7));
  JpegDecompressor d;
  EXPECT_FALSE(d.IsOpen());
  ASSERT_EQ(JpegOpenMemory(Data(file), Length(file), d), 1);
  EXPECT_TRUE(d.IsOpen());
  EXPECT_EQ(d.OutputWidth(), 9u);
  EXPECT_EQ(d.OutputHeight(), 7u);
  EXPECT_EQ(d.BitsPerPixel(), 24u);
  EXPECT_EQ(d.RowSize(), 28u);
  std::vector<uint8_t> header(40), pixels(28 * 7, 0xAA);
  EXPECT_EQ(JpegFillDibHeader(d, header.data()), 1);
  EXPECT_EQ(JpegReadDibPixels(d, pixels.data()), 1);
  EXPECT_EQ(JpegClose(d), 1);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(JpegClose(d), 1) << "closing twice does nothing";

  // The same pixels as the one-call decode.
  const Dib whole = Decode(file);
  ASSERT_EQ(whole.decodeResult, 1);
  EXPECT_EQ(std::vector<uint8_t>(whole.bytes.begin() + 40, whole.bytes.end()), pixels);

  // Closing after the header only (the size query) succeeds; reopening a used decompressor works.
  ASSERT_EQ(JpegOpenMemory(Data(file), Length(file), d), 1);
  ASSERT_EQ(JpegOpenMemory(Data(file), Length(file), d), 1);
  EXPECT_EQ(JpegClose(d), 1);
  // Steps on a decompressor that never opened fail without touching the buffers.
  EXPECT_EQ(JpegFillDibHeader(d, header.data()), 0);
  EXPECT_EQ(JpegReadDibPixels(d, pixels.data()), 0);
}

}  // namespace
}  // namespace kvz
