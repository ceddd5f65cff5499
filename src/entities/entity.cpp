// The entity root class: construction, destruction, the root bodies of the virtual operations,
// the order queue, the HUD action lists, the command modes and the service panel.
#include "entities/entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/engine_links.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/mesh_entity.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/shared_constants.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// A service panel's icon grid has 4 columns and 16 rows.
constexpr int32_t kServicePanelCells = 64;

bool IsLocalPlayer(int player) { return player == GetGameState().localPlayer; }

// The alliance of a player; -1 without a player table.
int AllianceOf(int player) {
  // GetPlayerRelation and IsAlliesTurn both test the alliance for being at least 0, so the -1 of a
  // missing record makes such a player neither an ally nor the one whose turn it is.
  PlayerRecord* record = GetGameState().Player(player);
  return record ? record->alliance : -1;
}

// Removes the entity from its transport's cargo (the transport may be being destroyed).
void LeaveTransportCargo(Entity* entity) {
  // An entity that is not carried has nothing to undo. For a carried one the id is resolved
  // through the table first, which is cheaper than the walk over the players' lists below.
  EntityID transportId = entity->state->transpId;
  if (transportId == kNoEntity) return;
  Entity* transport = GetEntityTable().FindRegisteredEntity(transportId);
  if (transport == nullptr) {
    // Not in the table: look through every player's list.
    GameStateStruct& game = GetGameState();
    // The condition on transport ends the outer loop as soon as the inner one has found a match,
    // since the break leaves only the inner loop.
    for (int p = 0; p < kPlayerCount && transport == nullptr; ++p) {
      PlayerRecord* record = game.Player(p);
      for (Entity* e = record ? record->entityList : nullptr; e; e = e->nextOfOwner) {
        if (e->state->entityId == transportId) {
          transport = e;
          break;
        }
      }
    }
  }
  // An entity whose transport id leads back to itself is skipped. The call only drops the pointer
  // from the cargo; the entity's own transpId keeps its value.
  if (transport && transport != entity) transport->state->DropCargoPointer(entity);
}

}  // namespace

// Takes the entity out of the tactical group in each of its slots and clears the slot together
// with its bit in groupMask. The pointer and the bit must change together: leaving slot 3, for
// instance, clears the pointer and the bit 0x0008. Empty slots are passed over, so a second call
// does nothing.
void LeaveTacticalAiGroups(Entity* entity) {
  EntityState& s = *entity->state;
  for (int slot = 0; slot < kTacticalAiSlots; ++slot) {
    if (s.tacticalAiGroups[slot] == nullptr) continue;
    ComputerPlayers().RemoveFromTaiGroup(s.tacticalAiGroups[slot], entity);
    s.tacticalAiGroups[slot] = nullptr;
    s.groupMask = static_cast<uint16_t>(s.groupMask & ~(1u << slot));
  }
}

// ---------------------------------------------------------------- construction

Entity::Entity() : state(std::make_unique<EntityState>()) {
  // The back pointer lets code that holds only the state reach its entity. It stays valid because
  // the entity owns the state and frees it in its destructor.
  state->self = this;
  // The entity lists: attackable targets without values; seen, heard and attackers with
  // values; transporters without values (and the unused spare list).
  state->attackable = std::make_unique<TAIUnitList>(false);
  state->seen = std::make_unique<TAIUnitList>(true);
  state->heard = std::make_unique<TAIUnitList>(true);
  state->attackers = std::make_unique<TAIUnitList>(true);
  state->transporters = std::make_unique<TAIUnitList>(false);
  state->spare = std::make_unique<TAIUnitList>(false);

  state->flags |= kStateLocallyVisible | kStateCanFire;
  state->groupMask = 0;
  std::fill(std::begin(state->tacticalAiGroups), std::end(state->tacticalAiGroups), nullptr);
  state->presence = 1;
  state->flags |= kStateFacingSectorFire | kStateAnimates;
  state->flags &= ~static_cast<uint32_t>(kStateAlternateAnimation);
  // The angle is 60 degrees and the cosine on the next line is the cosine of that same angle, so a
  // change to one needs the matching change to the other.
  state->viewAngle = static_cast<float>(kPiF / 3.0);
  state->viewCosine = 0.5f;
  state->commandActions.clear();
  state->specialActions.clear();

  // The qualified name says which body runs: while the root part is being built, an override of a
  // derived class could not be reached anyway.
  Entity::SetSelectable(false);
  state->flags &= ~static_cast<uint32_t>(kStateActive | kStateMapObject | kStateUnitEffects);

  // The attack time starts with every bit set.
  uint32_t allBits = 0xFFFFFFFFu;
  // Copying the bytes keeps the pattern exactly, where an assignment could convert the number. The
  // size comes from attackTime, which therefore must not be wider than the four bytes of allBits.
  std::memcpy(&attackTime, &allBits, sizeof attackTime);
}

