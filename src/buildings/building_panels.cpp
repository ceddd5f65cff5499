// The building panels: the action panel of a finished building, the production panel of the
// factories, the creator tab of an unfinished building, their clicks, the status and warning
// lines, the hover text and the progress bar.
#include <string>
#include <vector>

#include "base/string_append.h"
#include "base/text_database.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "buildings/building_panel.h"
#include "economy/economy_install.h"
#include "economy/items_net.h"
#include "entities/engine_links.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/technology.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"

namespace kvz {

namespace {

// Fills the HUD's one building panel through the installed view and turns its clicks into commands
// of the building. Opening runs in a fixed order: BeginPanel replaces the open panel and fills the
// info area, then come the action buttons, the tabs with their grids and lists, RestoreTabs, and
// last SetCallbacks. The click handlers are static and get the building as a parameter; they keep
// the tab and scroll positions on the building, so a rebuilt panel returns to the same place. The
// view pointer below is shared state and may be null, and then the opening and refreshing
// functions return without doing anything.
BuildingPanelView* g_panelView = nullptr;

// The actions of the building panels.
constexpr PanelIconId kActionTurnOn = 0x2000072;
constexpr PanelIconId kActionTurnOff = 0x2000073;
constexpr PanelIconId kActionDemolish = 0x2000074;
constexpr PanelIconId kActionConnectTubes = 0x2000075;
constexpr PanelIconId kActionDemolishYes = 0x20000B6;
constexpr PanelIconId kActionDemolishNo = 0x20000B5;
// Used as item 0 of the delivery list, the choice of no target, and not as one of the four action
// buttons.
constexpr PanelIconId kActionGoOut = 0x200006C;
// Tab icons.
constexpr PanelIconId kTabUnitsInside = 0x2000008;  // also the creator tab
constexpr PanelIconId kTabPanelList = 0x200000C;
// Also tested by RefreshQueuePanel, which updates the queue head only while a tab with this icon
// is current.
constexpr PanelIconId kTabUnits = 0x2000078;
constexpr PanelIconId kTabTechnology = 0x200007C;
constexpr PanelIconId kTabBuildings = 0x200007A;
constexpr PanelIconId kTabBuildingGroups[3] = {0x2000064, 0x2000066, 0x2000068};

const char* Text(const std::string& key) { return Texts().Get(key); }

// The text key of each building action and of its help ("hl" + key).
const char* ActionKey(PanelIconId action) {
  switch (action) {
    case kActionTurnOn: return "ua_turnon";
    case kActionTurnOff: return "ua_turnoff";
    case kActionDemolish: return "ua_demolish";
    case kActionConnectTubes: return "ua_contubes";
    case kActionDemolishYes: return "ic2_demolishyes";
    case kActionDemolishNo: return "ic2_demolishno";
    case kActionGoOut: return "ua_goout";
    // SetAction builds a std::string from the result, which must not be null, so an action needs
    // its case here before it can go on a button.
    default: return nullptr;
  }
}

// One key gives both texts: "ua_turnon" is the tooltip and "hlua_turnon" the help.
void SetAction(BuildingPanelView& panel, int button, PanelIconId action) {
  const std::string key = ActionKey(action);
  panel.SetActionIcon(button, action);
  panel.SetActionTooltip(button, Text(key));
  panel.SetActionHelpText(button, Text("hl" + key));
}

// The mark of a template by an items-net kind: '1' .. '3' for the upgrade levels, else 'B'.
char KindMark(int32_t kind) {
  // Relies on the three upgrade kinds being consecutive values: the third is kItemUpgrade1 + 2 and
  // gives '1' + 2 = '3'.
  return kind >= kItemUpgrade1 && kind <= kItemUpgrade3 ? static_cast<char>('1' + kind - kItemUpgrade1) : 'B';
}

// Closes the open panel and opens a new one for the building with its info area filled; null
// when there is no panel.
BuildingPanelView* BeginPanel(BuildingBase& b) {
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr) return nullptr;
  panel->Close();
  if (!panel->Open(&b, b.unitTemplate != nullptr ? static_cast<PanelIconId>(b.unitTemplate->buildActionId) : kPanelNoIcon)) {
    return nullptr;
  }
  // UpdatePanel does nothing unless the panel shows this building, so it must follow Open; it
  // precedes AddWindow so that the info area is filled before the window is shown.
  b.UpdatePanel();
  panel->AddWindow();
  return panel;
}

// The scroll positions the building kept for its tabs; the last tab used becomes current (the
// first when the panel has fewer tabs now).
void RestoreTabs(BuildingPanelView& panel, BuildingBase& b) {
  const int count = panel.TabCount();
  // Bounded by both counts, as the building keeps scroll positions for kTabStateCount tabs only.
  // The grid scroll is not restored here; AddUnitTab and FillCreatorTab set it when they make
  // their tab.
  for (int t = 0; t < count && t < Entity::kTabStateCount; ++t) {
    const PanelTabState& saved = b.tabStates[t];
    panel.SetScroll(t, saved.scroll[0], kPanelScrollFirstList);
    panel.SetScroll(t, saved.scroll[1], kPanelScrollSecondList);
  }
  if (count == 0) return;
  const int last = b.state->lastTab;
  // The remembered index may come from a panel with more tabs: with lastTab 2 and one tab now, tab
  // 0 is selected.
  panel.SelectTab(last < count ? last : 0);
}

// Called after RestoreTabs, because SelectTab runs the tab callback and OnTabClick would report a
// press and play the click sound for a tab the player did not click.
void SetCallbacks(BuildingPanelView& panel, BuildingBase& b, BuildingListCallback list) {
  panel.SetListCallback(list, &b);
  panel.SetActionCallback(BuildingBase::OnCommandClick, &b);
  panel.SetTabCallback(BuildingBase::OnTabClick, &b);
}

// The unit tab: one cell per template, `perRow` to a row in list order, then sorted; the grid
// scroll from the building's tab list position. -1 without templates (or without room).
int AddUnitTab(BuildingPanelView& panel, BuildingBase& b, const std::vector<UnitTemplate*>& templates, int perRow) {
  if (templates.empty()) return -1;
  const int tab = panel.AddTab(kTabUnits, Text("ua_unittab"), Text("hlua_unittab"));
  if (tab < 0) return -1;
  PlayerEconomies& economy = ProgramEconomy();
  std::string title;
  std::string help;
  int i = 0;
  for (UnitTemplate* t : templates) {
    // Reading order: with 3 to a row, entry 4 goes to column 1, row 1.
    const int column = i % perRow;
    const int row = i / perRow;
    ++i;
    // The time of -1 is passed for entries that are not being produced; the queue head gets its
    // remaining seconds instead.
    b.BuildTemplateTooltip(t, title, help, -1.0f);
    panel.SetIcon(tab, column, row, static_cast<PanelIconId>(t->buildActionId), title.c_str(), help.c_str());
    panel.SetCellMark(tab, column, row, KindMark(economy.ItemsNetTopDoneKind(b.Owner(), t)));
  }
  // Sorting moves cells, so it has to wait until each icon and mark is set; afterwards a cell's
  // position no longer tells the template's index in the list.
  panel.SortGrid(tab, PanelGridOrder::kTechnology);
  panel.SetScroll(tab, b.tabListPosition, kPanelScrollGrid);
  return tab;
}

// A delivery target's row text: its given name and, in brackets on the next line, its type's
// name; either alone when the other is missing.
std::string DeliveryText(const Entity& e) {
  const char* name = e.state->GetName();
  const bool typed = e.unitTemplate != nullptr && !e.unitTemplate->nameKey.empty();
  std::string text;
  if (name != nullptr) {
    text = name;
    if (typed) AppendFormat(text, "\n(%s)", Text(e.unitTemplate->nameKey));
  } else if (typed) {
    text = Text(e.unitTemplate->nameKey);
  }
  return text;
}

// The delivery list of a production panel in the tab's first list: "go out", then the local
// player's working headquarters, big airports and harbours on its own isles.
void FillDeliveryList(BuildingPanelView& panel, int tab, BuildingBase& b) {
  const int local = GetGameState().localPlayer;
  // Rebuilt together with the list: candidate i belongs to list item i + 1, since item 0 is "go
  // out". Both vectors below are filled in step to keep that relation.
  b.deliveryCandidates.clear();
  std::vector<const Entity*> targets;
  ForEachEntityOf(local, [&](Entity* e) {
    const int32_t type = e->TypeCode();
    if (type != kTypeHQEconomyMode && type != kTypeBigAirport && type != kTypeHarbor) return;
    const auto* building = dynamic_cast<const BuildingBase*>(e);
    // Unfinished buildings and those with bit 0 of the isle flags set are not offered as targets.
    if (building == nullptr || building->State() != kBuildingFinished || (e->state->isleFlags & 1u) != 0) return;
    targets.push_back(e);
    b.deliveryCandidates.push_back(e->Id());
  });
  panel.SetListSize(tab, kPanelFirstList, static_cast<uint32_t>(targets.size() + 1));
  panel.SetListItem(tab, kPanelFirstList, 0, kActionGoOut, Text("ua_goout"), Text("hlua_goout"));
  int selected = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    const Entity& e = *targets[i];
    const std::string text = DeliveryText(e);
    const auto icon = static_cast<PanelIconId>(e.unitTemplate != nullptr ? e.unitTemplate->buildActionId : 0);
    panel.SetListItem(tab, kPanelFirstList, static_cast<int>(i + 1), icon, text.c_str(), nullptr);
    if (e.Id() == b.state->creationTarget) selected = static_cast<int>(i + 1);
  }
  // Filling the list also changes the building: a stored target that is no longer among the
  // candidates is dropped, and item 0 is selected.
  if (selected == 0) b.state->creationTarget = kNoEntity;
  panel.SetSelection(tab, kPanelFirstList, selected);
}

