// The one-line files under save\config in which menu elements keep their values: checking a
// name from the menu file, reading the first line (the file is made when missing) and writing
// the value back as the file's only content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvz {

constexpr const char* kConfigFolder = "save\\config";
// Longest path of a bound file, folder included.
constexpr size_t kMaxConfigPathLength = 255;

// save\config\<name> for a plain file name: not empty, not "." or "..", without '\', '/' or
// ':', and a path of at most 255 characters. False (logged) for anything else, so a name from
// the menu file never leaves the folder.
bool ConfigFilePath(std::string_view name, std::string& path);

// The first line of a bound file (line end removed, cut at a zero byte), or nothing for an
// empty or unreadable file. A missing file is made empty first.
std::optional<std::string> ReadBoundLine(const std::string& path);

// The text as the file's only content (through a temporary file); a file that holds just the
// text already is not written again.
bool WriteBoundFile(const std::string& path, std::string_view text);

}  // namespace kvz
