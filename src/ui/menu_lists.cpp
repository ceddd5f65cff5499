// Menu lists, listings and choice cyclers; see menu_lists.h.
#include "ui/menu_lists.h"

#include <algorithm>

#include "entities/entity_services.h"
#include "ui/bound_file.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Hands the top-left corner of the parent's placed rectangle to each child as its drawing origin.
// Both callers draw their own text first, so children land on top of it.
void DrawChildrenAt(Widget& widget, const WidgetRect& placed) {
  const WidgetPoint o{placed.x0, placed.y0};
  for (int i = 0; i < widget.GetChildCount(); ++i) widget.GetChild(i)->Draw(&o);
}

}  // namespace

// ---------------------------------------------------------------- MenuList

MenuList::MenuList(const WidgetRect& rect, int capacity)
    : MenuItem(rect), capacity_(std::max(capacity, 8)), choice_(capacity) {
  // A new list has no choice: choice_ starts at the capacity, not at an item's index, and
  // GetChoice turns an index outside the items into -1.
  const UiFont menu = MenuFont();
  scaleX = menu.scaleX;
  scaleY = menu.scaleY;
  items_.reserve(static_cast<size_t>(capacity_));
}

// A bound file is written here, when the list goes away; choosing an item only changes memory.
MenuList::~MenuList() { SaveChoice(); }

int MenuList::OnChar(int, bool) { return 0; }

int MenuList::OnWheel(float delta) {
  if (items_.empty()) return 0;
  const int c = GetChoice();
  // With nothing chosen yet, the first wheel step in either direction picks item 0. After that the
  // choice stops at both ends instead of wrapping.
  if (c < 0) {
    choice_ = 0;
  } else if (delta < 0.0f) {
    choice_ = std::max(c - 1, 0);
  } else {
    choice_ = std::min(c + 1, GetCount() - 1);
  }
  selectCallback.Run(this);
  return 1;
}

// Items beyond the capacity are dropped silently, and null text becomes an empty item, so later
// items keep their expected index.
void MenuList::AddItem(const char* text) {
  if (GetCount() < capacity_) items_.emplace_back(text ? text : "");
}

void MenuList::RemoveItem(int index) {
  if (index >= 0 && index < GetCount()) items_.erase(items_.begin() + index);
}

// The pointer refers to the list's own string, so it must not be kept across changes to the items.
const char* MenuList::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].c_str() : nullptr;
}

int MenuList::GetChoice() const { return choice_ >= 0 && choice_ < GetCount() ? choice_ : -1; }

// The index is stored unchecked: one outside the items leaves GetChoice at -1, and the callback
// still runs.
void MenuList::Choose(int index) {
  choice_ = index;
  selectCallback.Run(this);
}

// A hit also moves the choice to the first equal item, without running the callback. A miss leaves
// the choice as it was.
int MenuList::FindItem(const char* text) {
  if (!text) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<size_t>(i)] == text) {
      choice_ = i;
      return i;
    }
  }
  return -1;
}

// The callback runs even when nothing matched. The result is the choice read before it, so a
// callback that changes the choice does not alter the return value.
int MenuList::ChooseMatching(const char* text) {
  FindItem(text);
  const int choice = GetChoice();
  selectCallback.Run(this);
  return choice;
}

// Fill the list before binding, since the saved line is matched against the items present now. An
// unknown line selects item 0, an unreadable file keeps the current choice, and the callback runs
// in both cases. Null unbinds without a callback, and nothing is saved on destruction.
void MenuList::BindFile(const char* path) {
  if (!path) {
    path_.reset();
    return;
  }
  path_ = path;
  if (std::optional<std::string> line = ReadBoundLine(*path_)) {
    if (FindItem(line->c_str()) < 0) choice_ = 0;
  }
  selectCallback.Run(this);
}

void MenuList::SaveChoice() {
  const int choice = GetChoice();
  if (path_ && choice >= 0) WriteBoundFile(*path_, items_[static_cast<size_t>(choice)]);
}

// ---------------------------------------------------------------- ListingItem

ListingItem::ListingItem(const WidgetRect& rect, int capacity) : MenuList(rect, capacity), hoveredRow_(-1) {
  scrollTexture_ = GetUiTexture("data\\layout\\slider", "vertical_slider.tga", kTextureGroupPermanent);
}

