// The panel of the big airport and the harbour: an actions tab (send units out, or along user
// paths) and a cargo tab (the transport grid, the selected transport's cargo and what may be
// loaded into it), and their clicks. See b_big_airport.h.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_big_airport.h"
#include "buildings/b_harbor.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server_services.h"

namespace kvz {
namespace {

// The tabs and the two items of the actions tab's first list.
constexpr PanelIconId kActionsTabIcon = 0x2000008;
// Icon ids, not tab indices; the indices are the two constants below.
constexpr PanelIconId kCargoTabIcon = 0x200000C;
constexpr PanelIconId kGoOutIcon = 0x200006C;
constexpr PanelIconId kAssignToPathIcon = 0x20000C5;
// OnPanelList compares the clicked tab with these two values, so they must follow the order in
// which OpenActionPanel adds the tabs.
constexpr int kActionsTab = 0;
constexpr int kCargoTab = 1;

PanelIconId IconOf(const Entity& unit) {
  return unit.unitTemplate ? static_cast<PanelIconId>(unit.unitTemplate->buildActionId) : kPanelNoIcon;
}

// A list item of a unit: its icon and its info text (none when that is empty), no hint.
void SetUnitItem(BuildingPanelView& panel, int tab, int list, int index, Entity& unit) {
  std::string text;
  unit.GetInfoText(text);
  panel.SetListItem(tab, list, index, IconOf(unit), text.empty() ? nullptr : text.c_str(), nullptr);
}

void FillUnitList(BuildingPanelView& panel, int tab, int list, const std::vector<Entity*>& units) {
  panel.SetListSize(tab, list, static_cast<uint32_t>(units.size()));
  for (size_t i = 0; i < units.size(); ++i) SetUnitItem(panel, tab, list, static_cast<int>(i), *units[i]);
}

// Null cargo slots are skipped, and a null entity gives an empty list. That is how the first list
// of the cargo tab is emptied when no transport is selected.
std::vector<Entity*> CargoOf(const Entity* entity) {
  std::vector<Entity*> units;
  if (entity == nullptr) return units;
  for (Entity* unit : entity->state->cargo) {
    if (unit != nullptr) units.push_back(unit);
  }
  return units;
}

void SendOut(Entity* building, Entity* unit) {
  Server().SendEntityOut(building, unit->Id());
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
}

}  // namespace

// ---------------------------------------------------------------- lists

void BBigAirport::FillSelectedCargoList(BuildingPanelView& panel, int tab, Entity* transport) {
  FillUnitList(panel, tab, kPanelFirstList, CargoOf(transport));
}

// The unit is looked up by id at the time of the click, so one that has gone since the list was
// drawn gives null.
Entity* BBigAirport::CargoAt(int index) const {
  return index < 0 ? nullptr : GetEntityTable().FindEntity(state->GetCargoId(index));
}

void BBigAirport::FillActionsList(BuildingPanelView& panel, int tab) { FillCargoList(panel, tab, this); }

// The ids of the quay ships are kept in nearbyShips because OnActionsListClick needs their number
// to tell them from the units inside, which follow them in the list.
void BHarbor::FillActionsList(BuildingPanelView& panel, int tab) {
  std::vector<Entity*> units = NearbyShips();
  nearbyShips.clear();
  for (const Entity* ship : units) nearbyShips.push_back(ship->Id());
  const std::vector<Entity*> inside = CargoOf(this);
  units.insert(units.end(), inside.begin(), inside.end());
  FillUnitList(panel, tab, kPanelSecondList, units);
}

void BBigAirport::FillLoadableCargoList(BuildingPanelView& panel, int tab) {
  Entity* transport = GetEntityTable().FindEntity(selectedTransport);
  std::vector<Entity*> units;
  // With a transport selected, the list offers what that transport can load. With none, it offers
  // the units that are not of the building's own type, and a click sends them out.
  for (Entity* unit : CargoOf(this)) {
    // A transport is never offered to itself.
    const bool offered = transport != nullptr ? unit != transport && transport->CanLoad(unit->unitTemplate)
                                              : !IsOwnUnitType(*unit);
    if (offered) units.push_back(unit);
  }
  // Kept in the same order as the list shown, so that OnPanelList can turn a clicked index back
  // into a unit.
  loadableCargo.clear();
  for (const Entity* unit : units) loadableCargo.push_back(unit->Id());
  FillUnitList(panel, tab, kPanelSecondList, units);
}

void BBigAirport::FillCargoTab(BuildingPanelView& panel, int tab) {
  // Must come first: it sets the cells, the selected cell and selectedTransport, which everything
  // below reads.
  FillGrid();
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      // Each cell is emptied before it is filled, or the icon and mark of a unit that has left
      // would stay on the panel.
      panel.SetIcon(tab, column, row, kPanelNoIcon, nullptr, nullptr);
      panel.SetCellMark2(tab, column, row, 0);
      Entity* unit = GetEntityTable().FindEntity(transportGrid[static_cast<size_t>(row * kGridColumns + column)]);
      if (unit == nullptr) continue;
      std::string text;
      unit->GetInfoText(text);
      panel.SetIcon(tab, column, row, IconOf(*unit), text.c_str(), nullptr);
    }
  }
  // Only after the loop, which resets the mark of every cell.
  if (selectedColumn >= 0) panel.SetCellMark2(tab, selectedColumn, selectedRow, 1);
  FillSelectedCargoList(panel, tab, GetEntityTable().FindEntity(selectedTransport));
  FillLoadableCargoList(panel, tab);
}

