// mission.def of a map folder: who plays which player in which alliance, the technology level
// files, what a campaign carries into its next mission, the map's borders, the player logos, the
// computer players' flags and limits, the turn time limits, the mission's display name, the
// units' average level and upgrade, and the time divisor of productions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvz {

// Bits of MissionDefinition::multiplayerFlags.
constexpr uint8_t kMultiplayerRegular = 0x1;    // cleared by "no_regular"
constexpr uint8_t kMultiplayerFastFight = 0x2;  // set by "fast_fight"

// What mission.def sets beside the player records and the game state.
struct MissionDefinition {
  std::string techLevelFile;          // "data\game\<name>" of the human players, empty none
  std::string computerTechLevelFile;  // "data\game\c_<name>" of the computer players
  int32_t speedUpTime = 0;            // divides production and research times; 0 none
  uint8_t multiplayerFlags = kMultiplayerRegular;
  std::optional<std::string> displayName;  // "mission_name"
};
MissionDefinition& GetMissionDefinition();

// Reads mission.def of the map folder after setting every value it governs to its default;
// in a network game only the defaults apply. Always 0.
int LoadMissionDefFile(std::string_view mapFolder);

}  // namespace kvz
