// Reading of data\game\GameConstants.def through the packed file system.
#include <string>

#include "base/packed_file_system.h"
#include "game/game_constants.h"

namespace kvz {

void LoadGameConstants() {
  PackedFileSystem& fs = FileSystem();
  int id = fs.Open("data\\game\\GameConstants.def", 0);
  if (id == -1) return;
  int64_t size = fs.GetSize(id);
  if (size <= 0) {
    fs.Close(id);
    return;
  }
  std::string buffer(static_cast<size_t>(size), '\0');
  int64_t got = fs.Read(id, buffer.data(), static_cast<uint32_t>(size));
  fs.Close(id);
  if (got <= 0) return;
  ApplyGameConstantsText(buffer.data(), static_cast<size_t>(got));
}

}  // namespace kvz
