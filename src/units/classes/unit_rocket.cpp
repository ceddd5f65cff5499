// The guided rocket: its path solved at the launch, its flight phase by phase, its smoke, models
// and save keys. See unit_rocket.h.
#include "units/classes/unit_rocket.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

// Null without a template or when the template has no state animations; InitModels then leaves
// both flight models null.
ConstAnim* DefaultModelOf(const UnitTemplate* t) {
  return t != nullptr && !t->stateAnimations.empty() ? t->stateAnimations.front() : nullptr;
}

// Writes one key with three numbers, the form in which LoadKey reads a vector back.
void AppendVector(std::string& file, int32_t key, const Vector3& v) {
  AppendFormat(file, "\t%s %f %f %f;\n", ObjectKeyword(key), static_cast<double>(v.x), static_cast<double>(v.y),
               static_cast<double>(v.z));
}

// A model node whose name begins with the prefix, in any letter case.
bool HasPrefix(const char* name, const char* prefix) {
  if (name == nullptr) return false;
  const std::string_view text(name);
  const std::string_view start(prefix);
  return text.size() >= start.size() && platform::EqualsI(text.substr(0, start.size()), start);
}

// The fraction of a phase that has passed; a phase without time is over at once.
float PhaseFraction(float t, float start, float duration) {
  // The phases end on a fraction above 1, so 2 ends them at the first look. The negated test also
  // catches a duration that is not a number.
  if (!(duration > 0.0f)) return 2.0f;
  return (t - start) / duration;
}

}  // namespace

// ---------------------------------------------------------------- launch

void UnitRocket::Launch(const Vector3& start, const Vector3& direction, float startSpeed, float startAcceleration,
                        const Vector3& hitPoint, float totalTime, float maneuverWeight, float activeWeight,
                        float ballisticWeight, float swimWeight, float gravitation_) {
  // Solves the whole path once: a cubic maneuver, a straight powered leg, a fall under gravitation
  // and a swim along the surface. Update only evaluates what is stored here. The weights are
  // relative shares of totalTime, and a zero weight drops its phase, except for the maneuver,
  // which must have time because the formulas divide by it.
  start_point = start;
  hit_point = hitPoint;
  gravitation = gravitation_;
  const float weights = maneuverWeight + activeWeight + ballisticWeight + swimWeight;
  const float n = Vector3::Length(direction);
  // A shot whose impact point lies at the shooter's own position has no flight time: the rocket
  // arrives at once rather than dividing by zero.
  if (!(totalTime > 0.0f) || !(maneuverWeight > 0.0f) || activeWeight < 0.0f || ballisticWeight < 0.0f ||
      swimWeight < 0.0f || !std::isfinite(weights) || !std::isfinite(totalTime) || !(n > 0.0f) ||
      !std::isfinite(n)) {
    // The four durations are cleared and every later point is put on the hit point; the next
    // Update then sees the impact state and ends the rocket there.
    std::fill(timeline + 1, timeline + 5, 0.0f);
    maneuver_end = active_end = ballistic_end = hitPoint;
    start_speed = start_acceleration = work_speed = Vector3();
    coef[0] = coef[1] = coef[2] = Vector3();
    coef[3] = hitPoint;
    rocket_state = kRocketImpact;
    return;
  }
  // The direction may have any length above zero; dividing by n leaves just the given speed and
  // acceleration.
  start_speed = direction * (startSpeed / n);
  start_acceleration = direction * (startAcceleration / n);

  // Weights 1, 2, 1, 1 with a total time of 10 give f = 2 and phases of 2, 4, 2 and 2.
  const float f = totalTime / weights;
  const float tm = maneuverWeight * f;
  const float ta = activeWeight * f;
  const float tb = ballisticWeight * f;
  const float ts = swimWeight * f;
  timeline[1] = tm;
  timeline[2] = ta;
  timeline[3] = tb;
  timeline[4] = ts;
  // s is all the time after the maneuver and k the part of it before the swim: 8 and 6 in the same
  // example.
  const float s = ta + tb + ts;
  const float k = ta + tb;

  // The maneuver is a*u^3 + b*u^2 + c*u + d, with u running from 0 to 1 over tm. d, c and b fix
  // the place, speed and acceleration at u = 0, which leaves a free to meet the target.
  Vector3& a = coef[0];
  Vector3& b = coef[1];
  Vector3& c = coef[2];
  Vector3& d = coef[3];
  d = start;
  c = start_speed * tm;
  b = (start_acceleration * tm) * (tm / 2.0f);
  // a is chosen so that flying on from the maneuver's end at its final speed for the time s
  // reaches the hit point. On one axis with b = c = start = 0, s = tm and a hit point at 80, a is
  // 20: the maneuver covers 20 and the rest, at 3a per tm, covers 60.
  a = (hitPoint - start - b * (2.0f * s / tm + 1.0f) - c * (s / tm + 1.0f)) * (1.0f / (3.0f * s / tm + 1.0f));
  maneuver_end = a + b + c + d;

  if (ts > 0.0f) {
    // Horizontal speed is constant after the maneuver, so the water is entered at the fraction k /
    // s of the remaining way, 6 / 8 = 0.75 in the example. Its height is then taken from the
    // surface there.
    ballistic_end = maneuver_end + (hitPoint - maneuver_end) * (k / s);
    ballistic_end.y = GetEntityServices().GetSurfaceHeight(ballistic_end.x, ballistic_end.z);
  } else {
    ballistic_end = hitPoint;
  }
  // The height is solved again so that the fall under gravitation ends on the ballistic end point.
  a.y = (gravitation * tb * tb / 2.0f + ballistic_end.y - start.y - (2.0f * k / tm + 1.0f) * b.y -
         (k / tm + 1.0f) * c.y) /
        (3.0f * k / tm + 1.0f);
  // With gravitation 10 and tb = 2 the new a.y aims 20 above the ballistic end, which is what the
  // fall takes away. The height computed earlier used the old a.y, so it is replaced before
  // active_end is built on it; x and z stay as they were.
  maneuver_end.y = d.y + b.y + a.y + c.y;

  // The cubic's derivative at u = 1, divided by tm to turn it into a speed per time. The active
  // leg therefore joins the maneuver without a kink.
  work_speed = (b * 2.0f + a * 3.0f + c) * (1.0f / tm);
  active_end = maneuver_end + work_speed * ta;
  // The start time is not known here; the first Update stamps it when it enters the maneuver.
  rocket_state = kRocketLaunched;
}

