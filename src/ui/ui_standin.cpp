// Stand-in bodies of the interface services not built yet: the HUD text ids, the main menu and
// the mission windows. There is no menu and no mission window, so there is nothing to build,
// show, toggle or hide.
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::LoadHudTextIds() {}
void InterfaceServices::RegisterMenuCallbacks() {}
void InterfaceServices::ShowMainMenu() {}
bool InterfaceServices::IsGameMapWindowShown() { return false; }
void InterfaceServices::ToggleGameMapWindow() {}
void InterfaceServices::ClosePathActionMenu() {}
void InterfaceServices::HideHudWindows() {}

}  // namespace kvz
