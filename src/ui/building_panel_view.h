// The building panel view of the HUD: the buildings' panel operations done on an ActionPanel held
// in the HUD's action-panel slot (which the unit panels share, so opening either closes the
// other), with the buildings' callbacks called from the panel's clicks.
#pragma once

#include "buildings/building_panel.h"

namespace kvz {

class ActionPanel;

// The view the program installs; the panel it shows is GetHudPanels().actionPanel.
BuildingPanelView& HudBuildingPanelView();
// Installs the HUD's view as the buildings' panel view (start-up).
void InstallHudBuildingPanelView();
// The building panel in the HUD slot, null when the slot is empty or holds a unit panel.
ActionPanel* OpenBuildingActionPanel();

}  // namespace kvz
