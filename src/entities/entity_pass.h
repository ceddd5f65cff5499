// The player entity lists and the entity pass: every entity of every player is updated once per
// mission frame, its visibility to the local team kept current, and the entities that died are
// deleted after every reference to them is cleared.
#pragma once

#include <cstdint>

namespace kvz {

class Entity;

// Sets the owner and puts the entity at the head of that player's list.
void AddEntityToPlayer(Entity* entity, int player);
// Unlinks the entity from its owner's list: 0, or -2 when it was not there.
int RemoveEntityFromPlayer(Entity* entity);
// The last step of a deletion: unregistered, taken off the world and deleted. Returns 0.
int DestroyEntityObject(Entity* entity);
// The first economy headquarters of a player, or null.
Entity* FindEconomyHQ(int player);
// The first entity of the type code, from `start` (inclusive) or from the list head.
Entity* FindPlayerEntityOfType(int32_t typeCode, int player, Entity* start);
// OnGameLoaded on every academy (type code 63) of every player.
void RefreshAcademies();
// The pass of one mission frame.
void RunEntityPass(float gameTime);
// Sets the dead flag of every entity whose destruction has begun (a won mission's entities are
// deleted before the carry-over save).
void MarkDyingEntitiesDead();
// Makes the game tick run the pass and the dead marking.
void InstallEntityPassHooks();
// Deletes every entity of every player list (mission unload, tests): unregistered and deleted
// without the pass's reports.
void DeleteAllEntities();

}  // namespace kvz