// ---------------------------------------------------------------- flight

void UnitRocket::EnterState(int32_t next, float t) {
  // timeline[0] is the start time of the running phase, while timeline[1] to timeline[4] hold the
  // durations and do not change in flight.
  timeline[0] = t;
  rocket_state = next;
}

void UnitRocket::Impact() {
  // The impact is placed at the planned hit point, not at the rocket's present position, and
  // belongs to the rocket's owner. The height goes in as the third coordinate, after x and z.
  Server().CreatePlacedEntity(kRocketImpactTemplate, state->owner, WorldCoordinate(hit_point.x),
                              WorldCoordinate(hit_point.z), WorldCoordinate(hit_point.y), 0);
  Server().DestroyEntity(Id());
}

int UnitRocket::Update(float t) {
  // Impact leaves the state as it is, so without this test a further update during the destruction
  // could set off a second impact.
  if (IsBeingDestroyed()) return 0;
  EntityServices& services = GetEntityServices();
  switch (rocket_state) {
    case kRocketIdle:
      // Out of sight until launched: nothing is drawn and the position is left alone.
      return 0;
    case kRocketImpact:
      Impact();
      return 0;
    case kRocketLaunched:
      // The second switch runs the maneuver in this same update with u = 0, so the rocket first
      // appears at its start point. The model is set before the smoke because SetSmoke starts no
      // emitter without one.
      EnterState(kRocketManeuver, t);
      services.SetModel(this, fly_model);
      SetMoveSmoke(true);
      SetStartSmoke(true);
      break;
    default:
      break;
  }

  Vector3 p;
  Vector3 heading;
  float u = 0.0f;
  switch (rocket_state) {
    case kRocketManeuver: {
      u = PhaseFraction(t, timeline[0], timeline[1]);
      const bool ends = u > 1.0f;
      // The last step is held on the exact end of the phase, and the next phase starts at t. A
      // phase of 2 begun at 10 and updated at 12.3 has u = 1.15, is drawn at u = 1, and its
      // successor counts from 12.3; the excess is not carried over.
      if (ends) u = 1.0f;
      const Vector3& a = coef[0];
      const Vector3& b = coef[1];
      const Vector3& c = coef[2];
      const Vector3& d = coef[3];
      p = ((a * u + b) * u + c) * u + d;
      // The derivative by u rather than by time: only its direction is used, for the angles below.
      heading = (a * (3.0f * u) + b * 2.0f) * u + c;
      if (ends) {
        if (timeline[2] > 0.0f) {
          EnterState(kRocketActive, t);
        } else {
          // The ballistic phase is entered even if it has no time; PhaseFraction then ends it on
          // the next update, which picks the swim or the impact.
          EnterState(kRocketBallistic, t);
          SetMoveSmoke(false);
        }
        SetStartSmoke(false);
      }
      break;
    }
    case kRocketActive: {
      u = PhaseFraction(t, timeline[0], timeline[2]);
      const bool ends = u > 1.0f;
      if (ends) u = 1.0f;
      p = maneuver_end + (active_end - maneuver_end) * u;
      heading = work_speed;
      if (ends) {
        if (timeline[3] > 0.0f) {
          EnterState(kRocketBallistic, t);
          SetMoveSmoke(false);
        } else if (timeline[4] > 0.0f) {
          // The move smoke is still on from the maneuver, so unlike the way in from the ballistic
          // phase it need not be started again.
          EnterState(kRocketSwim, t);
          services.SetModel(this, swim_model);
        } else {
          EnterState(kRocketImpact, t);
        }
      }
      break;
    }
    case kRocketBallistic: {
      u = PhaseFraction(t, timeline[0], timeline[3]);
      const bool ends = u > 1.0f;
      if (ends) u = 1.0f;
      const float tb = timeline[3];
      // q is the drop through gravitation and h the remaining height change at constant speed, so
      // u = 1 lands on ballistic_end.y. From height 50 to 0 with gravitation 10 and tb = 2, q is
      // -20 and h is -30; at u = 0.5 the height is 50 - 15 - 5 = 30.
      const float q = -gravitation * tb * tb / 2.0f;
      const float h = ballistic_end.y - active_end.y - q;
      p = active_end + (ballistic_end - active_end) * u;
      p.y = active_end.y + h * u + q * u * u;
      // The vertical speed has lost gravitation times the elapsed time u * tb, so the nose tips
      // down along the arc.
      heading = Vector3(work_speed.x, work_speed.y - u * tb * gravitation, work_speed.z);
      if (ends) {
        if (timeline[4] > 0.0f) {
          EnterState(kRocketSwim, t);
          services.SetModel(this, swim_model);
          SetMoveSmoke(true);
        } else {
          // Only the state changes here; this update still places the rocket at the end point, and
          // the next one calls Impact.
          EnterState(kRocketImpact, t);
        }
      }
      break;
    }
    case kRocketSwim: {
      u = PhaseFraction(t, timeline[0], timeline[4]);
      if (u > 1.0f) {
        // The swim ends in the impact, in this same update and where the last one left it.
        EnterState(kRocketImpact, t);
        SetMoveSmoke(false);
        Impact();
        return 0;
      }
      p = ballistic_end + (hit_point - ballistic_end) * u;
      // The straight line gives x and z only; the height follows the surface and its waves at this
      // moment.
      p.y = services.GetSurfaceHeight(p.x, p.z) + services.GetWaveHeight(p.x, p.z, t);
      // The heading is kept level so that the rocket does not pitch with the waves.
      heading = Vector3(work_speed.x, 0.0f, work_speed.z);
      break;
    }
    default:
      return 0;
  }

  // A heading along x gives zero for both angles, (0, 0, 1) gives a yaw of pi / 2, and (1, 1, 0)
  // an elevation of pi / 4.
  const float yaw = std::atan2(heading.z, heading.x);
  const float elevation = std::atan2(heading.y, std::sqrt(heading.x * heading.x + heading.z * heading.z));
  Quaternion spin;
  // The rocket rolls about its long axis by one radian per unit of time. Quaternion products do
  // not commute, so the order of the factors below must stay.
  spin.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), t);
  Quaternion pitch;
  pitch.FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), -elevation);
  Quaternion turn;
  turn.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), yaw);
  const Quaternion r = spin * pitch * turn;
  const float position[3] = {p.x, p.y, p.z};
  const float rotation[4] = {r.x, r.y, r.z, r.w};
  SetFloatPosition(position);
  SetRotation(rotation);
  RefreshAllModelNodes();
  return 0;
}

