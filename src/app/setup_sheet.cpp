// The "Setup" sheet and its pages; see setup_pages.h and setup_sheet.h.
#include "app/setup_sheet.h"

#include <string>
#include <utility>

#include "app/display_config.h"
#include "app/registry_key.h"
#include "app/setup_pages.h"
#include "base/log_manager.h"
#include "base/service_seam.h"
#include "game/game_constants.h"
#include "platform/dialog/imgui_view.h"
#include "platform/dialog/scripted_driver.h"
#include "platform/sys.h"
#include "render/render_services.h"

namespace kvz {
namespace {

using platform::dialog::Control;
using platform::dialog::ControlKind;
using platform::dialog::Notify;

// The group boxes that frame the controls (no control of the pages' code names them).
constexpr int kGroupDisplay = 2001;
constexpr int kGroupEngine = 2002;
constexpr int kGroupDetail = 2003;
constexpr int kGroupCursor = 2004;
constexpr int kGroupSound = 2005;
// The one radio group number that Radio() gives to its buttons, so the detail choices belong to a
// single group.
constexpr int kDetailRadios = 1;

// Fills in what the controls of both pages have in common and leaves the other fields at Control's
// own defaults. The helpers below, or the constructors through the reference AddControl returns,
// then change single fields such as `sorted`, `visible` or `enabled`.
Control MakeControl(int id, ControlKind kind, const char* text, int group) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.group = group;
  return c;
}
Control Box(int id, const char* text) { return MakeControl(id, ControlKind::kGroupBox, text, 0); }
Control List(int id, const char* text, int group, bool sorted = false) {
  Control c = MakeControl(id, ControlKind::kDropDown, text, group);
  c.sorted = sorted;
  return c;
}
Control CheckBox(int id, const char* text, int group) { return MakeControl(id, ControlKind::kCheckBox, text, group); }
Control Radio(int id, const char* text) {
  Control c = MakeControl(id, ControlKind::kRadio, text, kGroupDetail);
  c.radioGroup = kDetailRadios;
  return c;
}

// Stores an item index as an entry's data, and reads it back as a position in a list of `size`.
uint64_t IndexData(size_t index) { return static_cast<uint64_t>(index); }
// The selection is tested first: the callers pass the data of entry -1 when nothing is selected,
// and that value must not be used. Data past the end also gives null. The result points into
// `list`, so it is good only as long as that list lives unchanged.
template <class T>
const T* ByData(const std::vector<T>& list, int selection, uint64_t data) {
  if (selection < 0 || data >= list.size()) return nullptr;
  return &list[static_cast<size_t>(data)];
}

// No selection (-1) becomes 4294967295. When the page opens again, that fails the test against the
// list's count, so the list keeps its default.
uint32_t Position(int selection) { return static_cast<uint32_t>(selection); }

}  // namespace

// ---------------------------------------------------------------- sound devices

SoundDeviceList::SoundDeviceList(Source source)
    : devices_(source ? source() : platform::AudioListOutputDevices()) {}

SoundDeviceList::~SoundDeviceList() = default;

// ---------------------------------------------------------------- graphics page

