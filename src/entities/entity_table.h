// The table that turns an EntityID back into its entity: id allocation per player, registration,
// look-up and reset. Every list that keeps entities keeps their ids and reads them back through
// here, so an entity that is gone or being destroyed simply reads as none.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;

// The most entities a mission may hold at once, whatever made them: far above any real mission
// (a few thousand), four object files of the most objects a file may hold. What decides a
// creation (a mission's load and its events' actions, the server of a network game) refuses one
// past it; what carries out a creation decided elsewhere (a client told by the server) does not
// ask, so that every computer makes the same entities.
inline constexpr size_t kMaxMissionEntities = 65536;

class EntityTable {
 public:
  EntityTable() = default;
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;

  // The next id of a player: owner << 28 | serial, after which the serial grows; -1 for a
  // player outside 0..12, without a player table, or whose 28 bits of serial are used up.
  EntityID AllocateEntityID(int player);
  // The entity of an id; null for -1, for ids of players 13-15, for unknown ids, and while the
  // entity is being destroyed.
  Entity* FindEntity(EntityID id) const;
  // The same, but also an entity that is being destroyed (its entry stays until it is
  // unregistered). The direct look-up is inline: id lists resolve every entry through it.
  Entity* FindRegisteredEntity(EntityID id) const {
    if (!IsValidEntityID(id)) return nullptr;
    const uint32_t serial = EntityIdSerial(id);
    if (serial >= kDirectSerials) return FindBeyondDirect(id);
    const std::vector<Entity*>& newest = newest_[EntityIdOwner(id)];
    return serial < newest.size() ? newest[serial] : nullptr;
  }
  // Ignored for ids of players 13-15 and for null; a second registration of an id hides the
  // first until it is unregistered.
  void RegisterEntity(EntityID id, Entity* entity);
  void UnregisterEntity(EntityID id);
  void ClearEntityTable();
  size_t RegisteredCount() const { return registered_; }
  // Whether `more` new entities keep the mission within kMaxMissionEntities.
  bool RoomForEntities(size_t more) const { return more <= kMaxMissionEntities && registered_ <= kMaxMissionEntities - more; }

 private:
  // The newest registration of an id whose serial is below kDirectSerials, by owner and serial:
  // look-ups run on every access of every id list, so they must not search.
  static constexpr uint32_t kDirectSerials = 1u << 20;
  void SetNewest(EntityID id, Entity* entity);
  // The newest registration of an id whose serial is kDirectSerials or more.
  Entity* FindBeyondDirect(EntityID id) const;

  std::unordered_map<EntityID, std::vector<Entity*>> table_;  // newest registration last
  std::vector<Entity*> newest_[16];
  size_t registered_ = 0;  // registrations in table_, kept so that a creation's check costs nothing
};

// The program's one table (inline: id lists reach it for every entry they resolve).
inline EntityTable& GetEntityTable() {
  static EntityTable table;
  return table;
}

}  // namespace kvz
