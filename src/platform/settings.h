// The settings store that stands in for the registry: typed values (32-bit numbers and
// strings, kept apart) under key paths, one text file per root below $XDG_CONFIG_HOME/korvane/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::platform {

// The two roots the game uses: the user's settings and the program's own key.
enum SettingsRoot : int {
  kSettingsCurrentUser = 0,   // the user's display and sound configuration
  kSettingsLocalMachine = 1,  // program version and cut-scene folder
};

// Value types, numbered as the game's callers know them.
constexpr uint32_t kSettingString = 1;  // text; its byte count includes the terminating zero
constexpr uint32_t kSettingDword = 4;   // 32-bit number, 4 bytes little-endian

// An open key. 0 is no key.
using SettingsHandle = uint32_t;

// ---------------------------------------------------------------- the store

// Opens a key of a root, creating it (and the root's file) when it does not exist yet. Returns
// a handle, or 0 when the key can neither be found nor created (no folder, no rights).
SettingsHandle SettingsOpenKey(SettingsRoot root, std::string_view path);
// Closes a handle; unknown handles are ignored.
void SettingsCloseKey(SettingsHandle key);
// Copies a value into `buffer` and returns its byte count: 4 for a number, the length plus one
// for a string (the copy ends with a zero). Returns 0 when the handle is not open, the value is
// missing or it does not fit `size` bytes; the buffer is then untouched. `type` receives the
// value's type when the value is found (may be null).
uint32_t SettingsQueryValue(SettingsHandle key, std::string_view name, void* buffer, uint32_t size,
                            uint32_t* type);
// Stores a value and writes the root's file at once (atomically). False when the handle is not
// open or the file cannot be written; the value is then not kept.
bool SettingsSetDword(SettingsHandle key, std::string_view name, uint32_t value);
bool SettingsSetString(SettingsHandle key, std::string_view name, std::string_view text);

// The folder of the files ($XDG_CONFIG_HOME/korvane, or ~/.config/korvane when that is unset or
// not absolute) and the file of one root in it.
std::string SettingsFolder();
std::string SettingsFilePath(SettingsRoot root);

// What the store found wrong with its files since the last call, one sentence each naming the
// file: lines it skipped, a file it could not read, a damaged file it kept aside under a new
// name before rewriting it. This layer logs nothing; its caller logs these.
std::vector<std::string> TakeSettingsReports();

// Forgets every loaded root, open handle and untaken report, so the next open reads the files
// again (tests change XDG_CONFIG_HOME between cases).
void ResetSettingsStore();

// ---------------------------------------------------------------- the file format

struct SettingsValue {
  std::string name;
  uint32_t type = kSettingDword;
  uint32_t number = 0;  // kSettingDword
  std::string text;     // kSettingString, without the terminating zero
};

struct SettingsKeyData {
  std::string path;
  std::vector<SettingsValue> values;
};

struct SettingsDocument {
  std::vector<SettingsKeyData> keys;

  // Case-insensitive look-ups, as the registry compares key paths and value names.
  SettingsKeyData* FindKey(std::string_view path);
  const SettingsKeyData* FindKey(std::string_view path) const;
  static SettingsValue* FindValue(SettingsKeyData& key, std::string_view name);
  static const SettingsValue* FindValue(const SettingsKeyData& key, std::string_view name);
};

// Largest settings file the parser accepts; anything longer is treated as damaged.
constexpr size_t kMaxSettingsFileSize = 4u << 20;

// Parses the text of a settings file. A malformed line is skipped and described in `skipped`
// (when given) as "line <n>: <what>"; every other line is kept. False, with an empty document
// and the reason in `skipped`, only for a text too large to be a settings file.
bool ParseSettingsText(std::string_view text, SettingsDocument& document, std::vector<std::string>* skipped);
// The text of a settings file; ParseSettingsText gives back the same document.
std::string FormatSettingsText(const SettingsDocument& document);

}  // namespace kvz::platform