// ---------------------------------------------------------------- the panel

void BBigAirport::OpenActionPanel() {
  // A building still under construction shows its creator tab instead, unless it is pre-built.
  if (work.buildingState != kBuildingWorking && !IsPreBuilt()) {
    FillCreatorTab();
    return;
  }
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr || !panel->Open(this, IconOf(*this))) return;
  UpdatePanel();
  panel->AddWindow();
  FillBuildingActionButtons(*panel, *this, BuildingPanelKind::kProduction);
  demolishConfirmation = false;

  const int actions = panel->AddTab(kActionsTabIcon, Texts().Get("ua_actiontab"), Texts().Get("hlua_actiontab"));
  const int cargo = panel->AddTab(kCargoTabIcon, Texts().Get("ua_cargotab"), Texts().Get("hlua_cargotab"));
  panel->SetListSize(actions, kPanelFirstList, 2);
  panel->SetListItem(actions, kPanelFirstList, 0, kGoOutIcon, Texts().Get("ua_goout"), nullptr);
  panel->SetListItem(actions, kPanelFirstList, 1, kAssignToPathIcon, Texts().Get("ic2_assigntopath"), nullptr);
  // listMode belongs to the building, so the chosen way of sending out is still set when the panel
  // is opened again.
  panel->SetSelection(actions, kPanelFirstList, listMode);
  FillActionsList(*panel, actions);
  FillCargoTab(*panel, cargo);

  // After FillCargoTab, because the service list is collected from the grid laid out there.
  CollectServiceTargets();
  for (int tab : {actions, cargo}) {
    // A negative index means the tab was not added; it must not reach tabStates.
    if (tab < 0) continue;
    const PanelTabState& kept = tabStates[tab];
    panel->SetScroll(tab, kept.scroll[0], kPanelScrollFirstList);
    panel->SetScroll(tab, kept.scroll[1], kPanelScrollSecondList);
  }
  // The first tab when the last one used is not there.
  panel->SelectTab(state->lastTab < 2 ? state->lastTab : 0);
  panel->SetListCallback(&BBigAirport::OnPanelList, this);
  panel->SetActionCallback(&BuildingBase::OnCommandClick, this);
  panel->SetTabCallback(&BuildingBase::OnTabClick, this);
}

// ---------------------------------------------------------------- clicks

