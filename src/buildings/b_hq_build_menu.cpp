// The economy headquarters' panel is the player's building menu: three tabs of building groups
// at fixed cells, each type shown while the owner's items net has it available; a cell starts
// the placement of that type and the next map click places it through the game server. Every
// tab also shows the creators-per-building setting with its "+" and "-" items.
#include <algorithm>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_panel.h"
#include "economy/items_net.h"
#include "economy/tubes_net.h"
#include "entities/action_buffer.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"
#include "world/building_placement.h"

namespace kvz {
namespace {

// The HUD command mode of a building being placed.
constexpr int32_t kCommandModePlaceBuilding = 12;
// This value is used as the icon id of the action button, while `kTubeButton` is the button's slot
// on the panel.
constexpr PanelIconId kTubeAction = 0x2000075;
constexpr int kTubeButton = 1;
// Rows of the creator list: 0 the setting, 1 the free drones left after the setting is taken off,
// 2 free and working drones together. `FillCreatorList` and `OnBuildingTabCommand` address the
// rows by these literal indexes.
constexpr int kCreatorItems = 3;

// The cell belongs to the type for good: when a type is not available its cell gets no icon, and
// the other types do not move up.
struct MenuCell {
  int32_t typeCode;
  int column;
  int row;
};

// `tooltip` and `help` are keys into the text database, looked up each time the panel opens.
struct MenuGroup {
  PanelIconId icon;
  const char* tooltip;
  const char* help;
  std::vector<MenuCell> cells;
};

// Built at the first call and kept, so the returned reference stays valid. A group's position here
// is also its index into `tabScroll`, which has three elements, and into `tabStates`: another
// group needs room in both.
const std::vector<MenuGroup>& MenuGroups() {
  static const std::vector<MenuGroup> groups = {
      {0x2000064,
       "bldtab_group1",
       "hlbldtab_group1",
       {{kTypePumpingStation, 0, 0},
        {kTypeIronOreMine, 1, 0},
        {kTypeAldiniumMine, 2, 0},
        {kTypeSteelWorks, 0, 1},
        {kTypeSpecialSteelWorks, 1, 1},
        {kTypePowerPlant, 0, 2},
        {kTypeEnergyRelayPost, 1, 2}}},
      {0x2000066,
       "bldtab_group2",
       "hlbldtab_group2",
       {{kTypeLightWeaponFactory, 0, 0},
        {kTypeHeavyWeaponFactory, 1, 0},
        {kTypeMilitaryStructuresFactory, 2, 0},
        {kTypeShipyard, 0, 1},
        {kTypeAirplaneFactory, 1, 1},
        {kTypeWindmill, 0, 2},
        {kTypeSolarPowerPlant, 1, 2},
        {kTypeTidalPowerPlant, 2, 2}}},
      {0x2000068, "bldtab_group3", "hlbldtab_group3", {{kTypeHarbor, 0, 0}, {kTypeBigAirport, 1, 0}, {kTypeAcademy, 0, 1}}},
  };
  return groups;
}

// The refusal reasons of a placement in the order they are reported: text and voice.
struct Refusal {
  uint32_t bit;
  const char* text;
  const char* voice;
};
// The order matters because only the first matching entry is spoken. Reasons 0x44, for example,
// add the texts "war_nowater" and "war_obstacle" but play just c004.wav.
constexpr Refusal kRefusals[] = {
    {0x01, "war_nowatnear", "c002.wav"},  {0x02, "war_nogroundnear", "c003.wav"}, {0x04, "war_nowater", "c004.wav"},
    {0x08, "war_noaldinium", "c005.wav"}, {0x10, "war_noiron", "c006.wav"},       {0x20, "war_buildnear", "c007.wav"},
    {0x40, "war_obstacle", "c008.wav"},   {0x80, "war_notgoodland", "c009.wav"},
};

void PlayInterfaceSound(const char* name) { Sound().PlayEffect(name, nullptr, nullptr, nullptr); }

void ButtonPressed(int32_t id) { Missions().OnButtonPressed(id); }

void AddGameMessage(const char* key) { Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false); }

}  // namespace

// ---------------------------------------------------------------- the panel

