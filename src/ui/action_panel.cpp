// Panel tabs and the building panel; see action_panel.h.
#include "ui/action_panel.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "economy/economy_install.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/technology.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_events.h"
#include "render/font.h"
#include "ui/event_messages.h"
#include "ui/hud_texts.h"
#include "ui/quick_icons.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {

// FillButton, SetIcon and the other setters leave this override alone, so each button made by
// MakeButton starts with the same value.
constexpr uint32_t kPanelAlpha = 0xfe000000u;

// Stores its own copy, so the caller's buffer may be reused after the call. Null empties the slot,
// while an empty string is kept as a text; TextOrNull hands back that same difference between no
// text and an empty one.
void CopyText(std::optional<std::string>& slot, const char* text) {
  if (text) {
    slot = text;
  } else {
    slot.reset();
  }
}

// The pointer leads into the slot's own string, so it holds just until that slot is next assigned
// or reset.
const char* TextOrNull(const std::optional<std::string>& slot) { return slot ? slot->c_str() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- PanelTab

PanelTab::PanelTab() = default;

// Every list setter goes through this check, which is why a bad list or index is silently ignored
// there. List 2, the grid, has no items and gives null. The pointer leads into the vector, so it
// must not be kept across SetListSize or Reset.
PanelTab::Item* PanelTab::ItemRef(int list, int index) {
  if (list < 0 || list > 1 || index < 0) return nullptr;
  List& l = lists_[list];
  if (static_cast<uint32_t>(index) >= l.Size()) return nullptr;
  return &l.items[static_cast<size_t>(index)];
}

void PanelTab::SetListSize(int list, uint32_t size) {
  if (list == 2) {
    // The cell arrays hold 16 rows; a larger count would read past them.
    gridRows_ = std::min<uint32_t>(size, kPanelTabRows);
    // The cells themselves are not cleared; a new row count alone leaves old icons in place until
    // SetIcon or Reset replaces them.
    gridScroll_ = 0;
    return;
  }
  if (list < 0 || list > 1) return;
  // Earlier items are all dropped, even when the size stays the same. Selection and progress
  // survive and apply to the new items, so a caller that refills a list has to set them again if
  // they changed.
  lists_[list].items.assign(size, Item{});
  lists_[list].scroll = 0;
}

void PanelTab::SetListItem(int list, int index, IconId icon, const char* text, const char* hint) {
  if (Item* item = ItemRef(list, index)) {
    item->icon = icon;
    CopyText(item->text, text);
    CopyText(item->hint, hint);
  }
}

void PanelTab::SetListValue(int list, int index, int32_t value) {
  if (Item* item = ItemRef(list, index)) item->value = value;
}

void PanelTab::SetListMark(int list, int index, char mark) {
  if (Item* item = ItemRef(list, index)) item->mark = mark;
}

// The index is an item position, not a button position, and it is not checked against the size. A
// value that matches no item, such as -1, simply leaves every item without a frame in ShowLists.
void PanelTab::SetSelection(int list, int index) {
  if (list == 0 || list == 1) lists_[list].selection = index;
}

// One value per list, not per item: it is displayed on the button showing item 0 and disappears
// when the list is scrolled away from it.
void PanelTab::SetProgress(int list, float progress) {
  if (list == 0 || list == 1) lists_[list].progress = progress;
}

void PanelTab::SetIcon(int column, int row, IconId icon, const char* text, const char* hint) {
  if (!ValidCell(column, row)) return;
  Cell& cell = CellRef(column, row);
  cell.icon = icon;
  CopyText(cell.text, text);
  CopyText(cell.hint, hint);
  // The count can grow here but not shrink, even when the icon written is 0xFFFFFFFF. With 3 rows,
  // writing to row 4 makes it 5; writing to row 1 leaves it at 3.
  gridRows_ = std::max(gridRows_, static_cast<uint32_t>(row + 1));
}

void PanelTab::SetCellMark(int column, int row, char mark) {
  if (ValidCell(column, row)) CellRef(column, row).mark = mark;
}

void PanelTab::SetCellFrame(int column, int row, uint8_t frame) {
  if (ValidCell(column, row)) CellRef(column, row).frame = frame;
}

void PanelTab::SetCellFlag(int column, int row, int32_t flag) {
  if (ValidCell(column, row)) CellRef(column, row).flag = flag;
}

void PanelTab::SetCellValue(int column, int row, int which, float value) {
  if (ValidCell(column, row) && which >= 0 && which < 3) CellRef(column, row).values[which] = value;
}

// Areas here are numbered 0 and 1 for the lists and anything else for the grid, unlike the kArea
// constants used by GetIcon and the click callback, where 0 is the grid.
void PanelTab::SetScroll(int32_t position, int area) {
  if (area == 0 || area == 1) {
    // These are the numbers of buttons the building panel has for each list. With 5 items in the
    // first list, positions 2, 4 and 6 all give 2, while 5 gives 0.
    const int32_t visible = area == 0 ? 3 : 4;
    const int32_t size = static_cast<int32_t>(lists_[area].Size());
    uint32_t scroll = 0;
    // A position of exactly the list's size resets to the top; one past it still shows the
    // last page.
    if (size > visible && position >= 0 && position != size) scroll = static_cast<uint32_t>(std::min(position, size - visible));
    lists_[area].scroll = scroll;
    return;
  }
  const int32_t rows = static_cast<int32_t>(gridRows_);
  // The window is 3 rows high, so the last scroll is rows - 3: with 7 rows a position of 9 becomes
  // 4. Testing the row count first keeps that difference from going negative.
  if (rows < 3 || position < 0) {
    gridScroll_ = 0;
  } else {
    gridScroll_ = static_cast<uint32_t>(std::min(position, rows - 3));
  }
}

uint32_t PanelTab::GetScroll(int area) const {
  if (area == 0) return lists_[0].scroll;
  if (area == 1) return lists_[1].scroll;
  return gridScroll_;
}

// Grid and lists report a bad index differently: 0xFFFFFFFF for the grid, kEmptyIcon for a list,
// so a caller has to test for the one that fits the area.
IconId PanelTab::GetIcon(int area, int index) const {
  if (area == kAreaGrid) {
    if (index < 0 || index >= kPanelTabCells) return 0xFFFFFFFFu;
    // Reading order counts four to a row although the cells are stored column by column: index 6
    // is column 2, row 1.
    return CellAt(index % kPanelTabColumns, index / kPanelTabColumns).icon;
  }
  if (area == kAreaFirstList || area == kAreaSecondList) {
    // Click areas 1 and 2 stand for lists 0 and 1.
    const List& l = lists_[area - 1];
    if (index < 0 || static_cast<uint32_t>(index) >= l.Size()) return kEmptyIcon;
    return l.items[static_cast<size_t>(index)].icon;
  }
  return 0xFFFFFFFFu;
}

// Each pass carries the item that belongs last up to position i. Whole cells are swapped, so
// texts, marks, flags and values stay with their icon. Blank cells are passed to compare as well;
// it should place them after real items, because RepackGrid drops what ends up at position 48 or
// later. Where compare says false for equal items, they keep their order.
void PanelTab::SortGrid(bool (*compare)(IconId a, IconId b)) {
  if (compare == nullptr) return;
  for (int i = kPanelTabCells - 1; i >= 0; --i) {
    for (int j = 0; j < i; ++j) {
      if (compare(GridCell(j).icon, GridCell(j + 1).icon)) std::swap(GridCell(j), GridCell(j + 1));
    }
  }
  RepackGrid();
}

void PanelTab::RepackGrid() {
  // Repack 3 to a row; positions 0-2 stand where they are.
  for (int n = 47; n >= 3; --n) {
    // Position n sits at column n % 4, row n / 4 and goes to column n % 3, row n / 3, which is n /
    // 3 places later in reading order: 3 goes to 4, 4 to 5, 47 to 62. Running downwards means the
    // target has already been moved out or lies beyond 47; running upwards would overwrite items
    // not yet moved.
    Cell moved = std::move(GridCell(n));
    // Moving from a cell leaves its icon number behind, so the source must be reset or the item
    // would show twice.
    GridCell(n) = Cell{};
    CellRef(n % 3, n / 3) = std::move(moved);
  }
  // Cells beyond reading position 47 are not moved by the repack; cleared, so that no stray
  // item overlaps the repacked rows.
  for (int n = 48; n < kPanelTabCells; ++n) {
    const int column = n % 4;
    const int row = n / 4;
    // For columns 0 to 2 the second test holds in every row, as row 15, column 2 gives 47. What
    // gets cleared is therefore column 3 of rows 12 to 15.
    if (column < 3 && row * 3 + column < 48) continue;  // a repacked place
    CellRef(column, row) = Cell{};
  }
  // The count runs to the last row holding an icon, so blank rows above it are included. It is
  // rebuilt because the repack spreads items over more rows: 8 items fill 2 rows of four but 3
  // rows of three.
  uint32_t rows = 0;
  for (int row = 0; row < kPanelTabRows; ++row) {
    for (int column = 0; column < kPanelTabColumns; ++column) {
      if (CellAt(column, row).icon != 0xFFFFFFFFu) rows = static_cast<uint32_t>(row + 1);
    }
  }
  gridRows_ = rows;
}

void PanelTab::Reset() {
  for (List& l : lists_) {
    l.items.clear();
    // clear() alone would keep the vector's memory; this asks for it to be given back.
    l.items.shrink_to_fit();
    l.selection = -1;
    l.progress = -1.0f;
  }
  lists_[0].scroll = 0;
  lists_[1].scroll = 0;
  gridRows_ = 0;
  for (Cell& c : cells_) {
    c.icon = 0xFFFFFFFFu;
    c.mark = 0;
    c.text.reset();
    c.hint.reset();
  }
}

// ---------------------------------------------------------------- click handlers

namespace {

// The void pointer must be an ActionPanel pointer, as MakeButton passes it; a pointer to another
// base converted to void* would not survive this cast. The tag is the button's place on screen,
// and the scroll is added later in GridClick or ListClick.
void OnGridButton(Widget* button, void* panel) { static_cast<ActionPanel*>(panel)->GridClick(static_cast<int>(button->tag)); }
void OnFirstListButton(Widget* button, void* panel) {
  static_cast<ActionPanel*>(panel)->ListClick(0, static_cast<int>(button->tag));
}
void OnSecondListButton(Widget* button, void* panel) {
  static_cast<ActionPanel*>(panel)->ListClick(1, static_cast<int>(button->tag));
}
void OnArrowButton(Widget* button, void* panel) { static_cast<ActionPanel*>(panel)->ArrowClick(static_cast<int>(button->tag)); }
void OnActionButton(Widget* button, void* panel) { static_cast<ActionPanel*>(panel)->ActionClick(button); }
void OnTabButton(Widget* button, void* panel) { static_cast<ActionPanel*>(panel)->SelectTab(static_cast<int>(button->tag)); }

// Closes a HUD window held in a slot.
template <typename T>
void CloseSlot(T*& slot) {
  if (slot == nullptr) return;
  Widget* window = slot;
  // The slot is emptied before the window goes, so code that reads the slot during the removal
  // finds null instead of a window being torn down.
  slot = nullptr;
  WindowManager& wm = GetWindowManager();
  // The window is deleted here just when RemoveWindow returns nonzero; on zero this function
  // leaves it alone.
  if (wm.RemoveWindow(window, true) != 0) delete window;
}

}  // namespace

// ---------------------------------------------------------------- ActionPanel

IconButton* ActionPanel::MakeButton(const WidgetRect& rect, WidgetCallback click, uint32_t tag) {
  // The callback may be null, as for the entity button. The panel keeps the result as a plain
  // pointer beside the child list, and its destructor does not delete buttons itself.
  auto* button = new IconButton(rect);
  button->alphaOverride = kPanelAlpha;
  button->tag = tag;
  button->click = {click, this};
  AddChild(button);
  return button;
}

ActionPanel::ActionPanel(int infoMode, bool building) : Widget(WidgetRect{}), infoMode_(infoMode), building_(building) {
  HudPanels& hud = GetHudPanels();
  CloseSlot(hud.quickIconsPanel);
  CloseSlot(hud.autoMoveDialog);
  SetStyle(3);
  // Buttons emptied before LoadIcons take their texture from here, so -1 rather than a zero-filled
  // array keeps them from naming texture 0.
  sheets_.fill(-1);
  infoValues_.fill(0);
  LoadHudColors();
  layout_.Load(GetWindowManager().GetSkinDir(), "sidebar.def");
}

// Order matters: the shared constructor loads the layout, the shift and area are read from it,
// every button is placed with that shift, and the icons come last because LoadIcons visits buttons
// that already exist.
ActionPanel::ActionPanel(int infoMode) : ActionPanel(infoMode, true) {
  int32_t bx0 = 0;
  int32_t bx1 = 0;
  int32_t by0 = 0;
  int32_t by1 = 0;
  layout_.GetBounds(bx0, bx1, by0, by1);
  layout_.GetShift(shiftX_, shiftY_);
  int32_t w = 0;
  int32_t h = 0;
  layout_.GetArea(w, h);
  const int32_t screenH = ScreenHeight();
  // The panel's bottom edge stays 32 pixels above the screen's. With a screen height of 768 and an
  // area height of 400 it runs from y 336 to 736.
  SetRect({0, screenH - 32 - h, w, screenH - 32});
  const int32_t sx = shiftX_;
  const int32_t sy = shiftY_;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Two numberings meet here. The array slot follows the column-wise cell storage, c * 16 + r,
      // while the tag is the reading-order place, 4 * r + c: column 2, row 1 is slot 33 with tag
      // 6. Nine slots are filled and the rest stay null, so users of grid_ must test for null.
      grid_[static_cast<size_t>(c * kPanelTabRows + r)] =
          MakeButton({sx + 41 + 51 * c, sy + 194 + 51 * r, sx + 89 + 51 * c, sy + 242 + 51 * r}, OnGridButton,
                     static_cast<uint32_t>(4 * r + c));
    }
  }
  arrows_[kArrowGridUp] = MakeButton({sx + 193, sy + 196, sx + 213, sy + 216}, OnArrowButton, kArrowGridUp);
  arrows_[kArrowGridDown] = MakeButton({sx + 193, sy + 322, sx + 213, sy + 342}, OnArrowButton, kArrowGridDown);
  arrows_[kArrowFirstUp] = MakeButton({sx + 7, sy + 194, sx + 39, sy + 214}, OnArrowButton, kArrowFirstUp);
  for (int i = 0; i < 3; ++i) {
    firstList_[static_cast<size_t>(i)] =
        MakeButton({sx + 7, sy + 217 + 35 * i, sx + 39, sy + 249 + 35 * i}, OnFirstListButton, static_cast<uint32_t>(i));
  }
  arrows_[kArrowFirstDown] = MakeButton({sx + 7, sy + 322, sx + 39, sy + 342}, OnArrowButton, kArrowFirstDown);
  arrows_[kArrowSecondBack] = MakeButton({sx + 8, sy + 348, sx + 28, sy + 380}, OnArrowButton, kArrowSecondBack);
  for (int i = 0; i < 4; ++i) {
    secondList_[static_cast<size_t>(i)] = MakeButton({sx + 31 + 35 * i, sy + 348, sx + 63 + 35 * i, sy + 380},
                                                     OnSecondListButton, static_cast<uint32_t>(i));
  }
  arrows_[kArrowSecondForward] = MakeButton({sx + 171, sy + 348, sx + 191, sy + 380}, OnArrowButton, kArrowSecondForward);
  // The entity button moves the camera behind the selected entity: that belongs to the camera
  // control, which listens to the button's click slot.
  entityButton_ = MakeButton({sx + 12, sy + 44, sx + 60, sy + 92}, nullptr, 0);
  for (int i = 0; i < 4; ++i) {
    actions_[static_cast<size_t>(i)] =
        MakeButton({sx + 14 + 35 * i, sy + 114, sx + 46 + 35 * i, sy + 146}, OnActionButton, static_cast<uint32_t>(i));
  }
  for (IconButton* b : grid_) {
    if (b) EmptyButton(b);
  }
  for (IconButton* b : firstList_) EmptyButton(b);
  for (IconButton* b : secondList_) EmptyButton(b);
  // The action buttons start empty too: a building fills only those it offers (the headquarters
  // one of four), and a button left with no icon drew a corner of whatever texture has index 0.
  for (IconButton* b : actions_) EmptyButton(b);
  // No tab is shown yet, so there is nothing to scroll; ShowArrows sets the real states when a tab
  // is selected.
  for (IconButton* b : arrows_) b->state = kIconStateUnusable;
  // A virtual call inside a constructor runs this class's own version, not an override in a
  // derived class.
  LoadIcons(GetWindowManager().GetSkinDir(), "icons");
}

