// The research academy: see b_academy.h.
#include "buildings/b_academy.h"

#include <algorithm>
#include <string>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "buildings/building_panel.h"
#include "buildings/queue_step.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/technology.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// This range test counts on the research and upgrade kinds being numbered in one run from
// kItemResearch to kItemUpgrade3; a kind inserted between them would pass as research.
bool IsResearchKind(int32_t kind) { return kind >= kItemResearch && kind <= kItemUpgrade3; }

// The kind of research the academy would do for a template now: the top available research
// kind of the owner's items net, -1 when there is none (or no net).
int32_t TopKind(int owner, const UnitTemplate* t) {
  const items_net* net = ItemsNetOf(owner);
  return net != nullptr && t != nullptr ? net->get_top_kind(t) : -1;
}

// Resets what the running research has paid and its elapsed time together, since both live in this
// one array.
void ClearCreationResources(EntityState& s) {
  std::fill(std::begin(s.creationResources), std::end(s.creationResources), 0.0f);
}

}  // namespace

// The template must not be null. The returned reference points into the template, so it lives as
// long as the template does.
const TimeCost& ItemCostBlock(const UnitTemplate* t, int32_t kind) {
  switch (kind) {
    case kItemResearch: return t->unitResearchCost;
    case kItemUpgrade1:
    case kItemUpgrade2:
    // The upgrade kinds must be consecutive: kItemUpgrade2 gives index 1, the second upgrade
    // block.
    case kItemUpgrade3: return t->upgradeResearchCost[kind - kItemUpgrade1];
    default: return t->buildCost;
  }
}

// Each list carries its own tab number because FillTab uses it to decide how a listed id is turned
// back into a template.
BAcademy::BAcademy() {
  unitUpgrades.tab = kUnitTab;
  buildingUpgrades.tab = kBuildingTab;
  technologies.tab = kTechnologyTab;
}

// ---------------------------------------------------------------- queue

bool BAcademy::IsInResearchQueue(int owner, const UnitTemplate* t) {
  // Walks the owner's entities and compares template pointers, so two academies of one player
  // cannot be given the same research by a click. An owner without a record gives false.
  PlayerRecord* record = GetGameState().Player(owner);
  for (Entity* e = record != nullptr ? record->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() != kTypeAcademy || e->state == nullptr) continue;
    for (const ProductionOrder& order : e->state->productionQueue) {
      if (order.unitTemplate == t) return true;
    }
  }
  return false;
}

// With an empty queue the flag stays unset, so it cannot finish a research that is ordered later.
void BAcademy::FinishCurrentResearch() {
  if (!state->productionQueue.empty()) finishNow = true;
}

void BAcademy::SetTabListPosition(int32_t tab, int32_t position) {
  if (ResearchList* list = ListOfTab(tab)) list->scroll = position;
}

BAcademy::ResearchList* BAcademy::ListOfTab(int32_t tab) {
  switch (tab) {
    case kUnitTab: return &unitUpgrades;
    case kBuildingTab: return &buildingUpgrades;
    case kTechnologyTab: return &technologies;
    default: return nullptr;
  }
}

// Relists from scratch. An owner without an items net ends up with three empty lists, because the
// clearing comes before the net is tested.
void BAcademy::RebuildResearchLists() {
  const items_net* net = ItemsNetOf(Owner());
  struct Source {
    ResearchList* list;
    int32_t category;
  };
  const Source sources[] = {{&unitUpgrades, kCategoryUnit},
                            {&buildingUpgrades, kCategoryBuilding},
                            {&technologies, kCategoryTechnology}};
  for (const Source& s : sources) {
    s.list->entries.clear();
    if (net == nullptr) continue;
    for (UnitTemplate* t = TemplateListHead(s.category); t != nullptr; t = t->next) {
      if (IsInResearchQueue(t)) continue;
      int32_t k = net->get_top_kind(t);
      // Nothing is open now, so the step that would open next is tried. FillTab repeats these two
      // lookups to tell the cases apart.
      if (k == -1) k = net->get_top_next_kind(t);
      if (!IsResearchKind(k)) continue;
      // The id type depends on the category: FillTab must look technologies up by technology id
      // and the other two by build action.
      s.list->entries.push_back(s.category == kCategoryTechnology ? GetTechnologyId(t->name) : t->buildActionId);
    }
  }
}

