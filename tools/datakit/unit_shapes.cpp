// The shapes of the demo's units: see unit_shapes.h.
#include "datakit/unit_shapes.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kvz::datakit {
namespace {

// A side profile in the x-y plane swept across z from z0 to z1.
MeshFileSpec SideProfile(const std::vector<std::pair<float, float>>& xy, float z0, float z1, const MeshMaterial& m) {
  // The outline lies flat at z0 and the sweep covers z1 - z0, so a call with z0 below z1 sweeps
  // towards +z. The near track run, from 4.2 to 5.6, is swept by 1.4.
  std::vector<Vector3> outline;
  for (const auto& [x, y] : xy) outline.push_back({x, y, z0});
  return ExtrudedMesh(outline, {0, 0, z1 - z0}, m);
}

// An outline in the x-z plane at height y.
std::vector<Vector3> PlanAt(const std::vector<std::pair<float, float>>& xz, float y) {
  std::vector<Vector3> out;
  for (const auto& [x, z] : xz) out.push_back({x, y, z});
  return out;
}

// A cross-section in the y-z plane at x, scaled about (cy, 0).
std::vector<Vector3> SectionAt(const std::vector<std::pair<float, float>>& yz, float x, float scale, float cy,
                               float lift = 0.0f) {
  // The scaling pulls y towards cy and z towards 0, and lift is added afterwards, so it isn't
  // scaled itself. In the aircraft's tail (scale 0.45, cy 1.5, lift 0.6) the point (2.7, 1.1)
  // becomes y 1.5 + 1.2 * 0.45 + 0.6 = 2.64 and z 0.495.
  std::vector<Vector3> out;
  for (const auto& [y, z] : yz) out.push_back({x, cy + (y - cy) * scale + lift, z * scale});
  return out;
}

// A box with its corners cut: an octagon in the x-z plane from y0 to y1.
MeshFileSpec Block(float x0, float x1, float y0, float y1, float z0, float z1, float cut, const MeshMaterial& m) {
  // The eight points run round the outline in one direction. The cut has to stay under half of the
  // shorter side, or neighbouring corners meet or cross; a side 1.2 long with a cut of 0.3 keeps a
  // straight edge of 0.6.
  return ExtrudedMesh(PlanAt({{x0 + cut, z0}, {x1 - cut, z0}, {x1, z0 + cut}, {x1, z1 - cut},
                              {x1 - cut, z1}, {x0 + cut, z1}, {x0, z1 - cut}, {x0, z0 + cut}},
                             y0),
                      {0, y1 - y0, 0}, m);
}

}  // namespace

MeshFileSpec TankHullMesh(const MeshMaterial& material) {
  // The outer faces at z 4.2 and -4.2 are where the inner faces of TankTracksMesh start, so a
  // change of the hull's width has to be made there too.
  return SideProfile({{-8, 1.2f}, {8, 1.2f}, {8, 2.2f}, {5.5f, 4}, {-6.8f, 4}, {-8, 3.2f}}, -4.2f, 4.2f, material);
}

MeshFileSpec TankTracksMesh(const MeshMaterial& material) {
  const std::vector<std::pair<float, float>> run = {{-7.2f, 0},   {7.2f, 0},    {8, 0.9f}, {8, 1.8f},
                                                    {7.4f, 2.5f}, {-7.4f, 2.5f}, {-8, 1.8f}, {-8, 0.9f}};
  // Both runs share one profile and are given their lower z first, so both sweep towards +z, the
  // left one from -5.6 to -4.2.
  return MergedMesh({SideProfile(run, 4.2f, 5.6f, material), SideProfile(run, -5.6f, -4.2f, material)});
}

