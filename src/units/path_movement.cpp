// The move of a unit along a path: the path becomes timed segments on the movement clock, each
// update interpolates the position and headings with an eased progress, and the last one
// finishes the move with the path's totals, the sightings, an interception and the reports to
// the game server, the mission events and the camera.
#include <algorithm>
#include <cmath>

#include "ai/ai_services.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/combat_math.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/object_creation.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "ui/ui_services.h"
#include "units/fr_path.h"
#include "units/unit_base.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz {
namespace {

// Headings closer than this count as equal.
constexpr float kHeadingEpsilon = 0.0001f;
// A diagonal step is this much longer than a straight one.
constexpr float kDiagonalFactor = 1.4f;
// An FRPath holds at most this many steps.
constexpr int kPathSteps = 200;

// Path step kinds.
constexpr uint32_t kStepEnd = 0;
constexpr uint32_t kStepRun = 1;
constexpr uint32_t kStepTurn = 2;
constexpr uint32_t kStepStop = 3;

// Voices of a unit's move.
constexpr int kVoiceInterceptionHeard = 1;
constexpr int kVoiceInterceptionSeen = 2;
constexpr int kVoiceMoveAcknowledged = 6;

// The step (dx, dz) of a world direction 0..7.
constexpr int kDirectionStep[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool IsGroundUnitType(int32_t unitType) { return unitType == kLightGroundUnit || unitType == kHeavyGroundUnit; }

// The steps of a path as movement reads them: a walk never goes past the path's last step, and
// a step of an unknown kind or with a direction above 7 ends the path there (paths also arrive
// from other computers).
struct PathStep {
  uint32_t kind = kStepEnd;
  uint32_t count = 0;
  uint32_t direction = 0;
};

std::vector<PathStep> ReadSteps(FRPath& path, bool& intercepted) {
  std::vector<PathStep> steps;
  intercepted = false;
  path.Rewind();
  for (int i = 0; i < kPathSteps; ++i, path.Next()) {
    PathStep step{path.GetKind(), path.GetCount(), path.GetDirection()};
    if (step.kind == kStepEnd || step.kind > kStepStop || step.direction > 7) break;
    if (step.kind == kStepStop) {
      intercepted = true;
      break;
    }
    steps.push_back(step);
  }
  path.Rewind();
  return steps;
}

// The height a unit stands at: ground units on the ground, the others on the surface (water).
float StandingHeight(const Entity& unit, float x, float z) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return static_cast<float>(unit.state->position[1]);
  return IsGroundUnitType(unit.UnitTypeOf()) ? grid->get_ground_height(x, z) : grid->get_surface_height(x, z);
}

void SetGridMode(Entity& unit, int mode) {
  if (Grid* grid = RunningWorldGrid()) {
    grid->set_entity_mode(&unit, mode);
  } else {
    unit.state->SetGridMode(mode);
  }
}

// The local player's team perceives the entity.
bool PerceivedByLocalTeam(const Entity& entity) {
  const PlayerRecord* local = GetGameState().LocalPlayer();
  return local != nullptr && entity.state->VisibleToTeam(static_cast<uint32_t>(local->teamMask));
}

// The movement time units per world unit of the unit's moves: its speed scaled by its owner's
// unit-speed setting (kept to the table's four settings).
float SpeedFactor(const Entity& unit) {
  const PlayerRecord* owner = GetGameState().Player(unit.Owner());
  const int32_t setting = std::clamp(owner ? owner->unitSpeed : 0, 0, 3);
  return UnitSpeedTimeFactor[setting] * unit.state->speed;
}

// The movement time of a turn by 45 degrees.
float TurnFactor(const Entity& unit, float speedFactor) {
  if (IsInfantryTypeCode(unit.TypeCode())) return 0.0f;
  const int32_t type = unit.UnitTypeOf();
  float turn = 2.0f * speedFactor;
  if (type == kAirUnit) turn *= 10.0f;
  if (type == kWaterUnit || type == kDeepWaterUnit) turn *= 15.0f;
  return turn;
}

// The heading from `from` to `to` eased by s, with its turn rate, as the segment turns: the short
// way round, positive when adding the difference reaches `to`.
void EaseHeading(float from, float to, float s, float speed, float& heading, float& turnRate) {
  float d = std::fabs(to - from);
  if (d > kPi) d = kTwoPi - d;
  if (std::fabs(NormalizeAngle(from + d) - to) <= kHeadingEpsilon) {
    heading = from + d * s;
    turnRate = -speed / 3.0f;
  } else {
    heading = from - d * s;
    turnRate = speed / 3.0f;
  }
  if (d < kHeadingEpsilon) turnRate = 0.0f;
  heading = NormalizeAngle(heading);
}

}  // namespace

