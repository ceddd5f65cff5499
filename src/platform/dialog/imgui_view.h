// The sheet in a window of its own, drawn with Dear ImGui over SDL2 and OpenGL, and the view
// chosen for this machine: that window on a desktop, nothing without one.
#pragma once

#include <map>

#include "platform/dialog/property_sheet.h"

namespace kvz::platform::dialog {

// The size of the sheet's window.
constexpr float kSheetWindowWidth = 560;
constexpr float kSheetWindowHeight = 560;

// Where a control was laid out in one frame, in window pixels.
struct ControlRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct SheetLayout {
  std::map<int, ControlRect> controls;  // by id; hidden controls have none
  ControlRect ok;
  ControlRect cancel;
  std::map<int, ControlRect> tabs;  // by page
};

// One frame of the sheet in the current ImGui context (between NewFrame and Render): the page
// tabs, the active page's controls framed by their group boxes, OK and Cancel. What the user did
// in the frame is carried out on the sheet.
void DrawSheetFrame(PropertySheet& sheet, SheetLayout* layout);

// Frames of a sheet in an ImGui context of its own without any window or display, input given
// by the caller: what the tests and the layout check use.
class HeadlessSheetFrames {
 public:
  HeadlessSheetFrames(float width, float height);
  ~HeadlessSheetFrames();
  HeadlessSheetFrames(const HeadlessSheetFrames&) = delete;
  HeadlessSheetFrames& operator=(const HeadlessSheetFrames&) = delete;

  // Runs one frame with the mouse at (x, y), its left button down or up. The draw data's vertex
  // count is `vertices` when given.
  SheetLayout Frame(PropertySheet& sheet, float x, float y, bool leftDown, int* vertices = nullptr);
  // A left click at a point: three frames (over it, pressed, released).
  SheetLayout ClickAt(PropertySheet& sheet, float x, float y);

 private:
  struct State;
  State* state_;
};

class ImGuiSheetView final : public SheetView {
 public:
  void Run(PropertySheet& sheet) override;
};

// The view that shows sheets here: an installed one (tests), else the ImGui window when the
// program has a display, else null: nobody could answer a sheet.
SheetView* SheetViewForThisMachine();
// Installs a view (not owned); null restores the machine's own choice.
void InstallSheetView(SheetView* view);

}  // namespace kvz::platform::dialog
