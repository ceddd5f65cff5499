// The interface service the program runs with; see interface_services.h.
#include "ui/interface_services.h"

#include "ui/main_menu.h"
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
void InterfaceServices::WindowManagerTick(float realTime) { GetWindowManager().Tick(realTime); }
void InterfaceServices::CloseAllWindows() { GetWindowManager().CloseAllWindows(); }
void InterfaceServices::ShowPointer(bool show) { GetWindowManager().ShowPointer(show); }
void InterfaceServices::UpdateGameCursor() { GetWindowManager().UpdateGameCursor(); }
void InterfaceServices::DrawWindows() { GetWindowManager().DrawAll(); }
void InterfaceServices::DrawCursor(float realStep) { GetWindowManager().DrawCursor(realStep); }
void InterfaceServices::RequestHideTooltip() { GetWindowManager().RequestHideTooltip(); }
void InterfaceServices::GetPointerPos(int32_t& x, int32_t& y) {
  const WidgetPoint at = GetWindowManager().GetPointerPos();
  x = at.x;
  y = at.y;
}
int32_t InterfaceServices::GetCursorType() { return GetWindowManager().GetCursorType(); }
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
