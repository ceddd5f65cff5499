// The exit slide show; see slideshow.h.
#include "game/slideshow.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "base/service_seam.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/gfx/device.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/jpeg_dib.h"
#include "render/renderer.h"

namespace kvz {
namespace {

namespace gfx = platform::gfx;

constexpr const char* kSlideshowPattern = "data\\slideshow\\*.jpg";
constexpr const char* kSlideshowFolder = "data\\slideshow\\";
constexpr uint32_t kPaletteBytes = kDibPaletteEntries * 4;
// The largest pixel part a picture of kSlideshowMaxSide on both sides has (24-bit rows).
constexpr uint64_t kMaxPixelBytes = uint64_t{kSlideshowMaxSide} * kSlideshowMaxSide * 3;
// Clear colours: alpha 0 clears the back buffer to black, any other alpha leaves it as it is.
constexpr ArgbColor kClearBlack = 0x00000000u;
constexpr ArgbColor kKeepPicture = 0xFF000000u;

class JpegSlideshowDecoder final : public SlideshowDecoder {
 public:
  int GetDibSize(const uint8_t* data, uint32_t length, uint32_t* headerSize, uint32_t* totalSize) const override {
    return JpegGetDibSize(data, length, headerSize, totalSize);
  }
  int DecodeToDib(const uint8_t* data, uint32_t length, uint8_t* header, uint8_t* pixels) const override {
    return JpegDecodeToDib(data, length, header, pixels);
  }
};

struct SlideshowState {
  bool started = false;
  platform::DiskFind search;
  std::vector<uint8_t> file;  // grows to the largest picture file and stays
  std::unique_ptr<uint8_t[]> bitmap;
};

SlideshowState& Slideshows() {
  static SlideshowState state;
  return state;
}

using DecoderSeam = ServiceSeam<const SlideshowDecoder, &ProgramImplementation<const JpegSlideshowDecoder>>;

const SlideshowDecoder& Decoder() { return DecoderSeam::Get(); }

// The bitmap header the decoder wrote, checked against the buffer it fills: false when it does
// not describe a picture of at most kSlideshowMaxSide per side whose rows fit the pixel part.
bool ReadBitmapHeader(const uint8_t* header, uint32_t headerSize, uint64_t pixelBytes, gfx::BitmapInfo& info) {
  const ByteFields f(header, headerSize);
  gfx::BitmapInfoHeader& h = info.header;
  h.size = f.U32(0);
  h.width = f.I32(4);
  h.height = f.I32(8);
  h.planes = f.U16(12);
  h.bitCount = f.U16(14);
  h.compression = f.U32(16);
  h.sizeImage = f.U32(20);
  h.xPelsPerMeter = f.I32(24);
  h.yPelsPerMeter = f.I32(28);
  h.clrUsed = f.U32(32);
  h.clrImportant = f.U32(36);
  const int64_t height = h.height < 0 ? -int64_t{h.height} : h.height;
  if (h.size != kDibHeaderBytes || h.planes != 1 || h.compression != 0 || (h.bitCount != 8 && h.bitCount != 24) ||
      h.width <= 0 || h.width > kSlideshowMaxSide || height <= 0 || height > kSlideshowMaxSide) {
    return false;
  }
  if (h.bitCount == 8) {
    if (headerSize < kDibHeaderBytes + kPaletteBytes) return false;
    for (uint32_t i = 0; i < kDibPaletteEntries; ++i) {
      const size_t at = kDibHeaderBytes + i * 4;
      info.colors[i] = {f.U8(at), f.U8(at + 1), f.U8(at + 2), f.U8(at + 3)};
    }
  }
  const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(h.width)} * h.bitCount + 31) / 32 * 4;
  return rowBytes * static_cast<uint64_t>(height) <= pixelBytes;
}

// One frame presented: cleared to black, or kept as it is.
void PresentFrame(ArgbColor clear) {
  crSetClearColor(clear);
  if (crBeginFrame() != 0) return;
  crEndFrame(1);
}