ActionPanel::~ActionPanel() { DeleteTabs(); }

// The panel owns its tabs, so they must have been created with new. Tab buttons and currentTab_
// are left as they are; with tabCount_ at 0, GetTab returns null and the click handlers then do
// nothing.
void ActionPanel::DeleteTabs() {
  for (int i = 0; i < tabCount_; ++i) {
    if (tabs_[static_cast<size_t>(i)]) tabs_[static_cast<size_t>(i)]->Free();
    delete tabs_[static_cast<size_t>(i)];
    tabs_[static_cast<size_t>(i)] = nullptr;
  }
  tabCount_ = 0;
  for (auto& t : infoTexts_) t.reset();
}

int ActionPanel::ShowDocked(bool) { return 0; }

void ActionPanel::ShowQueueProgressOn(int list, IconButton* first) {
  PanelTab* tab = GetTab(currentTab_);
  if (tab == nullptr || first == nullptr) return;
  const PanelTab::List& l = tab->GetList(list);
  // The first button shows item 0 just while the list is unscrolled. At any other scroll it shows
  // a later item, and -1 takes the progress off it.
  first->progress = l.scroll == 0 ? l.progress : -1.0f;
}

// Updates the current tab's record and the one button concerned. Unlike a refresh through
// SelectTab, this does not run the tab callback, so it suits frequent updates.
void ActionPanel::SetQueueProgress(int list, float value) {
  PanelTab* tab = GetTab(currentTab_);
  if (tab == nullptr || (list != 0 && list != 1)) return;
  tab->SetProgress(list, value);
  ShowQueueProgressOn(list, list == 0 ? firstList_[0] : secondList_[0]);
}

