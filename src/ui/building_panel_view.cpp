// The building panel view over the HUD's ActionPanel; see building_panel_view.h.
#include "ui/building_panel_view.h"

#include <array>
#include <memory>
#include <vector>

#include "buildings/building_base.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/game_state.h"
#include "ui/action_panel.h"
#include "ui/hud_setup.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Carries calls from buildings to the one ActionPanel in the HUD's panel slot, and clicks on that
// panel back to the building. HudView keeps no pointer to the open panel: its setters look it up
// through Current and do nothing when no building panel is there. Open comes first, since tabs,
// icons and callbacks belong to the panel it makes, and AddWindow then puts that panel on screen.
// Clicks arrive at the static handlers, which check that panel and building still match before
// running the building's callback inside Dispatch. A Close made during such a callback retires the
// panel instead of deleting it.
class HudView;

// The building panel: an ActionPanel that remembers the icons set on its tabs and buttons and the
// buildings' callbacks it passes the clicks to.
class BuildingActionPanel : public ActionPanel {
 public:
  // A button never given an icon thus reports kPanelNoIcon to the action callback.
  BuildingActionPanel() : ActionPanel(1) { tabIcons.fill(kPanelNoIcon), actionIcons.fill(kPanelNoIcon); }

  // Indexed by the tab number that AddTab returned.
  std::array<PanelIconId, kMaxPanelTabs> tabIcons{};
  std::array<PanelIconId, kPanelActionButtons> actionIcons{};
  BuildingListCallback list = nullptr;
  // A bare pointer that may outlast its building; Live compares it with the entity table before a
  // callback gets it. The other two building pointers are treated alike.
  BuildingBase* listBuilding = nullptr;
  BuildingActionCallback action = nullptr;
  BuildingBase* actionBuilding = nullptr;
  BuildingTabCallback tab = nullptr;
  BuildingBase* tabBuilding = nullptr;
};

class HudView : public BuildingPanelView {
 public:
  // Replaces whatever panel is in the slot. The new one has no tabs or callbacks yet and is not a
  // window until AddWindow. Without an entity the owner id is -1, and Live then refuses every
  // callback.
  bool Open(Entity* entity, PanelIconId entityIcon) override {
    Close();
    auto* panel = new BuildingActionPanel();
    panel->owner = entity;
    panel->ownerId = entity != nullptr ? static_cast<int32_t>(entity->Id()) : -1;
    panel->SetEntityIcon(entityIcon);
    GetHudPanels().actionPanel = panel;
    return true;
  }
  void AddWindow() override {
    if (BuildingActionPanel* panel = Current()) {
      // The index test keeps a second call from adding the same panel twice.
      if (GetWindowManager().IndexOf(panel) < 0) GetWindowManager().AddWindow(panel);
    }
  }
  void Close() override {
    ActionPanel*& slot = GetHudPanels().actionPanel;
    if (slot == nullptr) return;
    if (dispatching_ > 0) {
      // A click of this panel is still being handled below us: the panel leaves the screen now
      // and is deleted once that is over.
      ActionPanel* panel = slot;
      // Emptied at once, so the running callback can already Open a new panel, and later clicks
      // from the old one no longer match Current.
      slot = nullptr;
      // A panel closed before AddWindow is not in the window manager, hence the test. It has to
      // outlive its removal, because retired_ takes ownership below.
      if (GetWindowManager().IndexOf(panel) >= 0) GetWindowManager().RemoveWindow(panel, false);
      panel->Show(false);
      retired_.emplace_back(panel);
      return;
    }
    // No callback is running here, so panels retired earlier can go. They wait until a Close
    // outside a callback finds a panel in the slot; with an empty slot it returns before this.
    retired_.clear();
    CloseHudSlot(slot);
  }
  // Looks at the slot itself, so an ActionPanel of another kind counts as open too, although
  // Current gives null for it. Shows, ShowDocked and Close treat the slot the same way.
  bool IsOpen() const override { return GetHudPanels().actionPanel != nullptr; }
  Entity* Shows() const override {
    const ActionPanel* panel = GetHudPanels().actionPanel;
    return panel != nullptr ? panel->owner : nullptr;
  }
  int ShowDocked(bool docked) override {
    ActionPanel* panel = GetHudPanels().actionPanel;
    return panel != nullptr ? panel->ShowDocked(docked) : 0;
  }

