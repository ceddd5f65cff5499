// The application: start-up of every foundation service in its fixed order with the choice
// between the setup sheet, a normal start and a start from the web lobby; the busy main loop
// that runs a game tick whenever no message waits; the nested pump-and-tick of long
// operations; and the exit routine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "app/output_window.h"
#include "platform/sys.h"

namespace kvz {

class CGameApp final : public OutputWindowHost {
 public:
  // Becomes the current application (see Current()), whose pump long operations reach.
  CGameApp();
  ~CGameApp() override;
  CGameApp(const CGameApp&) = delete;
  CGameApp& operator=(const CGameApp&) = delete;

  // Start-up with the program's arguments (those after the program name). True when the loop
  // may run; false ends the program (the caller destroys the main window and runs
  // ExitInstance).
  bool InitInstance(const std::vector<std::string>& arguments);
  // The main loop; returns ExitInstance's exit code once the quit message arrives.
  int Run();
  // Pumps the waiting messages and runs one game tick, marked as nested. Returns 1.
  int PumpAndTick();
  // Writes "Ending application\n" and releases the symbol look-up; the exit code.
  int ExitInstance();

  COutputWindow& MainWindow() { return window_; }

  // The application that PumpAndTick of long operations reaches; null when none exists.
  static CGameApp* Current();
  // The current application's main window; null when none exists. The layers below the
  // start-up reach the window's input through it: a call on the application itself would, in
  // a build with the sanitizers' type checks, name the application's type information, which
  // lies with the start-up.
  static COutputWindow* CurrentMainWindow();

  // OutputWindowHost: what the main window needs of the renderer, the application and the
  // shutdown sequence.
  bool crIsWindowed() override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  void crPresentWindowed() override;
  void SetDeviceLost() override;
  void ClearFrameOk() override;
  bool DisplayReady() override;
  void SetAppActive(bool active) override;
  void VideoShutdown() override;
  void FontShutdown() override;
  void FreeAllTemplates() override;
  void crTReleaseGroup(int group) override;
  void crShutdown() override;

 private:
  // Where Current() is kept (current_app.cpp, below the program's start-up, so that the layers
  // under it reach the application without linking the start-up).
  static CGameApp*& CurrentSlot();
  static COutputWindow*& CurrentWindowSlot();
  // The setup sheet until a device is accepted; false when start-up must end.
  bool RunSetupLoop(bool configurationComplete);
  // The main menu's music, which start-up leaves to the loop: played once the first frame is
  // shown.
  void StartMenuMusic();

  COutputWindow window_;
  // Held while the program runs in its game folder: one game per folder.
  platform::FolderLock folderLock_;
  // Start-up ended on the folder's data or on another game in it: the exit status is 1.
  bool startFailed_ = false;
  // The input script named by KVZ_INPUT_SCRIPT, read at the end of start-up.
  std::unique_ptr<InputScript> script_;
  // Start-up is done and the menu's music waits for the first frame.
  bool menuMusicPending_ = false;
};

// The program's device of the game tick (app/app_device.h): the browser start, the process end
// and the pump of long operations through the current application.
class AppDevice;
AppDevice& ProgramAppDevice();

// Once at start-up, the subsystems' links that are not seams: the HUD's views of the game
// (ConnectHudViews), the program's own object creation for the missions in place of any other
// one, and the game server's tube operations for the tubes net.
void ConnectSubsystems();

// The five text fonts, the two normal fonts chosen by the screen width.
void LoadFonts();

// The sound start-up's numbers: the sample rate of "SoundQuality" and the channel split of
// "NumberOfChannels" (effects, environment loops, unit loops).
uint32_t SoundSampleRate(uint32_t soundQuality);
struct SoundChannelSplit {
  int effects;
  int environmentLoops;
  int unitLoops;
};
SoundChannelSplit SplitSoundChannels(uint32_t numberOfChannels);

// The music volume stored in "save\config\music_volume" ("%f"), 70 when it is missing or holds no
// number; truncated to an integer.
int ReadMusicVolume();

// Whether the working folder holds the game's data: data\system.fs or a data folder.
bool HasGameData();
// The message-box text of a start in a folder without game data, naming the folder.
std::string NoGameDataMessage(const std::string& folder);

// The message-box text of a start in a folder where the game already runs.
std::string GameAlreadyRunsMessage(const std::string& folder);
// The message-box text of a start whose archive did not mount (`archiveProblem`: "is missing",
// "is refused: ...") in a folder that lacks a loose file the start needs.
std::string UnusableDataMessage(const std::string& folder, const std::string& archiveProblem,
                                const std::string& missingFile);

// The message-box text of a display version below 7.0.
std::string DisplayVersionMessage(uint32_t version);

// The interface's input handler (the current main window's), null without one.
InputHandler* MainWindowInput();

}  // namespace kvz
