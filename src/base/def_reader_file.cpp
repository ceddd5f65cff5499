// DefReader::Load: reads a definition file whole through the packed file system.
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/packed_file_system.h"

namespace kvz {

int DefReader::Load(std::string_view path) {
  Clear();
  using WholeRead = PackedFileSystem::WholeRead;
  std::string text;
  // Each format has its largest file: one beyond it is refused before it is parsed (one byte
  // more than the limit is read to tell).
  const uint32_t limit = grammar_ != nullptr ? grammar_->MaxFileBytes() : DefGrammar::kDefaultMaxFileBytes;
  const WholeRead read = FileSystem().ReadWholeFile(path, text, limit + 1);
  if (read == WholeRead::kMissing || read == WholeRead::kFailed) {
    const std::string name(path);
    Error("File doesn't exist: %s", name.c_str());
    return read == WholeRead::kMissing ? -1 : -2;
  }
  if (text.size() > limit) {
    const std::string name(path);
    Error("File is larger than the %u bytes of its kind: %s", limit, name.c_str());
    return -2;
  }
  // A file that ended early is parsed as far as it goes. The text becomes the reader's own.
  return LoadOwnedText(std::move(text));
}

}  // namespace kvz
