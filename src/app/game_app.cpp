// The application's start-up, main loop, nested pump and exit; see game_app.h.
#include "app/game_app.h"

#include <spawn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/app_device.h"
#include "app/app_flags.h"
#include "app/command_line.h"
#include "app/crash_services.h"
#include "app/directx_probe.h"
#include "app/display_config.h"
#include "app/registry_key.h"
#include "app/script_targets.h"
#include "app/setup_sheet.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "economy/tubes_net.h"
#include "entities/bullet.h"
#include "entities/entity_pass.h"
#include "entities/mesh_entity.h"
#include "entities/template_loading.h"
#include "game/camera.h"
#include "game/folder_files.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/group_orders.h"
#include "game/mission_frame.h"
#include "game/node_effects.h"
#include "game/player_tick.h"
#include "game/user_paths.h"
#include "game/weather.h"
#include "mission/camera_fx.h"
#include "mission/mission_def_file.h"
#include "mission/mission_events.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "mission/scenario_script.h"
#include "mission/state_report.h"
#include "net/game_server.h"
#include "net/game_server_tubes.h"
#include "net/game_net_services.h"
#include "platform/audio/ffmpeg_library.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "platform/window/display.h"
#include "platform/window/message_box.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "sound/sound_services.h"
#include "ui/game_input.h"
#include "ui/hud_setup.h"
#include "ui/hud_texts.h"
#include "ui/main_menu.h"
#include "ui/screens/screen_services.h"
#include "ui/window_manager.h"
#include "units/unit_base.h"

extern char** environ;

namespace kvz {
namespace {

constexpr const char* kFatalErrorCaption = "Fatal Error";
constexpr const char* kGameArchive = "data\\system.fs";
constexpr float kDefaultMusicVolume = 70.0f;
// What a start writes of the heap up to the first menu frame (at most 31.3 MB in blocks), with a
// margin (PrepareHeap): a page readied that no one uses costs its touching all the same.
constexpr std::size_t kStartHeapBytes = std::size_t{34} << 20;

// The program's device of the game tick: the browser, the process end and the pump of long
// operations, the current application's or the tick alone.
class ProgramDevice : public AppDevice {
 public:
  void OpenUrl(const std::string& url) override {
    // An address starting with '-' would be read as an option of the opener.
    if (url.empty() || url.front() == '-') return;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  }
  void ExitProcess(int code) override { std::exit(code); }
  int PumpAndTick() override {
    if (CGameApp* app = CGameApp::Current()) return app->PumpAndTick();
    GameTick();
    return 1;
  }
  void DetectVersion(uint32_t& version, uint32_t& platformId) override { DetectDirectXVersion(version, platformId); }
  bool ShiftHeld() override { return platform::ShiftKeyDown(); }
  void Tick() override { GameTick(); }
  void LoadGraphicsDriver() override { platform::gfx::StartLoadingGlDriver(); }
  bool MusicDecoderReady() override {
    platform::StartLoadingFfmpeg();
    return platform::FfmpegLoadEnded();
  }
};

// A line for the person who started the program from a terminal, for what start-up cannot put
// into the logs (or what the logs cannot hold).
void TellConsole(const std::string& line) {
  std::fprintf(stderr, "kvz: %s\n", line.c_str());
  std::fflush(stderr);
}

// The start-up mount of the archive, remembered until the logs are open.
struct ArchiveMount {
  bool present = false;  // the file was there
  int result = 0;
  std::vector<ArchiveLeftOut> leftOut;
  std::vector<std::pair<std::string, uint32_t>> repeated;
};

ArchiveMount MountGameArchive() {
  ArchiveMount mount;
  mount.present = platform::FileExists(kGameArchive);
  mount.result = FileSystem().Mount(kGameArchive, 0, &mount.leftOut, &mount.repeated);
  return mount;
}

// Why the archive did not mount, in words.
const char* ArchiveProblem(const ArchiveMount& mount) {
  return !mount.present                                          ? "is missing"
         : mount.result == PackedFileSystem::kMountBadVersion ? "is refused: not an archive of version 4096"
                                                               : "is refused: it cannot be read or is damaged";
}

// The loose files the start cannot do without when the archive did not mount: without the menu
// file the game has nothing to show but its exit pictures. The first one missing, or "".
std::string MissingStartFile() {
  static constexpr const char* kStartFiles[] = {"data\\game\\def"};
  for (const char* file : kStartFiles) {
    if (FileSystem().Exists(file) == 0) return file;
  }
  return std::string();
}

void ReportArchiveMount(const ArchiveMount& mount) {
  if (mount.result == PackedFileSystem::kMountOk) {
    LogGeneral("File system: %s mounted\n", kGameArchive);
    for (const ArchiveLeftOut& r : mount.leftOut) {
      LogGeneral("File system: record %u (\"%s\") of %s names folder %d, which the archive lacks; left out\n",
                 r.record, r.name.c_str(), kGameArchive, static_cast<int>(r.directoryIndex));
    }
    for (const auto& [path, count] : mount.repeated) {
      LogGeneral("File system: %s holds %s %u times; only the last copy is read\n", kGameArchive, path.c_str(), count);
    }
    return;
  }
  const char* why = ArchiveProblem(mount);
  LogGeneral("File system: %s %s (mount result %d); game files are read from the folders only\n", kGameArchive, why,
             mount.result);
  TellConsole(std::string(kGameArchive) + " in " + platform::WorkingDirectory() + " " + why +
              "; game files are read from the folders only");
}

// Says which of the seven standard logs could not be opened.
void ReportUnwritableLogs() {
  static const char* const kNames[] = {"fatal.log", "log.log",  "eai.log", "tai.log",
                                       "net.log",   "text.log", "heap.log"};
  std::string missing;
  for (int slot = kLogFatal; slot <= kLogHeap; ++slot) {
    if (LogManager().IsOpen(slot)) continue;
    if (!missing.empty()) missing += ", ";
    missing += kNames[slot];
  }
  if (!missing.empty()) {
    const std::string why = CLogManager::FolderFault();
    TellConsole("cannot write " + missing + " in the folder " + platform::WorkingDirectory() + "/logs" +
                (why.empty() ? std::string() : " (" + why + ")") + "; the game runs without them");
  }
}

void CreateSaveFolders() {
  static constexpr const char* kFolders[] = {"save", "save\\quicksave", "save\\autosave1", "save\\work",
                                             "save\\config"};
  for (const char* folder : kFolders) platform::CreateDirectory(folder);
  for (int slot = 1; slot <= 10; ++slot) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "save\\save%04d", slot);
    platform::CreateDirectory(folder);
  }
}

