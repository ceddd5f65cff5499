// FXT1 blocks and .fxt files for tests and the demo folder.
#include "datakit/fxt1_writer.h"

#include "render/fxt1.h"

namespace kvz::datakit {

// Works bit by bit, so a field may straddle two words: 15 bits at 94 fill bits 30-31 of w[2] and
// 0-12 of w[3]. Zero bits are cleared too, so a field can be written over an earlier one. Bits of
// value above count are ignored; pos + count must not exceed 128.
void PutFxt1Bits(Fxt1Block& block, int pos, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) {
    const int bit = pos + i;
    const uint32_t mask = 1u << (bit % 32);
    if ((value >> i) & 1u) {
      block.w[bit / 32] |= mask;
    } else {
      block.w[bit / 32] &= ~mask;
    }
  }
}

namespace {

// Index of texel (c, r) at half base + width x (4 r + c % 4), the right half for c >= 4.
void PutIndices(Fxt1Block& block, const Fxt1Indices& indices, int width, int leftBase, int rightBase) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int base = c < 4 ? leftBase : rightBase;
      // With width 3 and right base 48, texel c = 5, r = 2 lands at 48 + 3 * (8 + 1) = 75.
      PutFxt1Bits(block, base + width * (r * 4 + c % 4), width, indices[static_cast<size_t>(r * 8 + c)]);
    }
  }
}

}  // namespace

// The indices fill bits 0-95, 48 for each half, which leaves 30 bits for two colours and 2 for the
// mode. Bit 15 of either colour is dropped.
Fxt1Block MakeFxt1Hi(uint16_t c0, uint16_t c1, const Fxt1Indices& indices) {
  Fxt1Block b;
  PutIndices(b, indices, 3, 0, 48);
  PutFxt1Bits(b, 96, 15, c0);
  PutFxt1Bits(b, 111, 15, c1);
  PutFxt1Bits(b, 126, 2, 0);
  return b;
}

Fxt1Block MakeFxt1Chroma(const std::array<uint16_t, 4>& colours, const Fxt1Indices& indices, bool bit124) {
  Fxt1Block b;
  PutIndices(b, indices, 2, 0, 32);
  // The colours start at 64, 79, 94 and 109, so the last ends at 123, just below the flag bit.
  for (int i = 0; i < 4; ++i) PutFxt1Bits(b, 64 + 15 * i, 15, colours[static_cast<size_t>(i)]);
  PutFxt1Bits(b, 124, 1, bit124 ? 1 : 0);
  // The mode reads from bit 127 down: the value 2 sets bit 126 alone.
  PutFxt1Bits(b, 125, 3, 2);  // 010
  return b;
}

Fxt1Block MakeFxt1Mixed(const Fxt1MixedFields& f, const Fxt1Indices& indices) {
  Fxt1Block b;
  PutIndices(b, indices, 2, 0, 32);
  PutFxt1Bits(b, 64, 15, f.leftLow);
  PutFxt1Bits(b, 79, 15, f.leftHigh);
  PutFxt1Bits(b, 94, 15, f.rightLow);
  PutFxt1Bits(b, 109, 15, f.rightHigh);
  PutFxt1Bits(b, 124, 1, f.alpha ? 1 : 0);
  PutFxt1Bits(b, 125, 1, f.greenBitLeft);
  PutFxt1Bits(b, 126, 1, f.greenBitRight);
  // Only the top bit marks this mode, because 125 and 126 carry the green bits.
  PutFxt1Bits(b, 127, 1, 1);
  return b;
}

Fxt1Block MakeFxt1Alpha(const std::array<uint16_t, 3>& colours, const std::array<uint8_t, 3>& alphas5, bool lerp,
                        const Fxt1Indices& indices) {
  Fxt1Block b;
  PutIndices(b, indices, 2, 0, 32);
  for (int i = 0; i < 3; ++i) {
    PutFxt1Bits(b, 64 + 15 * i, 15, colours[static_cast<size_t>(i)]);
    // The alphas follow the third colour, at 109, 114 and 119, and end at bit 123.
    PutFxt1Bits(b, 109 + 5 * i, 5, alphas5[static_cast<size_t>(i)]);
  }
  PutFxt1Bits(b, 124, 1, lerp ? 1 : 0);
  PutFxt1Bits(b, 125, 3, 3);  // 011
  return b;
}

