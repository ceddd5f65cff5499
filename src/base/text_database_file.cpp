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
  PackedFileSystem& fs = FileSystem();
  int32_t id = fs.Open(path, 0);
  if (id == -1) return 0;
  int32_t size = fs.GetSize(id);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  size_t got = 0;
  while (size > 0 && got < buffer.size()) {
    int32_t n = fs.Read(id, buffer.data() + got, static_cast<uint32_t>(buffer.size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  fs.Close(id);
  if (size < 0 || got < buffer.size()) {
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
