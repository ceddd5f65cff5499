// The aircraft class: construction, the take-off and landing commands and manoeuvres, the
// per-frame update (climb, descent, flight, attack, hover), positions at the flight height, the
// jet and landing-gear emitters and the save lines. The grid work is in air_range.cpp and
// air_exits.cpp. See air_unit.h.
#include "units/air_unit.h"

#include <algorithm>
#include <cmath>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "render/math.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

float SurfaceAt(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_surface_height(x, z) : 0.0f;
}

float GroundAt(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_ground_height(x, z) : 0.0f;
}

// A charge at the end of a manoeuvre takes what the unit has, never more.
int32_t Charge(int32_t value, int32_t cost) { return cost <= 0 ? value : std::max(value - cost, 0); }

}  // namespace

bool IsAirborneAirUnit(const Entity* entity) {
  const auto* air = dynamic_cast<const AirUnit*>(entity);
  return air != nullptr && air->air_status == kAirAirborne;
}

// ---------------------------------------------------------------- construction

AirUnit::AirUnit() {
  // Kept in the world grid's list of free entities.
  state->SetGridMode(1);
  state->viewAngle = kViewAngle;
  state->viewCosine = std::cos(kViewAngle);
  min_ap_fraction = kMinApFraction;
}

AirUnit::~AirUnit() = default;

void AirUnit::SetAirborne() {
  air_status = kAirAirborne;
  landing_state = kLandingNone;
}

int32_t AirUnit::GetFlightHeight() { return kFlightHeight; }

void AirUnit::AnimateAttackStep(float, const MotionSample&) {}

void AirUnit::VisitMoveCell(int32_t facing, int32_t direction, uint16_t actionTenths, uint16_t energyTenths,
                            int32_t column, int32_t row) {
  MoveBufferSet& buffers = MoveBuffers();
  MoveGridCell& cell = buffers.Cell(column, row);
  const int k = facing & 7;
  cell.ap_reach[k] = actionTenths;
  cell.energy_reach[k] = energyTenths;
  cell.SetEnteredWith(k, static_cast<uint16_t>(k));
  cell.SetEnteredBy(k, static_cast<uint16_t>(direction & 0xF));
  RelaxMoveCell(column, row, k, 0, actionTenths, energyTenths);
}

// ---------------------------------------------------------------- manoeuvres

void AirUnit::StartTakeOff() {
  state->flags |= kStateBusy;
  landing_state = kLandingClimbing;
  target_altitude = static_cast<float>(GetFlightHeight()) + static_cast<float>(state->position[1]);
  landing_start_time = GetEntityServices().GetGameTime();
  DeriveStartHeight();
  ShowLandingGear(false);
}

void AirUnit::StartLanding() {
  state->flags |= kStateBusy;
  landing_state = kLandingDescending;
  target_altitude = GroundAt(static_cast<float>(state->position[0]), static_cast<float>(state->position[2])) +
                    kLandedHeight;
  landing_start_time = GetEntityServices().GetGameTime();
  DeriveStartHeight();
}

void AirUnit::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command != kAirNetCommand) {
    UnitBase::ApplyClassNetCommand(command, argument);
  } else if (argument != 0) {
    StartTakeOff();
  } else {
    StartLanding();
  }
}

void AirUnit::FinishManoeuvre(uint8_t status, int32_t actionCost, int32_t energyCost) {
  EntityState& s = *state;
  s.floatPosition[1] = target_altitude;
  s.position[1] = static_cast<int32_t>(target_altitude);
  s.actionPoints = Charge(s.actionPoints, actionCost);
  s.energy = Charge(s.energy, energyCost);
  s.flags &= ~static_cast<uint32_t>(kStateBusy);
  landing_state = kLandingNone;
  air_status = status;
  if (status == kAirLanded) ShowLandingGear(true);
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
}

void AirUnit::DeriveStartHeight() {
  // A climb starts one flight height below its target; a descent at the airborne height above
  // the surface. Both follow from what a save keeps, so a loaded manoeuvre goes on unchanged.
  if (landing_state == kLandingClimbing) {
    start_height = target_altitude - static_cast<float>(GetFlightHeight());
  } else if (landing_state == kLandingDescending) {
    start_height = SurfaceAt(static_cast<float>(state->position[0]), static_cast<float>(state->position[2])) +
                   static_cast<float>(GetFlightHeight());
  }
}

