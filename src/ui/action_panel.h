// The HUD panel through which the selected entity shows its state and offers its commands and
// production lists. The panel knows nothing of units or buildings: an entity fills PanelTab
// records, hands them over, registers its callbacks, and the panel draws the current tab and
// reports every click back. ActionPanel is the building panel (laid out by "sidebar.def"); the
// unit panel and the service panel derive from it (unit_panel.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/hud_layout.h"
#include "ui/icon_button.h"
#include "ui/widget.h"

namespace kvz {

class Entity;
class ActionPanel;
class PanelTab;

constexpr int kPanelTabColumns = 4;
constexpr int kPanelTabRows = 16;
constexpr int kPanelTabCells = kPanelTabColumns * kPanelTabRows;
constexpr int kMaxPanelTabs = 8;
constexpr int kPanelInfoTexts = 16;
constexpr int kPanelInfoValues = 32;

// Areas of clicks and of GetIcon.
constexpr int kAreaGrid = 0;
constexpr int kAreaFirstList = 1;
constexpr int kAreaSecondList = 2;

// function(panel, current tab, area, item index, parameter).
using PanelListCallback = void (*)(ActionPanel* panel, int tab, int area, int index, void* parameter);
// function(clicked action button, parameter).
using PanelActionCallback = void (*)(Widget* button, void* parameter);
// function(panel, parameter): a tab becomes current, before its contents are shown.
using PanelTabCallback = void (*)(ActionPanel* panel, void* parameter);

class PanelTab {
 public:
  struct Item {
    IconId icon = 0xFFFFFFFFu;
    int32_t value = -1;
    char mark = 0;
    std::optional<std::string> text;
    std::optional<std::string> hint;
  };
  struct List {
    std::vector<Item> items;
    int32_t selection = -1;
    float progress = -1.0f;
    uint32_t scroll = 0;
    uint32_t Size() const { return static_cast<uint32_t>(items.size()); }
  };
  struct Cell {
    IconId icon = 0xFFFFFFFFu;
    char mark = 0;
    std::optional<std::string> text;
    std::optional<std::string> hint;
    int32_t flag = 0;
    uint8_t frame = 0;
    float values[3] = {0.0f, 0.0f, 0.0f};
  };

  PanelTab();

  // Lists 0 and 1: new empty items of that size, scroll 0; list 2: the grid's row count (at
  // most 16) and grid scroll 0.
  void SetListSize(int list, uint32_t size);
  void SetListItem(int list, int index, IconId icon, const char* text, const char* hint);
  void SetListValue(int list, int index, int32_t value);
  void SetListMark(int list, int index, char mark);
  void SetSelection(int list, int index);
  void SetProgress(int list, float progress);
  // The grid row count becomes at least row + 1.
  void SetIcon(int column, int row, IconId icon, const char* text, const char* hint);
  void SetCellMark(int column, int row, char mark);
  void SetCellFrame(int column, int row, uint8_t frame);
  void SetCellFlag(int column, int row, int32_t flag);
  void SetCellValue(int column, int row, int which, float value);
  // Area 0 first list (more than 3 items), 1 second list (more than 4), 2 grid (rows - 3).
  void SetScroll(int32_t position, int area);
  uint32_t GetScroll(int area) const;
  // Area 0: the grid cell of reading-order index; 1 and 2: a list item, or the empty icon when
  // the list has no such item; -1 for other areas.
  IconId GetIcon(int area, int index) const;
  // Bubble sort of the 64 cells in reading order (compare(a, b) true: a belongs after b), then
  // repacked 3 to a row; at most 48 items survive.
  void SortGrid(bool (*compare)(IconId a, IconId b));
  // The same sort in the order of CompareTechItems, each cell's item looked up once.
  void SortGridByTechOrder(bool usePlayerLists);
  // Texts, hints and lists freed; sizes, rows and list scrolls 0, selections -1, progress -1,
  // cell icons -1, marks 0. Grid scroll, flags, frames and values stay.
  void Reset();
  void Free() { Reset(); }

  const List& GetList(int list) const { return lists_[list == 1 ? 1 : 0]; }
  uint32_t GridRows() const { return gridRows_; }
  uint32_t GridScroll() const { return gridScroll_; }
  const Cell& CellAt(int column, int row) const { return cells_[static_cast<size_t>(column * kPanelTabRows + row)]; }

 private:
  static bool ValidCell(int column, int row) {
    return column >= 0 && column < kPanelTabColumns && row >= 0 && row < kPanelTabRows;
  }
  Cell& CellRef(int column, int row) { return cells_[static_cast<size_t>(column * kPanelTabRows + row)]; }
  // The cell at a reading-order position (four to a row).
  Cell& GridCell(int k) { return CellRef(k % kPanelTabColumns, k / kPanelTabColumns); }
  // After a sort: repacked 3 to a row (at most 48 items survive) and the row count taken anew.
  void RepackGrid();
  Item* ItemRef(int list, int index);

  List lists_[2];
  uint32_t gridRows_ = 0;
  uint32_t gridScroll_ = 0;
  std::array<Cell, kPanelTabCells> cells_;
};

// Scroll arrow tags: first list up/down, second list back/forward, grid up/down.
enum PanelArrow : int { kArrowFirstUp = 0, kArrowFirstDown, kArrowSecondBack, kArrowSecondForward, kArrowGridUp,
                        kArrowGridDown, kPanelArrowCount };

class ActionPanel : public Widget {
 public:
  // The building panel (callers pass info mode 1).
  explicit ActionPanel(int infoMode);
  ~ActionPanel() override;

