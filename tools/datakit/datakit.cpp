// Shared pieces of the data writers.
#include "datakit/datakit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kvz::datakit {

void ByteWriter::Raw(const void* data, size_t n) {
  // The engine runs on little-endian hosts only; the static_assert keeps that honest.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

// Patches in place and never grows the buffer: the four bytes at the offset must already have been
// written.
void ByteWriter::PatchU32(size_t offset, uint32_t v) { std::memcpy(bytes_.data() + offset, &v, 4); }

bool WriteHostFile(const std::string& hostPath, std::string_view contents, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + hostPath + why;
    return false;
  };
  const std::string tmp = hostPath + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the last data, so the test below also sees errors that come only then; the
    // file is also closed before it is renamed.
    out.close();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return fail("");
    }
  }
  std::filesystem::rename(tmp, hostPath, ec);
  if (ec) {
    // The message is taken before the clean-up, because remove reuses ec.
    const std::string why = ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return fail(why);
  }
  return true;
}

// Leading separators are stripped because joining an absolute path to root would drop root
// altogether.
bool WriteGameFile(const std::string& root, std::string_view gamePath, std::string_view contents) {
  // A game path is relative to the game folder even when it starts with a separator.
  while (!gamePath.empty() && (gamePath.front() == '\\' || gamePath.front() == '/')) gamePath.remove_prefix(1);
  std::string rel(gamePath);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path p = std::filesystem::path(root) / rel;
  std::error_code ec;
  // The error code is not tested here: if the folder could not be made, opening the temporary file
  // fails and WriteHostFile reports it.
  std::filesystem::create_directories(p.parent_path(), ec);
  std::string error;
  if (!WriteHostFile(p.string(), contents, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace kvz::datakit