// The input script's dump: the state report into a file of the host, whole or not at all (a
// reader polling for it never sees half of it).
void WriteStateReportFile(const std::string& path) {
  const platform::NoteFolderWriteOnExit noted;
  const std::string temporary = path + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  bool written = out != nullptr;
  if (out != nullptr) {
    WriteStateReport(out);
    written = std::fflush(out) == 0 && std::ferror(out) == 0;
    written = std::fclose(out) == 0 && written;
  }
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    LogGeneral("script: cannot write the state report to %s\n", path.c_str());
  }
}

}  // namespace

AppDevice& ProgramAppDevice() { return ProgramImplementation<ProgramDevice>(); }

// ---------------------------------------------------------------- small rules

uint32_t SoundSampleRate(uint32_t soundQuality) { return soundQuality == 2 ? 44100 : 22050; }

SoundChannelSplit SplitSoundChannels(uint32_t numberOfChannels) {
  if (numberOfChannels == 8) return {3, 3, 2};
  if (numberOfChannels == 12) return {4, 4, 4};
  return {6, 5, 5};
}

int ReadMusicVolume() {
  float volume = kDefaultMusicVolume;
  std::string text;
  if (platform::ReadWholeFile("save\\config\\music_volume", text)) {
    const char* end = nullptr;
    double value = platform::StrToDoubleC(text.c_str(), &end);
    if (end != text.c_str()) volume = static_cast<float>(value);
  }
  // Truncated toward zero; a number beyond the integer range stops at its end.
  return TruncToInt(volume);
}

bool HasGameData() { return platform::FileExists(kGameArchive) || platform::DirectoryExists("data"); }

