// Writer of multiplayer map descriptions: see map_desc_writer.h.
#include "datakit/map_desc_writer.h"

namespace kvz::datakit {
namespace {

// Writes each unit low byte first, whatever the machine's byte order, then a zero unit to end the
// string. An empty string is just that zero unit.
void PutString(std::string& out, const std::u16string& text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  out.append(2, '\0');
}

}  // namespace

std::string MapDescFileBytes(const MapDescFile& file) {
  std::string out;
  PutString(out, file.name);
  PutString(out, file.mapSet);
  out.push_back(static_cast<char>(file.modeFlags));
  out.push_back(static_cast<char>(file.reserved));
  // The count is a single byte: 300 islands would be written as 44. The names below are written in
  // full even when islandCount replaces their number.
  const int count = file.islandCount >= 0 ? file.islandCount : static_cast<int>(file.islands.size());
  out.push_back(static_cast<char>(count));
  for (const std::u16string& island : file.islands) PutString(out, island);
  return out;
}

std::u16string Utf16(const std::string& ascii) {
  std::u16string units;
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended: 0xE9 gives
  // 0x00E9, not 0xFFE9.
  for (char c : ascii) units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return units;
}

}  // namespace kvz::datakit
