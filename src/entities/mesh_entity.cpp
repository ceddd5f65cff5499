// The link from the entity framework to the model drawing: an entity's drawing state read from
// its state record and template, its mesh instance kept in the entity and drawn, trees drawn by
// their own operation.
#include "entities/mesh_entity.h"

#include <algorithm>
#include <memory>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/static_objects.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "render/transparent_meshes.h"

namespace kvz {

void DrawEntityMesh(Entity* entity) {
  MeshEntityView view;
  if (entity != nullptr && entity->meshInstance != nullptr && MeshViewOf(entity, view)) {
    entity->meshInstance->draw(view);
  }
}

bool MeshViewOf(Entity* entity, MeshEntityView& out) {
  if (entity == nullptr || !entity->state) return false;
  const EntityState& s = *entity->state;
  out.model = s.model;
  out.frame = s.animationFrame;
  out.position = Vector3(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]);
  out.rotation = Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]);
  out.animates = (s.flags & kStateAnimates) != 0;
  // Only the players that can be in a game (0-7) have logos; any other owner's logo nodes keep
  // their own material.
  out.logoTexture = s.owner >= 0 && s.owner < kNetworkPlayerCount ? GetGameState().playerLogoTextures[s.owner] : -1;
  std::copy(std::begin(s.footprintTiles), std::end(s.footprintTiles), out.footprintTiles);
  // Overrides with no node marked change nothing: the drawing then leaves them unread.
  out.overrides = s.nodeMatrixOverrides != nullptr && s.nodeMatrixOverrides->any() ? s.nodeMatrixOverrides : nullptr;
  const int32_t typeCode = entity->TypeCode();
  out.tree = typeCode == kTypeBaseTree;
  // A tree draws its sorted record with its own operation.
  out.recordDrawer = out.tree ? dynamic_cast<BaseTree*>(entity) : nullptr;
  out.infantry = IsInfantryTypeCode(typeCode);
  const UnitTemplate* t = entity->unitTemplate;
  out.largestExtent = t && t->footprint ? t->footprint->extent : 0;
  out.gameTime = GetFrameState().GameTime();
  out.panelSlideState = static_cast<int32_t>(GetCameraState().viewZoom.state);
  return true;
}

void AttachMeshInstance(Entity* entity) {
  if (entity == nullptr) return;
  DetachMeshInstance(entity);  // never two instances for one entity
  MeshEntityView view;
  auto instance = std::make_unique<MeshInstance>();
  MeshViewOf(entity, view);  // without a state record: an instance without a model
  instance->bind(entity, view);
  entity->meshInstance = instance.release();
}

void DetachMeshInstance(Entity* entity) {
  if (entity == nullptr || entity->meshInstance == nullptr) return;
  delete entity->meshInstance;
  entity->meshInstance = nullptr;
}

}  // namespace kvz