std::string NoGameDataMessage(const std::string& folder) {
  return "No game data in " + folder +
         "\n\nThe game reads its data from the folder it is started in, and this folder holds neither "
         "data\\system.fs nor a data folder.\nStart the game in its game folder, or with the option -SetDir to "
         "use the folder the program lies in.";
}

std::string GameAlreadyRunsMessage(const std::string& folder) {
  return "The game already runs in " + folder +
         "\n\nOnly one game runs in a game folder at a time: a second one would write over the first "
         "one's logs and saves.\nSwitch to the game that runs, or end it before starting it again.";
}

std::string UnusableDataMessage(const std::string& folder, const std::string& archiveProblem,
                                const std::string& missingFile) {
  return "The game cannot start in " + folder + "\n\n" + kGameArchive + " " + archiveProblem + ", and " +
         missingFile + ", which the game needs to start, is not in the folder either.\nPut the game's " +
         kGameArchive + " back in its place, or start the game in an intact game folder.";
}

std::string DisplayVersionMessage(uint32_t version) {
  char installed[64];
  if (version == 0) {
    std::snprintf(installed, sizeof installed, "(You haven't installed DirectX)");
  } else {
    std::snprintf(installed, sizeof installed, "(you have DirectX %d.%d)", static_cast<int>((version >> 8) & 0xFF),
                  static_cast<int>(version & 0xFF));
  }
  return std::string("This application requires at least DirectX 7.0\n") + installed;
}

void LoadFonts() {
  LogGeneral("Loading fonts.\n");
  RenderServices& renderer = Renderer();
  const int width = renderer.ScreenWidth();
  const char* normal = width < 800 ? "normal" : width <= 1024 ? "normal1" : "normal2";
  const char* bold = width < 800 ? "normal_b" : width <= 1024 ? "normal1_b" : "normal2_b";
  const struct {
    int slot;
    const char* name;
  } fonts[] = {{0, "menufont"}, {3, normal}, {4, bold}, {2, "gfx"}, {1, "normal"}};
  for (const auto& font : fonts) {
    renderer.FontLoad(font.slot, "data\\layout\\fonts", font.name, 5, 256);
    renderer.FontSelect(font.slot);
    renderer.FontPreloadGlyphs(32, 224);
  }
}

void ConnectSubsystems() {
  ConnectHudViews();
  InstallObjectFiles();
  InstallGameServerTubes();
}

// ---------------------------------------------------------------- the application

CGameApp::CGameApp() {
  CurrentSlot() = this;
  CurrentWindowSlot() = &window_;
}

CGameApp::~CGameApp() {
  if (CurrentSlot() == this) {
    CurrentSlot() = nullptr;
    CurrentWindowSlot() = nullptr;
  }
  if (platform::Pump().MainWindow() == &window_) platform::Pump().SetMainWindow(nullptr);
}


