// Multiplayer map descriptions: see map_description.h.
#include "net/map_description.h"

#include <algorithm>

#include "base/packed_file_system.h"
#include "platform/codepage.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// The largest file a description can be: ten strings of the longest length, the three bytes.
constexpr uint32_t kMaxDescriptionBytes = (2 + kMapMaxIslands) * (kMapStringMaxCharacters + 1) * 2 + 3;

class DescriptionReader {
 public:
  DescriptionReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Byte(uint8_t& out) {
    if (position_ >= size_) return Fail("the file ends early");
    out = data_[position_++];
    return true;
  }

  // One UTF-16LE string up to its 0 unit, in Windows-1252.
  bool String(std::string& out) {
    std::string text;
    for (;;) {
      if (size_ - position_ < 2) return Fail("a string has no terminator");
      const uint32_t unit = data_[position_] | (static_cast<uint32_t>(data_[position_ + 1]) << 8);
      position_ += 2;
      if (unit == 0) break;
      if (static_cast<int>(text.size()) >= kMapStringMaxCharacters)
        return Fail("a string is longer than 119 characters");
      const int byte = platform::Cp1252FromCodePoint(unit);
      if (byte < 0) return Fail("a string has a character outside Windows-1252");
      text.push_back(static_cast<char>(byte));
    }
    // One byte a character in this set: the byte limit holds whenever the character limit does.
    if (static_cast<int>(text.size()) > kMapStringMaxBytes) return Fail("a string is longer than 127 bytes");
    out = std::move(text);
    return true;
  }

  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }
  const char* reason() const { return reason_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  const char* reason_ = "";
};

}  // namespace

int ParseMapDescription(const uint8_t* data, size_t size, MapDescription& out, std::string* reason) {
  DescriptionReader reader(data, size);
  MapDescription read;
  uint8_t modes = 0, reserved = 0, count = 0;
  bool ok = reader.String(read.name) && reader.String(read.mapSet) && reader.Byte(modes) && reader.Byte(reserved) &&
            reader.Byte(count);
  if (ok && count > kMapMaxIslands) ok = reader.Fail("the island count is above 8");
  for (int k = 0; ok && k < count; ++k) {
    std::string island;
    ok = reader.String(island);
    if (ok) read.islandNames.push_back(std::move(island));
  }
  if (!ok) {
    if (reason) *reason = reader.reason();
    return -1;
  }
  read.modeFlags = modes;
  read.reserved = reserved;
  read.islandCount = count;
  out = std::move(read);
  return count;
}

int ReadMapDescription(const char* path, MapDescription& out) {
  if (path == nullptr) return -1;
  std::string bytes;
  // A file longer than any description is read only as far as one can reach.
  const PackedFileSystem::WholeRead result = FileSystem().ReadWholeFile(path, bytes, kMaxDescriptionBytes);
  if (result == PackedFileSystem::WholeRead::kMissing || result == PackedFileSystem::WholeRead::kFailed) return -1;
  return ParseMapDescription(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

namespace {

// Calls `visit` with the readable descriptions of the folder, in the search's order, until it
// answers false. The search runs to its end either way, which frees its iterator.
template <typename Visit>
void ForEachMapDescription(Visit&& visit) {
  PackedFileFind* find = nullptr;
  bool more = true;
  while (FileSystem().FindNextFile(kMapDescriptionFolder, kMapDescriptionPattern, &find)) {
    if (!more) continue;
    const std::string path = std::string(kMapDescriptionFolder) + "\\" + find->currentName;
    MapDescription description;
    if (ReadMapDescription(path.c_str(), description) >= 0) more = visit(description);
  }
}

}  // namespace

bool FindMapDescription(const char* name, MapDescription& out) {
  if (name == nullptr) return false;
  bool found = false;
  ForEachMapDescription([&](MapDescription& description) {
    if (!platform::EqualsI(description.name, name)) return true;
    out = std::move(description);
    found = true;
    return false;
  });
  return found;
}

std::vector<std::string> MapDescriptionNames() {
  std::vector<std::string> names;
  ForEachMapDescription([&](MapDescription& description) {
    names.push_back(std::move(description.name));
    return true;
  });
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return platform::StrCmpI(a, b) < 0; });
  return names;
}

MapDescription& CurrentMapDescription() {
  static MapDescription current;
  return current;
}

}  // namespace kvz
