// Spawn points: see spawn_points.h.
#include "mission/spawn_points.h"

#include <algorithm>
#include <cmath>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "entities/combat_math.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_files.h"
#include "mission/mission_loader.h"
#include "platform/sys.h"

namespace kvz {
namespace {

namespace kw = defkw::mission_resource;

// LoadAll looks for "Spawn" markers only in the entity list of this player number.
constexpr int kMarkerPlayer = 11;
constexpr int32_t kSpawnAiOrder = 4;
// An eighth of a turn in radians, since facings are passed on as whole steps: a facing of 2
// becomes about 1.571.
constexpr float kFacingStep = 3.14159265f / 4.0f;
constexpr const char* kTransporter = "Spider_H2";

// The game's list of spawn points. They stay from one mission load to the next; the program's
// end frees the last mission's, after the first use made this guard (so before the lists go).
std::vector<SpawnPoint*>& Points() {
  std::vector<SpawnPoint*>& points = GetGameLists().spawnPoints;
  static const struct FreeAtExit {
    ~FreeAtExit() { SpawnPoint_Clear(); }
  } freeAtExit;
  return points;
}

// The commands of a definition block over the defaults.
void ApplySpawnBlock(const DefBlock& block, SpawnPoint& point) {
  // Only commands present in the block overwrite anything, so a field without its command keeps
  // the value the caller's point already had. Commands of other keywords are passed over.
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    switch (node->KeywordIndex()) {
      case kw::kAddSpawnUnit:
        // Each command appends one name. A name listed twice fills two places in the list the wave
        // draws from, so it comes up about twice as often.
        point.units.emplace_back(node->Param(0).Text());
        break;
      case kw::kSetSpawnProperties:
        point.player = TruncToInt(node->Param(0).AsFloat());
        point.minCount = TruncToInt(node->Param(1).AsFloat());
        point.maxCount = TruncToInt(node->Param(2).AsFloat());
        // Any text other than "Ground" gives a water point.
        point.ground = platform::EqualsI(node->Param(3).Text(), "Ground") ? 1 : 0;
        point.active = TruncToInt(node->Param(4).AsFloat());
        point.baseDelay = node->Param(5).AsFloat();
        point.delayRange = node->Param(6).AsFloat();
        break;
      case kw::kSetSpawnSave:
        // The countdown left over from a save. Without this command the default of -1 stays, and
        // the first frame draws a fresh delay.
        point.currentDelay = node->Param(0).AsFloat();
        break;
      default:
        break;
    }
  }
}

// A unit that could not be placed or loaded is deleted rather than left at the origin.
void DeleteSpawned(Entity* entity, const char* why) {
  LogGeneral("Spawn point: %s deleted (%s)\n", entity->TemplateName(), why);
  RemoveEntityFromPlayer(entity);
  DestroyEntityObject(entity);
}

// True only for a land unit at a water point. Aircraft and both kinds of ship are placed directly
// there, and a ground point does without transporters.
bool NeedsTransporter(const SpawnPoint& point, const Entity& unit) {
  const int32_t type = unit.UnitTypeOf();
  return point.ground == 0 && type != kAirUnit && type != kWaterUnit && type != kDeepWaterUnit;
}

// A unit of a wave comes into being at its spawn point, where the placement then finds it a
// spot nearby (or a transporter takes it aboard). Made at the world's origin, as the wave's
// steps were first written, every unit stood a moment in the sea that lies there on the maps and
// was logged "unit is under sea" while its wave was perfectly placed.
Entity* CreateAtSpawnPoint(const char* name, int32_t player, const SpawnPoint& point) {
  Entity* entity = CreateUnit(name, player, kNoEntity);
  if (entity == nullptr) return nullptr;
  const float height = GetEntityServices().GetSurfaceHeight(static_cast<float>(point.x), static_cast<float>(point.z));
  // Place and facing are set before InitUnit, so the unit is already at its spawn point when it is
  // initialised.
  entity->SetPosition(point.x, point.z, TruncToInt(height), true, false);
  entity->SetFacing(0, true);
  InitUnit(entity);
  return entity;
}

// One wave of a spawn point; `transporter` carries over between units and spawn points.
void GenerateWave(SpawnPoint& point, Entity*& transporter) {
  int32_t count = point.minCount;
  // The remainder stays below the difference, so the maximum itself is not reached: 2 and 5 add 0,
  // 1 or 2 and give 2 to 4 units. The test also keeps an equal pair such as 3 and 3 from dividing
  // by zero.
  if (point.maxCount - point.minCount > 0) count += platform::Rand() % (point.maxCount - point.minCount);
  if (count > kSpawnWaveMax) {
    LogGeneral("Spawn point: %s: a wave of %d units cut to %d\n", point.name.c_str(), count, kSpawnWaveMax);
    count = kSpawnWaveMax;
  }
  LogGeneral("Spawn point: generate %d units\n", count);
  for (int32_t i = 0; i < count; ++i) {
    LogGeneral("Spawn point: unit %d generation\n", i);
    // Needs a non-empty list, as the modulo would otherwise divide by zero; SpawnPoint_Generate
    // skips points without units before calling here.
    const std::string& name = point.units[static_cast<size_t>(platform::Rand()) % point.units.size()];
    Entity* unit = CreateAtSpawnPoint(name.c_str(), point.player, point);
    if (unit == nullptr) continue;
    if (NeedsTransporter(point, *unit)) {
      // One transporter is filled until it can't take the next unit, then a new one replaces it in
      // this variable. The full one stays in the world with its cargo.
      if (transporter == nullptr || !transporter->CanLoad(unit->unitTemplate)) {
        LogGeneral("Spawn point: water transporter needed\n");
        transporter = CreateAtSpawnPoint(kTransporter, point.player, point);
        if (transporter == nullptr) {
          DeleteSpawned(unit, "no transporter");
          // Ends the whole wave, not just this unit. Units placed or loaded earlier in the loop
          // remain.
          return;
        }
        if (!SpawnPoint_PlaceUnit(transporter, point.x, point.z)) {
          DeleteSpawned(transporter, "no place");
          // The caller holds this pointer by reference and hands it to the next spawn point, so it
          // must not keep pointing at the deleted transporter.
          transporter = nullptr;
          DeleteSpawned(unit, "no transporter");
          return;
        }
        transporter->RecalculateParameters();
        transporter->state->aiOrder = kSpawnAiOrder;
      }
      if (!unit->GoInside(transporter->Id(), false)) {
        DeleteSpawned(unit, "not loaded");
        continue;
      }
    } else if (!SpawnPoint_PlaceUnit(unit, point.x, point.z)) {
      DeleteSpawned(unit, "no place");
      continue;
    }
    // Reached only by units that were loaded or placed; every failure above has already left this
    // pass of the loop.
    unit->RecalculateParameters();
    unit->state->aiOrder = kSpawnAiOrder;
  }
}

}  // namespace

