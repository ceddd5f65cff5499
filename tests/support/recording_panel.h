// A building panel view for tests: it keeps what the buildings put into the panel (buttons,
// info lines, tabs with their grid and lists, callbacks) and lets a test click it as a player
// would. The tabs are the HUD's own PanelTab, so grid sorting, scrolling and GetIcon answer as
// in the game.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "buildings/building_panel.h"
#include "ui/action_panel.h"

namespace kvz::test {

class RecordingPanel : public BuildingPanelView {
 public:
  struct Button {
    PanelIconId icon = kPanelNoIcon;
    std::string tooltip;
    std::string help;
  };
  struct Tab {
    PanelIconId icon = kPanelNoIcon;
    std::string tooltip;
    std::string help;
    PanelTab contents;
  };

  // ------------------------------------------------------------ BuildingPanelView
  bool Open(Entity* entity, PanelIconId entityIcon) override;
  void AddWindow() override { windowAdded = true; }
  void Close() override;
  bool IsOpen() const override { return open; }
  Entity* Shows() const override { return open ? entity : nullptr; }
  int ShowDocked(bool docked) override;
  void SetActionIcon(int button, PanelIconId icon) override;
  void SetActionTooltip(int button, const char* text) override;
  void SetActionHelpText(int button, const char* text) override;
  void SetInfoText(int index, const char* text) override;
  void SetInfoValue(int index, int32_t value) override;
  void SetQueueProgress(int list, float value) override;
  void SetQueueHeadText(int list, const char* text) override;
  int AddTab(PanelIconId icon, const char* tooltip, const char* help) override;
  int TabCount() const override { return static_cast<int>(tabs.size()); }
  int SelectTab(int tab) override;
  int CurrentTab() const override { return current; }
  PanelIconId GetTabIcon(int tab) const override;
  void SetIcon(int tab, int column, int row, PanelIconId icon, const char* text, const char* hint) override;
  PanelIconId GetIcon(int tab, int area, int index) const override;
  void SetCellFlag(int tab, int column, int row, int32_t flag) override;
  void SetCellMark(int tab, int column, int row, char mark) override;
  void SetCellMark2(int tab, int column, int row, uint8_t frame) override;
  void SetCellValue(int tab, int column, int row, int which, float value) override;
  void SortGrid(int tab, PanelGridOrder order) override;
  void SetListSize(int tab, int list, uint32_t size) override;
  uint32_t GetListSize(int tab, int list) const override;
  void SetListItem(int tab, int list, int index, PanelIconId icon, const char* text, const char* hint) override;
  void SetListValue(int tab, int list, int index, int32_t value) override;
  void SetListMark(int tab, int list, int index, char mark) override;
  void SetSelection(int tab, int list, int index) override;
  void SetProgress(int tab, int list, float progress) override;
  void SetScroll(int tab, int32_t position, int area) override;
  uint32_t GetScroll(int tab, int area) const override;
  void ResetTab(int tab) override;
  void SetListCallback(BuildingListCallback function, BuildingBase* building) override;
  void SetActionCallback(BuildingActionCallback function, BuildingBase* building) override;
  void SetTabCallback(BuildingTabCallback function, BuildingBase* building) override;

  // ------------------------------------------------------------ what a test reads
  // The tab, or null.
  const Tab* GetTab(int tab) const;
  // The icons of the four action buttons (kPanelNoIcon where none is set).
  std::array<PanelIconId, kPanelActionButtons> ActionIcons() const;
  // The button showing an icon, or -1.
  int ButtonOf(PanelIconId icon) const;
  // A grid cell and a list item of a tab (a default one when there is no such tab).
  const PanelTab::Cell& Cell(int tab, int column, int row) const;
  const PanelTab::Item& Item(int tab, int list, int index) const;
  const PanelTab::List& List(int tab, int list) const;
  const std::string& InfoText(int index) const;

  // ------------------------------------------------------------ a player's clicks
  // Each runs the registered callback as the HUD panel does (false when none is registered or
  // the panel is closed). The callback may rebuild or close the panel.
  bool ClickList(int tab, int area, int index);
  bool ClickAction(int button);
  // Makes the tab current, running the tab callback.
  bool ClickTab(int tab);

  // ------------------------------------------------------------ the record
  bool open = false;
  bool windowAdded = false;
  Entity* entity = nullptr;
  PanelIconId entityIcon = kPanelNoIcon;
  int opened = 0;  // panels made
  int closed = 0;  // panels closed (by Close or by a new Open)
  int docked = -1;
  std::array<Button, kPanelActionButtons> buttons{};
  std::array<std::string, kPanelInfoTexts> infoTexts{};
  std::array<int32_t, kPanelInfoValues> infoValues{};
  float queueProgress[2] = {-1.0f, -1.0f};
  std::string queueHeadText[2];
  std::vector<std::unique_ptr<Tab>> tabs;
  int current = -1;
  BuildingListCallback listCallback = nullptr;
  BuildingBase* listBuilding = nullptr;
  BuildingActionCallback actionCallback = nullptr;
  BuildingBase* actionBuilding = nullptr;
  BuildingTabCallback tabCallback = nullptr;
  BuildingBase* tabBuilding = nullptr;

 private:
  Tab* TabAt(int tab);
  void Clear();
};

// Installs a recording panel for the life of the scope and puts the previous view back.
class ScopedRecordingPanel {
 public:
  ScopedRecordingPanel() : previous_(InstallBuildingPanelView(&panel)) {}
  ~ScopedRecordingPanel() { InstallBuildingPanelView(previous_); }
  ScopedRecordingPanel(const ScopedRecordingPanel&) = delete;
  ScopedRecordingPanel& operator=(const ScopedRecordingPanel&) = delete;

  RecordingPanel panel;

 private:
  BuildingPanelView* previous_;
};

}  // namespace kvz::test