CGraphicsPage::CGraphicsPage(const CrDriverList& drivers) : PropertyPage("Graphics"), drivers_(drivers) {
  // The words name what this engine draws with: the display and its modes, the OpenGL renderer
  // the driver reports, the depth and texture formats it asks for. The controls and what they
  // store are those the Settings values have always held ("DirectDrawDevice" holds the display,
  // "Direct3DDevice" the renderer).
  AddControl(Box(kGroupDisplay, "Display"));
  AddControl(List(IDC_DD_DEVICE, "Display", kGroupDisplay));
  AddControl(List(IDC_D3D_DEVICE, "Renderer", kGroupDisplay));
  // Empty until FillLists reaches level 2 and puts the selected renderer's description here.
  AddControl(MakeControl(IDC_RENDERER_INFO, ControlKind::kText, "", kGroupDisplay));
  AddControl(List(IDC_MODE, "Resolution", kGroupDisplay));
  AddControl(List(IDC_RENDER_DEPTH, "Colour depth", kGroupDisplay));
  AddControl(List(IDC_REFRESH, "Refresh rate", kGroupDisplay));
  AddControl(List(IDC_ZBUFFER, "Depth buffer", kGroupDisplay));
  AddControl(CheckBox(IDC_RUN_WINDOWED, "run in a window", kGroupDisplay));
  AddControl(MakeControl(IDC_SET_DEFAULTS, ControlKind::kButton, "Set defaults", kGroupDisplay));
  AddControl(CheckBox(IDC_ADVANCED, "advanced", kGroupDisplay)).visible = false;
  AddControl(Box(kGroupEngine, "Textures"));
  // Hidden, but still a working list: it gets its items below, a default and a stored position in
  // OnInitDialog, and OnOK passes it on and stores it.
  AddControl(List(IDC_LAND_SHADOWS, "Land shadows", kGroupEngine)).visible = false;
  AddControl(List(IDC_OBJ_TEX_SCALE, "Model texture size", kGroupEngine));
  AddControl(List(IDC_TEX_QUALITY, "Texture depth", kGroupEngine));
  AddControl(List(IDC_LANGUAGE, "Language", kGroupEngine, true));
  AddControl(Box(kGroupDetail, "Terrain detail textures"));
  AddControl(Radio(IDC_DETAIL_NONE, "None"));
  AddControl(Radio(IDC_DETAIL_NORMAL, "Normal"));
  // Greyed until FillLists finds a driver whose first device supports bump mapping.
  AddControl(Radio(IDC_DETAIL_EMBM, "Bump mapped")).enabled = false;
  // Hidden, but still the upper end of the radio range that OnInitDialog passes to
  // CheckRadioButton, and OnOK still asks for its state.
  AddControl(Radio(IDC_DETAIL_DOT3, "DOT3BM")).visible = false;
  AddControl(Box(kGroupCursor, "Cursor"));
  AddControl(CheckBox(IDC_COLOR_CURSORS, "colour cursor", kGroupCursor));
  AddControl(CheckBox(IDC_HW_CURSORS, "the desktop draws the cursor", kGroupCursor));
  // The order of the items in this and the next two lists is part of the stored format: the
  // Settings values hold positions. "Normal" land shadows are stored as 2, for instance, so a new
  // item put in the middle would shift the meaning of values already stored.
  for (const char* item : {"None", "Fast", "Normal", "High"}) AddString(IDC_LAND_SHADOWS, item);
  for (const char* item : {"Normal size", "Half size", "Quarter size"}) AddString(IDC_OBJ_TEX_SCALE, item);
  for (const char* item : {"16 bits per texel", "32 bits per texel"}) AddString(IDC_TEX_QUALITY, item);
  for (const char* item : {"German", "English"}) AddString(IDC_LANGUAGE, item);
}

// Goes by the entry's data, which is an index into `drivers_`, and not by its place in the list.
// Null when nothing is selected; SelectedDevice and SelectedMode build on this and pass the null
// on.
const CrDriverInfo* CGraphicsPage::SelectedDriver() const {
  const int sel = GetCurSel(IDC_DD_DEVICE);
  return ByData(drivers_, sel, GetItemData(IDC_DD_DEVICE, sel));
}

const CrDeviceInfo* CGraphicsPage::SelectedDevice() const {
  const CrDriverInfo* driver = SelectedDriver();
  if (driver == nullptr) return nullptr;
  const int sel = GetCurSel(IDC_D3D_DEVICE);
  return ByData(driver->devices, sel, GetItemData(IDC_D3D_DEVICE, sel));
}

// Here place and index can really differ, because FillLists leaves out modes that are not offered.
// With modes 0 to 3 and mode 1 left out, the entry at place 1 carries the data 2, and modes[2] is
// returned.
const CrDisplayMode* CGraphicsPage::SelectedMode() const {
  const CrDeviceInfo* device = SelectedDevice();
  if (device == nullptr) return nullptr;
  const int sel = GetCurSel(IDC_MODE);
  return ByData(device->modes, sel, GetItemData(IDC_MODE, sel));
}

