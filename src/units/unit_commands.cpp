// A unit's answers to the local player's clicks and icons: which command a click on a target
// gives, carrying it out, the HUD action icons' command modes, and the unit and service panels
// with their click handlers.
#include "units/unit_commands.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "base/text_database.h"
#include "entities/action_buffer.h"
#include "entities/combat_math.h"
#include "entities/engine_links.h"
#include "entities/entity_class_table.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/selection.h"
#include "game/turns.h"
#include "game/user_paths.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "units/air_unit.h"
#include "units/classes/unit_orca.h"
#include "units/move_grid.h"
#include "units/unit_base.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The order of the action buffer that attacks its object.
constexpr int32_t kAttackOrder = 1;

bool IsBusy(const Entity* unit) { return (unit->state->flags & kStateBusy) != 0; }

// The interface asks the head of the selection; the others follow it in the selection's link.
bool SeveralSelected(const Entity* unit) { return unit->nextSelected != nullptr; }

bool UserPathDrawing() { return GetUserPaths().mode == kPathDrawing; }

bool IsUnitOrBuilding(const Entity* entity) {
  const int32_t category = entity->Category();
  return category == kCategoryUnit || category == kCategoryBuilding;
}

bool IsTransporterOf(const Entity* unit, Entity* target) {
  return target != nullptr && unit->state->transporters && unit->state->transporters->contains(target);
}

// The grid's marks of the move under the pointer go once a command has taken the unit elsewhere.
void ClearMovePreview() {
  if (Grid* grid = RunningWorldGrid()) {
    grid->target_marker = 0;
    std::fill(std::begin(grid->preview_values), std::end(grid->preview_values), uint16_t{0});
  }
}

// A fraction for a panel bar; 0 when there is nothing to divide by.
float Fraction(int32_t value, int32_t maximum) {
  return maximum < 1 ? 0.0f : static_cast<float>(value) / static_cast<float>(maximum);
}

// The id of the icon at a cell of the panel's icon grid, 0 for an empty cell.
int32_t IconAt(const std::vector<ServicePanelCell>& icons, int32_t index) {
  for (const ServicePanelCell& cell : icons) {
    if (cell.row * 4 + cell.column == index) return cell.actionId;
  }
  return 0;
}

// The answer of step 5: no command mode applies.
int32_t CommandWithoutMode(Entity* unit, Entity* target, bool ownTurn) {
  if (target != nullptr) {
    switch (GetPlayerRelation(target->Owner())) {
      case 0:
        if (target->IsSelectable()) return ownTurn ? unit->GetFriendlyClickCommand(target) : kTargetSelect;
        break;
      case 2:
        return kTargetNothing;
      default:
        if (ownTurn) {
          if (unit->IsAttackable(target)) return kTargetAttack;
          if (unit->CanTakeScrap(target)) return kTargetTakeScrap;
          // An enemy unit or building that the unit cannot fire at from where it stands is a
          // refused attack: its cursor and tooltip tell the player so, and a click says why. As
          // a move (the rule as first written) it showed the move cursor over the enemy, and the
          // click did nothing, since a click on a target moves nothing.
          if (IsUnitOrBuilding(target)) return kTargetRefused;
        }
        break;
    }
  }
  return IsBusy(unit) || UserPathDrawing() ? kTargetNothing : kTargetMove;
}

// A click that cannot attack an enemy unit or building: the refusal sound, and the reason in the
// game messages.
void TellAttackRefused(UnitBase& unit, Entity& target) {
  links::PlaySound("btn_not_success.wav");
  if (const char* key = FireRefusalTextKey(unit.AttackRefusal(target))) {
    Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false);
  }
}