const float UnitSpeedTimeFactor[4] = {1.0f, 0.5f, 0.2f, 0.04f};

float NormalizeAngle(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  while (angle < 0.0f) angle += kTwoPi;
  while (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

// ---------------------------------------------------------------- start

int UnitBase::StartPathMovement(float time, FRPath* path, EntityID enter) {
  EntityState& s = *state;
  s.move_wait = 0;
  if (s.attackable) s.attackable->clear();
  // The enemies the search found watching or firing at the way become the unit's lists now that
  // the move is under way; the end of the move reports them and lets the attackers fire.
  if (path != nullptr) path->CommitSightings(*this);
  s.move_record_count = 0;
  s.move_duration = 0.0f;
  s.move_start_pending = 1;
  s.move_enter_target = enter;
  // A move spends what its path says, never more than the unit has: a path can only lower the
  // unit's points.
  s.move_ap_after = s.actionPoints;
  s.move_energy_after = s.energy;
  bool intercepted = false;
  std::vector<PathStep> steps;
  if (path != nullptr) {
    s.move_ap_after = std::clamp(path->GetActionPointsTotal(), 0, std::max(0, s.actionPoints));
    s.move_energy_after = std::clamp(path->GetEnergyTotal(), 0, std::max(0, s.energy));
    steps = ReadSteps(*path, intercepted);
  }
  s.move_intercepted = intercepted ? 1 : 0;
  // A route cut short at an interception makes the unit's group wait a step.
  if (intercepted) s.move_wait = 1;

  s.move_segments.assign(2 * steps.size() + 4, MoveSegment{});
  moveOrShotStarted = true;
  std::vector<MoveSegment>& seg = s.move_segments;
  const float speedFactor = SpeedFactor(*this);
  const float turnFactor = TurnFactor(*this, speedFactor);
  const float pitch = static_cast<float>(GetMoveGridPitch());

  const int32_t facing = s.facing & 7;
  MoveSegment& first = seg[0];
  first.direction = static_cast<uint8_t>(facing);
  first.yaw = first.yaw2 = static_cast<float>(facing) * kPi / 4.0f;
  first.dx = static_cast<float>(s.position[0]);
  first.dz = static_cast<float>(s.position[2]);
  first.time = 0.0f;
  s.move_record_count = 1;

  int32_t heading = facing;
  float elapsed = 0.0f;
  int previousRun = -1;  // the record of the run just before, while a turn may split it
  float runTime = 0.0f;
  float x = first.dx;
  float z = first.dz;
  for (const PathStep& step : steps) {
    const int32_t d = static_cast<int32_t>(step.direction);
    if (step.kind == kStepTurn) {
      int32_t k = std::abs(d - heading);
      if (k > 4) k = 8 - k;
      const float turn = static_cast<float>(k) * turnFactor;
      if (previousRun >= 0 && turn > 0.0f && turn < runTime) {
        // The turret turns toward the new heading during the last part of the run while the hull
        // keeps its heading.
        MoveSegment& run = seg[static_cast<size_t>(previousRun)];
        MoveSegment tail = run;
        const float share = turn / runTime;
        tail.dx = run.dx * share;
        tail.dz = run.dz * share;
        tail.yaw2 = static_cast<float>(d) * kPi / 4.0f;
        tail.direction = static_cast<uint8_t>(d);
        tail.reported = 0;
        run.time -= turn;
        run.dx *= 1.0f - share;
        run.dz *= 1.0f - share;
        seg[static_cast<size_t>(s.move_record_count++)] = tail;
      }
      MoveSegment& rec = seg[static_cast<size_t>(s.move_record_count++)];
      rec.direction = static_cast<uint8_t>(d);
      rec.yaw = rec.yaw2 = static_cast<float>(d) * kPi / 4.0f;
      elapsed += turn;
      rec.time = elapsed;
      heading = d;
      previousRun = -1;
    } else if (step.kind == kStepRun) {
      const float length = static_cast<float>(step.count) * pitch;
      MoveSegment& rec = seg[static_cast<size_t>(s.move_record_count)];
      rec.direction = static_cast<uint8_t>(heading);
      rec.yaw = rec.yaw2 = static_cast<float>(heading) * kPi / 4.0f;
      rec.dx = length * static_cast<float>(kDirectionStep[d][0]);
      rec.dz = length * static_cast<float>(kDirectionStep[d][1]);
      runTime = length * speedFactor * ((d & 1) != 0 ? kDiagonalFactor : 1.0f);
      elapsed += runTime;
      rec.time = elapsed;
      x += rec.dx;
      z += rec.dz;
      previousRun = s.move_record_count++;
    }
  }
  MoveSegment& end = seg[static_cast<size_t>(s.move_record_count + 1)];
  end.yaw = end.yaw2 = static_cast<float>(heading);
  end.dx = x;
  end.dz = z;
  s.move_duration = elapsed;

  if (IsGroundUnitType(UnitTypeOf())) SetGridMode(*this, 1);
  OnMoveStart(time);
  Missions().OnUnitMoved(this);
  if (s.owner == GetGameState().localPlayer && s.move_intercepted == 0 && enter == kNoEntity &&
      platform::Rand() % 100 < 60) {
    GetEntityServices().PlayUnitVoice(kVoiceMoveAcknowledged, this);
  }
  // Everything that asks for the unit's place sees the destination from now on; only the drawing
  // follows the segments. The kind's own placement keeps an aircraft at its flight height and a
  // ship at the waterline.
  SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(z),
                        static_cast<int32_t>(StandingHeight(*this, x, z)), true, true);
  s.flags |= kStateBusy;
  return 0;
}

// ---------------------------------------------------------------- update

int UnitBase::UpdatePathMovement(float time, MotionSample& sample) {
  EntityState& s = *state;
  if (s.move_segments.empty()) {
    s.flags &= ~static_cast<uint32_t>(kStateBusy);
    return -1;
  }
  s.flags |= kStateBusy;
  std::vector<MoveSegment>& seg = s.move_segments;
  const float now = kMovementClockRate * time;
  if (s.move_start_pending != 0) {
    s.move_start_pending = 0;
    seg[0].time = now;
  }
  const float e = now - seg[0].time;
  if (e > s.move_duration) {
    FinishPathMovement(time);
    return -1;
  }

  float x = seg[0].dx;
  float z = seg[0].dz;
  int current = -1;
  for (int i = 1; i < s.move_record_count; ++i) {
    if (seg[static_cast<size_t>(i)].time < e) {
      x += seg[static_cast<size_t>(i)].dx;
      z += seg[static_cast<size_t>(i)].dz;
    } else {
      current = i;
      break;
    }
  }
  sample = MotionSample{};
  if (current < 0) {
    // A move without a step: it shows its start until it finishes.
    sample.x = x;
    sample.z = z;
    sample.yaw = NormalizeAngle(seg[0].yaw);
    return 0;
  }
  MoveSegment& c = seg[static_cast<size_t>(current)];
  MoveSegment& p = seg[static_cast<size_t>(current - 1)];
  const float start = current == 1 ? 0.0f : p.time;
  const float f = e == start ? 0.0f : (e - start) / (c.time - start);
  const float smooth = f * f * (3.0f - 2.0f * f);
  const float speed = 6.0f * f * (1.0f - f);
  x += smooth * c.dx;
  z += smooth * c.dz;

  float yaw = 0.0f;
  float turnRate = 0.0f;
  EaseHeading(p.yaw, c.yaw, smooth, speed, yaw, turnRate);
  float yaw2 = 0.0f;
  float unused = 0.0f;
  EaseHeading(p.yaw2, c.yaw2, smooth, speed, yaw2, unused);

  if (p.reported == 0) {
    p.reported = 1;
    UpdateDetectionAt(x, z, c.direction);
  }
  sample.x = x;
  sample.z = z;
  sample.yaw = yaw;
  sample.turret_yaw = NormalizeAngle(yaw2 - yaw);
  sample.pitch = 0.0f;
  sample.fraction = f;
  sample.smooth = smooth;
  sample.speed = speed;
  sample.turn_rate = turnRate;
  return 0;
}

// ---------------------------------------------------------------- finish

void UnitBase::FinishPathMovement(float time) {
  EntityState& s = *state;
  const MoveSegment end = s.move_segments[static_cast<size_t>(s.move_record_count + 1)];
  const int32_t facing = static_cast<int32_t>(end.yaw) & 7;
  const float x = end.dx;
  const float z = end.dz;
  SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(z),
                        static_cast<int32_t>(StandingHeight(*this, x, z)), true, true);
  SetFacing(facing, true);
  s.actionPoints = s.move_ap_after;
  s.energy = s.move_energy_after;
  if (IsGroundUnitType(UnitTypeOf())) SetGridMode(*this, 0);
  RefreshAllModelNodes();
  s.move_segments.clear();
  s.move_segments.shrink_to_fit();
  const int32_t unitType = UnitTypeOf();
  if (!IsInfantryTypeCode(TypeCode()) && unitType != kAirUnit && unitType != kWaterUnit && unitType != kDeepWaterUnit) {
    AlignToTerrain(x, z, static_cast<float>(facing) * kPi / 4.0f, true);
  }
  UpdateDetectionAt(x, z, facing);
  // A unit outside a group path keeps its index; a move of the group's adds its points.
  if (path_points_pending > 0) path_point_index += path_points_pending;
  path_points_pending = 0;

  PlayerVisibility& visibility = GetPlayerVisibility();
  visibility.MarkDetected(*s.seen, s.owner);
  visibility.MarkSeenThisPass(*s.heard, s.owner);
  s.flags &= ~static_cast<uint32_t>(kStateBusy);

  const bool intercepted = s.move_intercepted != 0;
  if (intercepted) {
    ClearActionCommands();
    if (s.owner == GetGameState().localPlayer) {
      if (s.seen->count() > 0) {
        GetEntityServices().PlayUnitVoice(kVoiceInterceptionSeen, this);
      } else if (s.heard->count() > 0) {
        GetEntityServices().PlayUnitVoice(kVoiceInterceptionHeard, this);
      }
      for (const TAIUnitList* list : {s.seen.get(), s.heard.get()}) {
        for (uint16_t i = 0; i < list->count(); ++i) {
          Entity* enemy = list->get(i);
          if (enemy == nullptr) continue;
          ShowInterceptionMarker(*this, *enemy);
          const float place[3] = {static_cast<float>(enemy->state->position[0]),
                                  static_cast<float>(enemy->state->position[1]),
                                  static_cast<float>(enemy->state->position[2])};
          Ui().AddEventMessageAt(Texts().Get("war_enemyinterc"), 0, place, nullptr);
        }
      }
    }
    s.flags |= kStateBusy;
    PublishSightings();
  }
  UpdateSight();
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  move_end_time = time;
  OnMoveEnd(time);
  Server().EndMove(Id(), -1);
  if (!intercepted) GoInside(s.move_enter_target, true);
  Missions().OnUnitMoved(this);
  Missions().OnUnitAction(0, this);
  FollowMovingUnit(this);
}

