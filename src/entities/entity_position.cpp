// Where an entity stands and how its model sits there: its footprint's corners and the distance
// from a point to it, the tilt to the terrain, the aim point and named model nodes, and
// translucent drawing.
#include <algorithm>
#include <cmath>

#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_rules.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/shared_constants.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "render/model_draw.h"
#include "render/renderer.h"
#include "world/grid.h"
#include "world/ground_services.h"

namespace kvz {
namespace {

// Sine and cosine of 45 degrees, the size of both components at the odd facings.
constexpr float kDiagonal = 0.70710677f;
// D1[f] = (sin f x 45 degrees, cos f x 45 degrees), exact.
constexpr float kFacingSin[8] = {0.0f, kDiagonal, 1.0f, kDiagonal, 0.0f, -kDiagonal, -1.0f, -kDiagonal};
constexpr float kFacingCos[8] = {1.0f, kDiagonal, 0.0f, -kDiagonal, -1.0f, -kDiagonal, 0.0f, kDiagonal};

// Null without a template or without a footprint; the callers here then work with sizes of 0.
const UnitProjection* FootprintOf(const Entity& e) {
  return e.unitTemplate ? e.unitTemplate->footprint.get() : nullptr;
}

// Height 0 while no world runs, so the callers need no check of their own.
float GroundHeight(float x, float z) {
  GroundServices* grid = RunningGround();
  return grid ? grid->get_ground_height(x, z) : 0.0f;
}

float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The corner offsets (-hw, hd), (hw, hd), (hw, -hd), (-hw, -hd) turned by the facing.
void CornerOffsets(const Entity& e, int facing, float out[4][2]) {
  const UnitProjection* p = FootprintOf(e);
  // The halving is done in integers before the cast: a width of 5 gives 2, not 2.5. The offsets
  // are relative to the entity's position.
  const float hw = static_cast<float>(p ? p->width / 2 : 0), hd = static_cast<float>(p ? p->depth / 2 : 0);
  const float u[4] = {-hw, hw, hw, -hw}, v[4] = {hd, hd, -hd, -hd};
  // At facing 2 the sine is 1 and the cosine 0, so the corner (-hw, hd) becomes (hd, hw): width
  // and depth change places.
  const float s = kFacingSin[facing & 7], c = kFacingCos[facing & 7];
  for (int i = 0; i < 4; ++i) {
    out[i][0] = u[i] * c + v[i] * s;
    out[i][1] = v[i] * c - u[i] * s;
  }
}

}  // namespace

// The mask wraps any facing into 0..7, so 9 reads as 1 and -1 as 7.
void FacingSinCos(int facing, float& sine, float& cosine) {
  sine = kFacingSin[facing & 7];
  cosine = kFacingCos[facing & 7];
}

void Entity::UnlinkFromWorld() {
  GridUnregisterEntity(this);
}

// Measures from the integer position and the current facing, not from the float position the model
// is drawn at.
float Entity::FootprintDistance(const float point[3], bool withHeights) {
  const float p[3] = {static_cast<float>(state->position[0]), static_cast<float>(state->position[1]),
                      static_cast<float>(state->position[2])};
  return FootprintDistanceAt(p, state->facing, point, withHeights);
}

// Distance from Q to the footprint as if the entity stood at P with this facing; its real position
// is not read. Over the footprint the result is 0, or with heights only while Q is also inside the
// height band. Elsewhere it is the distance to the eye point, except under the edge rule below.
float Entity::FootprintDistanceAt(const float P[3], int facing, const float Q[3], bool withHeights) {
  facing &= 7;
  float corners[4][2];
  CornerOffsets(*this, facing, corners);
  const float dx = Q[0] - P[0], dz = Q[2] - P[2];
  const int32_t unitType = UnitTypeOf();
  // Aircraft count as standing on the ground only while not airborne; this decides which heights
  // bound the footprint further down.
  const bool onGround = unitType == kLightGroundUnit || unitType == kHeavyGroundUnit ||
                        (unitType == kAirUnit && !IsAirborneEntity(this));
  const float eye[3] = {P[0], P[1] + 1.5f, P[2]};
  // Without heights this is the horizontal distance to P, and the 1.5 the eye is raised plays no
  // part.
  auto toEye = [&] {
    return withHeights ? Length3(Q[0] - eye[0], Q[1] - eye[1], Q[2] - eye[2]) : Length3(dx, 0.0f, dz);
  };
  bool inside = false;
  if ((facing & 1) == 0) {
    // At even facings the turned footprint still lies along the axes, so the smallest and largest
    // offsets describe it exactly. They are searched for because the turn changes which corner is
    // the lowest.
    float minX = corners[0][0], maxX = minX, minZ = corners[0][1], maxZ = minZ;
    for (const auto& c : corners) {
      minX = std::min(minX, c[0]);
      maxX = std::max(maxX, c[0]);
      minZ = std::min(minZ, c[1]);
      maxZ = std::max(maxZ, c[1]);
    }
    inside = dx >= minX && dx <= maxX && dz >= minZ && dz <= maxZ;
    if (!inside) {
      // Water units and buildings are measured to their nearest edge, other entities to the eye.
      // This applies at even facings only; at odd ones every entity is measured to the eye.
      const bool edgeRule = unitType == kWaterUnit || unitType == kDeepWaterUnit || Category() == kCategoryBuilding;
      if (!edgeRule) return toEye();
      float best = -1.0f;
      for (int i = 0; i < 4; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 4];
        const float ex = b[0] - a[0], ez = b[1] - a[1];
        const float wx = dx - a[0], wz = dz - a[1];
        const float len2 = ex * ex + ez * ez;
        float d = 0.0f;
        // Where the point projects onto the edge: 0 at a, 1 at b. A footprint of size 0 has edges
        // of length 0, and the test keeps the division from running on them; the distance to the
        // corner a is used instead.
        const float t = len2 > 0.0f ? (wx * ex + wz * ez) / len2 : 0.0f;
        if (t > 1.0f) {
          d = Length3(dx - b[0], 0.0f, dz - b[1]);
        } else if (t < 0.0f || len2 <= 0.0f) {
          d = Length3(wx, 0.0f, wz);
        } else {
          // Between the ends the distance is the cross product divided by the edge length. On an
          // edge from (0, 0) to (4, 0), a point at (2, 3) gives 12 / 4 = 3.
          d = std::fabs(wx * ez - wz * ex) / std::sqrt(len2);
        }
        // A negative best means that no edge has been measured yet.
        if (best < 0.0f || d < best) best = d;
      }
      // The edge distance is horizontal even when heights were asked for.
      return best;
    }
  } else {
    // The bands follow the turned footprint: depth along (sin, cos), width along (cos, -sin).
    const float s = (facing == 1 || facing == 5) ? -1.0f : 1.0f;
    const UnitProjection* p = FootprintOf(*this);
    const float hw = static_cast<float>(p ? p->width / 2 : 0), hd = static_cast<float>(p ? p->depth / 2 : 0);
    // The sum or difference of dx and dz is the square root of 2 times the distance from a centre
    // line, hence the factor 1.41. At facing 1 with hd = 4 the depth test is |dz + dx| <= 5.64, so
    // the offset (2, 3) passes it.
    inside = std::fabs(dz - s * dx) <= 1.41f * hd && std::fabs(dz + s * dx) <= 1.41f * hw;
    if (!inside) return toEye();
  }
  if (!withHeights) return 0.0f;
  // The ground under the corners matters only for a point over the footprint, asked with heights.
  float heights[4];
  // Units off the ground, and buildings, use P's own height at all four corners, so low equals
  // high.
  for (int i = 0; i < 4; ++i) heights[i] = onGround ? GroundHeight(P[0] + corners[i][0], P[2] + corners[i][1]) : P[1];
  const float low = *std::min_element(heights, heights + 4), high = *std::max_element(heights, heights + 4);
  const UnitProjection* p = FootprintOf(*this);
  // The band runs from the lowest corner to the highest plus the footprint height: corners at 10,
  // 10, 12 and 11 with height 3 give 10 to 15.
  const float top = high + static_cast<float>(p ? p->height : 0);
  if (Q[1] >= low && Q[1] <= top) return 0.0f;
  return toEye();
}

