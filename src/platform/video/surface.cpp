// CPU surfaces of the cut-scene player; see surface.h.
#include "platform/video/surface.h"

#include <algorithm>
#include <cstring>

namespace kvz::platform::video {

namespace {

// Inverted rectangles count as empty too, so a rectangle that passes has a width and height of at
// least 1.
bool Empty(const VideoRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

int BytesPerPixel(SurfaceType type) {
  switch (type) {
    case SurfaceType::kBgra8888:
      return 4;
    case SurfaceType::kBgr888:
      return 3;
    case SurfaceType::kRgb565:
    case SurfaceType::kRgb555:
      return 2;
  }
  return 4;
}

VideoSurface::VideoSurface(int width, int height, SurfaceType type) : type_(type) {
  // Returning here leaves the sides at 0 and pixels_ empty, the state the other methods test for.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
  width_ = width;
  height_ = height;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of kBgr888 take 15 bytes, and (15 + 3) & ~3
  // gives a pitch of 16.
  pitch_ = (width * BytesPerPixel(type) + 3) & ~3;
  pixels_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0);
}

uint32_t VideoSurface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const int bytes = BytesPerPixel(type_);
  const uint8_t* p = pixels_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes;
  uint32_t v = 0;
  // The byte at the lowest address becomes the lowest bits, so stored bytes 0x34, 0x12 read back
  // as 0x1234 on any host.
  for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

bool VideoSurface::Fill(const VideoRect* rect, uint32_t colour) {
  VideoRect r = rect != nullptr ? *rect : VideoRect{0, 0, width_, height_};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width_);
  r.bottom = std::min(r.bottom, height_);
  // Tested after clipping, so a rectangle wholly off the surface ends up here as well.
  if (Empty(r)) return false;
  const int bytes = BytesPerPixel(type_);
  uint8_t pixel[4];
  // Same byte order as PixelAt. Types narrower than 4 bytes use only the first entries, so the
  // higher bits of the colour are ignored.
  for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(colour >> (8 * i));
  uint8_t* first = pixels_.data() + static_cast<size_t>(r.top) * pitch_ + static_cast<size_t>(r.left) * bytes;
  const size_t rowBytes = static_cast<size_t>(r.Width()) * bytes;
  // Only the top row is built pixel by pixel; the rows below are copies of it.
  for (int x = 0; x < r.Width(); ++x) std::memcpy(first + static_cast<size_t>(x) * bytes, pixel, bytes);
  for (int y = r.top + 1; y < r.bottom; ++y) {
    std::memcpy(first + static_cast<size_t>(y - r.top) * pitch_, first, rowBytes);
  }
  return true;
}

uint8_t* VideoSurface::Lock(int* pitch) {
  if (locked_ || pixels_.empty()) return nullptr;
  locked_ = true;
  if (pitch != nullptr) *pitch = pitch_;
  return pixels_.data();
}

void VideoSurface::Unlock() { locked_ = false; }

bool VideoSurface::Blt(const VideoRect* dest, const VideoSurface& source, const VideoRect* sourceRect) {
  // A surface can't be its own source, since the memcpy calls below need ranges that don't
  // overlap.
  if (source.type_ != type_ || pixels_.empty() || source.pixels_.empty() || &source == this) return false;
  const VideoRect s = sourceRect != nullptr ? *sourceRect : VideoRect{0, 0, source.width_, source.height_};
  const VideoRect d = dest != nullptr ? *dest : VideoRect{0, 0, width_, height_};
  if (Empty(s) || Empty(d)) return false;
  // The source is refused rather than clipped, which keeps every sx and sy computed below in range
  // without further checks.
  if (s.left < 0 || s.top < 0 || s.right > source.width_ || s.bottom > source.height_) return false;
  const int x0 = std::max(d.left, 0), x1 = std::min(d.right, width_);
  const int y0 = std::max(d.top, 0), y1 = std::min(d.bottom, height_);
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it lies on this surface

  const int bytes = BytesPerPixel(type_);
  const int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
  // Source column of every destination column drawn, by nearest pixel.
  std::vector<int> column(static_cast<size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    // Measured from d.left, not from the clipped x0, so clipping doesn't shift the picture: with
    // d.left = -10, dw = 20, sw = 10 and s.left = 0, column x = 0 reads source column 10 * 10 / 20
    // = 5.
    column[static_cast<size_t>(x - x0)] = s.left + static_cast<int>(((x - d.left) * sw) / dw);
  }
  for (int y = y0; y < y1; ++y) {
    const int sy = s.top + static_cast<int>(((y - d.top) * sh) / dh);
    const uint8_t* from = source.pixels_.data() + static_cast<size_t>(sy) * source.pitch_;
    uint8_t* to = pixels_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x0) * bytes;
    // With equal widths the source columns are consecutive, so one copy does the row; the height
    // may still be stretched through sy.
    if (sw == dw) {
      std::memcpy(to, from + static_cast<size_t>(column[0]) * bytes, static_cast<size_t>(x1 - x0) * bytes);
      continue;
    }
    for (size_t i = 0; i < column.size(); ++i) {
      std::memcpy(to + i * bytes, from + static_cast<size_t>(column[i]) * bytes, static_cast<size_t>(bytes));
    }
  }
  return true;
}

}  // namespace kvz::platform::video