// The tests are a cascade: FillLists(1) does levels 1, 2 and 3. Each level must set its selection
// before the next begins, because the next finds its driver, device or mode through that
// selection. Where there is none, the lists below are left emptied.
void CGraphicsPage::FillLists(int level) {
  if (level <= 0) {
    ResetContent(IDC_DD_DEVICE);
    for (size_t i = 0; i < drivers_.size(); ++i) {
      SetItemData(IDC_DD_DEVICE, AddString(IDC_DD_DEVICE, DriverText(drivers_[i])), IndexData(i));
    }
    SetCurSel(IDC_DD_DEVICE, DefaultDriverIndex(drivers_));
  }
  if (level <= 1) {
    ResetContent(IDC_D3D_DEVICE);
    if (const CrDriverInfo* driver = SelectedDriver()) {
      for (size_t i = 0; i < driver->devices.size(); ++i) {
        SetItemData(IDC_D3D_DEVICE, AddString(IDC_D3D_DEVICE, driver->devices[i].name), IndexData(i));
      }
      SetCurSel(IDC_D3D_DEVICE, DefaultDeviceIndex(*driver));
    }
  }
  if (level <= 2) {
    ResetContent(IDC_MODE);
    ResetContent(IDC_ZBUFFER);
    // Without a device the description is cleared and both lists stay empty, so nothing of a
    // renderer selected earlier remains on the page.
    const CrDeviceInfo* shown = SelectedDevice();
    SetWindowText(IDC_RENDERER_INFO, shown != nullptr ? shown->description : "");
    if (const CrDeviceInfo* device = shown) {
      // An index into device->modes, not a place in the list. It is therefore compared with `i` in
      // the loop, and the place AddString returned is what gets selected. If mode 0 is left out
      // and the default is 2, place 1 is selected.
      const int chosenMode = DefaultModeIndex(*device);
      for (size_t i = 0; i < device->modes.size(); ++i) {
        if (!ModeOffered(device->modes[i])) continue;
        const int at = AddString(IDC_MODE, ModeText(device->modes[i]));
        SetItemData(IDC_MODE, at, IndexData(i));
        if (static_cast<int>(i) == chosenMode) SetCurSel(IDC_MODE, at);
      }
      // Unlike the modes, no format is left out, so place and index agree here. That lets
      // OnInitDialog restore this list by a stored position.
      for (size_t i = 0; i < device->zBufferFormats.size(); ++i) {
        SetItemData(IDC_ZBUFFER, AddString(IDC_ZBUFFER, ZBufferText(device->zBufferFormats[i])), IndexData(i));
      }
      SetCurSel(IDC_ZBUFFER, DefaultZBufferIndex(*device));
    }
  }
  if (level <= 3) {
    // The bump-mapped detail textures are offered when the driver's first device can do them.
    const CrDriverInfo* driver = SelectedDriver();
    if (driver != nullptr && !driver->devices.empty() && SupportsBumpMapping(driver->devices.front().desc)) {
      EnableWindow(IDC_DETAIL_EMBM, true);
    }
    ResetContent(IDC_RENDER_DEPTH);
    ResetContent(IDC_REFRESH);
    // With no mode selected both lists stay empty, and OnOK passes -1 for their indices.
    if (const CrDisplayMode* mode = SelectedMode()) {
      for (size_t i = 0; i < mode->bitDepths.size(); ++i) {
        SetItemData(IDC_RENDER_DEPTH, AddString(IDC_RENDER_DEPTH, BitDepthText(mode->bitDepths[i])), IndexData(i));
      }
      SetCurSel(IDC_RENDER_DEPTH, DefaultBitDepthIndex(*mode));
      for (size_t i = 0; i < mode->refreshRates.size(); ++i) {
        SetItemData(IDC_REFRESH, AddString(IDC_REFRESH, RefreshText(mode->refreshRates[i])), IndexData(i));
      }
      SetCurSel(IDC_REFRESH, DefaultRefreshIndex(*mode));
    }
  }
}

// The colour cursor can be chosen only while the desktop draws the cursor. Only the box's enabled
// state changes here; OnOK reads and stores its tick even while it is greyed.
void CGraphicsPage::UpdateColorCursor() { EnableWindow(IDC_COLOR_CURSORS, GetCheck(IDC_HW_CURSORS)); }

