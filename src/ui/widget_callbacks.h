// The two kinds of callback widgets hold: a plain function with one untyped parameter (HUD
// buttons, list boxes and edit boxes of dialogs; the registering object passes itself), and a
// resolved main-menu callback with the widgets named as its arguments.
#pragma once

#include <utility>
#include <vector>

namespace kvz {

class Widget;

// function(widget, parameter); the parameter is not owned.
using WidgetCallback = void (*)(Widget* widget, void* parameter);

struct WidgetCallbackSlot {
  WidgetCallback function = nullptr;
  void* parameter = nullptr;

  explicit operator bool() const { return function != nullptr; }
  void Run(Widget* widget) const {
    if (function) function(widget, parameter);
  }
};

// A main-menu callback: the calling widget and a null-terminated array of argument widgets.
using MenuCallbackFunction = int (*)(Widget* caller, Widget* const* arguments);

// The resolved form a menu widget holds: the function and its argument widgets (owned array,
// the widgets themselves are not owned).
struct MenuCallbackCall {
  MenuCallbackFunction function = nullptr;
  std::vector<Widget*> arguments;  // without the terminating null

  MenuCallbackCall() = default;
  MenuCallbackCall(MenuCallbackFunction f, std::vector<Widget*> args) : function(f), arguments(std::move(args)) {}

  explicit operator bool() const { return function != nullptr; }
  // Calls the function when set: 0 otherwise.
  int Run(Widget* caller) const {
    if (!function) return 0;
    std::vector<Widget*> terminated = arguments;
    terminated.push_back(nullptr);
    return function(caller, terminated.data());
  }
};

}  // namespace kvz
