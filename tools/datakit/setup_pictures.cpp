// Pictures of the multiplayer setup: see setup_pictures.h.
#include "datakit/setup_pictures.h"

#include <algorithm>
#include <vector>

#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

// A 32-bit top-down picture shaded per pixel (0xAARRGGBB), with `idBytes` bytes of
// identification field and `trailing` bytes after the pixels.
template <typename Shade>
std::string Picture(int width, int height, size_t idBytes, size_t trailing, Shade shade) {
  TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  // A TGA header stores the length of this field in one byte, so idBytes must not exceed 255.
  spec.id.assign(idBytes, ' ');
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = shade(x, y);
      // Lowest byte first gives blue, green, red, alpha: 0xff2060e0 is written as e0, 60, 20, ff.
      for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(c >> shift));
    }
  }
  // A buffer longer than the rows is stored as given.
  bytes.insert(bytes.end(), trailing, 0);
  return MakeTga(spec, bytes);
}

// A flag on a pole in a cell of 32 pixels, else transparent.
uint32_t Flag(int x, int y, uint32_t colour) {
  if (x >= 4 && x < 7 && y >= 3 && y < 30) return 0xff404040u;
  if (x >= 7 && x < 28 && y >= 4 && y < 18) return colour;
  return 0;
}

uint32_t KickCross(int x, int y) {
  // d1 is 0 on one diagonal of the 32-pixel cell and d2 on the other, where x + y is 31. A square
  // of at most 4 allows 2 pixels either way, so each stroke is five pixels wide in a row.
  const int d1 = x - y, d2 = x + y - 31;
  if (x >= 4 && x < 28 && y >= 4 && y < 28 && (d1 * d1 <= 4 || d2 * d2 <= 4)) return 0xffe02020u;
  return 0;
}

constexpr uint32_t kPlayerColours[8] = {0xff2060e0u, 0xffe03020u, 0xff20a040u, 0xffe0c020u,
                                        0xff8040c0u, 0xff20c0c0u, 0xffe08020u, 0xff808080u};
constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kMaxIdBytes = 255;

}  // namespace

std::string MakeFlagsPicture() {
  return Picture(64, 64, 0, 0, [](int x, int y) {
    // The low five bits give the position inside a cell, so x 40 becomes 8 in the right-hand
    // column. The bottom right cell stays transparent.
    const int cellX = x & 31, cellY = y & 31;
    if (y < 32) return Flag(cellX, cellY, x < 32 ? 0xff2060e0u : 0xffe03020u);
    return x < 32 ? KickCross(cellX, cellY) : 0u;
  });
}

// Header, identification field, pixels and trailing bytes are sized to add up to fileBytes. For
// 1000 bytes, 982 remain after the header; side 15 takes 900, as 16 would need 1024, and the other
// 82 go into the identification field. Only what exceeds 255 there trails the pixels.
std::string MakeLogoPicture(size_t fileBytes, uint8_t seed) {
  const size_t room = fileBytes > kTgaHeaderBytes ? fileBytes - kTgaHeaderBytes : 0;
  int side = 1;
  while (static_cast<size_t>(side + 1) * static_cast<size_t>(side + 1) * 4 <= room) ++side;
  const size_t rest = room - static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
  const size_t id = std::min(rest, kMaxIdBytes);
  return Picture(side, side, id, rest - id, [&](int x, int y) {
    return 0xff000000u | static_cast<uint32_t>((x * 7 + seed) & 0xff) << 16 |
           static_cast<uint32_t>((y * 5 + seed * 3) & 0xff) << 8 | static_cast<uint32_t>((x ^ y) & 0xff);
  });
}

std::string MakeDefaultLogo(int player) {
  const uint32_t colour = kPlayerColours[static_cast<size_t>(std::clamp(player, 0, 7))];
  return Picture(64, 64, 0, 0, [&](int x, int y) {
    // Distance to the nearest border. The white ring starts 8 pixels in and is player + 1 pixels
    // wide, from one for player 0 to eight for player 7, so logos differ by more than colour.
    const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
    return edge >= 8 && edge < 9 + player ? 0xffffffffu : colour;
  });
}

}  // namespace kvz::datakit
