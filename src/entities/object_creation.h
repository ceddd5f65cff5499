// What the entity framework asks of the mission code: the creation of entities for the running
// mission (CreateUnit builds an entity of a template for a player and InitUnit binds its model
// and places it in the world), and the parts of a template that the mission code reads (the
// chains of the condition tokens, the build action of a type code and the command trees of
// scenarios). The mission code implements it (mission/object_files.cpp): the entity framework
// reaches up to it through this seam.
#pragma once

#include <cstdint>

#include "base/service_seam.h"
#include "entities/entity_id.h"

namespace kvz {

class Entity;
class ScenarioCommand;
class ScenarioCondition;
struct DefBlock;
struct DefToken;

class ObjectCreationServices {
 public:
  virtual ~ObjectCreationServices() = default;
  // An entity of the template for the player, with the id (-1: a fresh one), or null.
  virtual Entity* CreateUnit(const char* templateName, int player, EntityID id) = 0;
  virtual void InitUnit(Entity* entity) = 0;

  // Builds the chain of the condition tokens and puts it in front of `front`; returns the head
  // (`front` when the tokens make no chain).
  virtual ScenarioCondition* ParseCondition(const DefToken* tokens, int32_t count, ScenarioCondition* front) = 0;
  virtual void FreeCondition(ScenarioCondition* chain) = 0;
  // The build action of a type code (kNoBuildAction for one the table lacks).
  virtual int32_t BuildActionId(int32_t typeCode) = 0;
  // The command tree of a parsed scenario block, null when it has no command or condition.
  virtual ScenarioCommand* BuildScenarioCommandTree(const DefBlock& block) = 0;
  virtual void FreeScenarioCommandTree(ScenarioCommand* tree) = 0;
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