void BBigAirport::OnActionsListClick(int index) {
  Entity* unit = CargoAt(index);
  if (unit == nullptr) return;
  // In mode 0 the unit leaves in any case and then follows a user path if one has this building as
  // a point; `true` keeps it from being sent out twice. In mode 1 it leaves only if there is such
  // a path.
  if (listMode == 0) {
    SendOut(this, unit);
    SendOutAlongUserPaths(this, unit, true);
  } else {
    SendOutAlongUserPaths(this, unit, false);
  }
}

void BHarbor::OnActionsListClick(int index) {
  // The ships at the quay come first; they are not inside.
  const int ships = static_cast<int>(nearbyShips.size());
  // A click on a ship at the quay does nothing.
  if (index < ships) return;
  // The cargo starts after the ships: with 3 ships at the quay, a click on entry 4 means cargo
  // entry 1.
  Entity* unit = CargoAt(index - ships);
  if (unit == nullptr) return;
  if (listMode == 0) {
    // Unlike at the big airport, a ship sent out in mode 0 is not handed to a user path.
    SendOut(this, unit);
  } else {
    SendOutAlongUserPaths(this, unit, false);
  }
}

void BBigAirport::OnPanelList(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building) {
  // The harbour passes this cast too, being derived from the big airport, and gets its own
  // behaviour through the virtual calls below.
  auto* self = dynamic_cast<BBigAirport*>(building);
  if (self == nullptr || index < 0) return;
  if (tab == kActionsTab) {
    if (area == kPanelAreaFirstList && index < 2) {
      self->listMode = index;
      panel.SetSelection(tab, kPanelFirstList, index);
      panel.SelectTab(kActionsTab);
    } else if (area == kPanelAreaSecondList) {
      self->OnActionsListClick(index);
    }
    return;
  }
  if (tab != kCargoTab) return;
  Entity* transport = GetEntityTable().FindEntity(self->selectedTransport);
  bool transferred = false;
  if (area == kPanelAreaGrid) {
    const int column = index % kGridColumns;
    const int row = index / kGridColumns;
    // Keeps the index inside transportGrid: the last cell is 63, and index 64 would be row 16.
    if (row >= kGridRows) return;
    const bool same = column == self->selectedColumn && row == self->selectedRow;
    // A second click on the selected cell drops the selection, and so does a click on an empty
    // cell, which holds kNoEntity. FillCargoTab then derives the selected cell and transport from
    // this id.
    self->rememberedTransport = same ? kNoEntity : self->transportGrid[static_cast<size_t>(index)];
    self->FillCargoTab(panel, tab);
    panel.SelectTab(kCargoTab);
    return;
  }
  if (area == kPanelAreaFirstList) {
    // From the selected transport into the building.
    Entity* unit = transport != nullptr ? GetEntityTable().FindEntity(transport->state->GetCargoId(index)) : nullptr;
    // The building must be able to take the unit, just as the transport must in the other
    // direction.
    if (unit != nullptr && self->CanLoad(unit->unitTemplate)) {
      Server().TransferCargo(unit, self, transport);
      transferred = true;
    }
  } else if (area == kPanelAreaSecondList) {
    const size_t at = static_cast<size_t>(index);
    // The index is checked against the ids kept when the list was last filled.
    Entity* unit = at < self->loadableCargo.size() ? GetEntityTable().FindEntity(self->loadableCargo[at]) : nullptr;
    if (unit == nullptr) return;
    if (transport == nullptr) {
      // No transport is selected, so the unit leaves the building. The lists are not refilled
      // here; SendOut sets the flag that asks for the selection to be refreshed.
      SendOut(self, unit);
    } else if (transport->CanLoad(unit->unitTemplate)) {
      // From the building into the selected transport.
      Server().TransferCargo(unit, transport, self);
      transferred = true;
    }
  }
  if (!transferred) return;
  // A transfer changes what is inside the building, so the list of the actions tab is refilled as
  // well, although the cargo tab stays in front.
  self->FillActionsList(panel, kActionsTab);
  self->FillCargoTab(panel, tab);
  panel.SelectTab(kCargoTab);
}

}  // namespace kvz
