// The fire routines' building blocks: see fire_blocks.h.
#include "units/fire_blocks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/float_pi.h"
#include "entities/bullet.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "units/classes/unit_rocket.h"
#include "world/grid.h"
#include "world/grid_rays.h"

namespace kvz {
namespace {

// Supplies the steps that the units' fire and animation code is put together from: muzzle effects,
// beams, rockets, emitters and node turns. An effect's length flows from SpawnMuzzleEffect into
// LengthenFirePhase, and rockets pass through LaunchShotRocket, which reads the running shot, to
// LaunchRocket, which creates the entity. Node turns end in SetNodeMatrix and beams in
// DrawFireRay. One observer pointer, shared by the whole program and null at first, is told of
// muzzles, rays, emitters and launches.
FireObserver*& Observer() {
  static FireObserver* observer = nullptr;
  return observer;
}

}  // namespace

// Converting a float that is not finite or does not fit the integer is undefined, hence both
// guards. NaN and infinity give 0, 70000 gives 65535, and -12.7 is cut to -12.
int32_t WorldCoordinate(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -65536.0f, 65535.0f));
}

// Only the pointer is kept, so the observer must outlive its registration; nullptr ends it.
void SetFireObserver(FireObserver* observer) { Observer() = observer; }
FireObserver* GetFireObserver() { return Observer(); }

// The pitch is applied before the yaw, so it always tilts in the plane the yaw then turns. At a
// pitch of pi/2 the direction is vertical whatever the yaw.
Vector3 AimedDirection(float yaw, float pitch) {
  Quaternion qp;
  qp.FromAxisAngle(Vector3(0.0f, 0.0f, -1.0f), pitch);
  Quaternion qy;
  qy.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), yaw);
  Matrix4 m;
  (qp * qy).ToMatrix(m);
  // The image of (1, 0, 0) under the row-vector transform is the matrix's row 0.
  return {m.m[0][0], m.m[0][1], m.m[0][2]};
}

float SpawnMuzzleEffect(Entity& shooter, const Entity& target, const char* node, const float point[3], float yaw,
                        float pitch) {
  const int32_t kind = target.UnitTypeOf();
  int32_t row = -1;
  // The target's unit type is the index of the weapon slot. A type outside the slots, or a shooter
  // without a template, leaves the row at -1: no effect is spawned and the length is 0, though the
  // observer still hears of the muzzle.
  if (shooter.unitTemplate != nullptr && kind >= 0 && kind < kWeaponSlots) row = shooter.unitTemplate->weapons[kind];
  if (FireObserver* o = Observer()) o->OnMuzzle(node, row, yaw, pitch);
  if (row < 0) return 0.0f;
  return Weapons().SpawnShotEffectAimed(row, point[0], point[1], point[2], yaw, pitch, true);
}

void LengthenFirePhase(Entity& shooter, float length) {
  // Never shortens the phase, so after several muzzles the longest effect counts.
  shooter.state->attack_fire_time = std::max(shooter.state->attack_fire_time, length);
}

void FireMuzzles(Entity& shooter, const Entity& target, const char* const* nodes, int count, float yaw, float pitch) {
  for (int i = 0; i < count; ++i) {
    float point[3];
    // A node the model lacks is passed over and the remaining muzzles still fire.
    if (!shooter.GetNodePosition(nodes[i], point)) continue;
    LengthenFirePhase(shooter, SpawnMuzzleEffect(shooter, target, nodes[i], point, yaw, pitch));
  }
}

void StartNodeEmitter(Entity& shooter, const char* node) {
  if (FireObserver* o = Observer()) o->OnEmitter(node);
  shooter.SetNodeEmitterByName(node, true);
}

void NoteRay(int32_t style, uint32_t colour, float lifetime) {
  if (FireObserver* o = Observer()) o->OnRay(style, colour, lifetime);
}

