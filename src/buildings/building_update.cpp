// The building's per-frame step: damage smoke, the destruction effects, the construction states
// from the placed site to the working building and back through dismantling, the builder-drone
// chain, drawing by state.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/log_manager.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "economy/economy_install.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/scripting_services.h"
#include "net/game_server_services.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/cr_context.h"
#include "render/math.h"
#include "render/renderer.h"
#include "render/transparent_meshes.h"
#include "ui/ui_services.h"
#include "units/classes/unit_creator.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz {
namespace {

constexpr float kRayInterval = 0.3f;
// Each of the four rays in a RayBurst picks one of these at random, so a colour may repeat within
// a burst.
constexpr uint32_t kConstructionRayColours[4] = {0x800080FFu, 0x8000FFFFu, 0x80FFFFFFu, 0x8020FFFFu};
constexpr uint32_t kLevellingRayColour = 0x4000FFFFu;
constexpr int32_t kRayStyle = 7;
constexpr int kMaxEntitiesPerCell = 16;
// AddWorkingCreator and ReleaseCreator space the drones of one building this far apart: 0, 5, 10
// and so on along the chain.
constexpr float kOffsetStep = 5.0f;
// The items net's kind of a building's items.
constexpr int32_t kItemKindBuilding = 2;

// The result runs from 0 to 1 as long as platform::Rand stays within 0 to 32767; both ends can
// occur.
float Rand01() { return static_cast<float>(platform::Rand()) / 32767.0f; }

// Gives null both when the id finds no entity and when the entity is of another class. The walks
// along the drone chain rely on this to stop at a drone that is gone.
UnitCreator* Drone(EntityID id) { return dynamic_cast<UnitCreator*>(GetEntityTable().FindEntity(id)); }

void RefreshSelection() { GetGameState().frameFlags |= kFrameFlagRefreshSelection; }

int FakeTimes() { return Ui().FakeTimesFactor(); }

// A ray from a drone to a ground point.
void AddRay(EntityID from, float x, float z, uint32_t colour, float lifetime) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  RayEnd start;
  start.kind = kRayEndEntity;
  start.entity = from;
  RayEnd end;
  end.kind = kRayEndPoint;
  end.point[0] = x;
  end.point[1] = grid->get_ground_height(x, z);
  end.point[2] = z;
  grid->add_ray(&start, &end, kRayStyle, colour, lifetime, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------- the per-frame step

void BuildingBase::UpdateSmoke() {
  const float maxHealth = static_cast<float>(state->maxHealth);
  // Without a maximum the building counts as fully damaged.
  const float damage = maxHealth > 0.0f ? 1.0f - static_cast<float>(state->health) / maxHealth : 1.0f;
  // The factor 4.99 keeps full damage at four emitters, since floor(4.99) is 4, and lights the
  // first one at about a fifth of the health lost. Half damage gives floor(2.495), so two emitters
  // smoke.
  const int wanted = std::clamp(static_cast<int>(std::floor(damage * 4.99f)), 0, 4);
  int running = static_cast<int>(std::count(std::begin(smokeOn), std::end(smokeOn), true));
  const float now = GetEntityServices().GetGameTime();
  // Emitters are switched one at a time at random until the count fits, in either direction, so
  // repair puts smoke out again. A pick already in the wanted state is drawn again. The loop ends
  // because, while the counts differ, at least one emitter is still in the other state.
  while (running != wanted) {
    const int i = platform::Rand() % 4;
    const bool on = running < wanted;
    if (smokeOn[i] == on) continue;
    SetNodeEmitter(buildingSmokeNodes[i], on, now);
    smokeOn[i] = on;
    running += on ? 1 : -1;
  }
}

void BuildingBase::UpdateDestructionEffects(float now) {
  DestructionProgress dp;
  if (UpdateDestruction(now, &dp) != 0) return;
  const float f = dp.progress;
  const UnitProjection* shape = unitTemplate ? unitTemplate->footprint.get() : nullptr;
  const int32_t d = shape ? shape->get_size() : 0;
  // A negative threshold marks the first frame of the destruction. The height is taken then and
  // kept, because SetFloatPosition below lowers the building, and reading the height anew each
  // frame would add up the sinking.
  if (debrisThreshold < 0.0f) destructionHeight = state->floatPosition[1];
  if (f > debrisThreshold) {
    // The next piece of debris waits for a further 0.015 to 0.03 of progress. With f at 0.1 and a
    // draw of 0.5 the threshold becomes 0.1 + 0.015 * 1.5 = 0.1225.
    debrisThreshold = f + 0.015f * (Rand01() + 1.0f);
    // A template without a footprint shape has no place for debris.
    for (int i = 0; d > 0 && i < 32; ++i) {
      const int32_t px = platform::Rand() % d;
      const int32_t pz = platform::Rand() % d;
      // The shape is tested with the opposite turn to the building's, modulo 8: facing 3 gives 5.
      // Points outside the shape are drawn again, and after 32 misses this round brings no debris.
      if (shape->test((-state->facing) & 7, px, pz) == 0) continue;
      char name[] = "Explo_build_01";
      // Two back from the array's size is the last character before the terminating zero, so the
      // name ends in 1, 2 or 3.
      name[sizeof name - 2] = static_cast<char>('1' + platform::Rand() % 3);
      if (Entity* debris = CreateUnit(name, kNeutralPlayer)) {
        debris->SetPosition(state->position[0] + px - d / 2, state->position[2] + pz - d / 2,
                            static_cast<int32_t>(destructionHeight), true, false);
        debris->SetFacing(platform::Rand() % 8, true);
        InitUnit(debris);
      }
      break;
    }
  }
  const float g = std::sqrt(static_cast<float>(d) / 128.0f);
  // The shaking is strongest halfway and falls back to 0.1 at both ends. For a shape size of 128,
  // g is 1 and b is 2 * 0.5 * 0.5 + 0.1 = 0.6 at f = 0.5.
  const float b = 2.0f * g * f * (1.0f - f) + 0.1f;
  const Vector3 up(0.0f, 1.0f, 0.0f);
  const Vector3 side(1.0f, 0.0f, 0.0f);
  Quaternion q1, q2, q3, q4;
  // The turn of 11 * f here is taken back by q4, so the building keeps its facing while the axis
  // it tilts around wanders. Without the last quaternion the whole building would spin as it
  // sinks.
  q1.FromAxisAngle(up, 11.0f * f + static_cast<float>(state->facing) * (std::numbers::pi_v<float> / 4.0f));
  q2.FromAxisAngle(side, (0.15f * std::sin(14.0f * f) + 0.05f * (std::cos(72.0f * f) + std::sin(57.0f * f))) * b);
  q3.FromAxisAngle(side, 0.05f * (std::cos(63.0f * f) + std::sin(48.0f * f)) * b);
  q4.FromAxisAngle(up, -11.0f * f);
  const Quaternion q = q1 * q2 * q3 * q4;
  const float rotation[4] = {q.x, q.y, q.z, q.w};
  SetRotation(rotation);
  const float shapeHeight = shape ? static_cast<float>(shape->height) : 0.0f;
  const float point[3] = {state->floatPosition[0], destructionHeight - shapeHeight * dp.squared,
                          state->floatPosition[2]};
  SetFloatPosition(point);
}

int BuildingBase::Update(float gameTime) {
  const float now = gameTime;
  // Done before the switch, so that the state left by the new placement is the one stepped in this
  // frame.
  if (replaceAsSite_) PlaceAgain();
  UpdateSmoke();
  // The flag stays set until SendOutFirstCargo succeeds, so a failed attempt is repeated in the
  // next frame.
  if (cargoSendOutPending && SendOutFirstCargo()) cargoSendOutPending = false;
  UpdateDestructionEffects(now);
  switch (work.buildingState) {
    case kBuildingPlaced: StepPlaced(now); break;
    case kBuildingStartDelay:
      if (now - stateTime > kSiteStartDelay) {
        work.buildingState = kBuildingLevelling;
        levelCursor[0] = levelCursor[1] = 0;
        levelStepsDone = 0;
        stateTime = stepTime = now;
        progress = 0.0f;
      }
      break;
    case kBuildingLevelling: StepLevelling(now); break;
    case kBuildingConstructing: StepConstructing(now); break;
    // The building goes on working until the first drone starts on it. Dismantle leaves progress
    // alone for this path, so it is reset here along with the clocks; otherwise the first
    // dismantling step would count the waiting time as work. StepWorking still runs in the frame
    // of the change.
    case kBuildingDismantleWait:
      if (workingCreators > 0) {
        CloseOwnPanel();
        work.buildingState = kBuildingDismantling;
        SetSelectable(false);
        progress = 0.0f;
        reportedProgress = 0.0f;
        stateTime = stepTime = rayTime = now;
        if (ControlledHere()) BuildingEntityCommand(Id(), 2, 0);
      }
      StepWorking(now);
      break;
    case kBuildingFinished: StepWorking(now); break;
    case kBuildingDismantling: StepDismantling(now); break;
    default: break;
  }
  return 0;
}

void BuildingBase::PlaceAgain() {
  LogGeneral("BuildingBase: %s (%08x) is laid out again as a new site\n", TemplateName(), Id());
  OnPlaced(0);
  replaceAsSite_ = false;
  BHQEconomyMode* hq = OwnerHQ();
  // A drone is asked for when no request for this site is open, so laying it out again does not
  // pile up requests. Pre-built sites need none, since their construction advances without drones.
  if (hq != nullptr && !IsPreBuilt() && hq->GetRequestedCreators(Id()) <= 0) hq->AskForCreator(Id(), 1);
}

void BuildingBase::StepPlaced(float now) {
  (void)now;
  EntityServices& services = GetEntityServices();
  ConstAnim* model = unitTemplate && !unitTemplate->stateAnimations.empty() ? unitTemplate->stateAnimations.front()
                                                                            : nullptr;
  // A placed site carries the finished model at frame 0, which Draw shows translucent. Model and
  // height are set again each frame, so the site follows a change of the ground below it until a
  // drone starts work.
  services.SetModel(this, model);
  services.SetAnimationFrame(this, 0);
  const int32_t x = state->position[0];
  const int32_t z = state->position[2];
  SetPosition(x, z, static_cast<int32_t>(services.GetSurfaceHeight(static_cast<float>(x), static_cast<float>(z))),
              true, false);
  // The first working drone starts the delay. The objects in the way are cleared once, at this
  // change of state, and levelling begins after kSiteStartDelay.
  if (workingCreators <= 0) return;
  work.buildingState = kBuildingStartDelay;
  stateTime = now;
  DestroyLevelledObjects();
}

void BuildingBase::DestroyLevelledObjects() {
  for (int32_t i = 0; i < footprintCells[2]; ++i) {
    for (int32_t j = 0; j < footprintCells[3]; ++j) {
      // The sum is made in 64 bits and checked for a negative result before the cast; a cell at -1
      // would otherwise become a huge unsigned index.
      const int64_t cx = static_cast<int64_t>(footprintCells[0]) + i;
      const int64_t cy = static_cast<int64_t>(footprintCells[1]) + j;
      if (cx < 0 || cy < 0) continue;
      DestroyLevelledObjectsAt(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), this);
    }
  }
}

void DestroyLevelledObjectsAt(uint32_t cx, uint32_t cy, const Entity* except) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  Entity* found[kMaxEntitiesPerCell] = {};
  const int n = grid->get_entities_at_cell(cx, cy, found, kMaxEntitiesPerCell);
  for (int k = 0; k < n; ++k) {
    Entity* e = found[k];
    // Objects whose template lacks the levelling flag stay. The building itself is passed as the
    // exception, as it stands on the same cells. An entity already being destroyed is passed over,
    // so it gets no second effect.
    if (e == nullptr || e == except || e->unitTemplate == nullptr ||
        (e->unitTemplate->flags & kTemplateLevelingDestroy) == 0 || e->IsBeingDestroyed()) {
      continue;
    }
    e->Destroy(-1.0f);
    const std::string& effectName = e->unitTemplate->destructionEffect;
    if (Entity* effect = CreateUnit(effectName.empty() ? "Obj_destruction" : effectName.c_str(), kNeutralPlayer)) {
      // SetPosition takes x, z and then the height, while the position array holds x, height, z;
      // hence the order 0, 2, 1.
      effect->SetPosition(e->state->position[0], e->state->position[2], e->state->position[1], true, false);
      effect->SetFacing(platform::Rand() % 8, true);
      InitUnit(effect);
    }
  }
}