// Radius of the circle around the position that holds the footprint at every facing: 6 by 8 gives
// halves 3 and 4, so 5.
float Entity::FootprintReach() const {
  const UnitProjection* p = FootprintOf(*this);
  const float hw = static_cast<float>(p ? p->width / 2 : 0), hd = static_cast<float>(p ? p->depth / 2 : 0);
  return std::sqrt(hw * hw + hd * hd);
}

// World corners in the order of CornerOffsets, around the integer position. The height is left at
// 0 and is not a ground height.
std::array<std::array<float, 3>, 4> Entity::GetFootprintCorners() const {
  float corners[4][2];
  CornerOffsets(*this, state->facing, corners);
  std::array<std::array<float, 3>, 4> out{};
  for (int i = 0; i < 4; ++i) {
    out[static_cast<size_t>(i)] = {static_cast<float>(state->position[0]) + corners[i][0], 0.0f,
                                   static_cast<float>(state->position[2]) + corners[i][1]};
  }
  return out;
}

// Samples the ground at the centre and at half the footprint size to each side along the world
// axes, whatever the heading, then sets rotation and float position from the slopes.
void Entity::AlignToTerrain(float x, float z, float heading, bool withHeading) {
  const UnitProjection* p = FootprintOf(*this);
  float hx = static_cast<float>(p ? p->width : 0) * 0.5f, hz = static_cast<float>(p ? p->depth : 0) * 0.5f;
  // Half sizes above 100 are replaced by 10, which keeps the samples near the centre.
  if (hx > 100.0f) hx = 10.0f;
  if (hz > 100.0f) hz = 10.0f;
  const float c = GroundHeight(x, z);
  const float d1 = GroundHeight(x - hx, z) - c, d2 = GroundHeight(x + hx, z) - c;
  const float d3 = GroundHeight(x, z - hz) - c, d4 = GroundHeight(x, z + hz) - c;
  // Mean slope across the footprint: with hx = 5 and offsets of 2 and -2, atan2(2, 5) is about
  // 21.8 degrees. Without a footprint both samples hit the same point and the angle is 0.
  const float a = std::atan2((d1 - d2) * 0.5f, hx);
  const float b = std::atan2((d4 - d3) * 0.5f, hz);
  Quaternion q1, q2, rotation;
  q1.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), b);
  q2.FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), a);
  q1.Multiply(q2, rotation);
  if (withHeading) {
    Quaternion q3;
    q3.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), heading);
    // rotation is operand and result at once, so Multiply has to cope with its output being its
    // input.
    q3.Multiply(rotation, rotation);
  }
  const float r[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  SetRotation(r);
  // The d values are already relative to c, so this is c plus a sixth of their sum: c = 10 with 1,
  // 1, 2 and 2 gives 11.
  const float point[3] = {x, (6.0f * c + d1 + d2 + d3 + d4) * 0.16666667f, z};
  SetFloatPosition(point);
}

