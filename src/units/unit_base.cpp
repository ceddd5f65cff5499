// The unit base: construction, the order queue, the unit's save lines, placement, panel values,
// the progress bar, the HUD action list, the smoke nodes, and the base bodies of the operations
// the movement kinds and the computer player's routines replace.
#include "units/unit_base.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/combat_math.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "ui/ui_services.h"
#include "units/air_unit.h"
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

// Order queue commands the unit base carries out; the others are dropped.
constexpr int32_t kOrderMove = 0;
constexpr int32_t kOrderAttack = 1;

// A move order is done once the unit stands this close to its goal on both axes.
constexpr int32_t kOrderArrivalDistance = 9;

// Unit panel slots: the six attack values, then the four armour values.
constexpr int32_t kPanelAttackSlot = 13;
constexpr int32_t kPanelArmourSlot = 19;


// A float of the file unless it is infinite or not a number, which could not be written back.
void ReadFloat(const DefToken& token, float& field, const char* keyword) {
  const float value = token.AsFloat();
  if (!std::isfinite(value)) {
    LogGeneral("UnitBase::LoadKey: %s is not a number\n", keyword);
    return;
  }
  field = value;
}

}  // namespace

std::vector<int32_t> ModelNodesWithPrefix(const ConstAnim* model, std::string_view prefix) {
  std::vector<int32_t> nodes;
  for (int node = 0; node < model->node_count(); ++node) {
    const std::string_view name = model->node_name(node);
    if (name.size() >= prefix.size() && platform::EqualsI(name.substr(0, prefix.size()), prefix)) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

// ---------------------------------------------------------------- construction

UnitBase::UnitBase() : target_list(std::make_unique<TAIUnitList>(true)) {
  commandMode = 0;
  SetSelectable(true);
  state->flags |= kStateActive;
}

// The move-range buffers belong to the player or to the program; the unit frees only what it
// owns (and its state frees a shot it never fired).
UnitBase::~UnitBase() = default;

// ---------------------------------------------------------------- orders

void UnitBase::ProcessOrders(float gameTime) {
  EntityState& s = *state;
  if ((s.flags & kStateBusy) != 0 || orders.count == 0 || IsMoving()) return;
  const ActionCommand* head = GetActionCommand(0);
  if (head == nullptr) return;
  if (head->command == kOrderAttack) {
    Entity* target = GetEntityTable().FindEntity(head->object);
    if (target != nullptr && s.energy >= s.energyPerAttack && s.actionPoints >= s.actionPointsPerAttack) {
      Server().AttackUnit(this, target, nullptr);
    }
    RemoveActionCommand(0);
    return;
  }
  if (head->command != kOrderMove) {
    RemoveActionCommand(0);
    return;
  }
  if (order_retry_time > 0.0f && order_retry_time > gameTime) return;
  const int32_t x = TruncToInt(MoveOrderCoordinate(head->value));
  const int32_t z = TruncToInt(MoveOrderCoordinate(head->value2));
  const int32_t facing = head->direction;
  if (std::abs(s.position[0] - x) <= kOrderArrivalDistance && std::abs(s.position[2] - z) <= kOrderArrivalDistance) {
    RemoveActionCommand(0);
    return;
  }
  if (order_retry_count >= kUnitMoveRetryLimit) {
    // The goal cannot be reached: the order leaves the queue instead of holding every order
    // behind it.
    LogGeneral("UnitBase::ProcessOrders: unit %x gives up its move to (%d, %d) after %d path requests\n", Id(), x, z,
               order_retry_count);
    order_retry_count = 0;
    order_retry_time = 0.0f;
    RemoveActionCommand(0);
    return;
  }
  ComputeMoveRange();
  Server().MoveUnit(this, FindPath(x, z, facing), kNoEntity);
  ++order_retry_count;
  order_retry_time = gameTime + static_cast<float>(platform::Rand() % 100) * 0.01f + 0.8f;
}

// ---------------------------------------------------------------- save and load

void UnitBase::Save(std::string* file) {
  if (file == nullptr) return;
  Entity::Save(file);
  const EntityState& s = *state;
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kLevel), s.level);
  // The experience keeps its fraction: a whole number in the file loads as well.
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kExperience), static_cast<double>(s.experience));
  AppendFormat(*file, "\t%s 0x%08x 0x%08x;\n", ObjectKeyword(kw::kCurrentState), static_cast<uint32_t>(s.energy),
         static_cast<uint32_t>(s.actionPoints));
  AppendFormat(*file, "\t%s %f %f %f 0x%08x;\n", ObjectKeyword(kw::kTargetPos), static_cast<double>(target_pos.point[0]),
         static_cast<double>(target_pos.point[1]), static_cast<double>(target_pos.point[2]),
         static_cast<uint32_t>(target_pos.count));
  if (s.aiOrder >= 0 && s.aiOrder < kAiOrderCount) {
    AppendFormat(*file, "\t%s \"%s\";\n", ObjectKeyword(kw::kAiOrder), kAiOrderNames[s.aiOrder]);
  }
}

