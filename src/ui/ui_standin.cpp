// Stand-in bodies of the interface services not built yet: the HUD text ids and the mission
// windows. There is no mission window, so there is nothing to load, toggle or hide.
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::LoadHudTextIds() {}
bool InterfaceServices::IsGameMapWindowShown() { return false; }
void InterfaceServices::ToggleGameMapWindow() {}
void InterfaceServices::ClosePathActionMenu() {}
void InterfaceServices::HideHudWindows() {}

}  // namespace kvz
