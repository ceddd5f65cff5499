// Writer of FXT1-compressed .fxt texture files for tests and the demo folder: blocks packed
// from explicit mode, colour and index fields, the file around them, and a small CC-HI encoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/datakit.h"

namespace kvz::datakit {

// One 128-bit block as four words; bit n of the block is bit n % 32 of w[n / 32].
struct Fxt1Block {
  uint32_t w[4] = {0, 0, 0, 0};
};

// Indices of the 32 texels: texel (column c 0..7, row r 0..3) at [r * 8 + c].
using Fxt1Indices = std::array<uint8_t, 32>;

// A 15-bit colour field: B in bits 0-4, then G, then R (5 bits each).
constexpr uint16_t Rgb555(unsigned r5, unsigned g5, unsigned b5) {
  return static_cast<uint16_t>(((r5 & 31) << 10) | ((g5 & 31) << 5) | (b5 & 31));
}

// Puts the low `count` bits of value at block bits pos .. pos + count - 1.
void PutFxt1Bits(Fxt1Block& block, int pos, int count, uint32_t value);

// CC-HI (mode bits 00, c1's top bit is block bit 125): 3-bit indices.
Fxt1Block MakeFxt1Hi(uint16_t c0, uint16_t c1, const Fxt1Indices& indices);
// CC-CHROMA (mode 010): four colours, 2-bit indices; bit 124 is unused and may be set.
Fxt1Block MakeFxt1Chroma(const std::array<uint16_t, 4>& colours, const Fxt1Indices& indices, bool bit124 = false);

// CC-MIXED (mode 1xx): a colour pair per half, the lower at bit 64 (left) / 94 (right), the
// higher at 79 / 109; the alpha flag (bit 124) and the green bits of each half (125, 126).
struct Fxt1MixedFields {
  uint16_t leftLow = 0;
  uint16_t leftHigh = 0;
  uint16_t rightLow = 0;
  uint16_t rightHigh = 0;
  bool alpha = false;
  unsigned greenBitLeft = 0;
  unsigned greenBitRight = 0;
};
Fxt1Block MakeFxt1Mixed(const Fxt1MixedFields& fields, const Fxt1Indices& indices);

// CC-ALPHA (mode 011): three colours with 5-bit alphas and the lerp flag (bit 124).
Fxt1Block MakeFxt1Alpha(const std::array<uint16_t, 3>& colours, const std::array<uint8_t, 3>& alphas5, bool lerp,
                        const Fxt1Indices& indices);

void AppendFxt1Block(ByteWriter& out, const Fxt1Block& block);

// "CXET", flags, width, height and the blocks as given (the reader expects one per whole 8 x 4
// block of the image, rows of blocks from the top, left to right).
std::string MakeFxtFile(uint32_t flags, int32_t width, int32_t height, const std::vector<Fxt1Block>& blocks);
bool WriteFxtFile(const std::string& root, std::string_view gamePath, uint32_t flags, int32_t width, int32_t height,
                  const std::vector<Fxt1Block>& blocks);

// Encodes an ARGB picture (0xAARRGGBB, rows from the top) into CC-HI blocks, one per whole
// 8 x 4 block: the darkest and brightest texels as the palette ends, each texel the nearest of
// the seven colours, or transparent black when its alpha is below 128. Lossy; for demo textures
// and benchmarks.
std::vector<Fxt1Block> EncodeFxt1Hi(int width, int height, const std::vector<uint32_t>& argb);

}  // namespace kvz::datakit