// ---------------------------------------------------------------- the frame

int AirUnit::Update(float gameTime) {
  EntityState& s = *state;
  // Without a speed a manoeuvre would never end: it arrives at once.
  const float climbed = s.speed > 0.0f ? (gameTime - landing_start_time) * s.speed : HUGE_VALF;
  if (landing_state == kLandingClimbing) {
    const float h = start_height + climbed;
    if (h < target_altitude) {
      s.floatPosition[1] = h;
      s.position[1] = static_cast<int32_t>(h);
    } else {
      FinishManoeuvre(kAirAirborne, AirUnit_TakeingOff_ActionPoints, AirUnit_TakeingOff_EnergyPoints);
    }
  } else if (landing_state == kLandingDescending) {
    const float h = start_height - climbed;
    if (h > target_altitude) {
      s.floatPosition[1] = h;
      s.position[1] = static_cast<int32_t>(h);
    } else {
      FinishManoeuvre(kAirLanded, AirUnit_Landing_ActionPoints, AirUnit_Landing_EnergyPoints);
    }
  } else {
    MotionSample sample;
    if (IsMoving() && UpdatePathMovement(gameTime, sample) == 0) {
      if (s.model != nullptr) {
        Quaternion yaw, bank, q;
        yaw.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
        bank.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), sample.turn_rate / 10.0f);
        yaw.Multiply(bank, q);
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        SetRotation(rotation);
        RefreshAllModelNodes();
      }
      const float point[3] = {sample.x, SurfaceAt(sample.x, sample.z) + static_cast<float>(GetFlightHeight()),
                              sample.z};
      SetFloatPosition(point);
      AfterMoveStep(gameTime);
    } else if (IsAttacking() && UpdateAttack(gameTime, sample) == 0) {
      if (s.model != nullptr) {
        Quaternion q;
        q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), sample.yaw);
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        SetRotation(rotation);
      }
      AnimateAttackStep(gameTime, sample);
    } else {
      // Aircraft bob one unit up and down, each out of step with the others.
      s.floatPosition[1] = static_cast<float>(s.position[1]) +
                           std::sin(std::fmod(static_cast<float>(hover_phase) + gameTime, kTwoPi));
    }
  }
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  DestructionProgress progress;
  UpdateDestruction(gameTime, &progress);
  return 0;
}

void AirUnit::RebaseTimes(float now) {
  // A manoeuvre saved half-way continues from where it was, whatever the clock says now.
  if (prevTime >= 0.0f && landing_state != kLandingNone) landing_start_time += now - prevTime;
  UnitBase::RebaseTimes(now);
}

// ---------------------------------------------------------------- commands

bool AirUnit::OrderManoeuvre(bool landing) {
  if (landing ? air_status != kAirAirborne || !CanLand() : air_status == kAirAirborne || !CanTakeOff()) return false;
  Server().EntityCommand(Id(), kAirNetCommand, landing ? 0 : 1);
  // On another computer's game the command comes back later; the manoeuvre starts here now.
  if (IsNetworkGameRunning()) {
    if (landing) {
      StartLanding();
    } else {
      StartTakeOff();
    }
  }
  return true;
}

void AirUnit::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  if (actionId == kActionLand || actionId == kActionTakeOff) {
    const bool landing = actionId == kActionLand;
    if (OrderManoeuvre(landing)) GetEntityServices().PlayUnitVoice(landing ? 7 : 8, this);
  }
  // The panel docks for every action; the base carries out the others.
  UnitBase::ExecuteAction(actionId);
  UsePlayerMoveBuffers();
}

void AirUnit::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionMove);
  AddCommandAction(kActionAttack);
  AddSpecialAction(kActionLand);
  AddSpecialAction(kActionTakeOff);
}

// ---------------------------------------------------------------- models and emitters