UnitRocket* LaunchRocket(const char* templateName, const RocketLaunch& launch, const float* createAt) {
  // createAt moves only the place where the entity is made; its flight still begins at
  // launch.start.
  const float at[3] = {createAt ? createAt[0] : launch.start.x, createAt ? createAt[1] : launch.start.y,
                       createAt ? createAt[2] : launch.start.z};
  // The height is passed last: the order is x, z, y.
  Entity* entity = Server().CreatePlacedEntity(templateName, kRocketOwner, WorldCoordinate(at[0]),
                                               WorldCoordinate(at[2]), WorldCoordinate(at[1]), 0);
  auto* rocket = dynamic_cast<UnitRocket*>(entity);
  if (rocket == nullptr) {
    // A template of another class would stand where it was made for good: take it away again.
    if (entity != nullptr) Server().DestroyEntity(entity->Id());
    return nullptr;
  }
  if (FireObserver* o = Observer()) o->OnLaunch(templateName, launch);
  rocket->Launch(launch.start, launch.direction, launch.startSpeed, launch.startAcceleration, launch.hitPoint,
                 launch.totalTime, launch.maneuverWeight, launch.activeWeight, launch.ballisticWeight,
                 launch.swimWeight, launch.gravitation);
  return rocket;
}

namespace {

// Lets callers pass on a -1 from a failed find_node, or turn nodes of an entity without a model,
// without checking first.
bool HasNode(const Entity& entity, int32_t node) {
  const ConstAnim* model = entity.state->model;
  return model != nullptr && node >= 0 && node < model->node_count() && entity.state->nodeMatrixOverrides != nullptr;
}

}  // namespace

void SetNodeMatrix(Entity& entity, int32_t node, const Matrix4& matrix) {
  if (!HasNode(entity, node)) return;
  entity.state->nodeMatrixOverrides->set(node, matrix);
  // Asked for after the new matrix is stored, as the node's lighting depends on how it is turned.
  links::RequestRelight(&entity, node, 0);
}

// The entity is held by id and the node by index, -1 without a model, so the end can follow the
// node as it moves.
RayEnd NodeRayEnd(const Entity& entity, const char* node) {
  RayEnd end;
  end.kind = kRayEndEntity;
  end.entity = entity.Id();
  end.node = entity.state->model ? entity.state->model->find_node(node) : -1;
  end.flags = kRayEndFollow;
  return end;
}

Matrix4 ShiftedMatrix(float x, float y) {
  Matrix4 m;
  Matrix4::SetIdentity(m);
  // With row vectors the shift sits in the matrix's last row.
  m.m[3][0] = x;
  m.m[3][1] = y;
  return m;
}

void TurnNodeAbout(Entity& entity, int32_t node, const Vector3& axis, float angle) {
  if (!HasNode(entity, node)) return;
  Quaternion q;
  q.FromAxisAngle(axis, angle);
  Matrix4 rotation;
  q.ToMatrix(rotation);
  // The matrix is built from this angle alone and replaces the previous one, so callers pass the
  // whole angle, not a step.
  SetNodeMatrix(entity, node, rotation);
}

void TurnNode(Entity& entity, int32_t node, int axis, float angle) {
  // Has to be checked here as well, because rest_axis is read through the model before
  // TurnNodeAbout makes its own check.
  if (!HasNode(entity, node)) return;
  TurnNodeAbout(entity, node, entity.state->model->rest_axis(node, axis), angle);
}

UnitRocket* LaunchShotRocket(Entity& shooter, const char* templateName, const float start[3],
                             const Vector3& direction, const LaunchProfile& profile, const float* createAt) {
  const Bullet* shot = shooter.state->attack_shot;
  // The impact point and flight time come from the shot, so without one no rocket is launched.
  if (shot == nullptr) return nullptr;
  RocketLaunch launch;
  launch.start = Vector3(start[0], start[1], start[2]);
  launch.direction = direction;
  launch.startSpeed = profile.startSpeed;
  launch.startAcceleration = profile.startAcceleration;
  const float* impact = shot->GetImpactPoint();
  launch.hitPoint = Vector3(impact[0], impact[1], impact[2]);
  launch.totalTime = shot->GetFlightTime();
  launch.maneuverWeight = profile.maneuverWeight;
  launch.activeWeight = profile.activeWeight;
  launch.ballisticWeight = profile.ballisticWeight;
  launch.swimWeight = profile.swimWeight;
  launch.gravitation = profile.gravitation;
  return LaunchRocket(templateName, launch, createAt);
}

