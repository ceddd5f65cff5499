// The link from the model drawing to the entity framework: an entity's drawing state read from
// its state record and template, its mesh instance kept in the entity, trees drawn by their own
// operation; and the model hooks the entity framework calls.
#include "render/mesh_entity.h"

#include <algorithm>

#include "base/service_seam.h"
#include "entities/entity.h"
#include "entities/entity_hooks.h"
#include "entities/entity_state.h"
#include "entities/static_objects.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "render/const_anim.h"
#include "render/mesh_instance.h"
#include "render/transparent_meshes.h"

namespace kvz {
namespace {

class EntityFramework final : public MeshEntityLink {
 public:
  bool View(const Entity* entity, MeshEntityView& out) override {
    if (entity == nullptr || !entity->state) return false;
    const EntityState& s = *entity->state;
    out.model = s.model;
    out.frame = s.animationFrame;
    out.position = Vector3(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]);
    out.rotation = Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]);
    out.flags = s.flags;
    out.owner = s.owner;
    std::copy(std::begin(s.footprintTiles), std::end(s.footprintTiles), out.footprintTiles);
    out.overrides = s.nodeMatrixOverrides;
    out.typeCode = entity->TypeCode();
    const UnitTemplate* t = entity->unitTemplate;
    out.largestExtent = t && t->footprint ? t->footprint->extent : 0;
    return true;
  }
  MeshInstance* Instance(const Entity* entity) override { return entity ? entity->meshInstance : nullptr; }
  void SetInstance(Entity* entity, MeshInstance* instance) override {
    if (entity) entity->meshInstance = instance;
  }
  void DrawCustom(Entity* entity, const Billboard& record) override {
    if (auto* tree = dynamic_cast<BaseTree*>(entity)) tree->DrawTree(TreeDrawContext{record.eyeOffset, record.flags});
  }
};


void DrawEntityMesh(Entity* entity) {
  if (entity != nullptr && entity->meshInstance != nullptr) entity->meshInstance->draw();
}
NodeMatrixOverrides* CreateOverrides(ConstAnim* model) { return new NodeMatrixOverrides(model); }
void FreeOverrides(NodeMatrixOverrides* overrides) { delete overrides; }

}  // namespace

namespace {

using MeshEntitiesSeam = ServiceSeam<MeshEntityLink, &ProgramImplementation<EntityFramework>>;

}  // namespace

MeshEntityLink& MeshEntities() { return MeshEntitiesSeam::Get(); }

void InstallMeshEntities(MeshEntityLink* link) { MeshEntitiesSeam::Install(link); }

void InstallModelEntityHooks() {
  EntityHooks& hooks = GetEntityHooks();
  hooks.drawMeshInstance = &DrawEntityMesh;
  hooks.createNodeMatrixOverrides = &CreateOverrides;
  hooks.freeNodeMatrixOverrides = &FreeOverrides;
}

}  // namespace kvz
