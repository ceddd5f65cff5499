// Writer of multiplayer map descriptions (data\map_desc\*.def): UTF-16LE strings with their 0
// unit, the mode flags, the reserved byte, the island count and the island names. Strings are
// given as UTF-16 units, so tests can write characters the reader refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::datakit {

struct MapDescFile {
  std::u16string name;
  std::u16string mapSet;
  uint8_t modeFlags = 3;  // bit 0 normal, bit 1 combat
  uint8_t reserved = 0;
  std::vector<std::u16string> islands;
  int islandCount = -1;  // written in place of the number of islands when 0 or more
};

std::string MapDescFileBytes(const MapDescFile& file);

// The units of a string of ASCII characters.
std::u16string Utf16(const std::string& ascii);

}  // namespace kvz::datakit