void BuildingBase::StepLevelling(float now) {
  const int fake = FakeTimes();
  // Below 10 the factor leaves the speed at 1. From 10 on it is divided by five in whole numbers,
  // so 10 and 14 both give 2 and 15 gives 3.
  const float speed = fake > 9 ? static_cast<float>(fake / 5) : 1.0f;
  const float rate = static_cast<float>(workingCreators) * speed * kLevellingStepsPerSecond;
  const bool on = state->workState != 0;
  // Elapsed time becomes a number of steps, of which the whole part is done now. At a rate of 10
  // steps a second, 0.25 s gives u = 2.5 and k = 2; the half step left is 0.05 s, so stepTime is
  // set to now - 0.05.
  const float u = on && rate > 0.0f ? (now - stepTime) * rate : 0.0f;
  const auto k = static_cast<int64_t>(u);
  // The part of a step not yet done is carried into the next frame as time; while no drone
  // works (or the switch is off) nothing is carried.
  stepTime = rate > 0.0f && on ? now - (u - static_cast<float>(k)) / rate : now;
  Grid* grid = RunningWorldGrid();
  auto heightAt = [grid, this]() -> uint8_t* {
    const int64_t gx = static_cast<int64_t>(levelRect[0]) + levelCursor[0];
    const int64_t gy = static_cast<int64_t>(levelRect[1]) + levelCursor[1];
    if (grid == nullptr || gx < 0 || gy < 0) return nullptr;
    return grid->get_height_ref(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
  };
  Entity* firstDrone = GetEntityTable().FindEntity(firstWorkingCreator);
  // Each step moves one grid point by one unit of height towards meanHeight, and the cursor stays
  // on that point until it fits. A point at 12 with a mean of 10 takes two steps. roughness is the
  // number of steps at which levelling ends, so a site with a roughness of 0 goes on to
  // construction at once, even without drones.
  for (int64_t step = 0; step < k && levelStepsDone < roughness; ++step) {
    uint8_t* h = nullptr;
    while (levelStepsDone < roughness) {
      h = heightAt();
      if (h != nullptr && *h != meanHeight) break;
      h = nullptr;
      // The cursor runs along z first, then moves to the next x. Past the last column nothing is
      // left to level, so the step count is set to its end value; that closes both loops even if
      // fewer steps were made than roughness says.
      if (++levelCursor[1] >= static_cast<uint32_t>(levelRect[3])) {
        levelCursor[1] = 0;
        if (++levelCursor[0] >= static_cast<uint32_t>(levelRect[2])) levelStepsDone = roughness;
      }
    }
    if (h == nullptr) break;
    *h = static_cast<uint8_t>(*h < meanHeight ? *h + 1 : *h - 1);
    ++levelStepsDone;
    if (firstDrone != nullptr) {
      float wx = 0.0f;
      float wz = 0.0f;
      Grid::grid_to_world(static_cast<uint32_t>(levelRect[0] + static_cast<int32_t>(levelCursor[0])),
                          static_cast<uint32_t>(levelRect[1] + static_cast<int32_t>(levelCursor[1])), wx, wz);
      AddRay(firstWorkingCreator, wx, wz, kLevellingRayColour, 0.2f);
    }
  }
  if (grid != nullptr && k > 0) {
    grid->refresh_area(static_cast<float>(state->position[0]), static_cast<float>(state->position[2]), 64.0f);
  }
  if (levelStepsDone < roughness) return;
  work.buildingState = kBuildingConstructing;
  // All three clocks start afresh, so that the time spent levelling is not counted as construction
  // in the next frame.
  stateTime = stepTime = rayTime = now;
  progress = 0.0f;
  SetPosition(state->position[0], state->position[2], static_cast<int32_t>(meanHeight), true, false);
  if (buildModel != nullptr) {
    GetEntityServices().SetModel(this, buildModel);
    GetEntityServices().SetAnimationFrame(this, 0);
  }
  if (!IsPreBuilt()) BuildConstructionPanels();
}

// Advances the construction and returns true in the frame that finishes it. A pre-built site runs
// on plain time and costs nothing. Otherwise progress depends on the drones, the work switch and
// the owner's stocks. Where the building is controlled elsewhere, progress follows
// reportedProgress instead and no stocks are touched here.
bool BuildingBase::StepConstructing(float now) {
  ClearWarnings();
  const float dt0 = now - stepTime;
  float dt = dt0;
  if (!IsPreBuilt()) {
    // Drones add up: three of them in a frame of 0.1 s do 0.3 s of building. Switched off, the
    // site stands still, and as stepTime moves on regardless, the pause is not made up later.
    dt = state->workState == 0 ? 0.0f : dt * static_cast<float>(workingCreators);
  } else if ((buildingFlags & kBuildingKlayworRemoved) == 0) {
    buildingFlags |= kBuildingKlayworRemoved;
    DestroyKlayworAt(state->position[0], state->position[2]);
  }
  stepTime = now;
  const auto t = static_cast<float>(constructionTime);
  // The last step is cut to what is left, so the cost shares cannot add up to more than the full
  // price and progress does not pass the construction time.
  if (dt + progress > t) dt = t - progress;
  if (IsPreBuilt()) {
    progress += dt;
    if (std::fabs(progress - t) < 0.01f) {
      Complete();
      return true;
    }
  } else {
    // The share of the whole price due in this frame. With 60 s of construction and dt = 0.3, g is
    // 0.005, so a steel cost of 120 asks for 0.6.
    const float g = t > 0.0f ? dt / t : 0.0f;
    const TimeCost& cost = unitTemplate->buildCost;
    float needs[4] = {static_cast<float>(cost.water) * g, static_cast<float>(cost.energy) * g,
                      static_cast<float>(cost.steel) * g, static_cast<float>(cost.highSteel) * g};
    static constexpr int kKinds[4] = {kResourceWater, kResourceEnergy, kResourceSteel, kResourceHighSteel};
    static constexpr int kWarnings[4] = {kWarningWater, kWarningEnergy, kWarningSteel, kWarningHighSteel};
    PlayerRecord* owner = GetGameState().Player(state->owner);
    float r = 1.0f;
    for (int i = 0; i < 4; ++i) {
      const float ratio = SafeRatio(owner ? owner->stocks[kKinds[i]] : 0.0f, needs[i]);
      // The scarcest resource sets the pace for all four. If 0.6 steel is needed and 0.3 is in
      // stock, r is 0.5: half of each need is paid and progress grows by half of dt, so price and
      // progress stay in step. The warning is level 1 above a ratio of 0.1 and level 2 at or below
      // it.
      r = std::min(r, ratio);
      if (needs[i] > 0.0f && ratio < 1.0f) warnings[kWarnings[i]] = ratio > 0.1f ? 1 : 2;
    }
    for (float& need : needs) need *= r;
    if (r > 0.0f || !ControlledHere()) {
      if (ControlledHere()) {
        for (int i = 0; i < 4 && owner != nullptr; ++i) {
          owner->stocks[kKinds[i]] = std::max(0.0f, owner->stocks[kKinds[i]] - needs[i]);
        }
        progress += r * dt;
      } else {
        progress = reportedProgress >= 1.0f ? t : t * reportedProgress;
      }
      if (std::fabs(progress - t) < 0.01f) {
        Complete();
        // Leaving here matters: Complete has just set the finished model, and ShowBuildFrame below
        // would put the construction model back.
        return true;
      }
      RayBurst(now);
    }
  }
  reportCountdown -= dt0;
  if (reportCountdown <= 0.0f && ControlledHere()) {
    reportCountdown = 1.0f;
    // Command 2 carries the progress in thousandths of the construction time, about once a second:
    // 15 s of 60 s is sent as 250. The countdown uses dt0, the real time, so more drones do not
    // mean more messages.
    BuildingEntityCommand(Id(), 2, static_cast<int32_t>(progress * 1000.0f / t));
  }
  ShowBuildFrame(progress);
  return false;
}

void BuildingBase::ShowBuildFrame(float done) {
  if (buildModel == nullptr || constructionTime == 0) return;
  const int64_t frames = buildModel->frame_count();
  if (frames <= 0) return;
  // Frames are spread evenly over the construction time: with 100 frames and 60 s, 15 s done shows
  // 1500 / 60 = frame 25. Full progress would give 100, one past the end, which the clamp brings
  // back to 99. Dismantling passes the time left, so the same frames run backwards.
  int64_t frame = static_cast<int64_t>(static_cast<float>(frames) * done) / static_cast<int64_t>(constructionTime);
  frame = std::clamp<int64_t>(frame, 0, frames - 1);
  GetEntityServices().SetModel(this, buildModel);
  GetEntityServices().SetAnimationFrame(this, static_cast<int>(frame));
}

void BuildingBase::RayBurst(float now) {
  if (now - rayTime < kRayInterval) return;
  rayTime = now;
  // The target lies in the middle half of the levelled rectangle. From x = 100 with a width of 20,
  // it falls between 105 and 114. The lower limit of 1 keeps the modulo from dividing by zero on a
  // very small rectangle.
  const int32_t w = std::max(levelRect[2] / 2, 1);
  const int32_t d = std::max(levelRect[3] / 2, 1);
  const int32_t gx = levelRect[0] + levelRect[2] / 4 + platform::Rand() % w;
  const int32_t gy = levelRect[1] + levelRect[3] / 4 + platform::Rand() % d;
  if (GetEntityTable().FindEntity(firstWorkingCreator) == nullptr || gx < 0 || gy < 0) return;
  float x = 0.0f;
  float z = 0.0f;
  Grid::grid_to_world(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy), x, z);
  for (int i = 0; i < 4; ++i) AddRay(firstWorkingCreator, x, z, kConstructionRayColours[platform::Rand() % 4], 1.0f);
}

