// The program's entity access: the entity fields the entity services read and change, over the
// entity's state record; a test may install an access of its own in its place.
#include "entities/entity_access.h"

#include "base/service_seam.h"
#include "entities/entity.h"
#include "entities/entity_hooks.h"
#include "entities/unit_template.h"

namespace kvz {
namespace {

// Serves the entity services by reading and writing the state record directly, while position and
// rotation changes, model effects and node binding go through the entity's own methods. It holds
// no data itself, so everything it changes lives in the entity. Apart from the template in the
// voice lookup, no pointer is tested, so callers must pass an entity that has its state.
class EntityStateAccess final : public EntityAccess {
 public:
  Vector3 GetFloatPosition(const Entity* e) override {
    const float* p = e->state->floatPosition;
    return Vector3(p[0], p[1], p[2]);
  }
  void SetFloatPosition(Entity* e, const Vector3& p) override {
    const float point[3] = {p.x, p.y, p.z};
    e->SetFloatPosition(point);
  }
  Quaternion GetRotation(const Entity* e) override {
    const float* q = e->state->rotation;
    return Quaternion(q[0], q[1], q[2], q[3]);
  }
  void SetRotation(Entity* e, const Quaternion& q) override {
    const float rotation[4] = {q.x, q.y, q.z, q.w};
    e->SetRotation(rotation);
  }
  ConstAnim* GetModel(const Entity* e) override { return e->state->model; }
  // Swaps the pointer alone: effects, node bindings, emitter ids and matrix overrides stay as they
  // were until their own calls are made.
  void StoreModel(Entity* e, ConstAnim* model) override { e->state->model = model; }
  int GetAnimationFrame(const Entity* e) override { return e->state->animationFrame; }
  void StoreAnimationFrame(Entity* e, int frame) override { e->state->animationFrame = frame; }
  bool HasMeshInstance(const Entity* e) override { return e->meshInstance != nullptr; }
  // The pointer reaches into the state's vector, so fetch it again after AllocateEmitterIds or
  // FreeEmitterIds.
  int32_t* EmitterIds(Entity* e, int& count) override {
    std::vector<int32_t>& ids = e->state->nodeEmitters;
    count = static_cast<int>(ids.size());
    return ids.empty() ? nullptr : ids.data();
  }
  void FreeEmitterIds(Entity* e) override { e->state->nodeEmitters.clear(); }
  void AllocateEmitterIds(Entity* e, int count) override {
    // A negative count would become a huge size_t, so it is taken as 0; a count of 3 replaces any
    // earlier ids with -1, -1, -1.
    e->state->nodeEmitters.assign(static_cast<size_t>(count < 0 ? 0 : count), -1);
  }
  void FreeNodeMatrixOverrides(Entity* e) override { e->state->FreeNodeMatrixOverrides(); }
  void CreateNodeMatrixOverrides(Entity* e, ConstAnim* model) override {
    const EntityHooks& hooks = GetEntityHooks();
    // The hook is optional; without it the entity simply has no overrides.
    e->state->nodeMatrixOverrides = hooks.createNodeMatrixOverrides ? hooks.createNodeMatrixOverrides(model) : nullptr;
  }
  void ReleaseModelEffects(Entity* e) override { e->ReleaseModelEffects(); }
  void BindModelNodes(Entity* e) override { e->BindModelNodes(); }
  int VoiceListIndex(const Entity* e, int event) override {
    // The range is half open: an event equal to kVoiceKinds already gives -1.
    if (e->unitTemplate == nullptr || event < 0 || event >= kVoiceKinds) return -1;
    return e->unitTemplate->voiceLists[event];
  }
};

using EntityFieldsSeam = ServiceSeam<EntityAccess, &ProgramImplementation<EntityStateAccess>>;

}  // namespace

EntityAccess& EntityFields() { return EntityFieldsSeam::Get(); }

// The caller keeps ownership, so the access must outlive its time in place.
void InstallEntityFields(EntityAccess* access) { EntityFieldsSeam::Install(access); }

}  // namespace kvz