void BHQEconomyMode::FillCreatorList(BuildingPanelView& panel, int tab) const {
  const auto free = static_cast<int32_t>(freeCreators.size());
  const auto working = static_cast<int32_t>(workingCreatorIds.size());
  TextDatabase& texts = Texts();
  panel.SetListSize(tab, kPanelFirstList, kCreatorItems);
  panel.SetListItem(tab, kPanelFirstList, 0, kCreatorIcon, texts.Get("msg_buildcreators"), nullptr);
  panel.SetListItem(tab, kPanelFirstList, 1, kCreatorIcon, texts.Get("msg_freecreators"), nullptr);
  panel.SetListItem(tab, kPanelFirstList, 2, kCreatorIcon, texts.Get("msg_numcreators"), nullptr);
  // Above the registered count the setting stands for all free creators.
  const bool all = creatorsPerBuilding > registeredCreators;
  // With 4 drones registered, a setting of 5 means all and is passed as -1 with the mark '*'; a
  // setting of 3 is passed as 3 without a mark.
  panel.SetListValue(tab, kPanelFirstList, 0, all ? -1 : creatorsPerBuilding);
  panel.SetListMark(tab, kPanelFirstList, 0, all ? '*' : '\0');
  // What would stay free after one more building took its share. With 6 free and a setting of 2
  // the row gets 4; with 2 free and a setting of 3 the result is negative, so the row gets -1 and
  // the mark '-'.
  const int32_t left = free - creatorsPerBuilding;
  panel.SetListValue(tab, kPanelFirstList, 1, left < 0 ? -1 : left);
  panel.SetListMark(tab, kPanelFirstList, 1, left < 0 ? '-' : '\0');
  panel.SetListValue(tab, kPanelFirstList, 2, free + working);
}

void BHQEconomyMode::OpenActionPanel() {
  BuildingPanelView* panel = GetBuildingPanelView();
  if (panel == nullptr) return;
  panel->Close();
  if (!panel->Open(this, unitTemplate != nullptr ? static_cast<PanelIconId>(unitTemplate->buildActionId) : kPanelNoIcon)) {
    return;
  }
  UpdatePanel();
  panel->AddWindow();
  // Must come before the tabs are filled, so that the lists show the raised value. At 0,
  // `ExecuteCommandOnTarget` would refuse each placement.
  creatorsPerBuilding = std::max(creatorsPerBuilding, 1);
  TextDatabase& texts = Texts();
  panel->SetActionIcon(kTubeButton, kTubeAction);
  panel->SetActionTooltip(kTubeButton, texts.Get("ua_contubes"));
  panel->SetActionHelpText(kTubeButton, texts.Get("hlua_contubes"));
  // May be null; the tabs and their lists are then still built, but no building gets an icon.
  const items_net* net = ItemsNetOf(Owner());
  const std::vector<MenuGroup>& groups = MenuGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    const MenuGroup& group = groups[g];
    const int tab = panel->AddTab(group.icon, texts.Get(group.tooltip), texts.Get(group.help));
    // When a tab can't be added the loop ends, and the panel goes on with the tabs it already has.
    if (tab < 0) break;
    FillCreatorList(*panel, tab);
    FillCargoList(*panel, tab, this);
    for (const MenuCell& cell : group.cells) {
      // Several templates may share a type code, so the search passes over unavailable ones and
      // takes the first that the items net allows. The `break` after `SetIcon` keeps it to one
      // template per cell.
      for (UnitTemplate* t = TemplateListHead(kCategoryBuilding); t != nullptr; t = t->next) {
        if (t->typeCode != cell.typeCode || net == nullptr || !net->is_available(t, kItemBuilding)) continue;
        std::string title, help;
        BuildTemplateTooltip(t, title, help, -1.0f);
        // The build action id serves as the icon id and comes back as `value` in
        // `OnBuildingTabCommand`, which finds the template by it.
        panel->SetIcon(tab, cell.column, cell.row, static_cast<PanelIconId>(t->buildActionId), title.c_str(),
                       help.c_str());
        break;
      }
    }
    // Positions are read by group index here but stored by tab number in `OnPanelTabSelected`, so
    // tabs must be added in the order of the groups.
    panel->SetScroll(tab, tabScroll[g], kPanelScrollGrid);
    const PanelTabState& saved = tabStates[g];
    panel->SetScroll(tab, saved.scroll[0], kPanelScrollFirstList);
    panel->SetScroll(tab, saved.scroll[1], kPanelScrollSecondList);
  }
  // The remembered tab may lie beyond the tabs added this time; the first one is selected then.
  panel->SelectTab(state->lastTab < panel->TabCount() ? state->lastTab : 0);
  panel->SetListCallback(&BuildingBase::OnListClick, this);
  panel->SetActionCallback(&BuildingBase::OnCommandClick, this);
  panel->SetTabCallback(&BHQEconomyMode::OnPanelTabSelected, this);
}

