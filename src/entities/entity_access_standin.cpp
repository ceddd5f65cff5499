// The stand-in for the entity fields until the entity framework is built. No entity exists
// before it, so every read gives the empty value and every write is dropped.
#include "entities/entity_access.h"

namespace kvz {
namespace {

class EntityAccessStandIn final : public EntityAccess {
 public:
  Vector3 GetFloatPosition(const Entity*) override { return Vector3(); }
  void SetFloatPosition(Entity*, const Vector3&) override {}
  Quaternion GetRotation(const Entity*) override { return Quaternion(); }
  void SetRotation(Entity*, const Quaternion&) override {}
  ConstAnim* GetModel(const Entity*) override { return nullptr; }
  void StoreModel(Entity*, ConstAnim*) override {}
  int GetAnimationFrame(const Entity*) override { return 0; }
  void StoreAnimationFrame(Entity*, int) override {}
  bool HasMeshInstance(const Entity*) override { return false; }
  int32_t* EmitterIds(Entity*, int& count) override {
    count = 0;
    return nullptr;
  }
  void FreeEmitterIds(Entity*) override {}
  void AllocateEmitterIds(Entity*, int) override {}
  void FreeNodeMatrixOverrides(Entity*) override {}
  void CreateNodeMatrixOverrides(Entity*, ConstAnim*) override {}
  void ReleaseModelEffects(Entity*) override {}
  void BindModelNodes(Entity*) override {}
  int VoiceListIndex(const Entity*, int) override { return -1; }
};

EntityAccess*& Installed() {
  static EntityAccess* installed = nullptr;
  return installed;
}

}  // namespace

EntityAccess& EntityFields() {
  static EntityAccessStandIn standIn;
  EntityAccess* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallEntityFields(EntityAccess* access) { Installed() = access; }

}  // namespace kvz
