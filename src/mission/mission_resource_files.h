// The look and sound of a mission's map: its res file (sky, sun and moons, the light through
// the day, clouds, shadows, the isles, the tile set and the local player's start resources),
// its sounds files (environment, random and isle-atmosphere sounds; every isle folder may add
// its own) and its snd_cache folder of per-cluster ambient sound tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

// Reads <map folder>\res into the day/night light, the isle folders of the player records, the
// tile set name and the local player's stocks, adding `progressShare` to the loading progress
// in equal steps per command. 0 read; -1 when the file is missing or cannot be read, which
// leaves the defaults and logs "Map %s has invalid res file" with the mission's name.
int LoadResFile(std::string_view mapFolder, std::string_view missionName, std::string& tileset, float progressShare);

// Reads <folder>\sounds into the sound manager's environment, random and isle-atmosphere
// sounds. A missing file is silent.
void LoadSounds(std::string_view folder);

// While the game constant CachedSoundsLoading is set: every <map folder>\snd_cache\sndXXYY file
// whose cluster the running grid has gives that cluster its ambient sound sets and cell map.
void LoadSoundCache(std::string_view mapFolder);

// The bytes of one snd_cache file: a 16-bit count, count sets of eight 16-bit sources, then the
// 32 x 32 cell map of set numbers (little-endian). False when they are fewer than that.
struct SoundCache {
  std::vector<std::array<uint16_t, 8>> sets;
  std::vector<uint8_t> cellMap;
};
bool ParseSoundCache(std::string_view bytes, SoundCache& out);

}  // namespace kvz
