// Object creation and the players' object files. Every entity is born in CreateUnit, whatever
// made it (object files, saves, spawn points, events, the game server, factories, effects), so
// the id rules, the starting values and the reports to the economy, the events and the
// statistics live in one place.
#include "mission/mission_events.h"
#include "mission/object_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/service_seam.h"
#include "buildings/building_base.h"
#include "economy/economy_install.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/object_block.h"
#include "entities/object_creation.h"
#include "entities/combat_math.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "mission/mission_files.h"
#include "mission/mission_services.h"
#include "mission/save_game.h"
#include "mission/scenario_script.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/cr_context.h"
#include "render/render_services.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"
#include "units/air_unit.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace objkw = defkw::object;


constexpr int kMarkerPlayer = 11;     // map markers, scrap and rockets
constexpr int kIsleRecords = 11;      // records 11 and 12 are never written as isles
constexpr int kNoIsleOwner = 99;      // a cluster of no isle
constexpr float kCreateUnitShareCap = 22000.0f;
constexpr float kQuarterTurn = 3.1415927f / 4.0f;  // one facing step

// Units that neither stand on move buffers nor take part in the placement rules: the builder
// drone and rockets.
bool IsDroneOrRocket(int32_t type) { return type == kTypeCreator || type == kTypeRocket; }

// Ground units: light and heavy (unit types 0 and 1).
bool IsGroundUnitType(int32_t unitType) { return unitType == kLightGroundUnit || unitType == kHeavyGroundUnit; }
bool IsWaterUnitType(int32_t unitType) { return unitType == kWaterUnit || unitType == kDeepWaterUnit; }

// The renderer's preload flag for the textures of one new entity, put back on every return.
class PreloadScope {
 public:
  PreloadScope() : previous_(Cr().texturePreload) { Cr().texturePreload = true; }
  ~PreloadScope() { Cr().texturePreload = previous_; }
  PreloadScope(const PreloadScope&) = delete;
  PreloadScope& operator=(const PreloadScope&) = delete;

 private:
  bool previous_;
};

// A fresh id of the player that no entity still holds: an id can outlive the serial counter
// (a loaded file's kept id of another owner, a counter reset while entities remain), and two
// entities of one id would make every lookup of it ambiguous.
EntityID FreshEntityId(int player) {
  EntityTable& table = GetEntityTable();
  for (;;) {
    EntityID id = table.AllocateEntityID(player);
    if (id == kNoEntity || table.FindRegisteredEntity(id) == nullptr) return id;
  }
}

// The id of a new entity: a given id that is registered, names players 13-15 or has serial 0
// gets a fresh one; a kept id moves the serial of the player its owner bits name.
EntityID ResolveEntityId(int player, EntityID id) {
  EntityTable& table = GetEntityTable();
  // Serial 0 marks an emptied slot in the id lists: no entity may have it.
  if (id == kNoEntity || !IsValidEntityID(id) || EntityIdSerial(id) == 0 || table.FindRegisteredEntity(id) != nullptr) {
    return FreshEntityId(player);
  }
  // Also when another player's file holds it (an entity keeps its id when it changes hands): no
  // later id repeats it.
  if (PlayerRecord* idOwner = GetGameState().Player(EntityIdOwner(id));
      idOwner && EntityIdSerial(id) >= static_cast<uint32_t>(idOwner->nextEntitySerial)) {
    idOwner->nextEntitySerial = static_cast<int32_t>(EntityIdSerial(id) + 1);
  }
  return id;
}

// Experience x = min(pool, 22000) + rand() % 200, at most the pool, taken from the pool.
void GiveExperienceFrom(float& pool, float share, Entity& entity) {
  float x = std::min(share, kCreateUnitShareCap) + static_cast<float>(platform::Rand() % 200);
  x = std::min(x, pool);
  pool -= x;
  entity.state->experience = x;
  entity.state->level = static_cast<int32_t>(x / kExperiencePerLevel);
}

