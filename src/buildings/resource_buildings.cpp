// The resource production buildings' work steps: mines, steel works, power plants, the pumping
// station, and the windmill's rotor and head.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/float_pi.h"
#include "buildings/b_aldinium_mine.h"
#include "buildings/b_high_steel_works.h"
#include "buildings/b_iron_ore_mine.h"
#include "buildings/b_power_plant.h"
#include "buildings/b_pumping_station.h"
#include "buildings/b_solar_power_plant.h"
#include "buildings/b_steel_works.h"
#include "buildings/b_tidal_power_plant.h"
#include "buildings/b_windmill.h"
#include "buildings/building_panel.h"
#include "buildings/building_values.h"
#include "buildings/deposit_tile.h"
#include "base/string_append.h"
#include "entities/engine_links.h"
#include "entities/entity_services.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/env_light.h"
#include "render/math.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz {
namespace {

// The upgrade factor of the pumping station and both steel works, by upgrade level.
float UpgradeFactor(int32_t level) {
  // Level 0 and any level outside 1 to 3 falls to the default and leaves the output unscaled.
  switch (level) {
    case 1: return 1.75f;
    case 2: return 2.5f;
    case 3: return 3.25f;
    default: return 1.0f;
  }
}

// Scales what the owner gains from the ore, not what leaves the ground: an upgraded mine draws its
// deposit down at the same rate.
float MineEfficiency(int32_t level) {
  switch (level) {
    case 1: return Mines_Efficiency_Upg1;
    case 2: return Mines_Efficiency_Upg2;
    case 3: return Mines_Efficiency_Upg3;
    default: return Mines_Efficiency_Bas;
  }
}

void SetFlag(Entity* e, uint32_t flag, bool on) {
  if (on) {
    e->state->flags |= flag;
  } else {
    e->state->flags &= ~flag;
  }
}

// Starts or stops the particle emitters of the nodes.
void SwitchEmitters(Entity& e, const int32_t* nodes, int count, bool on, float now) {
  for (int i = 0; i < count; ++i) {
    if (nodes[i] >= 0) e.SetNodeEmitter(nodes[i], on, now);
  }
}

// The nodes of the model by name, -1 where it lacks one (or has no model).
void FindNodes(const ConstAnim* model, const char* const* names, int32_t* nodes, int count) {
  for (int i = 0; i < count; ++i) nodes[i] = model != nullptr ? model->find_node(names[i]) : -1;
}

// The common frame of a production step: the slowdown, whether the building runs, and its
// effective seconds.
struct Step {
  float slowdown = 0.0f;
  bool runs = false;
  float effective = 0.0f;
};

// `usesSupply`: reads the slowdown and needs the tubes; `needsNet`: also the energy net.
Step BeginStep(BuildingBase& b, float now, bool usesSupply, bool needsNet) {
  // `runs` and `effective` are independent: a building may run with slowdown 0, and its effective
  // time is then 0. Without `usesSupply` the slowdown is never read, so those buildings take their
  // seconds from lastWorkTime themselves.
  Step step;
  if (usesSupply) step.slowdown = b.GetProductionSlowdown();
  // Set before the run test, so a building that is switched off or unfinished warns about the
  // missing net too.
  if (needsNet && b.state->energyLink == 0) b.warnings[kWarningEnergy] = 2;
  const BuildingWork& work = *b.GetBuildingWork();
  // A lastWorkTime of 0 means there was no earlier step to measure from. That first step produces
  // nothing and EndStep only stamps the time; otherwise the whole clock value would count as
  // working time.
  step.runs = work.lastWorkTime > 0.0f && b.state->workState != 0 && work.buildingState == kBuildingWorking &&
              (!usesSupply || b.state->tubesLink != 0) && (!needsNet || b.state->energyLink != 0);
  // Slowdown stretches time: 2 seconds since the last step at slowdown 4 count as 0.5 effective
  // seconds. The test also keeps slowdown 0 out of the division.
  if (step.slowdown != 0.0f) step.effective = (now - work.lastWorkTime) / step.slowdown;
  return step;
}

// Every work step ends here, idle ones included, so time spent stopped is not paid out as
// production when the building starts again. A mask of 0 skips the switching by stock levels.
void EndStep(BuildingBase& b, float now, uint32_t mask) {
  b.GetBuildingWork()->lastWorkTime = now;
  if (mask != 0) b.SwitchByStockLevels(mask);
}

PlayerRecord* OwnerRecord(const Entity& e) { return GetGameState().Player(e.state->owner); }

// One mine's booking: from the deposit `d` (changed in place) with the rates of its resource.
struct MineResult {
  float amount = 0.0f;
  bool produced = false;
};
// The empty-place rate applies only when the deposit is exactly 0, and without the upgrade
// efficiency. Otherwise the take is capped by what is left: at 2 per second, 3 effective seconds
// and a deposit of 4, it wants 6, takes 4 and leaves exactly 0, and an efficiency of 1.5 turns
// that into 6. The next step then uses the empty-place rate.
MineResult Mine(float& d, float effective, float perSecond, float emptyPlace, int32_t level) {
  MineResult r;
  r.amount = emptyPlace * effective;
  if (d != 0.0f) {
    const float taken = std::min(perSecond * effective, d);
    d -= taken;
    r.amount = MineEfficiency(level) * taken;
  }
  r.produced = r.amount > 0.0f;
  return r;
}

// Does not clip to the capacity. The mines test for room before they book, so a single step may
// carry the stock past its capacity, and the following steps then find the store full.
void Book(PlayerRecord& owner, ResourceKind kind, Entity& b, int outputWord, float amount) {
  owner.stocks[kind] += amount;
  owner.productionRates[kind] += amount;
  SetBuildingValue(&b, outputWord, amount);
}

}  // namespace

