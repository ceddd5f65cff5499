// The link from the model drawing to entities. Until the entity framework is part of the program
// no entity has a state the drawing could read, so the link answers for none.
#include "render/mesh_entity.h"

namespace kvz {
namespace {

class NoEntities final : public MeshEntityLink {
 public:
  bool View(const Entity*, MeshEntityView&) override { return false; }
  MeshInstance* Instance(const Entity*) override { return nullptr; }
  void SetInstance(Entity*, MeshInstance*) override {}
  void DrawCustom(Entity*, const Billboard&) override {}
};

MeshEntityLink*& Installed() {
  static MeshEntityLink* link = nullptr;
  return link;
}

}  // namespace

MeshEntityLink& MeshEntities() {
  static NoEntities none;
  MeshEntityLink* link = Installed();
  return link ? *link : none;
}

void InstallMeshEntities(MeshEntityLink* link) { Installed() = link; }

}  // namespace kvz
