// The interface's stand-in until the user interface is built: no menus and no windows, so
// there is nothing to show, tick or close.
#include "ui/ui_services.h"

namespace kvz {
namespace {

class UiStandIn final : public UiServices {
 public:
  void LoadHudTextIds() override {}
  void RegisterMenuCallbacks() override {}
  void ShowMainMenu() override {}
  void WindowManagerTick(float) override {}
  void CloseAllWindows() override {}
  void ShowPointer(bool) override {}
  bool IsGameMapWindowShown() override { return false; }
  void ToggleGameMapWindow() override {}
  void ClosePathActionMenu() override {}
  void HideHudWindows() override {}
};

UiServices*& Installed() {
  static UiServices* installed = nullptr;
  return installed;
}

}  // namespace

UiServices& Ui() {
  static UiStandIn standIn;
  UiServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallUi(UiServices* ui) { Installed() = ui; }

}  // namespace kvz
