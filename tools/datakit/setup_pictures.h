// Pictures of the multiplayer setup: the "flags" texture of data\layout and player logos (TGA
// files) of any size, for the demo folder and the tests of the logo files and their exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvz::datakit {

// The flags texture in quarters: alliance 0's flag top left, alliance 1's top right, the kick
// button (a red cross) bottom left, the last quarter empty. 64 x 64, 32 bits.
std::string MakeFlagsPicture();

// A 32-bit square logo of exactly `fileBytes` bytes (at least 22): the largest picture that fits,
// an identification field and, beyond 255 bytes of it, bytes after the pixels (which readers pass
// over). Its pixels follow `seed`, so logos of one size differ.
std::string MakeLogoPicture(size_t fileBytes, uint8_t seed);

// Player n's default logo: 64 x 64, a field of the player's colour with a white ring of n + 1
// pixels.
std::string MakeDefaultLogo(int player);

}  // namespace kvz::datakit
