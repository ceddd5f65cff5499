// The interface service the program runs with; see interface_services.h.
#include "ui/interface_services.h"

#include "game/user_paths.h"
#include "ui/main_menu.h"
#include "ui/menu_callbacks.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

UiServices*& Installed() {
  static UiServices* installed = nullptr;
  return installed;
}

}  // namespace

void InterfaceServices::RegisterMenuCallbacks() { kvz::RegisterMenuCallbacks(); }
void InterfaceServices::ShowMainMenu() { kvz::ShowMainMenu(); }
void InterfaceServices::ForgetMainMenu() { kvz::ForgetMainMenu(false); }
void InterfaceServices::WriteSaveSlotName(const char* slotFolder) { kvz::WriteSaveSlotName(slotFolder); }
void InterfaceServices::WindowManagerTick(float realTime) { GetWindowManager().Tick(realTime); }
void InterfaceServices::CloseAllWindows() { GetWindowManager().CloseAllWindows(); }
void InterfaceServices::ShowPointer(bool show) { GetWindowManager().ShowPointer(show); }
void InterfaceServices::UpdateGameCursor() { GetWindowManager().UpdateGameCursor(); }
void InterfaceServices::DrawWindows() { GetWindowManager().DrawAll(); }
void InterfaceServices::DrawCursor(float realStep) { GetWindowManager().DrawCursor(realStep); }
void InterfaceServices::RequestHideTooltip() { GetWindowManager().RequestHideTooltip(); }
void InterfaceServices::ClosePathActionMenu() { kvz::ClosePathActionMenu(); }
void InterfaceServices::GetPointerPos(int32_t& x, int32_t& y) {
  const WidgetPoint p = GetWindowManager().GetPointerPos();
  x = p.x;
  y = p.y;
}
bool InterfaceServices::PointerOverWindow() { return GetWindowManager().PointerOverWindow(); }
bool InterfaceServices::MouseCaptured() { return GetWindowManager().Capture() != nullptr; }
int32_t InterfaceServices::GetCursorType() { return GetWindowManager().GetCursorType(); }
void InterfaceServices::RaiseHelpPopups() { GetWindowManager().RaiseHelpPopups(); }
int32_t InterfaceServices::GetCursorHeight() { return GetWindowManager().GetCursorHeight(); }

InterfaceServices& Interface() {
  static InterfaceServices services;
  return services;
}

UiServices& Ui() {
  UiServices* installed = Installed();
  return installed ? *installed : Interface();
}

void InstallUi(UiServices* ui) { Installed() = ui; }

}  // namespace kvz
