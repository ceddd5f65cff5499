// DefReader::Load: reads a definition file whole through the packed file system.
#include <string>

#include "base/def_reader.h"
#include "base/packed_file_system.h"

namespace kvz {

int DefReader::Load(std::string_view path) {
  Clear();
  const std::string name(path);
  PackedFileSystem& fs = FileSystem();
  int32_t id = fs.Open(path, 0);
  if (id == -1) {
    Error("File doesn't exist: %s", name.c_str());
    return -1;
  }
  int32_t size = fs.GetSize(id);
  if (size < 0) {
    fs.Close(id);
    Error("File doesn't exist: %s", name.c_str());
    return -2;
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    int32_t n = fs.Read(id, text.data() + got, static_cast<uint32_t>(text.size() - got));
    if (n == -1) {
      fs.Close(id);
      Error("File doesn't exist: %s", name.c_str());
      return -2;
    }
    if (n <= 0) break;  // the end of the file came early: parse what is there
    got += static_cast<size_t>(n);
  }
  fs.Close(id);
  text.resize(got);
  return LoadText(text);
}

}  // namespace kvz