void BuildingBase::Complete() {
  // The state is changed first, so that the scripts and the economy called below meet a finished
  // building. The economy is told only for an owner that has an economy headquarters.
  work.buildingState = kBuildingFinished;
  EntityServices& services = GetEntityServices();
  ConstAnim* model = unitTemplate && !unitTemplate->stateAnimations.empty() ? unitTemplate->stateAnimations.front()
                                                                            : nullptr;
  services.SetModel(this, model);
  services.SetAnimationFrame(this, 0);
  if (unitTemplate != nullptr && unitTemplate->creationSamples.count > 0) {
    services.PlayRandomSample(unitTemplate->creationSamples.samples,
                              static_cast<uint32_t>(unitTemplate->creationSamples.count), this);
  }
  if (ControlledHere()) BuildingEntityCommand(Id(), 2, 10000);
  Scripting().OnObjectCreated(this);
  if (FindEconomyHQ(state->owner) != nullptr) {
    ProgramEconomy().OnBuildingCompleted(state->owner, this);
    ProgramEconomy().ItemsNetSetDoneByTemplate(state->owner, unitTemplate, kItemKindBuilding);
  }
}

void BuildingBase::StepWorking(float now) {
  EntityServices& services = GetEntityServices();
  const ConstAnim* model = state->model;
  if (model != nullptr && (state->flags & kStateAnimates) != 0 && model->frame_count() > 0) {
    const int32_t frames = model->frame_count();
    // Animations run at 25 frames a second from the base frame and wrap around. With base frame
    // 10, 2 s gone and 40 frames, (50 + 10) % 40 shows frame 20.
    int32_t frame = static_cast<int32_t>(
        (static_cast<int64_t>((now - animationBaseTime) * 25.0f) + animationBaseFrame) % frames);
    // With this flag the animation runs to its end once instead of looping. A computed frame below
    // the one shown means it has wrapped, so it stops at frame 0; one that already shows frame 0
    // stops too.
    if ((state->flags & kStateAlternateAnimation) != 0) {
      if (state->animationFrame == 0) {
        animationBaseTime = now;
        animationBaseFrame = static_cast<uint32_t>(state->animationFrame);
        state->flags &= ~static_cast<uint32_t>(kStateAnimates);
        frame = 0;
      } else if (state->animationFrame > frame) {
        state->flags &= ~static_cast<uint32_t>(kStateAnimates);
        frame = 0;
      }
    }
    services.SetAnimationFrame(this, frame);
  } else {
    // While the model stands still, the base moves along with the clock and the shown frame. When
    // the animation is switched on again it goes on from that frame, without a jump for the time
    // it stood.
    animationBaseTime = now;
    animationBaseFrame = static_cast<uint32_t>(state->animationFrame);
  }
  const bool light = !GetGameState().isDay && state->workState != 0 && (state->flags & kStateBuildingWorked) == 0;
  SetNodeEmitter(nightLightNode, light, -1.0f);
  if (!targetEmitterStarted) {
    SetNodeEmitter(targetNode, true, -1.0f);
    targetEmitterStarted = true;
  }
  // A building of the map, finished from the start, tells the items net once that its owner
  // has it.
  if ((buildingFlags & kBuildingReported) == 0) {
    ProgramEconomy().ItemsNetSetDoneByTemplate(state->owner, unitTemplate, kItemKindBuilding);
    buildingFlags |= kBuildingReported;
  }
}