void ActionPanel::SetQueueHeadText(int list, const char* text) {
  PanelTab* tab = GetTab(currentTab_);
  if (tab == nullptr || (list != 0 && list != 1)) return;
  const PanelTab::List& l = tab->GetList(list);
  if (l.Size() == 0) return;
  const PanelTab::Item& head = l.items.front();
  // The icon and hint are passed back so that only the text changes; SetListItem would clear a
  // hint given as null. Value and mark are not touched by it.
  tab->SetListItem(list, 0, head.icon, text, TextOrNull(head.hint));
  // With the list scrolled, the first button belongs to another item. The new text is already
  // stored and appears at the next SelectTab.
  if (l.scroll != 0) return;
  IconButton* first = list == 0 ? firstList_[0] : secondList_[0];
  if (first == nullptr) return;
  first->SetTooltip(text);
  TooltipChanged = true;
}

// On -1 the caller still owns the tab. Adding does not select or display it; SelectTab has to
// follow.
int ActionPanel::AddTab(PanelTab* tab) {
  if (tab == nullptr || tabCount_ >= kMaxPanelTabs) return -1;
  const int index = tabCount_++;
  tabs_[static_cast<size_t>(index)] = tab;
  if (building_) {
    // Tab buttons are 32 wide at a pitch of 35: with the starting value of 87, index 2 covers x
    // 157 to 189 before the shift.
    const int32_t x = nextTabX_ + 35 * index;
    tabButtons_[static_cast<size_t>(index)] =
        MakeButton({shiftX_ + x, shiftY_ + 159, shiftX_ + x + 32, shiftY_ + 191}, OnTabButton, static_cast<uint32_t>(index));
  }
  return index;
}