// The float position is the fallback answer; the node walk replaces it only when it reaches a node
// named Target.
void Entity::GetTargetPoint(float out[3]) {
  std::copy(state->floatPosition, state->floatPosition + 3, out);
  const ConstAnim* model = state->model;
  if (model == nullptr) return;
  const int previous = crMatrixMode(kCrSlotWorld);
  // A nonzero result is taken as a failed push: nothing may be popped then, but the matrix mode
  // still has to be put back.
  if (crPushMatrix() != 0) {
    crMatrixMode(previous);
    return;
  }
  // Starting from identity makes the node matrices below yield world coordinates, whatever the
  // stack held before.
  crLoadIdentity();
  crTranslate(Vector3(state->floatPosition[0], state->floatPosition[1], state->floatPosition[2]));
  crRotate(Quaternion(state->rotation[0], state->rotation[1], state->rotation[2], state->rotation[3]));
  crApplyBaseMatrix();
  GetNodeWorldPosition(model, model->root_node(), out);
  crPopMatrix();
  crMatrixMode(previous);
}

// Walks the node tree depth first, multiplying each node's matrix for the current frame onto the
// stack. A node without a matrix ends its whole branch. If several nodes match, the last one
// visited wins.
void Entity::GetNodeWorldPosition(const ConstAnim* model, int node, float point[3]) {
  if (model == nullptr || node < 0 || node >= model->node_count()) return;
  const Matrix4* key = model->node_matrix(node, state->animationFrame);
  if (key == nullptr || crPushMatrix() != 0) return;
  crMultMatrix(*key);
  if (platform::EqualsI(model->node_name(node), "Target")) {
    const Matrix4& m = crGetMatrix();
    point[0] = m.m[3][0];
    point[1] = m.m[3][1];
    point[2] = m.m[3][2];
  }
  for (int j = 0; j < model->child_count(node); ++j) {
    const int child = model->child(node, j);
    // A node listed as its own child would otherwise recurse without end.
    if (child != node) GetNodeWorldPosition(model, child, point);
  }
  crPopMatrix();
}

// On false, out is left untouched. Unlike the walk above, this lookup also passes the entity's
// node matrix overrides.
bool Entity::GetNodePosition(const char* name, float out[3]) {
  const ConstAnim* model = state->model;
  if (model == nullptr) return false;
  const int node = model->find_node(name);
  if (node < 0) return false;
  Vector3 p;
  model->node_position(p, Quaternion(state->rotation[0], state->rotation[1], state->rotation[2], state->rotation[3]),
                       node, state->animationFrame, state->nodeMatrixOverrides);
  out[0] = p.x + state->floatPosition[0];
  out[1] = p.y + state->floatPosition[1];
  out[2] = p.z + state->floatPosition[2];
  return true;
}

void Entity::RefreshAllModelNodes() {
  if (meshInstance == nullptr || state->model == nullptr) return;
  for (int node = 0; node < state->model->node_count(); ++node) links::RequestRelight(this, node, 0);
}

// The rotation comes from the facing alone, facing 3 being 135 degrees, so a tilt from
// AlignToTerrain does not show here.
void Entity::DrawTranslucent(float, int alpha) {
  if (state->model == nullptr || alpha <= 0) return;
  Quaternion q;
  q.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), static_cast<float>(state->facing & 7) * (kPiF / 4.0f));
  DrawModelFaded(state->model, 0,
                 Vector3(state->floatPosition[0], state->floatPosition[1], state->floatPosition[2]), q, alpha);
}

}  // namespace kvz
