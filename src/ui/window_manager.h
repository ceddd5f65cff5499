// The one window manager: the z-ordered top-level windows, the window and widget under the
// pointer, pointer capture, keyboard, button and wheel dispatch before the game sees them, the
// 0.2 s window tick, tooltips and help popups, highlighted icons, the skin folder and the mouse
// cursor with its 19 slots.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/cursor.h"
#include "ui/widget.h"

namespace kvz {

class Entity;
class TooltipLabel;

constexpr const char* kDefaultSkinDir = "data\\layout\\skins\\harkon";
// Seconds between two window ticks, and of hovering before a tooltip shows.
constexpr float kWindowTickInterval = 0.2f;
constexpr float kTooltipDelay = 0.7f;

class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Everything back to construction: windows closed and deleted, cursors freed, styles, skin,
  // pointer, flags and timers at their start values (tests, and the program's exit).
  void Reset();

  // ------------------------------------------------------------ styles
  WidgetStyle& Style(int index);
  void ResetStyles();

  // ------------------------------------------------------------ the window list (index 0 is in front)
  void AddWindow(Widget* window);
  // 0, or -1 when it is not a window.
  int RemoveWindow(Widget* window, bool destroy);
  int BringToFront(Widget* window);
  int SendToBack(Widget* window);
  int IndexOf(const Widget* window) const;
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  Widget* WindowAtIndex(int index) const;
  // A window or a descendant of one.
  bool HasWidget(const Widget* widget) const;
  void CloseAllWindows();
  // The capture widget when there is one, else the front visible, hit-testable window
  // containing the point; none while the interface is suppressed.
  Widget* WindowAt(const WidgetPoint& point) const;

  // ------------------------------------------------------------ input
  void OnPointerMove(int x, int y);
  // The pointer left the main window; the next movement brings it back in.
  void OnPointerLeave() { pointerInside_ = false; }
  bool PointerInside() const { return pointerInside_; }
  // Also moves the system pointer there.
  void SetPointerPos(const WidgetPoint& point);
  WidgetPoint GetPointerPos() const { return pointer_; }
  // Pointer x / screen width and y / screen height.
  void GetPointerFraction(float& x, float& y) const;
  int DispatchChar(int character);
  int DispatchButton(int button, int pressed);
  int DispatchWheel(float delta);
  void SetCapture(Widget* widget);
  void ReleaseCapture();
  Widget* Capture() const { return capture_; }
  // Clears the capture when the widget or anything inside it holds it (before a removal).
  void ReleaseCaptureWithin(const Widget* removed);
  // Forgets the window and widget under the pointer and finds them again.
  void Invalidate();
  void UpdateHover();
  Widget* HoveredWidget() const { return hovered_; }
  Widget* WindowUnderPointer() const { return windowUnder_; }
  // A window under the pointer that is not flagged 0x1000.
  bool PointerOverWindow() const;

  // ------------------------------------------------------------ time and drawing
  void Tick(float now);
  void DrawAll();
  void ShowTooltip(const char* text);
  void HideTooltip();
  // A tooltip's rectangle moved onto the screen: right or down to 0 where it starts before the
  // screen, left or up to end at the edge where it runs past it.
  static WidgetRect KeepOnScreen(WidgetRect r);
  // Hides the tooltip on every hover update from now on; panels clear it around their relayout.
  void RequestHideTooltip() { hideTooltipOnHover_ = true; }
  void SetHideTooltipOnHover(bool on) { hideTooltipOnHover_ = on; }
  bool HidesTooltipOnHover() const { return hideTooltipOnHover_; }
  TooltipLabel* Tooltip() const { return tooltip_.get(); }

  // The briefing player suppresses the whole interface while it runs.
  void SetInterfaceSuppressed(bool on) { suppressed_ = on; }

