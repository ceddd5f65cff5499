// The current application, kept in the application's own layer: the layers below the program's
// start-up (the layout screens' input, the loading screen's pump) reach it without linking it.
#include "app/game_app.h"

namespace kvz {

CGameApp*& CGameApp::CurrentSlot() {
  static CGameApp* current = nullptr;
  return current;
}

CGameApp* CGameApp::Current() { return CurrentSlot(); }

COutputWindow*& CGameApp::CurrentWindowSlot() {
  static COutputWindow* window = nullptr;
  return window;
}

COutputWindow* CGameApp::CurrentMainWindow() { return CurrentWindowSlot(); }

InputHandler* MainWindowInput() {
  COutputWindow* window = CGameApp::CurrentMainWindow();
  return window ? window->GetInputHandler() : nullptr;
}

}  // namespace kvz