// Sets the defaults first and then lays the stored values over them, so a value that is missing or
// does not fit leaves a usable default behind.
void CGraphicsPage::OnInitDialog() {
  FillLists(0);
  SetCurSel(IDC_LAND_SHADOWS, 1);
  SetCurSel(IDC_OBJ_TEX_SCALE, 0);
  SetCurSel(IDC_TEX_QUALITY, 0);

  RegistryKey key;
  // Without the key there is nothing to restore, and the lists keep the defaults set above.
  if (!key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) return;
  uint32_t value = 0;
  if (ReadSetting(key, SettingId::RunWindowed, value) && value != 0) SetCheck(IDC_RUN_WINDOWED, true);
  // The stored driver, device and mode, each by the beginning of its text. A stored choice
  // other than the default refills the lists below it, so that they list what belongs to it.
  const struct {
    SettingId id;
    int list;
    int refillFrom;
  } stored[] = {{SettingId::DirectDrawDevice, IDC_DD_DEVICE, 1},
                {SettingId::Direct3DDevice, IDC_D3D_DEVICE, 2},
                {SettingId::GraphicsMode, IDC_MODE, 3}};
  // The order matters: display, then renderer, then resolution. Each refill empties the lists
  // below it, so a resolution selected before the display would be lost. Going downwards, each
  // stored text is looked for in a list that already belongs to the choice above it.
  for (const auto& s : stored) {
    std::string text;
    if (!ReadSetting(key, s.id, text)) continue;
    const int before = GetCurSel(s.list);
    const int after = SelectString(s.list, text);
    // A negative result means the text is not in the list, for example when the display it named
    // is gone; the lists below then stay as they are. They also need no refill when the selection
    // did not move.
    if (after >= 0 && after != before) FillLists(s.refillFrom);
  }
  const struct {
    SettingId id;
    int list;
  } positions[] = {{SettingId::ZBuffer, IDC_ZBUFFER},         {SettingId::RenderDepth, IDC_RENDER_DEPTH},
                   {SettingId::Refresh, IDC_REFRESH},         {SettingId::LandShadows, IDC_LAND_SHADOWS},
                   {SettingId::ObjTexScale, IDC_OBJ_TEX_SCALE}, {SettingId::TexQuality, IDC_TEX_QUALITY}};
  // Must come after the loop above, whose refills reset the depth buffer, colour depth and refresh
  // rate lists to their defaults.
  for (const auto& p : positions) {
    // A stored position the list does not have leaves the list as it is.
    if (ReadSetting(key, p.id, value) && value < static_cast<uint32_t>(GetCount(p.list))) {
      SetCurSel(p.list, static_cast<int>(value));
    }
  }
  int32_t detail = 0;
  if (ReadSetting(key, SettingId::DetailTextures, detail)) {
    // The stored number is the distance from the first button, whose ids run on without a gap: 2
    // gives 1080, the bump mapped one. The lists were filled before, so that button is enabled by
    // now if the driver can do it. A greyed choice is not checked, and with no button checked OnOK
    // stores 0.
    if (detail >= 0 && detail <= 3 && IsWindowEnabled(IDC_DETAIL_NONE + detail)) {
      CheckRadioButton(IDC_DETAIL_NONE, IDC_DETAIL_DOT3, IDC_DETAIL_NONE + detail);
    }
  } else {
    CheckRadioButton(IDC_DETAIL_NONE, IDC_DETAIL_DOT3, IDC_DETAIL_NONE);
  }
  if (ReadSetting(key, SettingId::UseHwCursor, value)) {
    SetCheck(IDC_HW_CURSORS, value != 0);
  } else {
    // With nothing stored, the desktop draws the cursor when there is exactly one driver in the
    // list.
    SetCheck(IDC_HW_CURSORS, drivers_.size() == 1);
  }
  if (ReadSetting(key, SettingId::UseColorCursor, value)) SetCheck(IDC_COLOR_CURSORS, value != 0);
  // Comes after both ticks are restored, since it reads the one for the desktop cursor.
  UpdateColorCursor();
  // The game runs in English: the language list shows it and cannot be changed.
  uint32_t language = 0;
  ReadSetting(key, SettingId::Language, language);
  if (SetCurSel(IDC_LANGUAGE, static_cast<int>(language)) < 0) SetCurSel(IDC_LANGUAGE, 0);
  EnableWindow(IDC_LANGUAGE, false);
  // Whatever language was stored, the index and the selection both end at 0, so OK stores 0 as
  // well.
  CurrentLanguageIndex = 0;
  SetCurSel(IDC_LANGUAGE, 0);
}

// A changed list refills only the lists below it, never itself, so the user's new choice stands
// while what depends on it starts again from its defaults.
void CGraphicsPage::OnCommand(int id, Notify what) {
  if (what == Notify::kSelectionChanged) {
    if (id == IDC_DD_DEVICE) FillLists(1);
    if (id == IDC_D3D_DEVICE) FillLists(2);
    if (id == IDC_MODE) FillLists(3);
    return;
  }
  // This resets the display lists from the drivers down. The window tick, the texture options and
  // the cursor boxes keep what the user set.
  if (id == IDC_SET_DEFAULTS) FillLists(0);
  if (id == IDC_COLOR_CURSORS || id == IDC_HW_CURSORS) UpdateColorCursor();
}

