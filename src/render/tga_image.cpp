// TGA decoding from any byte source, and the uncompressed TGA writer.
#include "render/tga_image.h"

#include <algorithm>
#include <cstring>

#include "platform/sys.h"

namespace kvz {

namespace {

// Bit 5 of the descriptor byte at header offset 17: when set, the first stored row is the top one.
constexpr uint8_t kTopDownBit = 0x20;

// Reads from borrowed bytes, which must outlive the source. Read and Skip clamp to what remains,
// so position_ never passes size_ and the unsigned subtraction cannot wrap.
class MemorySource : public TgaSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Size() override { return static_cast<int64_t>(size_); }
  size_t Read(void* destination, size_t n) override {
    const size_t count = std::min(n, size_ - position_);
    if (count > 0) std::memcpy(destination, data_ + position_, count);
    position_ += count;
    return count;
  }
  void Skip(size_t n) override { position_ += std::min(n, size_ - position_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Little-endian: the bytes 0x80, 0x02 give 640.
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int TgaImage::LoadFromMemory(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  return LoadFrom(source);
}

// The previous image is dropped first and the members are set only at the end, so after any error
// return GetInfo reports kNotLoaded.
int TgaImage::LoadFrom(TgaSource& source) {
  FreePixels();
  std::memset(header_, 0, sizeof header_);
  if (source.Read(header_, kHeaderBytes) != static_cast<size_t>(kHeaderBytes)) return kShortRead;
  const uint8_t idLength = header_[0];
  const uint8_t colourMapType = header_[1];
  const uint8_t imageType = header_[2];
  const uint16_t width = U16At(header_ + 12);
  const uint16_t height = U16At(header_ + 14);
  const uint8_t bits = header_[16];
  source.Skip(idLength);
  // Types 2 and 3 are uncompressed true colour and grey; run-length encoded and palette images are
  // refused.
  if (colourMapType != 0 || (imageType != 2 && imageType != 3)) return kUnsupported;
  // Other depths would make a buffer whose rows do not hold whole pixels.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return kUnsupported;
  if (width == 0 || height == 0) return kUnsupported;

  // The size is compared with what the file holds before anything is allocated, so a header
  // announcing a huge picture in a small file costs nothing.
  const uint64_t rowBytes = uint64_t{width} * (bits / 8);
  const uint64_t bytes = rowBytes * height;
  const int64_t fileSize = source.Size();
  // Trailing data is accepted, since only too few bytes fail: a 2 x 2 image of 24 bits without an
  // identification field needs at least 18 + 12 = 30.
  if (fileSize < 0 || static_cast<uint64_t>(fileSize) < kHeaderBytes + uint64_t{idLength} + bytes) return kShortRead;

  // The buffer starts uninitialised, which is fine because the next read must fill it completely
  // or the load fails.
  auto pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  if (source.Read(pixels.get(), bytes) != bytes) return kShortRead;

  if (!(header_[17] & kTopDownBit)) {
    // Bottom-up file: turn the rows so the first row is the top one (a middle row stays).
    for (uint32_t i = 0; i < height / 2u; ++i) {
      uint8_t* a = pixels.get() + i * rowBytes;
      uint8_t* b = pixels.get() + (height - 1u - i) * rowBytes;
      std::swap_ranges(a, a + rowBytes, b);
    }
    // The header has to describe the rows as they now lie in memory.
    header_[17] |= kTopDownBit;
  }
  pixels_ = std::move(pixels);
  pixelBytes_ = bytes;
  loaded_ = true;
  return kOk;
}

int TgaImage::GetInfo(TgaInfo& out) const {
  if (!loaded_) return kNotLoaded;
  out.imageType = header_[2];
  out.alphaBits = header_[17] & 0x0F;
  // The pointer is borrowed: FreePixels and every new load invalidate it.
  out.pixels = pixels_.get();
  out.bitsPerPixel = header_[16];
  out.width = U16At(header_ + 12);
  out.height = U16At(header_ + 14);
  return kOk;
}

void TgaImage::FreePixels() {
  pixels_.reset();
  pixelBytes_ = 0;
  loaded_ = false;
}

// ---------------------------------------------------------------- writing

std::string EncodeTga(int width, int height, int bitsPerPixel, const uint8_t* pixels, TgaRowOrder order) {
  // Width and height must fit the header's 16-bit fields. An empty string is the only sign of
  // refusal, and callers test for it.
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF || pixels == nullptr) return {};
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return {};
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel / 8);
  std::string file;
  file.reserve(TgaImage::kHeaderBytes + rowBytes * static_cast<size_t>(height));
  auto u8 = [&file](unsigned v) { file.push_back(static_cast<char>(v & 0xFF)); };
  auto u16 = [&u8](unsigned v) {
    u8(v);
    u8(v >> 8);
  };
  u8(0);                           // no identification field
  u8(0);                           // no colour map
  u8(bitsPerPixel == 8 ? 3 : 2);   // grey or true colour, uncompressed
  for (int i = 0; i < 5; ++i) u8(0);  // colour map specification
  u16(0);                          // x origin
  u16(0);                          // y origin
  u16(static_cast<unsigned>(width));
  u16(static_cast<unsigned>(height));
  u8(static_cast<unsigned>(bitsPerPixel));
  // The low bits give the alpha depth, so a 32-bit top-down image gets 8 | 0x20 = 0x28.
  u8((bitsPerPixel == 32 ? 8u : 0u) | (order == TgaRowOrder::kTopDown ? kTopDownBit : 0u));
  for (int r = 0; r < height; ++r) {
    // The caller's rows are top first in either order; bottom-up output of 3 rows takes them as 2,
    // 1, 0.
    const int source = order == TgaRowOrder::kTopDown ? r : height - 1 - r;
    const auto* row = reinterpret_cast<const char*>(pixels + static_cast<size_t>(source) * rowBytes);
    file.append(row, rowBytes);
  }
  return file;
}

int WriteTgaFile(std::string_view gamePath, int width, int height, int bitsPerPixel, const uint8_t* pixels,
                 TgaRowOrder order) {
  // Encoding finishes in memory before the disk is touched, so refused arguments (-1) write
  // nothing; -2 means the write itself failed.
  const std::string file = EncodeTga(width, height, bitsPerPixel, pixels, order);
  if (file.empty()) return -1;
  return platform::WriteFileAtomic(gamePath, file) ? 0 : -2;
}

}  // namespace kvz
