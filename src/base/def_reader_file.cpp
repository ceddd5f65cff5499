// DefReader::Load: reads a definition file whole through the packed file system.
#include <string>

#include "base/def_reader.h"
#include "base/packed_file_system.h"

namespace kvz {

int DefReader::Load(std::string_view path) {
  Clear();
  using WholeRead = PackedFileSystem::WholeRead;
  std::string text;
  const WholeRead read = FileSystem().ReadWholeFile(path, text);
  if (read == WholeRead::kMissing || read == WholeRead::kFailed) {
    const std::string name(path);
    Error("File doesn't exist: %s", name.c_str());
    return read == WholeRead::kMissing ? -1 : -2;
  }
  // A file that ended early is parsed as far as it goes.
  return LoadText(text);
}

}  // namespace kvz
