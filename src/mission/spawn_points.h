// Spawn points: a player's units made again and again during a mission near a "Spawn" marker of
// player 11, after a random delay, in waves of a random size drawn from the marker's definition
// file (named by its event name). A water spawn point carries ground units in "Spider_H2"
// transporters. Their remaining delays are kept by a save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvz {

class Entity;

class SpawnPoint {
 public:
  std::string name;  // the definition file's name
  int32_t player = 1;
  int32_t x = 0;
  int32_t z = 0;
  std::vector<std::string> units;  // template names to choose from
  int32_t ground = 0;              // 1 ground, 0 water
  int32_t minCount = 0;
  int32_t maxCount = 1;  // the count is below this value unless it equals the minimum
  int32_t active = -1;   // waves only when not 0
  float baseDelay = 600.0f;
  float delayRange = 240.0f;
  float currentDelay = -1.0f;  // seconds to the next wave; below 0 draws a new one
  float lastTime = -1.0f;      // game time of the previous frame; -1 none yet
};

// A wave makes at most this many units.
constexpr int kSpawnWaveMax = 64;

// Clears, then loads the spawn point of every "Spawn" marker of player 11 with an event name.
void SpawnPoint_LoadAll();
// Reads save\work\<name> (or <name> in the mission's map folder) and adds its spawn point. Names
// with folders or ".." are refused.
void SpawnPoint_Load(const char* name, int32_t x, int32_t z);
void SpawnPoint_Add(const char* name, int32_t player, int32_t x, int32_t z, int32_t ground,
                    const std::vector<std::string>& units, int32_t minCount, int32_t maxCount, int32_t active,
                    float baseDelay, float delayRange, float currentDelay);
void SpawnPoint_Clear();
// One mission frame at game time `now`.
void SpawnPoint_Generate(float now);
// The base delay plus the generator's number modulo the range; the base delay (at least 0)
// without a range.
float SpawnPoint_RandomDelay(const SpawnPoint& point);
// Puts the entity on the nearest free spot around (x, z): false when there is none.
bool SpawnPoint_PlaceUnit(Entity* entity, int32_t x, int32_t z);
// Writes every spawn point's file into the folder: 0, or -1 when a file could not be written.
int SpawnPoint_Save(const char* folder);
// The file text of a spawn point.
std::string SpawnPointText(const SpawnPoint& point);
// Reads a spawn point's definition text into `point` (its name and position stay): false with
// the error text when it does not read.
bool ParseSpawnPoint(std::string_view text, SpawnPoint& point, std::string& error);

}  // namespace kvz
