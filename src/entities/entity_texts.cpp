// What the interface shows of an entity: the tooltip under the pointer, the info text and the
// unit panel values of a selected entity, the tooltips of the build bars and research lists and
// the help window, built from the text database with the text drawing's mark-up.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/string_append.h"
#include "base/text_database.h"
#include "economy/economy_services.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// The window manager's cursor slot while the pointer offers an attack (or refuses one).
constexpr int kAttackCursor = 4;
// The colour of the reason why an attack is refused.
constexpr uint32_t kRefusalColour = 0xFF8060;

const char* Text(const std::string& key) { return Texts().Get(key); }

// The name text of a template; empty without a name key.
std::string NameText(const UnitTemplate* t) {
  return t != nullptr && !t->nameKey.empty() ? std::string(Text(t->nameKey)) : std::string();
}

void RemoveOneTrailingNewline(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

uint32_t NameColour() { return Tooltip_BuildingTypeNameColor; }

// The title line of a template tooltip and its help text (the text of "ht_<template name>").
void TitleAndDescription(const UnitTemplate* item, std::string& title) {
  title.clear();
  AppendFormat(title, "{b}{%06x}%s{}{p}\n", NameColour(), NameText(item).c_str());
  if (!item->mouseOverKey.empty() && Texts().Has(item->mouseOverKey)) {
    AppendFormat(title, "  {b}%s{p}\n", Text(item->mouseOverKey));
  }
}

}  // namespace

void AppendCostAndTimeLines(const TimeCost& cost, float seconds, std::string& text) {
  AppendFormat(text, "\n  {g}{q20}{p}: %d{t}{g}{q19}{p}: %d\n  {g}{q17}{p}: %d{t}{g}{q18}{p}: %d\n", cost.energy,
               cost.water, cost.steel, cost.highSteel);
  const int32_t t =
      seconds < 0.0f ? static_cast<int32_t>(ScaleTimeForMultiplayer(cost)) : static_cast<int32_t>(seconds);
  AppendFormat(text, "  {g}{q22}{p}: %d:%02d\n", t / 60, t % 60);
}

// ---------------------------------------------------------------- tooltip and info text

bool Entity::GetTooltipText(std::string& out) {
  out.clear();
  const int32_t category = Category();
  if (category != kCategoryUnit && category != kCategoryBuilding) return false;
  if (const char* name = state->GetName()) {
    out = name;
  } else if (!unitTemplate->nameKey.empty()) {
    out = Text(unitTemplate->nameKey);
  } else {
    return false;
  }
  if (!unitTemplate->mouseOverKey.empty() && GetGameOptions().movementOption == 0) {
    out += "\n";
    out += Text(unitTemplate->mouseOverKey);
  }
  GameStateStruct& game = GetGameState();
  // Production and cargo are the owner's to know. The attack and armour comparison below is
  // shown over any entity, above all over an enemy under the attack cursor: ending the text here
  // for every foreign entity, as the steps were first written, meant it never showed at all.
  if (state->owner == game.localPlayer) {
    if (category == kCategoryBuilding && HasProductionQueue()) {
      float progress = 0.0f, total = 0.0f;
      Economy().GetProductionProgress(this, progress, total);
      const UnitTemplate* first = state->productionQueue.front().unitTemplate;
      AppendFormat(out, "\n- %s (%d%%)", NameText(first).c_str(),
                   std::min(100, static_cast<int32_t>(progress * 100.0f)));
      // A production past its end has no time left (not a negative one).
      const int32_t seconds = std::max(0, static_cast<int32_t>((1.0f - progress) * total));
      AppendFormat(out, "\n- %s: %02d:%02d", Text("i_timeremain"), seconds / 60, seconds % 60);
    }
    if (state->cargoCapacity > 0) {
      AppendFormat(out, "\n%s: %d/%d", Text("i_cargo"), state->cargoCapacity - state->freeCargoSpace,
                   state->cargoCapacity);
    }
  }
  Entity* selected = game.selectionHead;
  const int cursor = Ui().GetCursorType();
  if (selected != nullptr && selected->Category() == kCategoryUnit && cursor == kAttackCursor &&
      game.hoverEntities[0] == this) {
    AppendFormat(out, "\n  {g}{q37}{p}%d {g}{q38}{p} {g}{q36}{p}%d\n", selected->GetAttackValueVs(unitTemplate),
           state->armorBase);
    AppendFormat(out, "  {g}{q36}{p}%d {g}{q39}{p} {g}{q37}{p}%d", selected->state->armorBase,
           GetAttackValueVs(selected->unitTemplate));
    // The attack cursor refused (the same slot): why the one selected unit cannot fire at it now.
    if (selected->nextSelected == nullptr && !selected->IsAttackable(this)) {
      if (const char* key = FireRefusalTextKey(selected->AttackRefusal(*this))) {
        AppendFormat(out, "\n  {%06x}%s{}", kRefusalColour, Text(key));
      }
    }
  }
  return true;
}

