// The main menu, built at run time from data\game\def: the registry of named menu callbacks, the
// builder that turns every block of the file into a widget and links them into pages, and the
// showing and hiding of the built menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/math.h"
#include "ui/menu_widgets.h"
#include "ui/widget_callbacks.h"

namespace kvz {

constexpr const char* kMenuFile = "data\\game\\def";
constexpr const char* kMainMenuEntry = "main_menu";
constexpr const char* kVersionText = "build 131";
constexpr ArgbColor kVersionColor = 0x90c0ff80u;
constexpr ArgbColor kDefaultHelpColor = 0xff80c0ffu;
// Capacity of a list whose block gives no "lists_max".
constexpr int kDefaultListCapacity = 32;

// ---------------------------------------------------------------- callbacks

// One registered menu callback. The argument count is stored, never compared with the file.
struct MenuCallback {
  std::string name;
  int32_t argumentCount = 0;
  MenuCallbackFunction function = nullptr;
};

void RegisterMenuCallback(const char* name, MenuCallbackFunction function, int32_t argumentCount);
// The first registered callback of exactly that name, or null.
const MenuCallback* FindMenuCallback(std::string_view name);
// The registry in registration order (filled before a build, emptied at its end).
const std::vector<MenuCallback>& MenuCallbackRegistry();
void ClearMenuCallbacks();
// Registers the program's 59 callbacks in their fixed order (menu_callbacks.cpp).
void RegisterAllMenuCallbacks();

// ---------------------------------------------------------------- the built menu

// The page of the entry "main_menu". Besides its children it keeps alive what the file made but
// no page placed (lists, sliders and fields named only as callback arguments, pages opened only
// by callbacks), so that no callback argument outlives its widget, and it takes every other page
// of the menu down with it.
class RootMenuPage : public MenuPage {
 public:
  explicit RootMenuPage(const WidgetRect& rect) : MenuPage(rect) {}
  ~RootMenuPage() override;

  // Takes ownership of a widget no page placed.
  void KeepWidget(Widget* widget) { kept_.push_back(widget); }
  // Holds a reference on a page of the menu until the root goes.
  void HoldPage(MenuPage* page);

 private:
  std::vector<Widget*> kept_;
  std::vector<MenuPage*> pages_;
};

struct MainMenuState {
  MenuPage* page = nullptr;  // MainMenuPage: the built menu, null when none
  bool shown = false;        // MainMenuShown
  bool building = false;     // a build runs (callbacks run by the build cannot start another)
  float scaleX = 1.0f;       // MenuScaleX: screen width / 1024
  float scaleY = 1.0f;       // MenuScaleY: screen height / 1024
};
MainMenuState& GetMainMenu();

// Builds everything from data\game\def; the "main_menu" page or null. The registry is emptied
// at the end.
MenuPage* BuildMainMenu();
// The same from a text in memory (benchmarks, fuzzing).
MenuPage* BuildMainMenuFromText(std::string_view text);
// Nothing when a menu exists; otherwise registers the callbacks and builds. Without a menu it
// logs and starts the exit.
void RegisterMenuCallbacks();
void ShowMainMenu();
// Hides the menu: the pages open over the main page close first, last page first, so that none
// stays on the screen without the menu, then the main page (whose leave callback resumes a
// mission under it).
void HideMainMenu();
// Esc in the menu: the page opened last over the main page closes and the page it covered shows
// again (the main page, or the page it was opened from), with the menu's click. False when no
// page lies over the main page (the main page is the menu's top, or no menu is shown).
bool CloseTopMenuPage();
// Forgets the built menu: the next ShowMainMenu builds it again. With `deleteWindow` the
// top-level window the menu shows in (the page, or the page open over it) is removed and
// deleted first.
void ForgetMainMenu(bool deleteWindow);
// Tests: the menu deleted wherever it is, the state back to its start.
void ResetMainMenu();

// The conversions of the menu file.
// Hexadecimal 0xAARRGGBB ("0x" accepted); alpha 0xff when the top 8 bits are 0.
ArgbColor ParseMenuColor(std::string_view text);
// "left" 1, "right" 2, "global_left" 3, "global_right" 4; anything else 0.
int ParseHorizontalAnchor(std::string_view text);
// "up" 1, "down" 2, "global_up" 3, "global_down" 4; anything else 0.
int ParseVerticalAnchor(std::string_view text);

}  // namespace kvz
