// What the entity services ask of the model side of the renderer: mesh and animation caches,
// the node queries of an animation, mesh instances with their relighting, and particle
// emitters. The model code implements it over the mesh and animation caches, the mesh
// instances and the emitter registry; tests install doubles.
#pragma once

#include <cstdint>

#include "render/const_anim.h"

namespace kvz {

class Entity;
class ConstMesh;

// Node type of an emitter node in an animation, as AnimNodeType answers it.
constexpr int kAnimNodeEmitter = static_cast<int>(kNodeEmitter);

class ModelServices {
 public:
  virtual ~ModelServices() = default;

  // ConstMesh caches: permanent look-up only, loaded for the mission, kept for the program.
  virtual ConstMesh* FindPermanentMesh(const char* folder, const char* name) = 0;
  virtual ConstMesh* GetMissionMesh(const char* folder, const char* name) = 0;
  virtual ConstMesh* GetPermanentMesh(const char* folder, const char* name) = 0;
  // ConstAnim caches, the same three ways.
  virtual ConstAnim* FindPermanentAnim(const char* folder, const char* name) = 0;
  virtual ConstAnim* GetMissionAnim(const char* folder, const char* name) = 0;
  virtual ConstAnim* GetPermanentAnim(const char* folder, const char* name) = 0;

  // ConstAnim queries: node count, node type (256 mesh, 258 empty, 259 emitter) and the
  // key-matrix index of a node at a frame (-1 none).
  virtual int AnimNodeCount(const ConstAnim* anim) = 0;
  virtual int AnimNodeType(const ConstAnim* anim, int node) = 0;
  virtual int AnimFrameMatrixIndex(const ConstAnim* anim, int node, int frame) = 0;

  // Mesh instances of entities: created and deleted with the entity's model, and the request
  // that a node and its children be relit within `frames` frames.
  virtual void AttachMeshInstance(Entity* entity) = 0;
  virtual void DetachMeshInstance(Entity* entity) = 0;
  virtual void RequestRelight(Entity* entity, int node, int frames) = 0;

  // Particle emitters; an id that does not exist is ignored.
  virtual void StopParticleEmitter(int id) = 0;
};

ModelServices& Models();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallModels(ModelServices* models);

}  // namespace kvz
