// The action panel as the buildings see it: the one building panel of the HUD, opened for a
// building, with up to four action buttons, an info area, and tabs whose icon grid and two lists
// the building fills. The interface layer installs the view that draws it; while none is
// installed there is no panel and callers do nothing. Tabs are addressed by the index AddTab
// returned; the per-tab operations ignore a tab that does not exist, and the getters then
// answer as for an empty tab.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;
class BuildingBase;
class BuildingPanelView;

// Icon ids of the panel (action ids of the HUD).
using PanelIconId = uint32_t;
constexpr PanelIconId kPanelNoIcon = 0xFFFFFFFFu;
// What a list answers for an item it does not have.
constexpr PanelIconId kPanelEmptyIcon = 0x200003Cu;
// The icon of the builder drone's entry in a panel.
constexpr PanelIconId kCreatorIcon = 0x200001F;

// The areas of a list click and of GetIcon: the grid (index = row x 4 + column in reading
// order), the first list, the second list.
constexpr int kPanelAreaGrid = 0;
constexpr int kPanelAreaFirstList = 1;
constexpr int kPanelAreaSecondList = 2;
// The areas of SetScroll and GetScroll: first list, second list, grid.
constexpr int kPanelScrollFirstList = 0;
constexpr int kPanelScrollSecondList = 1;
constexpr int kPanelScrollGrid = 2;
// The list numbers of SetListSize (2: the grid's row count) and of the other list operations.
constexpr int kPanelFirstList = 0;
constexpr int kPanelSecondList = 1;
constexpr int kPanelGridRows = 2;

constexpr int kPanelActionButtons = 4;
constexpr int kPanelMaxTabs = 8;

// The orders SortGrid knows: the technology order of production items (missing templates
// last, then cost, time and build action id), by the items' create records, or with the local
// player's item lists (the research grids).
enum class PanelGridOrder { kTechnology, kTechnologyWithPlayerLists };

// function(panel, tab, area, index, building): a click on a grid cell or list item of a tab.
using BuildingListCallback = void (*)(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building);
// function(panel, button 0..3, the button's icon id, building): a click on an action button.
using BuildingActionCallback = void (*)(BuildingPanelView& panel, int button, PanelIconId action, BuildingBase* building);
// function(panel, building): a tab became current (CurrentTab), before its contents are shown.
using BuildingTabCallback = void (*)(BuildingPanelView& panel, BuildingBase* building);

class BuildingPanelView {
 public:
  virtual ~BuildingPanelView() = default;

  // ------------------------------------------------------------ the panel window
  // Closes the open panel (building or unit panel) and makes a new building panel with its
  // info area for `entity`, showing `entityIcon`. It is not yet shown: AddWindow shows it.
  // False when no panel could be made (there is then none).
  virtual bool Open(Entity* entity, PanelIconId entityIcon) = 0;
  virtual void AddWindow() = 0;
  // Closes and deletes the open panel, whoever it shows.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The entity the open panel shows (null without a panel or for a panel naming none).
  virtual Entity* Shows() const = 0;
  // The panel is open and shows this entity.
  bool IsShowing(const Entity* entity) const { return entity != nullptr && IsOpen() && Shows() == entity; }
  virtual int ShowDocked(bool docked) = 0;

  // ------------------------------------------------------------ action buttons and info area
  virtual void SetActionIcon(int button, PanelIconId icon) = 0;
  virtual void SetActionTooltip(int button, const char* text) = 0;
  virtual void SetActionHelpText(int button, const char* text) = 0;
  virtual void SetInfoText(int index, const char* text) = 0;
  virtual void SetInfoValue(int index, int32_t value) = 0;
  // The progress of item 0 of a list as the panel shows it, and the text over it.
  virtual void SetQueueProgress(int list, float value) = 0;
  virtual void SetQueueHeadText(int list, const char* text) = 0;

