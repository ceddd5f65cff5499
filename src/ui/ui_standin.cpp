// Stand-in bodies of the interface services not built yet: the HUD text ids, the mission
// windows, the message lists, the bottom bar with its turn timer and counters, the unit panel,
// the selection and the chat. There is no mission window, so there is nothing to load, toggle,
// hide, list or fill, and no bottom bar whose timer could run.
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::LoadHudTextIds() {}
bool InterfaceServices::IsGameMapWindowShown() { return false; }
void InterfaceServices::ToggleGameMapWindow() {}
void InterfaceServices::ClosePathActionMenu() {}
void InterfaceServices::HideHudWindows() {}
void InterfaceServices::AddListMessage(MessageListId, const char*, bool) {}
void InterfaceServices::AddEventMessage(const char*, int32_t) {}
void InterfaceServices::AddEventMessageAt(const char*, int32_t, const float*) {}
bool InterfaceServices::HasBottomBar() { return false; }
void InterfaceServices::ShowBottomBar(bool) {}
void InterfaceServices::TurnTimerStart(int32_t) {}
int32_t InterfaceServices::TurnTimerRemaining() { return 0; }
void InterfaceServices::TurnTimerSetActive(bool) {}
void InterfaceServices::UpdateResourceCounters() {}
void InterfaceServices::SetPanelInfoText(int32_t, const char*) {}
void InterfaceServices::SetPanelInfoValue(int32_t, int32_t) {}
void InterfaceServices::DeselectAll() {}
void InterfaceServices::RefreshChatRecipients() {}

}  // namespace kvz
