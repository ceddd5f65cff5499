// Uncompressed TGA pictures: the reader that texture loading and the unit footprints use (rows
// delivered top to bottom, pixels as stored), and the writer for screenshots and debug pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kvz {

struct TgaInfo {
  uint8_t imageType = 0;     // 2 true colour, 3 grey
  uint8_t alphaBits = 0;     // descriptor bits 0..3
  uint8_t* pixels = nullptr; // rows top to bottom; B, G, R[, A] per pixel, or one grey byte
  uint8_t bitsPerPixel = 0;  // 8, 16, 24 or 32
  uint16_t width = 0;
  uint16_t height = 0;
};

// Where TgaImage::LoadFrom reads a file from: the packed file system or a memory buffer.
class TgaSource {
 public:
  virtual ~TgaSource() = default;
  // Total size of the file in bytes, or -1 when unknown.
  virtual int64_t Size() = 0;
  // Reads up to n bytes at the current position; returns the count read (0 at the end).
  virtual size_t Read(void* destination, size_t n) = 0;
  // Moves the position forward by n bytes, at most to the end.
  virtual void Skip(size_t n) = 0;
};

class TgaImage {
 public:
  enum Result : int {
    kOk = 0,
    kNotFound = 1,
    kShortRead = 2,
    kNotLoaded = 3,  // GetInfo without a loaded picture
    kUnsupported = 4,
  };
  static constexpr int kHeaderBytes = 18;

  TgaImage() = default;
  TgaImage(const TgaImage&) = delete;
  TgaImage& operator=(const TgaImage&) = delete;

  // Reads the picture at a game path through the packed file system. 0 ok, 1 not found, 2 the
  // file is shorter than its header announces, 4 not an uncompressed true-colour or grey picture
  // of 8, 16, 24 or 32 bits (colour maps, run-length types and empty pictures included). Every
  // failure leaves the image empty and not loaded.
  int Load(std::string_view path);
  // The same from a file image in memory.
  int LoadFromMemory(const uint8_t* data, size_t size);
  int LoadFrom(TgaSource& source);

  // 3 when nothing is loaded, else 0 with the fields filled.
  int GetInfo(TgaInfo& out) const;
  void FreePixels();
  bool IsLoaded() const { return loaded_; }
  // The 18-byte header as read, with the descriptor's top-down bit set once the rows were turned.
  const uint8_t* Header() const { return header_; }
  size_t PixelBytes() const { return pixelBytes_; }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  size_t pixelBytes_ = 0;
  bool loaded_ = false;
  uint8_t header_[kHeaderBytes] = {};
};

// ---------------------------------------------------------------- writing

enum class TgaRowOrder { kTopDown, kBottomUp };

// An uncompressed picture file: 8-bit grey (type 3), or 24-bit BGR / 32-bit BGRA (type 2).
// `pixels` holds `height` rows of width x bytes-per-pixel, the top row first; the file stores
// them in `order` (a top-down file has the descriptor's bit 5 set, as the reader expects).
// Empty for a side outside 1..65535, another depth or no pixels.
std::string EncodeTga(int width, int height, int bitsPerPixel, const uint8_t* pixels, TgaRowOrder order);

// Writes EncodeTga's file at a game path through a temporary name and a rename. 0; -1 for
// arguments EncodeTga refuses; -2 when the file cannot be written.
int WriteTgaFile(std::string_view gamePath, int width, int height, int bitsPerPixel, const uint8_t* pixels,
                 TgaRowOrder order);

}  // namespace kvz
