// The builder drone: see unit_creator.h.
#include "units/classes/unit_creator.h"

#include <algorithm>
#include <cmath>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "render/math.h"
#include "ui/ui_services.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

// Cruising height above the surface, and the climb of a drone setting off home.
constexpr float kCruiseHeight = 65.0f;
// About 21.7 units above the present height; SetTarget takes it only where that is higher than
// cruising height over the surface.
constexpr float kHomeClimb = kCruiseHeight / 3.0f;
// The n-th drone of a building hovers 5n + 5 above it.
constexpr float kStackStep = 5.0f;
// Within this distance of the headquarters a drone flying home keeps the door open.
constexpr float kDoorReachSquared = 45.0f * 45.0f;
// A loaded time more than this away from the clock is taken as now.
constexpr float kRebaseLimit = 4.0f;

const char* const kJets[] = {"_jet1", "_jet2"};
const char* const kPlasma[] = {"_plasma01", "_plasma02"};

// Null for kNoEntity, for an id the table does not find and for an entity that is not a building,
// so callers need a single test.
BuildingBase* FindBuilding(EntityID id) {
  return id == kNoEntity ? nullptr : dynamic_cast<BuildingBase*>(GetEntityTable().FindEntity(id));
}

float Surface(float x, float z) { return GetEntityServices().GetSurfaceHeight(x, z); }

// A loaded time or height that is no number is taken as 0.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// ---------------------------------------------------------------- the path

bool CreatorPath::AddPoint(const float point[3], float duration) {
  // A full path refuses the point and stays unchanged. SetTarget adds at most four points and
  // ignores the result, while LoadKey logs a refusal.
  if (count >= kMaxPoints) return false;
  std::copy(point, point + 3, points[count]);
  durations[count] = duration;
  ++count;
  return true;
}

// durations[i] is the time from point i to point i + 1, so the last point has none. A speed of 0
// or below leaves every segment at 0, and Follow then passes them at once.
void CreatorPath::ComputeDurations(float speed) {
  for (uint32_t i = 0; i < kMaxPoints; ++i) durations[i] = 0.0f;
  if (speed > 0.0f) {
    for (uint32_t i = 0; i + 1 < count; ++i) {
      const float dx = points[i + 1][0] - points[i][0];
      const float dy = points[i + 1][1] - points[i][1];
      const float dz = points[i + 1][2] - points[i][2];
      durations[i] = std::sqrt(dx * dx + dy * dy + dz * dz) / speed;
    }
  }
  // The delay stretches the first segment and is then cleared, so it counts for one flight: 30
  // units at speed 10 with a delay of 2 take 5 seconds.
  durations[0] += departureDelay;
  departureDelay = 0.0f;
}

bool CreatorPath::Follow(float t, float position[3], float direction[3]) const {
  for (int k = 0; k < 3; ++k) direction[k] = 0.0f;
  if (count == 0) return false;
  uint32_t i = 0;
  // Spends t on whole segments: with durations 2 and 3, t = 4 ends at i = 1 with 2 seconds left. A
  // time equal to the duration moves on too, so segments of length 0 are skipped.
  while (i + 1 < count && !(t < durations[i])) {
    t -= durations[i];
    ++i;
  }
  if (i + 1 >= count) {
    const float* last = points[count - 1];
    for (int k = 0; k < 3; ++k) {
      position[k] = last[k];
      // The last segment's direction is kept on arrival, so the drone has a heading in that frame
      // too.
      if (count > 1) direction[k] = last[k] - points[count - 2][k];
    }
    return false;
  }
  // Here t < durations[i], so the duration is above 0 unless t is negative (a flight whose
  // start lies ahead): such a drone waits at the segment's start.
  const float s = durations[i] > 0.0f ? std::clamp(t / durations[i], 0.0f, 1.0f) : 0.0f;
  // Eases in and out, so the drone starts and ends each segment at rest: a quarter of the time (s
  // = 0.25) gives about 0.16 of the way, half the time gives half.
  const float e = s * s * (3.0f - 2.0f * s);
  for (int k = 0; k < 3; ++k) {
    position[k] = (1.0f - e) * points[i][k] + e * points[i + 1][k];
    direction[k] = points[i + 1][k] - points[i][k];
  }
  return true;
}

// ---------------------------------------------------------------- the drone

UnitCreator::UnitCreator() = default;

