// What the multiplayer setup screen shows the player on the window manager: the texts of the
// notice boxes there (a screen that closed with its notice leaves the box open), and the used
// rows of the screen that is open.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "net/multiplayer_setup.h"
#include "net/setup_model.h"
#include "ui/menu_widgets.h"
#include "ui/multiplayer_setup_screen.h"
#include "ui/window_manager.h"

namespace kvz::test {

inline std::vector<std::string> NoticeTexts() {
  std::vector<std::string> texts;
  const WindowManager& wm = GetWindowManager();
  for (int i = 0; i < wm.WindowCount(); ++i) {
    if (const auto* box = dynamic_cast<const NoticeBox*>(wm.WindowAtIndex(i))) texts.push_back(box->Text());
  }
  return texts;
}

// Closes the notice boxes, as the player's click on their close corners does.
inline void CloseNotices() {
  WindowManager& wm = GetWindowManager();
  for (int i = wm.WindowCount() - 1; i >= 0; --i) {
    if (Widget* window = wm.WindowAtIndex(i); dynamic_cast<NoticeBox*>(window) != nullptr) wm.RemoveWindow(window, true);
  }
}

// "host rows N" or "client rows N" for the open screen; "" without one on the window manager.
inline std::string SetupScreenRows() {
  MultiplayerSetup& setup = ProgramMultiplayer();
  const SetupModel* model = setup.Model();
  if (model == nullptr || setup.View() == nullptr || !GetWindowManager().HasWidget(setup.View()->Root())) return "";
  const auto& rows = model->RowStates();
  const auto used = std::count_if(rows.begin(), rows.end(), [](int32_t state) { return state != kRowNotUsed; });
  return std::string(model->IsServer() ? "host" : "client") + " rows " + std::to_string(used);
}

}  // namespace kvz::test