// Runs progress from its start up to the construction time and pays back part of the price on the
// way. As in construction, the stocks change only where the building is controlled, and elsewhere
// progress follows the reported value.
void BuildingBase::StepDismantling(float now) {
  const float dt0 = now - stepTime;
  float dt = static_cast<float>(workingCreators) * dt0;
  stepTime = now;
  const auto t = static_cast<float>(std::max<uint32_t>(constructionTime, 1));
  if (dt + progress > t) dt = t - progress;
  const float g = dt / t;
  if (ControlledHere()) {
    const float maxHealth = static_cast<float>(state->maxHealth);
    const float health = maxHealth > 0.0f ? static_cast<float>(state->health) / maxHealth : 0.0f;
    if (PlayerRecord* owner = GetGameState().Player(state->owner); owner != nullptr && unitTemplate != nullptr) {
      const TimeCost& cost = unitTemplate->buildCost;
      // The refund is this frame's share of the price, scaled by the present health and the ratio
      // for the resource. For a cost of 200, g = 0.01, half health and a ratio of 0.5, that is
      // 0.5. Damage taken during dismantling lowers what is still to come, not what has been paid.
      owner->stocks[kResourceEnergy] += static_cast<float>(cost.energy) * g * health * BuildingDestruction_EnergyRatio;
      owner->stocks[kResourceHighSteel] +=
          static_cast<float>(cost.highSteel) * g * health * BuildingDestruction_HighSteelRatio;
      owner->stocks[kResourceSteel] += static_cast<float>(cost.steel) * g * health * BuildingDestruction_SteelRatio;
      owner->stocks[kResourceWater] += static_cast<float>(cost.water) * g * health * BuildingDestruction_WaterRatio;
    }
    progress += dt;
  } else {
    progress = reportedProgress >= 1.0f ? t : t * reportedProgress;
  }
  // The state stays at dismantling, so this is reached again in each frame until the entity is
  // gone. By then dt has been cut to about nothing, so no further refund builds up.
  if (std::fabs(progress - t) < 0.01f) {
    if (ControlledHere()) BuildingDestroyEntity(Id());
    CloseOwnPanel();
    return;
  }
  RayBurst(now);
  reportCountdown -= dt0;
  if (reportCountdown <= 0.0f && ControlledHere()) {
    reportCountdown = BuildingDestruction_SpeedRatio > 0.0f ? 1.0f / BuildingDestruction_SpeedRatio : 1.0f;
    BuildingEntityCommand(Id(), 2, static_cast<int32_t>(progress * 1000.0f / t));
  }
  ShowBuildFrame(t - progress);
}

