// Recording services and a fixture for the application's tests: every later subsystem the
// application reaches through a seam is replaced by a double that records its calls in one
// list, in a fresh game folder with its own settings folder; the definitions are read from that
// folder by the template code itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_device.h"
#include "app/app_flags.h"
#include "app/crash_services.h"
#include "app/game_app.h"
#include "app/registry_key.h"
#include "app/setup_sheet.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/menu_writer.h"
#include "entities/template_loading.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "net/net_context.h"
#include "platform/gfx/backend.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "render/render_device.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "ui/hud_texts.h"
#include "ui/main_menu.h"
#include "ui/screens/game_renderer.h"
#include "ui/ui_services.h"
#include "ui/widget.h"
#include "ui/window_manager.h"

namespace kvz::test {

inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
inline void Record(std::string call) { Calls().push_back(std::move(call)); }
inline size_t CountCalls(const std::string& prefix) {
  size_t n = 0;
  for (const std::string& call : Calls()) n += call.rfind(prefix, 0) == 0;
  return n;
}
// The position of the first call that begins with the prefix, or -1.
inline int FindCall(const std::string& prefix) {
  for (size_t i = 0; i < Calls().size(); ++i) {
    if (Calls()[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

// A renderer whose device is a flag: made unless refused, at the requested mode.
class RecordingRenderer : public RenderDevice, public GameScreens {
 public:
  bool refuseDevice = false;
  int graphInitResult = 0;
  CrDriverList drivers = StandardDriverList();
  bool device = false;
  int width = 0;
  int height = 0;
  bool windowed = true;

  int crInit(platform::Window* window, int force) override {
    Record("crInit " + std::to_string(force) + (window ? " window" : ""));
    return 0;
  }
  const CrDriverList& crGetDriverList() override { return drivers; }
  void crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* dev) override {
    Record("crSelectDevice " + (driver ? driver->name : std::string("-")) + " " + (dev ? dev->name : std::string("-")));
    selected_ = dev;
  }
  const CrDeviceInfo* SelectedDevice() override { return selected_; }
  int crCreateDevice(int w, int h, int bpp, int z, int stencil, int refresh, bool win) override {
    Record("crCreateDevice " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(bpp) + " " +
           std::to_string(z) + " " + std::to_string(stencil) + " " + std::to_string(refresh) + " " +
           std::to_string(win ? 1 : 0));
    if (refuseDevice) return -4;
    device = true;
    width = w;
    height = h;
    windowed = win;
    return 0;
  }
  bool HasDevice() override { return device; }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  bool crIsWindowed() override { return windowed; }
  void crShutdown() override {
    Record("crShutdown");
    device = false;
  }
  int crTReleaseGroup(int32_t group) override {
    Record("crTReleaseGroup " + std::to_string(group));
    return 0;
  }
  void FontInit() override { Record("FontInit"); }
  int FontLoad(int slot, const char* folder, const char* name, int pages, int size) override {
    Record("FontLoad " + std::to_string(slot) + " " + folder + " " + name + " " + std::to_string(pages) + " " +
           std::to_string(size));
    return 0;
  }
  void FontSelect(int slot) override { Record("FontSelect " + std::to_string(slot)); }
  void FontPreloadGlyphs(int first, int count) override {
    Record("FontPreloadGlyphs " + std::to_string(first) + " " + std::to_string(count));
  }
  void FontShutdown() override { Record("FontShutdown"); }
  void StartLogoSequence() override { Record("StartLogoSequence"); }
  void DrawPrecacheScreen(float f) override { Record("DrawPrecacheScreen " + std::to_string(f)); }
  int GraphInit() override {
    Record("GraphInit");
    return graphInitResult;
  }
  void DrawMainMenuFrame() override { Record("DrawMainMenuFrame"); }

 private:
  const CrDeviceInfo* selected_ = nullptr;
};

class RecordingSound : public NullSound {
 public:
  int initResult = 0;
  SoundDeviceParams params;
  WaveFormat format;
  uint32_t device = 0;
  uint32_t disabled = 0;

  int Init(platform::Window*, uint32_t dev, const SoundDeviceParams& p, uint32_t off) override {
    Record("SoundInit");
    params = p;
    if (p.format) format = *p.format;
    device = dev;
    disabled = off;
    return initResult;
  }
  void SetReverseStereo(uint32_t reverse) override { Record("SetReverseStereo " + std::to_string(reverse)); }
  int SetEffectChannelCount(int count) override {
    Record("SetEffectChannelCount " + std::to_string(count));
    return 0;
  }
  void SetChannelCounts(int env, int unit) override {
    Record("SetChannelCounts " + std::to_string(env) + " " + std::to_string(unit));
  }
  void SetMusicVolume(int volume) override { Record("SetMusicVolume " + std::to_string(volume)); }
  void ScanMusicFiles() override { Record("ScanMusicFiles"); }
  void PlayMusic(const char* name, float fade, bool loop) override {
    Record(std::string("PlayMusic ") + name + " " + std::to_string(fade) + (loop ? " loop" : ""));
  }
  void VideoInit() override { Record("VideoInit"); }
  void VideoShutdown() override { Record("VideoShutdown"); }
};

class RecordingUi : public test::NullUi {
 public:
  void ShowMainMenu() override { Record("ShowMainMenu"); }
  void WindowManagerTick(float) override {}
  void CloseAllWindows() override { Record("CloseAllWindows"); }
  void ShowPointer(bool show) override { Record(show ? "ShowPointer 1" : "ShowPointer 0"); }
  bool IsGameMapWindowShown() override { return false; }
  void ToggleGameMapWindow() override {}
  void ClosePathActionMenu() override {}
  void HideHudWindows() override {}
};

// A window whose end is recorded: the application's exit closes every window.
class RecordedWindow : public Widget {
 public:
  RecordedWindow() : Widget({0, 0, 10, 10}) {}
  ~RecordedWindow() override { Record("window closed"); }
};

class RecordingCrash : public CrashServices {
 public:
  void ImageInit() override { Record("ImageInit"); }
  void InstallCrashFilter() override { Record("InstallCrashFilter"); }
  void ImageCleanup() override { Record("ImageCleanup"); }
  void DeleteCrashFlag() override { Record("DeleteCrashFlag"); }
};

class RecordingNet : public GameNetServices {
 public:
  bool LoadParameterFile(const char* path) override {
    Record(std::string("LoadParameterFile ") + path);
    return GameNetServices::LoadParameterFile(path);
  }
  bool ParseAddress(const char* text) override {
    Record(std::string("ParseAddress ") + text);
    return GameNetServices::ParseAddress(text);
  }
  void GameServerUpdate() override {}
};

class RecordingMissions : public test::NullMissions {
 public:
  int scenarioSteps = 0;
  void RunScenario() override {
    ++scenarioSteps;
    Record("RunScenario");
  }
  bool ScenarioRunning() override { return false; }
  void UnloadMission() override {}
  int SaveGame(const char*, int) override { return 0; }
  void StripCarryOverSave(const char*) override {}
  void BriefingStop() override {}
  void CameraFxStopEffect() override {}
};

// A sheet that asks the user: it accepts (or cancels) and makes the device as the renderer
// allows.
class ScriptedSheet : public SetupSheet {
 public:
  std::vector<int> results;  // per showing; kDialogOk after the list runs out
  std::vector<bool> refuse;  // per showing: the renderer refuses the device
  RecordingRenderer* renderer = nullptr;
  int shown = 0;

  int DoModal() override {
    const size_t i = static_cast<size_t>(shown++);
    Record("SetupSheet");
    const int result = i < results.size() ? results[i] : kDialogOk;
    if (result != kDialogOk) return result;
    renderer->refuseDevice = i < refuse.size() && refuse[i];
    renderer->crSelectDevice(&renderer->drivers[0], &renderer->drivers[0].devices[0]);
    renderer->crCreateDevice(800, 600, 16, 16, 0, 0, true);
    return result;
  }
  bool AsksUser() const override { return true; }
};

// What the version probe reports in a test.
inline uint32_t& ProbeVersion() {
  static uint32_t version = 0x700;
  return version;
}
inline bool& ShiftHeld() {
  static bool held = false;
  return held;
}
// The application's device steps in a test: the fake probe and SHIFT, the GL driver loaded
// and kept (recorded), the tick (the game tick unless a test gives another) and the music's
// decoder (ready unless a test gives another); the browser, the process end and the pump are
// the program's.
class TestDevice final : public AppDevice {
 public:
  void OpenUrl(const std::string& url) override { ProgramAppDevice().OpenUrl(url); }
  void ExitProcess(int code) override { ProgramAppDevice().ExitProcess(code); }
  int PumpAndTick() override { return ProgramAppDevice().PumpAndTick(); }
  void DetectVersion(uint32_t& version, uint32_t& platformId) override {
    version = ProbeVersion();
    platformId = 2;
    Record("DetectDirectXVersion");
  }
  bool ShiftHeld() override { return test::ShiftHeld(); }
  void Tick() override { tick(); }
  // Recorded, and the driver loaded and kept as the game's own step keeps it: every window
  // these tests open would otherwise load Mesa's driver anew and lose a block of its start at
  // each unload (the sanitizer build's leak check then fails the program).
  void LoadGraphicsDriver() override {
    Record("LoadGraphicsDriver");
    platform::gfx::WaitForGlDriver();
  }
  bool MusicDecoderReady() override { return musicDecoderReady(); }

  std::function<void()> tick = GameTick;
  std::function<bool()> musicDecoderReady = [] { return true; };
};

// A fresh game folder, settings folder and program state, with every service recorded.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Release(); }

  // Everything back to a first start in new folders (also between the cases of one test).
  void Fresh() {
    Release();
    config_ = std::make_unique<ScopedSettingsFolder>();
    game_ = std::make_unique<TempDir>();
    // A game folder: it holds a data folder (without one the program refuses to start there)
    // with the menu file, which a start without the archive cannot do without.
    platform::CreateDirectory(game_->Path("data"));
    game_->Write("data/game/def", MainMenuFile());
    cd_ = std::make_unique<ScopedChdir>(game_->path());
    ResetAll();
    ProbeVersion() = 0x700;
    ShiftHeld() = false;
    renderer_.refuseDevice = false;
    renderer_.graphInitResult = 0;
    renderer_.drivers = StandardDriverList();
    renderer_.device = false;
    renderer_.width = 0;
    renderer_.height = 0;
    renderer_.deviceLost = false;
    renderer_.bumpMappingEnabled = false;
    renderer_.crTextureDepth = 16;
    sound_.initResult = 0;
    missions_.scenarioSteps = 0;
    net_ = RecordingNet();
    InstallRenderer(&renderer_);
    InstallScreenService(&renderer_);
    InstallSound(&sound_);
    InstallUi(&ui_);
    InstallCrash(&crash_);
    InstallNet(&net_);
    InstallMissions(&missions_);
    device_ = TestDevice();
    InstallApplication(&device_);
    Calls().clear();
  }

  void Release() {
    LogManager().CloseAll();
    app_.reset();
    // Whatever a start-up read of the definitions goes, while the recording services still
    // take its calls.
    FreeAllTemplates();
    InstallRenderer(nullptr);
    InstallScreenService(nullptr);
    InstallSound(nullptr);
    InstallUi(nullptr);
    InstallCrash(nullptr);
    InstallNet(nullptr);
    InstallMissions(nullptr);
    InstallApplication(nullptr);
    ResetAll();
    cd_.reset();
    config_.reset();
  }

  TempDir& Game() { return *game_; }

  // A menu file whose main page the start-up shows: without one the program would go straight
  // into its exit slide show.
  static std::string MainMenuFile() {
    datakit::MenuEntry main("menu", "main_menu");
    main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
    return datakit::MenuFileText({main});
  }

  static void ResetAll() {
    LogManager().CloseAll();
    platform::Pump().Reset();
    FileSystem().UnmountAll();
    // The main menu and every window of the interface.
    ResetMainMenu();
    ResetWindowManager();
    ResetTexts();
    LoadHudTextIds();  // no text: every HUD text index back to none
    GetGameServer().OwnContext().playerName = nullptr;
    ResetGameConstants();
    ResetGameState();
    ResetFrameState();
    ResetGameTick();
    ResetAppFlags();
    ResetDisplayOptions();
    NetworkGameFlag() = 0;
    LobbyStartFlag() = 0;
    FreshStartFlag() = 0;
    InstallSetupSheet(nullptr);
  }

  // A new application, which runs the device steps of Device().
  CGameApp& App() {
    if (!app_) app_ = std::make_unique<CGameApp>();
    return *app_;
  }
  // The device steps the application runs (installed for every case).
  TestDevice& Device() { return device_; }

  // Stores a complete display configuration of the standard driver list.
  void StoreDisplaySettings(const char* mode = "800x600", uint32_t windowed = 1) {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
    WriteSetting(key, SettingId::RunWindowed, windowed);
    WriteSetting(key, SettingId::DirectDrawDevice, "Display 1 (primary display)");
    WriteSetting(key, SettingId::Direct3DDevice, "OpenGL 3.3 core");
    WriteSetting(key, SettingId::GraphicsMode, mode);
    WriteSetting(key, SettingId::ZBuffer, 2u);  // (16, 0): reported first, so last in the renderer's list
    WriteSetting(key, SettingId::RenderDepth, 1u);
    WriteSetting(key, SettingId::Refresh, 0u);
  }
  void StoreNumber(SettingId id, uint32_t value) {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
    ASSERT_TRUE(WriteSetting(key, id, value));
  }
  bool ReadNumber(SettingId id, uint32_t& value) {
    RegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKeyPath);
    return ReadSetting(key, id, value);
  }
  bool ReadText(SettingId id, std::string& value) {
    RegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKeyPath);
    return ReadSetting(key, id, value);
  }

  // The non-empty lines of a log between its "[Open]" and "[Close]" lines.
  std::vector<std::string> LogLines(const std::string& name) {
    LogManager().CloseAll();
    std::string text = game_->Exists("logs/" + name) ? game_->Read("logs/" + name) : std::string();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::vector<std::string> body;
    bool open = false;
    for (const std::string& line : lines) {
      if (line.rfind("[Open]", 0) == 0) {
        open = true;
        continue;
      }
      if (line.rfind("[Close]", 0) == 0) break;
      if (open && !line.empty()) body.push_back(line);
    }
    return body;
  }

  std::unique_ptr<ScopedSettingsFolder> config_;
  std::unique_ptr<TempDir> game_;
  std::unique_ptr<ScopedChdir> cd_;
  std::unique_ptr<CGameApp> app_;
  TestDevice device_;
  RecordingRenderer renderer_;
  RecordingSound sound_;
  RecordingUi ui_;
  RecordingCrash crash_;
  RecordingNet net_;
  RecordingMissions missions_;
};

}  // namespace kvz::test
