// TGA picture files for tests and the demo folder, header written field by field.
#include "datakit/tga_writer.h"

#include <algorithm>

#include "datakit/datakit.h"

namespace kvz::datakit {

std::string MakeTga(const TgaFileSpec& spec, const std::vector<uint8_t>& pixelsTopDown) {
  ByteWriter w;
  // The length field is one byte, so a longer id is cut to 255; field and bytes use the same
  // count, which keeps the pixel data where the header says it starts.
  const size_t idLength = std::min<size_t>(spec.id.size(), 255);
  w.U8(static_cast<uint8_t>(idLength));
  w.U8(spec.colourMapType);
  w.U8(spec.imageType);
  w.Zeros(5);  // colour map specification
  w.U16(0);    // x origin
  w.U16(0);    // y origin
  w.U16(spec.width);
  w.U16(spec.height);
  w.U8(spec.bitsPerPixel);
  w.U8(static_cast<uint8_t>((spec.alphaBits & 0x0F) | (spec.topDown ? 0x20 : 0)));
  w.Bytes(spec.id.data(), idLength);

  const size_t rowBytes = size_t{spec.width} * (spec.bitsPerPixel / 8u);
  // A 4 x 2 picture of 24 bits has 12-byte rows and needs 24 bytes. A depth below 8 gives rows of
  // 0 bytes, and the buffer is then stored as given.
  const bool wholeRows = rowBytes > 0 && pixelsTopDown.size() == rowBytes * spec.height;
  if (spec.topDown || !wholeRows) {
    w.Bytes(pixelsTopDown.data(), pixelsTopDown.size());
  } else {
    // r is tested before it is decremented, so the unsigned counter can reach row 0 and still
    // stop: height 2 writes row 1, then row 0.
    for (size_t r = spec.height; r-- > 0;) w.Bytes(pixelsTopDown.data() + r * rowBytes, rowBytes);
  }
  return w.str();
}

bool WriteTga(const std::string& root, std::string_view gamePath, const TgaFileSpec& spec,
              const std::vector<uint8_t>& pixelsTopDown) {
  return WriteGameFile(root, gamePath, MakeTga(spec, pixelsTopDown));
}

std::vector<uint8_t> TgaTestPattern(int width, int height, int bytesPerPixel, uint8_t seed) {
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
  for (size_t r = 0; r < static_cast<size_t>(height); ++r) {
    // The cast keeps the low byte: with seed 0, row 7 starts at 259 - 256 = 3.
    for (size_t i = 0; i < rowBytes; ++i) pixels[r * rowBytes + i] = static_cast<uint8_t>(r * 37 + i * 11 + seed);
  }
  return pixels;
}

}  // namespace kvz::datakit
