// The model side's stand-in until meshes, animations and particles are built: there are no
// models to find or load, so no entity gets a mesh instance or an emitter; stopping an emitter
// goes to the particle emitter registry.
#include "render/model_services.h"
#include "render/particle_emitter.h"

namespace kvz {
namespace {

class ModelStandIn final : public ModelServices {
 public:
  ConstMesh* FindPermanentMesh(const char*, const char*) override { return nullptr; }
  ConstMesh* GetMissionMesh(const char*, const char*) override { return nullptr; }
  ConstMesh* GetPermanentMesh(const char*, const char*) override { return nullptr; }
  ConstAnim* FindPermanentAnim(const char*, const char*) override { return nullptr; }
  ConstAnim* GetMissionAnim(const char*, const char*) override { return nullptr; }
  ConstAnim* GetPermanentAnim(const char*, const char*) override { return nullptr; }
  int AnimNodeCount(const ConstAnim*) override { return 0; }
  int AnimNodeType(const ConstAnim*, int) override { return 0; }
  int AnimFrameMatrixIndex(const ConstAnim*, int, int) override { return -1; }
  void AttachMeshInstance(Entity*) override {}
  void DetachMeshInstance(Entity*) override {}
  void RequestRelight(Entity*, int, int) override {}
  // Emitters are real already: entities stop theirs in the registry.
  void StopParticleEmitter(int id) override { ::kvz::StopParticleEmitter(id); }
};

ModelServices*& Installed() {
  static ModelServices* installed = nullptr;
  return installed;
}

}  // namespace

ModelServices& Models() {
  static ModelStandIn standIn;
  ModelServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallModels(ModelServices* models) { Installed() = models; }

}  // namespace kvz