// ---------------------------------------------------------------- sightings and effects

void UnitBase::PublishSightings() {
  EntityState& s = *state;
  PlayerVisibility& visibility = GetPlayerVisibility();
  visibility.MarkDetected(*s.seen, s.owner);
  visibility.MarkSeenThisPass(*s.heard, s.owner);
  if (s.attackers == nullptr) return;
  if (s.attackers->count() == 0) {
    s.flags &= ~static_cast<uint32_t>(kStateBusy);
    return;
  }
  // The enemies fire in turn; the combat keeps the unit busy until the last one has.
  auto record = std::make_unique<AttackRecord>();
  record->attackers = std::move(s.attackers);
  record->target = Id();
  s.attackers = std::make_unique<TAIUnitList>(true);
  GetCombatMath().ResolveAttackRecord(std::move(record));
}

void ShowInterceptionMarker(Entity& unit, Entity& enemy) {
  const UnitProjection* footprint = enemy.unitTemplate ? enemy.unitTemplate->footprint.get() : nullptr;
  const float h = static_cast<float>(footprint ? footprint->height : 0);
  const float* at = enemy.state->floatPosition;
  if (Entity* cursor = CreateUnit("Cursor", kNeutralPlayer, kNoEntity)) {
    Grid* grid = RunningWorldGrid();
    const float surface = grid ? grid->get_surface_height(at[0], at[2]) : at[1];
    cursor->SetPosition(enemy.state->position[0], enemy.state->position[2], static_cast<int32_t>(surface + 2.0f * h),
                        true, false);
    cursor->SetFacing(0, true);
    InitUnit(cursor);
  }
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  RayEnd from;
  from.kind = kRayEndPoint;
  from.point[0] = at[0];
  from.point[1] = at[1] + h;
  from.point[2] = at[2];
  RayEnd to;
  to.kind = kRayEndPoint;
  to.point[0] = unit.state->floatPosition[0];
  to.point[1] = unit.state->floatPosition[1] + h;
  to.point[2] = unit.state->floatPosition[2];
  grid->add_ray(&from, &to, 13, 64, 3.0f, 1.0f, 1.0f, 1.0f);
}

