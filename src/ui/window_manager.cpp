// The window manager's windows, dispatch, hover, tick, drawing, help popups, highlighting and
// skin; see window_manager.h. Its cursors are in cursor.cpp.
#include "ui/window_manager.h"

#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "game/game_state.h"
#include "platform/gfx/types.h"
#include "platform/window/cursor.h"
#include "render/renderer.h"
#include "ui/tooltip.h"
#include "ui/ui_draw.h"

namespace kvz {

namespace gfx = platform::gfx;

// Keeps the top-level windows in one list, frontmost at index 0, and routes input, ticks and
// drawing to them. A pointer move or a tree change runs UpdateHover, whose HoverStep finds the
// window under the pointer and the deepest widget in it; keys, buttons and the wheel then start at
// that widget and climb its parents until one handles them. The hover, capture and entering
// pointers own nothing, so a dying widget clears itself from them through ForgetWidget. Handlers
// may change the list while it is being walked, so several loops work on a copy or look a pointer
// up again before using it. While suppressed_ is set, hover updates, dispatch, ticks and drawing
// do nothing.
bool TooltipChanged = true;

namespace {

// Nested tree changes during one hover update are folded into a few more passes of it instead
// of recursing; a pass that keeps changing the tree stops after this many.
constexpr int kMaxHoverPasses = 8;

// Set while the program's window manager exists (from its first use until exit).
bool& ProgramManagerLives() {
  // A plain bool has no destructor, so it can still be read during exit, after the manager itself
  // is gone.
  static bool lives = false;
  return lives;
}

float RealTimeNow() { return GetEntityServices().GetRealTime(); }

}  // namespace

// An entity's help window: a help popup at the pointer in the hint colours, in front of every
// window, cleared from the entity when it goes.
Widget* OpenEntityHint(Entity* entity, const char* text) {
  WindowManager& manager = GetWindowManager();
  const WidgetPoint at = manager.GetPointerPos();
  auto* popup = new HelpPopup(WidgetRect{at.x, at.y, at.x + 1, at.y + 1}, text);
  popup->textColor = kHelpTextColor;
  popup->fillColor = kHintFillColor;
  popup->SetHintOwner(entity);
  manager.AddWindow(popup);
  // AddWindow appends at the back of the list, so without this step the hint would lie beneath
  // every other window.
  manager.BringToFront(popup);
  return popup;
}

WindowManager::WindowManager() : tooltip_(std::make_unique<TooltipLabel>()) {}

WindowManager::~WindowManager() {
  CloseAllWindows();
  FreeCursors();
  tooltip_.reset();
}

// Windows go first because their destructors still reach this manager and can run hover updates;
// the hover and capture fields are cleared afterwards, so nothing set during the closing survives.
void WindowManager::Reset() {
  CloseAllWindows();
  FreeCursors();
  ResetStyles();
  cursorSlot_ = 0;
  cursorFrame_ = -1;
  cursorFrameTime_ = 0.0f;
  pointerShown_ = true;
  refusedOverlay_ = false;
  suppressed_ = false;
  hideTooltipOnHover_ = false;
  pointer_ = {};
  pointerInside_ = true;
  cursorImagePos_ = {};
  windowUnder_ = hovered_ = capture_ = entering_ = nullptr;
  inHoverUpdate_ = hoverDirty_ = false;
  lastWindowTick_ = 0.0f;
  tooltip_ = std::make_unique<TooltipLabel>();
  hoverStart_ = 0.0f;
  helpPopups_ = 0;
  highlighted_.clear();
  skinDir_ = kDefaultSkinDir;
  TooltipChanged = true;
  // The entity is just dropped here; HideHint is not called on it, unlike in CloseEntityHint.
  HintEntity() = nullptr;
}

WindowManager& GetWindowManager() {
  // Entities that outlive the window manager at exit keep their windows: the flag goes down
  // once the manager is gone.
  static struct Program {
    Program() { ProgramManagerLives() = true; }
    // A destructor body runs before the members are destroyed, so the flag is already false while
    // the manager closes its windows.
    ~Program() { ProgramManagerLives() = false; }
    WindowManager manager;
  } program;
  return program.manager;
}

bool WindowManagerExists() { return ProgramManagerLives(); }

void ResetWindowManager() { GetWindowManager().Reset(); }

// ---------------------------------------------------------------- styles

WidgetStyle& WindowManager::Style(int index) { return StyleTable(index); }
void WindowManager::ResetStyles() { ResetStyleTable(); }

// ---------------------------------------------------------------- windows

void WindowManager::AddWindow(Widget* window) {
  if (!window) return;
  window->SetParent(nullptr);
  // The new window goes to the back. The list owns it from here on: CloseAllWindows deletes
  // whatever is still in it.
  windows_.push_back(window);
  Invalidate();
}

int WindowManager::RemoveWindow(Widget* window, bool destroy) {
  // A window that is not listed is left alone even when destroy is set; Widget::CloseHelpPopup
  // relies on the -1 to delete the popup itself.
  if (IndexOf(window) < 0) return -1;
  // The hovered widget gets its OnLeave while the window is still whole. hovered_ is cleared
  // before the call, so a hover update started by the handler cannot make it leave twice.
  if (window == windowUnder_ && hovered_ && window->ChildAt(pointer_) == hovered_) {
    Widget* left = hovered_;
    hovered_ = nullptr;
    left->ClearFlags(kWidgetHovered);
    left->OnLeave();
  }
  // The leave step may have changed the list.
  const int index = IndexOf(window);
  if (index >= 0) windows_.erase(windows_.begin() + index);
  // Has to come before the delete, because it searches the window's children for the capture
  // holder.
  ReleaseCaptureWithin(window);
  if (destroy) delete window;
  Invalidate();
  return 0;
}

int WindowManager::BringToFront(Widget* window) {
  const int index = IndexOf(window);
  if (index < 0) return -1;
  windows_.erase(windows_.begin() + index);
  // With windows A, B, C, bringing C forward gives C, A, B. The hover is not recomputed here, so
  // hovered_ keeps its value until the next hover update.
  windows_.insert(windows_.begin(), window);
  return 0;
}

int WindowManager::SendToBack(Widget* window) {
  const int index = IndexOf(window);
  if (index < 0) return -1;
  windows_.erase(windows_.begin() + index);
  windows_.push_back(window);
  return 0;
}

// Compares addresses without reading the window, so it may be asked about a pointer whose window
// has already been deleted.
int WindowManager::IndexOf(const Widget* window) const {
  if (!window) return -1;
  auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

Widget* WindowManager::WindowAtIndex(int index) const {
  return index >= 0 && index < WindowCount() ? windows_[static_cast<size_t>(index)] : nullptr;
}

// The widget passed in is never dereferenced, only compared with the live tree. That lets the
// dispatch loops ask whether a widget survived its own handler.
bool WindowManager::HasWidget(const Widget* widget) const {
  if (!widget) return false;
  for (const Widget* window : windows_) {
    if (window == widget || window->HasDescendant(widget)) return true;
  }
  return false;
}

void WindowManager::CloseAllWindows() {
  // The front is read anew on each round, since deleting one window can remove others, such as its
  // open help popup. Taking the window out before the delete keeps it from being found in the list
  // while it is being destroyed.
  while (!windows_.empty()) {
    Widget* window = windows_.front();
    windows_.erase(windows_.begin());
    delete window;
  }
  capture_ = nullptr;
  hovered_ = nullptr;
  windowUnder_ = nullptr;
}

Widget* WindowManager::WindowAt(const WidgetPoint& point) const {
  if (suppressed_) return nullptr;
  // A captured widget wins wherever the pointer is, even over windows in front of it.
  if (capture_) return capture_;
  // Front to back, so the first hit is the window the player sees on top.
  for (Widget* window : windows_) {
    if (window->IsVisible() && window->IsHitTestable() && window->Contains(point)) return window;
  }
  return nullptr;
}

// ---------------------------------------------------------------- input

void WindowManager::OnPointerMove(int x, int y) {
  pointer_ = {x, y};
  pointerInside_ = true;
  UpdateHover();
}

void WindowManager::SetPointerPos(const WidgetPoint& point) {
  // Stored directly, so the hover update below already uses the new position without waiting for a
  // move event.
  pointer_ = point;
  platform::WarpPointer(point.x, point.y);
  UpdateHover();
}

void WindowManager::GetPointerFraction(float& x, float& y) const {
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  // Pointer x 400 on a screen 800 wide gives 0.5; a screen size of 0 gives 0 instead of a division
  // by zero.
  x = w > 0 ? static_cast<float>(pointer_.x) / static_cast<float>(w) : 0.0f;
  y = h > 0 ? static_cast<float>(pointer_.y) / static_cast<float>(h) : 0.0f;
}

int WindowManager::DispatchChar(int character) {
  if (suppressed_) return 0;
  HideTooltip();
  if (windows_.empty()) {
    windowUnder_ = hovered_ = nullptr;
    return 0;
  }
  if (!windowUnder_) return 0;
  // The whole parent chain is offered the character with firstPass true, then once more with
  // false, so an ancestor can claim a key in the first pass before the hovered widget acts on it
  // in the second.
  for (bool firstPass : {true, false}) {
    for (Widget* w = hovered_; w;) {
      if (w->OnChar(character, firstPass)) return 1;
      if (!HasWidget(w)) return 0;  // its handler took it away
      w = w->Parent();
    }
  }
  return 0;
}

bool WindowManager::CloseTopLevelHelpPopups() {
  bool closedAny = false;
  // Closing a popup takes its window out of windows_ and shifts the indices, so the scan starts
  // over after each one: two open popups take three scans, the last finding none. Windows and
  // their direct children are searched, not deeper levels.
  for (bool closed = true; closed;) {
    closed = false;
    for (size_t i = 0; i < windows_.size() && !closed; ++i) {
      Widget* window = windows_[i];
      if (window->CloseHelpPopup()) {
        closed = true;
        break;
      }
      for (int c = 0; c < window->GetChildCount(); ++c) {
        if (window->GetChild(c)->CloseHelpPopup()) {
          closed = true;
          break;
        }
      }
    }
    closedAny = closedAny || closed;
  }
  return closedAny;
}

int WindowManager::DispatchButton(int button, int pressed) {
  if (suppressed_) return 0;
  HideTooltip();
  // Runs before the dispatch, so a left press in help mode first clears the old popups and may
  // then open a new one. Removing a popup also refreshes hovered_, which the code below reads.
  if ((button == 1 && !pressed) || (button == 0 && pressed && GetGameState().helpMode)) CloseTopLevelHelpPopups();
  if (windows_.empty()) {
    windowUnder_ = hovered_ = nullptr;
    return 0;
  }
  if (!hovered_) return 0;
  for (Widget* w = hovered_; w;) {
    // For a child of a top-level window: pointer x 150, child x0 20, window x0 100 and a client
    // offset of 2 give 150 - 20 - 102 = 28.
    int x = pointer_.x - w->Rect().x0;
    int y = pointer_.y - w->Rect().y0;
    if (Widget* parent = w->Parent()) {
      WidgetPoint offset;
      parent->GetClientOffset(offset);
      x -= parent->Rect().x0 + offset.x;
      y -= parent->Rect().y0 + offset.y;
    }
    if (w->OnButton(button, pressed, x, y)) return 1;
    if (!HasWidget(w)) return 0;  // its handler took it away
    w = w->Parent();
  }
  return 0;
}

int WindowManager::DispatchWheel(float delta) {
  if (suppressed_) return 0;
  if (windows_.empty()) {
    windowUnder_ = hovered_ = nullptr;
    return 0;
  }
  if (!windowUnder_ || !hovered_) return 0;
  for (Widget* w = hovered_; w;) {
    if (w->OnWheel(delta)) return 1;
    // The parent may be read only if the handler left the widget in the tree.
    if (!HasWidget(w)) return 0;
    w = w->Parent();
  }
  return 0;
}

void WindowManager::SetCapture(Widget* widget) {
  capture_ = widget;
  UpdateHover();
}

void WindowManager::ReleaseCapture() {
  capture_ = nullptr;
  UpdateHover();
}

void WindowManager::ReleaseCaptureWithin(const Widget* removed) {
  // Leaves the hover as it is; the callers that remove a widget call Invalidate afterwards.
  if (capture_ && removed && (capture_ == removed || removed->HasDescendant(capture_))) capture_ = nullptr;
}

// Forgets the hover without an OnLeave, so a widget still under the pointer gets OnEnter again
// after a tree change.
void WindowManager::Invalidate() {
  windowUnder_ = nullptr;
  hovered_ = nullptr;
  UpdateHover();
}

void WindowManager::UpdateHover() {
  if (suppressed_) return;
  // Reached when a handler called from HoverStep changes the tree. An OnEnter that adds a child
  // ends up here through Invalidate, and the outer loop then makes another pass; as hovered_ was
  // cleared, that pass enters the widget again, which is why the passes are capped.
  if (inHoverUpdate_) {
    hoverDirty_ = true;
    return;
  }
  inHoverUpdate_ = true;
  for (int pass = 0; pass < kMaxHoverPasses; ++pass) {
    hoverDirty_ = false;
    HoverStep();
    if (!hoverDirty_) break;
  }
  inHoverUpdate_ = false;
}

void WindowManager::HoverStep() {
  if (hideTooltipOnHover_) HideTooltip();
  if (windows_.empty()) {
    windowUnder_ = nullptr;
    hovered_ = nullptr;
    return;
  }
  // A hidden pointer hovers nothing, not even the captured widget.
  windowUnder_ = pointerShown_ ? WindowAt(pointer_) : nullptr;
  if (windowUnder_) {
    Widget* w = windowUnder_->ChildAt(pointer_);
    if (w == hovered_) {
      w->OnMove(pointer_);
      return;
    }
    // Watched during the old widget's OnLeave: if that deletes w, ForgetWidget sets entering_ to
    // null and the comparison below notices without touching w.
    entering_ = w;
    if (Widget* old = hovered_) {
      hovered_ = nullptr;
      old->ClearFlags(kWidgetHovered);
      old->OnLeave();
    }
    if (entering_ != w) {
      // The leave step deleted the widget about to be entered: look again.
      hoverDirty_ = true;
      return;
    }
    entering_ = nullptr;
    // Set before OnEnter, so that if the handler deletes the widget, ForgetWidget can clear it
    // again.
    hovered_ = w;
    w->SetFlags(kWidgetHovered);
    w->OnEnter();
  } else if (Widget* old = hovered_) {
    hovered_ = nullptr;
    old->ClearFlags(kWidgetHovered);
    old->OnLeave();
  }
}

bool WindowManager::PointerOverWindow() const {
  // A pass-through window still gets hover and input; it just does not count here.
  return windowUnder_ && (windowUnder_->Flags() & kWidgetPassThrough) == 0;
}

// ---------------------------------------------------------------- time and drawing

void WindowManager::Tick(float now) {
  if (suppressed_) return;
  // TooltipChanged lets a tooltip that is already showing be rebuilt. hoverStart_ is taken from
  // RealTimeNow, so now has to come from the same clock.
  if ((!tooltip_->IsVisible() || TooltipChanged) && now - hoverStart_ > kTooltipDelay && hovered_) {
    TooltipChanged = false;
    ShowTooltip(hovered_->Tooltip());
  }
  if (now - lastWindowTick_ >= kWindowTickInterval) {
    // Set to now rather than advanced by the interval, so a long frame causes one tick, not a
    // burst to catch up.
    lastWindowTick_ = now;
    const std::vector<Widget*> windows = windows_;
    for (Widget* window : windows) {
      // A tick may close other windows.
      if (IndexOf(window) >= 0 && (window->Flags() & kWidgetTicks)) window->OnTick();
    }
  }
}

void WindowManager::DrawAll() {
  if (suppressed_) return;
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  SetPointFiltering();
  // From the back to the front: with the depth test off, paint order alone decides what covers
  // what.
  for (int i = WindowCount() - 1; i >= 0; --i) {
    if (Widget* window = WindowAtIndex(i)) window->Draw(nullptr);
  }
  SetLinearFiltering();
}

void WindowManager::ShowTooltip(const char* text) {
  TooltipLabel& label = *tooltip_;
  label.SetText(text);
  label.textColor = 0xffffffffu;
  label.fillColor = 0xb0000000u;
  // Set directly: a tree change would run a hover update, which may hide it again.
  label.SetFlags(kWidgetVisible);
  const UiFont font = PlainFont(3);
  const int w = static_cast<int>(TextWidth(font, text));
  const int h = static_cast<int>(TextHeight(font, text));
  // The box stands on the pointer with a margin of 4: pointer (100, 200) and a text of 80 by 16
  // give 96, 180 to 184, 204 before the screen limits apply.
  label.SetRect(KeepOnScreen({pointer_.x - 4, pointer_.y - h - 4, pointer_.x + w + 4, pointer_.y + 4}));
}

WidgetRect WindowManager::KeepOnScreen(WidgetRect r) {
  if (r.x0 < 0) r = r.Moved(-r.x0, 0);
  if (r.y0 < 0) r = r.Moved(0, -r.y0);
  // On a screen 800 wide, 780 to 860 becomes 720 to 800. The right and bottom limits are applied
  // last and win: a box from 0 to 900 ends up at -100 to 800.
  if (r.x1 > ScreenWidth()) r = r.Moved(ScreenWidth() - r.x1, 0);
  if (r.y1 > ScreenHeight()) r = r.Moved(0, ScreenHeight() - r.y1);
  return r;
}

void WindowManager::HideTooltip() {
  tooltip_->ClearFlags(kWidgetVisible);
  // The delay restarts even if no tooltip was showing, so each key or button press puts the next
  // one off.
  hoverStart_ = RealTimeNow();
}

// ---------------------------------------------------------------- help popups and highlighting

void WindowManager::RaiseHelpPopups() {
  // A copy, because BringToFront reorders windows_ during the walk.
  const std::vector<Widget*> windows = windows_;
  for (Widget* window : windows) {
    if (IndexOf(window) < 0) continue;
    window->RaiseHelpPopup();
    for (int c = 0; c < window->GetChildCount(); ++c) window->GetChild(c)->RaiseHelpPopup();
  }
  // A help popup that is a window of its own, such as the keys help, comes forward as well: the
  // frame brings the HUD's panels to the front before this, and the keys help opened over a
  // building's action panel was drawn beneath it.
  for (Widget* window : windows) {
    if (IndexOf(window) >= 0 && dynamic_cast<HelpPopup*>(window) != nullptr) BringToFront(window);
  }
}

void WindowManager::OnHelpPopupCreated() {
  ++helpPopups_;
  tooltip_->ClearFlags(kWidgetVisible);
}

void WindowManager::OnHelpPopupDestroyed() {
  // Reset puts the count to 0, so a popup destroyed after it must not take the count below that.
  if (helpPopups_ > 0) --helpPopups_;
  tooltip_->SetFlags(kWidgetVisible);
}

void WindowManager::SetHighlight(IconId id, bool on) {
  if (on) {
    // Ids are not merged: one switched on twice stays highlighted until it has been switched off
    // twice.
    highlighted_.push_back(id);
    return;
  }
  if (id == kAllIcons) {
    highlighted_.clear();
    const std::vector<Widget*> windows = windows_;
    for (Widget* window : windows) {
      window->SetHighlight(kAllIcons, false);
      for (int c = 0; c < window->GetChildCount(); ++c) window->GetChild(c)->SetHighlight(kAllIcons, false);
    }
    return;
  }
  // Removes a single entry. While kAllIcons is in the list, the id still counts as highlighted.
  auto it = std::find(highlighted_.begin(), highlighted_.end(), id);
  if (it != highlighted_.end()) highlighted_.erase(it);
}

bool WindowManager::IsHighlighted(IconId id) const {
  if (highlighted_.empty()) return false;
  for (IconId h : highlighted_) {
    if (h == kAllIcons || h == id) return true;
  }
  return false;
}

// ---------------------------------------------------------------- bookkeeping

void WindowManager::ForgetWidget(const Widget* widget) {
  if (!widget) return;
  if (hovered_ == widget) hovered_ = nullptr;
  if (windowUnder_ == widget) windowUnder_ = nullptr;
  if (capture_ == widget) capture_ = nullptr;
  if (entering_ == widget) entering_ = nullptr;
  const int index = IndexOf(widget);
  if (index >= 0) windows_.erase(windows_.begin() + index);
}

// ---------------------------------------------------------------- free functions

int GetUiTexture(std::string_view folder, std::string_view name, uint32_t group) {
  CrContext& c = Cr();
  c.crMipLevels = 1;
  const int texture = crTGet(folder, name, group);
  // The setting lives in the shared context, so it must be put back or later texture loads would
  // also run with a level count of 1.
  c.crMipLevels = -1;
  return texture;
}

Entity*& HintEntity() {
  static Entity* entity = nullptr;
  return entity;
}

void CloseEntityHint() {
  Entity* entity = HintEntity();
  // Cleared before HideHint, so a nested call from there finds no entity and does nothing.
  HintEntity() = nullptr;
  if (entity) entity->HideHint();
}

}  // namespace kvz