void ActionPanel::RunTabCallback() {
  if (tabCallback_) tabCallback_(this, tabParameter_);
}

// The emptying branch tests for 0xFFFFFFFF alone. Marker, number, progress, state and bars are not
// set here, so a caller reusing a button must write them itself, as ShowLists and SelectTab do.
void ActionPanel::FillButton(IconButton* button, IconId icon, const char* text, const char* hint) {
  if (button == nullptr) return;
  if (icon == 0xFFFFFFFFu) {
    EmptyButton(button);
    return;
  }
  button->SetIcon(icon);
  // The sheet number indexes sheets_ directly and so must lie between 0 and 4.
  button->SetTexture(sheets_[static_cast<size_t>(button->GetIconSheet(icon))]);
  button->SetTooltip(text);
  button->SetHelpText(hint);
  button->ClearFlags(kWidgetNoHit);
}

void ActionPanel::EmptyButton(IconButton* button) {
  if (button == nullptr) return;
  button->SetIcon(kEmptyIcon);
  button->SetTexture(sheets_[static_cast<size_t>(button->GetIconSheet(kEmptyIcon))]);
  button->SetTooltip(nullptr);
  button->SetHelpText(nullptr);
  // These are reset so that a button emptied while scrolling does not keep the marks of the item
  // it showed before. State and bars are left unchanged.
  button->marker = 0;
  button->buttonFlags &= ~kButtonSelectionFrame;
  button->progress = -1.0f;
  button->number = -1;
  // An emptied button takes no clicks, so the handlers do not report an index behind which there
  // is no item; FillButton turns hits on again.
  button->SetFlags(kWidgetNoHit);
}

void ActionPanel::ShowLists(const PanelTab& tab) {
  for (int list = 0; list < 2; ++list) {
    const PanelTab::List& l = tab.GetList(list);
    const int visible = list == 0 ? 3 : 4;
    for (int i = 0; i < visible; ++i) {
      IconButton* b = list == 0 ? firstList_[static_cast<size_t>(std::min(i, 2))] : secondList_[static_cast<size_t>(i)];
      if (b == nullptr) continue;
      // Button i shows item scroll + i: with 5 items and scroll 2, the first list shows items 2, 3
      // and 4. Buttons past the end are emptied.
      const uint32_t item = l.scroll + static_cast<uint32_t>(i);
      if (item < l.Size()) {
        const PanelTab::Item& it = l.items[item];
        FillButton(b, it.icon, TextOrNull(it.text), TextOrNull(it.hint));
        // Compared by item position, so the frame moves with its item when the list scrolls.
        if (static_cast<int32_t>(item) == l.selection) {
          b->buttonFlags |= kButtonSelectionFrame;
        } else {
          b->buttonFlags &= ~kButtonSelectionFrame;
        }
        b->progress = item == 0 ? l.progress : -1.0f;
        b->marker = it.mark;
        b->number = it.value;
      } else {
        EmptyButton(b);
      }
    }
  }
}

