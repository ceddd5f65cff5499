// The transformer: see unit_klaywor.h.
#include "units/classes/unit_klaywor.h"

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "base/text_database.h"
#include "economy/economy_install.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_actions.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "render/const_anim.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

ConstAnim* DefaultModel(const UnitTemplate* t) {
  return t != nullptr && !t->stateAnimations.empty() ? t->stateAnimations.front() : nullptr;
}

// The name text of a template; none without a name key or text.
const char* NameText(const UnitTemplate* t) {
  return t != nullptr && !t->nameKey.empty() && Texts().Has(t->nameKey) ? Texts().Get(t->nameKey) : nullptr;
}

}  // namespace

// Returns false with an empty text when the vehicle has no name of its own. The carried name and
// the mouse-over hint are optional additions.
bool UnitKlaywor::GetTooltipText(std::string& out) {
  out.clear();
  const char* own = NameText(unitTemplate);
  if (own == nullptr) return false;
  out = own;
  if (const char* carried = NameText(FindTemplateByTypeCode(entity_inside))) AppendFormat(out, "\n(%s)", carried);
  if (!unitTemplate->mouseOverKey.empty() && GetGameOptions().movementOption == 0) {
    out += "\n";
    out += Texts().Get(unitTemplate->mouseOverKey);
  }
  return true;
}

void UnitKlaywor::UpdatePanel() {
  TurretVehicle::UpdatePanel();
  // The info line belongs to whichever unit the panel shows, so it is written only while that is
  // this one.
  if (GetHudPanels().actionPanel == nullptr || !Ui().ActionPanelShows(this)) return;
  const char* own = NameText(unitTemplate);
  const char* carried = NameText(FindTemplateByTypeCode(entity_inside));
  if (own == nullptr || carried == nullptr) return;
  std::string line;
  AppendFormat(line, "%s (%s)", own, carried);
  Ui().SetPanelInfoText(0, line.c_str());
}

const UnitTemplate* UnitKlaywor::GetStandInTemplate() { return FindTemplateByTypeCode(entity_inside); }

// The code is stored even when no template matches it; the model then falls back to the vehicle's
// own default, as it does when the carried look cannot be found.
void UnitKlaywor::SetEntityInside(int32_t typeCode) {
  entity_inside = typeCode;
  ConstAnim* model = DefaultModel(unitTemplate);
  const UnitTemplate* carried = FindTemplateByTypeCode(typeCode);
  if (model != nullptr && carried != nullptr && unitTemplate != nullptr) {
    // The carried look lies in a folder of the carried template's name beside the Klaywor's own.
    const std::string folder = unitTemplate->folder + "\\" + carried->name;
    if (ConstAnim* look = ConstAnim::get_mission(folder.c_str(), model->name().c_str())) model = look;
  }
  // A model already in place is not set again.
  if (model != nullptr && model != state->model) GetEntityServices().SetModel(this, model);
  RefreshDeployState();
}

// The state stays unchecked when the carried type needs no check or the owner has no energy net,
// so out of reach is reported only after a real distance test.
void UnitKlaywor::RefreshDeployState() {
  deploy_state = kDeployUnchecked;
  if (IsCheckedDeployType() && ProgramEconomy().HasEnergyNet(Owner())) {
    deploy_state = ProgramEconomy().EnergyNetIsNear(Owner(), state->position[0], state->position[2],
                                                    EAI_EnergyNet_MaxRailLength - 8)
                       ? kDeployInReach
                       : kDeployOutOfReach;
  }
}

bool UnitKlaywor::CanDeployAt(int32_t x, int32_t z) {
  if (!ProgramEconomy().HasEnergyNet(Owner())) return false;
  // Rounds down to a multiple of 3 for negative values too, where plain division would round
  // toward zero: 7 gives 6, -1 gives -3, -3 stays -3 and -4 gives -6.
  auto down3 = [](int32_t v) { return v >= 0 ? v / 3 * 3 : -((-v + 2) / 3 * 3); };
  // The reach must match the one in RefreshDeployState, or the shown state and this answer would
  // disagree.
  return ProgramEconomy().EnergyNetIsNear(Owner(), down3(x), down3(z), EAI_EnergyNet_MaxRailLength - 8);
}

