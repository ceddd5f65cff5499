// The exit slide show: the pictures of data\slideshow shown one per key or button press before
// the program closes. StartExitSlideshow and ShowNextSlideshowPicture are declared with the game
// tick (game/game_tick.h), which the menu and the input handler call them through.
#pragma once

#include <cstdint>

#include "game/game_tick.h"

namespace kvz {

// The JPEG decoding the slide show calls: the bitmap's sizes, then the bitmap itself (a 40-byte
// header, a 256-entry palette for grey pictures, bottom-up rows padded to 4 bytes). The
// program's decoder is render/jpeg_dib.h; tests install one that hands out known bitmaps.
class SlideshowDecoder {
 public:
  virtual ~SlideshowDecoder() = default;
  // 1 with the header and total sizes, 0 when the picture cannot be decoded.
  virtual int GetDibSize(const uint8_t* data, uint32_t length, uint32_t* headerSize, uint32_t* totalSize) const = 0;
  virtual int DecodeToDib(const uint8_t* data, uint32_t length, uint8_t* header, uint8_t* pixels) const = 0;
};

// Installs another decoder in place of the program's JPEG decoder (not owned; tests); null gives
// the program's own back.
void InstallSlideshowDecoder(const SlideshowDecoder* decoder);

// Pictures larger than this on either side are refused (so are their files beyond
// kSlideshowMaxFileBytes): their sizes would drive allocations of gigabytes.
constexpr int32_t kSlideshowMaxSide = 16384;
constexpr uint32_t kSlideshowMaxFileBytes = 64u << 20;

// Forgets the slide show's search and buffers (tests; the program shows it once).
void ResetSlideshow();

}  // namespace kvz