MeshFileSpec TankTurretMesh(const MeshMaterial& material) {
  const std::vector<std::pair<float, float>> foot = {{-3.8f, -2.2f}, {-2.6f, -3.0f}, {1.8f, -3.0f}, {3.2f, -1.6f},
                                                     {3.2f, 1.6f},   {1.8f, 3.0f},   {-2.6f, 3.0f}, {-3.8f, 2.2f}};
  // The top is derived from the foot point by point, which keeps both rings equal in count and
  // order for the loft. The shift of -0.3 makes the front slope more than the back: x 3.2 goes to
  // 2.26, while -3.8 goes to -3.34.
  std::vector<std::pair<float, float>> top;
  for (const auto& [x, z] : foot) top.emplace_back(x * 0.8f - 0.3f, z * 0.78f);
  // The gun's mantlet on the turret's front.
  return MergedMesh({LoftMesh(PlanAt(foot, 0), PlanAt(top, 2.0f), material), Block(2.6f, 3.8f, 0.25f, 1.35f, -0.2f, 2.2f, 0.3f, material)});
}

MeshFileSpec GunBarrelMesh(const Vector3& from, const Vector3& to, float radius, const MeshMaterial& material) {
  const Vector3 along = to - from;
  // The brake covers the last 12 percent of the barrel, measured along its own direction, so it
  // fits a barrel of any length or slope: one 10 long gets a brake of 1.2.
  const Vector3 brake = from + along * 0.88f;
  return MergedMesh({CylinderMesh(from, to, radius, 8, material), CylinderMesh(brake, to, radius * 1.45f, 8, material)});
}

// The mesh is taken by value, so the caller's mesh keeps its axes. The turn is a pure quarter
// rotation about x without mirroring, so normals take the same formula as positions and the
// triangles keep their winding. A second turn would not undo the first but put the mesh upside
// down.
MeshFileSpec InUprightFrame(MeshFileSpec mesh) {
  auto turn = [](const Vector3& v) { return Vector3(v.x, v.z, -v.y); };
  for (MeshVertex& v : mesh.vertices) {
    v.position = turn(v.position);
    v.normal = turn(v.normal);
  }
  return mesh;
}

MeshFileSpec ShipHullMesh(const MeshMaterial& material) {
  const std::vector<std::pair<float, float>> deck = {{-14, -4.2f}, {6, -5},    {10.5f, -3.2f}, {14, 0},
                                                     {10.5f, 3.2f}, {6, 5},    {-14, 4.2f}};
  // The keel has seven points in the same order as the deck, since the loft joins the two rings
  // point to point. The bow point lies at 12.5 under the deck's 14, which rakes the stem forward.
  const std::vector<std::pair<float, float>> keel = {{-13, -2.4f}, {6, -2.8f}, {9.8f, -1.5f}, {12.5f, 0},
                                                     {9.8f, 1.5f},  {6, 2.8f}, {-13, 2.4f}};
  return LoftMesh(PlanAt(keel, 0), PlanAt(deck, 3.2f), material);
}

MeshFileSpec ShipSuperstructureMesh(const Vector3& muzzle, const MeshMaterial& material) {
  // The parts are stacked by height: the deckhouse starts at 3.2, the deck height of ShipHullMesh,
  // the bridge at 6 on the deckhouse, the mast at 8.2 on the bridge. Raising one part means moving
  // those above it.
  std::vector<MeshFileSpec> parts = {
      Block(-10, -1, 3.2f, 6, -3, 3, 0.8f, material),      // the deckhouse
      Block(-7, -2.5f, 6, 8.2f, -2.4f, 2.4f, 0.6f, material),  // the bridge
      CylinderMesh({-8.5f, 6, 0}, {-8.5f, 9.5f, 0}, 1.1f, 8, material),  // the funnel
      CylinderMesh({-4, 8.2f, 0}, {-4, 12, 0}, 0.25f, 6, material),     // the mast
      Block(-4.8f, -3.2f, 10.6f, 10.9f, -1.6f, 1.6f, 0.1f, material),  // its yard
      Block(7, 10, 3.2f, 4.2f, -1.8f, 1.8f, 0.5f, material),           // the gun's foot
      Block(7.4f, 9.8f, 4.2f, 5.6f, -1.4f, 1.4f, 0.5f, material),      // its turret
  };
  // The barrel starts at x 9.5, inside the turret that ends at 9.8, so no gap shows between them.
  parts.push_back(GunBarrelMesh({9.5f, muzzle.y - 0.5f, muzzle.z}, {muzzle.x, muzzle.y - 0.5f, muzzle.z}, 0.3f, material));
  return MergedMesh(parts);
}