// The get-in command: the unit moves to the best reachable place next to the transporter in the
// shared move buffers and goes into it on arrival; nothing when that place cannot be reached.
void GetIn(UnitBase& unit, Entity* transporter) {
  int32_t x = 0;
  int32_t z = 0;
  int32_t facing = 0;
  unit.RTFindTargetPosition(transporter, x, z, facing);
  // Ships look for their way in within the short range only.
  const int32_t unitType = unit.unitTemplate != nullptr ? unit.unitTemplate->unitType : -1;
  if (unitType == kWaterUnit || unitType == kDeepWaterUnit) ShortRangeMode() = true;
  unit.UseSharedMoveBuffers();
  const std::unique_ptr<ReachInfo> reach(unit.GetReachInfo(x, z));
  if (reach != nullptr && reach->directions != 0) {
    // The unit goes into the transporter when the move completes.
    Server().MoveUnit(&unit, unit.FindPath(x, z, facing), transporter->Id());
    GetEntityServices().PlayUnitVoice(0, &unit);
    ClearMovePreview();
  }
  ShortRangeMode() = false;
  unit.UsePlayerMoveBuffers();
}

}  // namespace

void DockUnitPanel() {
  if (Ui().ActionPanelOpen()) {
    Ui().ActionPanelShowDocked(false);
  }
}

int32_t CommandModeOfAction(int32_t actionId) {
  switch (actionId) {
    case kActionMove: return kCommandModeMove;
    case kActionAttack: return kCommandModeAttack;
    case kActionGetIn: return kCommandModeGetIn;
    case kActionService: return kCommandModeCapture;
    case kActionRepair: return kCommandModeRepair;
    case kActionUpgrade: return kCommandModeUpgrade;
    case kActionRechargeTarget: return kCommandModeRecharge;
    case kActionTakeScrap: return kCommandModeTakeScrap;
    default: return -1;
  }
}

// ---------------------------------------------------------------- clicks on targets

int32_t UnitBase::GetCommandForTarget(Entity* target) {
  if (GetGameState().paused) return kTargetNothing;
  const bool ownTurn = IsAlliesTurn(Owner());
  if (!ownTurn) commandMode = kCommandModeNone;
  // A busy unit can still serve others: only the service modes outlast its move or attack.
  if (IsBusy(this) && commandMode != kCommandModeRepair && commandMode != kCommandModeRecharge &&
      commandMode != kCommandModeCapture && commandMode != kCommandModeUpgrade) {
    commandMode = kCommandModeNone;
  }
  if (SeveralSelected(this)) {
    if (!ownTurn) return kTargetNothing;
    if (target == nullptr) return UserPathDrawing() ? kTargetNothing : kTargetMove;
    const int relation = GetPlayerRelation(target->Owner());
    if (relation == 0 && target->IsSelectable()) return kTargetSelect;
    if (relation == 1 && IsUnitOrBuilding(target)) return kTargetAttack;
    return CommandWithoutMode(this, target, ownTurn);
  }
  if (commandMode == kCommandModeMove) {
    return GridMoveTargetFlag() ? kTargetMove : kTargetRefused;
  }
  const auto answer = [target](bool applies, int32_t command) { return target && applies ? command : kTargetRefused; };
  switch (commandMode) {
    case kCommandModeAttack:
      return answer(target && GetPlayerRelation(target->Owner()) == 1 && IsAttackable(target), kTargetAttack);
    case kCommandModeGetIn:
      return answer(IsTransporterOf(this, target), kTargetGetIn);
    case kCommandModeRepair:
      return answer(target && CanRepair(target), kTargetRepair);
    case kCommandModeRecharge:
      return answer(target && CanRecharge(target), kTargetRecharge);
    case kCommandModeCapture:
      return answer(target && (CanUpgrade(target) || CanRecharge(target) || CanRepair(target) || target == this),
                    kTargetCapture);
    case kCommandModeUpgrade:
      return answer(target && CanUpgrade(target), kTargetUpgrade);
    case kCommandModeTakeScrap:
      return answer(target && (CanTakeScrap(target) || target == this), kTargetTakeScrap);
    case kCommandModeBuilding:
      return answer(target && GetPlayerRelation(target->Owner()) == 0 && target->Category() == kCategoryBuilding,
                    kTargetBuildingMode);
    default:
      return CommandWithoutMode(this, target, ownTurn);
  }
}