bool CGameApp::InitInstance(const std::vector<std::string>& arguments) {
  // The working folder stays the one the program was started in: it holds the game's data (the
  // program itself is installed elsewhere). The option SetDir moves to the program's folder.
  startFailed_ = false;
  CGameCommandLineInfo commandLine;
  ParseCommandLine(commandLine, arguments);
  // A folder without the game's data is no game folder: say so before anything (logs, save
  // folders) is written into it.
  if (!HasGameData()) {
    platform::ShowMessage(NoGameDataMessage(platform::WorkingDirectory()), kFatalErrorCaption,
                          platform::MessageKind::kError);
    startFailed_ = true;
    return false;
  }
  // One game per folder: a second one would open the same logs anew (emptying what the first
  // one wrote) and share its save folders, so it says so and ends before it writes anything.
  if (folderLock_.Take(platform::WorkingDirectory()) == platform::FolderLock::Result::kHeldElsewhere) {
    platform::ShowMessage(GameAlreadyRunsMessage(platform::WorkingDirectory()), kFatalErrorCaption,
                          platform::MessageKind::kError);
    startFailed_ = true;
    return false;
  }
  // The window's OpenGL context will load the GL driver, the largest single step of a start:
  // its libraries load on a thread of their own meanwhile, beside the archive, the game
  // constants and the logs. The heap the start fills (about 33 MB up to the first menu frame,
  // the driver's share included) is mapped in beside them too, once the driver's loading has
  // begun: readying the heap took 5-25 ms of the main thread, which the driver, whose end the
  // window waits for, no longer waits for. A graphics back end installed already (tests) needs
  // neither.
  AppDevice& device = Application();
  if (!platform::gfx::CurrentBackend()) {
    device.LoadGraphicsDriver();
    platform::PrepareHeap(kStartHeapBytes);
  }
  if (device.ShiftHeld()) commandLine.setupFlag = true;
  // The start reads thousands of game files, most of them from the archive, each looked for
  // among the loose files first; nothing but the program changes the data folder meanwhile, so
  // its folders are listed once instead of asked about for every file.
  const platform::TrustedFolder data("data");

  Crash().ImageInit();

  LogGeneral("Initializing file system\n");
  const ArchiveMount archive = MountGameArchive();
  // Without the archive the game reads its folders only; a start that finds there not even the
  // files it needs would show nothing but the exit pictures, so it names both and ends.
  if (archive.result != PackedFileSystem::kMountOk) {
    const std::string missing = MissingStartFile();
    if (!missing.empty()) {
      platform::ShowMessage(UnusableDataMessage(platform::WorkingDirectory(), ArchiveProblem(archive), missing),
                            kFatalErrorCaption, platform::MessageKind::kError);
      startFailed_ = true;
      return false;
    }
  }
  LoadGameConstants();
  // The cursor choice is written only into an existing folder: on a first start the save
  // folders are made later, so the file appears at the next start.
  if (!FileSystem().Exists("save\\config\\cursor_set") && platform::DirectoryExists("save\\config")) {
    platform::WriteFileAtomic("save\\config\\cursor_set", "Default");
  }

  LogManager().OpenGameLogs();
  ReportUnwritableLogs();
  SetHeapLogOptions(MemGuard_LogEnable != 0 ? 1u << 30 : 0u);
  LogGeneral("Starting application\n");
  WriteProgramVersion();
  LogGeneral("\n----------------\nProgram version: %s\n----------------\n", "build 131");
  ReportArchiveMount(archive);

  LogGeneral("Setting exception filter\n");
  Crash().InstallCrashFilter();

  GetFrameState().applicationActive = false;
  // The real clock counts from the program's start, so its seconds keep their precision in a
  // float however long the machine has been up.
  StartRealClock(0.0f);

  COutputWindow::RegisterClass();
  if (!window_.Create(COutputWindow::StartupDesc())) {
    LogGeneral("Cannot create the main window\n");
    return false;
  }
  window_.SetHost(this);
  window_.SetInputHandler(&GameInputHandler());
  Renderer().crInit(&window_, 0);
  // The version probe answers from the device the window has just been given: probing before
  // the window existed made a whole graphics context only to throw it away, the slowest step of
  // a start. What it refuses, and how, is as before.
  LogGeneral("Detecting DirectX version\n");
  uint32_t version = 0;
  uint32_t platformId = 0;
  device.DetectVersion(version, platformId);
  if (version < kRequiredDisplayVersion) {
    window_.Destroy();
    platform::ShowMessage(DisplayVersionMessage(version), kFatalErrorCaption, platform::MessageKind::kError);
    return false;
  }
  LogGeneral("Starting to check drivers and modes.\n");
  LogGeneral("Drivers and modes successfully checked.\n");
  platform::Pump().SetMainWindow(&window_);

  bool configurationComplete = true;
  if (!commandLine.setupFlag) configurationComplete = ConfigureDisplayFromSettings();
  if (commandLine.setupFlag || !Renderer().HasDevice()) {
    if (!RunSetupLoop(configurationComplete)) return false;
  }

  LogGeneral("D3D Init OK\n");
  Renderer().deviceLost = true;
  GetAppFlags().displayReady = true;
  window_.SetCapture();

  LogGeneral("Reading sound settings from registry\n");
  RegistryKey settings;
  settings.Open(HKEY_CURRENT_USER, kSettingsKeyPath);
  SoundSettings sound;
  ReadSoundSettings(settings, sound);
  // The game runs in English whatever "Language" (which the setup sheet stores) or the game
  // constants say: the texts below load in English.
  CurrentLanguageIndex = 0;

  LogGeneral("Initializing text database\n");
  LoadTextDatabase();

  WaveFormat format;
  format.formatTag = 1;
  format.channels = 2;
  format.samplesPerSec = SoundSampleRate(sound.SoundQuality);
  format.bitsPerSample = 16;
  format.blockAlign = 4;
  format.avgBytesPerSec = format.samplesPerSec * 4;
  SoundDeviceParams deviceParams;
  deviceParams.kind = 3;
  deviceParams.format = &format;
  deviceParams.channelCount = static_cast<int32_t>(sound.NumberOfChannels);
  LogGeneral("Initializing sound system\n");
  if (Sound().Init(&window_, sound.SoundDevice, deviceParams, sound.DisabledSounds) != 0) {
    platform::ShowMessage("Cannot attach sound device !!!!", "Error", platform::MessageKind::kError);
    return false;
  }
  Sound().SetReverseStereo(sound.ReverseStereo);
  const SoundChannelSplit channels = SplitSoundChannels(sound.NumberOfChannels);
  LogGeneral("Setting number of sound channels.\n");
  Sound().SetEffectChannelCount(channels.effects);
  Sound().SetChannelCounts(channels.environmentLoops, channels.unitLoops);

  Renderer().FontInit();
  LoadFonts();
  ScreenService().StartLogoSequence();
  ScreenService().DrawPrecacheScreen(0.0f);

  Sound().SetMusicVolume(ReadMusicVolume());
  LoadUnitVoiceLists();
  Sound().VideoInit();
  Sound().ScanMusicFiles();
  // The main menu's music starts right after the first frame (StartMenuMusic): it needs
  // FFmpeg's libraries, whose loading (a tree of libraries to map and link) took a sixth of the
  // start, and the first frame has no use for them. It fades in from silence either way.
  menuMusicPending_ = true;

  platform::ShowSystemCursor(false);

  ConnectSubsystems();
  // Prepare has no failure to stop on: a definition that cannot be read is logged and skipped.
  Prepare();
  LoadStepSoundSets();
  if (ScreenService().GraphInit() != 0) {
    kvz::FreeAllTemplates();
    window_.Destroy();
    platform::ShowMessage("Cannot load all graphics files", kFatalErrorCaption, platform::MessageKind::kError);
    return false;
  }
  LoadHudTextIds();

  LogGeneral("Creating save directories\n");
  CreateSaveFolders();

  ProgramNet().InstallPlayerConnectionHandler();

  if (LobbyStartFlag() != 0) {
    RegisterMenuCallbacks();
    GetGameState().appMode = AppMode::MainMenu;
    WriteSetting(settings, SettingId::LobbyConnectionFlag, 2u);
  } else {
    ShowMainMenu();
    FreshStartFlag() = 1;
    DeleteFolderFiles("save\\work");
  }
  if (const char* path = std::getenv(kInputScriptVariable); path && *path) {
    script_ = std::make_unique<InputScript>(window_.Id(), [] {
      GetFrameState().screenshotRequest = false;
      SaveScreenshot();
    }, WriteStateReportFile, ScriptGame());
    if (!script_->LoadFile(path)) script_.reset();
  }
  return true;
}