void UnitRocket::RebaseTimes(float now) {
  // A flight saved half-way goes on from where it was, whatever the clock says after the load.
  if (prevTime >= 0.0f && rocket_state >= kRocketManeuver && rocket_state <= kRocketSwim) {
    // The elapsed part of the phase is kept: start 98, last update 100 and now 5 give a start of
    // 3, again 2 ago. The shift uses prevTime as loaded, so it comes before the base class's turn.
    // A rocket merely launched has no phase start to move.
    timeline[0] += now - prevTime;
  }
  LightEntity::RebaseTimes(now);
}

void UnitRocket::Draw() {
  if (!IsHidden()) LightEntity::Draw();
}

void UnitRocket::DrawTranslucent(float time, int alpha) {
  if (!IsHidden()) LightEntity::DrawTranslucent(time, alpha);
}

// ---------------------------------------------------------------- smoke and models

void UnitRocket::SetSmoke(const std::vector<int32_t>& nodes, bool& flag, bool on) {
  // The wish is recorded even when there is no model to smoke from; BindModelNodes reads the flag
  // and starts the emitters once a model is there.
  flag = on;
  if (on ? state->model == nullptr : state->nodeEmitters.empty()) return;
  for (int32_t node : nodes) SetNodeEmitter(node, on, -1.0f);
}

