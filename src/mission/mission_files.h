// What the mission's file readers and writers share: the folder the saves are written in, the
// reading of a file in the mission resource grammar, its keywords by index, and the checks of
// names and numbers that come from files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/def_reader.h"
#include "platform/sys.h"

namespace kvz {

// save\work: every save is written here first and every load reads here first.
inline constexpr const char* kWorkFolder = "save\\work";

// How a mission resource file read: exactly one resource block, or why not.
enum class ResourceRead {
  kOk,
  kMissing,     // the file is not there
  kSyntax,      // it does not parse (or cannot be read)
  kLexical,     // a command stands where the grammar does not allow it
  kBlockCount,  // not exactly one block
};

// Reads a file of the mission resource grammar through the packed file system. With kOk,
// `block` is the file's one block; the reader's error text tells what failed otherwise.
ResourceRead ReadResourceFile(std::string_view path, DefReader& reader, DefBlock*& block);
// What went wrong, for a log line: "syntax error: ...", "lexical error: ...", "N blocks".
std::string DescribeResourceRead(ResourceRead read, const DefReader& reader);

// The keyword of a command row of the mission resource grammar, by which the writers print it.
const char* MissionKeyword(int32_t index);
// Starts a line of that command in the writer.
inline DefWriter& MissionLine(DefWriter& writer, int32_t keyword) { return writer.Command(MissionKeyword(keyword)); }

// "folder\name".
std::string FolderFile(std::string_view folder, std::string_view name);
// True when two game paths name the same folder: letter case, the kind of separator and
// trailing separators do not count.
bool SameFolder(std::string_view a, std::string_view b);
// A name that stays inside the folder it is joined to (the platform layer's one rule).
using platform::IsPlainFileName;

// Whether a path a file names (alone, or joined to a folder of the game) stays inside the game
// folder: a relative game path whose every component is a plain name, none of them a link on the
// disk (the game folder holds folders and files of its own only). When it does not, the
// refusal is logged with the reader, the file and the line that named it:
// "<reader>: <file> line <line>: path \"<path>\" refused: <why>".
bool CheckNamedPath(std::string_view path, const char* reader, std::string_view file, int32_t line);
// Whether a file the mission reads is there (loose or in the archive). A loose file that is a
// link, or lies in a folder that is one, is not (no read follows it), and the log says which
// link, for which reader, and what to do.
bool MissionFileExists(std::string_view path, const char* reader);
// The log line of such a refusal, for a reader with a rule of its own.
void LogRefusedPath(std::string_view path, const char* reader, std::string_view file, int32_t line, std::string_view why);
// The same for parameter `index` of a command.
bool CheckNamedPath(const DefNode& node, int32_t index, const char* reader, std::string_view file);

// The name an isle's files carry: the last component of its folder.
std::string IsleName(std::string_view isleFolder);
// "<isle>.pNN": a player's object file of an isle in save\work and the save slots.
std::string ObjectFileName(std::string_view isle, int player);

// A player number given as a number of a file: 0..12 (truncated), else -1.
int32_t FilePlayer(const DefToken& token);

}  // namespace kvz