MeshFileSpec AircraftFuselageMesh(const MeshMaterial& material) {
  // The fuselage's section: a flattened hexagon round the middle height 1.5.
  const std::vector<std::pair<float, float>> section = {{0.3f, -1.1f}, {0.3f, 1.1f}, {1.5f, 1.6f},
                                                        {2.7f, 1.1f},  {2.7f, -1.1f}, {1.5f, -1.6f}};
  const std::vector<Vector3> front = SectionAt(section, 4.5f, 1.0f, 1.5f);
  const std::vector<Vector3> back = SectionAt(section, -5, 1.0f, 1.5f);
  // The nose ends in a ring whose six points coincide, because the loft needs as many points there
  // as in the front section.
  std::vector<Vector3> tip;
  for (size_t i = 0; i < section.size(); ++i) tip.push_back({9, 1.3f, 0});
  const std::vector<std::pair<float, float>> canopy = {{2.6f, -0.8f}, {2.6f, 0.8f}, {3.3f, 0.6f}, {3.3f, -0.6f}};
  std::vector<Vector3> canopyBack, canopyFront;
  for (const auto& [y, z] : canopy) {
    canopyBack.push_back({0.5f, y, z});
    // The front end is lowered by 0.4 and narrowed to 0.6 of the width, so the canopy's top falls
    // from 3.3 to 2.9, still above the fuselage's 2.7.
    canopyFront.push_back({4.2f, y - 0.4f, z * 0.6f});
  }
  return MergedMesh({
      LoftMesh(back, front, material),                                  // the middle
      LoftMesh(front, tip, material),                                   // the nose cone
      LoftMesh(back, SectionAt(section, -9, 0.45f, 1.5f, 0.6f), material),  // the tail cone
      LoftMesh(canopyBack, canopyFront, material),                      // the canopy
      SideProfile({{-9.2f, 2.2f}, {-6.2f, 2.2f}, {-8.2f, 6}, {-9.6f, 6}}, -0.25f, 0.25f, material),  // the fin
  });
}

MeshFileSpec AircraftWingsMesh(const MeshMaterial& material) {
  auto wing = [&material](float side, float rootFront, float rootBack, float tipFront, float tipBack, float root,
                          float span, float y, float thickness) {
    std::vector<std::pair<float, float>> plan = {{rootFront, side * root}, {rootBack, side * root},
                                                 {tipBack, side * span}, {tipFront, side * span}};
    // Negating z mirrors the outline and so reverses its winding. Swapping the second and fourth
    // points walks it the other way round, which gives the left wing the same winding as the right
    // one.
    if (side < 0) std::swap(plan[1], plan[3]);
    return ExtrudedMesh(PlanAt(plan, y), {0, thickness, 0}, material);
  };
  return MergedMesh({wing(1, 3, -3, -3.2f, -5.6f, 1.4f, 10, 1.0f, 0.5f), wing(-1, 3, -3, -3.2f, -5.6f, 1.4f, 10, 1.0f, 0.5f),
                     wing(1, -6.2f, -8.8f, -8.4f, -9.6f, 0.6f, 4, 2.0f, 0.3f),
                     wing(-1, -6.2f, -8.8f, -8.4f, -9.6f, 0.6f, 4, 2.0f, 0.3f)});
}

}  // namespace kvz::datakit