// Makes the device first and stores the choices afterwards, whether or not a device came of it;
// SetupSheetDialog asks the renderer about that. The pointers in `choice` lead into `drivers_`,
// which the page only refers to, so the driver list must outlive the page.
void CGraphicsPage::OnOK() {
  DisplayChoice choice;
  choice.driver = SelectedDriver();
  choice.device = SelectedDevice();
  choice.mode = SelectedMode();
  // Positions in the device's and the mode's lists; -1 where a list is empty. An incomplete
  // choice makes no device, and start-up brings the sheet back.
  auto data = [this](int list) {
    // The entry's data is read only when there is a selection.
    const int sel = GetCurSel(list);
    return sel < 0 ? -1 : static_cast<int>(GetItemData(list, sel));
  };
  choice.zBufferIndex = choice.device ? data(IDC_ZBUFFER) : -1;
  choice.bitDepthIndex = choice.mode ? data(IDC_RENDER_DEPTH) : -1;
  choice.refreshIndex = choice.mode ? data(IDC_REFRESH) : -1;
  choice.windowed = GetCheck(IDC_RUN_WINDOWED);

  DisplayOptions& options = CurrentDisplayOptions();
  options.LandShadows = GetCurSel(IDC_LAND_SHADOWS);
  options.UseColorCursor = GetCheck(IDC_COLOR_CURSORS);
  options.UseHwCursor = GetCheck(IDC_HW_CURSORS);
  // Gives the same numbers OnInitDialog reads back: each is the button's distance from "None". If
  // no button is checked, the result is 0.
  options.DetailTextures = GetCheck(IDC_DETAIL_EMBM) ? 2 : GetCheck(IDC_DETAIL_DOT3) ? 3 : GetCheck(IDC_DETAIL_NORMAL) ? 1 : 0;
  options.ObjTexScale = GetCurSel(IDC_OBJ_TEX_SCALE);
  options.TexQuality = GetCurSel(IDC_TEX_QUALITY);
  MakeDisplayDevice(choice, options);

  // Every value is tried, in this order; Stored() tells whether all of them held.
  RegistryKey key;
  // Set anew at each OK, so Stored() never reports the success of an earlier one.
  stored_ = key.Open(HKEY_CURRENT_USER, kSettingsKeyPath) != 0;
  if (!stored_) return;
  // These three are stored as text because OnInitDialog looks them up by text, which still finds
  // the right entry when the lists have changed their order or length.
  const std::pair<SettingId, std::string> texts[] = {
      {SettingId::DirectDrawDevice, GetLBText(IDC_DD_DEVICE, GetCurSel(IDC_DD_DEVICE))},
      {SettingId::Direct3DDevice, GetLBText(IDC_D3D_DEVICE, GetCurSel(IDC_D3D_DEVICE))},
      {SettingId::GraphicsMode, GetLBText(IDC_MODE, GetCurSel(IDC_MODE))}};
  const std::pair<SettingId, uint32_t> numbers[] = {
      {SettingId::ZBuffer, Position(GetCurSel(IDC_ZBUFFER))},
      {SettingId::RenderDepth, Position(GetCurSel(IDC_RENDER_DEPTH))},
      {SettingId::DetailTextures, static_cast<uint32_t>(options.DetailTextures)},
      {SettingId::Refresh, Position(GetCurSel(IDC_REFRESH))},
      {SettingId::LandShadows, Position(GetCurSel(IDC_LAND_SHADOWS))},
      {SettingId::ObjTexScale, Position(GetCurSel(IDC_OBJ_TEX_SCALE))},
      {SettingId::TexQuality, Position(GetCurSel(IDC_TEX_QUALITY))},
      {SettingId::Language, Position(GetCurSel(IDC_LANGUAGE))},
      {SettingId::UseHwCursor, GetCheck(IDC_HW_CURSORS) ? 1u : 0u},
      {SettingId::UseColorCursor, GetCheck(IDC_COLOR_CURSORS) ? 1u : 0u}};
  stored_ = WriteSetting(key, SettingId::RunWindowed, GetCheck(IDC_RUN_WINDOWED) ? 1u : 0u);
  // The write stands to the left of the && so that it happens even after a failure; the other way
  // round, the first failure would skip all later writes. If the second text fails, the third is
  // still written, and `stored_` stays false to the end.
  for (const auto& [id, text] : texts) stored_ = WriteSetting(key, id, text) && stored_;
  for (const auto& [id, value] : numbers) stored_ = WriteSetting(key, id, value) && stored_;
}