class ObjectFileCreation final : public ObjectCreationServices {
 public:
  Entity* CreateUnit(const char* templateName, int player, EntityID id) override {
    return CreateObjectUnit(templateName, player, id);
  }
  void InitUnit(Entity* entity) override { InitObjectUnit(entity); }
  ScenarioCondition* ParseCondition(const DefToken* tokens, int32_t count, ScenarioCondition* front) override {
    return ParseScenarioConditionInFront(tokens, count, front);
  }
  void FreeCondition(ScenarioCondition* chain) override { DeleteScenarioConditions(chain); }
  int32_t BuildActionId(int32_t typeCode) override { return LookUpBuildActionId(typeCode); }
  ScenarioCommand* BuildScenarioCommandTree(const DefBlock& block) override { return ParseScenarioBlock(block); }
  void FreeScenarioCommandTree(ScenarioCommand* tree) override { DeleteScenarioCommands(tree); }
};

// The save's writers of the parts built: object files and user paths.
bool FileExists(const std::string& path) { return MissionFileExists(path, "LoadObjects"); }

// The spot a unit of mode 1 or 2 is moved to: integer and float position at surface height,
// airborne aircraft lifted by their flight height, the facing the search chose.
bool PlaceNear(Entity& entity, const float from[3], ObjectPlacement& placement, bool liftAircraft) {
  float point[3] = {from[0], from[1], from[2]};
  float spot[3];
  int32_t direction = 0;
  uint32_t exits = 0;
  if (!GetCombatMath().FindPlacementNear(point, from[1], *entity.unitTemplate, spot, direction, exits)) return false;
  spot[1] = GetEntityServices().GetSurfaceHeight(spot[0], spot[2]);
  if (auto* aircraft = dynamic_cast<AirUnit*>(&entity)) {
    if (liftAircraft) aircraft->SetAirborne();
    if (aircraft->air_status == kAirAirborne) spot[1] += static_cast<float>(aircraft->GetFlightHeight());
  }
  placement.position[0] = static_cast<int32_t>(spot[0]);
  placement.position[1] = static_cast<int32_t>(spot[1]);
  placement.position[2] = static_cast<int32_t>(spot[2]);
  std::copy(spot, spot + 3, placement.animPosition);
  placement.hasAnimPosition = true;
  placement.facing = direction;
  return true;
}

// Mode 2: the first "ground" (or, for water units, "water") marker of player 11 that gives a
// free spot; its template name, or else its event name, names the marker.
void PlaceAtMarker(Entity& entity, ObjectPlacement& placement) {
  PlayerRecord* markers = GetGameState().Player(kMarkerPlayer);
  if (markers == nullptr) return;
  const char* wanted = IsWaterUnitType(entity.UnitTypeOf()) ? "water" : "ground";
  for (Entity* marker = markers->entityList; marker; marker = marker->nextOfOwner) {
    const char* eventName = marker->state->GetEventName();
    const bool named = platform::EqualsI(marker->TemplateName(), wanted) ||
                       (eventName != nullptr && platform::EqualsI(eventName, wanted));
    if (named && PlaceNear(entity, marker->state->floatPosition, placement, true)) return;
  }
}

// One object or object2 block of LoadObjects.
void LoadBlock(const DefBlock& block, int player, bool refill, int mode, bool fresh) {
  const DefToken& name = block.Param(0);
  const EntityID id = block.KeywordIndex() == objkw::kBlockObject2 ? block.Param(1).AsUint() : kNoEntity;
  Entity* entity = CreateUnit(name.CStr(), player, id);
  if (entity == nullptr) {
    LogGeneral("Failed to create object %s\n", name.CStr());
    return;
  }
  ObjectPlacement placement;
  ApplyObjectBlock(*entity, block, placement);
  // The float position the placement starts from: the given one, else the integer position.
  float from[3] = {static_cast<float>(placement.position[0]), static_cast<float>(placement.position[1]),
                   static_cast<float>(placement.position[2])};
  if (placement.hasAnimPosition) std::copy(placement.animPosition, placement.animPosition + 3, from);
  const int32_t type = entity->TypeCode();
  const bool unit = entity->Category() == kCategoryUnit;
  if (unit && IsGroundUnitType(entity->UnitTypeOf()) && !IsDroneOrRocket(type)) {
    from[1] = GetEntityServices().GetSurfaceHeight(from[0], from[2]);
    std::copy(from, from + 3, placement.animPosition);
    placement.hasAnimPosition = true;
  }
  if (unit && !IsDroneOrRocket(type) && !IsStationaryGunTypeCode(type)) {
    if (mode == kPlaceNearFree) {
      PlaceNear(*entity, from, placement, false);
    } else if (mode == kPlaceAtMarker) {
      PlaceAtMarker(*entity, placement);
    }
  }
  PlaceLoadedEntity(*entity, placement, refill);
  if (fresh) entity->state->flags |= kStateFreshUnit;
  // A building of a file stands on its construction ground from the start.
  if (auto* building = dynamic_cast<BuildingBase*>(entity)) building->BuildConstructionPanels();
}

