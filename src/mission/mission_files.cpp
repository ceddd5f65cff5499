// The shared pieces of the mission's file readers and writers; see mission_files.h.
#include "mission/mission_files.h"

#include <cstdio>

#include "base/def_grammars.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/game_state.h"
#include "platform/sys.h"

namespace kvz {

// Each check runs only if the one before it passed, so the result names the first stage that
// failed. The block is set to null up front and stays null for every result but kOk.
ResourceRead ReadResourceFile(std::string_view path, DefReader& reader, DefBlock*& block) {
  block = nullptr;
  reader.SetMissionResourceGrammar();
  if (FileSystem().Exists(path) == 0) return ResourceRead::kMissing;
  if (reader.Load(path) != 0) return ResourceRead::kSyntax;
  if (reader.Validate() != 0) return ResourceRead::kLexical;
  // The count is tested first, so a file with two blocks never hands out its first one.
  if (reader.GetBlockCount() != 1 || (block = reader.GetBlock(0)) == nullptr) return ResourceRead::kBlockCount;
  return ResourceRead::kOk;
}

// Needs the same reader that produced the result, since the error text and block count are taken
// from it.
std::string DescribeResourceRead(ResourceRead read, const DefReader& reader) {
  switch (read) {
    case ResourceRead::kOk:
      return "read";
    case ResourceRead::kMissing:
      return "missing";
    case ResourceRead::kSyntax:
      return std::string("syntax error: ") + reader.GetErrorText();
    case ResourceRead::kLexical:
      return std::string("lexical error: ") + reader.GetErrorText();
    case ResourceRead::kBlockCount:
      break;
  }
  return std::to_string(reader.GetBlockCount()) + " blocks instead of one";
}

const char* MissionKeyword(int32_t index) { return MissionResourceGrammar().CommandKeyword(index); }

// The separator is added unconditionally, so the folder should come without a trailing one.
std::string FolderFile(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

namespace {

// Lower case, one kind of separator, no trailing separator.
std::string FolderKey(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  // "Maps/North/" becomes "maps\north" once the loop below has trimmed the end. Doubled separators
  // inside the path and ".." parts are kept, so the comparison is purely textual.
  for (char c : path) key += c == '/' ? '\\' : platform::ToLowerAscii(c);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

}  // namespace

bool SameFolder(std::string_view a, std::string_view b) { return FolderKey(a) == FolderKey(b); }

void LogRefusedPath(std::string_view path, const char* reader, std::string_view file, int32_t line, std::string_view why) {
  std::string shown(path);
  for (char& c : shown) {
    // The cast keeps bytes from 0x80 up out of the test where char is signed; only control
    // characters, such as a line break that would split the log line, turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  // A string_view need not end in a null, which %s relies on, hence the copies.
  const std::string f(file);
  const std::string w(why);
  LogGeneral("%s: %s line %d: path \"%s\" refused: %s\n", reader, f.c_str(), line, shown.c_str(), w.c_str());
}

bool CheckNamedPath(std::string_view path, const char* reader, std::string_view file, int32_t line) {
  std::string fault = platform::GameFolderPathFault(path);
  // A path of the game folder that is a link there (or lies in one) would be read through it;
  // the reads refuse it anyway, and this line names it and what to do.
  if (fault.empty()) {
    if (const std::string link = platform::LinkInGamePath(path); !link.empty()) fault = platform::LinkRefusal(link);
  }
  if (fault.empty()) return true;
  LogRefusedPath(path, reader, file, line, fault);
  return false;
}

bool MissionFileExists(std::string_view path, const char* reader) {
  if (FileSystem().Exists(path) != 0) return true;
  // Looked up only after the file was not found: a link gets a log line, a plainly absent file
  // returns false silently.
  if (const std::string link = platform::LinkInGamePath(path); !link.empty()) {
    const std::string p(path);
    LogGeneral("%s: %s refused: %s\n", reader, p.c_str(), platform::LinkRefusal(link).c_str());
  }
  return false;
}

bool CheckNamedPath(const DefNode& node, int32_t index, const char* reader, std::string_view file) {
  const DefToken& token = node.Param(index);
  // A negative token line falls back to the line of its node.
  return CheckNamedPath(token.Text(), reader, file, token.Line() >= 0 ? token.Line() : node.Line());
}

std::string IsleName(std::string_view isleFolder) {
  const size_t cut = isleFolder.find_last_of("\\/");
  // "isles\north" gives "north"; a name without separators is returned whole.
  return std::string(cut == std::string_view::npos ? isleFolder : isleFolder.substr(cut + 1));
}

std::string ObjectFileName(std::string_view isle, int player) {
  char suffix[16];
  // Pads to two digits: player 3 gives ".p03".
  std::snprintf(suffix, sizeof suffix, ".p%02d", player);
  return std::string(isle) + suffix;
}

int32_t FilePlayer(const DefToken& token) {
  const int32_t player = TruncToInt(token.AsFloat());
  // Out-of-range numbers become -1, so callers must test before indexing by player.
  return player >= 0 && player < kPlayerCount ? player : -1;
}

}  // namespace kvz