// ---------------------------------------------------------------- sounds page

CSoundsPage::CSoundsPage(SoundDeviceList::Source devices, SoundDeviceProbe probe)
    : PropertyPage("Sounds"), source_(std::move(devices)), probe_(std::move(probe)) {
  // The words name what this engine plays through: the audio driver's devices, the first of them
  // the driver's default one; what opening the chosen one finds stands below the lists.
  AddControl(Box(kGroupSound, "Sound options"));
  AddControl(List(IDC_SOUND_CARD, "Sound device", kGroupSound));
  AddControl(List(IDC_SOUND_QUALITY, "Sound quality", kGroupSound));
  AddControl(List(IDC_CHANNELS, "Number of channels", kGroupSound));
  // Filled by ShowCapabilities; when no device is found OnInitDialog returns before that, and it
  // stays empty.
  AddControl(MakeControl(IDC_CAPABILITIES, ControlKind::kText, "", kGroupSound));
  AddControl(CheckBox(IDC_REVERSE_STEREO, "Reverse stereo", kGroupSound));
  AddControl(CheckBox(IDC_DISABLE_SOUNDS, "disable sounds", kGroupSound));
  // "Low" is played at 22050 Hz like "Normal"; the label is the one players know.
  for (const char* item : {"Low (11025 Hz)", "Normal (22050 Hz)", "High (44100 Hz)"}) AddString(IDC_SOUND_QUALITY, item);
  // The number itself is stored for this list, not its position, so items may be added or moved
  // without changing what a stored value means.
  for (const char* item : {"8", "12", "16"}) AddString(IDC_CHANNELS, item);
}

// The box that disables sounds is not among these controls, so the user can untick it again.
void CSoundsPage::ApplyDisableSounds() {
  const bool enabled = !GetCheck(IDC_DISABLE_SOUNDS);
  for (int id : {IDC_SOUND_CARD, IDC_SOUND_CARD_CAPTION, IDC_SOUND_QUALITY, IDC_SOUND_QUALITY_CAPTION, IDC_CHANNELS,
                 IDC_CHANNELS_CAPTION, IDC_REVERSE_STEREO}) {
    EnableWindow(id, enabled);
  }
}

void CSoundsPage::ShowCapabilities() {
  const int sel = GetCurSel(IDC_SOUND_CARD);
  // The list is unsorted and filled in the order of `devices_`, so the selected place is also the
  // index there. With no devices the list still has one selected entry, the notice that there is
  // none, which is why the selection alone is not enough.
  if (devices_.empty() || sel < 0 || static_cast<size_t>(sel) >= devices_.size()) {
    SetWindowText(IDC_CAPABILITIES, " No sound device selected.");
    return;
  }
  // The device is opened as the game opens it (16-bit stereo; 44100 Hz for "High", else 22050
  // Hz) and said to fail only when that open fails, with the audio driver's reason.
  const int32_t rate = GetCurSel(IDC_SOUND_QUALITY) == 2 ? 44100 : 22050;
  const uint32_t identity = devices_[static_cast<size_t>(sel)].identity;
  // A probe given to the constructor takes the place of the audio layer's; an empty one falls back
  // to it.
  const platform::AudioDeviceProbe probe = probe_ ? probe_(identity, rate) : platform::AudioProbeOutput(identity, rate);
  if (!probe.opened) {
    SetWindowText(IDC_CAPABILITIES, " Cannot detect device's capabilities !\r\n Please, exit all sound programs.\r\n (" +
                                        probe.error + ")");
    return;
  }
  // Shows the channels and the rate the probe reports, which need not be those asked for. One
  // channel is called mono, any other number stereo.
  SetWindowText(IDC_CAPABILITIES, " Plays 16-bit " + std::string(probe.channels == 1 ? "mono" : "stereo") + " at " +
                                      std::to_string(probe.rate) + " Hz through " + probe.driver + ".");
}