void UnitRocket::SetMoveSmoke(bool on) { SetSmoke(move_smoke_nodes, move_smoke_on, on); }
void UnitRocket::SetStartSmoke(bool on) { SetSmoke(start_smoke_nodes, start_smoke_on, on); }

int UnitRocket::InitModels() {
  // Both phases begin with the template's first model. A model of the same name in the "fly" or
  // "swim" subfolder replaces it, and one that is not found leaves the default in place.
  ConstAnim* fallback = DefaultModelOf(unitTemplate);
  fly_model = fallback;
  swim_model = fallback;
  if (fallback != nullptr) {
    const std::string fly = unitTemplate->folder + "\\fly";
    const std::string swim = unitTemplate->folder + "\\swim";
    if (ConstAnim* m = ConstAnim::get_mission(fly.c_str(), fallback->name().c_str())) fly_model = m;
    if (ConstAnim* m = ConstAnim::get_mission(swim.c_str(), fallback->name().c_str())) swim_model = m;
  }
  return 0;
}

void UnitRocket::BindModelNodes() {
  // The lists hold node indices of one particular model, so they are emptied before the new model
  // is searched.
  move_smoke_nodes.clear();
  start_smoke_nodes.clear();
  if (const ConstAnim* model = state->model) {
    for (int i = 0; i < model->node_count(); ++i) {
      const char* name = model->node_name(i);
      if (HasPrefix(name, "_movesmoke")) move_smoke_nodes.push_back(i);
      if (HasPrefix(name, "_startsmoke")) start_smoke_nodes.push_back(i);
    }
  }
  // The running smoke moves over to the new model's nodes.
  if (move_smoke_on) SetMoveSmoke(true);
  if (start_smoke_on) SetStartSmoke(true);
  LightEntity::BindModelNodes();
}

// ---------------------------------------------------------------- save

