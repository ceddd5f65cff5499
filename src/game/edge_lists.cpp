// The edge unit lists and the unit panel's dock toggle: see edge_lists.h.
#include "game/edge_lists.h"

#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "render/renderer.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// The drawn-marker flag does the work of an on-screen test here: FillEdgeUnitLists checks no left
// or right frustum plane, so without it units in full view would land in the side lists.
bool ShownOnEdges(const Entity* e) {
  const int32_t type = e->TypeCode();
  return e->Category() == kCategoryUnit && (e->state->flags & kStateMarkerDrawn) == 0 &&
         e->state->transpId == kNoEntity && type != kTypeCreator && type != kTypeRocket && type != kTypeScrap;
}

float LargerFootprintSize(const Entity* e) {
  // The larger side is used whole, not halved; without a template or footprint the size is 0.
  const UnitProjection* p = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
  return p ? static_cast<float>(std::max(p->width, p->depth)) : 0.0f;
}

}  // namespace

void FillEdgeUnitLists() {
  UiServices& ui = Ui();
  for (EdgeListId edge : {kEdgeRight, kEdgeLeft, kEdgeBottom, kEdgeTop}) ui.ResetEdgeList(edge);

  Vector3 up, right, forward, corner, horizontal, vertical;
  crGetCameraAxes(up, right, forward);
  crGetNearPlane(corner, horizontal, vertical);
  const Vector3 reference = corner + horizontal * 0.5f - vertical * 0.5f;
  ViewFrustum frustum;
  crGetViewFrustum(frustum);
  const EdgeIconRange& range = GetEdgeIconRange();
  const float d = range.range;

  GameStateStruct& game = GetGameState();
  if (PlayerRecord* local = game.LocalPlayer()) {
    for (Entity* e = local->entityList; e != nullptr; e = e->nextOfOwner) {
      if (!ShownOnEdges(e)) continue;
      const float* p = e->state->floatPosition;
      const float dx = p[0] - reference.x, dz = p[2] - reference.z;
      const float d2 = dx * dx + dz * dz;
      // Written as a negated less-than so that a NaN position is skipped too.
      if (!(d2 < range.squared)) continue;
      const float side = forward.x * dz - forward.z * dx;
      // Runs from 0 at the far left to 2d at the far right. With forward (0, 0, 1), d = 100 and dx
      // = 30, side is -30 and along is 130.
      const float along = std::clamp(d - side, 0.0f, 2.0f * d);
      const float ahead = forward.x * dx + forward.z * dz;
      const float radius = LargerFootprintSize(e);
      const Vector3 position{p[0], p[1], p[2]};
      // A unit is past a plane only when it lies outside by more than its footprint size. Bottom
      // is tested first and wins if both planes match.
      if (-frustum.planes[5].ScaledDistance(position) > radius) {
        ui.OfferEdgeUnit(kEdgeBottom, e, along, d2);
      } else if (-frustum.planes[4].ScaledDistance(position) > radius) {
        ui.OfferEdgeUnit(kEdgeTop, e, along, d2);
      } else {
        ui.OfferEdgeUnit(side > 0.0f ? kEdgeLeft : kEdgeRight, e, ahead, d2);
      }
    }
  }
  // Runs even without a local player, so the emptied lists are laid out as well.
  for (EdgeListId edge : {kEdgeBottom, kEdgeLeft, kEdgeRight, kEdgeTop}) ui.LayoutEdgeList(edge);

  // Order matters: each window raised later covers the earlier ones, then come hints, and help
  // popups last.
  for (HudWindow window : {HudWindow::kActionPanel, HudWindow::kQuickIconsPanel, HudWindow::kEventMessagePanel,
                           HudWindow::kPopupDialog}) {
    if (ui.IsHudWindowOpen(window)) ui.BringHudWindowToFront(window);
  }
  // A hint opens at the pointer for the entity under it.
  for (Entity* hovered : game.hoverEntities) {
    if (hovered != nullptr && hovered->hintWindow != nullptr) ui.BringEntityHintToFront(hovered);
  }
  ui.RaiseHelpPopups();
}

void ToggleActionPanelDock() {
  if (!Ui().ActionPanelOpen()) return;
  const bool docked = SelectionCount() == 1 && !Ui().IsGameMapWindowShown() && !Ui().MouseCaptured();
  // A visible panel always gets false; a hidden one gets true only if docked holds.
  Ui().ActionPanelShowDocked(!Ui().IsHudWindowVisible(HudWindow::kActionPanel) && docked);
}

}  // namespace kvz
