// FXT1 texture decoding: 16-byte blocks of 8 x 4 texels in the four block modes, and the .fxt
// texture file ("CXET") that holds them, decoded into 32-bit ARGB pixels (0xAARRGGBB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvz {

constexpr int kFxt1BlockWidth = 8;
constexpr int kFxt1BlockHeight = 4;
constexpr int kFxt1BlockBytes = 16;

// Decodes one block, given as its four little-endian words (bit n of the block is bit n % 32 of
// word n / 32), into rows y..y+3, columns x..x+7 of `pixels`, whose rows are `rowLength` pixels
// long. Every channel of the 32 destination pixels is replaced. The mode comes from w3: bit 31
// set CC-MIXED; else bit 30 clear CC-HI; else bit 29 set CC-ALPHA; else CC-CHROMA.
void Fxt1DecodeBlock(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3);
// The four mode decoders behind it, with the same arguments.
void Fxt1DecodeHi(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
void Fxt1DecodeChroma(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                      uint32_t w3);
void Fxt1DecodeMixed(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3);
void Fxt1DecodeAlpha(int rowLength, int x, int y, uint32_t* pixels, uint32_t w0, uint32_t w1, uint32_t w2,
                     uint32_t w3);

// Palette builders, on all four 8-bit channels of ARGB words, divisions truncating:
// entry i (0..3) = ((3 - i) first + i last + 1) / 3;
void Fxt1Lerp4(uint32_t first, uint32_t last, uint32_t out[4]);
// entry i (0..6) = ((6 - i) c0 + i c1 + 2) / 6, and entry 7 = 0 (transparent black).
void Fxt1Lerp7(uint32_t c0, uint32_t c1, uint32_t out[8]);

// ---------------------------------------------------------------- .fxt files

// The file: "CXET", a flags word (bits 0-1 the texture kind), the width and the height in
// texels (32-bit each), then the blocks row of blocks by row of blocks, left to right, one for
// every whole 8 x 4 block of the image. Texels outside whole blocks stay 0.
constexpr int kFxtHeaderBytes = 16;
constexpr int32_t kFxtMaxSide = 8192;  // larger sides are refused as corrupt

enum FxtResult : int {
  kFxtOk = 0,
  kFxtNotOpened = -1,  // the file cannot be opened
  kFxtBadMagic = -2,   // not "CXET"
  kFxtBadSize = -3,    // a side of 0, negative or above kFxtMaxSide
  kFxtTruncated = -4,  // the file ends within the header or the blocks
};

struct FxtImage {
  int32_t width = 0;
  int32_t height = 0;
  int kind = 0;                  // texture kind: 0 opaque, 1 one-bit alpha, 2 alpha
  std::vector<uint32_t> pixels;  // width x height ARGB words, rows from the top
};

// Texture kind of the flags word's bits 0-1: 0 -> 2, 1 -> 1, 2 -> 0, 3 -> 2.
int FxtKindFromFlags(uint32_t flags);

// Decodes a whole .fxt file held in memory. On failure `out` is left empty.
int Fxt1DecodeFile(const uint8_t* data, size_t size, FxtImage& out);

// Reads and decodes a loose .fxt file (never from the archive); failures other than a missing
// file or a wrong magic are logged with the path.
int crReadFxt(std::string_view path, FxtImage& out);

}  // namespace kvz