  void SetActionIcon(int button, PanelIconId icon) override {
    BuildingActionPanel* panel = Current();
    if (panel == nullptr || button < 0 || button >= kPanelActionButtons) return;
    // Kept beside the panel's own icon because OnAction hands this id to the building. The range
    // test above guards the array.
    panel->actionIcons[static_cast<size_t>(button)] = icon;
    panel->SetActionIcon(button, icon);
  }
  void SetActionTooltip(int button, const char* text) override {
    if (BuildingActionPanel* panel = Current()) panel->SetActionTooltip(button, text);
  }
  void SetActionHelpText(int button, const char* text) override {
    if (BuildingActionPanel* panel = Current()) panel->SetActionHelpText(button, text);
  }
  void SetInfoText(int index, const char* text) override {
    if (BuildingActionPanel* panel = Current()) panel->SetInfoText(index, text);
  }
  void SetInfoValue(int index, int32_t value) override {
    if (BuildingActionPanel* panel = Current()) panel->SetInfoValue(index, value);
  }
  void SetQueueProgress(int list, float value) override {
    if (BuildingActionPanel* panel = Current()) panel->SetQueueProgress(list, value);
  }
  void SetQueueHeadText(int list, const char* text) override {
    if (BuildingActionPanel* panel = Current()) panel->SetQueueHeadText(list, text);
  }

  int AddTab(PanelIconId icon, const char* tooltip, const char* help) override {
    BuildingActionPanel* panel = Current();
    if (panel == nullptr) return -1;
    auto tab = std::make_unique<PanelTab>();
    const int index = panel->AddTab(tab.get());
    // A refused tab is still owned by the unique_ptr and is deleted on return; ownership passes to
    // the panel only after a valid index.
    if (index < 0) return -1;
    tab.release();  // the panel owns it now
    panel->tabIcons[static_cast<size_t>(index)] = icon;
    panel->SetTabIcon(index, icon);
    panel->SetTabTooltip(index, tooltip);
    panel->SetTabHelpText(index, help);
    return index;
  }
  int TabCount() const override {
    const BuildingActionPanel* panel = Current();
    return panel != nullptr ? panel->TabCount() : 0;
  }
  int SelectTab(int tab) override {
    BuildingActionPanel* panel = Current();
    return panel != nullptr ? panel->SelectTab(tab) : -1;
  }
  int CurrentTab() const override {
    const BuildingActionPanel* panel = Current();
    return panel != nullptr ? panel->CurrentTab() : -1;
  }
  PanelIconId GetTabIcon(int tab) const override {
    const BuildingActionPanel* panel = Current();
    // Tested against the tabs that exist, not the array size, so an unused slot is never read.
    if (panel == nullptr || tab < 0 || tab >= panel->TabCount()) return kPanelNoIcon;
    return panel->tabIcons[static_cast<size_t>(tab)];
  }

