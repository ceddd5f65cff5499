// The game's 8-bit character set, Windows-1252: its characters as Unicode code points and back.
// Typed text, font pictures and multiplayer map descriptions all go through these two.
#pragma once

#include <cstdint>

namespace kvz::platform {

// The byte of a code point in Windows-1252, or -1 when the set has no such character (the five
// unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are not characters of it either).
int Cp1252FromCodePoint(uint32_t codePoint);
// The code point of a byte of Windows-1252; 0 for the five unassigned bytes.
uint32_t Cp1252ToCodePoint(uint8_t byte);

}  // namespace kvz::platform
