// The data the multiplayer setup leaves for the game's start: the final slot table, the players'
// logo flags and lobby logo indices. They are program-wide and belong to the game server; the
// setup screen itself (multiplayer_setup.h) is called directly by the game server and the menus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvz {

// The setup's last start message (KVMSG_SetupStart, 26 bytes): at 2 the setup numbers of up to
// eight players (0xff after the last one; 100 and more a computer player), at 10 their alliances,
// at 18 their islands, each island becoming that player's game player number. All 0xff at
// program start.
constexpr std::size_t kSetupStartTableSize = 26;
constexpr int kSetupStartPlayers = 2;
constexpr int kSetupStartAlliances = 10;
constexpr int kSetupStartIslands = 18;
constexpr int kSetupSlotCount = 8;
// The setup number of an unused entry.
constexpr uint8_t kEmptySetupSlot = 0xff;
std::array<uint8_t, kSetupStartTableSize>& SetupStartTable();
// Per setup number: the player chose (or announced) a logo of his own.
std::array<uint8_t, kSetupSlotCount>& PlayerHasCustomLogo();
// Per player: the index of the player's logo file in the lobby's list, -1 none. Indexed by
// setup number until the game starts, by game player afterwards.
std::array<int32_t, kSetupSlotCount>& LobbyLogoIndex();

}  // namespace kvz