// The player block: control, name and iq of the file's player.
void LoadPlayerBlock(const DefBlock& block, PlayerRecord& record) {
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    switch (node->KeywordIndex()) {
      case objkw::kControl: {
        const std::string_view word = node->Param(0).Text();
        if (platform::EqualsI(word, "passive")) {
          record.control = kPlayerEmpty;
        } else if (platform::EqualsI(word, "human")) {
          record.control = kPlayerHuman;
        } else if (platform::EqualsI(word, "computer")) {
          record.control = kPlayerComputer;
        } else {
          LogGeneral("%d:%d ERROR in command parameter, use PASSIVE, HUMAN or COMPUTER\n", node->Param(0).Line(),
                     node->Param(0).Column());
        }
        break;
      }
      case objkw::kPlayerName:
        record.name.assign(node->Param(0).Text());
        break;
      case objkw::kIq:
        record.iq = node->Param(0).AsUint();
        break;
      default:
        break;
    }
  }
}

// The object files LoadAllObjects reads, in order, with how each is read.
struct ObjectFileRead {
  std::string path;
  int player;
  bool refill;
  int mode;
  bool fresh;
};

std::vector<ObjectFileRead> ObjectFilesToRead(const char* stateFolder) {
  std::vector<ObjectFileRead> files;
  GameStateStruct& game = GetGameState();
  char name[32];
  for (int k = 0; k < kPlayerCount; ++k) {
    PlayerRecord* isle = game.Player(k);
    if (isle == nullptr || isle->isleFolder.empty()) continue;
    const std::string isleName = IsleName(isle->isleFolder);
    for (int l = 0; l < kPlayerCount; ++l) {
      std::string saved = FolderFile(kWorkFolder, ObjectFileName(isleName, l));
      std::snprintf(name, sizeof name, "player%d", l);
      std::string own = FolderFile(isle->isleFolder, name);
      if (FileExists(saved)) {
        files.push_back({saved, l, false, kPlaceAsFiled, false});
      } else if (FileExists(own)) {
        files.push_back({own, l, false, kPlaceAsFiled, false});
      }
    }
  }
  for (int k = 0; k < kPlayerCount; ++k) {
    std::snprintf(name, sizeof name, "no_isle.p%02d", k);
    std::string path = FolderFile(kWorkFolder, name);
    if (FileExists(path)) files.push_back({path, k, false, kPlaceAsFiled, false});
  }
  // The mission's own units only on a fresh start: a saved game holds them in its files.
  if (FreshStartFlag() != 0) {
    for (int l = 0; l < kPlayerCount; ++l) {
      std::snprintf(name, sizeof name, "player%d", l);
      std::string path = FolderFile(stateFolder ? stateFolder : "", name);
      if (FileExists(path)) files.push_back({path, l, l == 0, kPlaceAsFiled, true});
    }
    std::string arrivals = FolderFile(kWorkFolder, "units_to_move");
    if (FileExists(arrivals)) files.push_back({arrivals, 0, false, kPlaceAtMarker, false});
  }
  return files;
}

