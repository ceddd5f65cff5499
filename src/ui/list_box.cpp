// The drop-down list box; see list_box.h.
#include "ui/list_box.h"

#include <algorithm>

#include "ui/window_manager.h"

namespace kvz {
namespace {

// Boxes dropped down out of their parent, so that a parent that goes or replaces one can put it
// back first.
std::vector<ListBox*>& DroppedBoxes() {
  static std::vector<ListBox*> boxes;
  return boxes;
}

// Does nothing for a box that is not listed, so the destructor can call it for a box that never
// dropped down.
void Forget(ListBox* box) {
  auto& boxes = DroppedBoxes();
  boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
}

constexpr int kArrowBoxSize = 10;
constexpr int kArrowBoxSpace = 14;

}  // namespace

ListBox::ListBox(const WidgetRect& rect, int capacity, int slot)
    : Widget(rect), fontSlot(slot), capacity_(std::max(capacity, 8)) {
  items_.reserve(static_cast<size_t>(capacity_));
}

// Without this the registry would keep a dangling pointer, which CloseDroppedListBoxesOf would
// follow.
ListBox::~ListBox() { Forget(this); }

UiFont ListBox::Font() const {
  // A scale from SetTextScale only counts in slot 0; other slots use their plain font.
  if (fontSlot != 0) return PlainFont(fontSlot);
  return scaleSet_ ? UiFont{0, scaleX_, scaleY_, spacing_} : MenuFont();
}

float ListBox::ItemLineHeight() const { return LineHeight(Font()); }

int ListBox::AddItem(const char* text) {
  if (GetCount() < capacity_) items_.emplace_back(text ? text : "");
  return GetCount();
}

const char* ListBox::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].c_str() : nullptr;
}

void ListBox::RemoveItem(int index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
  // Removing the last of three items while it is selected moves the selection from 2 to 1. An
  // emptied list keeps 0, which GetSelection reports as -1, so the next item added is selected at
  // once.
  if (selection_ >= GetCount()) selection_ = std::max(GetCount() - 1, 0);
}

int ListBox::GetSelection() const { return items_.empty() ? -1 : selection_; }

void ListBox::SetSelection(int index) {
  if (index >= 0 && index < GetCount()) selection_ = index;
}

void ListBox::SetTextScale(float x, float y, float spacing) {
  scaleX_ = x;
  scaleY_ = y;
  spacing_ = spacing;
  scaleSet_ = true;
}

int ListBox::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const UiFont font = Font();
  const float lh = LineHeight(font);
  const float border = static_cast<float>(Border());
  const ArgbColor highlight = (boxFlags & kListOwnHighlight) ? highlightColor : StyleColor(4);
  if (IsDroppedDown()) {
    const float bottom = scaleSet_ ? static_cast<float>(r.y0) + static_cast<float>(GetCount()) * lh
                                   : static_cast<float>(r.y1);
    DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0) - border, static_cast<float>(r.x1),
              bottom + border, border, StyleColor(0), StyleColor(1), StyleColor(2));
    for (int i = 0; i < GetCount(); ++i) {
      const char* text = items_[static_cast<size_t>(i)].c_str();
      const float tw = TextWidth(font, text);
      DrawText(font, r.x0 + static_cast<int>((static_cast<float>(r.Width()) - tw) / 2.0f),
               r.y0 + static_cast<int>(static_cast<float>(i) * lh), text, i == selection_ ? highlight : textColor);
    }
    return 0;
  }
  // Centres the arrow box vertically and also serves as the left margin: a height of 24 gives 7.
  const int inset = (r.Height() - kArrowBoxSize) / 2;
  const bool arrow = (boxFlags & kListArrowBox) != 0;
  if (arrow) {
    DrawBevel(static_cast<float>(r.x0 + inset), static_cast<float>(r.y0 + inset),
              static_cast<float>(r.x0 + inset + kArrowBoxSize), static_cast<float>(r.y1 - inset), border,
              StyleColor(0), StyleColor(1), StyleColor(2));
  }
  DrawBevel(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1),
            border, StyleColor(0), StyleColor(1), StyleColor(2));
  if (!items_.empty()) {
    const char* text = items_[static_cast<size_t>(selection_)].c_str();
    const float th = TextHeight(font, text);
    DrawText(font, r.x0 + inset + (arrow ? kArrowBoxSpace : 0),
             r.y0 + static_cast<int>((static_cast<float>(r.Height()) - th) / 2.0f), text,
             IsHovered() ? highlight : textColor);
  }
  return 0;
}

int ListBox::OnChar(int, bool) { return 0; }

