// The widgets of the multiplayer setup screen as the network side sees them: the program installs
// a factory at start-up (the interface's MultiplayerSetupScreen), and every screen the setup
// makes gets its view. A program without one (the tools) runs the screen's model headless.
#pragma once

#include <memory>

namespace kvz {

class SetupModel;

class SetupScreenView {
 public:
  virtual ~SetupScreenView() = default;
  // Builds the widgets for the model's state (BuildLayout and RefreshRows).
  virtual void Rebuild() = 0;
  // Shows what changed in the model since the last call (rows, settings, chat, notices).
  virtual void Refresh() = 0;
  // The two message lists (the client's waiting text and the chat) at the game time.
  virtual void DrawMessages(float gameTime) = 0;
  // The notice shown now stays on the screen after the view is gone, until the player closes
  // it: a failure told as the screen closes, over the main menu that comes back.
  virtual void LeaveNoticeOpen() = 0;
};

using SetupViewFactory = std::unique_ptr<SetupScreenView> (*)(SetupModel& model);
// The factory every new screen uses (null: no widgets).
void InstallSetupViewFactory(SetupViewFactory factory);
SetupViewFactory InstalledSetupViewFactory();

}  // namespace kvz
