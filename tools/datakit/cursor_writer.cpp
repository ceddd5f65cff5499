// Cursor-set writers; see cursor_writer.h.
#include "datakit/cursor_writer.h"

#include <cstdio>

#include "datakit/datakit.h"
#include "datakit/def_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {

// Pixels outside the triangle keep the initial 0, which is fully transparent, so MakeCurFile masks
// them out. The shape depends on the shorter side only, and its corner is at pixel (0, 0), the
// default hotspot.
std::vector<uint32_t> CursorTestShape(int width, int height) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The triangle x + y < size / 2 with a one-pixel black edge.
      const int s = (width < height ? width : height) / 2;
      // At 32 x 32 s is 16: sums of x and y up to 16 are drawn, and those of 15 and 16 are black
      // like the first row and column.
      if (x + y > s) continue;
      const bool edge = x == 0 || y == 0 || x + y >= s - 1;
      px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = edge ? 0xff000000u : 0xffffffffu;
    }
  }
  return px;
}

// All sizes are worked out first because the directory and the bitmap header state them ahead of
// the pixel data. Pixels that are given must number width x height, since they are indexed without
// a check; an empty list takes the test shape. Any depth other than 1 is written as 32 bits.
std::string MakeCurFile(const CurFileSpec& spec) {
  const int w = spec.width;
  const int h = spec.height;
  const std::vector<uint32_t> px = spec.argb.empty() ? CursorTestShape(w, h) : spec.argb;
  auto pixel = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; };
  const bool mono = spec.bitsPerPixel == 1;
  // Bitmap rows are padded to whole 4-byte units. A width of 33 at 1 bit gives (33 + 31) / 32 = 2
  // units, so 8 bytes; a width of 32 at 32 bits gives 128.
  const uint32_t colourStride = ((static_cast<uint32_t>(w) * (mono ? 1u : 32u) + 31u) / 32u) * 4u;
  const uint32_t maskStride = ((static_cast<uint32_t>(w) + 31u) / 32u) * 4u;
  const uint32_t palette = mono ? 8u : 0u;
  // For the default 32 x 32 picture this is 40 + 0 + (128 + 4) x 32 = 4264 bytes; at 1 bit it is
  // 40 + 8 + (4 + 4) x 32 = 304.
  const uint32_t imageSize = 40u + palette + (colourStride + maskStride) * static_cast<uint32_t>(h);

  ByteWriter out;
  out.U16(0);
  out.U16(2);
  out.U16(1);
  // The directory holds each side in one byte, where 0 means 256.
  out.U8(static_cast<uint8_t>(w >= 256 ? 0 : w));
  out.U8(static_cast<uint8_t>(h >= 256 ? 0 : h));
  out.U8(mono ? 2 : 0);
  out.U8(0);
  // In a cursor's directory entry these two fields hold the hotspot; an icon has its planes and
  // bit count there.
  out.U16(static_cast<uint16_t>(spec.hotspotX));
  out.U16(static_cast<uint16_t>(spec.hotspotY));
  out.U32(imageSize);
  // The image starts right after the 6-byte directory header and its single 16-byte entry.
  out.U32(6 + 16);

  out.U32(40);
  out.I32(w);
  // The header's height covers the colour rows and the mask rows together, so a picture 32 high
  // states 64.
  out.I32(h * 2);
  out.U16(1);
  out.U16(static_cast<uint16_t>(mono ? 1 : 32));
  out.U32(0);
  out.U32((colourStride + maskStride) * static_cast<uint32_t>(h));
  out.U32(0);
  out.U32(0);
  out.U32(mono ? 2 : 0);
  out.U32(0);
  // The palette order fixes the bit meaning below: a clear bit is black and a set bit white.
  if (mono) {
    out.U32(0x00000000u);  // black
    out.U32(0x00FFFFFFu);  // white
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colourStride, 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      if (mono) {
        // Any visible colour other than pure black turns white. A masked-out pixel must keep a 0
        // bit here, because a set colour bit under a set mask bit inverts the screen instead of
        // leaving it alone.
        const bool white = (p & 0xFFFFFFu) != 0 && (p >> 24) >= 0x80u;
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        if (white) row[static_cast<size_t>(x >> 3)] = static_cast<uint8_t>(row[static_cast<size_t>(x >> 3)] | (0x80 >> (x & 7)));
      } else {
        // The lowest byte goes first, which turns 0xAARRGGBB into the blue, green, red, alpha
        // order of the file.
        row[static_cast<size_t>(x) * 4 + 0] = static_cast<uint8_t>(p);
        row[static_cast<size_t>(x) * 4 + 1] = static_cast<uint8_t>(p >> 8);
        row[static_cast<size_t>(x) * 4 + 2] = static_cast<uint8_t>(p >> 16);
        row[static_cast<size_t>(x) * 4 + 3] = static_cast<uint8_t>(p >> 24);
      }
    }
    out.Bytes(row.data(), row.size());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < w; ++x) {
      // A set mask bit keeps the screen pixel. The limit is the same 0x80 as in the 1-bit colour
      // rows, so the two agree on which pixels are visible.
      if ((pixel(x, y) >> 24) < 0x80u) row[static_cast<size_t>(x >> 3)] = static_cast<uint8_t>(row[static_cast<size_t>(x >> 3)] | (0x80 >> (x & 7)));
    }
    out.Bytes(row.data(), row.size());
  }
  return out.str();
}

