// JPEG pictures held in memory turned into device-independent bitmaps: a 40-byte header, a
// 256-entry palette for 8-bit pictures and bottom-up rows padded to 4 bytes. The exit slide
// show asks JpegGetDibSize for the sizes, allocates, and fills the buffers with JpegDecodeToDib.
#pragma once

#include <cstdint>
#include <memory>

namespace kvz {

// Last-error values of our own; any other value is the decoder library's message code.
constexpr int kJpegErrorNoMemory = 54;  // the layer could not allocate its own records
constexpr int kJpegErrorNoData = 42;    // the data ended before the decoder had anything

constexpr uint32_t kDibHeaderBytes = 40;
constexpr uint32_t kDibPaletteEntries = 256;

// One decompression over a memory buffer, between JpegOpenMemory and JpegClose. A decompressor
// still open when it goes away is closed then, so no failure path leaks the decoder.
class JpegDecompressor {
 public:
  JpegDecompressor();
  ~JpegDecompressor();
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  bool IsOpen() const;
  // The picture as the decoder delivers it (valid once JpegOpenMemory succeeded).
  uint32_t OutputWidth() const;
  uint32_t OutputHeight() const;
  uint32_t BitsPerPixel() const;  // 24 or 8
  uint32_t RowSize() const;       // bytes per bitmap row, a multiple of 4
  uint32_t PaletteEntries() const;

  struct State;

 private:
  friend int JpegOpenMemory(const uint8_t*, uint32_t, JpegDecompressor&);
  friend int JpegFillDibHeader(JpegDecompressor&, uint8_t*);
  friend int JpegReadDibPixels(JpegDecompressor&, uint8_t*);
  friend int JpegClose(JpegDecompressor&);
  friend void JpegSetMemorySource(JpegDecompressor&, const uint8_t*, uint32_t);
  std::unique_ptr<State> state_;
};

// Sizes of the bitmap of a picture: header size = 40 + 4 x palette entries (256 or 0), total
// size = header size + row size x height. 1 ok, 0 failure (JpegGetLastError tells why).
int JpegGetDibSize(const uint8_t* data, uint32_t length, uint32_t* headerSize, uint32_t* totalSize);
// Decodes into caller buffers of the sizes JpegGetDibSize reported for the same data: the
// header (with the palette after it) and the pixels. 1 ok, 0 failure.
int JpegDecodeToDib(const uint8_t* data, uint32_t length, uint8_t* header, uint8_t* pixels);

// The steps the two calls above are made of. JpegOpenMemory reads the header and starts the
// decompression: 1 ok, 0 failure. JpegFillDibHeader writes the 40-byte header and the palette:
// 0 when the picture cannot be given as a bitmap. JpegReadDibPixels reads every row, bottom row
// of the bitmap first, colour pixels as blue, green, red, padding zeroed. JpegClose ends the
// decompression and frees the decoder: 1, or 0 when ending it failed. Each failure sets the last
// error.
int JpegOpenMemory(const uint8_t* data, uint32_t length, JpegDecompressor& decompressor);
int JpegFillDibHeader(JpegDecompressor& decompressor, uint8_t* header);
int JpegReadDibPixels(JpegDecompressor& decompressor, uint8_t* pixels);
int JpegClose(JpegDecompressor& decompressor);
// Puts the decompressor's data source over `data` (once per decompressor; again only resets the
// read position). The source hands the data on in pieces of at most 4096 bytes and, once it is
// used up, an end-of-image marker; with no data at all it reports error 42.
void JpegSetMemorySource(JpegDecompressor& decompressor, const uint8_t* data, uint32_t length);

int JpegGetLastError();
void JpegSetLastError(int error);

}  // namespace kvz