int32_t UnitBase::ExecuteCommandOnTarget(Entity* target) {
  // The interface computed the selected unit's range into the shared buffers.
  UseSharedMoveBuffers();
  const int32_t command = GetCommandForTarget(target);
  switch (command) {
    case kTargetGetIn:
      if (IsTransporterOf(this, target)) GetIn(*this, target);
      break;
    case kTargetSelect:
      // The entity under the pointer; the camera moves to it unless the option leaves that to a
      // double click (Ctrl, which toggles it in the selection, is the selection's own business).
      Ui().ClickSelectEntity(SingleClickCentresCamera(), target);
      break;
    case kTargetAttack:
      if (SeveralSelected(this)) {
        if (target != nullptr) OrderSelectionAttack(target->Id());
      } else if (target != nullptr && state->energy >= state->energyPerAttack &&
                 state->actionPoints >= state->actionPointsPerAttack) {
        GameStateStruct& game = GetGameState();
        if (CtrlHeld()) {
          // The frame repeats the attack once this one has finished, if the unit can pay it.
          game.queuedAttack = true;
          game.queuedAttacker = Id();
          game.queuedTarget = target->Id();
        } else if (!IsBusy(this)) {
          Missions().StartUnitCameraEffect(this, target, Cam_Attack_Time_Attacker, Cam_Attack_Time_Target);
        }
        if (!IsBusy(this)) {
          Server().AttackUnit(this, target, nullptr);
        } else {
          AddActionCommand(kAttackOrder, 0, 0, target->Id(), 0);
        }
      }
      break;
    case kTargetRefused:
      // Refused without a mode, or in the attack mode: an enemy the unit cannot fire at.
      if (target != nullptr && IsUnitOrBuilding(target) && GetPlayerRelation(target->Owner()) == 1 &&
          (commandMode == kCommandModeNone || commandMode == kCommandModeAttack)) {
        TellAttackRefused(*this, *target);
      }
      break;
    default:
      break;
  }
  DockUnitPanel();
  UsePlayerMoveBuffers();
  return command;
}

void UnitBase::ExecuteAction(int32_t actionId) {
  const int32_t mode = CommandModeOfAction(actionId);
  if (mode >= 0) commandMode = mode;
  DockUnitPanel();
}

// ---------------------------------------------------------------- the unit panel

std::vector<ServicePanelCell> UnitPanelIcons(Entity* unit) {
  std::vector<ServicePanelCell> icons;
  if (unit == nullptr || GetGameState().selectionHead != unit) return icons;
  int32_t row = 0;
  for (const std::vector<int32_t>* list : {&unit->state->commandActions, &unit->state->specialActions}) {
    int32_t i = 0;
    for (int32_t id : *list) {
      icons.push_back(ActionPanelCell(id, i % 4, row + i / 4));
      ++i;
    }
    row += (i + 3) / 4;
  }
  return icons;
}

void UnitBase::OpenActionPanel() { ShowUnitPanel(true, false); }

void UnitBase::ShowUnitPanel(bool withCargo, bool atScreenOrigin) {
  UpdatePanel();
  UnitPanelContents contents;
  contents.icons = UnitPanelIcons(this);
  contents.atScreenOrigin = atScreenOrigin;
  if (withCargo && Owner() == GetGameState().localPlayer) {
    for (const Entity* cargo : state->cargo) contents.cargo.push_back(cargo->Id());
  }
  contents.scroll[0] = tabStates[0].scroll[0];
  contents.scroll[1] = tabStates[0].scroll[1];
  contents.selectedTab = state->lastTab;
  Ui().ShowUnitPanel(this, contents);
}

void UnitPanelTabChanged(Entity* unit, int32_t tab, const int32_t scroll[2]) {
  if (unit == nullptr || tab < 0 || tab >= Entity::kTabStateCount) return;
  unit->tabStates[tab].scroll[0] = scroll[0];
  unit->tabStates[tab].scroll[1] = scroll[1];
}