// A click rebuilds the building's panel after these tabs' commands.
bool RebuildsAfterCommand(PanelIconId tab) {
  // Compares the icon of the tab, not its index, because the index depends on which tabs were
  // added.
  return tab == kTabUnits || tab == kTabTechnology || tab == kTabBuildings || tab == kTabBuildingGroups[0] ||
         tab == kTabBuildingGroups[1] || tab == kTabBuildingGroups[2];
}

// The mission's button restriction and the report of the press: false when the click may not
// act (then nothing at all happens).
bool ReportPress(PanelIconId id) {
  // The restriction is asked first, so a refused press is not reported to the mission either.
  if (!HudLockAllows(static_cast<int32_t>(id))) return false;
  Missions().OnButtonPressed(static_cast<int32_t>(id));
  return true;
}

// Only sets a bit in the frame flags; the panel is not rebuilt within this call.
void RefreshSelection() { GetGameState().frameFlags |= kFrameFlagRefreshSelection; }

void RememberTab(BuildingBase& b, int tab) {
  // lastTab is a single byte: without the range test -1 would be stored as 255 and 256 as 0.
  if (tab >= 0 && tab < 256) b.state->lastTab = static_cast<uint8_t>(tab);
}

}  // namespace

// Two layouts share the four buttons. Normally 0 is the work switch, 1 the tubes and 3 demolish;
// while demolishConfirmation is set, 2 is "yes" and 3 is "no". Buttons that do not apply are not
// set, so the function expects a freshly opened panel.
void FillBuildingActionButtons(BuildingPanelView& panel, BuildingBase& b, BuildingPanelKind kind) {
  const int32_t state = b.State();
  const uint32_t templateFlags = b.unitTemplate != nullptr ? b.unitTemplate->flags : 0;
  if (!b.demolishConfirmation) {
    if (kind == BuildingPanelKind::kProduction || b.CanSwitchOff()) {
      // The button shows what a click will do, not the present state: a working building offers
      // "turn off".
      SetAction(panel, 0, b.state->workState != 0 ? kActionTurnOff : kActionTurnOn);
    }
    bool tubes = (templateFlags & kTemplateTubesNet) != 0;
    if (kind == BuildingPanelKind::kBuilding) {
      // For the plain panel kBuildingNoTubes overrides the template's flag, but a tube center gets
      // the button regardless of both. The drone panel goes by the template's flag alone.
      tubes = ((b.buildingFlags & kBuildingNoTubes) == 0 && tubes) || b.TypeCode() == kTypeTubeCenter;
    } else if (kind == BuildingPanelKind::kProduction) {
      tubes = true;
    }
    if (tubes) SetAction(panel, 1, kActionConnectTubes);
    SetAction(panel, 3, kActionDemolish);
    return;
  }
  // Once dismantling is asked for or running there is nothing left to confirm, so "yes" goes away.
  bool confirm = state != kBuildingDismantleWait && state != kBuildingDismantling;
  if (kind == BuildingPanelKind::kCreators && state == kBuildingConstructing) {
    // In the drone panel a site under construction offers "yes" only with at least one drone
    // working there or on its way.
    confirm = confirm && (b.movingCreators > 0 || b.workingCreators > 0);
  }
  if (confirm) SetAction(panel, 2, kActionDemolishYes);
  // "No" stays while the building waits for a dismantling drone, because OnCommandClick then
  // withdraws the request; it goes once the dismantling runs.
  if (state != kBuildingDismantling) SetAction(panel, 3, kActionDemolishNo);
}

