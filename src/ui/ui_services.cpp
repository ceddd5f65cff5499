// The interface service the program runs with; see interface_services.h.
#include "ui/interface_services.h"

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