// Reports a click to the mission events unless the mission's HUD lock holds the icon back; true
// when it may be carried out.
static bool ReportClick(int32_t icon) {
  if (!HudLockAllows(icon)) return false;
  Missions().OnButtonPressed(icon);
  return true;
}

void UnitPanelListClicked(int32_t tab, int32_t area, int32_t index, Entity* unit) {
  if (unit == nullptr) return;
  if (tab >= 0 && tab < 256) unit->state->lastTab = static_cast<uint8_t>(tab);
  int32_t icon = 0;
  EntityID cargo = kNoEntity;
  if (area == 0) {
    icon = IconAt(UnitPanelIcons(unit), index);
  } else if (area == 2) {
    cargo = unit->state->GetCargoId(index);
    if (Entity* carried = GetEntityTable().FindEntity(cargo)) {
      icon = carried->unitTemplate ? carried->unitTemplate->buildActionId : 0;
    }
  }
  if (!ReportClick(icon)) return;
  if (!IsPlayersTurn(unit->Owner())) {
    links::PlaySound("btn_not_success.wav");
    return;
  }
  links::PlaySound("m_click_list.wav");
  if (area == 0) {
    unit->ExecuteAction(icon);
  } else if (area == 2 && cargo != kNoEntity) {
    Server().SendEntityOut(unit, cargo);
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  }
}

// ---------------------------------------------------------------- the service panel

std::vector<ServicePanelCell> ServicePanelIcons(Entity* unit, Entity* target) {
  std::vector<ServicePanelCell> icons;
  if (unit == nullptr || target == nullptr) return icons;
  const int32_t type = unit->TypeCode();
  // Icons only for an idle unit without a pending command in its own turn (a service unit
  // serves while it is busy), and never for a busy target.
  if (!IsAlliesTurn(unit->Owner()) || unit->commandMode != kCommandModeNone) return icons;
  if ((IsBusy(unit) && type != kTypeAnt) || IsBusy(target)) return icons;
  const auto add = [&icons](int32_t id, int32_t column, int32_t row) {
    icons.push_back(ActionPanelCell(id, column, row));
  };
  const GameStateStruct& game = GetGameState();
  if (SeveralSelected(unit)) {
    if (target->Owner() != game.localPlayer || target->state->freeCargoSpace <= 0) return icons;
    for (Entity* selected = game.selectionHead; selected != nullptr; selected = selected->nextSelected) {
      if (target->CanLoad(selected->unitTemplate)) {
        add(kActionGetIn, 0, 0);
        break;
      }
    }
    return icons;
  }
  if (unit->state->transpId == kNoEntity && IsTransporterOf(unit, target)) add(kActionGetIn, 0, 0);
  int32_t services = 0;
  if (unit->CanRepair(target)) add(kActionRepair, 0, 1), ++services;
  if (unit->CanRecharge(target)) add(kActionRechargeTarget, 1, 1), ++services;
  if (unit->CanUpgrade(target)) add(kActionUpgrade, 2, 1), ++services;
  if (services >= 2) add(kActionService, 2, 0);
  if (target == unit) {
    switch (type) {
      case kTypeAnt: add(kActionService, 2, 2); break;
      case kTypeDogster:
      case kTypePillbox: {
        int32_t entry = 0;
        for (Entity* carried : unit->state->cargo) {
          ServicePanelCell cell = ActionPanelCell(carried->unitTemplate ? carried->unitTemplate->buildActionId : 0,
                                                  entry % 4, entry / 4);
          cell.text.clear();
          carried->GetInfoText(cell.hint);
          cell.entity = carried->Id();
          const EntityState& s = *carried->state;
          cell.barCount = 3;
          cell.bars[0] = Fraction(s.health, s.maxHealth);
          cell.bars[1] = Fraction(s.actionPoints, s.maxActionPoints);
          cell.bars[2] = Fraction(s.energy, s.maxEnergy);
          icons.push_back(std::move(cell));
          ++entry;
        }
        break;
      }
      case kTypeKlaywor: add(kActionTransform, 2, 2); break;
      case kTypeMagpie: add(kActionTakeScrap, 2, 2); break;
      case kTypeOrca:
        // Offered only where the submarine can carry it out: with the points for it and room
        // for its hull at the other depth.
        if (auto* orca = dynamic_cast<UnitOrca*>(unit)) {
          if (orca->IsSubmerged()) {
            if (orca->CanEmerge()) add(kActionEmerge, 0, 3);
          } else if (orca->CanSubmerge()) {
            add(kActionSubmerge, 1, 3);
          }
        }
        break;
      default:
        // An aircraft takes off from the ground and lands from the air, where it can.
        if (auto* aircraft = dynamic_cast<AirUnit*>(unit);
            aircraft != nullptr && unit->unitTemplate != nullptr && unit->unitTemplate->movementKind == 0) {
          if (aircraft->air_status != kAirAirborne) {
            if (aircraft->CanTakeOff()) add(kActionTakeOff, 0, 3);
          } else if (aircraft->CanLand()) {
            add(kActionLand, 1, 3);
          }
        }
        break;
    }
    if (!unit->state->cargo.empty() && type != kTypeDogster && type != kTypePillbox) {
      add(kActionSendAllOut, 3, 15);
    }
  }
  const bool inside = unit->state->transpId == target->Id();
  if ((!icons.empty() || inside) && target->Owner() == game.localPlayer && target->IsSelectable()) {
    add(kActionAimTarget, 1, 2);
  }
  return icons;
}