void AirUnit::BindModelNodes() {
  jet_nodes.clear();
  land_nodes.clear();
  if (const ConstAnim* model = state->model) {
    jet_nodes = ModelNodesWithPrefix(model, "_jet");
    land_nodes = ModelNodesWithPrefix(model, "_land");
  }
  UnitBase::BindModelNodes();
}

int AirUnit::InitModels() {
  if (unitTemplate != nullptr) unitTemplate->flags |= kTemplateRadarVisible;
  // The node lists first, so that the jets of the model just made start.
  AirUnit::BindModelNodes();
  ShowJets(true);
  // Each aircraft bobs with its own phase for its whole life.
  hover_phase = static_cast<int32_t>(Id() % 32u);
  return UnitBase::InitModels();
}

void AirUnit::ShowJets(bool on) { ShowNodes(jet_nodes, on); }

void AirUnit::ShowLandingGear(bool on) { ShowNodes(land_nodes, on); }

void AirUnit::ShowNodes(const std::vector<int32_t>& nodes, bool on) {
  if (on) {
    if (state->model != nullptr) {
      for (int32_t node : nodes) SetNodeEmitter(node, true, -1.0f);
    }
    SetAllEmitterParameter(PerceivedByLocalTeam(this));
  } else if (!state->nodeEmitters.empty()) {
    for (int32_t node : nodes) SetNodeEmitter(node, false, -1.0f);
  }
}

// ---------------------------------------------------------------- position

void AirUnit::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) {
  const int32_t stored = height + GetFlightHeight();
  UnitBase::SetPosition(x, z, stored, false, regrid);
  if (setFloatPosition) {
    const float fx = static_cast<float>(state->position[0]);
    const float fz = static_cast<float>(state->position[2]);
    const float point[3] = {fx, SurfaceAt(fx, fz) + static_cast<float>(GetFlightHeight()), fz};
    SetFloatPosition(point);
  }
}

void AirUnit::GetPosition(int32_t& x, int32_t& z, int32_t& height) {
  x = state->position[0];
  z = state->position[2];
  height = state->position[1] - GetFlightHeight();
}

int32_t AirUnit::GetBaseArmour() {
  const int32_t armour = UnitBase::GetBaseArmour();
  return air_status == kAirAirborne ? armour : armour >> 1;
}

// ---------------------------------------------------------------- save

void AirUnit::Save(std::string* file) {
  if (file == nullptr) return;
  UnitBase::Save(file);
  AppendFormat(*file, "\t%s 0x%02x;\n", ObjectKeyword(kw::kAirStatus), static_cast<unsigned>(air_status));
  AppendFormat(*file, "\t%s %f %f 0x%02x;\n", ObjectKeyword(kw::kLandingState), static_cast<double>(target_altitude),
               static_cast<double>(landing_start_time), static_cast<unsigned>(landing_state));
}

void AirUnit::LoadKey(const DefCommand& command) {
  switch (command.KeywordIndex()) {
    case kw::kAirStatus: {
      // Anything but airborne stands on the ground.
      const uint8_t status = static_cast<uint8_t>(command.Param(0).AsInt() & 0xFF);
      air_status = status == kAirAirborne ? kAirAirborne : kAirLanded;
      break;
    }
    case kw::kLandingState: {
      const float target = command.Param(0).AsFloat();
      const float start = command.Param(1).AsFloat();
      const int32_t manoeuvre = command.Param(2).AsInt();
      if (!std::isfinite(target) || !std::isfinite(start)) {
        LogGeneral("AirUnit::LoadKey: landing_state is not a number\n");
        break;
      }
      target_altitude = target;
      landing_start_time = start;
      if (manoeuvre < kLandingNone || manoeuvre > kLandingClimbing) {
        LogGeneral("AirUnit::LoadKey: landing_state %d is no manoeuvre\n", manoeuvre);
        landing_state = kLandingNone;
      } else {
        landing_state = manoeuvre;
      }
      DeriveStartHeight();
      // A manoeuvre under way keeps the unit locked until it ends.
      if (landing_state != kLandingNone) state->flags |= kStateBusy;
      break;
    }
    default:
      UnitBase::LoadKey(command);
      break;
  }
}

}  // namespace kvz