  // ------------------------------------------------------------ help popups and highlighting
  // Every window's and every direct child's open help popup to the front.
  void RaiseHelpPopups();
  // True while a help popup exists (the game's mouse input reads it).
  bool HelpPopupOpen() const { return helpPopups_ > 0; }
  void OnHelpPopupCreated();
  void OnHelpPopupDestroyed();
  void SetHighlight(IconId id, bool on);
  bool IsHighlighted(IconId id) const;

  // ------------------------------------------------------------ skin
  void SetSkinDir(std::string_view path) { skinDir_ = path; }
  const char* GetSkinDir() const { return skinDir_.c_str(); }

  // ------------------------------------------------------------ cursors
  // Takes ownership; a record already in the slot is freed. Slots outside 0..18 free the record.
  void SetCursor(int slot, std::unique_ptr<CursorRecord> record);
  void FreeCursors();
  const CursorRecord* GetCursor(int slot) const;
  void SetCursorType(int slot);
  int GetCursorType() const { return cursorSlot_; }
  int GetCursorFrame() const { return cursorFrame_; }
  int GetCursorHeight() const;
  WidgetPoint GetCursorImagePos();
  void SetCursorOutline(bool on) { refusedOverlay_ = on; }
  void ShowPointer(bool show);
  bool PointerShown() const { return pointerShown_; }
  void UpdateGameCursor();
  // After the windows, every frame: the cursor, then the tooltip above everything.
  void DrawCursor(float elapsedSeconds);

  // ------------------------------------------------------------ bookkeeping
  // Called by every widget's destructor: no pointer of the window manager may stay on it.
  void ForgetWidget(const Widget* widget);

 private:
  void HoverStep();
  bool CloseTopLevelHelpPopups();
  const CursorRecord* CurrentCursorRecord() const;
  void DrawCursorQuad(const CursorRecord& record, int frame, int x0, int y0, int x1, int y1);

  std::array<std::unique_ptr<CursorRecord>, kCursorSlotCount> cursors_;
  int cursorSlot_ = 0;
  int cursorFrame_ = -1;
  float cursorFrameTime_ = 0.0f;  // hundredths of a second
  bool pointerShown_ = true;
  bool refusedOverlay_ = false;
  bool suppressed_ = false;
  bool hideTooltipOnHover_ = false;
  WidgetPoint pointer_;
  bool pointerInside_ = true;
  WidgetPoint cursorImagePos_;
  std::vector<Widget*> windows_;  // owned while listed
  Widget* windowUnder_ = nullptr;
  Widget* hovered_ = nullptr;
  Widget* capture_ = nullptr;
  Widget* entering_ = nullptr;  // the widget a hover step is about to enter
  bool inHoverUpdate_ = false;
  bool hoverDirty_ = false;
  float lastWindowTick_ = 0.0f;
  std::unique_ptr<TooltipLabel> tooltip_;
  float hoverStart_ = 0.0f;
  int helpPopups_ = 0;
  std::vector<IconId> highlighted_;
  std::string skinDir_ = kDefaultSkinDir;
};

WindowManager& GetWindowManager();
// Whether the program's window manager has been made and not yet destroyed (at exit).
bool WindowManagerExists();
// An entity's help window: a help popup at the pointer in the hint colours, in front of every
// window, cleared from the entity when it goes.
Widget* OpenEntityHint(Entity* entity, const char* text);
// Puts the one window manager back to its start (tests).
void ResetWindowManager();

// Set by panels whenever they replace the tooltip text of a button, so an open tooltip is
// refreshed.
extern bool TooltipChanged;

// The texture every widget requests: without mip levels, in the given texture group.
int GetUiTexture(std::string_view folder, std::string_view name, uint32_t group);
// The texture group of the interface's own textures (the skin's sheets and panels).
inline constexpr uint32_t kInterfaceGroup = 0x80000000u;

// The entity whose hint window help mode opened (the game's mouse input sets it), and closing
// that window.
Entity*& HintEntity();
void CloseEntityHint();

}  // namespace kvz