// Everything that reads the state (groups, transport, grid, cargo, table) has to come before
// state.reset(). What follows the reset may use only the entity's own members and its address.
Entity::~Entity() {
  links::DetachMeshInstance(this);
  LeaveTacticalAiGroups(this);

  // No list may keep a pointer to a deleted entity: a carried entity leaves its transport's
  // cargo, every entity leaves the world grid's tiles and visible list (a mission's unload
  // deletes entities still standing on their tiles), a transport's cargo forgets its transport,
  // and a registration left behind by a caller is dropped.
  LeaveTransportCargo(this);
  // There may be no running world when the entity is deleted, and then no tile can be holding it.
  if (Grid* grid = RunningWorldGrid()) grid->unregister_entity(this);
  // Only cargo that still names this entity as its transport is changed; a unit that has meanwhile
  // been given another transport id keeps it.
  for (Entity* cargo : state->cargo) {
    if (cargo && cargo->state->transpId == state->entityId) cargo->state->transpId = kNoEntity;
  }
  state->cargo.clear();
  EntityTable& table = GetEntityTable();
  // The id alone is not enough to unregister: the table may hold another entity under it, and that
  // registration has to stay.
  if (state->entityId != kNoEntity && table.FindRegisteredEntity(state->entityId) == this) {
    table.UnregisterEntity(state->entityId);
  }

  // From here on state is null, so no method that reads flags, position or owner may be called any
  // more.
  state.reset();

  // Wherever it stands in the selection chain, and in the hover slots.
  UnlinkFromSelection(this);
  // The hover slots are only compared with the address, so this works without the state. A slot
  // left behind would point to freed memory.
  ForgetHoverEntity(this);
  if (hintWindow) {
    Ui().RemoveEntityWindow(hintWindow);
    hintWindow = nullptr;
  }
}

// ---------------------------------------------------------------- template shortcuts

int32_t Entity::TypeCode() const { return unitTemplate ? unitTemplate->typeCode : 0; }
// Without a template the category is -1, just as the type code is 0 and the name empty, so callers
// can compare the answers without testing unitTemplate first.
int32_t Entity::Category() const { return unitTemplate ? unitTemplate->category : -1; }
int32_t Entity::UnitTypeOf() const { return unitTemplate ? unitTemplate->unitType : kStaticUnit; }
// The pointer leads into the template's own string, so it must not be kept longer than the
// template lives or its name stays unchanged.
const char* Entity::TemplateName() const { return unitTemplate ? unitTemplate->name.c_str() : ""; }

// ---------------------------------------------------------------- small root behaviours

void Entity::ProcessOrders(float) {}
bool Entity::CanSwitchOff() { return true; }
void Entity::SetTabListPosition(int32_t, int32_t position) { tabListPosition = position; }
void Entity::Work(float) {}
void Entity::OnPanelListCommand(int32_t, int32_t, int32_t) {}
void Entity::ExecuteAction(int32_t) {}
void Entity::OnUnitTabCommand(int32_t, int32_t, int32_t) {}
void Entity::OnTechTabCommand(int32_t, int32_t, int32_t) {}
void Entity::OnBuildingTabCommand(int32_t, int32_t, int32_t) {}
void Entity::ReleaseModelEffects() {}
void Entity::ResetWorkTarget() {}
void Entity::BuildActionList() {}
void Entity::OpenActionPanel() {}
// Unless a class answers otherwise, clicking a friendly entity just selects it.
// GetCommandForTarget asks this when no command mode decides and it is the owner's alliance's
// turn.
int32_t Entity::GetFriendlyClickCommand(Entity*) { return kTargetSelect; }
int Entity::InitModels() { return 0; }
void Entity::RefreshUpgradeLevel() {}
void Entity::DrawExtra() {}
void Entity::OnIdleStep() {}
void Entity::OnIdleStart() {}
void Entity::OnIdleEvent() {}
bool Entity::IsSelectable() { return (state->flags & kStateSelectable) != 0; }
void Entity::SetSelectable(bool on) {
  if (on) {
    state->flags |= kStateSelectable;
  } else {
    state->flags &= ~static_cast<uint32_t>(kStateSelectable);
  }
}
// The results come out as x, z, height, while the state stores x, height, z. Mixing up the two
// orders puts a height where a map coordinate belongs.
void Entity::GetPosition(int32_t& x, int32_t& z, int32_t& height) {
  x = state->position[0];
  z = state->position[2];
  height = state->position[1];
}
bool Entity::GetProgressBar(float&, uint32_t&) { return false; }
bool Entity::FindLandingSpot(int32_t, int32_t, bool) { return false; }
bool Entity::CanLand() { return false; }
bool Entity::CanTakeOff() { return false; }
void Entity::CollectServiceTargets() {}
bool Entity::IsInServiceList(Entity*) { return false; }
bool Entity::CanRecharge(Entity*) { return false; }
bool Entity::CanRepair(Entity*) { return false; }
bool Entity::CanUpgrade(Entity*) { return false; }
void Entity::Recharge(EntityID, int32_t) {}
void Entity::Repair(EntityID, int32_t) {}
void Entity::Upgrade(EntityID, int32_t) {}
bool Entity::IsRadarJammer() { return false; }
bool Entity::IsScrapCollector() { return false; }
bool Entity::CanTakeScrap(Entity*) { return false; }
bool Entity::IsServiceUnit() {
  int32_t type = TypeCode();
  return type == kTypeAnt || type == kTypeSpider;
}
int32_t Entity::GetServiceReach() { return 0; }
int32_t Entity::GetServiceQueueValue(Entity*) { return 0; }
int32_t Entity::GetServiceStepA() { return 0; }
int32_t Entity::GetServiceStepB() { return 0; }
int32_t Entity::GetUpgradeCostA() { return 0; }
int32_t Entity::GetUpgradeCostB() { return 0; }
int32_t Entity::RepairWithEnergy(Entity*, int32_t) { return 0; }
int32_t Entity::RechargeWithEnergy(Entity*, int32_t) { return 0; }
int32_t Entity::UpgradeWithEnergy(Entity*, int32_t) { return 0; }
// The cost grows with the missing health: at 70 of 100 points it is 30 times the constant, and at
// full health it is 0.
int32_t Entity::GetRepairEnergyCost() { return (state->maxHealth - state->health) * Ant_RepairEnergyPerHealthPoint; }
// Energy above the maximum counts as nothing missing rather than as a negative amount.
int32_t Entity::GetMissingEnergy() { return std::max(0, state->maxEnergy - state->energy); }
void Entity::CheckServiceSupply() {}