void BuildingBase::CloseOwnPanel() {
  // Where a panel view exists it alone decides, and the action panel of the UI is not asked.
  // Either way the panel stays open if it shows another building.
  if (BuildingPanelView* panel = GetBuildingPanelView()) {
    if (panel->IsShowing(this)) panel->Close();
    return;
  }
  if (Ui().ActionPanelShows(this)) Ui().CloseActionPanel();
}

// ---------------------------------------------------------------- dismantling and drones

int BuildingBase::Dismantle(int32_t cancel) {
  reportCountdown = 0.0f;
  if (IsNetworkGameRunning() && ControlledHere()) BuildingEntityCommand(Id(), 3, cancel);
  // Cancelling works while the building still waits for its drone: it simply becomes a finished
  // building again, as nothing has been taken down or refunded yet.
  if (cancel == 1 && work.buildingState == kBuildingDismantleWait) {
    work.buildingState = kBuildingFinished;
    return 0;
  }
  demolishConfirmation = true;
  const float now = GetEntityServices().GetGameTime();
  const float ratio = BuildingDestruction_SpeedRatio > 0.0f ? BuildingDestruction_SpeedRatio : 1.0f;
  if (work.buildingState == kBuildingConstructing && !IsPreBuilt()) {
    work.buildingState = kBuildingDismantling;
    stateTime = stepTime = rayTime = now;
    // Progress is turned round so that the part never built counts as already dismantled. With 30
    // s of 60 s built and a ratio of 2, p is 15, the time becomes 30 and progress starts at 15.
    // Half the way is left, so at most half the price enters the refund, and ShowBuildFrame starts
    // from the same half-built frame.
    const float p = progress / ratio;
    // At least a second, or the fractions below would divide by zero.
    const auto shortened = std::max<uint32_t>(static_cast<uint32_t>(static_cast<float>(constructionTime) / ratio), 1);
    constructionTime = shortened;
    progress = static_cast<float>(shortened) - p;
    reportedProgress = 0.0f;
    BuildingEntityCommand(Id(), 2, static_cast<int32_t>(progress * 1000.0f / static_cast<float>(shortened)));
    CloseOwnPanel();
    SetSelectable(false);
  } else if (work.buildingState != kBuildingFinished || IsPreBuilt() || TypeCode() == kTypeTubeCenter) {
    if (ControlledHere()) {
      BuildingDestroyEntity(Id());
      CloseOwnPanel();
    }
  } else {
    stateTime = now;
    const uint32_t time = unitTemplate ? ScaleTimeForMultiplayer(unitTemplate->buildCost) : 1;
    // The time is worked out anew from the template, as constructionTime may hold another value by
    // now. At a ratio of 4, 60 s becomes 15 s. Progress is reset later, in Update, when a drone
    // begins.
    constructionTime = std::max<uint32_t>(static_cast<uint32_t>(static_cast<float>(time) / ratio), 1);
    work.buildingState = kBuildingDismantleWait;
    if (BHQEconomyMode* hq = OwnerHQ()) hq->AskForCreator(Id(), 1);
    RefreshSelection();
  }
  return 0;
}