void SpawnPoint_LoadAll() {
  // Clearing comes before the marker check, so a mission without the marker player ends up with an
  // empty list instead of the previous mission's points.
  SpawnPoint_Clear();
  PlayerRecord* markers = GetGameState().Player(kMarkerPlayer);
  if (markers == nullptr) return;
  for (Entity* e = markers->entityList; e != nullptr; e = e->nextOfOwner) {
    const char* eventName = e->state->GetEventName();
    if (!platform::EqualsI(e->TemplateName(), "Spawn") || eventName == nullptr || eventName[0] == '\0') continue;
    SpawnPoint_Load(eventName, e->state->position[0], e->state->position[2]);
  }
}

bool ParseSpawnPoint(std::string_view text, SpawnPoint& point, std::string& error) {
  DefReader reader;
  reader.SetMissionResourceGrammar();
  if (reader.LoadText(text) != 0 || reader.Validate() != 0) {
    error = reader.GetErrorText();
    return false;
  }
  // Text that parses but holds no block, or several, leaves the point as it was and still counts
  // as read.
  if (reader.GetBlockCount() == 1) ApplySpawnBlock(*reader.GetBlock(0), point);
  return true;
}

void SpawnPoint_Load(const char* name, int32_t x, int32_t z) {
  const std::string file = name != nullptr ? name : "";
  if (!IsPlainFileName(file)) {
    LogGeneral("SpawnPoint_Load: file name \"%s\" refused (no folders in the name)\n", file.c_str());
    return;
  }
  std::string path = FolderFile(WorkFolder(), file);
  // The work folder is tried first, so a file there takes precedence over the map's file of the
  // same name.
  if (FileSystem().Exists(path) == 0) path = FolderFile(LoadedMapFolder(), file);
  LogGeneral("SpawnPoint_Load: Start(%s)\n", path.c_str());
  DefReader reader;
  DefBlock* block = nullptr;
  const ResourceRead read = ReadResourceFile(path, reader, block);
  // A wrong block count is tolerated here: when no block comes back, the point is still added with
  // its default values, and having no units it makes no waves.
  if (read != ResourceRead::kOk && read != ResourceRead::kBlockCount) {
    LogGeneral("SpawnPoint_Load: Parser exited with lexical error: %s\n", DescribeResourceRead(read, reader).c_str());
    return;
  }
  SpawnPoint point;
  if (block != nullptr) ApplySpawnBlock(*block, point);
  SpawnPoint_Add(file.c_str(), point.player, x, z, point.ground, point.units, point.minCount, point.maxCount,
                 point.active, point.baseDelay, point.delayRange, point.currentDelay);
  LogGeneral("SpawnPoint_Load: Done\n\n");
}