// The isle record whose isle holds the entity's cluster; kNoIsleOwner for none.
int32_t EntityIsleOwner(const Entity& entity) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return kNoIsleOwner;
  uint32_t gx = 0, gy = 0;
  Grid::world_to_grid_int(entity.state->position[0], entity.state->position[2], gx, gy);
  if (grid->get_cluster(gx, gy) == nullptr) return kNoIsleOwner;
  return grid->get_cluster_owner(static_cast<int>(gx / 64), static_cast<int>(gy / 64));
}

// Whether a unit type stays where it is when its isle moves its units: drones, guns, rockets
// and scrap.
bool StaysOnIsle(int32_t type) {
  return type == kTypeCreator || IsStationaryGunTypeCode(type) || type == kTypeRocket || type == kTypeScrap;
}

struct CarryLists {
  std::vector<Entity*> ground, water, air;
};

// Whether the entity goes into the file; a unit of a moving isle is collected instead.
bool ShouldWrite(Entity& entity, const PlayerRecord& owner, bool carryOver, bool moveIsleUnits, CarryLists& lists) {
  const int32_t category = entity.Category();
  // Helpers are the map's markers: spawn points (whose event names name their saved files),
  // arrival places and the docks the computer players look for. Left out of every save, as the
  // object files were once described, a loaded game would lose its spawn waves and its docks
  // for good; only the next mission of a campaign has no use for this one's markers.
  if (!carryOver) return true;
  if (category == kCategoryHelper) return false;
  const int32_t type = entity.TypeCode();
  const uint32_t flags = owner.missionFlags;
  if (type == kTypeSpy) return false;
  if (category == kCategoryBuilding && (flags & kPlayerEraseInfrastructure)) return false;
  if (type == kTypeHQEconomyMode && (flags & kPlayerEraseEhq)) return false;
  if (type == kTypeCreator && (flags & (kPlayerEraseUnits | kPlayerEraseInfrastructure | kPlayerEraseEhq))) {
    return false;
  }
  if (category == kCategoryUnit && moveIsleUnits && !StaysOnIsle(type)) {
    InsertByExperience(&entity, lists.ground, lists.water, lists.air);
    return false;
  }
  if (category == kCategoryUnit && (flags & kPlayerEraseUnits)) return false;
  return true;
}

// The place of a carried entity in its transport's cargo, -1 when it is aboard none.
int32_t CargoIndex(const Entity& entity) {
  if (entity.state->transpId == kNoEntity) return -1;
  const Entity* transport = GetEntityTable().FindEntity(entity.state->transpId);
  if (transport == nullptr) return -1;
  const std::vector<Entity*>& cargo = transport->state->cargo;
  const auto at = std::find(cargo.begin(), cargo.end(), &entity);
  return at == cargo.end() ? -1 : static_cast<int32_t>(at - cargo.begin());
}

// Writes one object file of a player's entities that `take` accepts: false when it cannot be
// created. The reader puts each entity it creates at the head of its player's list, so the file
// holds them from the tail of the list to its head, and the list comes back in its order (the
// order the entities are updated in). Entities aboard a transport come last, from its last cargo
// entry to its first: they head the list after the load, and the mission loader, which walks the
// list to put them aboard, loads them in their saved order.
template <typename Take>
bool WriteObjectFile(const std::string& path, PlayerRecord& owner, Take take) {
  std::vector<Entity*> standing;
  std::vector<std::pair<Entity*, int32_t>> aboard;
  for (Entity* entity = owner.entityList; entity; entity = entity->nextOfOwner) {
    if (!take(*entity)) continue;
    const int32_t index = CargoIndex(*entity);
    if (index < 0) {
      standing.push_back(entity);
    } else {
      aboard.emplace_back(entity, index);
    }
  }
  std::stable_sort(aboard.begin(), aboard.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text(GeneratedFileHeader);
  for (auto it = standing.rbegin(); it != standing.rend(); ++it) (*it)->WriteObjectBlock(&text);
  for (const auto& [entity, index] : aboard) entity->WriteObjectBlock(&text);
  return WriteWholeFile(path, text.data(), text.size());
}

}  // namespace

// ---------------------------------------------------------------- the seam

