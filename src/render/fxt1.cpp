// FXT1 block decoding and the in-memory .fxt parser. Palettes are built per block on the stack,
// indices pulled from 64-bit halves of the block; nothing allocates per block.
#include "render/fxt1.h"

#include <cstring>
#include <utility>

#include "render/byte_fields.h"

namespace kvz {

namespace {

constexpr uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A 15-bit colour field (B in bits 0-4, then G, then R) with its own 8-bit green and alpha.
constexpr uint32_t Colour(uint32_t c15, uint32_t green8, uint32_t alpha8) {
  return Pack(alpha8, Expand5((c15 >> 10) & 31), green8, Expand5(c15 & 31));
}
constexpr uint32_t Colour555(uint32_t c15, uint32_t alpha8) { return Colour(c15, Expand5((c15 >> 5) & 31), alpha8); }

constexpr uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// (wa a + wb b + add) / div on each of the four channels.
inline uint32_t Mix(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb, uint32_t add, uint32_t div) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= ((wa * Channel(a, shift) + wb * Channel(b, shift) + add) / div) << shift;
  }
  return out;
}

// Writes the 8 x 4 texels of a block from per-half palettes and per-half index bit strings
// (texel (c, r) of a half at bit width x (4 r + c)).
template <int kIndexBits>
inline void WriteTexels(int rowLength, int x, int y, uint32_t* pixels, const uint32_t* leftPalette,
                        const uint32_t* rightPalette, uint64_t leftIndices, uint64_t rightIndices) {
  constexpr uint64_t kMask = (1u << kIndexBits) - 1;
  uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * rowLength + x;
  for (int r = 0; r < kFxt1BlockHeight; ++r, row += rowLength) {
    for (int c = 0; c < 4; ++c) {
      row[c] = leftPalette[leftIndices & kMask];
      row[c + 4] = rightPalette[rightIndices & kMask];
      leftIndices >>= kIndexBits;
      rightIndices >>= kIndexBits;
    }
  }
}

inline uint64_t HighHalf(uint32_t w2, uint32_t w3) { return w2 | (static_cast<uint64_t>(w3) << 32); }

// Bits [pos, pos + n) of the block's upper 64 bits, pos counted from block bit 64.
inline uint32_t Field(uint64_t high, int pos, int n) { return static_cast<uint32_t>(high >> pos) & ((1u << n) - 1); }

}  // namespace

void Fxt1Lerp4(uint32_t first, uint32_t last, uint32_t out[4]) {
  for (uint32_t i = 0; i < 4; ++i) out[i] = Mix(first, 3 - i, last, i, 1, 3);
}

void Fxt1Lerp7(uint32_t c0, uint32_t c1, uint32_t out[8]) {
  for (uint32_t i = 0; i < 7; ++i) out[i] = Mix(c0, 6 - i, c1, i, 2, 6);
  out[7] = 0;
}

void Fxt1DecodeHi(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  const uint64_t high = HighHalf(w2, w3);
  uint32_t palette[8];
  Fxt1Lerp7(Colour555(Field(high, 96 - 64, 15), 255), Colour555(Field(high, 111 - 64, 15), 255), palette);
  // 3-bit indices: the left half in bits 0..47, the right half in bits 48..95.
  const uint64_t low = w0 | (static_cast<uint64_t>(w1) << 32);
  constexpr uint64_t k48 = (uint64_t{1} << 48) - 1;
  const uint64_t left = low & k48;
  const uint64_t right = ((low >> 48) | (static_cast<uint64_t>(w2) << 16)) & k48;
  WriteTexels<3>(rowLength, x, y, pixels, palette, palette, left, right);
}

void Fxt1DecodeChroma(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                      uint32_t w3) {
  const uint64_t high = HighHalf(w2, w3);
  const uint32_t palette[4] = {Colour555(Field(high, 0, 15), 255), Colour555(Field(high, 15, 15), 255),
                               Colour555(Field(high, 30, 15), 255), Colour555(Field(high, 45, 15), 255)};
  WriteTexels<2>(rowLength, x, y, pixels, palette, palette, w0, w1);
}

namespace {

// One half of a CC-MIXED block: the colour pair at block bits `lowPos` (cl) and lowPos + 15
// (cu), its green bit s and its index word.
void MixedPalette(uint64_t high, int lowPos, uint32_t s, bool alpha, uint32_t indices, uint32_t out[4]) {
  const uint32_t cl15 = Field(high, lowPos, 15);
  const uint32_t cu15 = Field(high, lowPos + 15, 15);
  const uint32_t cl = Colour(cl15, Expand6((((cl15 >> 5) & 31) << 1) | s), 255);
  if (!alpha) {
    // The upper colour's green LSB is carried by the first texel's index high bit.
    const uint32_t bit = s ^ ((indices >> 1) & 1);
    const uint32_t cu = Colour(cu15, Expand6((((cu15 >> 5) & 31) << 1) | bit), 255);
    Fxt1Lerp4(cu, cl, out);
  } else {
    const uint32_t cu = Colour555(cu15, 255);
    for (uint32_t i = 0; i < 3; ++i) out[i] = Mix(cl, i, cu, 2 - i, 0, 2);
    out[3] = 0;
  }
}

}  // namespace