BuildingPanelView* GetBuildingPanelView() { return g_panelView; }

BuildingPanelView* InstallBuildingPanelView(BuildingPanelView* view) {
  BuildingPanelView* previous = g_panelView;
  g_panelView = view;
  return previous;
}

void FillCargoList(BuildingPanelView& panel, int tab, Entity* entity) {
  if (entity == nullptr) return;
  const std::vector<Entity*>& cargo = entity->state->cargo;
  // Set for an empty cargo too, which clears items from an earlier filling.
  panel.SetListSize(tab, kPanelSecondList, static_cast<uint32_t>(cargo.size()));
  std::string text;
  for (size_t i = 0; i < cargo.size(); ++i) {
    Entity* unit = cargo[i];
    // A null entry leaves its item empty instead of moving the rest up, so the item index stays
    // the cargo index that OnListClick passes to GetCargoId.
    if (unit == nullptr) continue;
    unit->GetInfoText(text);
    const auto icon = static_cast<PanelIconId>(unit->unitTemplate != nullptr ? unit->unitTemplate->buildActionId : 0);
    panel.SetListItem(tab, kPanelSecondList, static_cast<int>(i), icon, text.empty() ? nullptr : text.c_str(), nullptr);
  }
}

// ---------------------------------------------------------------- opening the panels