// ---------------------------------------------------------------- mines

void BIronOreMine::Work(float now) {
  const Step step = BeginStep(*this, now, true, true);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAnimates, true);
    SetFlag(this, kStateAlternateAnimation, false);
    DepositTile tile = DepositTile::Under(this);
    float d = tile.Iron();
    // Reached on the step after the one that emptied the tile. Clearing workState makes BeginStep
    // refuse later steps while it stays 0, but this step still goes on and books the empty-place
    // amount.
    if (d <= 0.0f) {
      state->workState = 0;
      SetFlag(this, kStateBuildingWorked, true);
      SetFlag(this, kStateAlternateAnimation, false);
      warnings[kWarningIron] = 2;
    }
    // With slowdown 0 the effective time is 0, so Mine produces nothing and the `produced` test
    // below leaves this flag set.
    if (step.slowdown == 0.0f) SetFlag(this, kStateAlternateAnimation, true);
    if (owner->stocks[kResourceIron] < owner->capacities[kResourceIron]) {
      // Remembered before Mine changes `d`: the step that takes the last ore ends with d = 0, and
      // that 0 must still be written back to the tile.
      const bool hadDeposit = d != 0.0f;
      const MineResult r = Mine(d, step.effective, IronMine_IronPerSecond, IronMine_IronInEmptyPlace,
                                state->upgradeLevel);
      if (hadDeposit) {
        tile.SetIron(d);
        // The fraction is cut off, so 12.9 shows as 12. While the mine works this is where the
        // shown value comes from, because ShowDeposit leaves it alone then.
        shownDeposit = static_cast<int32_t>(d);
        if (r.produced) SetFlag(this, kStateAlternateAnimation, false);
      } else if (IronMine_IronInEmptyPlace == 0.0f) {
        SetFlag(this, kStateAlternateAnimation, true);
      }
      Book(*owner, kResourceIron, *this, kOutputIron, r.amount);
    } else {
      // With a full store nothing is mined: the deposit stays as it is and the received supplies
      // go back.
      GiveBackReceived(true, true);
    }
  } else {
    SetFlag(this, kStateAlternateAnimation, true);
  }
  EndStep(*this, now, kMaskIron);
}

// Follows the iron mine's step with one main difference: an empty deposit only raises the warning
// and does not clear workState, so the mine keeps running at the empty-place rate.
void BAldiniumMine::Work(float now) {
  const Step step = BeginStep(*this, now, true, true);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAnimates, true);
    DepositTile tile = DepositTile::Under(this);
    float d = tile.Aldinium();
    if (d <= 0.0f) warnings[kWarningAldinium] = 2;
    // Slowdown 0 halts this mine by clearing kStateAnimates, where the iron mine sets
    // kStateAlternateAnimation. Update reads both flags to decide on the smoke.
    if (step.slowdown == 0.0f) SetFlag(this, kStateAnimates, false);
    if (owner->stocks[kResourceAldinium] < owner->capacities[kResourceAldinium]) {
      const bool hadDeposit = d != 0.0f;
      const MineResult r = Mine(d, step.effective, AldiniumMine_AldiniumPerSecond,
                                AldiniumMine_AldiniumInEmptyPlace, state->upgradeLevel);
      if (hadDeposit) {
        tile.SetAldinium(d);
        shownDeposit = static_cast<int32_t>(d);
        if (r.produced) SetFlag(this, kStateAlternateAnimation, false);
      } else if (AldiniumMine_AldiniumInEmptyPlace == 0.0f) {
        SetFlag(this, kStateAlternateAnimation, true);
      }
      Book(*owner, kResourceAldinium, *this, kOutputAldinium, r.amount);
    } else {
      GiveBackReceived(true, true);
    }
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  EndStep(*this, now, kMaskAldinium);
}