UnitRocket* LaunchBasicRocket(Entity& shooter, const float point[3], float pitch, float gravity,
                              const char* templateName) {
  const EntityState& s = *shooter.state;
  // Only the gravity varies between callers; the other values are the same for all basic rockets.
  const LaunchProfile basic{15.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, gravity};
  return LaunchShotRocket(shooter, templateName, point, AimedDirection(s.attack_target_yaw + s.attack_turret_yaw, pitch),
                          basic);
}

void DrawFireRay(const RayEnd& start, const RayEnd& end, int32_t style, uint32_t colour, float lifetime, float a,
                 float b, float c) {
  // A beam of no lifetime would never be taken down: every fire-routine beam lives a little.
  constexpr float kShortestBeam = 0.05f;
  // Written as a negation so that NaN is raised to the minimum too; a plain less-than would let it
  // through.
  if (!(lifetime >= kShortestBeam)) lifetime = kShortestBeam;
  NoteRay(style, colour, lifetime);
  if (Grid* grid = RunningWorldGrid()) grid->add_ray(&start, &end, style, colour, lifetime, a, b, c);
}

void FireRocketTubes(Entity& shooter, EntityID targetId, int tubes, const char* muzzleName, const char* launchName) {
  // tubes must be from 2 to 9: the number becomes a single digit, and half of it is a divisor
  // below. The names need at least 7 and 11 characters.
  const int n = platform::Rand() % tubes;
  // The tube's digit is the muzzle name's seventh character and the launch name's eleventh.
  std::string muzzle = muzzleName;
  std::string launcher = launchName;
  muzzle[6] = static_cast<char>('1' + n);
  launcher[10] = static_cast<char>('1' + n);
  float m[3];
  float l[3];
  if (!shooter.GetNodePosition(muzzle.c_str(), m) || !shooter.GetNodePosition(launcher.c_str(), l)) return;
  if (const Entity* target = GetEntityTable().FindEntity(targetId)) {
    const EntityState& s = *shooter.state;
    LengthenFirePhase(shooter, SpawnMuzzleEffect(shooter, *target, muzzle.c_str(), m,
                                                 s.attack_target_yaw + s.attack_turret_yaw, kRocketTubePitch));
    char smoke[] = "_normal_smoke01";
    // The first half of the tubes smokes from node 1, the second from node 2: of six tubes, n 0 to
    // 2 give '1' and 3 to 5 give '2'.
    smoke[14] = static_cast<char>('1' + n / (tubes / 2));
    StartNodeEmitter(shooter, smoke);
  }
  // A target gone since the attack began still gets its rocket: the shot flies all the same.
  LaunchBasicRocket(shooter, l, kRocketTubePitch, 2.0f);
  for (const char* post : {"_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"}) {
    StartNodeEmitter(shooter, post);
  }
}

// The formulas differ by whole turns where they meet, so no jump shows: the aim phase ends at 40
// pi and the fire phase begins at 20 pi, whose halves meet at 40 pi and 60 pi. The speed also
// matches at the half, then falls to zero at 70 pi, 35 full turns.
float BarrelSpinAngle(int32_t phase, float fraction) {
  const float g = fraction;
  if (phase == 2) return 40.0f * kPi * g * g;
  if (phase == 3) return g < 0.5f ? (40.0f * g + 20.0f) * kPi : (g * (80.0f - 40.0f * g) + 30.0f) * kPi;
  return 0.0f;
}

float RolledWheelAngle(float angle, float distance) {
  // Two radians per unit of distance, which is rolling without slip for a wheel of radius 0.5.
  angle -= 2.0f * distance;
  // fmod keeps the sign, so the result may be negative: angle 1 and distance 4 give -7, which
  // becomes about -0.72, the same wheel position.
  if (angle < 0.0f || angle > 2.0f * kPi) angle = std::fmod(angle, 2.0f * kPi);
  return angle;
}

void AddShotBeam(const float from[3], const float to[3], int32_t style, uint32_t colour, float lifetime, float a,
                 float b, float c) {
  RayEnd start;
  RayEnd end;
  for (int i = 0; i < 3; ++i) {
    start.point[i] = from[i];
    end.point[i] = to[i];
  }
  // Both ends are plain points that follow no node; the minimum lifetime is applied in this call.
  DrawFireRay(start, end, style, colour, lifetime, a, b, c);
}

}  // namespace kvz
