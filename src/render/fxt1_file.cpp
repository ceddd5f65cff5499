// Reading .fxt texture files from disk. They are loose files only (never in the archive), looked
// up with the game's path rules.
#include <cstdint>
#include <string>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/fxt1.h"

namespace kvz {

int crReadFxt(std::string_view path, FxtImage& out) {
  out = FxtImage{};
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return kFxtNotOpened;
  const std::string name(path);
  const int result = Fxt1DecodeFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  if (result == kFxtBadSize && bytes.size() >= static_cast<size_t>(kFxtHeaderBytes)) {
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    auto le32 = [h](int at) {
      return static_cast<int32_t>(h[at] | (uint32_t{h[at + 1]} << 8) | (uint32_t{h[at + 2]} << 16) |
                                  (uint32_t{h[at + 3]} << 24));
    };
    const int32_t width = le32(8);
    const int32_t height = le32(12);
    LogGeneral("crReadFxt: %s: impossible size %d x %d\n", name.c_str(), width, height);
  } else if (result == kFxtTruncated) {
    LogGeneral("crReadFxt: %s: file ends within its blocks (%zu bytes)\n", name.c_str(), bytes.size());
  }
  return result;
}

}  // namespace kvz