  void SetIcon(int tab, int column, int row, PanelIconId icon, const char* text, const char* hint) override {
    if (PanelTab* t = Tab(tab)) t->SetIcon(column, row, icon, text, hint);
  }
  PanelIconId GetIcon(int tab, int area, int index) const override {
    const PanelTab* t = Tab(tab);
    // Without a tab the answer depends on the area: the grid's blank is kPanelNoIcon, a list's is
    // kPanelEmptyIcon.
    if (t == nullptr) return area == kPanelAreaGrid ? kPanelNoIcon : kPanelEmptyIcon;
    return t->GetIcon(area, index);
  }
  void SetCellFlag(int tab, int column, int row, int32_t flag) override {
    if (PanelTab* t = Tab(tab)) t->SetCellFlag(column, row, flag);
  }
  void SetCellMark(int tab, int column, int row, char mark) override {
    if (PanelTab* t = Tab(tab)) t->SetCellMark(column, row, mark);
  }
  void SetCellMark2(int tab, int column, int row, uint8_t frame) override {
    if (PanelTab* t = Tab(tab)) t->SetCellFrame(column, row, frame);
  }
  void SetCellValue(int tab, int column, int row, int which, float value) override {
    if (PanelTab* t = Tab(tab)) t->SetCellValue(column, row, which, value);
  }
  void SortGrid(int tab, PanelGridOrder order) override {
    // The order shrinks to a yes or no: only kTechnologyWithPlayerLists passes true, any other
    // order false.
    if (PanelTab* t = Tab(tab)) t->SortGridByTechOrder(order == PanelGridOrder::kTechnologyWithPlayerLists);
  }
  void SetListSize(int tab, int list, uint32_t size) override {
    if (PanelTab* t = Tab(tab)) t->SetListSize(list, size);
  }
  uint32_t GetListSize(int tab, int list) const override {
    const PanelTab* t = Tab(tab);
    if (t == nullptr) return 0;
    // kPanelGridRows is no list but asks for the number of grid rows. Only the two real list
    // numbers reach GetList; others give 0.
    if (list == kPanelGridRows) return t->GridRows();
    return list == kPanelFirstList || list == kPanelSecondList ? t->GetList(list).Size() : 0;
  }
  void SetListItem(int tab, int list, int index, PanelIconId icon, const char* text, const char* hint) override {
    if (PanelTab* t = Tab(tab)) t->SetListItem(list, index, icon, text, hint);
  }
  void SetListValue(int tab, int list, int index, int32_t value) override {
    if (PanelTab* t = Tab(tab)) t->SetListValue(list, index, value);
  }
  void SetListMark(int tab, int list, int index, char mark) override {
    if (PanelTab* t = Tab(tab)) t->SetListMark(list, index, mark);
  }
  void SetSelection(int tab, int list, int index) override {
    if (PanelTab* t = Tab(tab)) t->SetSelection(list, index);
  }
  void SetProgress(int tab, int list, float progress) override {
    if (PanelTab* t = Tab(tab)) t->SetProgress(list, progress);
  }
  void SetScroll(int tab, int32_t position, int area) override {
    if (PanelTab* t = Tab(tab)) t->SetScroll(position, area);
  }
  uint32_t GetScroll(int tab, int area) const override {
    const PanelTab* t = Tab(tab);
    return t != nullptr ? t->GetScroll(area) : 0;
  }
  void ResetTab(int tab) override {
    if (PanelTab* t = Tab(tab)) t->Reset();
  }

  void SetListCallback(BuildingListCallback function, BuildingBase* building) override {
    BuildingActionPanel* panel = Current();
    if (panel == nullptr) return;
    panel->list = function;
    panel->listBuilding = building;
    // The panel itself gets the static handler with this view as parameter, while the building's
    // function waits in the panel's own fields. A null function takes the handler off again. The
    // action and tab callbacks are set the same way.
    panel->ActionPanel::SetListCallback(function != nullptr ? OnList : nullptr, this);
  }
  void SetActionCallback(BuildingActionCallback function, BuildingBase* building) override {
    BuildingActionPanel* panel = Current();
    if (panel == nullptr) return;
    panel->action = function;
    panel->actionBuilding = building;
    panel->ActionPanel::SetActionCallback(function != nullptr ? OnAction : nullptr, this);
  }
  void SetTabCallback(BuildingTabCallback function, BuildingBase* building) override {
    BuildingActionPanel* panel = Current();
    if (panel == nullptr) return;
    panel->tab = function;
    panel->tabBuilding = building;
    panel->ActionPanel::SetTabCallback(function != nullptr ? OnTab : nullptr, this);
  }

  // Looked up afresh on each call, since a callback may close or replace the panel. The cast gives
  // null for an empty slot and for an ActionPanel of another kind.
  BuildingActionPanel* Current() const { return dynamic_cast<BuildingActionPanel*>(GetHudPanels().actionPanel); }

