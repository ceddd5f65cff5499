// Fuzz target of the main-menu builder: any definition text is built on an 800 x 600 headless
// renderer, its main page (when there is one) is drawn for one frame with the pointer moved
// over it and a click in its middle, and everything is destroyed again. Callbacks named "probe"
// read every argument they are given, so an argument that outlived its widget shows under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "ui/main_menu.h"
#include "ui/window_manager.h"

namespace {

using namespace kvz;

int Probe(Widget* caller, Widget* const* arguments) {
  if (caller) (void)caller->Rect();
  for (int i = 0; arguments && arguments[i]; ++i) (void)arguments[i]->Rect();
  return 0;
}

bool Start() {
  static const bool started = [] {
    if (!StartHeadlessRenderer(800, 600)) return false;
    FontInit();
    return true;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Start() || size > 16384) return 0;
  RegisterMenuCallback("probe", Probe, 1);
  RegisterMenuCallback("other", Probe, 2);
  MenuPage* page = BuildMainMenuFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!MenuCallbackRegistry().empty()) std::abort();
  if (page) {
    WindowManager& wm = GetWindowManager();
    page->Open(nullptr);
    wm.OnPointerMove(400, 300);
    wm.DrawAll();
    wm.DispatchButton(0, 1);
    wm.DispatchButton(0, 0);
    wm.OnPointerMove(10, 10);
    wm.DispatchWheel(1.0f);
    wm.DrawAll();
  }
  ResetMainMenu();
  ResetWindowManager();
  return 0;
}
