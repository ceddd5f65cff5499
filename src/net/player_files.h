// The player's files around a network game: the player name remembered between runs
// (save\config\playername: the characters and one 0 byte), the copy of every player's logo into
// data\temp\player<n>.tga for the mission, the form of a player name that may name a file, and
// the setup screen's single-level texture loads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvz {

constexpr const char* kPlayerNameFile = "save\\config\\playername";
constexpr size_t kPlayerNameMaxCharacters = 255;
constexpr const char* kLogoFolder = "data\\logos";
constexpr const char* kLogoCacheFolder = "data\\temp\\logocache";
constexpr const char* kLogoCopyFolder = "data\\temp";
// A logo is copied in pieces of at most this many bytes.
constexpr size_t kLogoCopyPieceBytes = 65580;

// Writes the name file: the name (its first 255 characters) and one 0 byte, under a temporary
// name and then renamed into place. Nothing happens when it cannot be written.
void SavePlayerName(const char* name);
// The saved name, read up to its 0 byte or the end of the file (at most 255 characters): true
// when it holds at least one character.
bool LoadPlayerName(std::string& name);

// A player name as part of a file name: letters, digits, blanks, '-' and '_' stay, every other
// byte becomes '_', so that no name reaches outside the folder it names a file in. Every computer
// maps a name alike.
std::string PlayerNameForFile(std::string_view name);
// The logo cache's file of a player's logo: data\temp\logocache\<mapped name>_Kvz.tga.
std::string CachedLogoPath(std::string_view playerName);

// The logo file (in data\logos) the local player picked for himself; empty when none.
std::string& OwnLogoFile();

// Copies a connected player's logo into data\temp\player<player>.tga for the mission: 1 copied,
// 0 failed (a source or destination that cannot be opened, a player outside 0-7). The source:
// in a game from the web lobby (`lobbyLogoFile` names the player's file of the lobby's list) that
// file in the logo cache; else with `useDefault` data\logos\player<player>.tga; else, for the
// local player (`ownPlayer`), his own pick in data\logos, and for every other player his logo in
// the cache. Sources are read through the packed file system; the copy goes in pieces of at most
// kLogoCopyPieceBytes and takes the destination's place only once complete.
int LoadPlayerLogo(const char* playerName, int player, bool useDefault, int ownPlayer,
                   const char* lobbyLogoFile = nullptr);
// The source LoadPlayerLogo copies (empty when there is none).
std::string PlayerLogoSource(const char* playerName, int player, bool useDefault, int ownPlayer,
                             const char* lobbyLogoFile = nullptr);

// A texture of a folder loaded with a single mip level (crTGet(folder, name, 1)): the flags,
// logos and arrows of the setup screen. -1 when it cannot be loaded.
int LoadFlatTexture(std::string_view folder, std::string_view name);

}  // namespace kvz