int32_t Entity::GetServiceEnergyBudget() {
  switch (TypeCode()) {
    case kTypeAnt:
    case kTypeSpider:
      // A quarter, rounded down, is held back. With a maximum of 10 the quarter is 2 and the
      // budget 8. The result depends on the maximum and not on the energy the unit has at the
      // moment.
      return state->maxEnergy - state->maxEnergy / 4;
    case kTypeHarbor:
    case kTypeSmallAirport:
      // A fixed amount that does not look at the building's own energy.
      return 100000;
    default:
      return 0;
  }
}

bool Entity::NeedsService() {
  // Both sides are converted before dividing, since an integer division would give 0 for any
  // health below the maximum.
  float share = static_cast<float>(state->health) / static_cast<float>(state->maxHealth);
  // Either shortage is enough: health under 30 percent, or energy for fewer than two attacks. With
  // a maximum of 200, a health of 59 (0.295) qualifies and 60 does not; at 15 energy per attack,
  // 29 qualifies and 30 does not.
  return share < 0.3f || state->energy < 2 * state->energyPerAttack;
}

void Entity::RestoreFull() {
  state->health = state->maxHealth;
  state->energy = state->maxEnergy;
  state->actionPoints = state->maxActionPoints;
}

void Entity::Draw() {
  // Both are needed: an entity can have a model before it has a mesh instance to draw it with, and
  // the other way round nothing would say what to draw.
  if (state->model && meshInstance) DrawEntityMesh(this);
}

// ---------------------------------------------------------------- per-frame update

int Entity::Update(float gameTime) {
  DestructionProgress progress;
  UpdateDestruction(gameTime, &progress);
  ConstAnim* model = nullptr;
  // The root class shows the first state animation. Without a template or animations the model
  // stays null, and SetModel is still called with that null.
  if (unitTemplate && !unitTemplate->stateAnimations.empty()) model = unitTemplate->stateAnimations.front();
  EntityServices& services = GetEntityServices();
  services.SetModel(this, model);
  services.SetAnimationFrame(this, 0);
  // A request to send out cargo stays pending until SendOutFirstCargo succeeds, so a blocked
  // attempt is repeated on the next update. The call is not made at all while nothing is pending.
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  return -1;
}

void Entity::UpdateIdleAnimation() {
  // A wait, counted in calls of this method, of the frame rate plus 16 to 47. At 25 frames per
  // second that is 41 to 72 calls; the random part keeps entities from acting in step.
  auto newTimer = [] { return (platform::Rand() & 31) + links::FramesPerSecond() + 16; };
  // This timer is not counted down here. OnIdleStart therefore runs on the first call, and again
  // only after something else has set the timer back to 0.
  if (idleTimers[0] == 0) {
    idleTimers[0] = newTimer();
    OnIdleStart();
  }
  if (idleTimers[1] != 0) {
    --idleTimers[1];
    // Clearing the value while the countdown runs lets the last test call OnIdleStep on this same
    // call. On the call where the countdown has ended, the value is normally still 1 from the call
    // before, so OnIdleEvent runs without a step.
    idleStepValue = 0;
  } else {
    idleTimers[1] = newTimer();
    OnIdleEvent();
  }
  if (idleStepValue == 0) {
    idleStepValue = 1;
    OnIdleStep();
  }
}

void Entity::SetNodeRefresh(int32_t node, int32_t value) {
  // The value restarts the event countdown of UpdateIdleAnimation and also serves as its step
  // value. With 0, the next call there runs both the idle event and the idle step.
  idleTimers[1] = value;
  idleStepValue = value;
  // A node of -1 changes the timers only and asks for no relighting.
  if (node != -1 && meshInstance) links::RequestRelight(this, node, value);
}

// ---------------------------------------------------------------- network value and command

void Entity::ApplyNetValue(int32_t key, int32_t value) {
  // Experience is the one value handled at this level; other keys are ignored. The level and the
  // parameters follow from it in SetExperience.
  if (key == 27) SetExperience(static_cast<float>(value));
}

int32_t Entity::ApplyNetCommand(int32_t command, int32_t argument) {
  switch (command) {
    case 0:
      // RecalculateParameters takes no argument, so the new level has to be stored before it is
      // called, and the sight range is brought up to date last.
      SetUpgradeLevel(argument);
      RecalculateParameters();
      return UpdateSightRange();
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      ApplyClassNetCommand(command, argument);
      return 0;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      // A command carries a single argument, which is the target here, so the amount is passed as
      // -1.
      ApplyNetServiceAct(command, static_cast<EntityID>(argument), -1);
      return 0;
    case 28:
      // The flag goes in before the damage, so that whatever the destruction sets off can already
      // tell scrapping by the owner from a loss in battle.
      state->flags |= kStateScrappedByOwner;
      // One point more than the health that is left, and no attacker to credit.
      TakeDamage(state->health + 1, nullptr);
      return 0;
    default:
      // A command that is not handled here, such as 1 or 27, comes back unchanged, where the
      // service and class commands answer 0.
      return command;
  }
}