// ---------------------------------------------------------------- ordering

void BAcademy::OnUnitTabCommand(int32_t value, int32_t area, int32_t index) {
  OrderResearch(area == 0 ? FindTemplateByBuildAction(value, kCategoryUnit) : nullptr, area, index);
}

void BAcademy::OnBuildingTabCommand(int32_t value, int32_t area, int32_t index) {
  OrderResearch(area == 0 ? FindTemplateByBuildAction(value, kCategoryBuilding) : nullptr, area, index);
}

void BAcademy::OnTechTabCommand(int32_t value, int32_t area, int32_t index) {
  OrderResearch(area == 0 ? FindTechnologyTemplate(value) : nullptr, area, index);
}

// Area 0 orders the template and area 2 removes the queue entry at index; other areas return
// without asking for a selection refresh. The tab commands look a template up for area 0 alone,
// and a failed lookup arrives here as null and queues nothing.
void BAcademy::OrderResearch(UnitTemplate* t, int32_t area, int32_t index) {
  if (area == 2) {
    state->RemoveProductionOrder(index, true);
  } else if (area == 0) {
    if (t != nullptr) {
      // An empty queue means no research is running, so amounts left in the array must not count
      // as payment for the new one.
      if (state->productionQueue.empty()) ClearCreationResources(*state);
      if (TopKind(Owner(), t) != -1) {
        if (!IsInResearchQueue(t)) state->AddProductionOrder(t, 1);
      } else if (items_net* net = ItemsNetOf(Owner())) {
        // The template itself is not open yet, so the items net is asked to queue what it depends
        // on in this academy.
        net->queue_prerequisite_research(t, this);
      }
    }
  } else {
    return;
  }
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
}

// ---------------------------------------------------------------- work

