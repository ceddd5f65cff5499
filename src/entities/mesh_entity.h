// What the model drawing reads of an entity, gathered once per draw, and where an entity keeps
// its mesh instance: the one place the drawing reaches into the entity framework.
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

class Entity;
class ConstAnim;
class NodeMatrixOverrides;
class MeshInstance;
struct Billboard;

struct MeshEntityView {
  ConstAnim* model = nullptr;
  int32_t frame = 0;
  Vector3 position;  // float position, world units
  Quaternion rotation;
  uint32_t flags = 0;  // EntityState flags (kStateAnimates lets textures scroll)
  int32_t owner = 0;
  int32_t footprintTiles[4] = {};  // x-min, x-max, z-min, z-max, tiles of 64 world units
  const NodeMatrixOverrides* overrides = nullptr;
  int32_t typeCode = 0;  // trees (kTypeBaseTree) are queued as one sorted record each
  int32_t largestExtent = 0;  // of the template's footprint; 0 without one
};

class MeshEntityLink {
 public:
  virtual ~MeshEntityLink() = default;
  // The entity's drawing state; false for an entity without a state record.
  virtual bool View(const Entity* entity, MeshEntityView& out) = 0;
  // The entity's mesh instance (owned by the model code), or null.
  virtual MeshInstance* Instance(const Entity* entity) = 0;
  virtual void SetInstance(Entity* entity, MeshInstance* instance) = 0;
  // The entity draws a sorted record itself (a tree's own drawing operation).
  virtual void DrawCustom(Entity* entity, const Billboard& record) = 0;
};

// The link over the entity framework: the program's own, or the one a test installed.
MeshEntityLink& MeshEntities();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallMeshEntities(MeshEntityLink* link);

// Gives the entity framework the model's hooks: drawing an entity's mesh instance, and making and
// freeing the per-node matrix overrides of its model. The program's start-up wiring calls it;
// tests that need the hooks call it themselves.
void InstallModelEntityHooks();

}  // namespace kvz
