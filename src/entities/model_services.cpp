// The program's model services over the model code: the mesh and animation caches, the node
// queries of an animation, the mesh instances of entities and the particle emitter registry; a
// test may install services of its own in their place.
#include "base/service_seam.h"
#include "entities/entity.h"
#include "entities/mesh_entity.h"
#include "entities/model_services.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/mesh_instance.h"
#include "render/particle_emitter.h"

namespace kvz {
namespace {

class ModelCaches final : public ModelServices {
 public:
  ConstMesh* FindPermanentMesh(const char* folder, const char* name) override {
    return ConstMesh::find_permanent(folder, name);
  }
  ConstMesh* GetMissionMesh(const char* folder, const char* name) override { return ConstMesh::get_mission(folder, name); }
  ConstMesh* GetPermanentMesh(const char* folder, const char* name) override {
    return ConstMesh::get_permanent(folder, name);
  }
  ConstAnim* FindPermanentAnim(const char* folder, const char* name) override {
    return ConstAnim::find_permanent(folder, name);
  }
  ConstAnim* GetMissionAnim(const char* folder, const char* name) override { return ConstAnim::get_mission(folder, name); }
  ConstAnim* GetPermanentAnim(const char* folder, const char* name) override {
    return ConstAnim::get_permanent(folder, name);
  }
  int AnimNodeCount(const ConstAnim* anim) override { return anim ? anim->node_count() : 0; }
  int AnimNodeType(const ConstAnim* anim, int node) override {
    return anim ? static_cast<int>(anim->node_type(node)) : 0;
  }
  int AnimFrameMatrixIndex(const ConstAnim* anim, int node, int frame) override {
    return anim ? anim->frame_matrix_index(node, frame) : -1;
  }
  void AttachMeshInstance(Entity* entity) override { ::kvz::AttachMeshInstance(entity); }
  void DetachMeshInstance(Entity* entity) override { ::kvz::DetachMeshInstance(entity); }
  void RequestRelight(Entity* entity, int node, int frames) override {
    if (MeshInstance* instance = entity ? entity->meshInstance : nullptr) {
      // A negative count lowers nothing, as an unsigned count never below a countdown.
      instance->request_relight(node, static_cast<uint32_t>(frames));
    }
  }
  void StopParticleEmitter(int id) override { ::kvz::StopParticleEmitter(id); }
};

using ModelsSeam = ServiceSeam<ModelServices, &ProgramImplementation<ModelCaches>>;

}  // namespace

ModelServices& Models() { return ModelsSeam::Get(); }

void InstallModels(ModelServices* models) { ModelsSeam::Install(models); }

}  // namespace kvz
