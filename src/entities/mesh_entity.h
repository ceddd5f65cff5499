// What the model drawing reads of an entity, gathered once per draw, and where an entity keeps
// its mesh instance: the one place the entity framework hands its entities to the drawing.
#pragma once

#include "render/mesh_instance.h"

namespace kvz {

class Entity;

// The entity's drawing state, read from its state record and template; false for an entity
// without a state record.
bool MeshViewOf(Entity* entity, MeshEntityView& out);

// Gives the entity a mesh instance bound to its current model, and takes it away again.
void AttachMeshInstance(Entity* entity);
void DetachMeshInstance(Entity* entity);

// Draws the entity's mesh instance with its current drawing state (nothing for an entity without
// an instance or a state record).
void DrawEntityMesh(Entity* entity);

}  // namespace kvz