void ActionPanel::ShowArrows(const PanelTab& tab) {
  auto set = [this](int tag, bool enabled) {
    IconButton* a = arrows_[static_cast<size_t>(tag)];
    if (a == nullptr) return;
    // State and hit flag change together: a disabled arrow both looks unusable and takes no
    // clicks.
    a->state = enabled ? kIconStateNormal : kIconStateUnusable;
    if (enabled) {
      a->ClearFlags(kWidgetNoHit);
    } else {
      a->SetFlags(kWidgetNoHit);
    }
  };
  // The sizes are unsigned, so each test for more than a full window must come before the
  // subtraction; otherwise a list of 2 items would give a huge limit and enable the arrow. With 5
  // items in the first list, the down arrow works at scroll 0 and 1 and stops at 2.
  const uint32_t first = tab.GetList(0).Size();
  const uint32_t second = tab.GetList(1).Size();
  const uint32_t rows = tab.GridRows();
  set(kArrowFirstUp, first > 3 && tab.GetScroll(0) > 0);
  set(kArrowFirstDown, first > 3 && tab.GetScroll(0) < first - 3);
  set(kArrowSecondBack, second > 4 && tab.GetScroll(1) > 0);
  set(kArrowSecondForward, second > 4 && tab.GetScroll(1) < second - 4);
  set(kArrowGridUp, rows > 3 && tab.GetScroll(2) > 0);
  set(kArrowGridDown, rows > 3 && tab.GetScroll(2) < rows - 3);
}

// Besides switching tabs this is the panel's refresh: ArrowClick calls it with the current index
// to redraw after scrolling, and the tab callback runs then too.
int ActionPanel::SelectTab(int index) {
  if (index < 0 || index >= tabCount_) return -1;
  for (int i = 0; i < tabCount_; ++i) {
    IconButton* b = tabButtons_[static_cast<size_t>(i)];
    if (b == nullptr) continue;
    // Tab icons come in pairs that differ in the lowest bit, cleared for the selected tab and set
    // for the others: of 0x10 and 0x11, the selected tab shows 0x10.
    const IconId icon = i == index ? (b->Icon() & ~1u) : (b->Icon() | 1u);
    b->SetIcon(icon);
    b->SetTexture(sheets_[static_cast<size_t>(b->GetIconSheet(icon))]);
  }
  // Set before the callback, so that calls it makes which work on the current tab, such as
  // SetQueueProgress, reach the new one.
  currentTab_ = index;
  RunTabCallback();
  // Read after the callback, which may therefore still fill the tab. The callback must not delete
  // the tabs, since this pointer is used without a test.
  const PanelTab& tab = *tabs_[static_cast<size_t>(index)];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      IconButton* b = grid_[static_cast<size_t>(c * kPanelTabRows + r)];
      // Scrolling moves the window of three rows over the sixteen stored ones. Columns 0 to 2 are
      // displayed, which is why the sorts repack to three per row.
      const int row = r + static_cast<int>(tab.GridScroll());
      if (b == nullptr || row >= kPanelTabRows) continue;
      const PanelTab::Cell& cell = tab.CellAt(c, row);
      FillButton(b, cell.icon, TextOrNull(cell.text), TextOrNull(cell.hint));
      if (cell.frame & 1u) {
        b->buttonFlags |= kButtonSelectionFrame;
      } else {
        b->buttonFlags &= ~kButtonSelectionFrame;
      }
      b->marker = cell.mark;
      b->progress = -1.0f;
      // The cell's flag becomes the button's state unchanged, so SetCellFlag expects the same
      // values as that field.
      b->state = cell.flag;
      for (int k = 0; k < 3; ++k) b->bars[k] = cell.values[k];
    }
  }
  ShowLists(tab);
  ShowArrows(tab);
  return index;
}

void ActionPanel::LoadIcons(const char* directory, const char* base) {
  // The sheets come first because the texture lookups below read them. Buttons showing any other
  // icon keep their old texture until that icon is set again.
  LoadIconSheets(directory, base, sheets_);
  // The empty buttons draw the empty icon from its sheet, which was not loaded when they were
  // emptied at construction.
  for (int i = 0; i < GetChildCount(); ++i) {
    auto* b = dynamic_cast<IconButton*>(GetChild(i));
    if (b != nullptr && b->Icon() == kEmptyIcon) b->SetTexture(sheets_[static_cast<size_t>(b->GetIconSheet(kEmptyIcon))]);
  }
  // In the order of the PanelArrow tags; the grid's up and down arrows use the same two icons as
  // the first list's.
  static constexpr IconId kArrowIcons[kPanelArrowCount] = {0x2000002u, 0x2000003u, 0x2000000u,
                                                            0x2000001u, 0x2000002u, 0x2000003u};
  for (int tag = 0; tag < kPanelArrowCount; ++tag) {
    if (IconButton* a = arrows_[static_cast<size_t>(tag)]) {
      a->SetIcon(kArrowIcons[tag]);
      a->SetTexture(sheets_[0]);
    }
  }
}