// Made once and never destroyed: the templates and scenarios that own conditions and command
// trees free them through it when the program's statics are destroyed at exit, whatever order
// those destructions take.
ObjectCreationServices& ProgramObjectCreation() {
  static ObjectFileCreation& own = *new ObjectFileCreation();
  return own;
}

// ---------------------------------------------------------------- creation

bool IsArmedUnit(const Entity* entity) {
  if (entity == nullptr || entity->unitTemplate == nullptr) return false;
  const UnitTemplate& t = *entity->unitTemplate;
  if (t.category != kCategoryUnit) return false;
  return std::any_of(std::begin(t.attack), std::end(t.attack), [](int32_t a) { return a != 0; });
}

Entity* CreateObjectUnit(const char* templateName, int player, EntityID id,
                         Entity* (*construct)(const UnitTemplate&)) {
  PreloadScope preload;
  UnitTemplate* unitTemplate = FindUnitTemplate(templateName ? templateName : "", true);
  if (unitTemplate == nullptr) return nullptr;
  GameStateStruct& game = GetGameState();
  PlayerRecord* record = game.Player(player);
  if (record == nullptr) return nullptr;
  id = ResolveEntityId(player, id);
  if (id == kNoEntity) return nullptr;
  Entity* entity = construct ? construct(*unitTemplate) : CreateEntityByClassName(unitTemplate->className);
  if (entity == nullptr) return nullptr;
  entity->unitTemplate = unitTemplate;
  AddEntityToPlayer(entity, player);

  EntityState& s = *entity->state;
  s.entityId = id;
  LogNet("\n---- CreateUnit: %s (%08x)\n", unitTemplate->name.c_str(), id);
  Server().RecordUnitStatistic(entity, true);

  const int32_t type = unitTemplate->typeCode;
  const bool seenByAll = unitTemplate->category == kCategoryBuilding || player == kNeutralPlayer ||
                         type == kTypeCreator ||
                         (player == kMarkerPlayer &&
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
  GetEntityServices().SetSoundEmitterState(entity, kSoundEmitterIdle);

  // The items net learns what the player has: units as kind 3, technologies as kind 1.
  if (unitTemplate->category == kCategoryUnit || unitTemplate->category == kCategoryTechnology) {
    ProgramEconomy().ItemsNetSetDoneByTemplate(player, unitTemplate, unitTemplate->category == kCategoryUnit ? 3 : 1);
    ProgramEconomy().RestartEconomyPlan(player);
  }

  entity->UpdateHealthWarnings();
  Ui().RefreshQuickIcons();

  const bool network = IsNetworkGameRunning();
  const bool onServer = Server().IsNetworkServer();
  entity->computerRunHere =
      (record->control == kPlayerComputer && (!network || onServer)) || player == game.localPlayer;
  if (!IsDroneOrRocket(type)) {
    if (auto* unit = dynamic_cast<UnitBase*>(entity)) unit->UsePlayerMoveBuffers();
  }
  if (network) s.flags |= kStateNetworkCreated;
  GetEntityTable().RegisterEntity(id, entity);
  // Buildings other than the tube centre report themselves when they are finished.
  if (unitTemplate->category != kCategoryBuilding || type == kTypeTubeCenter) GetMissionEvents().OnObjectCreated(entity);

  float& pool = CreateUnitPool();
  if (!network && pool > 0.0f && player == game.localPlayer && IsArmedUnit(entity)) {
    GiveExperienceFrom(pool, pool, *entity);
  }
  return entity;
}

void InitObjectUnit(Entity* entity) {
  if (entity == nullptr) return;
  UnitTemplate* unitTemplate = entity->unitTemplate;
  EntityServices& services = GetEntityServices();
  if (unitTemplate && !unitTemplate->stateAnimations.empty()) services.SetModel(entity, unitTemplate->stateAnimations.front());
  links::SetObjectTextureScale(true);
  entity->InitModels();
  links::SetObjectTextureScale(false);

  EntityState& s = *entity->state;
  // Without a world there is no terrain to stand on and no sea to be under.
  const bool world = RunningWorldGrid() != nullptr;
  // The sea test asks whether something that stands on the ground has no ground under it (all
  // four corners at height 0: the open sea, where the world has no terrain). Ships and
  // submarines belong there, aircraft fly over it and a unit aboard a transport stands on its
  // deck, so none of them is under the sea there.
  const bool standsOnGround = entity->Category() != kCategoryUnit ||
                              (entity->UnitTypeOf() != kAirUnit && !IsWaterUnitType(entity->UnitTypeOf()) &&
                               s.transpId == kNoEntity);
  if (world && unitTemplate != nullptr && standsOnGround) {
    const UnitProjection* footprint = unitTemplate->footprint.get();
    const float hw = static_cast<float>(footprint ? footprint->width : 0) * 0.5f;
    const float hd = static_cast<float>(footprint ? footprint->depth : 0) * 0.5f;
    const float x = s.floatPosition[0], z = s.floatPosition[2];
    const float sum = services.GetGroundHeight(x - hw, z - hd) + services.GetGroundHeight(x + hw, z - hd) +
                      services.GetGroundHeight(x + hw, z + hd) + services.GetGroundHeight(x - hw, z + hd);
    if (std::fabs(sum) < 0.001f) {
      LogGeneral("InitUnit: WARNING unit is under sea: %s\\%s\n", unitTemplate->folder.c_str(),
                 unitTemplate->name.c_str());
    }
  }
  GridRegisterEntity(entity);
  entity->RecalculateParameters();

  if (world && entity->Category() == kCategoryUnit) {
    const int32_t type = entity->TypeCode();
    const int32_t unitType = entity->UnitTypeOf();
    const bool flying = unitType == kAirUnit || IsWaterUnitType(unitType);
    const float x = static_cast<float>(s.position[0]), z = static_cast<float>(s.position[2]);
    if (IsStationaryGunTypeCode(type)) {
      const float point[3] = {x, services.GetSurfaceHeight(x, z), z};
      entity->SetFloatPosition(point);
    } else if (!flying && !IsInfantryTypeCode(type) && !IsDroneOrRocket(type)) {
      // At the float position: a saved one (between lattice points) stays where it was saved;
      // a new entity's is its integer position.
      entity->AlignToTerrain(s.floatPosition[0], s.floatPosition[2], static_cast<float>(s.facing) * kQuarterTurn, true);
    }
  }
  entity->RefreshAllModelNodes();
}

// ---------------------------------------------------------------- object files

namespace {

int32_t ObjectCount(const DefReader& reader) {
  int32_t objects = 0;
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    const int32_t kind = reader.GetBlock(b)->KeywordIndex();
    if (kind == objkw::kBlockObject || kind == objkw::kBlockObject2) ++objects;
  }
  return objects;
}

}  // namespace

