// Display configuration; see display_config.h.
#include "app/display_config.h"

#include <cstdio>

#include "app/registry_key.h"
#include "base/log_manager.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// Reads a list position stored under a number's name; -1 when absent or beyond the list. A
// position past the list is the one stored value that is refused, as it would index the list
// out of bounds; it is logged.
int StoredPosition(RegistryKey& key, SettingId id, size_t listSize) {
  // Stays 0 until the read succeeds; a failed read gives -1, the "none chosen" value that the
  // accessors of DisplayChoice test for.
  uint32_t position = 0;
  if (!ReadSetting(key, id, position)) return -1;
  // The position is unsigned, so this one test covers both ends: a list of 3 takes 0 to 2, and an
  // empty list refuses every position.
  if (position >= listSize) {
    LogGeneral("Settings value \"%s\" = %u is past the %zu entries of its list; not used\n", GetSettingSpec(id).name,
               position, listSize);
    return -1;
  }
  return static_cast<int>(position);
}

}  // namespace

// The display choices read it of the device descriptions; it reads nothing of the renderer, so it
// lives here, below it.
bool SupportsBumpMapping(const CrDeviceDesc& desc) {
  // Both capability bits must be set, hence the comparison with the whole mask and not with zero.
  const uint32_t both = kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance;
  return (desc.textureOpCaps & both) == both && desc.maxSimultaneousTextures >= 3;
}

// Points into the device's own format list, so the result lasts only as long as that list stays
// unchanged. Null stands for no device or an index outside the list.
const CrZBufferFormat* DisplayChoice::ZBuffer() const {
  if (device == nullptr || zBufferIndex < 0 || static_cast<size_t>(zBufferIndex) >= device->zBufferFormats.size())
    return nullptr;
  return &device->zBufferFormats[static_cast<size_t>(zBufferIndex)];
}

uint32_t DisplayChoice::BitDepth() const {
  if (mode == nullptr || bitDepthIndex < 0 || static_cast<size_t>(bitDepthIndex) >= mode->bitDepths.size()) return 0;
  return mode->bitDepths[static_cast<size_t>(bitDepthIndex)];
}

uint32_t DisplayChoice::Refresh() const {
  if (mode == nullptr || refreshIndex < 0 || static_cast<size_t>(refreshIndex) >= mode->refreshRates.size()) return 0;
  return mode->refreshRates[static_cast<size_t>(refreshIndex)];
}

// The refresh rate isn't asked for: with refreshIndex at -1 the choice is still complete and
// Refresh() gives 0.
bool DisplayChoice::Complete() const {
  return driver != nullptr && device != nullptr && mode != nullptr && ZBuffer() != nullptr &&
         bitDepthIndex >= 0 && static_cast<size_t>(bitDepthIndex) < mode->bitDepths.size();
}

std::string DriverText(const CrDriverInfo& driver) { return driver.name + " (" + driver.description + ")"; }

std::string ModeText(const CrDisplayMode& mode) {
  char text[32];
  std::snprintf(text, sizeof text, "%dx%d", mode.width, mode.height);
  return text;
}

// Narrows step by step: the device is sought only in the matched driver, the mode and depth buffer
// only in the matched device. One miss leaves the later fields at their defaults, which Complete()
// then reports.
bool ConfigureDisplayFromSettings() {
  RenderServices& renderer = Renderer();
  const CrDriverList& drivers = renderer.crGetDriverList();
  RegistryKey key;
  // Nothing is made or read on this path although the result is true, so the caller has to ask the
  // renderer whether a device exists.
  if (!key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) return true;

  DisplayChoice choice;
  uint32_t windowed = 0;
  // A missing value means full screen; any stored number but 0 means windowed.
  choice.windowed = ReadSetting(key, SettingId::RunWindowed, windowed) && windowed != 0;

  std::string text;
  if (ReadSetting(key, SettingId::DirectDrawDevice, text)) {
    for (const CrDriverInfo& driver : drivers) {
      // Compares the combined name and description, ignoring case; of equal entries the first
      // wins.
      if (platform::EqualsI(DriverText(driver), text)) {
        choice.driver = &driver;
        break;
      }
    }
  }
  if (choice.driver != nullptr && ReadSetting(key, SettingId::Direct3DDevice, text)) {
    for (const CrDeviceInfo& device : choice.driver->devices) {
      if (platform::EqualsI(device.name, text)) {
        choice.device = &device;
        break;
      }
    }
  }
  if (choice.device != nullptr) {
    if (ReadSetting(key, SettingId::GraphicsMode, text)) {
      for (const CrDisplayMode& mode : choice.device->modes) {
        if (platform::EqualsI(ModeText(mode), text)) {
          choice.mode = &mode;
          break;
        }
      }
    }
    choice.zBufferIndex = StoredPosition(key, SettingId::ZBuffer, choice.device->zBufferFormats.size());
  }
  // These two positions count within the matched mode's lists, so without a mode they mean nothing
  // and stay -1.
  if (choice.mode != nullptr) {
    choice.bitDepthIndex = StoredPosition(key, SettingId::RenderDepth, choice.mode->bitDepths.size());
    choice.refreshIndex = StoredPosition(key, SettingId::Refresh, choice.mode->refreshRates.size());
  }

  // Filled before the completeness check, so the shared options hold the stored values even when
  // no device is made here; MakeDisplayDevice needs them as well.
  DisplayOptions& options = CurrentDisplayOptions();
  ReadDisplayOptions(key, options);
  key.Close();

  if (!choice.Complete()) return false;
  MakeDisplayDevice(choice, options);
  return true;
}