void BuildingBase::OpenActionPanel() {
  // Unfinished buildings get the drone panel, except pre-built ones, which build themselves
  // without drones, and tube centers.
  if (State() != kBuildingFinished && !IsPreBuilt() && TypeCode() != kTypeTubeCenter) {
    FillCreatorTab();
    return;
  }
  BuildingPanelView* panel = BeginPanel(*this);
  if (panel == nullptr) return;
  FillBuildingActionButtons(*panel, *this, BuildingPanelKind::kBuilding);
  int tab = unitTemplate != nullptr ? AddUnitTab(*panel, *this, unitTemplate->producedUnits, 4) : -1;
  if (!state->cargo.empty()) {
    // The cargo goes into the second list of the unit tab when there is one, and a tab of its own
    // is made only otherwise. The tab's icon decides how OnListClick treats a click on the cargo.
    if (tab < 0) tab = panel->AddTab(kTabUnitsInside, Text("ua_actiontab"), Text("hlua_actiontab"));
    if (tab >= 0) FillCargoList(*panel, tab, this);
  }
  RestoreTabs(*panel, *this);
  SetCallbacks(*panel, *this, OnListClick);
}

void BuildingBase::OpenProductionPanel() {
  if (State() != kBuildingFinished && !IsPreBuilt() && TypeCode() != kTypeTubeCenter) {
    FillCreatorTab();
    return;
  }
  BuildingPanelView* panel = BeginPanel(*this);
  if (panel == nullptr) return;
  FillBuildingActionButtons(*panel, *this, BuildingPanelKind::kProduction);
  // What the owner's items net has available; the military headquarters is not for the local
  // player of a single-player game.
  std::vector<UnitTemplate*> available;
  if (unitTemplate != nullptr) {
    const items_net* net = ItemsNetOf(Owner());
    const bool single = !IsNetworkGameRunning() && Owner() == GetGameState().localPlayer;
    for (UnitTemplate* t : unitTemplate->producedUnits) {
      if (t == nullptr || net == nullptr) continue;
      // The same template list can hold buildings and units, and the net is asked for the kind
      // that fits the category.
      if (!net->is_available(t, t->category == kCategoryBuilding ? kItemBuilding : kItemUnit)) continue;
      if (single && t->typeCode == kTypeHQMilitary) continue;
      available.push_back(t);
    }
  }
  // With nothing available there is no tab, and then neither the delivery list nor the queue is
  // shown.
  const int tab = AddUnitTab(*panel, *this, available, 3);
  if (tab >= 0) {
    // The delivery list needs a tubes link and is left out for the shipyard.
    if (state->tubesLink != 0 && TypeCode() != kTypeShipyard) FillDeliveryList(*panel, tab, *this);
    FillProductionList(tab, false);
  }
  RestoreTabs(*panel, *this);
  SetCallbacks(*panel, *this, OnListClick);
}