void BuildingBase::AddMovingCreator(Entity* drone) {
  LogGeneral("---- Add moving creator: %s (%08x)\n", TemplateName(), Id());
  ++movingCreators;
  if (auto* creator = dynamic_cast<UnitCreator*>(drone)) {
    // The drones form a singly linked list through nextInChain, and the newest goes in front. A
    // drone that is not a UnitCreator is counted above but not linked.
    if (creatorChainHead != kNoEntity) creator->nextInChain = creatorChainHead;
    creatorChainHead = creator->Id();
  }
  RefreshSelection();
}

void BuildingBase::AddWorkingCreator(Entity* drone) {
  LogGeneral("---- Add working creator: %s (%08x)\n", TemplateName(), Id());
  // An arriving drone moves from one count to the other, so the total stays the same. If none is
  // on its way, the counts are left alone.
  if (movingCreators > 0) {
    --movingCreators;
    ++workingCreators;
  }
  if (firstWorkingCreator == kNoEntity && drone != nullptr) firstWorkingCreator = drone->Id();
  EntityID id = creatorChainHead;
  float offset = 0.0f;
  // The walk is bounded by the two counts and stops early at a drone that no longer exists. Drones
  // that neither work on this building nor head for it take up no offset: with the second of three
  // elsewhere, the others get 0 and 5.
  for (int32_t i = 0; i < movingCreators + workingCreators; ++i) {
    UnitCreator* creator = Drone(id);
    if (creator == nullptr) break;
    if (creator->GetWorkBuilding() == Id() || creator->GetTarget() == Id()) {
      creator->SetOffset(offset);
      offset += kOffsetStep;
    }
    id = creator->nextInChain;
  }
  RefreshSelection();
}

void BuildingBase::RemoveWorkingCreator() {
  LogGeneral("---- Remove working creator: %s (%08x)\n", TemplateName(), Id());
  // A drone still on its way is counted off before a working one. The head of the chain is dropped
  // whichever count went down, so a caller that needs that drone must look it up before calling,
  // as ReleaseCreator does.
  if (movingCreators > 0) {
    --movingCreators;
  } else if (workingCreators > 0) {
    --workingCreators;
  }
  UnitCreator* head = Drone(creatorChainHead);
  if (movingCreators + workingCreators > 0 && head != nullptr) {
    creatorChainHead = head->nextInChain;
  } else {
    firstWorkingCreator = creatorChainHead = kNoEntity;
  }
  RefreshSelection();
}

int BuildingBase::RequestCreator(int32_t argument) {
  if (IsNetworkGameRunning() && ControlledHere()) BuildingEntityCommand(Id(), 4, argument);
  if (BHQEconomyMode* hq = OwnerHQ(); hq != nullptr && hq->GetRequestedCreators(Id()) != 255) {
    hq->AskForCreator(Id(), 1);
  }
  return 0;
}

