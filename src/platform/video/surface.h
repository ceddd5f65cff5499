// CPU surfaces the cut-scene player draws into in place of the display's primary surface and
// its 640 x 480 off-screen surface: colour fill, lock, and a stretched copy, every one of them
// clipped to the surface it writes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace kvz::platform::video {

// Pixel layouts a decoded frame can be copied in (as stored in memory, little-endian words).
enum class SurfaceType : int {
  kBgra8888 = 0,  // 32-bit X8R8G8B8: bytes blue, green, red, unused
  kRgb565 = 1,
  kRgb555 = 2,
  kBgr888 = 3,  // 24-bit: bytes blue, green, red
};

int BytesPerPixel(SurfaceType type);

// Left and top inclusive, right and bottom exclusive: the display layer's rectangle.
using VideoRect = gfx::Rect;

class VideoSurface {
 public:
  static constexpr int kMaxSide = 16384;

  // Sides outside 1..kMaxSide give an empty surface (0 x 0) that every call refuses.
  VideoSurface(int width, int height, SurfaceType type = SurfaceType::kBgra8888);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  SurfaceType Type() const { return type_; }
  const uint8_t* Pixels() const { return pixels_.data(); }
  // The raw value of one pixel (0 outside the surface).
  uint32_t PixelAt(int x, int y) const;

  // Sets every pixel of the rectangle (null: the whole surface) that lies on the surface to a
  // raw pixel value of the surface's type. False when nothing of it lies on the surface.
  bool Fill(const VideoRect* rect, uint32_t colour);
  // The pixel memory for writing, rows `*pitch` bytes apart; null while already locked.
  uint8_t* Lock(int* pitch);
  void Unlock();
  // Copies the source rectangle (null: the whole source), which must lie inside the source,
  // onto the destination rectangle (null: this whole surface), stretched by nearest pixel and
  // clipped to this surface. Both surfaces must have the same type. False when refused.
  bool Blt(const VideoRect* dest, const VideoSurface& source, const VideoRect* sourceRect);

 private:
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  SurfaceType type_;
  bool locked_ = false;
  std::vector<uint8_t> pixels_;
};

}  // namespace kvz::platform::video