void BuildingBase::FillCreatorTab() {
  BuildingPanelView* panel = BeginPanel(*this);
  if (panel == nullptr) return;
  FillBuildingActionButtons(*panel, *this, BuildingPanelKind::kCreators);
  const int tab = panel->AddTab(kTabUnitsInside, Text("ua_actiontab"), Text("hlua_actiontab"));
  if (tab >= 0) {
    // The two cells are column 0 of rows 0 and 1. In reading order, row x 4 + column, these are
    // indices 0 and 4, the numbers OnCreatorListClick tests; moving a cell means changing them
    // there.
    panel->SetIcon(tab, 0, 0, kCreatorIcon, Text("bl_addcreator"), Text("hlbl_addcreator"));
    panel->SetCellMark(tab, 0, 0, '+');
    panel->SetIcon(tab, 0, 1, kCreatorIcon, Text("bl_subcreator"), Text("hlbl_subcreator"));
    panel->SetCellMark(tab, 0, 1, '-');
    panel->SetListSize(tab, kPanelFirstList, 3);
    panel->SetListItem(tab, kPanelFirstList, 0, kCreatorIcon, Text("bl_numcreator"), Text("hlbl_numcreator"));
    panel->SetListValue(tab, kPanelFirstList, 0, workingCreators);
    panel->SetListItem(tab, kPanelFirstList, 1, kCreatorIcon, Text("bl_movcreator"), Text("hlbl_movcreator"));
    panel->SetListValue(tab, kPanelFirstList, 1, movingCreators);
    panel->SetListItem(tab, kPanelFirstList, 2, kCreatorIcon, Text("bl_reqcreator"), Text("hlbl_reqcreator"));
    const BHQEconomyMode* hq = OwnerHQ();
    const int32_t requested = hq != nullptr ? hq->GetRequestedCreators(Id()) : 0;
    // A request of kAllCreators or more is no real count, so the item gets the mark '*' and the
    // value -1 in place of a number.
    if (requested >= kAllCreators) {
      panel->SetListValue(tab, kPanelFirstList, 2, -1);
      panel->SetListMark(tab, kPanelFirstList, 2, '*');
    } else {
      panel->SetListValue(tab, kPanelFirstList, 2, requested);
    }
    panel->SetScroll(tab, tabListPosition, kPanelScrollGrid);
  }
  RestoreTabs(*panel, *this);
  SetCallbacks(*panel, *this, OnCreatorListClick);
}

