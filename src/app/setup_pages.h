// The "Setup" sheet: its graphics page (the display, the OpenGL renderer with the renderer and
// version its driver reports, resolution, colour and depth buffer depths, refresh rate, texture
// and cursor options) and sounds page (sound device with what opening it finds, quality,
// channels), built on the dialog layer's property sheets. OK stores the choices under the Settings key and makes the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/dialog/property_sheet.h"
#include "render/render_services.h"

namespace kvz {

// Graphics page controls.
constexpr int IDC_MODE = 1001;
constexpr int IDC_D3D_DEVICE = 1002;
constexpr int IDC_DD_DEVICE = 1003;
constexpr int IDC_REFRESH = 1004;
constexpr int IDC_ZBUFFER = 1005;
constexpr int IDC_RENDER_DEPTH = 1006;
constexpr int IDC_RUN_WINDOWED = 1023;
constexpr int IDC_ADVANCED = 1027;
constexpr int IDC_SET_DEFAULTS = 1028;
constexpr int IDC_LAND_SHADOWS = 1068;
constexpr int IDC_OBJ_TEX_SCALE = 1072;
constexpr int IDC_TEX_QUALITY = 1074;
constexpr int IDC_LANGUAGE = 1077;
constexpr int IDC_DETAIL_NONE = 1078;
constexpr int IDC_DETAIL_NORMAL = 1079;
constexpr int IDC_DETAIL_EMBM = 1080;
constexpr int IDC_DETAIL_DOT3 = 1081;
constexpr int IDC_COLOR_CURSORS = 1082;
constexpr int IDC_HW_CURSORS = 1083;
// What the selected renderer is: the renderer and version its driver reports (read only).
constexpr int IDC_RENDERER_INFO = 1090;
// Sounds page controls (1047, 1049 and 1053 are the captions the disable-sounds rule greys).
constexpr int IDC_DISABLE_SOUNDS = 1030;
constexpr int IDC_SOUND_CARD = 1046;
constexpr int IDC_SOUND_CARD_CAPTION = 1047;
constexpr int IDC_SOUND_QUALITY = 1048;
constexpr int IDC_SOUND_QUALITY_CAPTION = 1049;
constexpr int IDC_CHANNELS = 1050;
constexpr int IDC_CHANNELS_CAPTION = 1053;
constexpr int IDC_CAPABILITIES = 1061;
constexpr int IDC_REVERSE_STEREO = 1062;

// The playback devices in list order, {identity, description}; the identity is what
// "SoundDevice" stores (0 the default device).
class SoundDeviceList {
 public:
  using Source = std::function<std::vector<platform::AudioDeviceEntry>()>;
  // From the audio layer, or from `source` (tests).
  explicit SoundDeviceList(Source source = {});
  virtual ~SoundDeviceList();
  const std::vector<platform::AudioDeviceEntry>& Devices() const { return devices_; }

 private:
  std::vector<platform::AudioDeviceEntry> devices_;
};

class CGraphicsPage final : public platform::dialog::PropertyPage {
 public:
  explicit CGraphicsPage(const CrDriverList& drivers);
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id, platform::dialog::Notify what) override;
  // Refills the lists from `level` (0 drivers, 1 devices, 2 modes and depth buffers, 3 render
  // depths and refresh rates) down, each level from the selections above it.
  void FillLists(int level);
  // Whether OK's last storing of the Settings values succeeded (the key opened and took them).
  bool Stored() const { return stored_; }

 private:
  const CrDriverInfo* SelectedDriver() const;
  const CrDeviceInfo* SelectedDevice() const;
  const CrDisplayMode* SelectedMode() const;
  void UpdateColorCursor();

  const CrDriverList& drivers_;
  bool stored_ = false;
};

// What opening a device of the list for 16-bit stereo at a rate finds (the audio layer's
// AudioProbeOutput, or the tests' own).
using SoundDeviceProbe = std::function<platform::AudioDeviceProbe(uint32_t identity, int32_t rate)>;

class CSoundsPage final : public platform::dialog::PropertyPage {
 public:
  explicit CSoundsPage(SoundDeviceList::Source devices = {}, SoundDeviceProbe probe = {});
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id, platform::dialog::Notify what) override;

 private:
  void ApplyDisableSounds();
  void ShowCapabilities();

  SoundDeviceList::Source source_;
  SoundDeviceProbe probe_;
  std::vector<platform::AudioDeviceEntry> devices_;  // the list made when the page opens
};

class CSetupSheet final : public platform::dialog::PropertySheet {
 public:
  explicit CSetupSheet(const CrDriverList& drivers, SoundDeviceList::Source soundDevices = {},
                       SoundDeviceProbe soundProbe = {});
  CGraphicsPage& Graphics() { return graphics_; }

 private:
  CSoundsPage sounds_;
  CGraphicsPage graphics_;
};

}  // namespace kvz