// Shares the height among the items, then limits it, with minRowHeight winning over maxRowHeight.
// For example, 30 items in 100 pixels fit at 3 each; a minimum of 12 raises that to 12, and
// VisibleRows then gives 100 / 12 = 8.
int ListingItem::RowHeight() const {
  const int n = GetCount();
  const int height = Rect().Height();
  const int fit = n > 0 ? height / n : height;
  // At least one pixel: more items than pixels would otherwise give rows of height 0.
  return std::max({minRowHeight, std::min(fit, maxRowHeight), 1});
}

int ListingItem::VisibleRows() const {
  const int n = GetCount();
  if (n == 0) return 0;
  return std::clamp(Rect().Height() / RowHeight(), 0, n);
}

// Drawing, hovering and clicking all take the boundary between text and scroll bar from here, so
// they agree on it.
int ListingItem::TextAreaWidth() const { return HasScrollBar() ? Rect().Width() * 9 / 10 : Rect().Width(); }

// Keeps firstRow_ between 0 and the last position that still fills the view: 30 items with 8
// visible stop at 22. Scroll(0) only reapplies these limits.
void ListingItem::Scroll(int rows) {
  firstRow_ = std::clamp(firstRow_ + rows, 0, std::max(GetCount() - VisibleRows(), 0));
}

int ListingItem::Draw(const WidgetPoint* origin) {
  if (!IsVisible() || GetCount() == 0) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  UiFont font = Font();
  const float lineHeight = LineHeight(font);
  const int rowHeight = RowHeight();
  const int visible = VisibleRows();
  // The item count may have changed since the last scroll; without this the row loops below could
  // run past the last item.
  Scroll(0);
  if (static_cast<float>(rowHeight) < lineHeight && lineHeight > 0.0f) {
    // Squeezes the text vertically to fit a low row: a 16-pixel line in a 12-pixel row is scaled
    // by 0.75.
    font.scaleY *= static_cast<float>(rowHeight) / lineHeight;
  }
  const float area = static_cast<float>(TextAreaWidth());
  if (HasScrollBar()) {
    DrawTexturedRect(scrollTexture_, static_cast<float>(r.x0 + r.Width() * 9 / 10), static_cast<float>(r.y0),
                     static_cast<float>(r.x1 * 47 / 48), static_cast<float>(r.y1), 0.0f, 0.0f, 1.0f, 1.0f,
                     0xffffffffu);
  }
  const int horizontal = HorizontalAlignment(alignment);
  const int vertical = VerticalAlignment(alignment);
  const bool column = horizontal == kAlignBlockStart || horizontal == kAlignBlockEnd;
  float widest = 0.0f;
  // Block alignment centres a column as wide as the widest visible text, then aligns rows inside
  // it. With an area of 200 and a widest text of 120, the column starts at 40; an 80-wide text
  // goes at 40 for block start and at 80 for block end.
  if (column) {
    for (int i = firstRow_; i < firstRow_ + visible; ++i) widest = std::max(widest, TextWidth(font, ItemText(ItemAt(i))));
  }
  const float columnX = (area - widest) / 2.0f;
  const int chosen = GetChoice();
  const int hovered = HoveredRow();
  for (int i = firstRow_; i < firstRow_ + visible; ++i) {
    const char* text = ItemText(ItemAt(i));
    const float tw = TextWidth(font, text);
    const float th = TextHeight(font, text);
    float dx = 0.0f;
    if (column) {
      dx = horizontal == kAlignBlockStart ? columnX : columnX + widest - tw;
    } else {
      dx = AlignOffset(horizontal, area, tw);
    }
    const float dy = static_cast<float>((i - firstRow_) * rowHeight) +
                     AlignOffset(vertical, static_cast<float>(rowHeight), th);
    ArgbColor ink = normalColor;
    if (i == chosen && i == hovered) {
      ink = chosenHoveredColor;
    } else if (i == chosen) {
      ink = chosenColor;
    } else if (i == hovered) {
      ink = activeColor;
    }
    DrawText(font, r.x0 + static_cast<int>(dx), r.y0 + static_cast<int>(dy), text, ink);
  }
  DrawChildrenAt(*this, r);
  return 0;
}