// There is no break, so a later match replaces an earlier one. The search is case-sensitive, hence
// the lower-cased copy; the driver's own description stays as it is.
int DefaultDriverIndex(const CrDriverList& drivers) {
  int chosen = drivers.empty() ? -1 : 0;
  for (size_t i = 0; i < drivers.size(); ++i) {
    std::string description = drivers[i].description;
    for (char& c : description) c = static_cast<char>(platform::ToLowerAscii(c));
    if (description.find("primary") != std::string::npos) chosen = static_cast<int>(i);
  }
  return chosen;
}

int DefaultDeviceIndex(const CrDriverInfo& driver) {
  for (size_t i = 0; i < driver.devices.size(); ++i) {
    if (driver.devices[i].name == platform::gfx::kHardwareDeviceName) return static_cast<int>(i);
  }
  return driver.devices.empty() ? -1 : 0;
}

bool ModeOffered(const CrDisplayMode& mode) { return mode.width >= 640 && mode.height >= 480; }

// Returns at once on 640x480 and otherwise falls back on the first offered mode. For 320x200,
// 800x600, 640x480 the result is 2; without the last entry it is 1. A list with only smaller modes
// gives -1, though it isn't empty.
int DefaultModeIndex(const CrDeviceInfo& device) {
  int first = -1;
  for (size_t i = 0; i < device.modes.size(); ++i) {
    const CrDisplayMode& mode = device.modes[i];
    if (!ModeOffered(mode)) continue;
    if (mode.width == 640 && mode.height == 480) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

int DefaultZBufferIndex(const CrDeviceInfo& device) {
  const std::vector<CrZBufferFormat>& formats = device.zBufferFormats;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].zBufferBitDepth == 16 && formats[i].stencilBitDepth == 0) return static_cast<int>(i);
  }
  return formats.empty() ? -1 : 0;
}

int DefaultBitDepthIndex(const CrDisplayMode& mode) {
  for (size_t i = 0; i < mode.bitDepths.size(); ++i) {
    if (mode.bitDepths[i] == 16) return static_cast<int>(i);
  }
  return mode.bitDepths.empty() ? -1 : 0;
}

// Takes the last fitting position, not the highest rate: 60, 70, 75 gives 1, while 75, 85 has no
// fit and gives 0.
int DefaultRefreshIndex(const CrDisplayMode& mode) {
  int chosen = -1;
  for (size_t i = 0; i < mode.refreshRates.size(); ++i) {
    if (mode.refreshRates[i] <= 70) chosen = static_cast<int>(i);
  }
  return chosen < 0 && !mode.refreshRates.empty() ? 0 : chosen;
}

std::string ZBufferText(const CrZBufferFormat& format) {
  char text[48];
  // The format's depth figure includes the stencil bits: 32 with a stencil of 8 is shown as 24-bit
  // depth.
  const int depth = static_cast<int>(format.zBufferBitDepth - format.stencilBitDepth);
  const int stencil = static_cast<int>(format.stencilBitDepth);
  if (stencil > 0) {
    std::snprintf(text, sizeof text, "%d-bit depth, %d-bit stencil", depth, stencil);
  } else {
    std::snprintf(text, sizeof text, "%d-bit depth", depth);
  }
  return text;
}

std::string BitDepthText(uint32_t bits) { return std::to_string(bits) + "-bit colour"; }

std::string RefreshText(uint32_t hertz) { return hertz == 0 ? "the desktop's rate" : std::to_string(hertz) + " Hz"; }

void MakeDisplayDevice(const DisplayChoice& choice, DisplayOptions& options) {
  // Past this check the mode and ZBuffer() are not null, which the dereferences below rely on.
  if (!choice.Complete()) return;
  RenderServices& renderer = Renderer();
  renderer.crSelectDevice(choice.driver, choice.device);
  const CrZBufferFormat& z = *choice.ZBuffer();
  renderer.crCreateDevice(choice.mode->width, choice.mode->height, static_cast<int>(choice.BitDepth()),
                          static_cast<int>(z.zBufferBitDepth), static_cast<int>(z.stencilBitDepth),
                          static_cast<int>(choice.Refresh()), choice.windowed);
  // Only the value 2 asks for bump mapping. If the selected device can't do it, the caller's
  // option drops to 0, not 1, so options and renderer agree; a value of 1 is left alone.
  renderer.bumpMappingEnabled = options.DetailTextures == 2;
  const CrDeviceInfo* selected = renderer.SelectedDevice();
  if (renderer.bumpMappingEnabled && (selected == nullptr || !SupportsBumpMapping(selected->desc))) {
    renderer.bumpMappingEnabled = false;
    options.DetailTextures = 0;
  }
  renderer.crTextureDepth = options.TexQuality != 0 ? 32 : 16;
}

}  // namespace kvz