void SpawnPoint_Add(const char* name, int32_t player, int32_t x, int32_t z, int32_t ground,
                    const std::vector<std::string>& units, int32_t minCount, int32_t maxCount, int32_t active,
                    float baseDelay, float delayRange, float currentDelay) {
  // The list owns the point from here on; SpawnPoint_Clear deletes it.
  auto* point = new SpawnPoint;
  point->name = name != nullptr ? name : "";
  point->player = player;
  point->x = x;
  point->z = z;
  point->ground = ground;
  point->units = units;
  point->minCount = minCount;
  // A maximum below the minimum counts as the minimum.
  point->maxCount = std::max(minCount, maxCount);
  point->active = active;
  point->baseDelay = baseDelay;
  point->delayRange = delayRange;
  point->currentDelay = currentDelay;
  // Marks that no frame has been seen, so the first SpawnPoint_Generate only notes the time and
  // the game time before it isn't counted as waiting.
  point->lastTime = -1.0f;
  Points().push_back(point);
}

void SpawnPoint_Clear() {
  for (SpawnPoint* point : Points()) delete point;
  Points().clear();
}

float SpawnPoint_RandomDelay(const SpawnPoint& point) {
  // Without a positive range fmod has nothing usable to divide by, so the base is returned alone.
  // With base 600, range 240 and a drawn 1000, the line below gives 600 + 40 = 640.
  if (!(point.delayRange > 0.0f)) return std::max(point.baseDelay, 0.0f);
  return point.baseDelay + std::fmod(static_cast<float>(platform::Rand()), point.delayRange);
}

void SpawnPoint_Generate(float now) {
  // Returns before any lastTime moves, so the first call after the switch is back on counts the
  // whole pause as elapsed.
  if (SpawningPointsActive == 0) return;
  // Shared by all points within this call only; a later frame starts with a new transporter.
  Entity* transporter = nullptr;
  for (SpawnPoint* point : Points()) {
    if (point->currentDelay < 0.0f) point->currentDelay = SpawnPoint_RandomDelay(*point);
    // An inactive point keeps its time current but not its countdown, so the delay stands still
    // and resumes where it stopped.
    if (point->lastTime < 0.0f || point->active == 0) {
      point->lastTime = now;
      continue;
    }
    const float elapsed = now - point->lastTime;
    point->lastTime = now;
    // With 0.5 left and 0.2 elapsed, 0.3 remains. Once the elapsed time reaches the delay, one
    // wave is due; any overshoot is dropped, as the next delay is drawn afresh.
    if (point->currentDelay > elapsed) {
      point->currentDelay -= elapsed;
      continue;
    }
    point->currentDelay = SpawnPoint_RandomDelay(*point);
    if (point->units.empty()) continue;
    GenerateWave(*point, transporter);
    GetPlayerVisibility().RecomputeLocal();
  }
}