// ---------------------------------------------------------------- works

namespace {

// A works' conversion of one tick: input used from its stock, product made, and the share of the
// received energy and water it did not need.
struct Conversion {
  float used = 0.0f;
  float giveBack = 0.0f;
  float product = 0.0f;
};
// Only computes; the caller moves the stocks, and only if the product has room. With slowdown 0
// everything stays 0 and the input warning is not touched.
Conversion Convert(BuildingBase& b, const Step& step, float inputStock, float perSecond, float productPerInput,
                   uint8_t& inputWarning) {
  Conversion c;
  if (step.slowdown > 0.0f) {
    c.used = perSecond * step.effective;
    if (c.used > inputStock) {
      inputWarning = 1;
      // The share of the wanted input that was missing is also the share of supplies to return:
      // wanting 4 with 3 in stock uses 3 and gives back 1 - 3/4 = 0.25.
      c.giveBack = 1.0f - inputStock / c.used;
      c.used = inputStock;
    }
    // Comes after the shortage test so that an empty stock ends with warning 2 instead of the 1
    // set above for a partial shortage.
    if (c.used == 0.0f) inputWarning = 2;
  }
  // The upgrade multiplies the product and not the input: at level 2 the same input yields 2.5
  // times as much.
  c.product = productPerInput * c.used * UpgradeFactor(b.state->upgradeLevel);
  return c;
}

}  // namespace

void BSteelWorks::BindModelNodes() {
  static const char* const kNames[4] = {"fire01", "fire02", "smoke", "smoke01"};
  FindNodes(state->model, kNames, fireNodes, 4);
  BuildingBase::BindModelNodes();
}

void BSpecialSteelWorks::BindModelNodes() {
  static const char* const kNames[6] = {"smoke", "smoke01", "smoke02", "smoke03", "smoke04", "smoke05"};
  FindNodes(state->model, kNames, smokeNodes, 6);
  BuildingBase::BindModelNodes();
}

BSteelWorks::BSteelWorks() { state->flags |= kStateNodeEffectsRestart | kStateUnitEffects; }

void BSteelWorks::Work(float now) {
  // Taken before the step changes the flag, so that the comparison at the end switches the fire
  // and smoke emitters only when the works really starts or stops.
  const bool wasOn = (state->flags & kStateAnimates) != 0;
  const Step step = BeginStep(*this, now, true, true);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAnimates, true);
    const Conversion c = Convert(*this, step, owner->stocks[kResourceIron], SteelWorks_IronPerSecond,
                                 SteelWorks_SteelPerIron, warnings[kWarningIron]);
    if (step.slowdown == 0.0f) SetFlag(this, kStateAnimates, false);
    SetBuildingValue(this, kOutputSteel, c.product);
    if (c.product == 0.0f) SetFlag(this, kStateAnimates, false);
    // Input and product move together: with a full steel store no iron is taken and everything
    // received goes back, not just the unneeded share.
    if (owner->stocks[kResourceSteel] < owner->capacities[kResourceSteel]) {
      owner->stocks[kResourceIron] -= c.used;
      owner->stocks[kResourceSteel] += c.product;
      owner->productionRates[kResourceSteel] += c.product;
      GiveBackReceived(true, true, c.giveBack);
    } else {
      GiveBackReceived(true, true);
    }
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  const bool isOn = (state->flags & kStateAnimates) != 0;
  if (isOn != wasOn) SwitchEmitters(*this, fireNodes, 4, isOn, now);
  EndStep(*this, now, kMaskSteel);
}

BSpecialSteelWorks::BSpecialSteelWorks() { state->flags |= kStateNodeEffectsRestart | kStateUnitEffects; }