void UnitBase::OpenServicePanel(Entity* target) {
  CloseServicePanel();
  UpdatePanel();
  const std::vector<ServicePanelCell> icons = ServicePanelIcons(this, target);
  Ui().ShowServicePanel(this, target, icons);
}

// An icon of the service panel's grid at index, carried out on the shared move buffers.
static void ServicePanelAreaClicked(int32_t index, int32_t icon, Entity* unit, Entity* target) {
  GameStateStruct& game = GetGameState();
  const int32_t type = unit->TypeCode();
  if (SeveralSelected(unit)) {
    if (target == nullptr) return;
    if (index == 0) OrderSelectionMoveTo(target->Id());
    if (index == 1) OrderSelectionAttack(target->Id());
  } else if (index == 63) {
    unit->SetSendOutPending();
    game.frameFlags |= kFrameFlagRefreshSelection;
  } else if (unit == target && type != kTypeAnt && type != kTypeKlaywor && type != kTypeMagpie &&
             type != kTypeOrca && (unit->unitTemplate == nullptr || unit->unitTemplate->movementKind != 0)) {
    Entity* carried = GetEntityTable().FindEntity(unit->state->GetCargoId(index));
    if (carried != nullptr) Ui().ClickSelectEntity(false, carried);
  } else {
    unit->ExecuteAction(icon);
    if (icon != kActionLand && icon != kActionTakeOff) unit->ExecuteCommandOnTarget(target);
    unit->commandMode = kCommandModeNone;
    game.frameFlags |= kFrameFlagRefreshSelection;
  }
}

void ServicePanelListClicked(int32_t /*tab*/, int32_t area, int32_t index, Entity* unit, Entity* target) {
  if (unit == nullptr) return;
  const int32_t icon = area == 0 ? IconAt(ServicePanelIcons(unit, target), index) : 0;
  if (!ReportClick(icon)) return;
  if (!IsPlayersTurn(unit->Owner())) {
    links::PlaySound("btn_not_success.wav");
    return;
  }
  links::PlaySound("m_click_list.wav");
  if (area != 0) return;
  auto* mover = dynamic_cast<UnitBase*>(unit);
  if (mover != nullptr) mover->UseSharedMoveBuffers();
  ServicePanelAreaClicked(index, icon, unit, target);
  if (mover != nullptr) mover->UsePlayerMoveBuffers();
}

}  // namespace kvz