bool CGameApp::RunSetupLoop(bool configurationComplete) {
  window_.Show(false);
  bool anyDevice = false;
  for (const CrDriverInfo& driver : Renderer().crGetDriverList()) anyDevice = anyDevice || !driver.devices.empty();
  if (!anyDevice) {
    platform::ShowMessage(
        "No 3D acceleration available\n\nPlease check if you have installed correct drivers or if there\nare not "
        "any programs which forbid 3D acceleration\n(like e.g. NetMeeting, ....). If there is a such program "
        "please, close it.",
        kFatalErrorCaption, platform::MessageKind::kError);
    LogGeneral("No 3D acceleration available\n");
    return false;
  }
  for (;;) {
    SetupSheet& sheet = ActiveSetupSheet();
    if (sheet.DoModal() != kDialogOk) {
      window_.Destroy();
      return false;
    }
    if (Renderer().HasDevice()) {
      // A sheet the user chose in takes effect at the next start when the stored configuration
      // was complete (forced sheet, or a refused configuration); a first start goes on.
      return !(configurationComplete && sheet.AsksUser());
    }
    window_.Show(false);
    platform::ShowMessage(
        "Chosen settings are not accepted by 3D card\nPlease correct them or use default values\n\n(for windowed "
        "modes your desktop color depth, render depth and z-buffer size must be the same)",
        kFatalErrorCaption, platform::MessageKind::kError);
    LogGeneral("Selected bad mode, returning to dialog\n");
  }
}

