// The setup sheet's stand-in until the sheet is built. It does what the sheet does when the
// user accepts it as it opens, with the device lists at their defaults: the device options keep
// their stored values (or the sheet's defaults), the device is made, and every choice is stored
// under the Settings key in the order the sheet stores them. It asks nobody, so start-up goes on
// with the choice; when the device refuses it, the next showing cancels, as nobody could choose
// anything else.
#include "app/setup_sheet.h"

#include <string>
#include <utility>

#include "app/display_config.h"
#include "app/registry_key.h"
#include "base/log_manager.h"
#include "render/render_services.h"

namespace kvz {
namespace {

class SetupSheetStandIn final : public SetupSheet {
 public:
  int DoModal() override;
  bool AsksUser() const override { return false; }

 private:
  bool refused_ = false;
};

int SetupSheetStandIn::DoModal() {
  if (refused_) {
    LogGeneral("Setup: the default display settings were refused; nothing else to choose\n");
    return kDialogCancel;
  }
  RenderServices& renderer = Renderer();
  const CrDriverList& drivers = renderer.crGetDriverList();
  DisplayChoice choice = DefaultDisplayChoice(drivers);

  // The option controls as the graphics page opens them: their defaults, then stored values.
  DisplayOptions& options = CurrentDisplayOptions();
  options.LandShadows = 1;
  options.ObjTexScale = 0;
  options.TexQuality = 0;
  options.DetailTextures = 0;
  options.UseHwCursor = drivers.size() == 1;
  options.UseColorCursor = false;
  RegistryKey key;
  if (key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) {
    uint32_t value = 0;
    if (ReadSetting(key, SettingId::RunWindowed, value)) choice.windowed = value != 0;
    int32_t number = 0;
    if (ReadSetting(key, SettingId::DetailTextures, number)) options.DetailTextures = number;
    if (ReadSetting(key, SettingId::LandShadows, number)) options.LandShadows = number;
    if (ReadSetting(key, SettingId::ObjTexScale, number)) options.ObjTexScale = number;
    if (ReadSetting(key, SettingId::TexQuality, number)) options.TexQuality = number;
    if (ReadSetting(key, SettingId::UseHwCursor, value)) options.UseHwCursor = value != 0;
    if (ReadSetting(key, SettingId::UseColorCursor, value)) options.UseColorCursor = value != 0;
  }
  // The bump-mapping choice is offered only when the first device of the driver can do it.
  const bool bumpOffered = choice.driver != nullptr && !choice.driver->devices.empty() &&
                           SupportsBumpMapping(choice.driver->devices.front().desc);
  if (options.DetailTextures == 2 && !bumpOffered) options.DetailTextures = 0;
  if (!options.UseHwCursor) options.UseColorCursor = false;

  MakeDisplayDevice(choice, options);

  // In the sheet's order; every write is tried, and the log says whether all of them held.
  bool stored = key.IsOpen();
  if (stored) {
    stored = WriteSetting(key, SettingId::RunWindowed, choice.windowed ? 1u : 0u);
    const std::pair<SettingId, std::string> texts[] = {
        {SettingId::DirectDrawDevice, choice.driver ? DriverText(*choice.driver) : std::string()},
        {SettingId::Direct3DDevice, choice.device ? choice.device->name : std::string()},
        {SettingId::GraphicsMode, choice.mode ? ModeText(*choice.mode) : std::string()}};
    for (const auto& [id, text] : texts) stored = WriteSetting(key, id, text) && stored;
    const std::pair<SettingId, uint32_t> numbers[] = {
        {SettingId::ZBuffer, static_cast<uint32_t>(choice.zBufferIndex)},
        {SettingId::RenderDepth, static_cast<uint32_t>(choice.bitDepthIndex)},
        {SettingId::DetailTextures, static_cast<uint32_t>(options.DetailTextures)},
        {SettingId::Refresh, static_cast<uint32_t>(choice.refreshIndex)},
        {SettingId::LandShadows, static_cast<uint32_t>(options.LandShadows)},
        {SettingId::ObjTexScale, static_cast<uint32_t>(options.ObjTexScale)},
        {SettingId::TexQuality, static_cast<uint32_t>(options.TexQuality)},
        {SettingId::Language, 0u},
        {SettingId::UseHwCursor, options.UseHwCursor ? 1u : 0u},
        {SettingId::UseColorCursor, options.UseColorCursor ? 1u : 0u}};
    for (const auto& [id, value] : numbers) stored = WriteSetting(key, id, value) && stored;
  }
  const std::string chosen = (choice.driver ? DriverText(*choice.driver) : std::string("no driver")) + ", " +
                             (choice.device ? choice.device->name : std::string("no device")) + ", " +
                             (choice.mode ? ModeText(*choice.mode) : std::string("no mode"));
  if (stored) {
    LogGeneral("Setup: default display settings chosen and stored (%s)\n", chosen.c_str());
  } else {
    LogGeneral("Setup: default display settings chosen (%s) but not stored: the settings file cannot be written\n",
               chosen.c_str());
  }
  refused_ = !renderer.HasDevice();
  return kDialogOk;
}

SetupSheet*& Installed() {
  static SetupSheet* installed = nullptr;
  return installed;
}

SetupSheetStandIn& StandIn() {
  static SetupSheetStandIn standIn;
  return standIn;
}

}  // namespace

SetupSheet& ActiveSetupSheet() {
  SetupSheet* installed = Installed();
  return installed ? *installed : StandIn();
}

void InstallSetupSheet(SetupSheet* sheet) {
  Installed() = sheet;
  if (sheet == nullptr) StandIn() = SetupSheetStandIn();
}

}  // namespace kvz