PanelTab* ActionPanel::GetTab(int index) const {
  // This also covers currentTab_ at -1, before the first SelectTab, and a tab index left over
  // after DeleteTabs.
  if (index < 0 || index >= tabCount_) return nullptr;
  return tabs_[static_cast<size_t>(index)];
}

IconButton* ActionPanel::ListButton(int list, int index) const {
  if (list == 0) return index >= 0 && index < 3 ? firstList_[static_cast<size_t>(index)] : nullptr;
  return index >= 0 && index < 4 ? secondList_[static_cast<size_t>(index)] : nullptr;
}

void ActionPanel::SetTabIcon(int tab, IconId icon) {
  if (tab < 0 || tab >= tabCount_ || tabButtons_[static_cast<size_t>(tab)] == nullptr) return;
  IconButton* b = tabButtons_[static_cast<size_t>(tab)];
  // The icon is taken as given; the next SelectTab adjusts its lowest bit to show whether the tab
  // is selected.
  b->SetIcon(icon);
  b->SetTexture(sheets_[static_cast<size_t>(b->GetIconSheet(icon))]);
}

void ActionPanel::SetTabTooltip(int tab, const char* text) {
  if (tab >= 0 && tab < tabCount_ && tabButtons_[static_cast<size_t>(tab)]) tabButtons_[static_cast<size_t>(tab)]->SetTooltip(text);
}

void ActionPanel::SetTabHelpText(int tab, const char* text) {
  if (tab >= 0 && tab < tabCount_ && tabButtons_[static_cast<size_t>(tab)]) tabButtons_[static_cast<size_t>(tab)]->SetHelpText(text);
}

IconId ActionPanel::GetTabIcon(int tab) const {
  if (tab < 0 || tab >= tabCount_ || tabButtons_[static_cast<size_t>(tab)] == nullptr) return 0xFFFFFFFFu;
  return tabButtons_[static_cast<size_t>(tab)]->Icon();
}

void ActionPanel::SetActionIcon(int button, IconId icon) {
  if (button < 0 || button >= 4 || actions_[static_cast<size_t>(button)] == nullptr) return;
  IconButton* b = actions_[static_cast<size_t>(button)];
  b->SetIcon(icon);
  b->SetTexture(sheets_[static_cast<size_t>(b->GetIconSheet(icon))]);
  // A button given an action takes clicks (an empty one does not).
  if (icon == kEmptyIcon) {
    b->SetFlags(kWidgetNoHit);
  } else {
    b->ClearFlags(kWidgetNoHit);
  }
}

void ActionPanel::SetActionTooltip(int button, const char* text) {
  if (button >= 0 && button < 4 && actions_[static_cast<size_t>(button)]) actions_[static_cast<size_t>(button)]->SetTooltip(text);
}

void ActionPanel::SetActionHelpText(int button, const char* text) {
  if (button >= 0 && button < 4 && actions_[static_cast<size_t>(button)]) actions_[static_cast<size_t>(button)]->SetHelpText(text);
}

void ActionPanel::SetEntityIcon(IconId icon) {
  // Remembered even when the panel has no entity button.
  entityIcon_ = icon;
  if (entityButton_) {
    entityButton_->SetIcon(icon);
    entityButton_->SetTexture(sheets_[static_cast<size_t>(entityButton_->GetIconSheet(icon))]);
  }
}

void ActionPanel::SetInfoText(int index, const char* text) {
  if (index >= 0 && index < kPanelInfoTexts) CopyText(infoTexts_[static_cast<size_t>(index)], text);
}

void ActionPanel::SetInfoValue(int index, int32_t value) {
  if (index >= 0 && index < kPanelInfoValues) infoValues_[static_cast<size_t>(index)] = value;
}

const char* ActionPanel::InfoText(int index) const {
  if (index < 0 || index >= kPanelInfoTexts) return nullptr;
  return TextOrNull(infoTexts_[static_cast<size_t>(index)]);
}

int32_t ActionPanel::InfoValue(int index) const {
  if (index < 0 || index >= kPanelInfoValues) return 0;
  return infoValues_[static_cast<size_t>(index)];
}

void ActionPanel::SetListCallback(PanelListCallback function, void* parameter) {
  // Function and parameter are replaced as a pair. With a null function, clicks on grid and lists
  // end early and the mission events are not told either.
  listCallback_ = function;
  listParameter_ = parameter;
}

void ActionPanel::SetActionCallback(PanelActionCallback function, void* parameter) {
  actionCallback_ = function;
  actionParameter_ = parameter;
}

void ActionPanel::SetTabCallback(PanelTabCallback function, void* parameter) {
  tabCallback_ = function;
  tabParameter_ = parameter;
}

void ActionPanel::GridClick(int tag) {
  PanelTab* tab = GetTab(currentTab_);
  if (listCallback_ == nullptr || tab == nullptr) return;
  // The reported index counts from the top of the grid, not of the window: tag 6 at scroll 3 gives
  // 18, which is column 2, row 4, and can be passed straight to GetIcon.
  const int index = tag + 4 * static_cast<int>(tab->GridScroll());
  // The event comes before the callback and carries the bare index, so the same number can stand
  // for a grid cell or a list item.
  GetMissionEvents().OnButtonPressed(index);
  listCallback_(this, currentTab_, kAreaGrid, index, listParameter_);
}

void ActionPanel::ListClick(int list, int tag) {
  PanelTab* tab = GetTab(currentTab_);
  if (listCallback_ == nullptr || tab == nullptr) return;
  const int index = tag + static_cast<int>(tab->GetList(list).scroll);
  GetMissionEvents().OnButtonPressed(index);
  listCallback_(this, currentTab_, list == 0 ? kAreaFirstList : kAreaSecondList, index, listParameter_);
}