void Entity::ApplyNetServiceAct(int32_t command, EntityID target, int32_t amount) {
  if (command < 11 || command > 26) return;
  // 14 lies between the groups of three and must be taken out first: the formula below would give
  // (14 - 15) % 3 = -1 for it, and the last branch would carry out an upgrade.
  if (command == 14) {
    CompleteService(target, amount);
    return;
  }
  // Each server's three acts follow one another: repair, recharge, upgrade (the service
  // vehicle's 11-13, then 15-17, 18-20, 21-23 and the carrier's 24-26).
  const int32_t act = command < 14 ? command - 11 : (command - 15) % 3;
  // Command 12 gives 12 - 11 = 1, a recharge. Command 22 gives (22 - 15) % 3 = 1, also a recharge,
  // and 26 gives 11 % 3 = 2, an upgrade.
  if (act == 0) {
    Repair(target, amount);
  } else if (act == 1) {
    Recharge(target, amount);
  } else {
    Upgrade(target, amount);
  }
}

// ---------------------------------------------------------------- order queue

void Entity::AddActionCommand(int32_t command, int32_t value, int32_t value2, EntityID object, int32_t direction) {
  // A full queue drops the new command without telling the caller. The log line below is written
  // in both cases, so it does not prove that the command was queued.
  if (orders.count < ActionBuffer::kCapacity) {
    ActionCommand& entry = orders.entries[orders.count++];
    entry.command = command;
    entry.value = value;
    entry.value2 = value2;
    entry.object = object;
    entry.direction = direction;
    // Command 0 is queued like the others but makes no sound.
    if (command != 0) links::PlaySound("mission_lock.wav");
  }
  LogGeneral("Add action command: %d (%08x)\n", command, object);
}

// Returns the count from before the removal, not the new one: with three orders, removing index 1
// returns 3 and leaves two. An index past the end also returns the count, and a negative one
// returns 0, so the result does not say whether anything was removed.
int32_t Entity::RemoveActionCommand(int32_t index) {
  LogGeneral("Action buffer remove index %d\n", index);
  if (index < 0) return 0;
  int32_t old = orders.count;
  if (index >= orders.count) return old;
  // The later orders move up one place, so the rest keep their sequence and the entries in use
  // stay together at the front.
  for (int32_t i = index; i + 1 < orders.count; ++i) orders.entries[i] = orders.entries[i + 1];
  --orders.count;
  return old;
}

ActionCommand* Entity::GetActionCommand(int32_t index) {
  // The pointer leads into the queue's own array. After RemoveActionCommand it may name a
  // different order, so it should not be kept across a removal.
  return index >= 0 && index < orders.count ? &orders.entries[index] : nullptr;
}

// ---------------------------------------------------------------- HUD action lists

void Entity::ClearActionLists() {
  state->commandActions.clear();
  state->specialActions.clear();
}

int32_t Entity::AddCommandAction(int32_t id) {
  // Ids are appended without a check for duplicates. The return value is the new length of the
  // list, so the new entry stands at one less.
  state->commandActions.push_back(id);
  return static_cast<int32_t>(state->commandActions.size());
}

int32_t Entity::AddSpecialAction(int32_t id) {
  state->specialActions.push_back(id);
  return static_cast<int32_t>(state->specialActions.size());
}

bool Entity::HasAction(int32_t id) const {
  const auto& first = state->commandActions;
  const auto& second = state->specialActions;
  return std::find(first.begin(), first.end(), id) != first.end() ||
         std::find(second.begin(), second.end(), id) != second.end();
}

// ---------------------------------------------------------------- command modes

