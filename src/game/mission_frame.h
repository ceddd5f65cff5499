// The mission frame: one step of the running game while the application is in mission mode, from
// the first frame's events, briefing and autosave through the camera, the selection's move range
// and queued attack, weather, projectiles, computer players, the entity pass and the player tick,
// the picking under the pointer, the visible set and the effects, to drawing, group orders and
// the ambient sound. Also the view and scene of the end-of-mission flight, which share its steps.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"
#include "render/math.h"
#include "render/renderer.h"

namespace kvz {

class Entity;

// Numbers of the frame.
constexpr float kPickRayLength = 680.0f;
// Squared pixel distances within which an entity's screen point counts as under the pointer:
// for the hover entity without the selection, and for the hover entity of everything.
constexpr float kHoverPickLimitSquared = 256.0f;
constexpr float kHoverPickLimitSquaredAll = 1024.0f;
// How long a foreign or empty hover waits before the service panel closes, and the idle value.
constexpr float kHoverTimeoutSeconds = 4.0f;
constexpr float kHoverTimeoutIdle = -10.0f;
// The left button held this long locks the move preview.
constexpr float kPreviewLockHold = 0.24f;
// The fog table's power.
constexpr float kFogTablePower = 2.0f;
// The ambient sound set is looked at every this many frames.
constexpr int32_t kAmbientSoundPeriod = 10;
// The folder the first frame's autosave goes to.
constexpr const char* kAutosaveFolder = "save\\autosave1";

// The marker the terrain drawing shows under the pointer: the ground point with x and z - 1
// truncated, and the half-resolution tile of that point.
struct TerrainMarker {
  bool valid = false;
  int32_t x = 0;
  float y = 0.0f;
  int32_t z = 0;
  uint32_t tileX = 0;
  uint32_t tileZ = 0;
};

// What the frame keeps between frames besides the game state.
struct MissionFrameState {
  // The entity whose service panel the hover opened last (kNoEntity none); an id, so that a
  // deleted entity is never reached through it.
  EntityID lastHovered = kNoEntity;
  // Game time at which an unanswered hover closes the service panel; kHoverTimeoutIdle idle.
  float hoverTimeout = kHoverTimeoutIdle;
  int32_t ambientCounter = 0;
  // This frame's pointer ray: its unit direction from the eye.
  Vector3 rayDirection;
  // What the frame's picks under the pointer were taken from: the eye, the near plane of its view
  // (a corner and the two edges) and the pointer's place; valid once a mission frame has picked.
  struct PickView {
    bool valid = false;
    Vector3 eye, corner, horizontal, vertical;
    int32_t pointerX = 0, pointerY = 0;
  } pickView;
  TerrainMarker terrainMarker;
  ViewFrustum frustum;
};

MissionFrameState& GetMissionFrameState();
// Back to the program-start state (tests; the mission load resets the first-frame flag of the
// game state, not this).
void ResetMissionFrame();

// The near plane of the frame's projection for an eye h above the surface: 2.0 above 20 units,
// else the larger of 0.1 and 0.1 h.
float NearPlaneForHeight(float h);

// One mission frame.
void MissionFrame();

// The frame's picks under the pointer (the ground point, the move preview, the entities under it)
// taken again from the last frame's view when the pointer (px, py), which the caller hands in, has
// moved since that frame picked: a click that comes with its pointer's move, before any frame has
// looked there, acts on what it lands on. Nothing outside a mission or while the pointer is where
// the frame picked.
void RepickUnderPointer(int32_t px, int32_t py);

// The move range of the one selected unit on the world grid, computed in the shared move
// buffers, where the frame's move preview and the move order read it: the range drawn into the
// grid's range texture and shown with the preview around the unit's cell, and the transporters
// the unit can reach. A unit inside a transporter has no range (nor one while a path is drawn).
// The caller refreshes the unit's attackable targets.
void ShowMoveRange(Entity& unit);

// The frame's camera: full-screen viewport, projection with the field of view (aspect height /
// width, the near plane from the eye's height above the surface, the far plane at the view
// distance) and the view from the camera point; the renderer's camera and the frame's frustum
// follow.
void SetUpFrameCamera(float fieldOfView);
// The view distance of the running grid (the menu's choice without one): the far plane and the
// end of the fog.
float FrameViewDistance();
// What the frame sees and animates once the entities have moved: the distance fog (the fade runs
// to the view distance, with the fog table of power 2.0), the visible set, with `clouds` the
// clouds' drift, the node effects near the camera and the particle emitters.
void UpdateFrameScene(float gameTime, bool clouds);

// The end-of-mission flight's view (the frame's camera with a field of view of pi/2) and scene
// (fog, visible set, node effects and particles before the frame is drawn).
void EndFlightView();
void EndFlightScene(float gameTime);

}  // namespace kvz