// Keeps the headquarters' id rather than a pointer and checks it at each call. If it is gone or
// now has another owner, the owner's economy headquarters is looked up again; null if there is
// none, and callers then give up.
BHQEconomyMode* UnitCreator::Home() {
  if (auto* hq = dynamic_cast<BHQEconomyMode*>(GetEntityTable().FindEntity(hq_))) {
    if (hq->state->owner == state->owner) return hq;
  }
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(state->owner));
  hq_ = hq != nullptr ? hq->Id() : kNoEntity;
  return hq;
}

int UnitCreator::InitModels() {
  // Without a headquarters the flag stays set, so a later call can still register the drone; once
  // registered it is not entered twice.
  if (BHQEconomyMode* hq = Home(); hq != nullptr && needsRegistration) {
    workBuilding = kNoEntity;
    hq->RegisterCreator(this);
    needsRegistration = false;
  }
  return LightEntity::InitModels();
}

// Replaces the current flight with a new one from where the drone is now. Both kNoEntity and the
// headquarters' own id mean home; a target the drone already flies to or works on changes nothing.
void UnitCreator::SetTarget(EntityID id) {
  BHQEconomyMode* hq = Home();
  if (hq == nullptr) return;
  const int fake = Ui().FakeTimesFactor();
  const float factor = fake != 0 ? static_cast<float>(fake) : 1.0f;
  if (id == flightTarget || (id == workBuilding && id != kNoEntity)) return;
  const bool home = id == kNoEntity || id == hq->Id();
  BuildingBase* building = home ? nullptr : FindBuilding(id);
  if (!home && (building == nullptr || building->State() == kBuildingFinished)) {
    // GoHome calls back with kNoEntity, which takes the home branch, so this goes only one level
    // deep.
    GoHome();
    return;
  }
  const float* here = state->floatPosition;
  const float x = here[0];
  const float z = here[2];
  path.Clear();
  path.AddPoint(here);
  if (home) {
    flightTarget = hq->Id();
    // Over a surface at 0, a drone at height 10 climbs to 65 and one at 80 climbs to about 101.7.
    // The route then leads through the exit point to the drone's node.
    const float climb[3] = {x, std::max(height + kHomeClimb, Surface(x, z) + kCruiseHeight), z};
    path.AddPoint(climb);
    float point[3];
    hq->GetCreatorExitPoint(point);
    path.AddPoint(point);
    hq->GetCreatorNodePosition(point);
    path.AddPoint(point);
  } else {
    flightTarget = id;
    const float cruise = Surface(x, z) + kCruiseHeight;
    // The climb is left out when the drone is already at cruising height, which saves a segment
    // without length.
    if (std::fabs(height - cruise) > 0.001f) {
      const float climb[3] = {x, cruise, z};
      path.AddPoint(climb);
    }
    // The headquarters lists this drone as working and its flight target is set: it counts
    // itself.
    const float stack = kStackStep * static_cast<float>(hq->CountCreatorsWorkingFor(building)) + kStackStep;
    const float bx = building->state->floatPosition[0];
    const float bz = building->state->floatPosition[2];
    const float ground = Surface(bx, bz);
    const UnitProjection* shape = building->unitTemplate ? building->unitTemplate->footprint.get() : nullptr;
    // The drone crosses above the building first and then comes straight down. With two drones
    // counted the stack is 15, so over ground at 0 and a building 20 high it arrives at 80 and
    // hovers at 35.
    const float above[3] = {bx, ground + kCruiseHeight + stack, bz};
    path.AddPoint(above);
    const float hover[3] = {bx, ground + static_cast<float>(shape ? shape->height : 0) + stack, bz};
    path.AddPoint(hover);
    building->AddMovingCreator(this);
    hq->OpenDoor();
  }
  path.ComputeDurations(state->speed * factor);
  // From here until the path ends the drone is in flight and works on nothing; Update sets the
  // work building again on arrival.
  workBuilding = kNoEntity;
  pathStart = GetEntityServices().GetGameTime();
  for (const char* jet : kJets) SetNodeEmitterByName(jet, true);
}

// The plasma goes off even when no headquarters is left. The flight is set up before the
// headquarters is told of the return, so flightTarget already names it by then.
void UnitCreator::GoHome() {
  for (const char* plasma : kPlasma) SetNodeEmitterByName(plasma, false);
  plasmaOn = false;
  BHQEconomyMode* hq = Home();
  if (hq == nullptr) return;
  SetTarget(kNoEntity);
  hq->ReturnCreator(this);
}