 private:
  PanelTab* Tab(int tab) const {
    BuildingActionPanel* panel = Current();
    return panel != nullptr ? panel->GetTab(tab) : nullptr;
  }

  // The building a callback names, while it still exists and the panel still shows it.
  static BuildingBase* Live(const ActionPanel* panel, BuildingBase* building) {
    if (building == nullptr || panel->ownerId < 0) return nullptr;
    // Found by id, because the stored pointer may be stale. If the entity is gone, or the id now
    // leads to a different object, the comparison fails and the click is dropped.
    Entity* e = GetEntityTable().FindEntity(static_cast<EntityID>(panel->ownerId));
    return e == building ? building : nullptr;
  }

  // Runs a building callback; the panel it came from may be closed meanwhile.
  template <typename Fn>
  void Dispatch(Fn&& fn) {
    // A counter rather than a flag, so a callback that sets off another click still holds off
    // deletion until the outermost one has returned.
    ++dispatching_;
    fn();
    --dispatching_;
  }

  static void OnList(ActionPanel* panel, int tab, int area, int index, void* parameter) {
    auto* view = static_cast<HudView*>(parameter);
    auto* p = dynamic_cast<BuildingActionPanel*>(panel);
    // Drops clicks from a panel that has been retired or replaced since.
    if (p == nullptr || p != view->Current() || p->list == nullptr) return;
    BuildingBase* b = Live(p, p->listBuilding);
    if (b == nullptr) return;
    // Copied out first, because the callback may set a new list callback on this same panel while
    // it runs.
    BuildingListCallback function = p->list;
    view->Dispatch([&] { function(*view, tab, area, index, b); });
  }
  static void OnAction(Widget* button, void* parameter) {
    auto* view = static_cast<HudView*>(parameter);
    BuildingActionPanel* p = view->Current();
    if (p == nullptr || p->action == nullptr) return;
    // The handler is told only which widget was pressed, so its number is found by comparing it
    // with the current panel's buttons. A button of a retired panel matches none, the index stays
    // -1 and the click is ignored.
    int index = -1;
    for (int i = 0; i < kPanelActionButtons; ++i) {
      if (p->ActionButton(i) == button) index = i;
    }
    BuildingBase* b = Live(p, p->actionBuilding);
    if (index < 0 || b == nullptr) return;
    BuildingActionCallback function = p->action;
    // Read before the call, so the building gets the icon that was clicked even if it changes the
    // icons meanwhile.
    const PanelIconId id = p->actionIcons[static_cast<size_t>(index)];
    view->Dispatch([&] { function(*view, index, id, b); });
  }
  static void OnTab(ActionPanel* panel, void* parameter) {
    auto* view = static_cast<HudView*>(parameter);
    auto* p = dynamic_cast<BuildingActionPanel*>(panel);
    if (p == nullptr || p != view->Current() || p->tab == nullptr) return;
    BuildingBase* b = Live(p, p->tabBuilding);
    if (b == nullptr) return;
    BuildingTabCallback function = p->tab;
    // No tab number is passed on; the building can ask the view for it through CurrentTab.
    view->Dispatch([&] { function(*view, b); });
  }

  // Callbacks now running; above 0, Close must not delete a panel.
  int dispatching_ = 0;
  // Owns panels closed during a callback, already off the screen and out of the HUD slot.
  std::vector<std::unique_ptr<ActionPanel>> retired_;
};

// Made once and never destroyed: panels waiting for deletion are not deleted after the window
// manager at exit.
HudView& View() {
  static HudView* view = new HudView();
  return *view;
}

}  // namespace

BuildingPanelView& HudBuildingPanelView() { return View(); }

void InstallHudBuildingPanelView() { InstallBuildingPanelView(&View()); }

// Null when the slot is empty or holds an ActionPanel that Open did not make. The pointer stays
// owned by the HUD, so it should not be kept past a Close.
ActionPanel* OpenBuildingActionPanel() { return View().Current(); }

}  // namespace kvz
