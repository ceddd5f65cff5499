// What keyboard and mouse do to the mission camera: panning and mouse-look, the wheel's height
// levels and follow zoom, aiming at entities, the flight behind an entity, the F1-F4 presets,
// the four bookmarks, the flight to a double-clicked point, the close-up view from a unit and
// the narrowed view. Most of them post a flight or a zoom target that the camera update of each
// frame carries out.
#pragma once

#include "render/math.h"

namespace kvz {

class Entity;

// pi/2 - a: the yaw of a camera looking along an entity facing's angle.
float ComplementAngle(float a);
// The close-up move's duration between two points: their distance at 150 units per second, at
// most 4 seconds.
float CloseUpMoveTime(const Vector3& a, const Vector3& b);
// The rotation by `yaw` about the vertical axis combined with the rotation by `pitch` about x.
Quaternion CameraOrientation(float pitch, float yaw);

// Right drag in camera mode 0: the camera slides along the ground.
void CameraPanRelative(int dx, int dy);
// Right drag in camera mode 1 (and round a followed unit): the camera turns.
void CameraMouseLook(int dx, int dy);
// The camera turned about the entity by `angle`; nothing when it stands straight above it.
void OrbitCameraAroundEntity(Entity* entity, float angle);
// The camera point (x, height above ground, z) after a step of `amount` towards the entity (away
// when negative), stopping in front of it and at most 368 units from it.
void CameraZoomStep(float amount, Entity* entity, float out[3]);
// The yaw and pitch from the camera at a ground point.
void AimAnglesToPoint(const Vector3& point, float* yawOut, float* pitchOut);
// The pitch and yaw that look at the entity from the camera; a null output writes the camera's.
void AimCameraAtEntity(Entity* entity, float* pitchOut, float* yawOut);
// The posted flight's yaw and pitch that look at the entity from the flight's target.
void AimCameraFlightAtEntity(Entity* entity);
// A flight behind the entity: at the camera's height and yaw, or from its template's view.
void MoveCameraBehindEntity(Entity* entity, bool useTemplateView);

// The wheel: the follow zoom towards a followed selection, else the height levels of 44 units
// with the pitch coupling.
void CameraWheel(float notches);
// A flight that looks at a double-clicked ground point.
void FlyToGroundPoint(float x, float z);
// The presets of F1-F4 (index 0..3).
void CameraPreset(int index);
// The bookmarks 0..3: Ctrl stores the camera, else a stored one comes back at once.
void CameraBookmark(int index, bool store);
// The camera at once at a point, height above ground, yaw and pitch.
void PlaceCamera(float x, float z, float height, float yaw, float pitch);
// The close-up view from the selected unit: X or End pressed (Ctrl looks backwards) and
// released.
void CloseUpPress(bool backwards);
void CloseUpRelease();
// Shift: narrows the view onto what is under the pointer, or widens it again.
void ViewZoomPress();

}  // namespace kvz