void Entity::GetInfoText(std::string& out) {
  out.clear();
  const char* name = state->GetName();
  if (name != nullptr) AppendFormat(out, "{%06x}%s{}\n", NameColour(), name);
  if (unitTemplate != nullptr && !unitTemplate->nameKey.empty()) {
    if (name != nullptr) {
      AppendFormat(out, "\n(%s)", Text(unitTemplate->nameKey));
    } else {
      AppendFormat(out, "{%06x}%s{}", NameColour(), Text(unitTemplate->nameKey));
    }
  }
  if (TypeCode() == kTypeKlaywor) AppendFormat(out, "\n(%s)", NameText(GetStandInTemplate()).c_str());
  AppendFormat(out, "\n  %s: %d (%d)", Text("par_health"), state->health, state->maxHealth);
  AppendFormat(out, "\n  %s: %d (%d)", Text("par_ap"), state->actionPoints, state->maxActionPoints);
  AppendFormat(out, "\n  %s: %d (%d)", Text("par_energy"), state->energy, state->maxEnergy);
  AppendFormat(out, "\n  %s: %d", Text("par_upgrade"), state->upgradeLevel);
  if (Category() == kCategoryUnit && unitTemplate != nullptr && unitTemplate->cargoVolume < 444) {
    AppendFormat(out, "\n  %s: %d", Text("i_volume"), unitTemplate->cargoVolume);
  }
  if (state->cargoCapacity > 0 && state->owner == GetGameState().localPlayer) {
    AppendFormat(out, "\n%s: %d/%d", Text("i_cargo"), state->cargoCapacity - state->freeCargoSpace, state->cargoCapacity);
  }
}

// ---------------------------------------------------------------- unit panel

void Entity::UpdatePanel() {
  if (GetHudPanels().actionPanel == nullptr) return;
  UiServices& ui = Ui();
  if (Category() == kCategoryUnit && !ui.ActionPanelShows(this)) return;
  ui.SetPanelInfoText(0, NameText(unitTemplate).c_str());
  const char* name = state->GetName();
  ui.SetPanelInfoText(1, name ? name : "");
  ui.SetPanelInfoValue(0, state->health);
  ui.SetPanelInfoValue(1, state->maxHealth);
  if (state->owner == GetGameState().localPlayer) {
    ui.SetPanelInfoValue(2, state->energy);
    ui.SetPanelInfoValue(3, state->maxEnergy);
    ui.SetPanelInfoValue(4, state->actionPoints);
    ui.SetPanelInfoValue(5, state->maxActionPoints);
    ui.SetPanelInfoValue(23, static_cast<int32_t>(state->experience));
    ui.SetPanelInfoValue(8, state->cargoCapacity - state->freeCargoSpace);
    ui.SetPanelInfoValue(7, state->cargoCapacity);
  } else {
    for (int32_t slot : {2, 3, 4, 5, 23}) ui.SetPanelInfoValue(slot, -1);
    ui.SetPanelInfoValue(8, 0);
    ui.SetPanelInfoValue(7, -1);
  }
  ui.SetPanelInfoValue(9, unitTemplate ? unitTemplate->cargoVolume : 0);
  ui.SetPanelInfoValue(11, state->upgradeLevel);
  ui.SetPanelInfoValue(10, state->level);
}

// ---------------------------------------------------------------- build bars and research lists

void Entity::BuildTemplateTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time) {
  title.clear();
  help.clear();
  if (item == nullptr) return;
  TitleAndDescription(item, title);
  help = Text("ht_" + item->name);
  // The build bars show the upgrade level the player has done for the template.
  const int32_t kind = Economy().ItemsNetTopDoneKind(state->owner, item);
  if (kind >= 5 && kind <= 7) {
    AppendFormat(title, "  {g}{q23}{p}: %d\n", kind - 4);
  } else {
    AppendFormat(title, "  {g}{q23}{p}: %s\n", Text("tt_basic"));
  }
  AppendCostAndTimeLines(item->buildCost, time, title);
  RemoveOneTrailingNewline(title);
}

void Entity::BuildItemTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time) {
  BuildResearchTooltip(item, title, help, time, 0);
}

void Entity::BuildItemTooltipSecondList(const UnitTemplate* item, std::string& title, std::string& help,
                                        float time) {
  BuildResearchTooltip(item, title, help, time, 1);
}

void Entity::BuildResearchTooltip(const UnitTemplate* item, std::string& title, std::string& help, float time,
                                  int list) {
  title.clear();
  help.clear();
  if (item == nullptr) return;
  TitleAndDescription(item, title);
  // The item's help text: "hl" and its name key, else the key up to its first "_" and the
  // template's name.
  std::string key = "hl" + item->nameKey;
  if (!Texts().Has(key)) {
    const size_t underscore = key.find('_');
    key = underscore == std::string::npos ? "hl" + item->name : key.substr(0, underscore + 1) + item->name;
  }
  help = Text(key);
  // The first list offers what can be researched now, the second what is one step away.
  EconomyServices& economy = Economy();
  const int32_t kind =
      list == 0 ? economy.ItemsNetTopKind(state->owner, item) : economy.ItemsNetTopNextKind(state->owner, item);
  if (kind == 4) {
    AppendFormat(title, "  {g}{q23}{p}: %s\n", Text("tt_basic"));
  } else {
    AppendFormat(title, "  {g}{q23}{p}: %d\n", kind - 4);
  }
  const TimeCost& cost = kind >= 5 && kind <= 7 ? item->upgradeResearchCost[kind - 5] : item->unitResearchCost;
  AppendCostAndTimeLines(cost, time, title);
  const std::string missing = economy.ItemsNetRequirementsText(state->owner, item, kind);
  if (!missing.empty()) {
    AppendFormat(title, "\n{b}%s{p}\n", Text("sm_neededitems"));
    title += missing;
  }
  RemoveOneTrailingNewline(title);
}

// ---------------------------------------------------------------- help window

Widget* Entity::ShowHint() {
  if (hintWindow != nullptr) return hintWindow;
  hintWindow = Ui().OpenEntityHint(this, Text("ht_" + std::string(TemplateName())));
  return hintWindow;
}

}  // namespace kvz
