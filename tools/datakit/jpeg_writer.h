// Writer of JPEG pictures for tests, benchmarks and the demo folder, through libjpeg's
// compressor: colour or grey, any JFIF density, baseline or progressive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::datakit {

struct JpegFileSpec {
  int width = 0;
  int height = 0;
  int components = 3;  // 3: pixels are red, green, blue; 1: grey
  int quality = 90;
  uint8_t densityUnit = 0;  // JFIF: 0 none, 1 dots per inch, 2 dots per centimetre
  uint16_t xDensity = 1;
  uint16_t yDensity = 1;
  bool progressive = false;
};

// The file for `pixelsTopDown` (width x components bytes a row, top row first); empty when the
// sizes disagree or the compressor refuses.
std::string MakeJpeg(const JpegFileSpec& spec, const std::vector<uint8_t>& pixelsTopDown);

// Smooth colour bands with a diagonal edge: compresses like a photograph, and a turned or
// mirrored picture is plain to see. width x height x 3 bytes, red, green, blue, top row first.
std::vector<uint8_t> JpegTestPicture(int width, int height);

}  // namespace kvz::datakit