void UnitKlaywor::Deploy() {
  if (deploying) return;
  const UnitTemplate* carried = FindTemplateByTypeCode(entity_inside);
  if (carried == nullptr) return;
  LogGeneral(".... entity inside found = %s\n", carried->name.c_str());
  // Busy and out of the selection until the created entity removes it: a second deploy would
  // create a second building.
  deploying = true;
  // Both are remembered before they are changed, so a failed creation restores what was there
  // instead of freeing a vehicle that was busy for another reason.
  const bool wasBusy = (state->flags & kStateBusy) != 0;
  const bool wasSelectable = IsSelectable();
  state->flags |= kStateBusy;
  SetSelectable(false);
  Entity* made = Server().CreateDeployedEntity(carried->name.c_str(), Owner(), state->position[0], state->position[2],
                                               state->facing);
  // The building takes over the event name, so it can still be found under the name the vehicle
  // had.
  if (made != nullptr && state->GetEventName() != nullptr) made->state->SetEventName(state->GetEventName());
  // A creation that failed leaves the Klaywor as it was, free and selectable, instead of busy
  // and unselectable for good, waiting for a building that will never remove it. (A network
  // client makes nothing here: the server makes the entity later, and the Klaywor waits for it.)
  const bool madeByServer = IsNetworkClient();
  // On a network client a null result is expected and is no failure, so the lock stays.
  if (made == nullptr && !madeByServer) {
    LogGeneral(".... the %s could not be created; the Klaywor stays\n", carried->name.c_str());
    deploying = false;
    if (!wasBusy) state->flags &= ~static_cast<uint32_t>(kStateBusy);
    SetSelectable(wasSelectable);
    return;
  }
  GetEntityServices().PlaySoundAtEntity("build_03_klayvor.wav", nullptr, this);
}

void UnitKlaywor::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  if (actionId == kActionTransform) {
    LogGeneral("Transforming Klaywor (entity inside = 0x%08x)\n", static_cast<unsigned>(entity_inside));
    // Code 0 means nothing was set; without the default Deploy would depend on a template for code
    // 0.
    if (entity_inside == 0) entity_inside = kDefaultCarriedType;
    Deploy();
    GameStateStruct& game = GetGameState();
    if (game.selectionHead == this) {
      Missions().OnObjectDeselected(this);
      game.selectionHead = nullptr;
      GridClearRangeDisplay();
    }
  }
  // The base docks the panel (and sets the command mode of the other actions).
  UnitBase::ExecuteAction(actionId);
  UsePlayerMoveBuffers();
}

void UnitKlaywor::ResetWorkTarget() {
  // Marks the cached state stale; the next Update works it out again.
  deploy_state_valid = false;
  TurretVehicle::ResetWorkTarget();
}

void UnitKlaywor::BuildActionList() {
  BuildUnarmedActionList();
  AddSpecialAction(kActionTransform);
}

int UnitKlaywor::InitModels() {
  // Loading stores just the type code, so the matching look is applied here, before the base
  // prepares the models.
  SetEntityInside(entity_inside);
  return TurretVehicle::InitModels();
}

int UnitKlaywor::Update(float gameTime) {
  // While moving, the reach is tested at every update; at rest the cached answer holds until
  // something clears the flag.
  if (!deploy_state_valid || IsMoving()) {
    RefreshDeployState();
    deploy_state_valid = true;
  }
  return TurretVehicle::Update(gameTime);
}

void UnitKlaywor::OnMoveEnd(float time) {
  // Forces one more test at the place where the vehicle stopped.
  deploy_state_valid = false;
  TurretVehicle::OnMoveEnd(time);
}

void UnitKlaywor::Save(std::string* file) {
  if (file == nullptr) return;
  TurretVehicle::Save(file);
  // Written after the base's keys, in hexadecimal, under the keyword LoadKey tests for.
  AppendFormat(*file, "\t%s 0x%08x;\n", ObjectKeyword(kw::kEntityInside), static_cast<unsigned>(entity_inside));
}

void UnitKlaywor::LoadKey(const DefCommand& command) {
  if (command.KeywordIndex() != kw::kEntityInside) {
    TurretVehicle::LoadKey(command);
    return;
  }
  const int32_t type = command.Param(0).AsInt();
  // A saved 0 becomes the default type, as in ExecuteAction.
  entity_inside = type == 0 ? kDefaultCarriedType : type;
}

}  // namespace kvz