void Fxt1DecodeMixed(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3) {
  const uint64_t high = HighHalf(w2, w3);
  const bool alpha = Field(high, 124 - 64, 1) != 0;
  uint32_t left[4];
  uint32_t right[4];
  MixedPalette(high, 64 - 64, Field(high, 125 - 64, 1), alpha, w0, left);
  MixedPalette(high, 94 - 64, Field(high, 126 - 64, 1), alpha, w1, right);
  WriteTexels<2>(rowLength, x, y, pixels, left, right, w0, w1);
}

void Fxt1DecodeAlpha(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3) {
  const uint64_t high = HighHalf(w2, w3);
  const uint32_t c0 = Colour555(Field(high, 0, 15), Expand5(Field(high, 109 - 64, 5)));
  const uint32_t c1 = Colour555(Field(high, 15, 15), Expand5(Field(high, 114 - 64, 5)));
  const uint32_t c2 = Colour555(Field(high, 30, 15), Expand5(Field(high, 119 - 64, 5)));
  if (Field(high, 124 - 64, 1) != 0) {
    uint32_t left[4];
    uint32_t right[4];
    Fxt1Lerp4(c0, c1, left);
    Fxt1Lerp4(c2, c1, right);  // the right half runs from c2 to c1
    WriteTexels<2>(rowLength, x, y, pixels, left, right, w0, w1);
  } else {
    const uint32_t palette[4] = {c0, c1, c2, 0};
    WriteTexels<2>(rowLength, x, y, pixels, palette, palette, w0, w1);
  }
}

void Fxt1DecodeBlock(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3) {
  if (w3 & 0x80000000u) {
    Fxt1DecodeMixed(rowLength, x, y, pixels, w0, w1, w2, w3);
  } else if (!(w3 & 0x40000000u)) {
    Fxt1DecodeHi(rowLength, x, y, pixels, w0, w1, w2, w3);
  } else if (w3 & 0x20000000u) {
    Fxt1DecodeAlpha(rowLength, x, y, pixels, w0, w1, w2, w3);
  } else {
    Fxt1DecodeChroma(rowLength, x, y, pixels, w0, w1, w2, w3);
  }
}

// ---------------------------------------------------------------- .fxt files

int FxtKindFromFlags(uint32_t flags) {
  static constexpr int kKinds[4] = {2, 1, 0, 2};
  return kKinds[flags & 3];
}

int Fxt1DecodeFile(const uint8_t* data, size_t size, FxtImage& out) {
  out = FxtImage{};
  if (size < 4 || std::memcmp(data, "CXET", 4) != 0) return kFxtBadMagic;
  if (size < static_cast<size_t>(kFxtHeaderBytes)) return kFxtTruncated;
  const ByteFields file(data, size);
  const uint32_t flags = file.U32(4);
  const int32_t width = file.I32(8);
  const int32_t height = file.I32(12);
  if (width <= 0 || height <= 0 || width > kFxtMaxSide || height > kFxtMaxSide) return kFxtBadSize;
  // Whole blocks only: rows of blocks for y + 3 < height, columns for x + 7 < width.
  const size_t blocksAcross = static_cast<size_t>(width) / kFxt1BlockWidth;
  const size_t blocksDown = static_cast<size_t>(height) / kFxt1BlockHeight;
  const size_t needed = kFxtHeaderBytes + blocksAcross * blocksDown * kFxt1BlockBytes;
  // Checked before allocating, so a short file cannot ask for a large image.
  if (size < needed) return kFxtTruncated;

  FxtImage image;
  image.width = width;
  image.height = height;
  image.kind = FxtKindFromFlags(flags);
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  size_t at = kFxtHeaderBytes;
  for (size_t by = 0; by < blocksDown; ++by) {
    for (size_t bx = 0; bx < blocksAcross; ++bx, at += kFxt1BlockBytes) {
      Fxt1DecodeBlock(width, static_cast<int>(bx * kFxt1BlockWidth), static_cast<int>(by * kFxt1BlockHeight),
                      image.pixels.data(), file.U32(at), file.U32(at + 4), file.U32(at + 8), file.U32(at + 12));
    }
  }
  out = std::move(image);
  return kFxtOk;
}

}  // namespace kvz