void BuildingBase::FillProductionList(int tab, bool useAvailableKind) {
  BuildingPanelView* panel = GetBuildingPanelView();
  const std::vector<ProductionOrder>& queue = state->productionQueue;
  // An empty queue leaves the second list as it is; the list is not cleared here.
  if (panel == nullptr || queue.empty()) return;
  panel->SetListSize(tab, kPanelSecondList, static_cast<uint32_t>(queue.size()));
  PlayerEconomies& economy = ProgramEconomy();
  const bool academy = TypeCode() == kTypeAcademy;
  std::string title;
  std::string help;
  // Writes into title and help above, so each call replaces the texts of the one before. The
  // academy's entries use the item tooltip, the others the template tooltip.
  auto tooltip = [&](const UnitTemplate* t, float time) {
    if (academy) {
      BuildItemTooltip(t, title, help, time);
    } else {
      BuildTemplateTooltip(t, title, help, time);
    }
  };
  for (size_t i = 0; i < queue.size(); ++i) {
    const UnitTemplate* t = queue[i].unitTemplate;
    if (t == nullptr) continue;
    const int row = static_cast<int>(i);
    // Technologies take their icon from the id looked up by name, other templates from their build
    // action id.
    const auto icon = static_cast<PanelIconId>(t->typeCode == kTypeTechnology ? GetTechnologyId(t->name) : t->buildActionId);
    tooltip(t, -1.0f);
    panel->SetListItem(tab, kPanelSecondList, row, icon, title.c_str(), help.c_str());
    const int32_t kind = useAvailableKind ? economy.ItemsNetTopKind(Owner(), t) : economy.ItemsNetTopDoneKind(Owner(), t);
    panel->SetListMark(tab, kPanelSecondList, row, KindMark(kind));
    // A count is given only above one: 5 orders give 5, a single one gives -1.
    panel->SetListValue(tab, kPanelSecondList, row, queue[i].count > 1 ? queue[i].count : -1);
    // Only the head of the queue is in production, so the progress and remaining time below are
    // for item 0 alone.
    if (i != 0) continue;
    float total = 0.0f;
    const float fraction = GetProductionProgress(useAvailableKind, &total);
    // A total of 0 means there is no time to show; the head then keeps the plain tooltip set
    // above.
    if (total == 0.0f) continue;
    panel->SetProgress(tab, kPanelSecondList, fraction);
    // The remaining seconds: with a total of 40 and 15 elapsed the tooltip gets 25. The item is
    // then set a second time to carry the new texts.
    tooltip(t, total - state->creationResources[kCreationElapsed]);
    panel->SetListItem(tab, kPanelSecondList, row, icon, title.c_str(), help.c_str());
  }
}

void BuildingBase::RefreshQueuePanel(float now, const UnitTemplate* head, float elapsed, float total) {
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr || !panel->IsShowing(this)) return;
  // -1 marks a panel that was not refreshed yet. Otherwise more than a second must have passed: a
  // last refresh at 9.8 blocks one at 10.5.
  if (panelRefreshTime != -1.0f && now - panelRefreshTime <= 1.0f) return;
  // The test of total also protects the division below.
  if (panel->GetTabIcon(panel->CurrentTab()) == kTabUnits && total != 0.0f) {
    panel->SetQueueProgress(kPanelSecondList, elapsed / total);
    std::string title;
    std::string help;
    BuildTemplateTooltip(head, title, help, total - elapsed);
    panel->SetQueueHeadText(kPanelSecondList, title.c_str());
  }
  // Stamped even when another tab is current, so after a change back to the unit tab the head can
  // lag by up to a second.
  panelRefreshTime = now;
}