void UnitRocket::Save(std::string* file) {
  if (file == nullptr) return;
  // The solved path is written whole, points, speeds, coefficients and timeline, so that a loaded
  // flight goes on without being launched again.
  LightEntity::Save(file);
  std::string& f = *file;
  AppendFormat(f, "\t%s %d;\n", ObjectKeyword(kw::kRocketState), rocket_state);
  AppendVector(f, kw::kRocketStartpoint, start_point);
  AppendVector(f, kw::kRocketManeuverendpoint, maneuver_end);
  AppendVector(f, kw::kRocketActiveendpoint, active_end);
  AppendVector(f, kw::kRocketBalisticendpoint, ballistic_end);
  AppendVector(f, kw::kRocketHitpoint, hit_point);
  AppendVector(f, kw::kRocketWorkspeed, work_speed);
  AppendVector(f, kw::kRocketStartspeed, start_speed);
  AppendVector(f, kw::kRocketStartacceleration, start_acceleration);
  AppendFormat(f, "\t%s %f;\n", ObjectKeyword(kw::kRocketGravitation), static_cast<double>(gravitation));
  AppendFormat(f, "\t%s %f %f %f %f %f;\n", ObjectKeyword(kw::kRocketTimeline), static_cast<double>(timeline[0]),
               static_cast<double>(timeline[1]), static_cast<double>(timeline[2]), static_cast<double>(timeline[3]),
               static_cast<double>(timeline[4]));
  AppendVector(f, kw::kRocketCoefA, coef[0]);
  AppendVector(f, kw::kRocketCoefB, coef[1]);
  AppendVector(f, kw::kRocketCoefC, coef[2]);
  AppendVector(f, kw::kRocketCoefD, coef[3]);
}

void UnitRocket::LoadKey(const DefCommand& command) {
  const int32_t key = command.KeywordIndex();
  // Numbers that are not finite could not be written back: such a key leaves its field alone.
  float v[5] = {};
  const int count = key == kw::kRocketTimeline ? 5 : key == kw::kRocketGravitation || key == kw::kRocketState ? 1 : 3;
  // This test relies on the rocket keywords being numbered in one run from the state to the last
  // coefficient. Other keys skip the number check and reach the base class through the default
  // case.
  if (key >= kw::kRocketState && key <= kw::kRocketCoefD) {
    for (int i = 0; i < count; ++i) {
      v[i] = command.Param(i).AsFloat();
      if (!std::isfinite(v[i])) {
        LogGeneral("UnitRocket::LoadKey: %s is not a number\n", ObjectKeyword(key));
        return;
      }
    }
  }
  const Vector3 vec(v[0], v[1], v[2]);
  switch (key) {
    case kw::kRocketState: {
      const int32_t s = TruncToInt(v[0]);
      if (s < kRocketIdle || s > kRocketImpact) {
        // A flight we cannot place ends where it was meant to.
        LogGeneral("UnitRocket::LoadKey: rocket_state %d is no flight phase\n", s);
        // The next Update then calls Impact, at the hit point read from its own key.
        rocket_state = kRocketImpact;
      } else {
        rocket_state = s;
      }
      break;
    }
    case kw::kRocketStartpoint: start_point = vec; break;
    case kw::kRocketManeuverendpoint: maneuver_end = vec; break;
    case kw::kRocketActiveendpoint: active_end = vec; break;
    case kw::kRocketBalisticendpoint: ballistic_end = vec; break;
    case kw::kRocketHitpoint: hit_point = vec; break;
    case kw::kRocketWorkspeed: work_speed = vec; break;
    case kw::kRocketStartspeed: start_speed = vec; break;
    case kw::kRocketStartacceleration: start_acceleration = vec; break;
    case kw::kRocketGravitation: gravitation = v[0]; break;
    // All five numbers have been checked by now, so a bad one never leaves the timeline half
    // replaced.
    case kw::kRocketTimeline: std::copy(v, v + 5, timeline); break;
    case kw::kRocketCoefA: coef[0] = vec; break;
    case kw::kRocketCoefB: coef[1] = vec; break;
    case kw::kRocketCoefC: coef[2] = vec; break;
    case kw::kRocketCoefD: coef[3] = vec; break;
    default: LightEntity::LoadKey(command); break;
  }
}

}  // namespace kvz