void BSpecialSteelWorks::Work(float now) {
  // This works marks a stop by setting kStateAlternateAnimation, where the steel works clears
  // kStateAnimates. The sense is therefore reversed, and the emitters at the end are switched with
  // !isStopped.
  const bool wasStopped = (state->flags & kStateAlternateAnimation) != 0;
  const Step step = BeginStep(*this, now, true, true);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAlternateAnimation, false);
    SetFlag(this, kStateAnimates, true);
    const Conversion c = Convert(*this, step, owner->stocks[kResourceSteel], SpecSteelWorks_SteelPerSecond,
                                 SpecSteelWorks_SpecSteelPerSteel, warnings[kWarningSteel]);
    if (step.slowdown == 0.0f) SetFlag(this, kStateAlternateAnimation, true);
    SetBuildingValue(this, kOutputHighSteel, c.product);
    if (c.product == 0.0f) SetFlag(this, kStateAlternateAnimation, true);
    if (owner->stocks[kResourceHighSteel] < owner->capacities[kResourceHighSteel]) {
      owner->stocks[kResourceSteel] -= c.used;
      owner->stocks[kResourceHighSteel] += c.product;
      owner->productionRates[kResourceHighSteel] += c.product;
      GiveBackReceived(true, true, c.giveBack);
    } else {
      GiveBackReceived(true, true);
    }
  } else {
    SetFlag(this, kStateAlternateAnimation, true);
  }
  const bool isStopped = (state->flags & kStateAlternateAnimation) != 0;
  if (isStopped != wasStopped) SwitchEmitters(*this, smokeNodes, 6, !isStopped, now);
  EndStep(*this, now, kMaskHighSteel);
}

// ---------------------------------------------------------------- energy and water

void BPowerPlant::Work(float now) {
  // Needs the tubes but no link to the energy net, so a plant can run before it is joined to one.
  const Step step = BeginStep(*this, now, true, false);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAnimates, true);
    float burnt = 0.0f;
    if (step.slowdown > 0.0f) {
      burnt = PowerPlant_AldiniumPerSecond * step.effective;
      if (burnt > owner->stocks[kResourceAldinium]) {
        warnings[kWarningAldinium] = 1;
        // Burns what is left when the stock cannot cover the step. The energy below is computed
        // from `burnt`, so a short stock lowers the output in proportion; with nothing left the
        // warning rises from 1 to 2.
        burnt = owner->stocks[kResourceAldinium];
      }
      if (burnt == 0.0f) warnings[kWarningAldinium] = 2;
    } else {
      SetFlag(this, kStateAnimates, false);
    }
    const float energy = PowerPlant_EnergyPerAldinium * burnt;
    // The energy is left in the output value and counted in the rate, but not added to the owner's
    // stock here, unlike the mines' Book.
    SetBuildingValue(this, kOutputEnergy, energy);
    owner->productionRates[kResourceEnergy] += energy;
    // The plant burns what it gives, also into a full store: the energy net clips the stock to
    // its capacity, so no energy comes from nothing.
    owner->stocks[kResourceAldinium] -= burnt;
    if (owner->stocks[kResourceEnergy] >= owner->capacities[kResourceEnergy]) GiveBackReceived(false, true);
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  EndStep(*this, now, kMaskEnergy);
}