int BuildingBase::ReleaseCreator(int32_t argument) {
  if (IsNetworkGameRunning() && ControlledHere()) BuildingEntityCommand(Id(), 5, argument);
  BHQEconomyMode* hq = OwnerHQ();
  if (hq == nullptr) return 0;
  // An open request is withdrawn first, which costs no working drone. Only when there is none is
  // the drone at the head of the chain sent home.
  if (hq->GetRequestedCreators(Id()) > 0) {
    hq->CancelCreatorRequest(Id(), 1);
    return 0;
  }
  if (movingCreators + workingCreators <= 0) return 0;
  UnitCreator* head = Drone(creatorChainHead);
  RemoveWorkingCreator();
  if (head != nullptr) {
    head->SetOffset(0.0f);
    head->GoHome();
  }
  // The rest close up to 0, 5, 10 and so on once no drone is on its way. Otherwise the offsets
  // stay until AddWorkingCreator hands them out again at the next arrival.
  if (movingCreators == 0) {
    EntityID id = creatorChainHead;
    float offset = 0.0f;
    for (int32_t i = 0; i < workingCreators; ++i) {
      UnitCreator* creator = Drone(id);
      if (creator == nullptr) break;
      creator->SetOffset(offset);
      offset += kOffsetStep;
      id = creator->nextInChain;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- ground and drawing

namespace {

// Buildings that stand on no construction ground: the mines, the shipyard, the windmill, the solar
// and tidal power plants, the harbour through the tube centre, and the military relay post.
bool LaysNoGround(int32_t typeCode) {
  switch (typeCode) {
    case kTypeIronOreMine:
    case kTypeAldiniumMine:
    case kTypeShipyard:
    case kTypeWindmill:
    case kTypeSolarPowerPlant:
    case kTypeTidalPowerPlant:
    case kTypeERPMilitary:
      return true;
    default:
      // This range depends on the numeric order of the type codes: a type placed between the
      // harbour and the tube centre loses its construction ground too.
      return typeCode >= kTypeHarbor && typeCode <= kTypeTubeCenter;
  }
}

struct GroundTexture {
  const char* name;
  uint16_t rotation;
};

// The textures a cell of the construction ground may take, in the order of the table's rows:
// the first row that applies and whose texture the tile set has is laid. The border ring (j = -1
// or width, i = -1 or depth) has the corners and sides, the footprint's own edge cells the inner
// edges, everything else the plain panel. j runs along the footprint's width (x), i along its
// depth (z).
int GroundTextures(int32_t j, int32_t i, int32_t width, int32_t depth, GroundTexture out[15]) {
  int n = 0;
  // At most 15 rows are written, which is the size of out, so a new row needs a larger array here
  // and in the caller. Special rows must stand before general ones. For a footprint of 4 by 3, the
  // cell j = -1, i = -1 gets build_corner, two build_side rows and the plain panel, in that order.
  auto row = [&](bool applies, const char* name, uint16_t rotation) {
    if (applies) out[n++] = {name, rotation};
  };
  const bool top = i == -1, bottom = i == depth, first = i == 0, last = i == depth - 1;
  row(j == -1 && bottom, "build_corner", 1);
  row(j == -1 && top, "build_corner", 2);
  row(j == -1, "build_side", 3);
  row(j == width && bottom, "build_corner", 0);
  row(j == width && top, "build_corner", 3);
  row(j == width, "build_side", 3);
  row(top || bottom, "build_side", 0);
  row(j == 0 && last, "build_sld", 1);
  row(j == 0 && first, "build_sru", 1);
  row(j == 0, "build_sl", 3);
  row(j == width - 1 && last, "build_sru", 3);
  row(j == width - 1 && first, "build_sld", 3);
  row(j == width - 1, "build_sl", 3);
  row(first || last, "build_su", 3);
  row(true, "_1panel_0000", 0);
  return n;
}

}  // namespace

void BuildingBase::BuildConstructionPanels() {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr || LaysNoGround(TypeCode())) return;
  const int32_t width = footprintCells[2];
  const int32_t depth = footprintCells[3];
  for (int32_t i = -1; i <= depth; ++i) {
    for (int32_t j = -1; j <= width; ++j) {
      // The loops take in a ring one cell wide around the footprint, so cells beyond the map's
      // edge can come up and are skipped. Clusters and tiles are looked up by grid point, at twice
      // the cell number, but the cell itself by cell number.
      const int64_t cx = static_cast<int64_t>(footprintCells[0]) + j;
      const int64_t cz = static_cast<int64_t>(footprintCells[1]) + i;
      // Cells are 2 grid points wide; the grid has 16384 points a side.
      if (cx < 0 || cz < 0 || cx >= 8192 || cz >= 8192) continue;
      const auto gx = static_cast<uint32_t>(2 * cx);
      const auto gz = static_cast<uint32_t>(2 * cz);
      GridCluster* cluster = grid->get_cluster(gx, gz);
      GridTile* tile = grid->get_tile(gx, gz);
      uint16_t* cell = grid->get_cell(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz));
      if (cluster == nullptr || tile == nullptr || cell == nullptr) continue;
      GroundTexture choices[15];
      const int count = GroundTextures(j, i, width, depth, choices);
      for (int k = 0; k < count; ++k) {
        // A texture missing from the tile set, or one the cluster cannot take, passes the cell on
        // to the next row. If none fits, the cell keeps its old texture.
        if (grid->find_tile_pack_entry(choices[k].name) == nullptr) continue;
        const int index = cluster->add_texture(choices[k].name);
        if (index < 0) continue;
        // The texture index sits in bits 2 to 11 of the cell and the rotation in bits 0 and 1:
        // index 5 with rotation 3 is 5 * 4 + 3 = 23. The old index is read before the cell is
        // overwritten, because it is needed to release that texture; the top three bits are kept.
        const int old = (*cell >> 2) & 0x3FF;
        *cell = static_cast<uint16_t>((*cell & ~0x1FFFu) | (static_cast<uint32_t>(index) << 2) | choices[k].rotation);
        if (old != index) cluster->release_texture(old);
        break;
      }
      // Removes overlays until -1 says none is left, so nothing covers the new ground. A tile is 4
      // by 4 cells, and the low two bits give the place within it: cell 13 is place 1.
      while (tile->remove_overlay(static_cast<int>(cx & 3), static_cast<int>(cz & 3)) != -1) {
      }
      grid->set_cell_detail_texture(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz), "2panel");
    }
  }
  const UnitProjection* shape = unitTemplate ? unitTemplate->footprint.get() : nullptr;
  const float r = shape ? static_cast<float>(std::max(shape->width, shape->depth)) : 0.0f;
  grid->refresh_area(static_cast<float>(state->position[0]), static_cast<float>(state->position[2]), r);
  buildingFlags |= kBuildingGroundLaid;
}

