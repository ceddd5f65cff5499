// Reading of data\game\GameConstants.def through the packed file system.
#include <string>

#include "base/packed_file_system.h"
#include "game/game_constants.h"

namespace kvz {

void LoadGameConstants() {
  using WholeRead = PackedFileSystem::WholeRead;
  std::string text;
  const WholeRead read = FileSystem().ReadWholeFile("data\\game\\GameConstants.def", text);
  if ((read == WholeRead::kRead || read == WholeRead::kShort) && !text.empty()) {
    ApplyGameConstantsText(text.data(), text.size());
  }
}

}  // namespace kvz
