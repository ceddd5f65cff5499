// The shapes a player knows the demo's units by, as meshes in a model's own axes (forward +x, up
// +y, the model standing on y = 0): a tank's hull over its tracks, its turret and gun barrel, a
// ship's hull narrowing to the keel with its superstructure, an aircraft's fuselage with its
// canopy and tail and its swept wings.
#pragma once

#include "datakit/model_writer.h"

namespace kvz::datakit {

// A tracked vehicle's upper hull, x -8..8, y 1.2..4, z -4.2..4.2: sloped down to the front and
// the back.
MeshFileSpec TankHullMesh(const MeshMaterial& material);
// Its two track runs along the hull's sides, y 0..2.5, z 4.2..5.6 either side, rounded at both
// ends.
MeshFileSpec TankTracksMesh(const MeshMaterial& material);
// A turret standing on its foot at the origin, up to height 2, narrowing towards its top, its
// front towards +x; in an upright frame (InUprightFrame), as a turning node's mesh is.
MeshFileSpec TankTurretMesh(const MeshMaterial& material);
// A gun barrel along +x from `from` to `to` (points of the same frame as the turret, before
// InUprightFrame) with a thicker muzzle brake at its end.
MeshFileSpec GunBarrelMesh(const Vector3& from, const Vector3& to, float radius, const MeshMaterial& material);
// A mesh drawn in the model's axes, turned into the frame of a node that stands upright
// (gun_models.h's Upright): a point (x, y, z) of the model becomes (x, z, -y) of the node.
MeshFileSpec InUprightFrame(MeshFileSpec mesh);

// A ship's hull, x -14..14, y 0..3.2, z -5..5: a pointed bow at +x, narrowing to the keel.
MeshFileSpec ShipHullMesh(const MeshMaterial& material);
// What stands on its deck: the deckhouse with the bridge over it, the funnel and the mast
// (x -10..-1, up to y 12), and the turret on the foredeck with its gun towards +x, ending at
// `muzzle`.
MeshFileSpec ShipSuperstructureMesh(const Vector3& muzzle, const MeshMaterial& material);

// An aircraft's fuselage, x -9..9 with the nose at +x, y 0..3: the nose cone, the canopy, the
// tail cone and the fin.
MeshFileSpec AircraftFuselageMesh(const MeshMaterial& material);
// Its wings, swept back, spanning z -10..10 at y 1..1.5, and the tailplane.
MeshFileSpec AircraftWingsMesh(const MeshMaterial& material);

}  // namespace kvz::datakit