// Moves the drone along its path, or watches over its work once it has arrived. The result is -1
// without a headquarters, which every later step needs, and 0 otherwise.
int UnitCreator::Update(float now) {
  UpdateDestruction(now, nullptr);
  BHQEconomyMode* hq = Home();
  if (hq == nullptr) return -1;
  if (!IsFlying()) {
    const EntityID w = workBuilding;
    // A drone at home or without work has nothing to do this frame.
    if (w == kNoEntity || w == hq->Id()) return 0;
    BuildingBase* building = FindBuilding(w);
    if (building == nullptr) {
      GoHome();
    } else if (building->State() == kBuildingFinished) {
      building->RemoveWorkingCreator();
      // Save does not write plasmaOn, so a drone loaded while at work lights its plasma here.
      GoHome();
    } else if (flightTarget != hq->Id() && !plasmaOn) {
      for (const char* plasma : kPlasma) SetNodeEmitterByName(plasma, true);
      plasmaOn = true;
    }
    return 0;
  }
  const bool homeward = flightTarget == hq->Id();
  if (homeward) {
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float d = state->floatPosition[k] - hq->state->floatPosition[k];
      d2 += d * d;
    }
    if (d2 < kDoorReachSquared) hq->OpenDoor();
  }
  float position[3];
  float direction[3];
  // While this is true the drone is under way, and its target is checked each frame because the
  // building can vanish or be finished before it arrives.
  if (path.Follow(now - pathStart, position, direction)) {
    if (!homeward) {
      BuildingBase* building = FindBuilding(flightTarget);
      if (building == nullptr || building->State() == kBuildingFinished) {
        // The flight home starts from where the drone is; it takes up its new path next frame.
        if (building != nullptr) building->RemoveWorkingCreator();
        path.Clear();
        GoHome();
        return 0;
      }
    }
  } else {
    path.Clear();
    // Arrival turns the flight target into the work building. The position holds the last point,
    // so the code below still places the drone there.
    workBuilding = flightTarget;
    if (homeward) {
      for (const char* jet : kJets) SetNodeEmitterByName(jet, false);
    } else if (BuildingBase* building = FindBuilding(flightTarget)) {
      building->AddWorkingCreator(this);
      for (const char* plasma : kPlasma) SetNodeEmitterByName(plasma, true);
      plasmaOn = true;
    } else {
      // The building vanished during the flight's last frame, so there is nothing to work on.
      GoHome();
      return 0;
    }
  }
  Turn(now, direction, *hq);
  const UnitProjection* shape = unitTemplate ? unitTemplate->footprint.get() : nullptr;
  const float lowest = Surface(position[0], position[2]) + static_cast<float>(shape ? shape->extent : 0);
  // Keeps the drone at least its footprint's extent above the surface, even where a straight
  // segment would cross higher ground. The raised height is stored, and the next flight climbs
  // from it.
  height = std::max(position[1], lowest);
  position[1] = height;
  SetFloatPosition(position);
  RefreshAllModelNodes();
  return 0;
}

void UnitCreator::Turn(float now, const float direction[3], const BHQEconomyMode& hq) {
  // The share of the remaining angle turned this frame: 0.1 seconds turn a tenth of it. The upper
  // limit of 1 stops a long gap from overshooting, the lower one stops a clock set back from
  // turning the drone away.
  const float dt = std::clamp(now - lastUpdate, 0.0f, 1.0f);
  lastUpdate = now;
  // A purely vertical segment gives no heading, so the drone lines up with its headquarters, whose
  // facing counts in eighths of a turn: 2 is 90 degrees.
  float wanted = direction[0] != 0.0f || direction[2] != 0.0f
                     ? std::atan2(direction[2], direction[0])
                     : static_cast<float>(hq.state->facing & 7) * (kPi / 4.0f);
  wanted = NormalizeAngle(wanted);
  float current = NormalizeAngle(yaw);
  // Takes the short way round: from 350 to 10 degrees, current becomes -10 and the drone turns 20
  // degrees forward instead of 340 back. A negative result is brought back up by a full turn
  // below.
  if (std::fabs(current - wanted) > kPi) {
    if (current > kPi) current -= kTwoPi;
    if (wanted > kPi) wanted -= kTwoPi;
  }
  current += (wanted - current) * dt;
  if (current < 0.0f) current += kTwoPi;
  yaw = current;
  Quaternion q;
  q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), yaw);
  const float rotation[4] = {q.x, q.y, q.z, q.w};
  for (int k = 0; k < 4; ++k) {
    // The rotation is passed on only when a component differs by at least 0.001. The yaw is stored
    // regardless, so small steps add up until they show.
    if (std::fabs(rotation[k] - state->rotation[k]) >= 0.001f) {
      SetRotation(rotation);
      break;
    }
  }
}