// ---------------------------------------------------------------- clicks

void BuildingBase::OnCommandClick(BuildingPanelView&, int, PanelIconId action, BuildingBase* b) {
  // The null test comes first, so a click without a building is not reported as a press.
  if (b == nullptr || !ReportPress(action)) return;
  links::PlaySound("m_click_list.wav");
  switch (action) {
    case kActionTurnOn:
      b->state->workState = 1;
      // The flag bit repeats workState; both switch cases change the two together and they must
      // stay equal.
      b->state->flags |= kStateBuildingSwitch;
      RefreshSelection();
      break;
    case kActionTurnOff:
      b->state->workState = 0;
      b->state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
      RefreshSelection();
      break;
    case kActionDemolish:
      // Nothing is dismantled yet: the flag makes the next filling of the buttons show "yes" and
      // "no".
      b->demolishConfirmation = true;
      RefreshSelection();
      break;
    case kActionConnectTubes: b->StartTubeFromBuilding(); break;
    case kActionDemolishNo:
      RefreshSelection();
      // Dismantle(1) cancels, and is called only while the building still waits for a drone. In
      // other states "no" merely takes back the question.
      if (b->State() == kBuildingDismantleWait) b->Dismantle(1);
      b->demolishConfirmation = false;
      break;
    case kActionDemolishYes: b->Dismantle(0); break;
    default: b->ExecuteAction(static_cast<int32_t>(action)); break;
  }
}

void BuildingBase::OnTabClick(BuildingPanelView& panel, BuildingBase* b) {
  const int tab = panel.CurrentTab();
  if (b == nullptr || tab < 0) return;
  // Reported without asking the HUD lock, unlike button and list clicks, so a restriction does not
  // stop a change of tab.
  Missions().OnButtonPressed(static_cast<int32_t>(panel.GetTabIcon(tab)));
  RememberTab(*b, tab);
  links::PlaySound("m_click_table.wav");
  if (tab < kTabStateCount) {
    PanelTabState& saved = b->tabStates[tab];
    saved.scroll[0] = static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollFirstList));
    saved.scroll[1] = static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollSecondList));
  }
  // The grid scroll is kept through SetTabListPosition, apart from the two list scrolls stored
  // above.
  b->SetTabListPosition(tab, static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollGrid)));
}

void BuildingBase::OnListClick(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* b) {
  if (b == nullptr) return;
  // Both icons are read before any command runs, because the rebuild at the end closes this panel
  // and the tab and index then belong to a panel that is gone.
  const PanelIconId id = panel.GetIcon(tab, area, index);
  const PanelIconId tabIcon = panel.GetTabIcon(tab);
  // Done before the lock is asked, so the tab is remembered even when the click is refused.
  RememberTab(*b, tab);
  if (!ReportPress(id)) return;
  links::PlaySound("m_click_list.wav");
  const auto item = static_cast<int32_t>(id);
  if (tabIcon == kTabUnitsInside) {
    // In this tab only the second list, the cargo, reacts to clicks.
    if (area != kPanelAreaSecondList) return;
    const EntityID cargo = b->state->GetCargoId(index);
    if (cargo != kNoEntity) Server().SendEntityOut(b, cargo);
    RefreshSelection();
  } else if (tabIcon == kTabPanelList) {
    b->OnPanelListCommand(item, area, index);
  } else if (tabIcon == kTabUnits) {
    b->OnUnitTabCommand(item, area, index);
  } else if (tabIcon == kTabTechnology) {
    b->OnTechTabCommand(item, area, index);
  } else if (RebuildsAfterCommand(tabIcon)) {
    b->OnBuildingTabCommand(item, area, index);
  }
  // OpenActionPanel is virtual, so a derived building reopens its own kind of panel; the tab
  // stored above becomes current again.
  if (RebuildsAfterCommand(tabIcon)) b->OpenActionPanel();
}