namespace {

// The material every construction overlay shares: grey, blended over the model; the texture is
// each building's "field1".
const MeshMaterial& ConstructionOverlayMaterial() {
  // Built once, on the first call, and kept for the whole run. The overlay records hold its
  // address, so a local material would leave them pointing at nothing.
  static const MeshMaterial material = [] {
    MeshMaterial m;
    m.diffuse = 0xFF808080u;
    m.ambient = 0xFF808080u;
    m.flags = 1;  // both sides
    m.render_state[0] = static_cast<uint8_t>(platform::gfx::kBlendSrcAlpha);
    m.render_state[1] = static_cast<uint8_t>(platform::gfx::kBlendInvSrcAlpha);
    return m;
  }();
  return material;
}

// One overlay record per node with a mesh in this frame, from the root through the children,
// with the node's world matrix (the renderer's current matrix times the node's key).
void AddOverlayNode(const ConstAnim& model, int node, int frame, int texture, const float offsets[2]) {
  if (node < 0 || node >= model.node_count()) return;
  const Matrix4* key = model.node_matrix(node, frame);
  if (key == nullptr) return;
  // From here each path must reach crPopMatrix, so the tests below nest instead of returning. The
  // children are visited before the pop because their keys build on this node's matrix.
  if (crPushMatrix() != 0) return;
  crMultMatrix(*key);
  const ConstMesh* mesh = model.node_mesh(node);
  if (mesh != nullptr && mesh->vertex_count() > 0) {
    const Matrix4& world = crGetMatrix();
    const Vector3 reference(world.m[3][0] + mesh->center().x, world.m[3][1] + mesh->center().y,
                            world.m[3][2] + mesh->center().z);
    const Vector3 eyeOffset = Cr().eye - reference;
    const uint32_t fade = crDistanceFade(Vector3::Length(eyeOffset));
    // A node faded out by distance, or one for which no record is left, is skipped alone; its
    // children are still visited.
    if (fade > 0) {
      if (Billboard* record = AllocBillboard()) {
        const MeshMaterial& material = ConstructionOverlayMaterial();
        record->flags = BillboardFlags(true, kFacesBothSides, fade, 255);
        record->world = world;
        Matrix4::SetIdentity(record->textureMatrix);
        // The last row of the texture matrix shifts the texture, which makes the pattern jump over
        // the model without touching the mesh.
        record->textureMatrix.m[3][0] = offsets[0];
        record->textureMatrix.m[3][1] = offsets[1];
        record->mesh = mesh;
        record->material = &material;
        record->srcBlend = material.src_blend();
        record->dstBlend = material.dst_blend();
        record->colours = nullptr;
        record->eyeOffset = eyeOffset;
        record->distance = Vector3::LengthSq(eyeOffset);
        record->texture = texture;
        record->customDrawer = nullptr;
      }
    }
  }
  const int children = model.child_count(node);
  for (int j = 0; j < children; ++j) AddOverlayNode(model, model.child(node, j), frame, texture, offsets);
  crPopMatrix();
}

}  // namespace

void BuildingBase::DrawConstructionEffect(float now) {
  // The pattern jumps to a new random place about ten times a second. The clock advances by 0.1 s
  // per call and not to now, so after a long pause the pattern changes with every call until it
  // has caught up.
  if (now > overlayTime + 0.1f) {
    overlayTime += 0.1f;
    overlayOffsets[0] = static_cast<float>(platform::Rand()) / 32767.0f;
    overlayOffsets[1] = static_cast<float>(platform::Rand()) / 32767.0f;
  }
  const ConstAnim* model = state->model;
  if (model == nullptr || model->node_count() == 0) return;
  if (overlayTexture < 0) overlayTexture = GetEntityServices().LoadTexture("data\\textures", "field1");
  // The world matrix is set to the building's own place and turn before the walk, since
  // AddOverlayNode multiplies each node's key onto whatever matrix is current.
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crTranslate(Vector3(state->floatPosition[0], state->floatPosition[1], state->floatPosition[2]));
  crRotate(Quaternion(state->rotation[0], state->rotation[1], state->rotation[2], state->rotation[3]));
  AddOverlayNode(*model, model->root_node(), static_cast<int>(state->animationFrame), overlayTexture, overlayOffsets);
}

void BuildingBase::Draw() {
  const float t = GetEntityServices().GetGameTime();
  switch (work.buildingState) {
    case kBuildingPlaced:
      // The value swings between 64 and 128 around 96, about every 1.6 s, so a placed site pulses
      // until a drone starts on it.
      DrawTranslucent(t, 96 - static_cast<int>(-32.0f * std::sin(4.0f * t)));
      break;
    case kBuildingStartDelay:
      break;
    // During levelling the model itself is not drawn, just the overlay over its shape. The start
    // delay before it shows nothing at all.
    case kBuildingLevelling:
      DrawConstructionEffect(t);
      break;
    case kBuildingConstructing:
    case kBuildingDismantling:
      Entity::Draw();
      if (!IsPreBuilt()) DrawConstructionEffect(t);
      break;
    default:
      Entity::Draw();
      break;
  }
}

}  // namespace kvz
