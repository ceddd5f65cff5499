// The fields of an entity that the entity services read and change: positions, rotation,
// model, animation frame, per-node emitters and matrix overrides, the model hooks and the
// template's voice lists. The entity framework implements it over its entity state
// (entity_access.cpp).
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

class Entity;
class ConstAnim;

class EntityAccess {
 public:
  virtual ~EntityAccess() = default;

  // The float position the model is drawn at.
  virtual Vector3 GetFloatPosition(const Entity* entity) = 0;
  virtual void SetFloatPosition(Entity* entity, const Vector3& position) = 0;
  // The model's rotation.
  virtual Quaternion GetRotation(const Entity* entity) = 0;
  virtual void SetRotation(Entity* entity, const Quaternion& rotation) = 0;

  virtual ConstAnim* GetModel(const Entity* entity) = 0;
  virtual void StoreModel(Entity* entity, ConstAnim* model) = 0;
  virtual int GetAnimationFrame(const Entity* entity) = 0;
  virtual void StoreAnimationFrame(Entity* entity, int frame) = 0;
  virtual bool HasMeshInstance(const Entity* entity) = 0;

  // The per-node particle emitter ids of the entity state (null when it keeps none).
  virtual int32_t* EmitterIds(Entity* entity, int& count) = 0;
  virtual void FreeEmitterIds(Entity* entity) = 0;
  // Keeps `count` ids, all -1.
  virtual void AllocateEmitterIds(Entity* entity, int count) = 0;
  virtual void FreeNodeMatrixOverrides(Entity* entity) = 0;
  virtual void CreateNodeMatrixOverrides(Entity* entity, ConstAnim* model) = 0;

  // Entity::ReleaseModelEffects and Entity::BindModelNodes.
  virtual void ReleaseModelEffects(Entity* entity) = 0;
  virtual void BindModelNodes(Entity* entity) = 0;

  // The voice-list index of the entity's template for a voice event, -1 for none.
  virtual int VoiceListIndex(const Entity* entity, int event) = 0;
};

EntityAccess& EntityFields();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallEntityFields(EntityAccess* access);

}  // namespace kvz