void BPumpingStation::Work(float now) {
  const Step step = BeginStep(*this, now, true, true);
  PlayerRecord* owner = OwnerRecord(*this);
  if (step.runs && owner != nullptr) {
    SetFlag(this, kStateAnimates, true);
    if (step.slowdown > 0.0f) {
      const float water = PumpingStation_WaterPerSecond * step.effective * UpgradeFactor(state->upgradeLevel);
      // As with the power plant's energy, the water goes into the output value and the rate; this
      // step does not add it to the stock.
      SetBuildingValue(this, kOutputWater, water);
      owner->productionRates[kResourceWater] += water;
    } else {
      SetFlag(this, kStateAnimates, false);
    }
    // A full water store does not stop the pumping or clear the output; it only returns one of the
    // two received supplies.
    if (owner->stocks[kResourceWater] >= owner->capacities[kResourceWater]) GiveBackReceived(true, false);
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  EndStep(*this, now, kMaskWater);
}

void BSolarPowerPlant::Work(float now) {
  const Step step = BeginStep(*this, now, false, false);
  if (step.runs) {
    SetFlag(this, kStateAnimates, true);
    // BeginStep gave no effective time because this plant reads no slowdown. The seconds must be
    // taken here, before EndStep overwrites lastWorkTime.
    const float dt = now - GetBuildingWork()->lastWorkTime;
    const GameStateStruct& game = GetGameState();
    float rate = SolarPowerPlant_EnergyPerSecond_Night;
    if (game.isDay) {
      const WeatherState weather = game.GetWeatherState();
      // Adds 3 percent for each degree away from 15, in either direction: both 5 and 25 degrees
      // give 1.3. The night rate is not scaled.
      const float k = 1.0f + 0.03f * std::fabs(weather.temperature - 15.0f);
      switch (weather.type) {
        case 0: rate = SolarPowerPlant_EnergyPerSecond_SunnyDay; break;
        case 2:
        case 3: rate = SolarPowerPlant_EnergyPerSecond_RainyDay; break;
        default: rate = SolarPowerPlant_EnergyPerSecond_CloudyDay; break;
      }
      rate *= k;
    }
    SetBuildingValue(this, kOutputEnergy, rate * dt);
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  EndStep(*this, now, 0);
}

void BTidalPowerPlant::Work(float now) {
  const Step step = BeginStep(*this, now, false, false);
  if (step.runs) {
    SetFlag(this, kStateAnimates, true);
    // Stays 0 without a running world, and the output is then 0 too.
    float amplitudes = 0.0f;
    if (Grid* grid = RunningWorldGrid()) {
      const WaveParams waves = grid->get_wave_params();
      amplitudes = waves.amplitude[0] + waves.amplitude[1];
    }
    const float dt = now - GetBuildingWork()->lastWorkTime;
    // The tide follows the first moon: the day and night light's tidal power, 0.2 .. 1.0.
    const float tide = GetEnvironmentLight().moonBrightness;
    SetBuildingValue(this, kOutputEnergy, tide * TidalPowerPlant_EnergyPerSecond * dt * amplitudes);
  } else {
    SetFlag(this, kStateAnimates, false);
  }
  EndStep(*this, now, 0);
}

// ---------------------------------------------------------------- windmill

BWindmill::BWindmill() {
  // Constants that give no speed range make no energy rather than a division by zero.
  const float range = Windmill_MaxSpeed - Windmill_MinSpeed;
  // Scaled so that the work step yields nothing at Windmill_MinSpeed and
  // Windmill_MaxEnergyPerSecond at Windmill_MaxSpeed.
  energyPerSpeed = range > 0.0f ? Windmill_MaxEnergyPerSecond / range : 0.0f;
  // Random start values, a speed from pi to pi + 1.99 and a head angle below pi, so windmills do
  // not all look alike. The head angle is reset to 0 by Update while the building is unfinished.
  rotorSpeed = kPi + static_cast<float>(platform::Rand() % 200) / 100.0f;
  headAngle = static_cast<float>(platform::Rand() % 1000) / 1000.0f * kPi;
}

void BWindmill::Work(float now) {
  const Step step = BeginStep(*this, now, false, false);
  if (step.runs) {
    SetFlag(this, kStateAnimates, true);
    const float dt = now - GetBuildingWork()->lastWorkTime;
    // Uses the rotor's actual speed, which Update moves gradually towards the wind's, so the
    // output lags behind a change of weather.
    SetBuildingValue(this, kOutputEnergy, (rotorSpeed - Windmill_MinSpeed) * energyPerSpeed * dt);
  }
  EndStep(*this, now, 0);
}

void BWindmill::BindModelNodes() {
  headNode = -1;
  rotorNode = -1;
  if (state->model == nullptr) return;
  rotorNode = state->model->find_node("Vrtula");
  headNode = state->model->find_node("Hlavica");
}

int BWindmill::InitModels() {
  BuildingBase::InitModels();
  // Binding reads state->model, so it follows the base's InitModels. The qualified name calls this
  // class's version directly, without virtual dispatch.
  BWindmill::BindModelNodes();
  return 0;
}

namespace {

// Turns a node about an axis of the model (then shifts it along y), with a relight.
void TurnNode(Entity& e, int32_t node, const Vector3& axis, float angle, float shiftY = 0.0f) {
  // Does nothing for an unbound node (-1) or an entity without overrides, so callers pass node
  // indices unchecked. The override is replaced as a whole: angles are absolute and do not add up
  // from call to call.
  if (node < 0 || e.state->nodeMatrixOverrides == nullptr) return;
  Quaternion q;
  q.FromAxisAngle(axis, angle);
  Matrix4 rotation;
  q.ToMatrix(rotation);
  rotation.m[3][1] += shiftY;
  e.state->nodeMatrixOverrides->set(node, rotation);
  links::RequestRelight(&e, node, 0);
}

}  // namespace

int BWindmill::Update(float now) {
  GameStateStruct& game = GetGameState();
  const WeatherScheduleEntry* weather = game.GetWeatherFrom();
  const float strength = weather != nullptr ? weather->windStrength : 0.0f;
  const float direction = weather != nullptr ? weather->windDirection : 0.0f;
  static constexpr float kFacingBase[4] = {0.0f, 1.5f * kPi, kPi, 0.5f * kPi};
  // The head angle is relative to the building, so the wind direction is corrected by the
  // building's quarter turn. With direction 0 and facing 2 the base is 1.5 pi and a = -2 pi, which
  // the wrap below brings to 0.
  float a = direction - 0.5f * kPi - kFacingBase[(state->facing / 2) & 3];
  if (a < 0.0f) a += kTwoPi;
  const bool completed = GetBuildingWork()->buildingState == kBuildingWorking;
  if (!completed) headAngle = 0.0f;
  // The first update has no earlier time to measure from and only stamps lastUpdateTime. That
  // stamp is also taken during construction, so the first step after completion covers one update
  // and not the whole building time.
  if (rotorNode >= 0 && lastUpdateTime > 0.0f && completed) {
    const float dt = now - lastUpdateTime;
    // Maps wind strength 0 to 10 onto the speed range: 0 gives Windmill_MinSpeed, 5 the middle, 10
    // Windmill_MaxSpeed. A stopped windmill aims for 0 instead and its rotor runs down.
    float target = strength / 10.0f * (Windmill_MaxSpeed - Windmill_MinSpeed) + Windmill_MinSpeed;
    if (state->workState == 0 || (state->flags & kStateAnimates) == 0) target = 0.0f;
    if (a == headAngle || !(target > 0.0f)) {
      // Aligned or stopped: arms a new pause for the next time the head has to turn.
      waitNeeded = 1;
    } else {
      if (waitNeeded != 0) {
        waitNeeded = 0;
        // Drawn once per turn, 0 to 7.999 seconds. As waitNeeded stays 0 until the head is aligned
        // or the mill stops, a wind change in the middle of a turn causes no second pause.
        headWait = static_cast<float>(platform::Rand() % 8000) / 1000.0f;
      }
      if (headWait > 0.0f) headWait = std::max(0.0f, headWait - dt);
      // The clamp above makes the remaining wait exactly 0, which this comparison relies on.
      // During the pause the rotor keeps its wind speed; only the turn itself slows it towards
      // 0.08.
      if (headWait == 0.0f) {
        target = 0.08f;
        const float d = std::fabs(a - headAngle);
        float towards = a > headAngle ? 1.0f : -1.0f;
        float distance = d;
        // Takes the shorter way round. From 6.0 to 0.2 the difference is 5.8, more than pi, so the
        // direction flips to positive and the distance becomes about 0.48. Exactly half a turn
        // goes the positive way.
        if (d > kPi) {
          towards = -towards;
          distance = kTwoPi - d;
        } else if (d == kPi) {
          towards = 1.0f;
        }
        const float move = Windmill_HeadTurningSpeed * dt;
        // Lands exactly on `a` when the rest is shorter than one move. Without that the head would
        // swing around its goal and the equality test above would not see it as aligned.
        headAngle = distance < move ? a : headAngle + towards * move;
        if (headAngle >= kTwoPi) headAngle -= kTwoPi;
        if (headAngle < 0.0f) headAngle += kTwoPi;
        TurnNode(*this, headNode, Vector3(0.0f, 0.0f, 1.0f), headAngle);
      }
    }
    if (rotorSpeed != target) {
      // The change grows with the speed, so at speed 0 it would be 0 and a standing rotor could
      // not start; the minimum gets it moving. The min and max below stop it from passing the
      // target.
      const float change = std::max(Windmill_SpeedChangeMultiplicator * rotorSpeed * dt, Windmill_SpeedChangeMin);
      rotorSpeed = rotorSpeed < target ? std::min(target, rotorSpeed + change) : std::max(target, rotorSpeed - change);
    }
    TurnNode(*this, rotorNode, Vector3(0.0f, 1.0f, 0.0f), rotorAngle);
    // fmod keeps the angle's size below a full turn, so precision does not fade over a long game.
    // The node was set just before, so it shows the angle from before this advance.
    rotorAngle = std::fmod(rotorAngle - dt * rotorSpeed, kTwoPi);
  }
  lastUpdateTime = now;
  return BuildingBase::Update(now);
}

// ---------------------------------------------------------------- model effects, panel and tooltip lines

namespace {

bool Completed(BuildingBase& b) { return b.State() == kBuildingFinished; }

// The building panel is open and shows this building.
BuildingPanelView* PanelShowing(const Entity* e) {
  BuildingPanelView* panel = GetBuildingPanelView();
  return panel != nullptr && panel->IsShowing(e) ? panel : nullptr;
}

// A mine that does not work shows the deposit its tile holds now; one that works keeps the value
// of its last production step.
void ShowDeposit(BuildingBase& mine, int32_t& shown, bool iron) {
  // Work has already stored the value for a working mine; reading the tile here is for one that is
  // unfinished, switched off or without tubes.
  if (Completed(mine) && mine.state->workState != 0 && mine.state->tubesLink != 0) return;
  const DepositTile tile = DepositTile::Under(&mine);
  shown = static_cast<int32_t>(iron ? tile.Iron() : tile.Aldinium());
  if (BuildingPanelView* panel = PanelShowing(&mine)) panel->SetInfoValue(6, shown);
}

// The building's tooltip, and for its owner, once completed, the deposit left under it.
bool MineTooltip(BuildingBase& mine, std::string& out, int32_t shown, const char* icon) {
  // The qualified call is needed: a virtual one would come back to the mine's own GetTooltipText
  // and recurse without end. MinePanel calls the base's UpdatePanel the same way.
  const bool result = mine.BuildingBase::GetTooltipText(out);
  if (result && mine.state->owner == GetGameState().localPlayer && Completed(mine)) {
    AppendFormat(out, "\n{g}{%s}{p}%d", icon, shown);
  }
  return result;
}

void MinePanel(BuildingBase& mine) {
  BuildingPanelView* panel = PanelShowing(&mine);
  if (panel != nullptr && mine.state->owner == GetGameState().localPlayer) panel->SetInfoText(2, "e");
  mine.BuildingBase::UpdatePanel();
}

}  // namespace

bool BIronOreMine::GetTooltipText(std::string& out) { return MineTooltip(*this, out, shownDeposit, "q16"); }

bool BAldiniumMine::GetTooltipText(std::string& out) { return MineTooltip(*this, out, shownDeposit, "q21"); }

void BIronOreMine::UpdatePanel() { MinePanel(*this); }

void BAldiniumMine::UpdatePanel() { MinePanel(*this); }

int BIronOreMine::Update(float now) {
  ShowDeposit(*this, shownDeposit, true);
  return BuildingBase::Update(now);
}

void BAldiniumMine::BindModelNodes() {
  static const char* const kNames[2] = {"Smoke01", "Smoke02"};
  FindNodes(state->model, kNames, smokeNodes, 2);
  BuildingBase::BindModelNodes();
}

int BAldiniumMine::Update(float now) {
  if (Completed(*this)) {
    const bool on = (state->flags & kStateAnimates) != 0 && (state->flags & kStateAlternateAnimation) == 0;
    // Sets the emitters on each update of a completed mine, with no memory of their last state,
    // unlike the pumping station, which acts only on a change.
    SwitchEmitters(*this, smokeNodes, 2, on, now);
  }
  ShowDeposit(*this, shownDeposit, false);
  return BuildingBase::Update(now);
}

void BPumpingStation::BindModelNodes() {
  static const char* const kNames[2] = {"Smoke1", "Smoke02"};
  // Update switches the smoke only when it differs from smokeOn, so newly bound nodes must count
  // as off or their emitters would not be started.
  smokeOn = 0;
  FindNodes(state->model, kNames, smokeNodes, 2);
  BuildingBase::BindModelNodes();
}

int BPumpingStation::Update(float now) {
  if (Completed(*this)) {
    const bool on = (state->flags & kStateAnimates) != 0 && (state->flags & kStateAlternateAnimation) == 0;
    if (on != (smokeOn != 0)) {
      SwitchEmitters(*this, smokeNodes, 2, on, now);
      smokeOn = on ? 1 : 0;
    }
  }
  return BuildingBase::Update(now);
}

// ---------------------------------------------------------------- power plant beams

BPowerPlant::~BPowerPlant() { RemoveBeams(); }

void BPowerPlant::BindModelNodes() {
  static const char* const kNames[1 + kPowerPlantBeams] = {"beam_center", "beam_00", "beam_01", "beam_02", "beam_03"};
  int32_t nodes[1 + kPowerPlantBeams];
  FindNodes(state->model, kNames, nodes, 1 + kPowerPlantBeams);
  beamCenterNode = nodes[0];
  // Relies on the order of kNames: the centre comes first and the outer nodes follow in beam
  // order.
  std::copy(nodes + 1, nodes + 1 + kPowerPlantBeams, beamNodes);
  BuildingBase::BindModelNodes();
}

void BPowerPlant::AddBeams() {
  Grid* grid = RunningWorldGrid();
  for (int i = 0; i < kPowerPlantBeams; ++i) {
    RayEnd from;
    from.kind = kRayEndEntity;
    from.entity = Id();
    from.node = beamCenterNode;
    // Copies the entity and kind, so both ends are on this plant: each beam runs from the centre
    // node to one outer node.
    RayEnd to = from;
    to.node = beamNodes[i];
    // Kind 7 in colour 0xFFFF, for as long as the plant keeps them.
    if (grid != nullptr) beams[i] = grid->add_ray(&from, &to, 7, 0xFFFFu, -1.0f, 0.0f, 1.0f, 1.0f);
  }
  beamsOn = 1;
}

void BPowerPlant::RemoveBeams() {
  // Makes repeated calls harmless, which matters because the destructor, Destroy,
  // ReleaseModelEffects and Update all come here. The handles are cleared even without a world, so
  // none is removed twice.
  if (beamsOn == 0) return;
  Grid* grid = RunningWorldGrid();
  for (RayHandle& beam : beams) {
    if (grid != nullptr && beam) grid->remove_ray(beam);
    beam = RayHandle{};
  }
  beamsOn = 0;
}

void BPowerPlant::ReleaseModelEffects() {
  // Clears beamsOn as well, so Update puts the beams up again later if the plant is still
  // completed and running.
  RemoveBeams();
  BuildingBase::ReleaseModelEffects();
}

void BPowerPlant::Destroy(float seconds) {
  BuildingBase::Destroy(seconds);
  RemoveBeams();
}

int BPowerPlant::Update(float now) {
  if (Completed(*this)) {
    // Follows the switch and the tubes, not the aldinium stock: a plant that has run out of fuel
    // keeps its beams.
    const bool on = state->workState != 0 && state->tubesLink != 0;
    if (on && beamsOn == 0) {
      AddBeams();
    } else if (!on && beamsOn != 0) {
      RemoveBeams();
    }
  }
  return BuildingBase::Update(now);
}

// ---------------------------------------------------------------- solar panel and tidal plant

void BSolarPowerPlant::BindModelNodes() {
  panelNode = state->model != nullptr ? state->model->find_node("Panel") : -1;
  standNode = state->model != nullptr ? state->model->find_node("Stlp") : -1;
  BuildingBase::BindModelNodes();
}

float SolarPanelTilt(float timeOfDay, float dayLength) {
  // Written as a negated comparison so that a NaN length is caught along with zero and negative
  // ones.
  if (!(dayLength > 0.0f)) return 0.0f;
  // 1 at the middle of the day, falling evenly to 0 a quarter of the day length either side: at
  // 0.5 it is 1, at 0.375 it is 0.5, and at 0.25 or earlier it is 0.
  return std::max(0.0f, 1.0f - 4.0f * std::fabs(timeOfDay / dayLength - 0.5f));
}

int BSolarPowerPlant::Update(float now) {
  // Turning is limited to once in more than 4 seconds, as each TurnNode call also requests a
  // relight.
  if (Completed(*this) && now - lastPanelTurn > 4.0f) {
    const EnvironmentLight& light = GetEnvironmentLight();
    static constexpr float kFacingBase[4] = {kPi, 0.5f * kPi, 0.0f, -0.5f * kPi};
    // The sun's compass angle less the building's own quarter turn, because the node rotates
    // relative to the model.
    const float turn = std::atan2(light.sunDirection.x, light.sunDirection.z) - kFacingBase[(state->facing / 2) & 3];
    TurnNode(*this, standNode, Vector3(0.0f, 0.0f, 1.0f), turn);
    const float p = SolarPanelTilt(light.timeOfDay, light.dayLength);
    // Tilt and shift share the factor p: at midday the panel is turned 35 degrees and lowered by
    // 1.8, and at p = 0 it has neither.
    TurnNode(*this, panelNode, Vector3(1.0f, 0.0f, 0.0f), 35.0f * kPi / 180.0f * p, -1.8f * p);
    lastPanelTurn = now;
  }
  return BuildingBase::Update(now);
}

int BTidalPowerPlant::Update(float now) {
  const float x = static_cast<float>(state->position[0]), z = static_cast<float>(state->position[2]);
  // Computed afresh from the fixed integer height, so the wave offset, 0.8 of the wave height,
  // does not build up over updates.
  state->floatPosition[1] =
      static_cast<float>(state->position[1]) + 0.8f * GetEntityServices().GetWaveHeight(x, z, now);
  return BuildingBase::Update(now);
}

}  // namespace kvz