void BAcademy::Work(float now) {
  // One tick: check the queue, find the head's current kind, measure the time step, then either
  // complete the research or pay for the step. Payment is all or nothing, and elapsed time
  // advances only when the step is paid.
  BuildingWork& w = work;
  const float slowdown = GetProductionSlowdown();
  auto end = [&] { w.lastWorkTime = now; };
  if (!QueueStepRuns(*this, now)) {
    // Without this a leftover flag would complete the next research ordered as soon as it started.
    if (state->productionQueue.empty()) finishNow = false;
    return;
  }
  UnitTemplate* head = state->productionQueue.front().unitTemplate;
  // The kind is not stored in the queue but asked for on every tick, so the cost block follows the
  // net's present state. A null head or an owner without a net also gives -1, which is why the log
  // line below tests head.
  const int32_t kind = TopKind(Owner(), head);
  if (kind == -1) {
    // Nothing of the head can be researched now (it was researched meanwhile, or a list
    // disabled it): the entry goes, with what it spent, instead of blocking the academy.
    LogGeneral("BAcademy: \"%s\" has no research available; removed from the queue\n",
               head != nullptr ? head->name.c_str() : "");
    state->RemoveProductionOrder(0, true);
    // Further orders of the same template would meet the same -1, so they are dropped in this tick
    // too.
    while (!state->productionQueue.empty() && state->productionQueue.front().unitTemplate == head) {
      state->RemoveProductionOrder(0, false);
    }
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    return end();
  }
  const TimeCost& cost = ItemCostBlock(head, kind);
  const float time = static_cast<float>(ScaleTimeForMultiplayer(cost));
  float dt = QueueStepTime(*this, now, slowdown, *head, time);
  if (dt < 0.0f) return;
  float* spent = state->creationResources;
  // Completion comes on the tick after the last paid step, or at once with finishNow, in which
  // case the unpaid rest is not charged. A research time of 0 also ends here, which keeps the
  // division by time below from dividing by zero.
  if (spent[kCreationElapsed] >= time || finishNow) {
    CompleteResearch(head, kind, now);
    return;
  }
  // Cuts the last step to the time left: at 49.8 of 50 seconds a step of 0.5 becomes 0.2.
  if (spent[kCreationElapsed] + dt > time) dt = time - spent[kCreationElapsed];
  const float share = dt / time;
  // The order water, energy, steel, high steel must match the kCreation indices, because amounts,
  // spent and need are all indexed alike.
  const float amounts[4] = {static_cast<float>(cost.water), static_cast<float>(cost.energy),
                            static_cast<float>(cost.steel), static_cast<float>(cost.highSteel)};
  float need[4];
  // Takes the step's share of the price but never more than is still unpaid. With 100 steel over
  // 50 seconds, a 0.5 second step has share 0.01 and needs 1 steel; if 99.6 is already spent, it
  // needs 0.4.
  for (int r = 0; r < 4; ++r) need[r] = std::max(0.0f, std::min(amounts[r] * share, amounts[r] - spent[r]));
  // The figures include the step about to be paid: 10 seconds elapsed plus 0.5 of 50 shows 0.21
  // done and 39.5 remaining.
  RefreshResearchPanel(head, (spent[kCreationElapsed] + dt) / time, time - (spent[kCreationElapsed] + dt), now);
  PlayerRecord* owner = GetGameState().Player(Owner());
  if (owner == nullptr) return end();
  struct Check {
    int creation;
    ResourceKind stock;
    int warning;
  };
  const Check checks[] = {{kCreationSteel, kResourceSteel, kWarningSteel},
                          {kCreationHighSteel, kResourceHighSteel, kWarningHighSteel},
                          {kCreationEnergy, kResourceEnergy, kWarningEnergy},
                          {kCreationWater, kResourceWater, kWarningWater}};
  bool shortage = false;
  // Tests the four stocks before any is touched, so a step short of one resource takes nothing
  // from the others and each short resource gets its warning.
  for (const Check& c : checks) {
    if (need[c.creation] <= owner->stocks[c.stock]) continue;
    // Level 2 means the stock is exactly empty, level 1 that something is left but too little for
    // this step.
    warnings[c.warning] = owner->stocks[c.stock] == 0.0f ? 2 : 1;
    shortage = true;
  }
  if (shortage) return end();
  for (const Check& c : checks) {
    spent[c.creation] += need[c.creation];
    owner->stocks[c.stock] -= need[c.creation];
  }
  spent[kCreationElapsed] += dt;
  end();
}

// The order of steps matters: the net records the research before the entities refresh their
// upgrade level, and the order leaves the queue before the queue is tested for the closing sound.
// The template is still used after its order is gone.
void BAcademy::CompleteResearch(UnitTemplate* t, int32_t kind, float now) {
  // Cleared first so that one request finishes one research and not the whole queue.
  finishNow = false;
  Missions().OnResearchFinished(t);
  GameStateStruct& game = GetGameState();
  PlayerRecord* owner = game.Player(Owner());
  if (items_net* net = ItemsNetOf(Owner())) {
    net->set_done_by_template(t, kind, 1);
    for (Entity* e = owner != nullptr ? owner->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
      e->RefreshUpgradeLevel();
    }
  }
  state->RemoveProductionOrder(0, false);
  // The next order in the queue must start with nothing paid and no time elapsed.
  ClearCreationResources(*state);
  // Work returns straight after this call without its own end(), so the tick time is recorded
  // here.
  work.lastWorkTime = now;
  game.frameFlags |= kFrameFlagRefreshSelection;
  if (owner != nullptr && owner->economy != nullptr) owner->economy->OnBuildingProduced(t, nullptr);
  // Everything below is message and sound for the player at this machine; research of other owners
  // ends silently.
  if (Owner() != game.localPlayer) return;
  TextDatabase& texts = Texts();
  const std::string line = std::string(texts.Get("war_resdone")) + " " + texts.Get(t->nameKey);
  Ui().AddListMessage(MessageListId::kNetwork, line.c_str(), true);
  // The finished order is already removed, so empty means the academy has run out of work; that
  // case also gets an event message at the building's position.
  if (state->productionQueue.empty()) {
    Sound().PlayEffect("c029.wav", nullptr, kVoiceFolder, nullptr);
    Ui().AddEventMessageAt(texts.Get("war_acadnotask"), 0, state->floatPosition, nullptr);
  } else {
    Sound().PlayEffect("c026.wav", nullptr, kVoiceFolder, nullptr);
  }
}