std::string ObjectFileFault(const DefReader& reader) {
  const int32_t objects = ObjectCount(reader);
  if (objects <= kMaxObjectsPerFile) return {};
  return std::to_string(objects) + " objects, more than the " + std::to_string(kMaxObjectsPerFile) +
         " a file may create";
}

std::string MissionEntitiesFault(const DefReader& reader) {
  const auto objects = static_cast<size_t>(ObjectCount(reader));
  const EntityTable& table = GetEntityTable();
  if (table.RoomForEntities(objects)) return {};
  return std::to_string(objects) + " objects, and the mission holds " + std::to_string(table.RegisteredCount()) +
         " entities already: more than the " + std::to_string(kMaxMissionEntities) + " a mission may hold";
}

std::string ObjectBlockFault(const DefBlock& block) {
  constexpr float kWorldReach = 65536.0f;
  constexpr float kMaxExperience = 1.0e7f;
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    const char* what = nullptr;
    switch (node->KeywordIndex()) {
      case objkw::kPosition:  // read as numbers, truncated: the same test as the float position
      case objkw::kAnimPosition:
        for (int i = 0; i < 3 && what == nullptr; ++i) {
          const float value = node->Param(i).AsFloat();
          if (!(value >= -kWorldReach && value <= kWorldReach)) what = "a float position outside the world";
        }
        break;
      case objkw::kExperience: {
        const float value = node->Param(0).AsFloat();
        if (!(value >= 0.0f && value <= kMaxExperience)) what = "an experience outside 0..1e7";
        break;
      }
      default:
        break;
    }
    if (what != nullptr) return "line " + std::to_string(node->Line()) + ": " + what;
  }
  return {};
}

