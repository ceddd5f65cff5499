// The local player's commands to a unit through its two panels: the unit panel of a selected unit
// (its HUD action icons and its cargo list) and the service panel of a unit and a target. The
// interface shows the panels (UiServices::ShowUnitPanel and ShowServicePanel) and hands their
// clicks back here.
#pragma once

#include <cstdint>
#include <vector>

#include "entities/entity_panels.h"

namespace kvz {

class Entity;

// The command mode a HUD action icon gives a unit, -1 for an icon that leaves the mode as it is.
int32_t CommandModeOfAction(int32_t actionId);

// After a unit command the open action panel is hidden (docked).
void DockUnitPanel();

// The icon grid of a unit's panel: the unit's first HUD action list from row 0 and its second
// from the row after it, four to a row, with the actions' names; empty unless the unit heads the
// selection.
std::vector<ServicePanelCell> UnitPanelIcons(Entity* unit);

// The icons the service panel of a unit for a target shows (see UnitBase::OpenServicePanel).
std::vector<ServicePanelCell> ServicePanelIcons(Entity* unit, Entity* target);

// The unit panel's callbacks: leaving a tab keeps its two list scroll positions in the unit's tab
// states; a click on area 0 (the icon grid, index = row x 4 + column), 1 (the first list) or 2
// (the cargo list) of a tab.
void UnitPanelTabChanged(Entity* unit, int32_t tab, const int32_t scroll[2]);
void UnitPanelListClicked(int32_t tab, int32_t area, int32_t index, Entity* unit);

// The service panel's callback: a click on area `area` at `index` of the panel of the unit for
// the target.
void ServicePanelListClicked(int32_t tab, int32_t area, int32_t index, Entity* unit, Entity* target);

}  // namespace kvz
