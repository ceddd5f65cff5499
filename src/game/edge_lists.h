// The local player's units that are off screen but near the view, offered as buttons along the
// four screen edges, and the keyboard toggle of the docked unit panel.
#pragma once

namespace kvz {

// Once per mission frame: every edge list emptied and filled again, the HUD windows brought in
// front of them.
void FillEdgeUnitLists();
// Docks the unit panel at the bottom left when exactly one entity is selected and it is hidden,
// hides it otherwise; nothing without a unit panel.
void ToggleActionPanelDock();

}  // namespace kvz
