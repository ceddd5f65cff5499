// Process-wide flags of the application: the display is ready (read by the main window's
// activation), and a game tick runs nested inside CGameApp::PumpAndTick (read by the tick).
#pragma once

namespace kvz {

struct AppFlags {
  bool displayReady = false;   // DisplayReady
  bool inPumpAndTick = false;  // InPumpAndTick
};

AppFlags& GetAppFlags();
void ResetAppFlags();

}  // namespace kvz
