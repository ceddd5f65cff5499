// The small airport's panel: one tab whose grid shows the pad's two HUD action lists (both
// empty: the pad serves through the service panel of a hovered unit). See b_small_airport.h.
#include <string>
#include <vector>

#include "base/text_database.h"
#include "buildings/b_small_airport.h"
#include "entities/engine_links.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_services.h"

namespace kvz {
namespace {

constexpr PanelIconId kUnitTabIcon = 0x2000078;

// The text of a key, null when the database has none.
const char* TextIfAny(const std::string& key) { return Texts().Has(key) ? Texts().Get(key) : nullptr; }

}  // namespace

void BSmallAirport::OpenActionPanel() {
  BuildingPanelView* panel = GetBuildingPanelView();
  const PanelIconId icon = unitTemplate ? static_cast<PanelIconId>(unitTemplate->buildActionId) : kPanelNoIcon;
  if (panel == nullptr || !panel->Open(this, icon)) return;
  UpdatePanel();
  panel->AddWindow();
  CollectServiceTargets();
  const int tab = panel->AddTab(kUnitTabIcon, TextIfAny("ua_unittab"), TextIfAny("hlua_unittab"));
  int row = 0;
  for (const std::vector<int32_t>* list : {&state->commandActions, &state->specialActions}) {
    int column = 0;
    for (int32_t id : *list) {
      const ServicePanelCell cell = ActionPanelCell(id, column, row);
      panel->SetIcon(tab, column, row, static_cast<PanelIconId>(id), cell.text.empty() ? nullptr : TextIfAny(cell.text),
                     cell.hint.empty() ? nullptr : TextIfAny(cell.hint));
      ++column;
    }
    ++row;
  }
  if (tab >= 0) {
    panel->SetScroll(tab, tabStates[tab].scroll[0], kPanelScrollFirstList);
    panel->SetScroll(tab, tabStates[tab].scroll[1], kPanelScrollSecondList);
  }
  panel->SelectTab(0);  // its only tab
  panel->SetListCallback(&BSmallAirport::OnPanelList, this);
  panel->SetActionCallback(&BuildingBase::OnCommandClick, this);
  panel->SetTabCallback(&BuildingBase::OnTabClick, this);
}

void BSmallAirport::OnPanelList(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building) {
  if (building == nullptr) return;
  building->state->lastTab = static_cast<uint8_t>(tab);
  const int32_t icon = static_cast<int32_t>(panel.GetIcon(tab, area, index));
  if (!HudLockAllows(icon)) return;
  Missions().OnButtonPressed(icon);
  links::PlaySound("m_click_list.wav");
  building->ExecuteAction(icon);
}

}  // namespace kvz