bool SpawnPoint_PlaceUnit(Entity* entity, int32_t x, int32_t z) {
  if (entity == nullptr || entity->unitTemplate == nullptr) return false;
  EntityServices& services = GetEntityServices();
  float point[3] = {static_cast<float>(x), services.GetSurfaceHeight(static_cast<float>(x), static_cast<float>(z)),
                    static_cast<float>(z)};
  float spot[3];
  int32_t direction = 0;
  uint32_t exits = 0;
  // The search comes before any change to the entity, so on failure it stays where it was and the
  // caller decides what becomes of it.
  if (!GetCombatMath().FindPlacementNear(point, point[1], *entity->unitTemplate, spot, direction, exits)) return false;
  const int32_t type = entity->UnitTypeOf();
  // The spot found can lie at another height than the requested point, so the surface is measured
  // again there; aircraft add their flight height on top.
  spot[1] = services.GetSurfaceHeight(spot[0], spot[2]);
  if (type == kAirUnit) spot[1] += static_cast<float>(entity->GetFlightHeight());
  entity->SetFacing(direction, true);
  entity->SetPosition(TruncToInt(spot[0]), TruncToInt(spot[2]), TruncToInt(spot[1]), true, true);
  // SetPosition took truncated coordinates, so the exact spot is handed over afterwards.
  entity->SetFloatPosition(spot);
  if (type == kAirUnit || type == kWaterUnit || type == kDeepWaterUnit) {
    entity->RefreshAllModelNodes();
    return true;
  }
  // Only ground vehicles and the like are tilted to the slope; infantry is left as placed.
  if (!IsInfantryTypeCode(entity->TypeCode())) {
    entity->AlignToTerrain(spot[0], spot[2], static_cast<float>(entity->state->facing) * kFacingStep, true);
  }
  return true;
}

std::string SpawnPointText(const SpawnPoint& point) {
  DefWriter out;
  out.Raw("resource {\n");
  out.Command(MissionKeyword(kw::kSetSpawnSave), "").Float(point.currentDelay).End();
  // The order of these values must match the parameter numbers ApplySpawnBlock reads, or a saved
  // point loads with its fields mixed up. The position isn't written, as loading takes it from the
  // marker.
  out.Command(MissionKeyword(kw::kSetSpawnProperties), "")
      .Int(point.player)
      .Int(point.minCount)
      .Int(point.maxCount)
      .Str(point.ground == 1 ? "Ground" : "Water")
      .Int(point.active)
      .Float(point.baseDelay)
      .Float(point.delayRange)
      .End("\n\n");
  // One line per name: the command takes one string.
  for (const std::string& unit : point.units) out.Command(MissionKeyword(kw::kAddSpawnUnit), "").Str(unit).End();
  out.Raw("}\n");
  return out.Take();
}

int SpawnPoint_Save(const char* folder) {
  int result = 0;
  for (const SpawnPoint* point : Points()) {
    DefWriter out;
    out.Raw(SpawnPointText(*point));
    // The name is checked before anything is written, so a name with folders is not saved. A
    // failure is logged and remembered in the result, while the remaining points are still
    // written.
    if (!IsPlainFileName(point->name) || !out.Save(FolderFile(folder != nullptr ? folder : "", point->name))) {
      LogGeneral("SpawnPoint_Save: %s not written\n", point->name.c_str());
      result = -1;
    }
  }
  return result;
}

}  // namespace kvz
