// The program-wide state the entity tests share, put back to its start-up values before and
// after each test: entities, templates, weapons, game server, hooks, object creation and game
// state, with a player table and a seeded generator; and helpers that build templates and
// entities in code.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/object_files.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz::test {

// The mission code as the entity tests' world has it: entities created and placed by the
// program's object files, and templates read without the mission code's readers (no condition
// kept, every type code without a build action, no scenario tree) unless a test takes them.
class WorldObjectCreation final : public ObjectCreationServices {
 public:
  Entity* CreateUnit(const char* templateName, int player, EntityID id) override {
    return ProgramObjectCreation().CreateUnit(templateName, player, id);
  }
  void InitUnit(Entity* entity) override { ProgramObjectCreation().InitUnit(entity); }
  ScenarioCondition* ParseCondition(const DefToken* tokens, int32_t count, ScenarioCondition* front) override {
    return parsesConditions ? ProgramObjectCreation().ParseCondition(tokens, count, front) : front;
  }
  void FreeCondition(ScenarioCondition* chain) override {
    if (parsesConditions || freesConditions) ProgramObjectCreation().FreeCondition(chain);
  }
  int32_t BuildActionId(int32_t typeCode) override { return buildActionId ? buildActionId(typeCode) : kNoBuildAction; }
  ScenarioCommand* BuildScenarioCommandTree(const DefBlock&) override { return nullptr; }
  void FreeScenarioCommandTree(ScenarioCommand*) override {}

  // The mission code's condition chains read into templates (and freed with them).
  bool parsesConditions = false;
  // The chains a test put into templates itself freed with them by the mission code.
  bool freesConditions = false;
  // The build action of a type code; none: kNoBuildAction.
  std::function<int32_t(int32_t)> buildActionId;
};

class EntityWorld {
 public:
  EntityWorld() {
    Reset();
    GetGameState().AllocatePlayerTable();
  }
  ~EntityWorld() { Reset(); }
  EntityWorld(const EntityWorld&) = delete;
  EntityWorld& operator=(const EntityWorld&) = delete;

  static void Reset() {
    DeleteAllEntities();
    DeleteAllTemplates();
    FreeScenarioList();
    Weapons().Clear();
    ResetGameServer();
    Objects() = WorldObjectCreation();
    InstallObjectCreation(&Objects());
    ResetGameState();
    ResetFrameState();
    ResetGameTick();
    platform::SRand(1);
  }

  // The object creation installed by Reset, which a test may give the mission code's parts.
  static WorldObjectCreation& Objects() {
    static WorldObjectCreation objects;
    return objects;
  }

  // A parsed template made in code, in a category's list.
  static UnitTemplate* Template(std::string_view name, std::string_view className, int32_t category) {
    UnitTemplate* t = AddTemplate(category, name, "data\\test\\" + std::string(name));
    t->className.assign(className);
    t->typeCode = GetTypeCodeByClassName(className);
    t->movementKind = GetDefaultMoveType(t->typeCode);
    t->loadState = kTemplateLoaded;
    if (category != kCategoryUnit) t->unitType = kStaticUnit;
    return t;
  }

  // An entity of a code-made template for a player, created, registered and placed.
  static Entity* Spawn(std::string_view templateName, int player, int x = 0, int z = 0) {
    EntityCreateInfo info;
    std::string name(templateName);
    info.templateName = name.c_str();
    info.owner = player;
    info.x = x;
    info.z = z;
    info.height = 40;
    return GetGameServer().CreateEntity(info);
  }
};

}  // namespace kvz::test