// Reads, decodes and shows one picture; false (with a log line) when it cannot be shown.
bool ShowPicture(SlideshowState& s, const std::string& name) {
  const std::string path = kSlideshowFolder + name;
  const int fd = platform::OpenFileRead(path);
  if (fd < 0) {
    LogGeneral("Slideshow: cannot open %s; skipped\n", path.c_str());
    return false;
  }
  const int64_t size = platform::FileSize(fd);
  if (size <= 0 || size > int64_t{kSlideshowMaxFileBytes}) {
    platform::CloseFile(fd);
    LogGeneral("Slideshow: %s has %lld bytes; skipped\n", path.c_str(), static_cast<long long>(size));
    return false;
  }
  s.file.resize(static_cast<size_t>(size));
  const int64_t read = platform::ReadFile(fd, s.file.data(), static_cast<uint64_t>(size));
  platform::CloseFile(fd);
  if (read != size) {
    LogGeneral("Slideshow: cannot read %s; skipped\n", path.c_str());
    return false;
  }

  const SlideshowDecoder& decoder = Decoder();
  const uint32_t length = static_cast<uint32_t>(size);
  uint32_t headerSize = 0;
  uint32_t totalSize = 0;
  if (!decoder.GetDibSize(s.file.data(), length, &headerSize, &totalSize)) {
    LogGeneral("Slideshow: %s cannot be decoded; skipped\n", path.c_str());
    return false;
  }
  if (headerSize < kDibHeaderBytes || headerSize > kDibHeaderBytes + kPaletteBytes || totalSize < headerSize ||
      uint64_t{totalSize} - headerSize > kMaxPixelBytes) {
    LogGeneral("Slideshow: %s is too large to show (%u bytes of bitmap); skipped\n", path.c_str(), totalSize);
    return false;
  }
  s.bitmap.reset();
  s.bitmap.reset(new (std::nothrow) uint8_t[totalSize]);
  if (!s.bitmap) {
    LogGeneral("Slideshow: no memory for the %u bytes of %s; skipped\n", totalSize, path.c_str());
    return false;
  }
  uint8_t* pixels = s.bitmap.get() + headerSize;
  gfx::BitmapInfo info;
  if (!decoder.DecodeToDib(s.file.data(), length, s.bitmap.get(), pixels) ||
      !ReadBitmapHeader(s.bitmap.get(), headerSize, uint64_t{totalSize} - headerSize, info)) {
    LogGeneral("Slideshow: %s cannot be decoded; skipped\n", path.c_str());
    return false;
  }

  // Both buffers of a flip chain black, then the picture stretched over the whole back buffer
  // and shown. Nothing draws in this mode afterwards, so an expose shows it again.
  PresentFrame(kClearBlack);
  PresentFrame(kKeepPicture);
  CrContext& c = Cr();
  gfx::DeviceContext* dc = nullptr;
  if (c.backBuffer && !gfx::Failed(c.backBuffer->GetDC(&dc))) {
    const int32_t height = info.header.height < 0 ? -info.header.height : info.header.height;
    gfx::StretchDIBits(dc, 0, 0, c.screenWidth, c.screenHeight, 0, 0, info.header.width, height, pixels, &info,
                       gfx::kDibRgbColors, gfx::kRopSrcCopy);
    c.backBuffer->ReleaseDC(dc);
  }
  PresentFrame(kKeepPicture);
  return true;
}

void EndSlideshow(SlideshowState& s) {
  s.search.Close();
  s.file = std::vector<uint8_t>();
  s.bitmap.reset();
}

}  // namespace

void StartExitSlideshow() {
  GetGameState().appMode = AppMode::ExitSlideshow;
  PresentFrame(kClearBlack);
  if (!ShowNextSlideshowPicture()) GetFrameState().quit = true;
}

bool ShowNextSlideshowPicture() {
  SlideshowState& s = Slideshows();
  for (;;) {
    platform::FindEntry entry;
    bool found = false;
    if (!s.started) {
      s.started = true;
      found = s.search.Start(kSlideshowPattern, entry);
    } else {
      found = s.search.Next(entry);
    }
    // "." and "..", and folders whose names end in ".jpg", are no pictures.
    while (found && (entry.isDirectory || entry.name.empty() || entry.name[0] == '.')) found = s.search.Next(entry);
    if (!found) {
      EndSlideshow(s);
      return false;
    }
    // A picture that cannot be shown is skipped; the next one is shown in its place.
    if (ShowPicture(s, entry.name)) return true;
  }
}

void InstallSlideshowDecoder(const SlideshowDecoder* decoder) { DecoderSeam::Install(decoder); }

void ResetSlideshow() {
  SlideshowState& s = Slideshows();
  EndSlideshow(s);
  s.started = false;
}

}  // namespace kvz