void UnitBase::SetMovementEffects(bool on, float) {
  if (on) {
    const bool visible = PerceivedByLocalTeam(*this);
    if (state->model != nullptr) {
      for (int32_t node : move_smoke_nodes) SetNodeEmitter(node, true, -1.0f);
      for (int32_t node : start_smoke_nodes) SetNodeEmitter(node, true, -1.0f);
    }
    SetAllEmitterParameter(visible);
  } else if (!state->nodeEmitters.empty()) {
    for (int32_t node : move_smoke_nodes) SetNodeEmitter(node, false, -1.0f);
    for (int32_t node : start_smoke_nodes) SetNodeEmitter(node, false, -1.0f);
  }
}

// The start and stop samples of a unit whose movement sound mixes them around its engine loop:
// the second and third of its movement samples.
void UnitBase::OnMoveStart(float time) {
  SetMovementEffects(true, time);
  const UnitTemplate* t = unitTemplate;
  if (t && t->movementSoundType == kMoveSoundStartEndMix && t->movementSampleCount > 1 && t->movementSamples[1]) {
    GetEntityServices().PlaySampleAtEntity(t->movementSamples[1], this);
  }
}

void UnitBase::OnMoveEnd(float time) {
  SetMovementEffects(false, time);
  const UnitTemplate* t = unitTemplate;
  if (t && t->movementSoundType == kMoveSoundStartEndMix && t->movementSampleCount > 2 && t->movementSamples[2]) {
    GetEntityServices().PlaySampleAtEntity(t->movementSamples[2], this);
  }
  GetEntityServices().SetSoundEmitterState(this, 2);
}

}  // namespace kvz
