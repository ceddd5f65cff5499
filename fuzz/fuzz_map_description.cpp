// Fuzz target of the multiplayer map description reader: any bytes give either a refusal or a
// description of at most 8 islands whose strings are at most 119 characters without 0 bytes;
// written again (the characters back in UTF-16) it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datakit/map_desc_writer.h"
#include "net/map_description.h"
#include "platform/codepage.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckString(const std::string& text) {
  Check(text.size() <= static_cast<size_t>(kvz::kMapStringMaxCharacters));
  Check(text.find('\0') == std::string::npos);
}

std::u16string Units(const std::string& text) {
  std::u16string units;
  for (char c : text) {
    const uint32_t code = kvz::platform::Cp1252ToCodePoint(static_cast<uint8_t>(c));
    Check(code != 0);
    units.push_back(static_cast<char16_t>(code));
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  MapDescription read;
  std::string reason;
  const int count = ParseMapDescription(data, size, read, &reason);
  if (count < 0) {
    Check(count == -1 && !reason.empty());
    return 0;
  }
  Check(count <= kMapMaxIslands && read.islandCount == count);
  Check(read.islandNames.size() == static_cast<size_t>(count));
  CheckString(read.name);
  CheckString(read.mapSet);
  for (const std::string& island : read.islandNames) CheckString(island);

  datakit::MapDescFile again;
  again.name = Units(read.name);
  again.mapSet = Units(read.mapSet);
  again.modeFlags = static_cast<uint8_t>(read.modeFlags);
  again.reserved = read.reserved;
  for (const std::string& island : read.islandNames) again.islands.push_back(Units(island));
  const std::string bytes = datakit::MapDescFileBytes(again);
  MapDescription back;
  Check(ParseMapDescription(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back) == count);
  Check(back.name == read.name && back.mapSet == read.mapSet && back.modeFlags == read.modeFlags &&
        back.reserved == read.reserved && back.islandNames == read.islandNames);
  return 0;
}
