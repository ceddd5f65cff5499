// The stationary unit base. See stationary_unit.h.
#include "units/stationary_unit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "economy/economy_install.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"
#include "units/move_grid.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Ray style of the net beam and its parameters.
constexpr int32_t kNetBeamKind = 9;
constexpr float kNetBeamParams[3] = {64.0f, 1.0f, 0.5f};

// Null for a missing template or one without state animations; callers must check.
ConstAnim* DefaultModelOf(const UnitTemplate* t) {
  return t != nullptr && !t->stateAnimations.empty() ? t->stateAnimations.front() : nullptr;
}

}  // namespace

// The cosine belongs to the angle, cos(pi) = -1, so both must change together. No direction has a
// smaller cosine.
StationaryUnit::StationaryUnit() {
  state->viewAngle = std::numbers::pi_v<float>;
  state->viewCosine = -1.0f;
}

// The ray is held by the world grid and reached through the handle, so it has to be removed before
// the handle is lost.
StationaryUnit::~StationaryUnit() { RemoveBeam(); }

bool StationaryUnit::SeenByLocalTeam() const { return PerceivedByLocalTeam(this); }

// Overwrites the handle without removing an old ray, so callers make sure that none is held. If
// the grid, the target or either model is missing, the handle stays empty and a later update can
// try again.
void StationaryUnit::CreateBeam() {
  Grid* grid = RunningWorldGrid();
  Entity* target = GetEntityTable().FindEntity(work_target);
  if (grid == nullptr || target == nullptr || state->model == nullptr || target->state->model == nullptr) return;
  RayEnd from;
  from.kind = kRayEndEntity;
  from.entity = Id();
  from.node = state->model->find_node("_target");
  RayEnd to;
  to.kind = kRayEndEntity;
  to.entity = work_target;
  to.node = kRayTargetNode;
  // Colour 0 with an entity start: the owner's beam colour; lifetime -1: no expiry.
  beam = grid->add_ray(&from, &to, kNetBeamKind, 0, -1.0f, kNetBeamParams[0], kNetBeamParams[1],
                       kNetBeamParams[2]);
}

// The handle is cleared even when no world grid runs any more, which makes repeated calls
// harmless.
void StationaryUnit::RemoveBeam() {
  if (!beam) return;
  if (Grid* grid = RunningWorldGrid()) grid->remove_ray(beam);
  beam = RayHandle{};
}

// The old beam goes first because it points at the old target. A unit aboard a transport gets no
// target. The target is kept even when the local team cannot see the unit, so that Update can draw
// the beam once it can.
void StationaryUnit::ResetWorkTarget() {
  RemoveBeam();
  work_target = kNoEntity;
  if (state->transpId == kNoEntity) {
    Entity* building = ProgramEconomy().EnergyNetNearestBuilding(Owner(), state->position[0], state->position[2],
                                                          Ant_RangeFromERP);
    if (building != nullptr) {
      work_target = building->Id();
      if (SeenByLocalTeam()) CreateBeam();
    }
  }
  // A negative time makes the next update of the build phase set a new one.
  reaim_time = -1.0f;
}

void StationaryUnit::BuildActionList() {
  ClearActionLists();
  AddCommandAction(kActionEmptyCell);
  AddCommandAction(kActionAttack);
}

int StationaryUnit::InitModels() {
  beam = RayHandle{};
  ResetWorkTarget();
  // Stays null without a default model, since the build animation would then have no model to
  // return to.
  build_model = nullptr;
  if (DefaultModelOf(unitTemplate) != nullptr) {
    // The build model lies beside the default model and shares its textures.
    const std::string file = unitTemplate->folder + "\\build";
    build_model = ConstAnim::get_mission(file.c_str(), nullptr);
  }
  return UnitBase::InitModels();
}

void StationaryUnit::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) {
  UnitBase::SetPosition(x, z, height, setFloatPosition, regrid);
  // Has to follow the base call: the nearest building is searched from the stored position.
  ResetWorkTarget();
}