// ---------------------------------------------------------------- panel

namespace {

// The tab buttons of the three lists (unit actions "ua_unittab", "ua_buildingtab", "ua_techtab").
constexpr PanelIconId kResearchTabIcons[3] = {0x2000078, 0x200007A, 0x200007C};
constexpr const char* kResearchTabKeys[3] = {"ua_unittab", "ua_buildingtab", "ua_techtab"};
// The grid shows three cells a row.
constexpr int kCellsPerRow = 3;
constexpr int kGridRows = 16;

// The character shown on a grid cell: the upgrade level as a digit, or 'B' for kinds that are not
// upgrades.
char KindMark(int32_t kind) {
  switch (kind) {
    case kItemUpgrade1: return '1';
    case kItemUpgrade2: return '2';
    case kItemUpgrade3: return '3';
    default: return 'B';
  }
}

}  // namespace

// Fills the panel's research tabs of an academy.
struct AcademyPanel {
  // Turns the listed ids back into templates and fills the grid row by row. Entries that are
  // skipped do not advance cell, so they leave no gaps.
  static void FillTab(BAcademy& academy, BuildingPanelView& panel, int tab, const BAcademy::ResearchList& list) {
    panel.ResetTab(tab);
    const items_net* net = ItemsNetOf(academy.Owner());
    int cell = 0;
    std::string title, help;
    for (int32_t id : list.entries) {
      UnitTemplate* t = list.tab == BAcademy::kTechnologyTab ? FindTechnologyTemplate(id)
                        : FindTemplateByBuildAction(id, list.tab == BAcademy::kUnitTab ? kCategoryUnit : kCategoryBuilding);
      if (t == nullptr || net == nullptr) continue;
      int32_t kind = net->get_top_kind(t);
      bool nextStep = false;
      if (kind != -1) {
        academy.BuildItemTooltip(t, title, help, -1.0f);
      } else {
        kind = net->get_top_next_kind(t);
        if (kind == -1) continue;
        academy.BuildItemTooltipSecondList(t, title, help, -1.0f);
        nextStep = true;
      }
      // The grid holds 16 rows of 3, so 48 cells. The log line is written once per academy object,
      // since this function runs again whenever the panel opens.
      if (cell >= kGridRows * kCellsPerRow) {
        // The grid is full: the first ones are shown.
        if (!academy.overflowLogged_) {
          LogGeneral("BAcademy: more research than the panel shows (%d entries)\n", static_cast<int>(list.entries.size()));
          academy.overflowLogged_ = true;
        }
        break;
      }
      // Cell 7, for example, lands in column 1 of row 2, both counted from 0.
      const int column = cell % kCellsPerRow;
      const int row = cell / kCellsPerRow;
      panel.SetIcon(tab, column, row, static_cast<PanelIconId>(id), title.c_str(), help.c_str());
      // Flags an item that is one step away, as opposed to one that can be researched now.
      if (nextStep) panel.SetCellFlag(tab, column, row, 1);
      panel.SetCellMark(tab, column, row, KindMark(kind));
      ++cell;
    }
    panel.SortGrid(tab, PanelGridOrder::kTechnologyWithPlayerLists);
    panel.SetScroll(tab, list.scroll, kPanelScrollGrid);
    panel.SelectTab(tab);
  }
};

