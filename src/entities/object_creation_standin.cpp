// The object creation used until the mission code installs its own: an entity of a template
// with its owner, id, registration and starting values from the template; InitUnit binds the
// default model and takes the parameters of the upgrade level.
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_hooks.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz {
namespace {

constexpr int kScrapOwner = 11;

class ObjectCreationStandIn final : public ObjectCreationServices {
 public:
  Entity* CreateUnit(const char* templateName, int player, EntityID id) override {
    UnitTemplate* unitTemplate = FindUnitTemplate(templateName ? templateName : "", true);
    if (unitTemplate == nullptr) return nullptr;
    PlayerRecord* record = GetGameState().Player(player);
    if (record == nullptr) return nullptr;
    EntityTable& table = GetEntityTable();
    // Serial 0 marks an emptied slot in the id lists: no entity may have it.
    if (id == kNoEntity || !IsValidEntityID(id) || EntityIdSerial(id) == 0 ||
        table.FindRegisteredEntity(id) != nullptr) {
      id = table.AllocateEntityID(player);
      if (id == kNoEntity) return nullptr;
    } else if (PlayerRecord* idOwner = GetGameState().Player(EntityIdOwner(id));
               idOwner && EntityIdSerial(id) >= static_cast<uint32_t>(idOwner->nextEntitySerial)) {
      // A kept id moves the serial of the player its owner bits name, also when another player's
      // file holds it (an entity keeps its id when it changes hands): no later id repeats it.
      idOwner->nextEntitySerial = static_cast<int32_t>(EntityIdSerial(id) + 1);
    }
    Entity* entity = CreateEntityByClassName(unitTemplate->className);
    if (entity == nullptr) return nullptr;
    entity->unitTemplate = unitTemplate;
    AddEntityToPlayer(entity, player);

    EntityState& s = *entity->state;
    s.entityId = id;
    LogNet("---- CreateUnit: %s (%08x)\n", unitTemplate->name.c_str(), id);

    int32_t type = unitTemplate->typeCode;
    bool seenByAll = unitTemplate->category == kCategoryBuilding || player == kNeutralPlayer ||
                     type == kTypeCreator ||
                     (player == kScrapOwner &&
                      (unitTemplate->category != kCategoryUnit || type == kTypeRocket || type == kTypeScrap));
    s.seenMask = seenByAll ? 0xFFFFFFFFu : (1u << player);

    s.actionPoints = unitTemplate->apTurn;
    s.energy = unitTemplate->accTotal;
    s.health = unitTemplate->health;
    s.armorBase = unitTemplate->armorBase;
    s.speed = unitTemplate->speed;
    s.floatPosition[0] = s.floatPosition[1] = s.floatPosition[2] = 0.0f;
    s.rotation[0] = s.rotation[1] = s.rotation[2] = 0.0f;
    s.rotation[3] = 1.0f;
    s.sightRange = unitTemplate->sight;
    s.radarRange = unitTemplate->radar;
    s.model = nullptr;
    s.cargoCapacity = unitTemplate->cargoSpace;
    s.freeCargoSpace = unitTemplate->cargoSpace;
    entity->BuildActionList();

    GameStateStruct& game = GetGameState();
    const EntityHooks& hooks = GetEntityHooks();
    bool network = IsNetworkGameRunning();
    bool onServer = hooks.isNetworkServer != nullptr && hooks.isNetworkServer();
    entity->computerRunHere = (record->control == kPlayerComputer && (!network || onServer)) ||
                              player == game.localPlayer;
    if (network) s.flags |= kStateNetworkCreated;
    table.RegisterEntity(id, entity);
    return entity;
  }

  void InitUnit(Entity* entity) override {
    if (entity == nullptr) return;
    UnitTemplate* unitTemplate = entity->unitTemplate;
    if (unitTemplate && !unitTemplate->stateAnimations.empty()) {
      GetEntityServices().SetModel(entity, unitTemplate->stateAnimations.front());
    }
    entity->InitModels();
    if (GetEntityHooks().gridRegister) GetEntityHooks().gridRegister(entity);
    entity->RecalculateParameters();
  }
};

ObjectCreationServices*& Installed() {
  static ObjectCreationServices* installed = nullptr;
  return installed;
}

}  // namespace

ObjectCreationServices& ObjectCreation() {
  static ObjectCreationStandIn standIn;
  ObjectCreationServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallObjectCreation(ObjectCreationServices* services) { Installed() = services; }

}  // namespace kvz