int CGameApp::Run() {
  platform::EventPump& pump = platform::Pump();
  for (;;) {
    if (pump.HasPendingEvent()) {
      do {
        if (!pump.PumpOne()) return ExitInstance();
      } while (pump.HasPendingEvent());
      continue;
    }
    // A nested pump may have taken the quit message while a long operation ran.
    if (pump.QuitReceived()) return ExitInstance();
    if (script_) script_->BeforeTick();
    Application().Tick();
    if (script_) script_->AfterTick();
    if (menuMusicPending_) StartMenuMusic();
    if (GetFrameState().quit) {
      // Sent on every idle pass until the window is gone and the quit message arrives.
      if (platform::Window* main = pump.MainWindow()) main->SendMessage(platform::WindowMessage{platform::kWmClose, 0, 0, 0, 0});
    }
  }
}

void CGameApp::StartMenuMusic() {
  // Only over the menu it belongs to: a first tick that already left the main menu (a mission
  // started from the lobby or a script) has music of its own.
  if (GetGameState().appMode != AppMode::MainMenu || GetFrameState().quit) {
    menuMusicPending_ = false;
    return;
  }
  // Its decoder's libraries load beside the menu, and the music starts on the first pass after
  // they are in: loaded here, on the main thread, they held the menu's second frame back by
  // 70-160 ms (a tree of libraries to map and link).
  if (!Application().MusicDecoderReady()) return;
  menuMusicPending_ = false;
  Sound().PlayMusic("main_menu.mp3", 4.0f, true);
}

int CGameApp::PumpAndTick() {
  AppFlags& flags = GetAppFlags();
  // Kept and restored rather than cleared, so a pump nested in another leaves the outer one
  // marked until it ends.
  const bool wasInPump = flags.inPumpAndTick;
  flags.inPumpAndTick = true;
  platform::EventPump& pump = platform::Pump();
  while (pump.HasPendingEvent()) pump.PumpOne();
  Application().Tick();
  flags.inPumpAndTick = wasInPump;
  return 1;
}

int CGameApp::ExitInstance() {
  // Menu elements write their values to their files as they go.
  GetWindowManager().CloseAllWindows();
  LogGeneral("Ending application\n");
  // A decoder library still loading is let finish: the program does not end in the middle of it.
  platform::FinishLoadingFfmpeg();
  Crash().ImageCleanup();
  folderLock_.Release();
  // A start that failed on the folder (no data, no usable data, the game already running in
  // it) tells whoever started it so in its status too.
  return startFailed_ ? 1 : platform::Pump().ExitCode();
}

// ---------------------------------------------------------------- the main window's host

bool CGameApp::crIsWindowed() { return Renderer().crIsWindowed(); }
int CGameApp::ScreenWidth() { return Renderer().ScreenWidth(); }
int CGameApp::ScreenHeight() { return Renderer().ScreenHeight(); }
void CGameApp::crPresentWindowed() { Renderer().crPresentWindowed(); }
void CGameApp::SetDeviceLost() { Renderer().deviceLost = true; }
void CGameApp::ClearFrameOk() { Renderer().frameOk = false; }
bool CGameApp::DisplayReady() { return GetAppFlags().displayReady; }
void CGameApp::SetAppActive(bool active) { GetFrameState().applicationActive = active; }
void CGameApp::VideoShutdown() { Sound().VideoShutdown(); }
void CGameApp::FontShutdown() { Renderer().FontShutdown(); }
void CGameApp::FreeAllTemplates() { kvz::FreeAllTemplates(); }
void CGameApp::crTReleaseGroup(int group) { Renderer().crTReleaseGroup(group); }
void CGameApp::crShutdown() { Renderer().crShutdown(); }

}  // namespace kvz