// Turns the box from a child into a window of its own; CloseDropDown undoes it. The parent must
// not be null, and it and the rectangle are saved first because the steps below replace both.
void ListBox::Open() {
  Widget* parent = Parent();
  boxFlags |= kListDroppedDown;
  savedRect_ = Rect();
  savedParent_ = parent;
  WidgetPoint offset;
  parent->GetClientOffset(offset);
  // A child's rectangle is relative to its parent's client area, a window's to the screen. A box
  // at 40 in a parent at 100 with a client offset of 20 lands at 160.
  const int dx = parent->Rect().x0 + offset.x;
  const int dy = parent->Rect().y0 + offset.y;
  // Five items of 20 pixels need 100: from top 700 on a 768-pixel screen they would end at 800, so
  // the list moves up to 668.
  const int height = static_cast<int>(static_cast<float>(GetCount()) * ItemLineHeight());
  int top = savedRect_.y0 + dy;
  const int bottom = top + height;
  // Near the bottom of the screen the list drops upwards so that its items stay visible.
  if (bottom > ScreenHeight()) top = ScreenHeight() - height;
  DroppedBoxes().push_back(this);
  parent->RemoveChild(this, false);
  SetRect({savedRect_.x0 + dx, top, savedRect_.x1 + dx, bottom});
  WindowManager& wm = GetWindowManager();
  wm.AddWindow(this);
  wm.BringToFront(this);
  // With the capture, a button released outside the list still arrives here and closes it.
  wm.SetCapture(this);
}

void ListBox::CloseDropDown() {
  if (!IsDroppedDown()) return;
  Widget* parent = savedParent_;
  savedParent_ = nullptr;
  Forget(this);
  if (parent) {
    parent->AddChild(this);
    SetStyle(StyleIndex());
  }
  GetWindowManager().RemoveWindow(this, false);
  // Back to the rectangle relative to the parent, in place of the screen one set by Open.
  SetRect(savedRect_);
  boxFlags &= ~kListDroppedDown;
}

void ListBox::Close(bool choose, int y) {
  const float lh = ItemLineHeight();
  // With lines of 20 pixels, y 45 picks item 2. The clamp covers a y below the last line.
  if (choose && lh > 0.0f && GetCount() > 0) selection_ = std::clamp(static_cast<int>(static_cast<float>(y) / lh), 0, GetCount() - 1);
  // Read before CloseDropDown, which clears the member.
  Widget* parent = savedParent_;
  CloseDropDown();
  WindowManager& wm = GetWindowManager();
  // The callback may delete the box: only locals afterwards.
  select.Run(this);
  wm.BringToFront(parent);
  wm.ReleaseCapture();
}

int ListBox::OnButton(int button, int pressed, int x, int y) {
  // An empty list swallows the click, so Open has at least one item to show.
  if (items_.empty()) return 1;
  if (OpenHelpPopup(button, pressed)) return 1;
  if (button != 0) return Widget::OnButton(button, pressed, x, y);
  if (IsDroppedDown()) {
    // The press that opened the list is followed by its release, which ends here, so holding,
    // dragging and releasing picks an item in one movement. A release outside passes false, yet
    // select still runs, with the selection OnMove last set.
    if (pressed) return 1;
    const bool inside = x > 0 && x < Rect().Width() && y > 0 && y < Rect().Height();
    Close(inside, y);
    return 1;
  }
  if (pressed && Parent()) Open();
  return 1;
}

int ListBox::OnWheel(float delta) {
  // Returning 0 leaves the wheel unhandled while the list is down or empty.
  if (IsDroppedDown() || items_.empty()) return 0;
  if (delta > 0.0f) {
    selection_ = std::max(selection_ - 1, 0);
  } else {
    // A delta of zero also counts as a step down. At either end the selection stays put, but
    // select still runs.
    selection_ = std::min(selection_ + 1, GetCount() - 1);
  }
  select.Run(this);
  return 1;
}

int ListBox::OnMove(const WidgetPoint& pointer) {
  if (!IsDroppedDown()) return 1;
  const WidgetRect& r = Rect();
  const float lh = ItemLineHeight();
  if (lh > 0.0f && GetCount() > 0 && pointer.x > r.x0 && pointer.x < r.x1 && pointer.y > r.y0 && pointer.y < r.y1) {
    // Moving the pointer changes the selection itself, not just a highlight. While dropped down
    // the rectangle is in screen pixels like the pointer: top 100, lines of 20 and pointer 165
    // give item 3.
    selection_ = std::clamp(static_cast<int>(static_cast<float>(pointer.y - r.y0) / lh), 0, GetCount() - 1);
  }
  return 1;
}

void CloseDroppedListBoxesOf(const Widget* parent) {
  if (!parent || DroppedBoxes().empty()) return;
  // Works on a copy because CloseDropDown erases the box from the registry, which would invalidate
  // the loop's iterators.
  const std::vector<ListBox*> boxes = DroppedBoxes();
  for (ListBox* box : boxes) {
    if (box->SavedParent() == parent) box->CloseDropDown();
  }
}

bool CloseDroppedListBox(const Widget* child, const Widget* parent) {
  for (ListBox* box : DroppedBoxes()) {
    // Only addresses are compared, so the child may be any kind of widget.
    if (box == child && box->SavedParent() == parent) {
      box->CloseDropDown();
      // Has to return right here: the close has just changed the vector this loop runs over.
      return true;
    }
  }
  return false;
}

}  // namespace kvz