void CSoundsPage::OnInitDialog() {
  ResetContent(IDC_SOUND_CARD);
  // The devices are listed anew each time the page opens. `source_` is passed as a copy, so it can
  // be used again at the next opening.
  devices_ = SoundDeviceList(source_).Devices();
  // Quality and channels start at their defaults in every case, so that OK never stores an
  // empty choice of them.
  SetCurSel(IDC_CHANNELS, 0);
  SetCurSel(IDC_SOUND_QUALITY, 1);
  if (devices_.empty()) {
    SetCurSel(IDC_SOUND_CARD, AddString(IDC_SOUND_CARD, "No sound device available"));
    // Ticked and greyed, so the user cannot turn sounds on without a device. The stored values are
    // not read on this path, and OK will store sounds as disabled.
    SetCheck(IDC_DISABLE_SOUNDS, true);
    EnableWindow(IDC_DISABLE_SOUNDS, false);
    ApplyDisableSounds();
    return;
  }
  for (const platform::AudioDeviceEntry& device : devices_) AddString(IDC_SOUND_CARD, device.description);
  SetCurSel(IDC_SOUND_CARD, 0);

  RegistryKey key;
  if (key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) {
    uint32_t value = 0;
    if (ReadSetting(key, SettingId::DisabledSounds, value)) {
      if (value != 0) SetCheck(IDC_DISABLE_SOUNDS, true);
      ApplyDisableSounds();
    }
    if (ReadSetting(key, SettingId::ReverseStereo, value)) {
      if (value != 0) SetCheck(IDC_REVERSE_STEREO, true);
      ApplyDisableSounds();
    }
    // Found by identity, since places shift as devices come and go. If the stored device is gone,
    // the first entry selected above stays.
    if (ReadSetting(key, SettingId::SoundDevice, value)) {
      for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].identity == value) SetCurSel(IDC_SOUND_CARD, static_cast<int>(i));
      }
    }
    if (ReadSetting(key, SettingId::NumberOfChannels, value)) SelectString(IDC_CHANNELS, std::to_string(value));
    if (ReadSetting(key, SettingId::SoundQuality, value) && value < static_cast<uint32_t>(GetCount(IDC_SOUND_QUALITY))) {
      SetCurSel(IDC_SOUND_QUALITY, static_cast<int>(value));
    }
  }
  // Comes last, because it opens the device and needs the final choice of both device and quality.
  ShowCapabilities();
}

void CSoundsPage::OnCommand(int id, Notify what) {
  if (id == IDC_DISABLE_SOUNDS && what == Notify::kClicked) ApplyDisableSounds();
  // The quality is the rate the device is opened at: its change opens the device anew too.
  if ((id == IDC_SOUND_CARD || id == IDC_SOUND_QUALITY) && what == Notify::kSelectionChanged) ShowCapabilities();
}

// Stores this page's values under the same key as the graphics page. If the key does not open,
// nothing is stored and the page keeps no record of that.
void CSoundsPage::OnOK() {
  RegistryKey key;
  if (!key.Open(HKEY_CURRENT_USER, kSettingsKeyPath)) return;
  WriteSetting(key, SettingId::DisabledSounds, GetCheck(IDC_DISABLE_SOUNDS) ? 1u : 0u);
  WriteSetting(key, SettingId::ReverseStereo, GetCheck(IDC_REVERSE_STEREO) ? 1u : 0u);
  // With no device found, the stored one is left alone, so it is selected again once it is back.
  if (!devices_.empty()) {
    const int sel = GetCurSel(IDC_SOUND_CARD);
    // Falls back to the first device when the selection is not a place in `devices_`.
    const size_t at = sel >= 0 && static_cast<size_t>(sel) < devices_.size() ? static_cast<size_t>(sel) : 0;
    WriteSetting(key, SettingId::SoundDevice, devices_[at].identity);
  }
  const std::string channels = GetLBText(IDC_CHANNELS, GetCurSel(IDC_CHANNELS));
  // The entry's text is turned into the number to store: "12" is stored as 12, and OnInitDialog
  // turns it back into text to find the entry.
  WriteSetting(key, SettingId::NumberOfChannels, static_cast<uint32_t>(platform::StrToIntC(channels.c_str(), nullptr)));
  WriteSetting(key, SettingId::SoundQuality, Position(GetCurSel(IDC_SOUND_QUALITY)));
}

// ---------------------------------------------------------------- the sheet

