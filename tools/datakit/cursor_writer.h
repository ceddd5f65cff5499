// Writers of cursor sets for tests and the demo folder: Windows cursor (.cur) files with a
// 32-bit or 1-bit picture and its AND mask, hardware sets of one such file per cursor name,
// and drawn sets (a "res" file listing each cursor's hotspot, frame base name, frame delays and
// loop marker, with its frame TGAs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/model_writer.h"

namespace kvz::datakit {

struct CurFileSpec {
  int width = 32;
  int height = 32;
  int hotspotX = 0;
  int hotspotY = 0;
  int bitsPerPixel = 32;  // 32 (colour with alpha) or 1 (black and white through the mask)
  // 0xAARRGGBB, rows from the top, width x height; empty: an arrow-like test shape.
  std::vector<uint32_t> argb;
};

// A .cur file: directory (type 2, one entry with the hotspot), bitmap header, palette for 1 bit,
// colour rows and AND-mask rows from the bottom up. Pixels with alpha below 0x80 are masked out.
std::string MakeCurFile(const CurFileSpec& spec);
// The test shape: a filled triangle in the picture's top-left half, white with a black edge.
std::vector<uint32_t> CursorTestShape(int width, int height);

// A hardware set in the game folder `folder`: "<folder>\color\<name>.cur" (32 bits) and
// "<folder>\bw\<name>.cur" (1 bit) for each name, the hotspot at the shape's tip.
GameFiles HardwareCursorSetFiles(std::string_view folder, const std::vector<std::string>& names);
// The same with a picture of each cursor's own: its name, and width, height, hotspot and pixels
// (32 x 32 by default; empty pixels: the test shape).
struct HardwareCursorSpec {
  std::string name;
  CurFileSpec picture;
};
GameFiles HardwareCursorSetFiles(std::string_view folder, const std::vector<HardwareCursorSpec>& cursors);
// The same set written below `root`.
bool WriteHardwareCursorSet(const std::string& root, std::string_view folder, const std::vector<std::string>& names);

// One cursor of a drawn set.
struct DrawnCursorSpec {
  std::string slot;       // "default" .. "help"
  float hotspotX = 0.5f;
  float hotspotY = 0.5f;
  std::string baseName;   // frames are <baseName>00, <baseName>01, ...
  std::vector<float> delays;
  int loopMarkerBefore = -1;  // a loop marker string before this delay; -1 none
  // A picture per frame, each size x size 0xAARRGGBB with rows from the top; empty: the test
  // shape, each frame a little darker than the one before.
  std::vector<std::vector<uint32_t>> frames;
};

// The "res" text of a drawn set (one "cursors" block).
std::string MakeCursorRes(const std::vector<DrawnCursorSpec>& cursors);
// The set in `folder`: "res" and a size x size 32-bit TGA per frame (the cursor's own pictures,
// or the test shape).
GameFiles DrawnCursorSetFiles(std::string_view folder, const std::vector<DrawnCursorSpec>& cursors, int frameSize);
// The same set written below `root`.
bool WriteDrawnCursorSet(const std::string& root, std::string_view folder, const std::vector<DrawnCursorSpec>& cursors,
                         int frameSize);

}  // namespace kvz::datakit