int32_t Entity::GetCommandForTarget(Entity* target) {
  // Turns a click or hover on the target into a command code. An active command mode decides
  // alone; without one the relation of the target's owner to the local player does. Relations are
  // 0 for the local player, 1 for an enemy and 2 for an ally.
  GameStateStruct& game = GetGameState();
  // A paused game answers before the mode is touched, so a chosen mode survives the pause.
  if (game.paused) return 0;
  bool ourTurn = IsAlliesTurn(state->owner);
  bool busy = (state->flags & kStateBusy) != 0;
  // Asking has a side effect: a unit that is busy, or whose alliance does not have the turn, loses
  // its command mode and is judged by the plain rules below. Buildings keep theirs.
  if (Category() == kCategoryUnit && (!ourTurn || busy)) commandMode = kCommandModeNone;
  int32_t type = TypeCode();
  switch (commandMode) {
    case kCommandModeAttack:
      return target && GetPlayerRelation(target->Owner()) == 1 && IsAttackable(target) ? kTargetAttack
                                                                                        : kTargetRefused;
    case kCommandModeMove:
      // The grid's flag decides and the target is not looked at, so a move onto empty ground works
      // with a null target.
      return GridMoveTargetFlag() ? kTargetMove : kTargetRefused;
    case kCommandModeGetIn:
      // The transporters list must be up to date before this is asked, as nothing here measures
      // the distance or the free room.
      return target && state->transporters->contains(target) ? kTargetGetIn : kTargetRefused;
    case kCommandModeRepair:
      return target && (type == kTypeAnt || type == kTypeSmallAirport) && GetPlayerRelation(target->Owner()) == 0 &&
                     CanRepair(target)
                 ? kTargetRepair
                 : kTargetRefused;
    case kCommandModeRecharge:
      return target && (type == kTypeAnt || type == kTypeSmallAirport) && GetPlayerRelation(target->Owner()) == 0 &&
                     CanRecharge(target)
                 ? kTargetRecharge
                 : kTargetRefused;
    case kCommandModeCapture:
      // Besides the local player's entities the unit itself is accepted, which its own answer to
      // the relation test would not cover if another player owned it.
      return target && type == kTypeAnt && (GetPlayerRelation(target->Owner()) == 0 || target == this)
                 ? kTargetCapture
                 : kTargetRefused;
    case kCommandModeUpgrade:
      return target && GetPlayerRelation(target->Owner()) == 0 ? kTargetUpgrade : kTargetRefused;
    case kCommandModeTakeScrap:
      return target && type == kTypeMagpie && (CanTakeScrap(target) || target == this) ? kTargetTakeScrap
                                                                                        : kTargetRefused;
    case kCommandModeBuilding:
      return target && GetPlayerRelation(target->Owner()) == 0 && target->Category() == kCategoryBuilding
                 ? kTargetBuildingMode
                 : kTargetRefused;
    case kCommandModeNothing:
      return 0;
    default:
      break;
  }
  // No mode has decided. Empty ground means nothing here, and the relation test below needs a
  // target.
  if (!target) return 0;
  switch (GetPlayerRelation(target->Owner())) {
    case 0:
      if (!target->IsSelectable()) return 0;
      // Out of turn, a friendly entity can still be selected, but the class is not asked for a
      // special command such as a service.
      return ourTurn ? GetFriendlyClickCommand(target) : kTargetSelect;
    case 1:
      // Unlike the attack mode, this does not answer kTargetRefused for an enemy out of reach but
      // 0, which stands for no command.
      return ourTurn && IsAttackable(target) && !busy ? kTargetAttack : 0;
    default:
      return 0;
  }
}

int32_t Entity::GetCursorForTarget(Entity* target) {
  // The command first: asking for it may drop the command mode, which a refusal then names. A
  // refusal without a mode is a unit's answer for an enemy it cannot fire at from where it
  // stands: the refused attack cursor, so that the player sees the enemy is out of reach.
  const int32_t code = GetCommandForTarget(target);
  // Read after GetCommandForTarget, because that call may just have reset commandMode.
  const bool refusedAttack = code == kTargetRefused && commandMode == kCommandModeNone;
  return CursorForCommand(code, refusedAttack ? kCommandModeAttack : commandMode);
}

ServicePanelCell ActionPanelCell(int32_t actionId, int32_t column, int32_t row) {
  ServicePanelCell cell;
  cell.actionId = actionId;
  cell.column = column;
  cell.row = row;
  // An action without a name leaves text and hint empty. Otherwise the hint's key is the text's
  // key with "hl" in front, so the two must be kept as a pair.
  if (const char* key = UnitActionName(actionId)) {
    cell.text = key;
    cell.hint = std::string("hl") + key;
  }
  return cell;
}

int32_t CursorForCommand(int32_t command, int32_t commandMode) {
  // The cursor slot of each command code 0..15.
  static constexpr int32_t kCursors[16] = {0, 4, 3, 8, 12, 13, 14, 15, 5, 5, 9, 10, 1, 7, 16, 6};
  // A refused command shows the refused variant of the cursor the mode stands for.
  static constexpr int32_t kRefused[12] = {0, 0x8004, 0x8003, 0x8008, 0x8009, 0x8005,
                                           0x800C, 0x800D, 0x8007, 0x800A, 0x8006, 0x8010};
  // Refusal is tested first because its cursor depends on the mode and not on the code. The
  // refused entries are a normal slot plus 0x8000: mode 1 gives 0x8004 for slot 4, and mode 11
  // gives 0x8010 for slot 16. A mode outside the table gives 0.
  if (command == kTargetRefused) return commandMode >= 0 && commandMode < 12 ? kRefused[commandMode] : 0;
  return command >= 0 && command < 16 ? kCursors[command] : 0;
}

int32_t Entity::ExecuteCommandOnTarget(Entity* target) {
  int32_t code = GetCommandForTarget(target);
  if (code == kTargetSelect) Ui().ClickSelectEntity(SingleClickCentresCamera(), target);
  // An open action panel is put away by the click, and the panel's answer is returned in place of
  // the command code. Callers therefore cannot always read the result as a command.
  if (Ui().ActionPanelOpen()) return Ui().ActionPanelShowDocked(false);
  return code;
}

// ---------------------------------------------------------------- service panel