GameFiles HardwareCursorSetFiles(std::string_view folder, const std::vector<std::string>& names) {
  std::vector<HardwareCursorSpec> cursors;
  for (const std::string& name : names) cursors.push_back({name, CurFileSpec{}});
  return HardwareCursorSetFiles(folder, cursors);
}

// Both files come from copies of the same picture with only the depth replaced, so a depth set by
// the caller has no effect.
GameFiles HardwareCursorSetFiles(std::string_view folder, const std::vector<HardwareCursorSpec>& cursors) {
  GameFiles files;
  const std::string base(folder);
  for (const HardwareCursorSpec& c : cursors) {
    CurFileSpec colour = c.picture;
    colour.bitsPerPixel = 32;
    CurFileSpec mono = c.picture;
    mono.bitsPerPixel = 1;
    files.push_back({base + "\\color\\" + c.name + ".cur", MakeCurFile(colour)});
    files.push_back({base + "\\bw\\" + c.name + ".cur", MakeCurFile(mono)});
  }
  return files;
}

bool WriteHardwareCursorSet(const std::string& root, std::string_view folder, const std::vector<std::string>& names) {
  return WriteGameFiles(root, HardwareCursorSetFiles(folder, names));
}

// The marker is put among the delays: three delays 0.1, 0.2, 0.3 with loopMarkerBefore 1 give 0.1,
// "loop", 0.2, 0.3 after the hotspot and base name.
std::string MakeCursorRes(const std::vector<DrawnCursorSpec>& cursors) {
  std::vector<DefNodeText> commands;
  for (const DrawnCursorSpec& c : cursors) {
    std::vector<DefValue> params = {DefValue::Float(c.hotspotX), DefValue::Float(c.hotspotY), DefValue::Str(c.baseName)};
    for (size_t i = 0; i < c.delays.size(); ++i) {
      if (c.loopMarkerBefore == static_cast<int>(i)) params.push_back(DefValue::Str("loop"));
      params.push_back(DefValue::Float(c.delays[i]));
    }
    // A marker index at or past the number of delays ends the list with "loop". The default -1
    // matches neither test, even with no delays.
    if (c.loopMarkerBefore >= static_cast<int>(c.delays.size())) params.push_back(DefValue::Str("loop"));
    commands.push_back(DefCmd(c.slot, std::move(params)));
  }
  return DefFileText({DefBlk("cursors", {}, std::move(commands))});
}

GameFiles DrawnCursorSetFiles(std::string_view folder, const std::vector<DrawnCursorSpec>& cursors, int frameSize) {
  const std::string base(folder);
  GameFiles files = {{base + "\\res", MakeCursorRes(cursors)}};
  TgaFileSpec tga;
  tga.width = static_cast<uint16_t>(frameSize);
  tga.height = static_cast<uint16_t>(frameSize);
  tga.bitsPerPixel = 32;
  tga.alphaBits = 8;
  tga.topDown = true;
  for (const DrawnCursorSpec& c : cursors) {
    // The number of delays, not of pictures, sets how many frames are written. The limit of 100
    // keeps the suffix at two digits, 00 to 99.
    const size_t frames = c.delays.size() < 100 ? c.delays.size() : 100;
    const size_t side = static_cast<size_t>(frameSize);
    for (size_t i = 0; i < frames; ++i) {
      std::vector<uint8_t> pixels;
      // A frame's own picture is used only when it has exactly side x side pixels; a missing or
      // wrongly sized one gets the test shape.
      if (i < c.frames.size() && c.frames[i].size() == side * side) {
        for (uint32_t p : c.frames[i]) {
          pixels.push_back(static_cast<uint8_t>(p));
          pixels.push_back(static_cast<uint8_t>(p >> 8));
          pixels.push_back(static_cast<uint8_t>(p >> 16));
          pixels.push_back(static_cast<uint8_t>(p >> 24));
        }
      } else {
        // Frame i loses 8 x i from each white pixel and stops at 0: frame 3 has 255 - 24 = 231,
        // and from frame 32 on the shape is black all over. Alpha is kept, so the outline stays
        // the same.
        for (uint32_t p : CursorTestShape(frameSize, frameSize)) {
          // Each frame a little darker, so frames tell apart.
          const uint8_t shade = static_cast<uint8_t>(((p >> 16) & 0xFF) > 8 * i ? ((p >> 16) & 0xFF) - 8 * i : 0);
          pixels.push_back(shade);
          pixels.push_back(shade);
          pixels.push_back(shade);
          pixels.push_back(static_cast<uint8_t>(p >> 24));
        }
      }
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%02u", static_cast<unsigned>(i));
      files.push_back({base + "\\" + c.baseName + suffix + ".tga", MakeTga(tga, pixels)});
    }
  }
  return files;
}

bool WriteDrawnCursorSet(const std::string& root, std::string_view folder, const std::vector<DrawnCursorSpec>& cursors,
                         int frameSize) {
  return WriteGameFiles(root, DrawnCursorSetFiles(folder, cursors, frameSize));
}

}  // namespace kvz::datakit