CSetupSheet::CSetupSheet(const CrDriverList& drivers, SoundDeviceList::Source soundDevices,
                         SoundDeviceProbe soundProbe)
    : PropertySheet("Setup"), sounds_(std::move(soundDevices), std::move(soundProbe)), graphics_(drivers) {
  // The graphics page must stay first: SetupSheetDialog reads the chosen display, renderer and
  // resolution from page 0. The sheet is given pointers to its own members, so the pages live as
  // long as it does.
  AddPage(&graphics_);
  AddPage(&sounds_);
}

// ---------------------------------------------------------------- what start-up shows

namespace {

// The setup sheet start-up uses unless another is installed. It shows the sheet where there is a
// view for it and otherwise accepts the defaults and stored choices by itself, remembering between
// calls whether that gave a device.
class SetupSheetDialog final : public SetupSheet {
 public:
  int DoModal() override;
  bool AsksUser() const override { return asksUser_; }

 private:
  bool asksUser_ = true;
  // Set when the sheet was accepted without a user and the renderer had no device afterwards; it
  // makes the next call without a display give up.
  bool refused_ = false;
};

// The sheet is built anew for each call, so choices carry over from one call to the next only
// through the Settings values.
int SetupSheetDialog::DoModal() {
  RenderServices& renderer = Renderer();
  CSetupSheet sheet(renderer.crGetDriverList());
  if (platform::dialog::SheetView* view = platform::dialog::SheetViewForThisMachine()) {
    asksUser_ = true;
    return sheet.DoModal(*view);
  }
  // Nobody can answer without a display: the sheet is accepted as it opens, as though OK were
  // pressed at once. When that device was refused, nothing else could be chosen.
  asksUser_ = false;
  // Opening the sheet again would accept the same choices once more. Returning cancel here keeps a
  // caller that repeats the sheet until there is a device from going round without end.
  if (refused_) {
    LogGeneral("Setup: the default display settings were refused; nothing else to choose\n");
    return kDialogCancel;
  }
  std::string chosen;
  // Two steps run on the opened sheet: the first notes the selected texts for the log, the second
  // presses OK. The notes are taken first so that they show what is about to be accepted. `chosen`
  // is captured by reference and outlives the DoModal call that fills it.
  platform::dialog::ScriptedSheetDriver accept(
      {platform::dialog::ScriptedSheetDriver::Inspect([&chosen](platform::dialog::PropertySheet& s) {
         platform::dialog::PropertyPage& page = s.Page(0);
         for (int list : {IDC_DD_DEVICE, IDC_D3D_DEVICE, IDC_MODE}) {
           // An empty text is written as "none", so `chosen` is empty only before the first entry,
           // and this test places the commas rightly. With three empty lists the log reads "none,
           // none, none".
           if (!chosen.empty()) chosen += ", ";
           const std::string text = page.GetLBText(list, page.GetCurSel(list));
           chosen += text.empty() ? "none" : text;
         }
       }),
       platform::dialog::ScriptedSheetDriver::Ok()});
  const int result = sheet.DoModal(accept);
  if (sheet.Graphics().Stored()) {
    LogGeneral("Setup: no display to show the setup sheet on; its choices were taken as though OK were pressed and "
               "stored (%s)\n",
               chosen.c_str());
  } else {
    LogGeneral("Setup: no display to show the setup sheet on; its choices were taken as though OK were pressed (%s) "
               "but not stored: the settings file cannot be written\n",
               chosen.c_str());
  }
  // Asked only after DoModal, because the graphics page's OnOK is what makes the device.
  refused_ = !renderer.HasDevice();
  return result;
}

// The dialog is built at the first call and lives on, which lets its refusal last from one DoModal
// to the next.
SetupSheetDialog& Dialog() {
  static SetupSheetDialog dialog;
  return dialog;
}

using SetupSheetSeam = ServiceSeam<SetupSheet, &Dialog>;

}  // namespace

SetupSheet& ActiveSetupSheet() { return SetupSheetSeam::Get(); }

void InstallSetupSheet(SetupSheet* sheet) {
  SetupSheetSeam::Install(sheet);
  // Going back to the program's own sheet also resets it: a refusal remembered from earlier is
  // forgotten, and AsksUser() is true again until the next DoModal.
  if (sheet == nullptr) Dialog() = SetupSheetDialog();
}

}  // namespace kvz
