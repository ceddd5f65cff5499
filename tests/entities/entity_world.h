// The program-wide state the entity tests share, put back to its start-up values before and
// after each test: entities, templates, weapons, game server, hooks and game state, with a
// player table and a seeded generator; and helpers that build templates and entities in code.
#pragma once

#include <string>
#include <string_view>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_hooks.h"
#include "entities/entity_pass.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz::test {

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
    ResetEntityHooks();
    // The game server answers the entity framework as it does in the program.
    InstallGameServerEntityHooks();
    GetTemplateHooks() = TemplateHooks{};
    InstallObjectCreation(nullptr);
    ResetGameState();
    ResetFrameState();
    ResetGameTick();
    platform::SRand(1);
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