int LoadObjects(const char* path, int player, float share, bool refill, int mode, bool fresh) {
  const std::string file = path ? path : "";
  if (!FileExists(file)) return -1;
  LogGeneral("LoadObjects: %s\n", file.c_str());
  DefReader reader;
  reader.SetObjectGrammar();
  if (reader.Load(file) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    LogGeneral("LoadObjects: Done\n\n");
    return 0;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    LogGeneral("LoadObjects: Done\n\n");
    return 0;
  }
  std::string fault = ObjectFileFault(reader);
  if (fault.empty()) fault = MissionEntitiesFault(reader);
  if (!fault.empty()) {
    LogGeneral("LoadObjects: %s refused: %s\n", file.c_str(), fault.c_str());
    LogGeneral("LoadObjects: Done\n\n");
    return 0;
  }
  PlayerRecord* record = GetGameState().Player(player);
  const int32_t blocks = reader.GetBlockCount();
  bool playerBlockSeen = false;
  for (int32_t b = 0; b < blocks; ++b) {
    if (share > 0.0f) ScreenService().AddLoadingProgress(share / static_cast<float>(blocks), nullptr);
    const DefBlock& block = *reader.GetBlock(b);
    switch (block.KeywordIndex()) {
      case objkw::kBlockObject:
      case objkw::kBlockObject2:
        if (const std::string fault = ObjectBlockFault(block); !fault.empty()) {
          LogGeneral("LoadObjects: object %s left out: %s\n", block.Param(0).CStr(), fault.c_str());
          break;
        }
        LoadBlock(block, player, refill, mode, fresh);
        break;
      case objkw::kBlockPlayer:
        if (playerBlockSeen) {
          LogGeneral("%d:%d Next player blocks ignored\n", block.Line(), block.Column());
        } else if (record != nullptr) {
          LoadPlayerBlock(block, *record);
        }
        playerBlockSeen = true;
        break;
      default:
        break;
    }
  }
  LogGeneral("LoadObjects: Done\n\n");
  return 0;
}

int LoadAllObjects(const char* stateFolder, int /*unused*/, float share) {
  const std::vector<ObjectFileRead> files = ObjectFilesToRead(stateFolder);
  const float each = files.empty() ? 0.0f : share / static_cast<float>(files.size());
  for (const ObjectFileRead& f : files) LoadObjects(f.path.c_str(), f.player, each, f.refill, f.mode, f.fresh);
  return 0;
}

void InsertByExperience(Entity* unit, std::vector<Entity*>& ground, std::vector<Entity*>& water,
                        std::vector<Entity*>& air) {
  if (unit == nullptr) return;
  const int32_t unitType = unit->UnitTypeOf();
  std::vector<Entity*>& list = unitType == kAirUnit ? air : IsWaterUnitType(unitType) ? water : ground;
  const float experience = unit->state->experience;
  auto lower = std::find_if(list.begin(), list.end(), [&](Entity* e) { return e->state->experience < experience; });
  list.insert(lower, unit);
}

