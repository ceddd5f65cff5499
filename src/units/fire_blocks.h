// The pieces every unit class's fire routine is built from: node positions, the aimed muzzle
// effect, the longer fire phase, node emitters, beams and the guided rocket, plus the barrel spin
// curve of the gatling guns. An observer sees each of them (kvz-sim's fire log, tests).
#pragma once

#include <cstdint>

#include "entities/entity_id.h"
#include "render/math.h"
#include "world/grid_rays.h"

namespace kvz {

class Entity;
class UnitRocket;

// Everything a rocket launch is given, in the order UnitRocket::Launch takes it.
struct RocketLaunch {
  Vector3 start;
  Vector3 direction;
  float startSpeed = 0.0f;
  float startAcceleration = 0.0f;
  Vector3 hitPoint;
  float totalTime = 0.0f;
  float maneuverWeight = 0.0f;
  float activeWeight = 0.0f;
  float ballisticWeight = 0.0f;
  float swimWeight = 0.0f;
  float gravitation = 0.0f;
};

// Watches what fire routines show; installed by tools and tests, none by the game.
class FireObserver {
 public:
  virtual ~FireObserver() = default;
  virtual void OnMuzzle(const char* node, int32_t row, float yaw, float pitch) = 0;
  virtual void OnEmitter(const char* node) = 0;
  virtual void OnRay(int32_t style, uint32_t colour, float lifetime) = 0;
  virtual void OnLaunch(const char* templateName, const RocketLaunch& launch) = 0;
};
void SetFireObserver(FireObserver* observer);
FireObserver* GetFireObserver();

// A point's coordinate as the game server's whole-number field: truncated toward zero, and held
// inside the world so that a wild point (a damaged save) never overflows the conversion.
int32_t WorldCoordinate(float v);

// The owner of rockets and torpedoes in flight.
constexpr int32_t kRocketOwner = 11;

// The unit vector (1, 0, 0) turned by the pitch about (0, 0, -1) and then by the yaw about
// (0, 1, 0): (cos p cos y, sin p, cos p sin y), y being up.
Vector3 AimedDirection(float yaw, float pitch);

// The muzzle effect at a named node of the shooter, with the row of the shooter template's
// weapon for the target's unit type, and the sound on; the effect's length (0 when the target
// or the row is missing). The node's position is looked up by the caller.
float SpawnMuzzleEffect(Entity& shooter, const Entity& target, const char* node, const float point[3], float yaw,
                        float pitch);
// The fire phase lasts at least `length` (both sides may carry a class's constant).
void LengthenFirePhase(Entity& shooter, float length);
// The muzzle effects of a row of gun muzzles, in order, at one yaw and pitch, each lengthening
// the fire phase to its effect; missing nodes are skipped.
void FireMuzzles(Entity& shooter, const Entity& target, const char* const* nodes, int count, float yaw, float pitch);
// Starts the emitter of a named model node (left alone while it runs; nothing when missing).
void StartNodeEmitter(Entity& shooter, const char* node);
// Tells the observer of a beam drawn by a fire routine.
void NoteRay(int32_t style, uint32_t colour, float lifetime);

// A rocket of the template for player 11, through the game server, made at `createAt` (the
// launch's start point when null; truncated) and launched at once; null when the game server
// hands no entity back (a network client).
UnitRocket* LaunchRocket(const char* templateName, const RocketLaunch& launch, const float* createAt = nullptr);

// Turns a model node (-1: none) about its rest axis 0, 1 or 2 by an angle, as an override of its
// animation, and has it relit at once; nothing without a model or overrides.
void TurnNode(Entity& entity, int32_t node, int axis, float angle);
// The same about an axis of the node's own frame.
void TurnNodeAbout(Entity& entity, int32_t node, const Vector3& axis, float angle);
// A model node's (-1: none) override of its animation set to a matrix, relit at once.
void SetNodeMatrix(Entity& entity, int32_t node, const Matrix4& matrix);
// A beam end that follows a node of the entity every frame (node -1 without a model or node).
RayEnd NodeRayEnd(const Entity& entity, const char* node);

// The rocket vehicles' shot: tube n = rand() % tubes fires from "_shot0<n+1>_rocket" and
// "_respawn_0<n+1>_rocket" (both must exist): with the target still there the muzzle effect at
// pitch pi/7 and the smoke "_normal_smoke0<1 + n / (tubes / 2)>", then the "_rocket_basic" (15,
// 0.5, weights 1, 1, 0, 0, gravity 2) and the four smoke posts.
// Other launchers name their tubes "<muzzle>" and "<launch>" with the tube's digit at the same
// places.
void FireRocketTubes(Entity& shooter, EntityID target, int tubes, const char* muzzle = "_shot01_rocket",
                     const char* launch = "_respawn_01_rocket");
// The muzzle pitch of the rocket vehicles.
constexpr float kRocketTubePitch = 3.14159265358979f / 7.0f;
// The "_rocket_basic" (15, 0.5, 1:1:0:0) from a launch point along the firing yaw at a pitch, to
// the attack's impact point in its flight time; null when none was made. Another template may fly
// the same profile.
UnitRocket* LaunchBasicRocket(Entity& shooter, const float point[3], float pitch, float gravity,
                              const char* templateName = "_rocket_basic");

// How a rocket of a fire routine flies: its start speed and acceleration, the weights of its
// maneuver, active, ballistic and swim phases, and its gravitation.
struct LaunchProfile {
  float startSpeed;
  float startAcceleration;
  float maneuverWeight;
  float activeWeight;
  float ballisticWeight;
  float swimWeight;
  float gravitation;
};
// The big rocket fired straight up at buildings, the anti-aircraft rocket, and the torpedo.
constexpr LaunchProfile kBigheadProfile{55.0f, 0.5f, 20.0f, 20.0f, 60.0f, 0.0f, 100.0f};
constexpr LaunchProfile kAirAttackProfile{55.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f};
constexpr LaunchProfile kTorpedoProfile{55.0f, 0.5f, 10.0f, 0.0f, 10.0f, 80.0f, 100.0f};
// A rocket of the template with the profile from `start` along `direction` to the attack's
// impact point in its flight time, made at `createAt` (the start when null); null when the
// attack has no shot or none was made.
UnitRocket* LaunchShotRocket(Entity& shooter, const char* templateName, const float start[3],
                             const Vector3& direction, const LaunchProfile& profile, const float* createAt = nullptr);

// The beam of a fire routine (through the running world grid, not kept: it ends with its lifetime,
// at least 0.05 s so that none is a permanent one nobody removes) and the observer's note of it.
void DrawFireRay(const RayEnd& start, const RayEnd& end, int32_t style, uint32_t colour, float lifetime, float a,
                 float b, float c);

// The angle of a spinning barrel bundle in an attack phase (2 aim, 3 fire) at a fraction 0..1 of
// it: it speeds up over the aim phase to 40 pi and runs on to 70 pi over the fire phase;
// 0 in every other phase.
float BarrelSpinAngle(int32_t phase, float fraction);

// The wheels' angle after driving a distance: back by two radians per unit, brought into
// (-2 pi, 0] by the remainder whenever it leaves [0, 2 pi].
float RolledWheelAngle(float angle, float distance);

// A beam from a muzzle to the attack's impact point, both fixed world points, that fades away by
// itself after its lifetime (at least 0.05 s, so it is never a permanent one nobody removes);
// the observer hears of it, a world grid draws it.
void AddShotBeam(const float from[3], const float to[3], int32_t style, uint32_t colour, float lifetime,
                 float a, float b, float c);

}  // namespace kvz