void BHQEconomyMode::OnPanelTabSelected(BuildingPanelView& panel, BuildingBase* building) {
  // The callback is static and gets its headquarters only as a `BuildingBase`. A null pointer or
  // another kind of building ends it here.
  auto* hq = dynamic_cast<BHQEconomyMode*>(building);
  const int tab = panel.CurrentTab();
  if (hq == nullptr || tab < 0) return;
  hq->state->lastTab = static_cast<uint8_t>(tab);
  // The tab's icon id doubles as the button id reported to the mission.
  ButtonPressed(static_cast<int32_t>(panel.GetTabIcon(tab)));
  // Drones may have left or returned since the panel was opened, so the counts are filled in
  // again.
  hq->FillCreatorList(panel, tab);
  hq->SetTabListPosition(tab, static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollGrid)));
  if (tab < kTabStateCount) {
    PanelTabState& saved = hq->tabStates[tab];
    saved.scroll[0] = static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollFirstList));
    saved.scroll[1] = static_cast<int32_t>(panel.GetScroll(tab, kPanelScrollSecondList));
  }
  PlayInterfaceSound("m_click_table.wav");
}

void BHQEconomyMode::OnBuildingTabCommand(int32_t value, int32_t area, int32_t index) {
  GameStateStruct& game = GetGameState();
  if (area == 0) {
    UnitTemplate* t = FindTemplateByBuildAction(value, kCategoryBuilding);
    if (t == nullptr) return;
    // The footprint comes with the template's resources.
    if (t->footprint == nullptr) t = FindUnitTemplate(t->name, true);
    // The second lookup can fail too, so the result is checked again before any placement state
    // changes.
    if (t == nullptr) return;
    // The mode is kept on the headquarters and the placement data in the game state;
    // `ExecuteCommandOnTarget` needs both at the click on the map.
    commandMode = kCommandModePlaceBuilding;
    game.placementMode = GetBuildingPlacementKind(t->typeCode);
    game.placementTemplate = t;
    game.placementWidth = static_cast<int16_t>(t->footprint != nullptr ? t->footprint->width : 0);
    game.placementDepth = static_cast<int16_t>(t->footprint != nullptr ? t->footprint->depth : 0);
    return;
  }
  if (area == 2) {
    // `index` is the position in the cargo, turned into an entity id for the server.
    Server().SendEntityOut(this, state->GetCargoId(index));
    game.frameFlags |= kFrameFlagRefreshSelection;
    return;
  }
  if (area != 1) return;
  BuildingPanelView* panel = GetBuildingPanelView();
  // The creator rows are updated in place, so the event counts only while the panel still shows
  // this headquarters.
  if (panel == nullptr || !panel->IsShowing(this)) return;
  const int tab = panel->CurrentTab();
  const auto free = static_cast<int32_t>(freeCreators.size());
  const auto working = static_cast<int32_t>(workingCreatorIds.size());
  if (index == 0) {
    // "All" is one step above the registered count and the setting stops there. With 4 registered,
    // "+" takes 4 to 5, shown as '*', and further presses change nothing.
    if (creatorsPerBuilding > registeredCreators) return;
    ++creatorsPerBuilding;
    LogGeneral("BHQEconomyMode: Incrementing creators count (to_go_out=%d, working=%d, free=%d\n", creatorsPerBuilding,
               working, free);
    const bool all = creatorsPerBuilding > registeredCreators;
    panel->SetListValue(tab, kPanelFirstList, 0, all ? -1 : creatorsPerBuilding);
    if (all) panel->SetListMark(tab, kPanelFirstList, 0, '*');
  } else if (index == 1) {
    // One drone is the lowest setting that "-" can reach; at 1 the press is ignored without a
    // sound.
    if (creatorsPerBuilding == 1) return;
    if (creatorsPerBuilding == 0) {
      LogGeneral("BHQEconomyMode: decrementing not succesfull (play sound - start)\n");
      PlayInterfaceSound("btn_not_success.wav");
      LogGeneral("BHQEconomyMode: decrementing not succesfull (play sound - end)\n");
      return;
    }
    // From "all" the setting comes down to the registered count, never below one.
    creatorsPerBuilding =
        creatorsPerBuilding > registeredCreators ? std::max(registeredCreators, 1) : creatorsPerBuilding - 1;
    LogGeneral("BHQEconomyMode: Decrementing creators count (to_go_out=%d, working=%d, free=%d\n", creatorsPerBuilding,
               working, free);
    panel->SetListValue(tab, kPanelFirstList, 0, creatorsPerBuilding);
  } else {
    return;
  }
  panel->SetListValue(tab, kPanelFirstList, 1, free + working);
  panel->SelectTab(tab);
}

