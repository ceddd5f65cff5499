// What the game tick asks of the process around it: the lobby hand-over's browser start and
// process end, and the pump that keeps the program alive through long operations. The program's
// implementation (app/game_app.cpp) opens the address with "xdg-open" as its one argument,
// without a shell and without waiting, ends the process through the C runtime's exit, and pumps
// through the current application (without one, a tool or test that runs no application, only
// the tick runs); tests install recording ones.
#pragma once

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
};

inline AppDevice& Application() { return ServiceSeam<AppDevice>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallApplication(AppDevice* device) { ServiceSeam<AppDevice>::Install(device); }

}  // namespace kvz
