// What the application asks of the process and the machine around it: the lobby hand-over's
// browser start and process end, the pump that keeps the program alive through long
// operations, and the start-up's and the main loop's device steps (the display version probe,
// SHIFT held at start, the tick the loop runs, the GL driver's loading beside the start, and
// whether the menu music's decoder is ready). The program's implementation (app/game_app.cpp)
// opens the address with "xdg-open" as its one argument, without a shell and without waiting,
// ends the process through the C runtime's exit, pumps through the current application
// (without one, a tool or test that runs no application, only the tick runs), and runs the
// game tick; tests install recording ones.
#pragma once

#include <cstdint>
#include <string>

#include "base/service_seam.h"

namespace kvz {

class AppDevice {
 public:
  virtual ~AppDevice() = default;
  virtual void OpenUrl(const std::string& url) = 0;
  virtual void ExitProcess(int code) = 0;
  // Pumps the waiting messages and runs one game tick, marked as nested. Returns 1.
  virtual int PumpAndTick() = 0;
  // The display version (0: none, below 0x700 the start refuses it) and the platform id.
  virtual void DetectVersion(uint32_t& version, uint32_t& platformId) = 0;
  // SHIFT held at start: the setup sheet instead of the game.
  virtual bool ShiftHeld() = 0;
  // One game tick, as the main loop and the pump run it.
  virtual void Tick() = 0;
  // Starts loading the GL driver beside the start's own work; a start in a folder it refuses
  // never calls it.
  virtual void LoadGraphicsDriver() = 0;
  // Asked before the main menu's music starts: true once the music's decoder can be opened
  // without a wait (FFmpeg's libraries, which it starts loading on a thread of their own the
  // first time it is asked).
  virtual bool MusicDecoderReady() = 0;
};

inline AppDevice& Application() { return ServiceSeam<AppDevice>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallApplication(AppDevice* device) { ServiceSeam<AppDevice>::Install(device); }

}  // namespace kvz