void Entity::OpenServicePanel(Entity* target) {
  // The old panel goes even when the tests below then refuse to open a new one.
  CloseServicePanel();
  if (!IsAlliesTurn(state->owner)) return;
  int32_t type = TypeCode();
  // A pillbox lists its own cargo, so its panel opens only when it is itself the target.
  if (type == kTypePillbox && target != this) return;
  if (type != kTypePillbox && type != kTypeSmallAirport) return;
  UpdatePanel();
  std::vector<ServicePanelCell> cells;
  auto addCell = [&cells](int32_t action, int32_t column, int32_t row) {
    cells.push_back(ActionPanelCell(action, column, row));
  };
  if (type == kTypeSmallAirport) {
    // Each service has its fixed column in row 1, so an icon keeps its place when another is left
    // out.
    if (CanRepair(target)) addCell(kActionRepair, 0, 1);
    if (CanRecharge(target)) addCell(kActionRechargeTarget, 1, 1);
    if (CanUpgrade(target)) addCell(kActionUpgrade, 2, 1);
    // The aiming icon appears only together with at least one service the target can receive. With
    // none, the panel is still shown, but empty.
    if (!cells.empty()) addCell(kActionAimTarget, 1, 2);
  } else {
    // The icon grid holds 4 x 16 cells; further cargo is not listed.
    int32_t count = std::min<int32_t>(static_cast<int32_t>(state->cargo.size()), kServicePanelCells);
    for (int32_t i = 0; i < count; ++i) {
      Entity* cargo = state->cargo[static_cast<size_t>(i)];
      ServicePanelCell cell;
      cargo->GetInfoText(cell.hint);
      cell.actionId = cargo->unitTemplate ? cargo->unitTemplate->buildActionId : 0;
      // Cells fill row by row: cargo 4 stands at column 0 of row 1, and cargo 63, the last
      // possible one, at column 3 of row 15.
      cell.column = i % 4;
      cell.row = i / 4;
      // The cell keeps the id and not the pointer, since the cargo may be gone before the click
      // arrives. OnServicePanelList looks the id up again.
      cell.entity = cargo->Id();
      cells.push_back(std::move(cell));
    }
  }
  Ui().ShowServicePanel(this, target, cells);
}

void Entity::CloseServicePanel() {
  if (Ui().ServicePanelOpen()) Ui().CloseServicePanel();
}

// The list callback of a service panel: a click on a cell with the action id.
void OnServicePanelList(Entity* entity, Entity* target, int32_t actionId, int32_t eventType, EntityID cellEntity) {
  if (entity == nullptr) return;
  // Under the mission's HUD lock an icon it does not allow is not carried out (a tutorial's lock
  // must hold in every panel); an icon that acts is reported to the mission events.
  if (!HudLockAllows(actionId)) return;
  Missions().OnButtonPressed(actionId);
  if (!IsAlliesTurn(entity->Owner())) {
    links::PlaySound("btn_not_success.wav");
    return;
  }
  links::PlaySound("m_click_list.wav");
  // Other event types have their sound but change nothing; only type 0 carries the action out.
  if (eventType != 0) return;
  GameStateStruct& game = GetGameState();
  if (entity->TypeCode() == kTypePillbox) {
    // False only when this entity heads the selection and others follow it. If something else
    // heads the selection, it still counts as single.
    bool singleSelection = !(game.selectionHead == entity && entity->nextSelected != nullptr);
    if (singleSelection && target == entity) {
      if (Entity* cargo = GetEntityTable().FindEntity(cellEntity)) Ui().ClickSelectEntity(false, cargo);
    }
  } else if (entity->TypeCode() == kTypeSmallAirport) {
    // The action goes first, as it can set the command mode that ExecuteCommandOnTarget then reads
    // to decide what happens to the target.
    entity->ExecuteAction(actionId);
    entity->ExecuteCommandOnTarget(target);
    // The mode holds for this one click. Left in place, it would go on deciding what later clicks
    // and cursors mean.
    entity->commandMode = kCommandModeNone;
    game.frameFlags |= kFrameFlagRefreshSelection;
  }
}

// ---------------------------------------------------------------- shots

int32_t Entity::GetShotsAvailable() {
  // A unit without an attack cost counts as having no shots, which also keeps the divisions below
  // from dividing by 0.
  if (state->energyPerAttack == 0 || state->actionPointsPerAttack == 0) return 0;
  // The scarcer supply decides: 50 action points at 15 each allow 3 shots, 40 energy at 20 each
  // allows 2, so the answer is 2.
  return std::min(state->actionPoints / state->actionPointsPerAttack, state->energy / state->energyPerAttack);
}

// ---------------------------------------------------------------- the classes' own operations

void Entity::ApplyClassNetCommand(int32_t, int32_t) {}
void Entity::ShowJets(bool) {}
void Entity::ShowLandingGear(bool) {}
void Entity::SetUpgradeModel(int32_t) {}
void Entity::OnGameLoaded() {}
bool Entity::IsSubmerged() { return false; }
int32_t Entity::GetFlightHeight() { return 0; }
const UnitTemplate* Entity::GetStandInTemplate() { return nullptr; }

void Entity::HideHint() {
  if (hintWindow) Ui().RemoveEntityWindow(hintWindow);
  // Cleared so that neither a second call nor the destructor removes the same window again.
  hintWindow = nullptr;
}

// ---------------------------------------------------------------- damage and destruction

void Entity::PlayDeathSoundOnce() {
  if ((state->flags & kStateDestructionSoundPlayed) != 0) return;
  // Set before the template is looked at, so an entity without one is marked as well and later
  // calls return at once.
  state->flags |= kStateDestructionSoundPlayed;
  if (unitTemplate) {
    const SampleList& samples = unitTemplate->deathSamples;
    GetEntityServices().PlayRandomSample(samples.samples, static_cast<uint32_t>(samples.count), this);
  }
}

