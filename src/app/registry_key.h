// The owner of one open settings key, and the table of the values the game keeps there: the
// user's display and sound configuration and the program key's version and cut-scene folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace kvz {

// The roots, as the game names them.
constexpr platform::SettingsRoot HKEY_CURRENT_USER = platform::kSettingsCurrentUser;
constexpr platform::SettingsRoot HKEY_LOCAL_MACHINE = platform::kSettingsLocalMachine;
constexpr uint32_t REG_SZ = platform::kSettingString;
constexpr uint32_t REG_DWORD = platform::kSettingDword;

// The user's Settings key (below HKEY_CURRENT_USER) and the program key (below
// HKEY_LOCAL_MACHINE).
constexpr const char* kSettingsKeyPath = "Software\\Tessmoor\\Korvane-Vrel-Demo\\Settings";
constexpr const char* kProgramKeyPath = "Software\\Tessmoor\\Korvane-Vrel-Demo";
// Written to the program key's "Version" at every start ("build 131").
constexpr uint32_t kProgramVersion = 131;

class RegistryKey {
 public:
  RegistryKey() = default;
  virtual ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens a key, creating it when it does not exist; closes an open key first. `handle`, when
  // given, receives the key's handle. 1 opened, 0 failed.
  int Open(platform::SettingsRoot root, std::string_view path, platform::SettingsHandle* handle = nullptr);
  void Close();
  // Bytes copied into `buffer`; 0 when the key is closed, the value is missing or it does not
  // fit `size` bytes (so a string of more than 3 characters read as a number gives 0). `type`
  // receives REG_DWORD or REG_SZ when the value exists.
  uint32_t Read(std::string_view name, void* buffer, uint32_t size, uint32_t* type = nullptr);
  // 1 written, 0 failed or closed.
  int WriteDword(std::string_view name, const uint32_t* value);
  // Stores the text as REG_SZ (counted with its terminating zero). 1 written, 0 failed or closed.
  int WriteString(std::string_view name, std::string_view text);

  bool IsOpen() const { return open_ != 0; }
  platform::SettingsHandle Handle() const { return key_; }

 private:
  platform::SettingsHandle key_ = 0;
  int32_t open_ = 0;
};

// ---------------------------------------------------------------- the value table

enum class SettingId : int {
  // Under the Settings key.
  RunWindowed,
  DirectDrawDevice,
  Direct3DDevice,
  GraphicsMode,
  ZBuffer,
  RenderDepth,
  Refresh,
  DetailTextures,
  LandShadows,
  ObjTexScale,
  TexQuality,
  UseHwCursor,
  UseColorCursor,
  Language,
  SoundDevice,
  ReverseStereo,
  DisabledSounds,
  NumberOfChannels,
  SoundQuality,
  LobbyConnectionFlag,
  // Under the program key.
  Version,
  CDPath,
  Count
};

constexpr int kSettingCount = static_cast<int>(SettingId::Count);

struct SettingSpec {
  SettingId id;
  const char* name;
  platform::SettingsRoot root;
  uint32_t type;          // REG_DWORD or REG_SZ
  bool hasDefault;        // false where an absent value means "not configured"
  uint32_t defaultValue;  // numbers: what a caller keeps when the value is absent
  uint32_t maxLength;     // strings: longest text in characters
};

// Every value in SettingId order.
extern const SettingSpec kSettingSpecs[kSettingCount];
const SettingSpec& GetSettingSpec(SettingId id);

// Reads a number of the table: true and `value` set to the stored number when it is stored as a
// number; otherwise `value` keeps what the caller put there (its default) and the result is
// false. A string under a number's name counts as absent, whatever its length. The number is
// not range-checked here: each reader uses it as the game does (a switch, a rate choice, a
// count), and a reader that indexes a list with it checks the list.
bool ReadSetting(RegistryKey& key, SettingId id, uint32_t& value);
bool ReadSetting(RegistryKey& key, SettingId id, int32_t& value);
// Reads a string of the table: true and `text` set when it is stored as a string of at most the
// row's length.
bool ReadSetting(RegistryKey& key, SettingId id, std::string& text);
// Writes a value of the table (false when the key is closed or the write fails).
bool WriteSetting(RegistryKey& key, SettingId id, uint32_t value);
bool WriteSetting(RegistryKey& key, SettingId id, std::string_view text);

// ---------------------------------------------------------------- what start-up reads

// The display options the terrain, model and cursor loading read; 0 until start-up or the
// setup sheet sets them.
struct DisplayOptions {
  int32_t LandShadows = 0;
  int32_t DetailTextures = 0;
  int32_t ObjTexScale = 0;
  int32_t TexQuality = 0;
  bool UseHwCursor = false;
  bool UseColorCursor = false;
};
DisplayOptions& CurrentDisplayOptions();
void ResetDisplayOptions();

// Start-up's reading of the display options from an open Settings key: "DetailTextures",
// "LandShadows", "ObjTexScale" and "TexQuality" replace the options when present; the two
// cursor options become true when present and non-zero, else false.
void ReadDisplayOptions(RegistryKey& key, DisplayOptions& options);

// The sound configuration, with the defaults that stay when a value is absent.
struct SoundSettings {
  uint32_t SoundDevice = 0;
  uint32_t ReverseStereo = 0;
  uint32_t DisabledSounds = 0;
  uint32_t NumberOfChannels = 8;
  uint32_t SoundQuality = 1;
};
void ReadSoundSettings(RegistryKey& key, SoundSettings& settings);

// Opens the program key and writes "Version" = 131; false when the key does not open.
bool WriteProgramVersion();
// The program key's "CDPath", or an empty text when it is not stored.
std::string ReadCdPath();

}  // namespace kvz
