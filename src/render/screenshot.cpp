// Screenshots: the back buffer saved as an uncompressed 24-bit TGA under the first free name
// sshot0000.tga .. sshot0999.tga in the working folder, written to a temporary file first.
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/sys.h"
#include "render/renderer.h"
#include "render/tga_image.h"

namespace kvz {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The default operations: one stdio file at a time.
struct StdioFile {
  std::unique_ptr<std::FILE, FileCloser> file;
};

StdioFile& OpenFile() {
  static StdioFile f;
  return f;
}

ScreenshotFileOps DefaultOps() {
  ScreenshotFileOps ops;
  ops.open = [](const std::string& hostPath) {
    OpenFile().file.reset(std::fopen(hostPath.c_str(), "wb"));
    return OpenFile().file != nullptr;
  };
  ops.write = [](const uint8_t* data, size_t size) {
    std::FILE* f = OpenFile().file.get();
    return f && std::fwrite(data, 1, size, f) == size;
  };
  ops.close = [] {
    std::FILE* f = OpenFile().file.release();
    return f && std::fclose(f) == 0;
  };
  return ops;
}

ScreenshotFileOps& Ops() {
  static ScreenshotFileOps ops = DefaultOps();
  return ops;
}

// The first of the thousand names that no file answers to, or "".
std::string FreeName() {
  for (int n = 0; n < 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "sshot%04d.tga", n);
    const int fd = platform::OpenFileRead(name);
    if (fd < 0) return name;
    platform::CloseFile(fd);
  }
  return {};
}

}  // namespace

void SetScreenshotFileOps(ScreenshotFileOps ops) {
  const ScreenshotFileOps defaults = DefaultOps();
  if (!ops.open) ops.open = defaults.open;
  if (!ops.write) ops.write = defaults.write;
  if (!ops.close) ops.close = defaults.close;
  Ops() = std::move(ops);
}

int SaveScreenshot() {
  const std::string name = FreeName();
  if (name.empty()) return -1;
  const std::string host = platform::ResolvePath(name);
  const std::string temporary = host + ".tmp";
  ScreenshotFileOps& ops = Ops();
  if (!ops.open(temporary)) return -10;
  auto fail = [&ops, &temporary](int code) {
    ops.close();
    std::remove(temporary.c_str());
    return code;
  };

  const CrContext& c = Cr();
  const int width = c.screenWidth, height = c.screenHeight;
  const size_t rowBytes = static_cast<size_t>(width > 0 ? width : 0) * 3;
  // The rows top first, each pixel blue, green, red; the file stores them bottom first.
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height > 0 ? height : 0));
  const bool locked = crLockBackBuffer() == 0;
  for (int y = 0; y < height; ++y) crReadRowBgr(y, width, pixels.data() + static_cast<size_t>(y) * rowBytes);
  if (locked) crUnlockBackBuffer();

  const std::string file = EncodeTga(width, height, 24, pixels.data(), TgaRowOrder::kBottomUp);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  if (file.empty() || !ops.write(bytes, TgaImage::kHeaderBytes)) return fail(-2);
  for (int y = 0; y < height; ++y) {
    if (!ops.write(bytes + TgaImage::kHeaderBytes + static_cast<size_t>(y) * rowBytes, rowBytes)) return fail(-4);
  }
  if (!ops.close()) {
    std::remove(temporary.c_str());
    return -4;
  }
  const bool renamed = std::rename(temporary.c_str(), host.c_str()) == 0;
  if (!renamed) std::remove(temporary.c_str());
  platform::NoteFolderWrite();
  return renamed ? 0 : -4;
}

}  // namespace kvz