// The nodes turn only when UpdateAttack answers 0, which means the pose was filled. The update is
// called by its qualified name, so a derived Update can call this method without recursing into
// itself.
int StationaryUnit::UpdateGunNodes(float gameTime, int32_t turretNode, int32_t pitchNode, int32_t spinNode) {
  MotionSample pose;
  if (IsAttacking() && UpdateAttack(gameTime, pose) == 0) {
    TurnNode(*this, turretNode, 2, -pose.turret_yaw);
    TurnNode(*this, pitchNode, 1, pose.pitch);
    TurnNode(*this, spinNode, 0, BarrelSpinAngle(static_cast<int32_t>(pose.phase), pose.fraction));
  }
  return StationaryUnit::Update(gameTime);
}

int StationaryUnit::Update(float gameTime) {
  DestructionProgress progress;
  UpdateDestruction(gameTime, &progress);
  EntityServices& services = GetEntityServices();

  // Taken before a build request is handled, so the beam work starts one update after the model is
  // switched.
  const bool building = build_model != nullptr && state->model == build_model;
  if (building) {
    // A time set at 100 becomes 110. The first update past 110 searches again, which makes the
    // time negative, and the update after that sets the next one.
    if (reaim_time < 0.0f) {
      reaim_time = gameTime + kReaimInterval;
    } else if (reaim_time < gameTime) {
      ResetWorkTarget();
    }
    // The building may have gone since the last search, so its id is looked up again each time.
    if (work_target != kNoEntity && GetEntityTable().FindEntity(work_target) != nullptr && SeenByLocalTeam()) {
      if (!beam) CreateBeam();
    } else {
      RemoveBeam();
    }
  }

  if (build_request != 0) {
    if (build_model != nullptr) {
      services.SetModel(this, build_model);
      services.SetAnimationFrame(this, 0);
      state->animationFrame = 0;
      build_start_time = gameTime;
    }
    // Runs even without a build model, so the Klaywor disappears whether or not an animation
    // plays. Clearing the request below keeps this to one time.
    DestroyKlayworAt(state->position[0], state->position[2]);
    build_request = 0;
  }

  if (build_model != nullptr && state->model == build_model) {
    const int frame = AnimationFrameAt(gameTime, build_start_time, build_model->frame_count());
    // Frame numbers wrap at the frame count, so a number below the last one means that the
    // animation has ended. With 50 frames at 25 per second, 1.97 s gives frame 49 and 2.0 s gives
    // frame 0.
    if (frame < state->animationFrame) {
      // The animation has wrapped: the default model comes back for good.
      if (ConstAnim* model = DefaultModelOf(unitTemplate)) {
        services.SetModel(this, model);
      }
      services.SetAnimationFrame(this, 0);
      state->animationFrame = 0;
    } else {
      services.SetAnimationFrame(this, frame);
      state->animationFrame = frame;
    }
  }

  RefillEnergy();
  return 0;
}

// Starts only below half, then fills to the maximum. With a maximum of 100, an energy of 50 gets
// nothing, while 49 asks for 51. A stock of 20.7 then gives 20 and keeps 0.7, so both sides change
// by the same whole amount; a negative stock gives 0.
void StationaryUnit::RefillEnergy() {
  EntityState& s = *state;
  if (s.energy >= s.maxEnergy / 2) return;
  if (!ProgramEconomy().EnergyNetIsNear(Owner(), s.position[0], s.position[2], StaticUnit_RangeFromERP)) return;
  PlayerRecord* owner = GetGameState().Player(Owner());
  if (owner == nullptr) return;
  float& stock = owner->stocks[kResourceEnergy];
  float amount = static_cast<float>(s.maxEnergy - s.energy);
  // A smaller stock gives only its whole units.
  if (amount > stock) amount = std::trunc(std::max(stock, 0.0f));
  s.energy += static_cast<int32_t>(amount);
  stock -= amount;
}

}  // namespace kvz
