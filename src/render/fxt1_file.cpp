// Reading .fxt texture files from disk. They are loose files only (never in the archive), looked
// up with the game's path rules.
#include <cstdint>
#include <string>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/fxt1.h"

namespace kvz {

int crReadFxt(std::string_view path, FxtImage& out) {
  out = FxtImage{};
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return kFxtNotOpened;
  const std::string name(path);
  const int result = Fxt1DecodeFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  if (result == kFxtBadSize) {
    const ByteFields header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    LogGeneral("crReadFxt: %s: impossible size %d x %d\n", name.c_str(), header.I32(8), header.I32(12));
  } else if (result == kFxtTruncated) {
    LogGeneral("crReadFxt: %s: file ends within its blocks (%zu bytes)\n", name.c_str(), bytes.size());
  }
  return result;
}

}  // namespace kvz