void AppendFxt1Block(ByteWriter& out, const Fxt1Block& block) {
  for (uint32_t word : block.w) out.U32(word);
}

// The block count is not checked against width and height.
std::string MakeFxtFile(uint32_t flags, int32_t width, int32_t height, const std::vector<Fxt1Block>& blocks) {
  ByteWriter w;
  w.Bytes("CXET");
  w.U32(flags);
  w.I32(width);
  w.I32(height);
  for (const Fxt1Block& b : blocks) AppendFxt1Block(w, b);
  return w.str();
}

bool WriteFxtFile(const std::string& root, std::string_view gamePath, uint32_t flags, int32_t width, int32_t height,
                  const std::vector<Fxt1Block>& blocks) {
  return WriteGameFile(root, gamePath, MakeFxtFile(flags, width, height, blocks));
}

namespace {

uint16_t To555(uint32_t argb) {
  return Rgb555(((argb >> 16) & 0xFF) >> 3, ((argb >> 8) & 0xFF) >> 3, (argb & 0xFF) >> 3);
}

// Weights 3, 6 and 1 without division, so white gives 2550; good only for comparing texels.
int Luma(uint32_t argb) {
  return static_cast<int>(((argb >> 16) & 0xFF) * 3 + ((argb >> 8) & 0xFF) * 6 + (argb & 0xFF));
}

// Squared RGB distance; the loop stops before the alpha byte.
int Distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::vector<Fxt1Block> EncodeFxt1Hi(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<Fxt1Block> blocks;
  // Only whole blocks are encoded: a height of 10 gives rows at 0 and 4, and the last two lines
  // are dropped. argb must hold width x height texels.
  for (int y = 0; y + 3 < height; y += 4) {
    for (int x = 0; x + 7 < width; x += 8) {
      uint32_t texels[32];
      int lo = 0;
      int hi = 0;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 8; ++c) {
          const int i = r * 8 + c;
          texels[i] = argb[static_cast<size_t>(y + r) * static_cast<size_t>(width) + static_cast<size_t>(x + c)];
          // Strict comparisons keep the first texel on a tie, so a block of one colour gets equal
          // ends.
          if (Luma(texels[i]) < Luma(texels[lo])) lo = i;
          if (Luma(texels[i]) > Luma(texels[hi])) hi = i;
        }
      }
      const uint16_t c0 = To555(texels[lo]);
      const uint16_t c1 = To555(texels[hi]);
      // The palette is the decoder's own: a probe block whose first row holds indices 0..7.
      Fxt1Indices ramp{};
      for (uint8_t i = 0; i < 8; ++i) ramp[i] = i;
      const Fxt1Block probe = MakeFxt1Hi(c0, c1, ramp);
      uint32_t palette[32];
      Fxt1DecodeBlock(8, 0, 0, palette, probe.w[0], probe.w[1], probe.w[2], probe.w[3]);
      Fxt1Indices indices{};
      for (int i = 0; i < 32; ++i) {
        // Index 7 is the transparent entry, kept for an alpha up to 127; the search below covers
        // entries 0-6, and the lower index wins a tie.
        uint8_t best = 7;
        if ((texels[i] >> 24) >= 128) {
          int bestDistance = Distance(texels[i], palette[0]);
          best = 0;
          for (uint8_t e = 1; e < 7; ++e) {
            const int d = Distance(texels[i], palette[e]);
            if (d < bestDistance) {
              bestDistance = d;
              best = e;
            }
          }
        }
        indices[static_cast<size_t>(i)] = best;
      }
      // The ends must be those of the probe, or the chosen indices would refer to another palette.
      blocks.push_back(MakeFxt1Hi(c0, c1, indices));
    }
  }
  return blocks;
}

}  // namespace kvz::datakit