void UnitBase::LoadKey(const DefCommand& command) {
  EntityState& s = *state;
  switch (command.KeywordIndex()) {
    case kw::kCurrentState:
      s.energy = command.Param(0).AsInt();
      s.actionPoints = command.Param(1).AsInt();
      break;
    case kw::kExperience:
      ReadFloat(command.Param(0), s.experience, ObjectKeyword(kw::kExperience));
      break;
    case kw::kTargetPos:
      for (int i = 0; i < 3; ++i) ReadFloat(command.Param(i), target_pos.point[i], ObjectKeyword(kw::kTargetPos));
      target_pos.count = command.Param(3).AsInt();
      break;
    default:
      Entity::LoadKey(command);
      break;
  }
}

// ---------------------------------------------------------------- placement

void UnitBase::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) {
  for (Entity* cargo : state->cargo) {
    if (cargo != nullptr) cargo->StandAboardAt(x, z, height);
  }
  if (regrid) GridUnregisterEntity(this);
  // Units stand on the 3-unit lattice of the move grids (toward zero).
  x = x / 3 * 3;
  z = z / 3 * 3;
  state->position[0] = x;
  state->position[1] = height;
  state->position[2] = z;
  if (setFloatPosition) {
    GroundServices* grid = RunningGround();
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float point[3] = {fx, grid ? grid->get_surface_height(fx, fz) : static_cast<float>(height), fz};
    SetFloatPosition(point);
  }
  ComputeFootprintCells();
  if (regrid) GridRegisterEntity(this);
}

// ---------------------------------------------------------------- panel, bar, actions, nodes

void UnitBase::UpdatePanel() {
  UiServices& ui = Ui();
  if (GetHudPanels().actionPanel == nullptr || !ui.ActionPanelShows(this)) return;
  for (int32_t kind = 0; kind < kUnitTypeCount; ++kind) ui.SetPanelInfoValue(kPanelAttackSlot + kind, state->attack[kind]);
  const int32_t base = GetBaseArmour();
  for (int32_t side = 0; side < 4; ++side) {
    ui.SetPanelInfoValue(kPanelArmourSlot + side, GetArmourValue(side) * base / 100);
  }
  Entity::UpdatePanel();
}

void UnitBase::OnPanelListCommand(int32_t, int32_t, int32_t) {}

bool UnitBase::GetProgressBar(float& fraction, uint32_t& colour) {
  const EntityState& s = *state;
  if (s.owner != GetGameState().localPlayer || s.maxActionPoints == 0) return false;
  fraction = static_cast<float>(s.actionPoints) / static_cast<float>(s.maxActionPoints);
  colour = EntityBar_ActionPoints;
  return true;
}

void UnitBase::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionAttack);
  AddSpecialAction(kActionGetIn);
}

void UnitBase::BindModelNodes() {
  move_smoke_nodes.clear();
  start_smoke_nodes.clear();
  if (const ConstAnim* model = state->model) {
    move_smoke_nodes = ModelNodesWithPrefix(model, "_MoveSmoke");
    start_smoke_nodes = ModelNodesWithPrefix(model, "_StartSmoke");
  }
  Entity::BindModelNodes();
}

int UnitBase::InitModels() {
  UnitBase::BindModelNodes();
  return Entity::InitModels();
}

// ---------------------------------------------------------------- base bodies

void UnitBase::AfterAttackStep(float) {}
void UnitBase::AfterMoveStep(float) {}
void UnitBase::ComputeMoveRange() { state->arcWord = kAllAxes; }
FRPath* UnitBase::FindPath(int32_t, int32_t, int32_t) { return nullptr; }
ReachInfo* UnitBase::GetReachInfo(int32_t, int32_t) { return nullptr; }
ReachInfo* UnitBase::GetReachInfoAtCell(int32_t, int32_t) { return nullptr; }
void UnitBase::PrepareLocalMoveGrid() {}
void UnitBase::ComputeExits(int32_t, int32_t, const UnitTemplate*, float) {}
int32_t UnitBase::RTFindRangeStart() { return 0; }
int32_t UnitBase::RTFindRangeRun1() { return 0; }
int32_t UnitBase::RTFindRangeRun2() { return 0; }
int32_t UnitBase::GetArrivalDirection(int32_t, int32_t) { return 200; }
void UnitBase::BuildMoveFootprint(const UnitTemplate*) {}
void UnitBase::BuildExitFootprint(const UnitTemplate*) {}

// ---------------------------------------------------------------- movement kinds

int AnimationFrameAt(float now, float start, int frames) {
  if (frames <= 0) return 0;
  const auto ticks = static_cast<int64_t>((now - start) * 25.0f);
  return static_cast<int>(static_cast<uint32_t>(ticks) % static_cast<uint32_t>(frames));
}

}  // namespace kvz
