// What the model drawing reads of an entity, gathered once per draw, and where an entity keeps
// its mesh instance: the one place the entity framework hands its entities to the drawing.
#pragma once

#include "render/mesh_instance.h"

namespace kvz {

class Entity;

// The entity's drawing state, read from its state record and template; false for an entity
// without a state record.
bool MeshViewOf(const Entity* entity, MeshEntityView& out);

// Gives the entity a mesh instance bound to its current model, and takes it away again.
void AttachMeshInstance(Entity* entity);
void DetachMeshInstance(Entity* entity);

// Gives the entity framework the model's hooks: drawing an entity's mesh instance, and making and
// freeing the per-node matrix overrides of its model. The program's start-up wiring calls it;
// tests that need the hooks call it themselves.
void InstallModelEntityHooks();

}  // namespace kvz