  virtual int ShowDocked(bool show);
  virtual void SetQueueProgress(int list, float value);
  virtual void SetQueueHeadText(int list, const char* text);
  // Takes the tab; its index, or -1 with 8 tabs (the tab is then not taken).
  virtual int AddTab(PanelTab* tab);
  virtual int SelectTab(int index);
  virtual void LoadIcons(const char* directory, const char* base);

  void GetClientOffset(WidgetPoint& out) override { out = {0, 0}; }
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float delta) override;
  int OnMove(const WidgetPoint& pointer) override;

  PanelTab* GetTab(int index) const;
  int TabCount() const { return tabCount_; }
  int CurrentTab() const { return currentTab_; }
  void SetTabIcon(int tab, IconId icon);
  void SetTabTooltip(int tab, const char* text);
  void SetTabHelpText(int tab, const char* text);
  IconId GetTabIcon(int tab) const;
  void SetActionIcon(int button, IconId icon);
  void SetActionTooltip(int button, const char* text);
  void SetActionHelpText(int button, const char* text);
  void SetEntityIcon(IconId icon);
  void SetInfoText(int index, const char* text);
  void SetInfoValue(int index, int32_t value);
  const char* InfoText(int index) const;
  int32_t InfoValue(int index) const;
  void SetListCallback(PanelListCallback function, void* parameter);
  void SetActionCallback(PanelActionCallback function, void* parameter);
  void SetTabCallback(PanelTabCallback function, void* parameter);
  void DeleteTabs();

  // The entity whose panel this is (null and -1 for a building panel that names none).
  Entity* owner = nullptr;
  int32_t ownerId = -1;

  // What the click handlers run (tests drive them directly too).
  void GridClick(int tag);
  void ListClick(int list, int tag);
  void ArrowClick(int tag);
  void ActionClick(Widget* button);

  IconButton* GridButton(int index) const { return grid_[static_cast<size_t>(index)]; }
  IconButton* ListButton(int list, int index) const;
  IconButton* Arrow(int tag) const { return arrows_[static_cast<size_t>(tag)]; }
  IconButton* TabButton(int index) const { return tabButtons_[static_cast<size_t>(index)]; }
  IconButton* ActionButton(int index) const { return actions_[static_cast<size_t>(index)]; }
  const HudLayout& Layout() const { return layout_; }

 protected:
  // The first steps every panel shares: the quick-icons panel and the auto-move dialog closed,
  // style 3, info cleared, the HUD colours and "sidebar.def".
  ActionPanel(int infoMode, bool building);

  // Shows an icon (or empties the button for -1 and the empty icon).
  void FillButton(IconButton* button, IconId icon, const char* text, const char* hint);
  void EmptyButton(IconButton* button);
  void ShowLists(const PanelTab& tab);
  void ShowArrows(const PanelTab& tab);
  void ShowQueueProgressOn(int list, IconButton* first);
  void RunTabCallback();
  // The 64 strip buttons of the unit and service panels.
  void MakeStripButtons();
  // Strip layout of the current tab: filled cells in reading order, 35 pixels apart; the number
  // of filled cells.
  int LayoutStrip(const PanelTab& tab, bool keepState);
  IconButton* MakeButton(const WidgetRect& rect, WidgetCallback click, uint32_t tag);

  std::array<PanelTab*, kMaxPanelTabs> tabs_{};
  std::array<IconButton*, kMaxPanelTabs> tabButtons_{};
  int tabCount_ = 0;
  int currentTab_ = -1;
  std::array<IconButton*, kPanelTabCells> grid_{};
  std::array<IconButton*, 4> secondList_{};
  std::array<IconButton*, 3> firstList_{};
  std::array<IconButton*, 4> actions_{};
  std::array<IconButton*, kPanelArrowCount> arrows_{};
  IconButton* entityButton_ = nullptr;
  std::array<int, 5> sheets_{};
  IconId entityIcon_ = 0;
  int32_t nextTabX_ = 87;
  HudLayout layout_;
  ArgbColor layoutColor_ = 0xff000000u;
  std::array<std::optional<std::string>, kPanelInfoTexts> infoTexts_;
  std::array<int32_t, kPanelInfoValues> infoValues_{};
  int infoMode_ = 1;
  int32_t shiftX_ = 0;
  int32_t shiftY_ = 0;
  PanelListCallback listCallback_ = nullptr;
  void* listParameter_ = nullptr;
  PanelTabCallback tabCallback_ = nullptr;
  void* tabParameter_ = nullptr;
  PanelActionCallback actionCallback_ = nullptr;
  void* actionParameter_ = nullptr;
  bool building_ = true;
  WidgetPoint pressPointer_{};
  WidgetRect pressRect_{};
};

// The comparison of production items for SortGrid: missing templates last; with the local
// player's lists (research tabs) the items' research records, else their create records; then
// the first cost, the time and the build action id, larger after.
bool CompareTechItems(IconId a, IconId b, bool usePlayerLists);
// What that comparison reads of an item, looked up once: whether it has a template, whether it
// is one step away, its first cost, its time and its build action id.
struct TechItemKey {
  bool found = false;
  bool next = false;
  uint32_t cost = 0;
  uint32_t time = 0;
  int32_t buildActionId = 0;
};
TechItemKey TechItemKeyOf(IconId icon, bool usePlayerLists);
// a belongs after b.
bool TechItemAfter(const TechItemKey& a, const TechItemKey& b);
bool CompareTechItemsPlain(IconId a, IconId b);

}  // namespace kvz
