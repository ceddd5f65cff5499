// Writer of TGA picture files for tests and the demo folder: uncompressed true-colour and grey
// pictures of any depth and row order, and malformed headers for the reader's error paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

struct TgaFileSpec {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 24;
  uint8_t imageType = 2;      // 2 true colour, 3 grey; others (10 run-length, 1 palette) for refusals
  uint8_t colourMapType = 0;  // non-zero announces a colour map (none is written)
  uint8_t alphaBits = 0;      // descriptor bits 0..3
  bool topDown = false;       // descriptor bit 5, and the order the rows are stored in
  std::string id;             // identification field after the header (at most 255 bytes)
};

// The spec of a grey picture, one byte a pixel, stored bottom row first unless told otherwise.
inline TgaFileSpec GreyTga(uint16_t width, uint16_t height) {
  TgaFileSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitsPerPixel = 8;
  spec.imageType = 3;
  return spec;
}

// The file for `pixels`, given as rows from the top, width x bitsPerPixel / 8 bytes each. When
// the buffer is not exactly height whole rows it is stored as given (for truncated files).
std::string MakeTga(const TgaFileSpec& spec, const std::vector<uint8_t>& pixelsTopDown);

// Writes MakeTga's file below `root` at a game path.
bool WriteTga(const std::string& root, std::string_view gamePath, const TgaFileSpec& spec,
              const std::vector<uint8_t>& pixelsTopDown);

// A picture whose bytes all differ from their neighbours and from one row to the next, so that
// a swapped row or a shifted pixel shows up: byte i of row r = (r * 37 + i * 11 + seed) & 0xFF.
std::vector<uint8_t> TgaTestPattern(int width, int height, int bytesPerPixel, uint8_t seed = 0);

}  // namespace kvz::datakit
