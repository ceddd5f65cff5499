// Object creation and the players' object files. Every entity of a mission is made by
// CreateUnit and placed by InitUnit (installed as the program's ObjectCreationServices); the
// per-player object files are read by LoadObjects and LoadAllObjects and written by
// SavePlayerObjects, which also carries a won mission's units into the next one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class DefReader;
struct DefBlock;
class Entity;
class ObjectCreationServices;
class UnitTemplate;

// Placement of LoadObjects' entities.
enum ObjectPlacementMode : int {
  kPlaceAsFiled = 0,    // where the file puts them
  kPlaceNearFree = 1,   // mission-event unit loads: the nearest free spot
  kPlaceAtMarker = 2,   // campaign arrivals: near a "ground" or "water" marker of player 11
};

// CreateUnit (template name, player, id or -1): the entity, or null. `construct`, when given,
// makes the entity in place of the class table's constructor of the template's class.
Entity* CreateObjectUnit(const char* templateName, int player, EntityID id,
                         Entity* (*construct)(const UnitTemplate&) = nullptr);
// InitUnit: binds the template's model and places the entity in the world.
void InitObjectUnit(Entity* entity);

// The most objects one object file may create: far above any mission's (a player's whole army
// is a few hundred), so that a file cannot make a load take hours.
inline constexpr int32_t kMaxObjectsPerFile = 16384;
// Why a parsed object file creates more objects than a file may, or "" when it does not.
std::string ObjectFileFault(const DefReader& reader);
// Why the objects of a parsed object file would take the mission past the most entities it may
// hold (kMaxMissionEntities, counting those it holds now), or "" when they would not.
std::string MissionEntitiesFault(const DefReader& reader);
// Why an object block holds a value no game reaches (a position outside the world, an experience
// outside 0..1e7 or one that is no number), naming its line; "" when it does not.
std::string ObjectBlockFault(const DefBlock& block);

// Reads one player's object file: 0, or -1 when the file cannot be opened. `share` of the
// loading progress is spread over the file's blocks. A file of more objects than a file may
// create is refused whole, an object with values no game reaches is left out (both logged).
int LoadObjects(const char* path, int player, float share, bool refill, int mode, bool fresh);
// Every object file of the mission in `stateFolder` (the isle folders' and save\work's; the
// mission's own player files and units_to_move on a fresh start). `unused` is kept for callers.
int LoadAllObjects(const char* stateFolder, int unused, float share);
// Writes a player's entities into `folder` (<isle>.pNN per isle, no_isle.pNN): 0, or -11 when a
// file cannot be created. `carryOver`: the save of a won mission, with the carry-over filters.
int SavePlayerObjects(int player, const char* folder, bool carryOver);
// A unit whose template has a non-zero attack value (the experience pools go to these).
bool IsArmedUnit(const Entity* entity);
// Sorts a unit into the air, water or ground list, before the first unit of lower experience.
void InsertByExperience(Entity* unit, std::vector<Entity*>& ground, std::vector<Entity*>& water,
                        std::vector<Entity*>& air);

// The HUD action id that builds a type code, 0x2000004 for a type code without a row: the
// template reader's GetBuildActionId answers through it once it is installed.
struct BuildActionPair {
  int32_t typeCode;
  int32_t actionId;
};
extern const BuildActionPair BuildActionTable[70];  // 69 pairs and the closing zero
int32_t LookUpBuildActionId(int32_t typeCode);

// Gives the program's own object creation back (CreateUnit and InitUnit, the template reader's
// condition chains, build action ids and scenario trees) in place of any a test left
// installed; start-up calls it before any template is parsed.
void InstallObjectFiles();
// The object files' creation of units, which the program's start-up installs.
ObjectCreationServices& ProgramObjectCreation();

}  // namespace kvz
