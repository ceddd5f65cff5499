// Multiplayer map descriptions (data\map_desc\*.def): a little-endian binary file of UTF-16LE
// strings, each ending in a 0 unit, in the order map name, map set, then the mode flags (bit 0
// normal, bit 1 combat), a reserved byte and the island count (0-8), then one string per island.
// Strings become the game's 8-bit character set (Windows-1252) as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/net_services.h"

namespace kvz {

constexpr const char* kMapDescriptionFolder = "data\\map_desc";
constexpr const char* kMapDescriptionPattern = "*.def";
// A string holds at most this many characters before its terminator, and at most
// kMapStringMaxBytes bytes once converted.
constexpr int kMapStringMaxCharacters = 119;
constexpr int kMapStringMaxBytes = 127;
constexpr int kMapMaxIslands = 8;

// The description in a file's bytes: the island count, or -1 with the reason (when asked) for a
// file that ends early, an island count above 8, a string without its terminator, one longer
// than the limits or one with a character Windows-1252 lacks. `out` changes only on success.
int ParseMapDescription(const uint8_t* data, size_t size, MapDescription& out, std::string* reason = nullptr);

// The description at a game path, read through the packed file system (archive or disk): the
// island count, or -1 when the file cannot be had or is refused.
int ReadMapDescription(const char* path, MapDescription& out);

// The first description of data\map_desc (archived ones first, then those on disk that the
// archive lacks) whose name equals `name` without regard to case; descriptions that cannot be
// read are passed over. `out` is left as it was when there is none.
bool FindMapDescription(const char* name, MapDescription& out);

// The names of every readable description of data\map_desc, sorted without regard to case, as
// the create page lists them.
std::vector<std::string> MapDescriptionNames();

}  // namespace kvz
