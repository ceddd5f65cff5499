// The player entity lists and the entity pass: every entity of every player is updated once per
// mission frame, its visibility to the local team kept current, and the entities that died are
// deleted after every reference to them is cleared.
#pragma once

#include <cstdint>
#include <vector>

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
// The entities for which the node effects near the camera may have something to do
// (Entity::NodeEffectsWaiting): those the latest entity pass found so, with those that
// joined a list or had an emitter started since. Null when no entity pass ran since the last call:
// the caller then looks at every entity itself.
const std::vector<const Entity*>* TakeNodeEffectsWaiting();
// An emitter was started on the entity (Entity::SetNodeEmitter).
void NoteNodeEmitterStarted(const Entity* entity);
// Sets the dead flag of every entity whose destruction has begun (a won mission's entities are
// deleted before the carry-over save).
void MarkDyingEntitiesDead();
// Deletes every entity of every player list (mission unload, tests): unregistered and deleted
// without the pass's reports.
void DeleteAllEntities();

}  // namespace kvz
