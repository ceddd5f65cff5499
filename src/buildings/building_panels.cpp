// The building panels: the action panel of a finished building, the production panel of the
// factories, the creator tab of an unfinished building, their clicks, the status and warning
// lines, the hover text and the progress bar.
#include "buildings/building_panel.h"

namespace kvz {

namespace {

BuildingPanelView* g_panelView = nullptr;

}  // namespace

BuildingPanelView* GetBuildingPanelView() { return g_panelView; }

BuildingPanelView* InstallBuildingPanelView(BuildingPanelView* view) {
  BuildingPanelView* previous = g_panelView;
  g_panelView = view;
  return previous;
}

}  // namespace kvz