// ---------------------------------------------------------------- placing a building

void ReportPlacementRefusal(uint32_t reasons) {
  bool spoken = false;
  for (const Refusal& r : kRefusals) {
    if ((reasons & r.bit) == 0) continue;
    AddGameMessage(r.text);
    if (!spoken) Sound().PlayEffect(r.voice, nullptr, "data\\sounds\\voice", nullptr);
    spoken = true;
  }
}

int32_t BHQEconomyMode::ExecuteCommandOnTarget(Entity* target) {
  // Any other command mode is left to the building base.
  if (commandMode != kCommandModePlaceBuilding) return BuildingBase::ExecuteCommandOnTarget(target);
  GameStateStruct& game = GetGameState();
  if (creatorsPerBuilding == 0) {
    AddGameMessage("msg_no_creator");
    return 0;
  }
  UnitTemplate* t = game.placementTemplate;
  // The command mode stays set on this return, so the player can click again on the terrain.
  if (!game.pointerOnTerrain || t == nullptr) return 0;
  const PlacementSite site = GetPlacementSite(game.pickPosition[0], game.pickPosition[2], game.placementWidth,
                                              game.placementDepth, game.placementFacing);
  if (site.cellsW <= 0 || site.cellsD <= 0) return 0;
  // One byte for each cell of the site, starting at 0, which counts as refused. A site of 3 by 2
  // cells has 6 bytes, and a single 0 left after the check refuses the whole placement.
  std::vector<uint8_t> cells(static_cast<size_t>(site.cellsW) * static_cast<size_t>(site.cellsD), 0);
  uint32_t reasons = 0;
  CheckBuildingPlacement(cells.data(), game.localPlayer, static_cast<int>(site.gx), static_cast<int>(site.gy),
                         site.cellsW, site.cellsD, game.placementMode, game.placementFacing,
                         (t->flags & kTemplateBuildingKind) != 0, 2, &reasons);
  const bool valid = std::all_of(cells.begin(), cells.end(), [](uint8_t c) { return c != 0; });
  if (!valid) {
    // Neither mode is cleared after a refusal: the same building stays chosen and can be tried
    // elsewhere.
    ReportPlacementRefusal(reasons);
    return 0;
  }
  // The count travels in one byte. At most 254 drones can be registered, so an ordinary count
  // never collides with 255, which stands for all. With 4 registered, a setting of 3 sends 3 and a
  // setting of 5 sends 255.
  const uint8_t wanted =
      creatorsPerBuilding > registeredCreators ? static_cast<uint8_t>(kAllCreators) : static_cast<uint8_t>(creatorsPerBuilding);
  const items_net* net = ItemsNetOf(Owner());
  // The building starts at the owner's upgrade level for this template, or at 0 without an items
  // net.
  const int32_t level = net != nullptr ? net->get_upgrade_level(t) : 0;
  Server().CreatePlacedBuilding(t->name.c_str(), Owner(), site.x, site.z, game.placementFacing, wanted, level);
  // Both modes are cleared after one building, so the next one has to be chosen in the menu again.
  // `placementTemplate` keeps its value, but is not read here until the command mode is set anew.
  game.placementMode = 0;
  commandMode = 0;
  PlayInterfaceSound("build_01_drop.wav");
  return 0;
}

}  // namespace kvz