// Shifts both stored times with the clock so a flight keeps its progress: a start of 95 at time
// 100 becomes 5 when the clock restarts at 10, still 5 seconds in. A negative prevTime means there
// is no earlier clock to shift from.
void UnitCreator::RebaseTimes(float now) {
  if (prevTime >= 0.0f) {
    lastUpdate += now - prevTime;
    pathStart += now - prevTime;
  }
  if (std::fabs(lastUpdate - now) > kRebaseLimit) lastUpdate = now;
  LightEntity::RebaseTimes(now);
}

// ---------------------------------------------------------------- save keys

void UnitCreator::Save(std::string* file) {
  LightEntity::Save(file);
  if (file == nullptr) return;
  // LoadKey reads these nine values by position, so both must change together.
  AppendFormat(*file, "\t%s %f %f %f %f 0x%08x 0x%08x 0x%08x 0x%08x %f;\n", ObjectKeyword(kw::kCreatorData),
               static_cast<double>(yaw), static_cast<double>(lastUpdate), static_cast<double>(height),
               static_cast<double>(pathStart), flightTarget, workBuilding, reserved,
               static_cast<uint32_t>(creatorNumber), static_cast<double>(path.departureDelay));
  // The points are written in flight order because LoadKey appends them as they come. Their
  // durations already include any delay that ComputeDurations took in.
  for (uint32_t i = 0; i < path.count; ++i) {
    AppendFormat(*file, "\t%s %f %f %f %f;\n", ObjectKeyword(kw::kCreatorPath), static_cast<double>(path.points[i][0]),
                 static_cast<double>(path.points[i][1]), static_cast<double>(path.points[i][2]),
                 static_cast<double>(path.durations[i]));
  }
}

void UnitCreator::LoadKey(const DefCommand& command) {
  // A drone read from a file is in its headquarters' lists already.
  needsRegistration = false;
  switch (command.KeywordIndex()) {
    case kw::kCreatorData: {
      const float loadedYaw = command.Param(0).AsFloat();
      // fmod brings a large angle within one turn before it is normalized.
      yaw = std::isfinite(loadedYaw) ? NormalizeAngle(std::fmod(loadedYaw, kTwoPi)) : 0.0f;
      lastUpdate = Finite(command.Param(1).AsFloat());
      height = Finite(command.Param(2).AsFloat());
      pathStart = Finite(command.Param(3).AsFloat());
      flightTarget = static_cast<EntityID>(command.Param(4).AsUint());
      workBuilding = static_cast<EntityID>(command.Param(5).AsUint());
      reserved = command.Param(6).AsUint();
      creatorNumber = static_cast<int32_t>(command.Param(7).AsUint());
      // A delay that is no number or below 0 is none.
      path.departureDelay = std::max(Finite(command.Param(8).AsFloat()), 0.0f);
      return;
    }
    case kw::kCreatorPath: {
      const float point[3] = {command.Param(0).AsFloat(), command.Param(1).AsFloat(), command.Param(2).AsFloat()};
      // The point is dropped as a whole, and the path then leads straight from the one before it
      // to the one after.
      if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) {
        LogGeneral("UnitCreator::LoadKey: creator path point that is no number ignored\n");
        return;
      }
      // A duration below 0 (or no number) is passed at once.
      const float duration = std::max(Finite(command.Param(3).AsFloat()), 0.0f);
      if (!path.AddPoint(point, duration)) {
        LogGeneral("UnitCreator::LoadKey: creator path point beyond %u ignored\n", CreatorPath::kMaxPoints);
      }
      return;
    }
    default:
      LightEntity::LoadKey(command);
      return;
  }
}

}  // namespace kvz