  // ------------------------------------------------------------ tabs
  // A new empty tab with its button's icon, tooltip and help; its index, or -1 when the panel
  // has no room (or there is no panel).
  virtual int AddTab(PanelIconId icon, const char* tooltip, const char* help) = 0;
  virtual int TabCount() const = 0;
  // Makes a tab current (running the tab callback); -1 when there is no such tab.
  virtual int SelectTab(int tab) = 0;
  // The current tab, -1 for none.
  virtual int CurrentTab() const = 0;
  virtual PanelIconId GetTabIcon(int tab) const = 0;

  // ------------------------------------------------------------ a tab's contents
  // The operations of one tab's icon grid (4 columns, 16 rows) and of its two lists, as the HUD
  // panel's tab does them: indices outside the tab are ignored, texts are copied.
  virtual void SetIcon(int tab, int column, int row, PanelIconId icon, const char* text, const char* hint) = 0;
  // Area 0 grid (reading-order index), 1 first list, 2 second list.
  virtual PanelIconId GetIcon(int tab, int area, int index) const = 0;
  virtual void SetCellFlag(int tab, int column, int row, int32_t flag) = 0;
  virtual void SetCellMark(int tab, int column, int row, char mark) = 0;
  // The cell's frame bits (bit 0: the selection frame).
  virtual void SetCellMark2(int tab, int column, int row, uint8_t frame) = 0;
  // One of a cell's three bars (0..1).
  virtual void SetCellValue(int tab, int column, int row, int which, float value) = 0;
  // Sorts the grid's 64 cells and repacks them three to a row.
  virtual void SortGrid(int tab, PanelGridOrder order) = 0;
  // List 0/1: that many empty items, scroll 0; list 2: the grid's row count, grid scroll 0.
  virtual void SetListSize(int tab, int list, uint32_t size) = 0;
  virtual uint32_t GetListSize(int tab, int list) const = 0;
  virtual void SetListItem(int tab, int list, int index, PanelIconId icon, const char* text, const char* hint) = 0;
  virtual void SetListValue(int tab, int list, int index, int32_t value) = 0;
  virtual void SetListMark(int tab, int list, int index, char mark) = 0;
  virtual void SetSelection(int tab, int list, int index) = 0;
  virtual void SetProgress(int tab, int list, float progress) = 0;
  // Scroll areas 0 first list, 1 second list, 2 grid.
  virtual void SetScroll(int tab, int32_t position, int area) = 0;
  virtual uint32_t GetScroll(int tab, int area) const = 0;
  // Empties the tab's grid and lists (grid scroll, cell flags, frames and bars stay).
  virtual void ResetTab(int tab) = 0;

  // ------------------------------------------------------------ callbacks
  virtual void SetListCallback(BuildingListCallback function, BuildingBase* building) = 0;
  virtual void SetActionCallback(BuildingActionCallback function, BuildingBase* building) = 0;
  virtual void SetTabCallback(BuildingTabCallback function, BuildingBase* building) = 0;
};

// The units inside an entity into the second list of a panel tab: one item per cargo entry with
// the unit's build action id and its info text.
void FillCargoList(BuildingPanelView& panel, int tab, Entity* entity);

// Which panel a building's action buttons are for: the plain building panel (work switch only
// when the building can be switched off, tubes by its flags), a production or service panel
// (switch and tubes always), or the drone panel of an unfinished building.
enum class BuildingPanelKind { kBuilding, kProduction, kCreators };
// The four action buttons (work switch, tubes, demolish, or the demolish confirmation).
void FillBuildingActionButtons(BuildingPanelView& panel, BuildingBase& building, BuildingPanelKind kind);

// The installed building panel view, null when none is.
BuildingPanelView* GetBuildingPanelView();
// Installs a view (not owned; null removes it). The previous one is returned.
BuildingPanelView* InstallBuildingPanelView(BuildingPanelView* view);

}  // namespace kvz
