// The entity table: see entity_table.h.
#include "entities/entity_table.h"

#include "base/log_manager.h"
#include "entities/entity.h"
#include "game/game_state.h"

namespace kvz {

EntityID EntityTable::AllocateEntityID(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  if (record == nullptr) return kNoEntity;
  // 28 bits of serial: a player that used them all gets no further id.
  if (record->nextEntitySerial < 0 || static_cast<uint32_t>(record->nextEntitySerial) > 0x0FFFFFFFu) {
    LogNet("\nGS: player %d has no entity ids left\n", player);
    return kNoEntity;
  }
  EntityID id = MakeEntityID(player, static_cast<uint32_t>(record->nextEntitySerial));
  ++record->nextEntitySerial;
  return id;
}

namespace {

// The newest registration of an id in the table of those beyond the direct serials; kept out of
// line, so that the direct look-up stays small enough to be inlined into FindEntity.
[[gnu::noinline]] Entity* NewestInTable(const std::unordered_map<EntityID, std::vector<Entity*>>& table,
                                        EntityID id) {
  auto it = table.find(id);
  if (it == table.end() || it->second.empty()) return nullptr;
  return it->second.back();
}

}  // namespace

Entity* EntityTable::FindBeyondDirect(EntityID id) const { return NewestInTable(table_, id); }

Entity* EntityTable::FindEntity(EntityID id) const {
  Entity* entity = FindRegisteredEntity(id);
  if (entity == nullptr || entity->state->destructionTime >= 0.0f) return nullptr;
  return entity;
}

void EntityTable::SetNewest(EntityID id, Entity* entity) {
  const uint32_t serial = EntityIdSerial(id);
  if (serial >= kDirectSerials) return;
  std::vector<Entity*>& newest = newest_[EntityIdOwner(id)];
  if (serial >= newest.size()) {
    if (entity == nullptr) return;
    newest.resize(serial + 1, nullptr);
  }
  newest[serial] = entity;
}

void EntityTable::RegisterEntity(EntityID id, Entity* entity) {
  if (!IsValidEntityID(id) || entity == nullptr) return;
  table_[id].push_back(entity);
  ++registered_;
  SetNewest(id, entity);
}

void EntityTable::UnregisterEntity(EntityID id) {
  auto it = table_.find(id);
  if (it == table_.end()) return;
  it->second.pop_back();
  --registered_;
  if (it->second.empty()) {
    table_.erase(it);
    SetNewest(id, nullptr);
  } else {
    SetNewest(id, it->second.back());
  }
}

void EntityTable::ClearEntityTable() {
  table_.clear();
  registered_ = 0;
  for (std::vector<Entity*>& newest : newest_) newest.clear();
}

}  // namespace kvz