void BuildingBase::OnCreatorListClick(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* b) {
  if (b == nullptr) return;
  RememberTab(*b, tab);
  const PanelIconId id = panel.GetIcon(tab, area, index);
  if (!ReportPress(id)) return;
  links::PlaySound("m_click_list.wav");
  // Drones come from the owner's economy headquarters, so without one the click only refreshes the
  // selection. Clicks on the list of counts do nothing more either.
  if (b->OwnerHQ() != nullptr && area == kPanelAreaGrid) {
    if (index == 0) {
      b->RequestCreator(1);
    } else if (index == 4) {
      b->ReleaseCreator(1);
    }
  }
  RefreshSelection();
}

// ---------------------------------------------------------------- status, hover text, bar

void BuildingBase::UpdatePanel() {
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr || !panel->IsShowing(this)) return;
  // The working state and the warnings are set for the local player's own buildings only; the base
  // class's part below runs for every owner.
  if (Owner() == GetGameState().localPlayer) {
    if (State() == kBuildingFinished) {
      panel->SetInfoText(4, Text(state->workState != 0 ? "bld_working" : "bld_stopped"));
    } else {
      panel->SetInfoText(4, " ");
    }
    // The warnings' icons, one to a line; the delivery warning has none.
    static constexpr struct {
      // Index into warnings. The order of this table, not that of the enum, is the order of the
      // lines in the panel.
      int warning;
      const char* icon;
    } kWarningIcons[] = {
        {kWarningAldinium, "{ff0000}{g}{q21}{p}"}, {kWarningEnergy, "{ff0000}{g}{q20}{p}"},
        {kWarningWater, "{ff0000}{g}{q19}{p}"},    {kWarningIron, "{ff0000}{g}{q16}{p}"},
        {kWarningSteel, "{ff0000}{g}{q17}{p}"},    {kWarningHighSteel, "{ff0000}{g}{q18}{p}"},
    };
    std::string lines;
    for (const auto& w : kWarningIcons) {
      if (warnings[w.warning] == 0) continue;
      // The break goes before each line but the first, so two warnings give one break and none
      // trails.
      if (!lines.empty()) lines += "\n";
      lines += w.icon;
    }
    // Set even when no warning is active, so that the empty text replaces the lines of warnings
    // that have ended.
    panel->SetInfoText(3, lines.c_str());
  }
  Entity::UpdatePanel();
}

bool BuildingBase::GetTooltipText(std::string& out) {
  if (State() == kBuildingFinished) return Entity::GetTooltipText(out);
  out.clear();
  // Returns false with an empty text, as the output was cleared before.
  if (unitTemplate == nullptr || unitTemplate->nameKey.empty()) return false;
  out = Text(unitTemplate->nameKey);
  if (Owner() == GetGameState().localPlayer) {
    // Only the owner sees the percentage. The cast cuts off the fraction, so a progress of 0.999
    // shows as 99%.
    AppendFormat(out, "\n%d%%", static_cast<int32_t>(GetConstructionProgress() * 100.0f));
  }
  return true;
}

bool BuildingBase::GetProgressBar(float& fraction, uint32_t& colour) {
  // When the answer is false, fraction and colour are left untouched, so callers must not read
  // them.
  if (Owner() != GetGameState().localPlayer) return false;
  if (State() != kBuildingFinished) {
    fraction = GetConstructionProgress();
    colour = EntityBar_Construction;
    return true;
  }
  if (state->productionQueue.empty()) return false;
  // The academy's progress goes by the kind to be made, that of other buildings by the kind done,
  // matching the flag FillProductionList takes. No total is needed for the bar, hence the null.
  fraction = GetProductionProgress(TypeCode() == kTypeAcademy, nullptr);
  colour = EntityBar_ProgressBar;
  return true;
}

}  // namespace kvz
