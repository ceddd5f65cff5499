// The mission loader: a mission name (and, for a saved game, its save folder) becomes a running
// mission. The previous mission is torn down, the game state and the player table are reset,
// and the mission's files are read one after the other in a fixed order while the loading
// screen shows the progress: the look and the isles, the world, the sounds, the clocks and the
// objects, the events, goals, economies, briefing, rules, experience, spawn points and paths.
// UnloadMission is its counterpart; the game server's mission start is its one caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kvz {

class Entity;
class Grid;

// "data\scenarios\<scenario, or the mission without one>\<mission>".
std::string MapFolder(std::string_view scenario, std::string_view mission);
// The map folder of a mission under the scenario selected now.
std::string MapFolder(std::string_view mission);
// The folder the saved state is read from: the save folder, or the map folder without one.
std::string StateFolder(std::string_view mapFolder, const char* saveFolder);
// save\work, where every save is written first.
const char* WorkFolder();

// The folders of the mission loaded last (empty while none is loaded).
const std::string& LoadedMapFolder();
const std::string& LoadedStateFolder();
// The tile set the res file of the mission loaded last named ("default" without one).
const std::string& LoadedTileset();

enum LoadMissionResult : int {
  kLoadMissionOk = 0,
  kLoadMissionNoRes = -1,    // the map folder has no readable res file
  kLoadMissionNoWorld = -2,  // not one cluster of the world could be read
};

// Loads a mission; `saveFolder` null for a new one. A mission without a readable res file or
// without any cluster is not started (nothing stays loaded) and gives its non-zero result;
// every other reader logs its own failures and loading goes on.
int LoadMission(const char* mission, const char* saveFolder);
// What every new game does before its start: save\work emptied, a fresh start without carried
// experience.
void PrepareFreshStart();
// Tears the running mission down; harmless when none is loaded. Returns 0.
int UnloadMission();
// A game that is over leaves for the statistics screen; the mission stays loaded. Nothing
// outside a mission.
void EnterStatisticsScreen();

// The experience the load pool gives the local player's fresh armed units, the average level
// and upgrade of the players that have them, and the per-entity work of a loaded mission
// (times rebased, controlled-here flags, the off-isle mark of buildings).
void DistributeExperience();

// The grid of the mission the loader keeps running, null while none is loaded.
Grid* MissionGrid();

}  // namespace kvz
