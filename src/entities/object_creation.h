// The creation of entities for the running mission: CreateUnit builds an entity of a template
// for a player and InitUnit binds its model and places it in the world. The mission code's
// object files implement it (mission/object_files.cpp): the entity framework reaches up to them
// through this seam.
#pragma once

#include <cstdint>

#include "base/service_seam.h"
#include "entities/entity_id.h"

namespace kvz {

class Entity;

class ObjectCreationServices {
 public:
  virtual ~ObjectCreationServices() = default;
  // An entity of the template for the player, with the id (-1: a fresh one), or null.
  virtual Entity* CreateUnit(const char* templateName, int player, EntityID id) = 0;
  virtual void InitUnit(Entity* entity) = 0;
};

inline ObjectCreationServices& ObjectCreation() { return ServiceSeam<ObjectCreationServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallObjectCreation(ObjectCreationServices* services) {
  ServiceSeam<ObjectCreationServices>::Install(services);
}

inline Entity* CreateUnit(const char* templateName, int player, EntityID id = kNoEntity) {
  return ObjectCreation().CreateUnit(templateName, player, id);
}
inline void InitUnit(Entity* entity) { ObjectCreation().InitUnit(entity); }

}  // namespace kvz
