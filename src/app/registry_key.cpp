// The settings key owner and the table of the game's settings values.
#include "app/registry_key.h"

#include <vector>

#include "base/log_manager.h"

namespace kvz {

namespace {

// The settings store reports what it found wrong with its files (skipped lines, a damaged file
// kept aside) to its callers; they land on the general log.
void LogSettingsReports() {
  for (const std::string& report : platform::TakeSettingsReports()) LogGeneral("%s\n", report.c_str());
}

}  // namespace

RegistryKey::~RegistryKey() { Close(); }

int RegistryKey::Open(platform::SettingsRoot root, std::string_view path, platform::SettingsHandle* handle) {
  Close();
  platform::SettingsHandle key = platform::SettingsOpenKey(root, path);
  LogSettingsReports();
  if (key == 0) return 0;
  key_ = key;
  open_ = 1;
  if (handle) *handle = key;
  return 1;
}

void RegistryKey::Close() {
  if (!open_) return;
  platform::SettingsCloseKey(key_);
  key_ = 0;
  open_ = 0;
}

uint32_t RegistryKey::Read(std::string_view name, void* buffer, uint32_t size, uint32_t* type) {
  if (!open_) return 0;
  return platform::SettingsQueryValue(key_, name, buffer, size, type);
}

int RegistryKey::WriteDword(std::string_view name, const uint32_t* value) {
  if (!open_ || !value) return 0;
  const bool written = platform::SettingsSetDword(key_, name, *value);
  LogSettingsReports();
  return written ? 1 : 0;
}

int RegistryKey::WriteString(std::string_view name, std::string_view text) {
  if (!open_) return 0;
  const bool written = platform::SettingsSetString(key_, name, text);
  LogSettingsReports();
  return written ? 1 : 0;
}

// ---------------------------------------------------------------- the value table

namespace {

constexpr auto kUser = platform::kSettingsCurrentUser;
constexpr auto kMachine = platform::kSettingsLocalMachine;

constexpr SettingSpec Number(SettingId id, const char* name, bool hasDefault, uint32_t defaultValue,
                             platform::SettingsRoot root = kUser) {
  return SettingSpec{id, name, root, REG_DWORD, hasDefault, defaultValue, 0};
}
constexpr SettingSpec Text(SettingId id, const char* name, uint32_t maxLength, platform::SettingsRoot root = kUser) {
  return SettingSpec{id, name, root, REG_SZ, false, 0, maxLength};
}

}  // namespace

const SettingSpec kSettingSpecs[kSettingCount] = {
    Number(SettingId::RunWindowed, "RunWindowed", true, 0),  // non-zero: a window; absent: full screen
    // "%s (%s)" of the display driver's name and description.
    Text(SettingId::DirectDrawDevice, "DirectDrawDevice", 255),
    Text(SettingId::Direct3DDevice, "Direct3DDevice", 255),
    Text(SettingId::GraphicsMode, "GraphicsMode", 255),  // "%dx%d"
    // Positions in the device's and the mode's lists.
    Number(SettingId::ZBuffer, "ZBuffer", false, 0),
    Number(SettingId::RenderDepth, "RenderDepth", false, 0),
    Number(SettingId::Refresh, "Refresh", true, 0),
    // 0 none, 1 normal, 2 EMBM, 3 DOT3BM.
    Number(SettingId::DetailTextures, "DetailTextures", true, 0),
    // 0 None, 1 Fast, 2 Normal, 3 High.
    Number(SettingId::LandShadows, "LandShadows", true, 0),
    // 0 Normal size, 1 Half size, 2 Quarter size: a power of two the model textures shrink by.
    Number(SettingId::ObjTexScale, "ObjTexScale", true, 0),
    // 0 16-bit, any other value 32-bit textures.
    Number(SettingId::TexQuality, "TexQuality", true, 0),
    Number(SettingId::UseHwCursor, "UseHwCursor", true, 0),
    Number(SettingId::UseColorCursor, "UseColorCursor", true, 0),
    // 0 English, 1 German; the game runs in English whatever is stored.
    Number(SettingId::Language, "Language", false, 0),
    // The identity the sound device enumeration reported; 0 the primary driver.
    Number(SettingId::SoundDevice, "SoundDevice", true, 0),
    Number(SettingId::ReverseStereo, "ReverseStereo", true, 0),
    Number(SettingId::DisabledSounds, "DisabledSounds", true, 0),
    // 8, 12 or 16 mixing channels as the sound page offers them; start-up takes any stored
    // number: 8 and 12 have their own splits, every other count shares the split of 16.
    Number(SettingId::NumberOfChannels, "NumberOfChannels", true, 8),
    // 2: 44100 Hz, anything else 22050 Hz (also 0, which the sound page labels 11025 Hz).
    Number(SettingId::SoundQuality, "SoundQuality", true, 1),
    // 2 after a start from the web lobby; the hand-over opens the lobby page for any stored
    // number above 1, else the help page, and makes a 0 into 1.
    Number(SettingId::LobbyConnectionFlag, "LobbyConnectionFlag", false, 0),
    Number(SettingId::Version, "Version", false, 0, kMachine),
    Text(SettingId::CDPath, "CDPath", 259, kMachine),
};

const SettingSpec& GetSettingSpec(SettingId id) { return kSettingSpecs[static_cast<int>(id)]; }

bool ReadSetting(RegistryKey& key, SettingId id, uint32_t& value) {
  const SettingSpec& spec = GetSettingSpec(id);
  if (spec.type != REG_DWORD) return false;
  uint8_t bytes[4] = {};
  uint32_t type = 0;
  if (key.Read(spec.name, bytes, 4, &type) != 4 || type != REG_DWORD) return false;
  value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool ReadSetting(RegistryKey& key, SettingId id, int32_t& value) {
  uint32_t v = static_cast<uint32_t>(value);
  if (!ReadSetting(key, id, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ReadSetting(RegistryKey& key, SettingId id, std::string& text) {
  const SettingSpec& spec = GetSettingSpec(id);
  if (spec.type != REG_SZ) return false;
  std::vector<char> buffer(spec.maxLength + 1);
  uint32_t type = 0;
  uint32_t n = key.Read(spec.name, buffer.data(), static_cast<uint32_t>(buffer.size()), &type);
  if (n == 0 || type != REG_SZ) return false;
  text.assign(buffer.data(), n - 1);
  return true;
}

bool WriteSetting(RegistryKey& key, SettingId id, uint32_t value) {
  const SettingSpec& spec = GetSettingSpec(id);
  if (spec.type != REG_DWORD) return false;
  return key.WriteDword(spec.name, &value) == 1;
}

bool WriteSetting(RegistryKey& key, SettingId id, std::string_view text) {
  const SettingSpec& spec = GetSettingSpec(id);
  if (spec.type != REG_SZ) return false;
  return key.WriteString(spec.name, text) == 1;
}

// ---------------------------------------------------------------- what start-up reads

DisplayOptions& CurrentDisplayOptions() {
  static DisplayOptions options;
  return options;
}

void ResetDisplayOptions() { CurrentDisplayOptions() = DisplayOptions{}; }

void ReadDisplayOptions(RegistryKey& key, DisplayOptions& options) {
  ReadSetting(key, SettingId::DetailTextures, options.DetailTextures);
  ReadSetting(key, SettingId::LandShadows, options.LandShadows);
  ReadSetting(key, SettingId::ObjTexScale, options.ObjTexScale);
  ReadSetting(key, SettingId::TexQuality, options.TexQuality);
  uint32_t hw = 0;
  uint32_t colour = 0;
  ReadSetting(key, SettingId::UseHwCursor, hw);
  ReadSetting(key, SettingId::UseColorCursor, colour);
  options.UseHwCursor = hw != 0;
  options.UseColorCursor = colour != 0;
}

void ReadSoundSettings(RegistryKey& key, SoundSettings& settings) {
  ReadSetting(key, SettingId::SoundDevice, settings.SoundDevice);
  ReadSetting(key, SettingId::ReverseStereo, settings.ReverseStereo);
  ReadSetting(key, SettingId::DisabledSounds, settings.DisabledSounds);
  ReadSetting(key, SettingId::NumberOfChannels, settings.NumberOfChannels);
  ReadSetting(key, SettingId::SoundQuality, settings.SoundQuality);
}

bool WriteProgramVersion() {
  RegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath)) return false;
  // Every start after the first finds the number there already: the settings file (written
  // whole and flushed to the disk) is left as it is then.
  uint32_t stored = 0;
  if (ReadSetting(key, SettingId::Version, stored) && stored == kProgramVersion) return true;
  return WriteSetting(key, SettingId::Version, kProgramVersion);
}

std::string ReadCdPath() {
  RegistryKey key;
  std::string path;
  if (key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath)) ReadSetting(key, SettingId::CDPath, path);
  return path;
}

}  // namespace kvz