void Entity::RebaseTimes(float now) {
  // Moves the start of a running destruction by the gap in the clock, so its elapsed time is kept:
  // with prevTime 100, now 130 and a start of 95, the start becomes 125 and still lies 5 behind. A
  // negative time on either side means there is nothing to move. prevTime is not updated here, so
  // a second call would shift the start again.
  if (prevTime >= 0.0f && state->destructionTime >= 0.0f) state->destructionTimeBegin += now - prevTime;
}

void Entity::SetExperience(float experience) {
  state->experience = experience;
  // The cast drops the fraction, so a level counts only once its full share of experience is
  // reached.
  int32_t level = static_cast<int32_t>(experience / kExperiencePerLevel);
  // Parameters are worked out again only when the level differs. The test is for any change, so a
  // drop in level recalculates and sounds too.
  if (level != state->level) {
    state->level = level;
    RecalculateParameters();
    if (IsLocalPlayer(state->owner)) links::PlaySound("mission_experienceup.wav");
  }
}

void Entity::SetScrapResources(const ScrapResources& amounts) { scrap = amounts; }

bool Entity::TakeScrapResources(ScrapResources& out, int32_t n) {
  // Takes up to n from one heap and never more than it holds. The limit applies to each resource
  // by itself: with n = 10, heaps of 25 steel and 4 water give 10 and 4, leaving 15 and 0. The
  // method then returns true, as something is left.
  auto take = [n](int32_t& heap) {
    int32_t amount = std::min(n, heap);
    heap -= amount;
    return amount;
  };
  out.steel = take(scrap.steel);
  out.highSteel = take(scrap.highSteel);
  out.energy = take(scrap.energy);
  out.water = take(scrap.water);
  return scrap.water > 0 || scrap.energy > 0 || scrap.steel > 0 || scrap.highSteel > 0;
}

// ---------------------------------------------------------------- positions and model nodes

void Entity::StandAboardAt(int32_t x, int32_t z, int32_t height) {
  const float point[3] = {static_cast<float>(x), static_cast<float>(height), static_cast<float>(z)};
  // Set directly because SetPosition is told below to leave the float position alone; its own way
  // would also skip a kTypeCreator entity.
  SetFloatPosition(point);
  // Without relinking, a carried unit moves along but is not entered in the grid's tiles. The call
  // goes on to the unit's own cargo, so nested loads follow too.
  SetPosition(x, z, height, false, false);
}

void Entity::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool relink) {
  for (Entity* cargo : state->cargo) {
    if (cargo != nullptr) cargo->StandAboardAt(x, z, height);
  }
  // The grid has to let go while position and footprint tiles still hold the old values.
  // Registering comes last, after ComputeFootprintCells has worked out the new tiles.
  if (relink) GridUnregisterEntity(this);
  state->position[0] = x;
  state->position[1] = height;
  state->position[2] = z;
  if (setFloatPosition && TypeCode() != kTypeCreator) {
    state->floatPosition[0] = static_cast<float>(x);
    state->floatPosition[1] = static_cast<float>(height);
    state->floatPosition[2] = static_cast<float>(z);
  }
  ComputeFootprintCells();
  if (relink) GridRegisterEntity(this);
}

void Entity::SetFacing(int32_t facing, bool setRotation) {
  // Keeps the facing in 0 to 7 and wraps in both directions: 8 becomes 0 and -1 becomes 7.
  state->facing = facing & 7;
  if (setRotation) {
    Quaternion q;
    // Each facing step is 45 degrees about the vertical axis, so facing 2 is a quarter turn.
    // Without setRotation the drawn rotation stays as it was and can differ from the facing.
    q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), static_cast<float>(state->facing) * (kPiF / 4.0f));
    const float rotation[4] = {q.x, q.y, q.z, q.w};
    SetRotation(rotation);
  }
}

void Entity::SetFloatPosition(const float point[3]) { std::copy(point, point + 3, state->floatPosition); }
void Entity::SetRotation(const float quaternion[4]) { std::copy(quaternion, quaternion + 4, state->rotation); }

void Entity::ComputeFootprintCells() {
  // Without a footprint the radius is 0, and the entity covers the single tile under its position.
  int64_t r = 0;
  if (unitTemplate && unitTemplate->footprint) {
    // Half of the longer side serves both axes, so the covered area is square whichever way the
    // unit faces: 96 by 64 gives 48.
    r = std::max(unitTemplate->footprint->width, unitTemplate->footprint->depth) >> 1;
  }
  // In 64 bits, so that no position makes the sums overflow.
  auto tile = [](int64_t v) { return static_cast<int32_t>(v >> 6); };
  int64_t x = state->position[0];
  int64_t z = state->position[2];
  // A tile is 64 units wide, and the offset of 65536 adds 1024 tiles, which keeps moderately
  // negative positions above 0. For x = 100 and r = 48 the first tile is 65588 >> 6 = 1024 and the
  // last is 65684 >> 6 = 1026. The order is first and last x, then first and last z.
  state->footprintTiles[0] = tile(x + 65536 - r);
  state->footprintTiles[1] = tile(x + 65536 + r);
  state->footprintTiles[2] = tile(z + 65536 - r);
  state->footprintTiles[3] = tile(z + 65536 + r);
}

