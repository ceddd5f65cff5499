/*
 * Plays the building panel in memory: what the game code writes is kept in plain fields and tabs
 * for the test to read, and the Click methods play the user by calling the registered callbacks.
 * Open starts from a cleared state, then the building adds tabs, fills them and registers its
 * callbacks, which have to come after Open because Clear drops them. Writes to tabs, buttons or
 * texts that do not exist are ignored, and reads of them give an empty value.
 */
#include "support/recording_panel.h"

namespace kvz::test {

namespace {

// Assigning a null pointer to a std::string is undefined, so null texts are stored as empty ones.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool ValidButton(int button) { return button >= 0 && button < kPanelActionButtons; }

}  // namespace

// Leaves open and the two counters opened and closed alone: they belong to the whole test and not
// to one showing of the panel. The tabs are destroyed, so references got from Cell, List or Item
// before are no longer valid.
void RecordingPanel::Clear() {
  windowAdded = false;
  entity = nullptr;
  entityIcon = kPanelNoIcon;
  docked = -1;
  buttons = {};
  infoTexts = {};
  infoValues = {};
  queueProgress[0] = queueProgress[1] = -1.0f;
  queueHeadText[0].clear();
  queueHeadText[1].clear();
  tabs.clear();
  current = -1;
  listCallback = nullptr;
  listBuilding = nullptr;
  actionCallback = nullptr;
  actionBuilding = nullptr;
  tabCallback = nullptr;
  tabBuilding = nullptr;
}

bool RecordingPanel::Open(Entity* shown, PanelIconId icon) {
  // Opening over an open panel counts as closing the old one. After two calls of Open in a row,
  // opened is 2 and closed is 1.
  if (open) ++closed;
  Clear();
  open = true;
  ++opened;
  // Set only after Clear, which would wipe them.
  entity = shown;
  entityIcon = icon;
  return true;
}

void RecordingPanel::Close() {
  // A second Close is not counted, so closed cannot run ahead of opened through this method.
  if (!open) return;
  ++closed;
  Clear();
  open = false;
}

int RecordingPanel::ShowDocked(bool show) {
  if (!open) return 0;
  // Three states: -1 from Clear means never asked since opening, 0 undocked and 1 docked.
  docked = show ? 1 : 0;
  return 1;
}

void RecordingPanel::SetActionIcon(int button, PanelIconId icon) {
  if (ValidButton(button)) buttons[static_cast<size_t>(button)].icon = icon;
}

void RecordingPanel::SetActionTooltip(int button, const char* text) {
  if (ValidButton(button)) buttons[static_cast<size_t>(button)].tooltip = OrEmpty(text);
}

void RecordingPanel::SetActionHelpText(int button, const char* text) {
  if (ValidButton(button)) buttons[static_cast<size_t>(button)].help = OrEmpty(text);
}

void RecordingPanel::SetInfoText(int index, const char* text) {
  if (index >= 0 && index < kPanelInfoTexts) infoTexts[static_cast<size_t>(index)] = OrEmpty(text);
}

void RecordingPanel::SetInfoValue(int index, int32_t value) {
  if (index >= 0 && index < kPanelInfoValues) infoValues[static_cast<size_t>(index)] = value;
}

void RecordingPanel::SetQueueProgress(int list, float value) {
  if (list == 0 || list == 1) queueProgress[list] = value;
}

void RecordingPanel::SetQueueHeadText(int list, const char* text) {
  if (list == 0 || list == 1) queueHeadText[list] = OrEmpty(text);
}

int RecordingPanel::AddTab(PanelIconId icon, const char* tooltip, const char* help) {
  if (!open || static_cast<int>(tabs.size()) >= kPanelMaxTabs) return -1;
  // Each tab has its own allocation, so a Tab pointer stays valid when the vector grows with later
  // tabs.
  auto tab = std::make_unique<Tab>();
  tab->icon = icon;
  tab->tooltip = OrEmpty(tooltip);
  tab->help = OrEmpty(help);
  tabs.push_back(std::move(tab));
  return static_cast<int>(tabs.size()) - 1;
}

int RecordingPanel::SelectTab(int tab) {
  if (TabAt(tab) == nullptr) return -1;
  // Set before the callback runs, so the building already finds the new tab as the current one.
  // The callback is called even if the tab was current before.
  current = tab;
  if (tabCallback != nullptr) {
    BuildingTabCallback function = tabCallback;
    function(*this, tabBuilding);
  }
  return tab;
}

PanelIconId RecordingPanel::GetTabIcon(int tab) const {
  const Tab* t = GetTab(tab);
  return t != nullptr ? t->icon : kPanelNoIcon;
}

RecordingPanel::Tab* RecordingPanel::TabAt(int tab) {
  if (tab < 0 || tab >= static_cast<int>(tabs.size())) return nullptr;
  return tabs[static_cast<size_t>(tab)].get();
}

const RecordingPanel::Tab* RecordingPanel::GetTab(int tab) const {
  if (tab < 0 || tab >= static_cast<int>(tabs.size())) return nullptr;
  return tabs[static_cast<size_t>(tab)].get();
}

void RecordingPanel::SetIcon(int tab, int column, int row, PanelIconId icon, const char* text, const char* hint) {
  if (Tab* t = TabAt(tab)) t->contents.SetIcon(column, row, icon, text, hint);
}

PanelIconId RecordingPanel::GetIcon(int tab, int area, int index) const {
  const Tab* t = GetTab(tab);
  // The grid and the other areas have different values for nothing there, so a missing tab answers
  // with the one that fits the area asked for.
  if (t == nullptr) return area == kPanelAreaGrid ? kPanelNoIcon : kPanelEmptyIcon;
  return t->contents.GetIcon(area, index);
}

void RecordingPanel::SetCellFlag(int tab, int column, int row, int32_t flag) {
  if (Tab* t = TabAt(tab)) t->contents.SetCellFlag(column, row, flag);
}

void RecordingPanel::SetCellMark(int tab, int column, int row, char mark) {
  if (Tab* t = TabAt(tab)) t->contents.SetCellMark(column, row, mark);
}

void RecordingPanel::SetCellMark2(int tab, int column, int row, uint8_t frame) {
  if (Tab* t = TabAt(tab)) t->contents.SetCellFrame(column, row, frame);
}

void RecordingPanel::SetCellValue(int tab, int column, int row, int which, float value) {
  if (Tab* t = TabAt(tab)) t->contents.SetCellValue(column, row, which, value);
}

void RecordingPanel::SortGrid(int tab, PanelGridOrder order) {
  Tab* t = TabAt(tab);
  if (t == nullptr) return;
  t->contents.SortGridByTechOrder(order == PanelGridOrder::kTechnologyWithPlayerLists);
}

void RecordingPanel::SetListSize(int tab, int list, uint32_t size) {
  if (Tab* t = TabAt(tab)) t->contents.SetListSize(list, size);
}

uint32_t RecordingPanel::GetListSize(int tab, int list) const {
  const Tab* t = GetTab(tab);
  if (t == nullptr) return 0;
  // kPanelGridRows is passed in place of a list number and asks for the rows of the grid.
  // Otherwise only lists 0 and 1 exist, and another number gives 0 and does not reach GetList.
  if (list == kPanelGridRows) return t->contents.GridRows();
  return (list == 0 || list == 1) ? t->contents.GetList(list).Size() : 0;
}

void RecordingPanel::SetListItem(int tab, int list, int index, PanelIconId icon, const char* text, const char* hint) {
  if (Tab* t = TabAt(tab)) t->contents.SetListItem(list, index, icon, text, hint);
}

void RecordingPanel::SetListValue(int tab, int list, int index, int32_t value) {
  if (Tab* t = TabAt(tab)) t->contents.SetListValue(list, index, value);
}

void RecordingPanel::SetListMark(int tab, int list, int index, char mark) {
  if (Tab* t = TabAt(tab)) t->contents.SetListMark(list, index, mark);
}

void RecordingPanel::SetSelection(int tab, int list, int index) {
  if (Tab* t = TabAt(tab)) t->contents.SetSelection(list, index);
}

void RecordingPanel::SetProgress(int tab, int list, float progress) {
  if (Tab* t = TabAt(tab)) t->contents.SetProgress(list, progress);
}

void RecordingPanel::SetScroll(int tab, int32_t position, int area) {
  if (Tab* t = TabAt(tab)) t->contents.SetScroll(position, area);
}

uint32_t RecordingPanel::GetScroll(int tab, int area) const {
  const Tab* t = GetTab(tab);
  return t != nullptr ? t->contents.GetScroll(area) : 0;
}

void RecordingPanel::ResetTab(int tab) {
  if (Tab* t = TabAt(tab)) t->contents.Reset();
}

// The building is kept as a bare pointer only to be handed back to the function, so it has to live
// until the panel is cleared or another callback is set.
void RecordingPanel::SetListCallback(BuildingListCallback function, BuildingBase* building) {
  listCallback = function;
  listBuilding = building;
}

void RecordingPanel::SetActionCallback(BuildingActionCallback function, BuildingBase* building) {
  actionCallback = function;
  actionBuilding = building;
}

void RecordingPanel::SetTabCallback(BuildingTabCallback function, BuildingBase* building) {
  tabCallback = function;
  tabBuilding = building;
}

std::array<PanelIconId, kPanelActionButtons> RecordingPanel::ActionIcons() const {
  std::array<PanelIconId, kPanelActionButtons> icons{};
  for (size_t i = 0; i < icons.size(); ++i) icons[i] = buttons[i].icon;
  return icons;
}

// The lowest button wins if several carry the icon; -1 means that none does, and ClickAction
// refuses that number.
int RecordingPanel::ButtonOf(PanelIconId icon) const {
  for (int i = 0; i < kPanelActionButtons; ++i) {
    if (buttons[static_cast<size_t>(i)].icon == icon) return i;
  }
  return -1;
}

const PanelTab::Cell& RecordingPanel::Cell(int tab, int column, int row) const {
  // Static because the method returns a reference, which must outlive the call. A position outside
  // the tab gives the first cell of this untouched tab.
  static const PanelTab empty;
  const Tab* t = GetTab(tab);
  if (t == nullptr || column < 0 || column >= kPanelTabColumns || row < 0 || row >= kPanelTabRows) {
    return empty.CellAt(0, 0);
  }
  return t->contents.CellAt(column, row);
}

const PanelTab::List& RecordingPanel::List(int tab, int list) const {
  static const PanelTab empty;
  const Tab* t = GetTab(tab);
  // Only the tab is checked here; the list number goes to GetList as it is, so pass 0 or 1.
  return t != nullptr ? t->contents.GetList(list) : empty.GetList(0);
}

const PanelTab::Item& RecordingPanel::Item(int tab, int list, int index) const {
  static const PanelTab::Item none;
  const PanelTab::List& l = List(tab, list);
  if (index < 0 || index >= static_cast<int>(l.Size())) return none;
  return l.items[static_cast<size_t>(index)];
}

const std::string& RecordingPanel::InfoText(int index) const {
  static const std::string none;
  return index >= 0 && index < kPanelInfoTexts ? infoTexts[static_cast<size_t>(index)] : none;
}

bool RecordingPanel::ClickList(int tab, int area, int index) {
  // False means that no callback was run. The area and index are not checked, so a test can send
  // the building a click on an empty cell.
  if (!open || listCallback == nullptr || GetTab(tab) == nullptr) return false;
  // The callback may rebuild the panel: nothing of it is touched afterwards.
  BuildingListCallback function = listCallback;
  function(*this, tab, area, index, listBuilding);
  return true;
}

bool RecordingPanel::ClickAction(int button) {
  if (!open || actionCallback == nullptr || !ValidButton(button)) return false;
  BuildingActionCallback function = actionCallback;
  // The icon is passed by value as it was at the click, so the callback may change the button or
  // reopen the panel.
  function(*this, button, buttons[static_cast<size_t>(button)].icon, actionBuilding);
  return true;
}

bool RecordingPanel::ClickTab(int tab) {
  if (!open) return false;
  return SelectTab(tab) == tab;
}

}  // namespace kvz::test