int SavePlayerObjects(int player, const char* folder, bool carryOver) {
  GameStateStruct& game = GetGameState();
  PlayerRecord* owner = game.Player(player);
  if (owner == nullptr) return 0;
  // A player without entities writes nothing into the carry-over save: the next mission's map
  // gives it what its own files hold. An ordinary save writes its files all the same, empty: a
  // load reads the map's own player file for an isle only where save\work has none, and so,
  // as the object files were once described (nothing written for such a player), a computer
  // player wiped out before a save came back at full strength after the load.
  if (carryOver && owner->entityList == nullptr) return 0;
  const std::string dir = folder ? folder : "";
  const bool local = player == game.localPlayer;
  CarryLists lists;
  bool anyIsleMoves = false;
  int result = 0;
  for (int i = 0; i < kIsleRecords && result == 0; ++i) {
    PlayerRecord* isle = game.Player(i);
    if (isle == nullptr || isle->isleFolder.empty()) continue;
    const bool moves = carryOver && local && (isle->missionFlags & kPlayerMoveIslandUnits) != 0;
    anyIsleMoves = anyIsleMoves || moves;
    const std::string path = FolderFile(dir, ObjectFileName(IsleName(isle->isleFolder), player));
    const bool written = WriteObjectFile(path, *owner, [&](Entity& e) {
      return EntityIsleOwner(e) == i && ShouldWrite(e, *owner, carryOver, moves, lists);
    });
    if (!written) result = -11;
  }
  if (result == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "no_isle.p%02d", player);
    const bool written = WriteObjectFile(FolderFile(dir, name), *owner, [&](Entity& e) {
      const int32_t isle = EntityIsleOwner(e);
      const bool onNoIsle = isle == kNoIsleOwner || isle < 0 || isle >= kIsleRecords ||
                            game.Player(isle) == nullptr || game.Player(isle)->isleFolder.empty();
      return onNoIsle && ShouldWrite(e, *owner, carryOver, anyIsleMoves, lists);
    });
    if (!written) result = -11;
  }
  if (result != 0) return result;
  // The experience of the units that stay behind goes into the next mission's pool.
  for (const auto* list : {&lists.ground, &lists.water, &lists.air}) {
    for (Entity* unit : *list) ExperienceCarry() += unit->state->experience;
  }
  return 0;
}

// ---------------------------------------------------------------- build action ids

const BuildActionPair BuildActionTable[70] = {
    {1, 0x200002b},  {2, 0x200001e},  {3, 0x2000017},  {4, 0x2000022},  {5, 0x2000011},  {6, 0x2000014},
    {7, 0x2000038},  {8, 0x2000035},  {9, 0x2000030},  {10, 0x200001f}, {11, 0x200001b}, {12, 0x2000031},
    {13, 0x200002f}, {14, 0x2000036}, {15, 0x2000039}, {16, 0x200002e}, {17, 0x2000032}, {18, 0x2000037},
    {19, 0x2000034}, {20, 0x2000026}, {21, 0x2000021}, {22, 0x2000033}, {23, 0x2000020}, {24, 0x200003a},
    {44, 0x200003b}, {25, 0x2000024}, {26, 0x2000019}, {27, 0x200002d}, {28, 0x200001a}, {29, 0x2000027},
    {30, 0x2000015}, {31, 0x2000010}, {32, 0x2000023}, {33, 0x2000018}, {34, 0x2000025}, {35, 0x2000012},
    {36, 0x2000028}, {37, 0x200002c}, {38, 0x2000016}, {39, 0x200001d}, {40, 0x2000013}, {41, 0x2000029},
    {42, 0x200001c}, {43, 0x200002a}, {48, 0x2000050}, {49, 0x2000051}, {50, 0x2000053}, {51, 0x2000052},
    {52, 0x2000054}, {53, 0x2000056}, {54, 0x2000055}, {55, 0x2000057}, {56, 0x2000058}, {57, 0x2000059},
    {58, 0x200005a}, {59, 0x200005b}, {60, 0x200006e}, {61, 0x200005c}, {62, 0x200005d}, {63, 0x200005e},
    {64, 0x200005f}, {65, 0x2000060}, {66, 0x2000061}, {72, 0x2000063}, {68, 0x200006a}, {69, 0x200004f},
    {70, 0x200006b}, {71, 0x200006d}, {79, 0x20000a4}, {0, 0},
};

int32_t LookUpBuildActionId(int32_t typeCode) {
  for (const BuildActionPair* row = BuildActionTable; row->typeCode != 0; ++row) {
    if (row->typeCode == typeCode) return row->actionId;
  }
  return kNoBuildAction;
}

void InstallObjectFiles() {
  // The program's own object creation, in place of any other a test left installed.
  InstallObjectCreation(nullptr);
}

}  // namespace kvz
