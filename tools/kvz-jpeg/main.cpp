// kvz-jpeg: decodes a JPEG file into the bitmap the exit slide show draws, through the same
// two calls (sizes, then decode into one buffer), and writes that bitmap as it was filled.
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "platform/sys.h"
#include "render/jpeg_dib.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  kvz-jpeg dib IN.jpg OUT.dib   the 40-byte header, the palette of an 8-bit picture\n"
               "                                and the bottom-up rows, without a file header\n");
  return 2;
}

// Call this straight after a failed decoder call, while the last error still belongs to it. The
// code goes to standard output, unlike the file errors, which go to standard error.
int DecodeFailed() {
  std::printf("last error %d\n", kvz::JpegGetLastError());
  return 1;
}

int Dib(const std::string& in, const std::string& out) {
  std::string file;
  if (!kvz::platform::ReadWholeFile(in, file)) {
    std::fprintf(stderr, "kvz-jpeg: %s cannot be read\n", in.c_str());
    return 1;
  }
  // The decoder takes a 32-bit length. Without this test the cast below would wrap, and a file of
  // 0x100000010 bytes would be decoded as one of 16.
  if (file.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "kvz-jpeg: %s is too large\n", in.c_str());
    return 1;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  const auto length = static_cast<uint32_t>(file.size());
  uint32_t headerSize = 0, totalSize = 0;
  if (!kvz::JpegGetDibSize(data, length, &headerSize, &totalSize)) return DecodeFailed();
  std::vector<uint8_t> bitmap(totalSize);
  // Both parts share one buffer: the header starts at 0 and the rows at headerSize, which also
  // spans the palette if there is one. The size call must come first, as it supplies this offset
  // and the buffer's length.
  if (!kvz::JpegDecodeToDib(data, length, bitmap.data(), bitmap.data() + headerSize)) return DecodeFailed();
  std::string error;
  if (!kvz::datakit::WriteHostFile(out, std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()),
                                   &error)) {
    std::fprintf(stderr, "kvz-jpeg: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "dib") return Dib(argv[2], argv[3]);
  return Usage();
}