int ListingItem::OnMove(const WidgetPoint& pointer) {
  const WidgetRect sr = ScreenRect();
  const int x = pointer.x - sr.x0;
  const int y = pointer.y - sr.y0;
  if (x > 0 && x < Rect().Width() && y > 0 && y < Rect().Height()) {
    // Over the scroll bar no row is highlighted.
    if (x >= TextAreaWidth()) {
      hoveredRow_ = -1;
    } else {
      const int row = firstRow_ + y / RowHeight();
      // Rows may end above the bottom edge: with 3 items of 20 pixels, y = 90 gives row 4, which
      // is no item.
      hoveredRow_ = row < GetCount() ? row : -1;
    }
  }
  return 1;
}

void ListingItem::OnLeave() {
  hoveredRow_ = -1;
  MenuList::OnLeave();
}

int ListingItem::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  // Only the release of button 0 acts here; the rest goes straight to Widget. The x and y used
  // below are relative to this widget.
  if (button != 0 || pressed) return Widget::OnButton(button, pressed, x, y);
  if (GetCount() == 0) return 1;
  PlayMenuClick();
  const int width = Rect().Width();
  const int height = Rect().Height();
  if (x > 0 && x < width && y > 0 && y < height) {
    // Limits firstRow_ before it is used to turn y into a row, as Draw does.
    Scroll(0);
    if (x < TextAreaWidth()) {
      const int row = firstRow_ + y / RowHeight();
      if (row < GetCount()) {
        // The choice is set first so that the callback can read the new one.
        SetChoice(row);
        selectCallback.Run(this);
      }
    } else {
      // A click in the lower half of the bar scrolls down one row, otherwise up one; the choice
      // stays.
      Scroll(y > height / 2 ? 1 : -1);
    }
  }
  return 1;
}

// Unlike MenuList, the wheel moves the view and neither changes the choice nor runs the callback.
int ListingItem::OnWheel(float delta) {
  Scroll(delta > 0.0f ? 1 : -1);
  return 1;
}

// ---------------------------------------------------------------- ChooseItem

ChooseItem::ChooseItem(const WidgetRect& rect, int margin, int capacity) : MenuList(rect, capacity), leftMargin(margin) {
  // Draw shows only the chosen item, so it needs a valid choice as soon as items are added.
  SetChoice(0);
}

int ChooseItem::Draw(const WidgetPoint* origin) {
  if (!IsVisible() || GetCount() == 0) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const int chosen = GetChoice();
  if (chosen >= 0) {
    const UiFont font = Font();
    const char* text = ItemText(ItemAt(chosen));
    const float tw = TextWidth(font, text);
    const float th = TextHeight(font, text);
    const float width = static_cast<float>(r.Width());
    float dx = 0.0f;
    switch (HorizontalAlignment(alignment)) {
      case kAlignStart:
      case kAlignBlockStart:
        dx = static_cast<float>(leftMargin);
        break;
      case kAlignEnd:
      case kAlignBlockEnd:
        dx = width - tw;
        break;
      default:
        // Centres the text in the space right of the margin: width 200, margin 40 and text 60 give
        // 90, so the text's middle is at 120, halfway between 40 and 200.
        dx = (width - tw + static_cast<float>(leftMargin)) / 2.0f;
        break;
    }
    const float dy = AlignOffset(VerticalAlignment(alignment), static_cast<float>(r.Height()), th);
    DrawText(font, r.x0 + static_cast<int>(dx), r.y0 + static_cast<int>(dy), text,
             IsHovered() ? activeColor : normalColor);
  }
  DrawChildrenAt(*this, r);
  return 0;
}

int ChooseItem::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  if (button != 0 || pressed) return Widget::OnButton(button, pressed, x, y);
  PlayMenuClick();
  if (GetCount() > 0) {
    // Each click steps to the next item and wraps from last to first. With no valid choice, -1 + 1
    // gives item 0. The count check above also prevents a division by zero.
    SetChoice((GetChoice() + 1) % GetCount());
    selectCallback.Run(this);
  }
  return 1;
}

}  // namespace kvz
