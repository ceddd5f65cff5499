// The selection box, the selection chain and the group-order marks: see selection.h.
#include "game/selection.h"

#include <algorithm>
#include <utility>

#include "entities/entity.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/user_paths.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Scan codes of the modifier keys (extended keys + 128).
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeyRightCtrl = 157;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyRightShift = 54;
constexpr int kKeyLeftAlt = 56;
constexpr int kKeyRightAlt = 184;

// The near-plane corner is moved this far along the view so that the box's planes start just in
// front of the eye.
constexpr float kBoxNearOffset = 0.01f;

}  // namespace

DragBox& GetDragBox() {
  static DragBox box;
  return box;
}

void ResetMouseDrag() { GetDragBox() = DragBox{}; }

bool CtrlHeld() { return GetFrameState().IsKeyDown(kKeyLeftCtrl) || GetFrameState().IsKeyDown(kKeyRightCtrl); }
bool ShiftHeld() { return GetFrameState().IsKeyDown(kKeyLeftShift) || GetFrameState().IsKeyDown(kKeyRightShift); }
bool AltHeld() { return GetFrameState().IsKeyDown(kKeyLeftAlt) || GetFrameState().IsKeyDown(kKeyRightAlt); }

bool IsSelected(const Entity* entity) {
  for (const Entity* e = GetGameState().selectionHead; e != nullptr; e = e->nextSelected) {
    if (e == entity) return true;
  }
  return false;
}

void SelectOnly(Entity* entity) {
  ClearSelectionChain();
  if (entity == nullptr) return;
  entity->nextSelected = nullptr;
  GetGameState().selectionHead = entity;
}

int SelectionCount() {
  int n = 0;
  for (const Entity* e = GetGameState().selectionHead; e != nullptr; e = e->nextSelected) ++n;
  return n;
}

// Whether a ground point lies in a ground shape of the box: the circle around the first point
// through the second, or the rectangle with the two as opposite corners and its sides along and
// across the camera's right axis laid flat.
bool InsideGroundShape(const DragBox& box, float x, float z) {
  const float dx = box.moving[0] - box.first[0], dz = box.moving[2] - box.first[2];
  const float px = x - box.first[0], pz = z - box.first[2];
  if (box.shape == 1) return px * px + pz * pz <= dx * dx + dz * dz;
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  Vector3 across{right.x, 0.0f, right.z};
  if (Vector3::Length(across) <= 0.0f) across = {1.0f, 0.0f, 0.0f};
  Vector3::Normalize(across, across);
  const Vector3 along{-across.z, 0.0f, across.x};
  const float a = dx * across.x + dz * across.z, b = dx * along.x + dz * along.z;
  const float pa = px * across.x + pz * across.z, pb = px * along.x + pz * along.z;
  return pa >= std::min(0.0f, a) && pa <= std::max(0.0f, a) && pb >= std::min(0.0f, b) && pb <= std::max(0.0f, b);
}

void BoxSelect() {
  GridClearRangeDisplay();
  const bool add = CtrlHeld();
  if (!add) ClearSelectionChain();
  const DragBox& ground = GetDragBox();
  if (ground.shape != 0) {
    GameStateStruct& game = GetGameState();
    PlayerRecord* local = game.LocalPlayer();
    if (local == nullptr) return;
    for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) {
      const float* p = e->state->floatPosition;
      if (InsideGroundShape(ground, p[0], p[2])) SelectUnit(e, add);
    }
    return;
  }

  Vector3 up, right, forward, corner, horizontal, vertical;
  crGetCameraAxes(up, right, forward);
  crGetNearPlane(corner, horizontal, vertical);
  corner += forward * kBoxNearOffset;
  const DragBox& box = GetDragBox();
  float x1 = box.first[0], x2 = box.moving[0];
  float y1 = 1.0f - box.first[1], y2 = 1.0f - box.moving[1];
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Vector3 corners[4] = {corner + horizontal * x1 + vertical * y1, corner + horizontal * x2 + vertical * y1,
                              corner + horizontal * x2 + vertical * y2, corner + horizontal * x1 + vertical * y2};
  const Vector3 eye = Cr().eye;
  Plane planes[4];
  for (int i = 0; i < 4; ++i) planes[i].FromPoints(eye, corners[i], corners[(i + 1) % 4]);
  // The corners run the same way round for every box, so one look at a point inside the box
  // tells whether the four normals point inwards.
  const Vector3 inside = (corners[0] + corners[2]) * 0.5f + forward;
  if (!planes[0].IsInFront(inside)) {
    for (Plane& p : planes) p = {-p.a, -p.b, -p.c, -p.d};
  }
  SelectInsidePlanes(planes, add);
}

void SelectInsidePlanes(const Plane planes[4], bool add) {
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  if (local == nullptr) return;
  for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) {
    const float* p = e->state->floatPosition;
    const Vector3 position{p[0], p[1], p[2]};
    bool inside = true;
    for (int i = 0; i < 4 && inside; ++i) inside = planes[i].IsInFront(position);
    if (inside) SelectUnit(e, add);
  }
}

void SelectUnit(Entity* e, bool add) {
  if (!e->IsSelectable() || e->Category() != kCategoryUnit) return;
  if (add && IsSelected(e)) return;
  if (e->state->transpId != kNoEntity) return;
  GameStateStruct& game = GetGameState();
  e->nextSelected = game.selectionHead;
  game.selectionHead = e;
  e->ClearActionCommands();
  RemoveFromAllGroupOrders(e);
}

int MarkGroupOrderMembers() {
  GameStateStruct& game = GetGameState();
  if (PlayerRecord* local = game.LocalPlayer()) {
    for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) e->state->flags &= ~static_cast<uint32_t>(kStateFrameMark);
  }
  const GroupOrderList& orders = GetUserPaths().groups;
  for (int i = 0; i < orders.GetCount(); ++i) {
    const GroupOrder* order = orders.Get(i);
    for (uint16_t u = 0; u < order->GetUnitCount(); ++u) {
      if (Entity* unit = order->GetUnit(u)) unit->state->flags |= kStateFrameMark;
    }
  }
  return orders.GetCount();
}

}  // namespace kvz
