// TgaImage::Load: pictures read through the packed file system (archive or loose file). Kept
// apart from the decoder so that code using only the decoder does not need the file system.
#include <algorithm>

#include "base/packed_file_system.h"
#include "render/tga_image.h"

namespace kvz {

namespace {

class PackedFileSource : public TgaSource {
 public:
  PackedFileSource(PackedFileSystem& fs, int32_t id) : fs_(fs), id_(id) {}
  int64_t Size() override { return fs_.GetSize(id_); }
  size_t Read(void* destination, size_t n) override {
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < n) {
      // The stream takes 32-bit lengths; large pictures are read in pieces.
      const uint32_t want = static_cast<uint32_t>(std::min<size_t>(n - done, 1u << 30));
      const int32_t got = fs_.Read(id_, out + done, want);
      if (got <= 0) break;  // 0 or -2 at the end, -1 on an error
      done += static_cast<size_t>(got);
    }
    return done;
  }
  void Skip(size_t n) override {
    if (n > 0) fs_.Seek(id_, static_cast<int32_t>(n), 1);
  }

 private:
  PackedFileSystem& fs_;
  int32_t id_;
};

}  // namespace

int TgaImage::Load(std::string_view path) {
  PackedFileSystem& fs = FileSystem();
  const int32_t id = fs.Open(path, 0);
  if (id == -1) {  // loose files have ids with bit 31 set, so only -1 means failure
    FreePixels();
    return kNotFound;
  }
  PackedFileSource source(fs, id);
  const int result = LoadFrom(source);
  fs.Close(id);
  return result;
}

}  // namespace kvz