void BAcademy::RefreshResearchPanel(const UnitTemplate* t, float fraction, float remaining, float now) {
  BuildingPanelView* panel = GetBuildingPanelView();
  if (GetGameState().selectionHead != this || panel == nullptr || !panel->IsShowing(this)) return;
  // A panelRefreshTime of -1 forces a refresh. Otherwise, after a refresh at 10.0, calls up to and
  // including 11.0 do nothing.
  if (panelRefreshTime != -1.0f && now - panelRefreshTime <= 1.0f) return;
  panel->SetQueueProgress(kPanelSecondList, fraction);
  panelRefreshTime = now;
  std::string title, help;
  BuildItemTooltip(t, title, help, remaining);
  panel->SetQueueHeadText(kPanelSecondList, title.c_str());
}

void BAcademy::OpenActionPanel() {
  // The building base opens the panel with the command buttons of every finished building (or,
  // while the academy is unfinished, its construction panel); the research tabs go on top.
  BuildingBase::OpenActionPanel();
  if (State() != kBuildingFinished && !IsPreBuilt()) return;
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr || !panel->IsShowing(this)) return;
  // No tab callback while the panel is built.
  panel->SetTabCallback(nullptr, this);
  TextDatabase& texts = Texts();
  int tabs[3] = {-1, -1, -1};
  // The help text's key is the tab's key with "hl" in front, such as "hlua_unittab". A tab that
  // AddTab answers with a negative number is skipped in the loops below.
  for (int i = 0; i < 3; ++i) {
    const std::string help = std::string("hl") + kResearchTabKeys[i];
    tabs[i] = panel->AddTab(kResearchTabIcons[i], texts.Get(kResearchTabKeys[i]), texts.Get(help));
  }
  // Must run before the tabs are filled, because FillTab reads the lists as they stand.
  RebuildResearchLists();
  const ResearchList* lists[3] = {&unitUpgrades, &buildingUpgrades, &technologies};
  for (int i = 0; i < 3; ++i) {
    if (tabs[i] >= 0) AcademyPanel::FillTab(*this, *panel, tabs[i], *lists[i]);
  }
  FillProductionList(state->lastTab, true);
  for (int i = 0; i < 3; ++i) {
    if (tabs[i] >= 0) panel->SetScroll(tabs[i], tabStates[i].scroll[1], kPanelScrollSecondList);
  }
  // FillTab selects the tab it fills, so the player's last tab is chosen after the filling. A
  // remembered number beyond the present tabs falls back to the first.
  panel->SelectTab(state->lastTab < panel->TabCount() ? state->lastTab : 0);
  panel->SetListCallback(&BuildingBase::OnListClick, this);
  panel->SetActionCallback(&BuildingBase::OnCommandClick, this);
  // Set last, so the tab selections above do not count as clicks, which would play the sound and
  // report a button press.
  panel->SetTabCallback(&BAcademy::OnPanelTabSelected, this);
}

// Remembers the tab, refills the queue list for it, and stores the scroll positions so that
// reopening the panel restores them.
void BAcademy::OnPanelTabSelected(BuildingPanelView& panel, BuildingBase* building) {
  auto* academy = dynamic_cast<BAcademy*>(building);
  const int tab = panel.CurrentTab();
  if (academy == nullptr || tab < 0) return;
  academy->state->lastTab = static_cast<uint8_t>(tab);
  Missions().OnButtonPressed(static_cast<int32_t>(panel.GetTabIcon(tab)));
  academy->FillProductionList(tab, true);
  const uint32_t scroll = panel.GetScroll(tab, kPanelScrollSecondList);
  // The queue list's scroll is copied to the three research tabs, so it stays in place when the
  // player switches between them.
  for (int i = 0; i < 3 && i < panel.TabCount(); ++i) {
    panel.SetScroll(i, static_cast<int32_t>(scroll), kPanelScrollSecondList);
    academy->tabStates[i].scroll[1] = static_cast<int32_t>(scroll);
  }
  Sound().PlayEffect("m_click_table.wav", nullptr, nullptr, nullptr);
  // The grid's scroll belongs to one tab and goes into that tab's list, from which FillTab
  // restores it.
  academy->SetTabListPosition(tab, static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollGrid)));
}

}  // namespace kvz