void ActionPanel::ArrowClick(int tag) {
  PanelTab* tab = GetTab(currentTab_);
  if (tabCount_ == 0 || tab == nullptr) return;
  // Tags are paired per area, even for back and odd for forward: tag 5 is area 2, the grid, moving
  // down.
  const int area = tag / 2;  // 0 first list, 1 second list, 2 grid
  const int32_t scroll = static_cast<int32_t>(tab->GetScroll(area));
  // The highest useful scroll of the area. It is negative when everything fits, so the forward
  // test fails and the position stays put.
  const int32_t limit = area == 0 ? static_cast<int32_t>(tab->GetList(0).Size()) - 3
                        : area == 1 ? static_cast<int32_t>(tab->GetList(1).Size()) - 4
                                    : static_cast<int32_t>(tab->GridRows()) - 3;
  int32_t next = scroll;
  if (tag % 2 == 0) {
    next = std::max(0, scroll - 1);
  } else if (scroll < limit) {
    next = scroll + 1;
  }
  tab->SetScroll(next, area);
  SelectTab(currentTab_);
}

void ActionPanel::ActionClick(Widget* button) {
  if (actionCallback_) actionCallback_(button, actionParameter_);
}

int ActionPanel::OnButton(int button, int pressed, int x, int y) {
  WindowManager& wm = GetWindowManager();
  if (button == 0) {
    if (pressed) {
      wm.SetCapture(this);
      pressPointer_ = wm.GetPointerPos();
      pressRect_ = Rect();
    } else if (wm.Capture() == this) {
      wm.ReleaseCapture();
    }
  }
  const int handled = Widget::OnButton(button, pressed, x, y);
  // A press of button 0 counts as handled even when no child took it; other events return what the
  // base class says.
  return button == 0 && pressed ? 1 : handled;
}

int ActionPanel::OnWheel(float delta) {
  PanelTab* tab = GetTab(currentTab_);
  if (tabCount_ == 0 || tab == nullptr) return 1;
  const WidgetPoint p = GetWindowManager().GetPointerPos();
  const int32_t dy = p.y - Rect().y0;
  const int32_t dx = p.x - Rect().x0;
  if (dy < shiftY_ + 194) return 1;
  const int area = dy >= 352 ? 1 : (dx < 180 ? 2 : 0);
  // The wheel is turned into the tag of the matching arrow, so it gets the same limits and refresh
  // as a click: a positive delta scrolls back, and any other scrolls forward.
  ArrowClick(area * 2 + (delta > 0.0f ? 0 : 1));
  return 1;
}

int ActionPanel::OnMove(const WidgetPoint&) { return 1; }

int ActionPanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  layoutColor_ = 0xff000000u;
  const UiFont font = PlainFont(1);
  int32_t gx = 0;
  int32_t gy = 0;
  layout_.GetGfxShift(gx, gy);
  // The layout is drawn first and the child buttons last, so the buttons lie on top.
  layout_.Draw(this, 0xffffffffu, gx, gy);
  if (infoMode_ == 1) {
    const int x = r.x0 + shiftX_ + 72;
    int y = r.y0 + shiftY_ + 44;
    const int line = static_cast<int>(LineHeight(font));
    const int icons = GetGameState().interfaceTextures[0];
    const ArgbColor iconColour = GetHudColor(kEntityIconsColor);
    const ArgbColor param = GetHudColor(kEntityParamColor);
    char text[64];
    DrawText(font, x, y, InfoText(0), GetHudColor(kEntityTypeColor));
    y += line + 4;
    DrawParamIcon(icons, x, y + 1, iconColour, 0);
    std::snprintf(text, sizeof(text), "%d/%d", InfoValue(0), InfoValue(1));
    DrawText(font, x + 12, y, text, param);
    y += line;
    DrawParamIcon(icons, x, y + 1, iconColour, 6);
    std::snprintf(text, sizeof(text), "%d", InfoValue(11));
    DrawText(font, x + 12, y, text, param);
    // Optional lines advance y themselves, so a line that is left out leaves no gap and the next
    // one moves up.
    if (InfoValue(7) > 0) {
      y += line;
      DrawParamIcon(icons, x, y + 1, iconColour, 3);
      std::snprintf(text, sizeof(text), "%d/%d", InfoValue(8), InfoValue(7));
      DrawText(font, x + 12, y, text, param);
    }
    // Text 2 is not drawn here; whether it is set decides if value 6 gets its line.
    if (InfoText(2) != nullptr) {
      y += line;
      DrawParamIcon(icons, x, y, iconColour, 1);
      std::snprintf(text, sizeof(text), "%d", InfoValue(6));
      DrawText(font, x + 12, y, text, param);
    }
    DrawText(font, r.x0 + 160, r.y0 + 60, InfoText(3), 0xffa00000u);
    DrawText(font, r.x0 + shiftX_ + 16, r.y0 + shiftY_ + 92, InfoText(4), param);
  }
  // Child rectangles are relative to the panel, so its top left corner is passed to them as
  // origin.
  const WidgetPoint client{r.x0, r.y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

// ---------------------------------------------------------------- strips (unit and service panels)

void ActionPanel::MakeStripButtons() {
  // Here a button's slot equals its tag in reading order, unlike the building panel's column-wise
  // slots. All 64 must exist before LayoutStrip, which uses them without a null test.
  for (int k = 0; k < kPanelTabCells; ++k) {
    IconButton* b = MakeButton({0, 0, 32, 32}, OnGridButton, static_cast<uint32_t>(k));
    EmptyButton(b);
    b->Show(false);
    grid_[static_cast<size_t>(k)] = b;
  }
}

int ActionPanel::LayoutStrip(const PanelTab& tab, bool keepState) {
  int filled = 0;
  for (int k = 0; k < kPanelTabCells; ++k) {
    IconButton* b = grid_[static_cast<size_t>(k)];
    const PanelTab::Cell& cell = tab.CellAt(k % 4, k / 4);
    if (cell.icon == 0xFFFFFFFFu || cell.icon == kEmptyIcon) {
      EmptyButton(b);
      b->Show(false);
      continue;
    }
    FillButton(b, cell.icon, TextOrNull(cell.text), TextOrNull(cell.hint));
    // Filled cells close up with no gaps, the third one sitting at x 70 to 102. The tag still
    // names the original cell, so a click reports the cell and not the place on the strip.
    b->SetRect({35 * filled, 0, 35 * filled + 32, 32});
    b->marker = cell.mark;
    b->progress = -1.0f;
    for (int v = 0; v < 3; ++v) b->bars[v] = cell.values[v];
    // keepState leaves the button's state as it was, but the selection frame is still removed.
    if (keepState) {
      b->buttonFlags &= ~kButtonSelectionFrame;
    } else {
      if (cell.frame & 1u) {
        b->buttonFlags |= kButtonSelectionFrame;
      } else {
        b->buttonFlags &= ~kButtonSelectionFrame;
      }
      b->state = cell.flag;
    }
    b->Show(true);
    ++filled;
  }
  return filled;
}

// ---------------------------------------------------------------- production items

namespace {

// An item's icon id doubles as its action id. The three lookups are tried in turn and the first
// hit wins, so a build action takes precedence over a technology; null means that none of them
// knows the id.
const UnitTemplate* FindItemTemplate(IconId id) {
  const int32_t action = static_cast<int32_t>(id);
  if (const UnitTemplate* t = FindTemplateByBuildAction(action, 1)) return t;
  if (const UnitTemplate* t = FindTemplateByBuildAction(action, 0)) return t;
  return FindTechnologyTemplate(action);
}

// The cost record an item is compared by; `next` tells an item one step away.
TimeCost ItemRecord(const UnitTemplate* t, bool usePlayerLists, bool& next) {
  // Written before the early return, so callers get a definite value on every path.
  next = false;
  if (!usePlayerLists) return t->buildCost;
  const int player = GetGameState().localPlayer;
  int32_t kind = ProgramEconomy().ItemsNetTopKind(player, t);
  // A negative kind means the first lookup found nothing, and the second one is asked instead.
  // `next` is then true whatever that returns.
  if (kind < 0) {
    kind = ProgramEconomy().ItemsNetTopNextKind(player, t);
    next = true;
  }
  switch (kind) {
    case 4:
      return t->unitResearchCost;
    case 5:
    case 6:
    case 7:
      // Kinds 5 to 7 select upgrade records 0 to 2, so kind 6 reads record 1.
      return t->upgradeResearchCost[kind - 5];
    default:
      // Any other kind, including one still negative after the second lookup, yields a default
      // record. The item still counts as found and sorts by that.
      return TimeCost{};
  }
}

}  // namespace

TechItemKey TechItemKeyOf(IconId icon, bool usePlayerLists) {
  TechItemKey key;
  const UnitTemplate* t = FindItemTemplate(icon);
  // The default key has found = false, which TechItemAfter places behind every item that has a
  // template.
  if (t == nullptr) return key;
  key.found = true;
  const TimeCost record = ItemRecord(t, usePlayerLists, key.next);
  // The cost is compared as an unsigned number, so a negative one would sort behind all others.
  key.cost = static_cast<uint32_t>(record.water);
  key.time = ScaleTimeForMultiplayer(record);
  key.buildActionId = t->buildActionId;
  return key;
}

bool TechItemAfter(const TechItemKey& a, const TechItemKey& b) {
  // Two missing items compare as equal, since this returns false for both orders; equal keys are
  // thus not swapped by the sort. Among found items the first difference decides: cost 300 comes
  // after 200 whatever the times, and at equal cost a time of 60 comes after 40.
  if (!a.found) return b.found;
  if (!b.found) return false;
  if (a.next != b.next) return a.next;
  if (a.cost != b.cost) return a.cost > b.cost;
  if (a.time != b.time) return a.time > b.time;
  return a.buildActionId > b.buildActionId;
}

bool CompareTechItems(IconId a, IconId b, bool usePlayerLists) {
  // Looks up both items on every call. Sorting 64 cells takes 2016 comparisons, so SortGrid with
  // this order makes 4032 key lookups where SortGridByTechOrder makes 64.
  return TechItemAfter(TechItemKeyOf(a, usePlayerLists), TechItemKeyOf(b, usePlayerLists));
}

void PanelTab::SortGridByTechOrder(bool usePlayerLists) {
  // Each cell's item is looked up once and its key travels with it through the sort.
  std::array<TechItemKey, kPanelTabCells> keys;
  for (int k = 0; k < kPanelTabCells; ++k) keys[static_cast<size_t>(k)] = TechItemKeyOf(GridCell(k).icon, usePlayerLists);
  for (int i = kPanelTabCells - 1; i >= 0; --i) {
    for (int j = 0; j < i; ++j) {
      const auto uj = static_cast<size_t>(j);
      if (TechItemAfter(keys[uj], keys[uj + 1])) {
        // Cell and key must be swapped together, or later comparisons would judge a cell by
        // another item's key.
        std::swap(GridCell(j), GridCell(j + 1));
        std::swap(keys[uj], keys[uj + 1]);
      }
    }
  }
  RepackGrid();
}

// Has the two-argument form that SortGrid's function pointer needs, and orders by the build cost
// record.
bool CompareTechItemsPlain(IconId a, IconId b) { return CompareTechItems(a, b, false); }

}  // namespace kvz
