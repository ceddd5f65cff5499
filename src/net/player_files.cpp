// The player's files around a network game: see player_files.h.
#include "net/player_files.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/packed_file_system.h"
#include "net/logo_cache.h"
#include "platform/atomic_file.h"
#include "platform/sys.h"
#include "render/cr_context.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Stores the player's name between runs and brings players' logos to where the mission reads them.
// LoadPlayerLogo checks the player number, has PlayerLogoSource choose one source path, then
// copies that file piece by piece through an atomic writer. Names that came from players pass
// through PlayerNameForFile before they become part of a cache path. The local player's pick lives
// in the string behind OwnLogoFile and must be set before his logo is loaded.
bool KeptInFileNames(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '_';
}

}  // namespace

void SavePlayerName(const char* name) {
  // A null name is saved like an empty one: the file then holds just the 0 byte, which
  // LoadPlayerName reports as no name.
  std::string bytes = name != nullptr ? std::string(name) : std::string();
  if (bytes.size() > kPlayerNameMaxCharacters) bytes.resize(kPlayerNameMaxCharacters);
  bytes.push_back('\0');
  platform::WriteFileAtomic(kPlayerNameFile, bytes);
}

bool LoadPlayerName(std::string& name) {
  const int fd = platform::OpenFileRead(kPlayerNameFile);
  if (fd < 0) return false;
  // There is no room for an ending 0, so a full 255-character name is bounded by `got` and not by
  // a terminator.
  char buffer[kPlayerNameMaxCharacters];
  size_t got = 0;
  // A read may deliver fewer bytes than asked, so it repeats until the buffer is full or a read
  // gives nothing. An error counts as the end of the file, and what came before it is still used.
  while (got < sizeof buffer) {
    const int64_t n = platform::ReadFile(fd, buffer + got, sizeof buffer - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  platform::CloseFile(fd);
  size_t length = 0;
  while (length < got && buffer[length] != '\0') ++length;
  if (length == 0) return false;
  name.assign(buffer, length);
  return true;
}

std::string PlayerNameForFile(std::string_view name) {
  std::string mapped(name);
  for (char& c : mapped) {
    // Replaced byte for byte, so the length stays the same, but different names can meet: "a.b"
    // and "a:b" both become "a_b".
    if (!KeptInFileNames(c)) c = '_';
  }
  return mapped;
}

std::string CachedLogoPath(std::string_view playerName) {
  return std::string(kLogoCacheFolder) + "\\" + PlayerNameForFile(playerName) + "_Kvz.tga";
}

std::string& OwnLogoFile() {
  static std::string file;
  return file;
}

std::string PlayerLogoSource(const char* playerName, int player, bool useDefault, int ownPlayer,
                             const char* lobbyLogoFile) {
  // The lobby's file comes before everything else, even `useDefault`. A name refused here gives an
  // empty source, so the load fails instead of falling back to the default logo.
  if (lobbyLogoFile != nullptr) {
    // A name of the lobby's list names a file of the cache folder and nothing beyond it.
    const std::string_view file(lobbyLogoFile);
    if (file.empty() || file == "." || file == ".." || file.find_first_of("\\/") != std::string_view::npos) return {};
    return std::string(kLogoCacheFolder) + "\\" + std::string(file);
  }
  const std::string defaultLogo = std::string(kLogoFolder) + "\\player" + std::to_string(player) + ".tga";
  if (useDefault) return defaultLogo;
  if (player == ownPlayer) {
    // Without a pick of his own the player shows the default.
    const std::string& own = OwnLogoFile();
    // Unlike a refused lobby name, a pick that holds a path separator falls back to the default
    // logo.
    if (own.empty() || own.find_first_of("\\/") != std::string::npos) return defaultLogo;
    return std::string(kLogoFolder) + "\\" + own;
  }
  return CachedLogoPath(playerName != nullptr ? playerName : "");
}

int LoadPlayerLogo(const char* playerName, int player, bool useDefault, int ownPlayer, const char* lobbyLogoFile) {
  if (player < 0 || player >= kLogoPlayers) return 0;
  const std::string source = PlayerLogoSource(playerName, player, useDefault, ownPlayer, lobbyLogoFile);
  if (source.empty()) return 0;
  PackedFileSystem& files = FileSystem();
  const int32_t in = files.Open(source, 0);
  if (in == -1) return 0;  // loose files have negative stream ids
  const int32_t size = files.GetSize(in);
  platform::CreateDirectories(kLogoCopyFolder);
  platform::AtomicFileWriter out;
  char destination[64];
  std::snprintf(destination, sizeof destination, "%s\\player%d.tga", kLogoCopyFolder, player);
  // A negative size stops the test before the destination is opened; either way the source stream
  // has to be closed here.
  if (size < 0 || !out.Open(destination)) {
    files.Close(in);
    return 0;
  }
  std::vector<char> piece(kLogoCopyPieceBytes);
  int64_t copied = 0;
  bool ok = true;
  while (ok && copied < size) {
    // A logo of 100000 bytes goes as 65580 and then 34420.
    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(size - copied, static_cast<int64_t>(piece.size())));
    const int32_t got = files.Read(in, piece.data(), want);
    // A read that gives nothing before `size` is reached counts as a failure; otherwise the loop
    // would never end.
    ok = got > 0 && out.Write(piece.data(), static_cast<size_t>(got));
    if (ok) copied += got;
  }
  files.Close(in);
  // Commit runs only after a complete copy. A source of size 0 skips the loop and is committed as
  // an empty file.
  return ok && out.Commit() ? 1 : 0;
}

int LoadFlatTexture(std::string_view folder, std::string_view name) {
  return GetUiTexture(folder, name, kCrGroupMissionA);
}

}  // namespace kvz
