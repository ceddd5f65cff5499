// The text database's file side: reading text files through the packed file system and
// start-up's loading of every text file of the current language.
#include <string>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/game_constants.h"

namespace kvz {

int TextDatabase::LoadFile(std::string_view path) {
  // The name is listed even when the file then fails to open; a name loaded before keeps its
  // first position.
  int32_t fileIndex = fileNames_.Add(path);
  using WholeRead = PackedFileSystem::WholeRead;
  std::string buffer;
  const WholeRead read = FileSystem().ReadWholeFile(path, buffer);
  if (read == WholeRead::kMissing) return 0;
  if (read != WholeRead::kRead) {
    // A half-read file would replace good texts with cut ones; keep what is loaded instead.
    LogText("Cannot read text file \"%.*s\"\n", static_cast<int>(path.size()), path.data());
    return 0;
  }
  LoadText(buffer, fileIndex);
  return 1;
}

int LoadTextDatabase() {
  TextDatabase& texts = Texts();
  texts.Clear();
  std::string pattern = std::string("*.") + TextLanguageExtension(CurrentLanguageIndex);
  PackedFileFind* find = nullptr;
  int loaded = 0;
  while (FileSystem().FindNextFile("data\\texts", pattern, &find)) {
    loaded += texts.LoadFile("data\\texts\\" + find->currentName);
  }
  return loaded;
}

}  // namespace kvz