void Entity::BindModelNodes() {
  // Emptied first, so binding again after a model change does not keep node numbers of the old
  // model, and no model leaves the list empty.
  smokeNodes.clear();
  const ConstAnim* model = state->model;
  if (model == nullptr) return;
  // "_smoke" and exactly two characters more ("_smoke01").
  static constexpr std::string_view kPrefix = "_smoke";
  for (int node = 0; node < model->node_count(); ++node) {
    std::string_view name = model->node_name(node);
    // The length is tested before the prefix is cut out. Case does not matter and the two last
    // characters may be anything; "_smoke1" and "_smoke001" are both passed over.
    if (name.size() == kPrefix.size() + 2 && platform::EqualsI(name.substr(0, kPrefix.size()), kPrefix)) {
      smokeNodes.push_back(node);
    }
  }
}

// ---------------------------------------------------------------- free helpers

int GetPlayerRelation(int player) {
  GameStateStruct& game = GetGameState();
  // Tested before the alliance, because the local player is a member of it too and would otherwise
  // come out as an ally.
  if (player == game.localPlayer) return 0;
  int alliance = AllianceOf(game.localPlayer);
  if (alliance >= 0 && alliance < 2) {
    // The stored count is limited to kPlayerCount, so a wrong count cannot lead the loop past that
    // many members.
    uint32_t count = std::min<uint32_t>(game.allianceMemberCount[alliance], kPlayerCount);
    for (uint32_t i = 0; i < count; ++i) {
      if (game.allianceMembers[alliance][i] == player) return 2;
    }
  }
  // Whoever is not found in the alliance is an enemy, also when the local player has no valid
  // alliance.
  return 1;
}

bool IsTargetableEntity(const Entity* entity) {
  if (entity == nullptr) return false;
  int32_t category = entity->Category();
  if (category == kCategoryUnit || category == kCategoryBuilding) return true;
  return category == kCategoryObject && entity->TypeCode() != kTypeExplosion;
}

bool IsAlliesTurn(int player) {
  int alliance = AllianceOf(player);
  // The sign is tested separately, so that the -1 of a player without a record can never match the
  // alliance that has the turn.
  return alliance >= 0 && alliance == static_cast<int>(GetGameState().allianceWithTurn);
}

float Distance2D(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  // Widened before subtracting: a distance of 50000 already squares to 2,500,000,000, more than 32
  // bits with a sign can hold.
  int64_t dx = static_cast<int64_t>(x1) - x2;
  int64_t dz = static_cast<int64_t>(z1) - z2;
  // The sum is rounded to single precision before the root is taken. Dropping that cast could
  // change results in the last digit, and with them comparisons against a limit.
  return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dz * dz + dx * dx))));
}

float Distance2DEntities(const Entity* a, const Entity* b) {
  return Distance2D(a->state->position[0], a->state->position[2], b->state->position[0], b->state->position[2]);
}

float Distance3(const float p[3], const float q[3]) { return std::sqrt(DistanceSquared3(p, q)); }

uint32_t ScaleTimeForMultiplayer(const TimeCost& cost) {
  int fake = Ui().FakeTimesFactor();
  int divisor = Missions().MissionTimeDivisor();
  if (!IsNetworkGameRunning() && fake <= 0 && divisor <= 0) return cost.time;
  uint32_t time = cost.time;
  // A cost of 0 stays 0 and must leave here, as the last line would turn it into 1.
  if (time == 0) return 0;
  // Each division drops its remainder before the next: 100 with a factor of 3 gives 33, and a
  // divisor of 2 then gives 16.
  if (fake > 0) time /= static_cast<uint32_t>(fake);
  if (divisor != 0) time /= static_cast<uint32_t>(divisor);
  int speedup = 0;
  if (cost.kind == kCategoryBuilding) speedup = MultiplayerSpeedup_Buildings;
  if (cost.kind == kCategoryUnit) speedup = MultiplayerSpeedup_Units;
  if (cost.kind == kCategoryTechnology) speedup = MultiplayerSpeedup_Research;
  // A constants file may set a factor to 0; such a factor divides nothing.
  if (speedup > 0) time /= static_cast<uint32_t>(speedup);
  // A cost that had some time keeps at least 1, so division cannot make it free: 2 divided by 3
  // would otherwise be 0.
  return time == 0 ? 1 : time;
}

void ClearSelectionChain() {
  GameStateStruct& game = GetGameState();
  Entity* entity = game.selectionHead;
  game.selectionHead = nullptr;
  while (entity) {
    // The next link is read before it is cleared; the other way round the rest of the chain would
    // be lost and stay linked.
    Entity* next = entity->nextSelected;
    entity->nextSelected = nullptr;
    entity = next;
  }
}

void ForgetHoverEntity(const Entity* entity) {
  // Taken by reference so that the slot itself is cleared and not a copy. All slots are visited,
  // as the same entity may stand in several.
  for (Entity*& hover : GetGameState().hoverEntities) {
    if (hover == entity) hover = nullptr;
  }
}

bool UnlinkFromSelection(Entity* entity) {
  GameStateStruct& game = GetGameState();
  // Holding the address of the link instead of the entity lets the head and a later member be
  // removed by the same assignment.
  Entity** link = &game.selectionHead;
  while (*link) {
    if (*link == entity) {
      *link = entity->nextSelected;
      // Cleared so that the removed entity does not lead back into the chain if it is selected
      // again later.
      entity->nextSelected = nullptr;
      return true;
    }
    link = &(*link)->nextSelected;
  }
  return false;
}

}  // namespace kvz
