// The program-wide list of entities kept by id: every read turns the id back into the entity
// through the entity table, so an entity that died or is being destroyed reads as none and no
// list ever has to be told of a death. Each list may keep one 32-bit value per entry.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/entity.h"
#include "entities/entity_id.h"

namespace kvz {

class TAIUnitList {
 public:
  // The id that marks an emptied slot; no entity has it (serials start at 1).
  static constexpr EntityID kEmptySlot = 0;
  static constexpr uint16_t kGrowth = 10;
  // Counts are 16-bit: an append that would need a 65536th entry is refused.
  static constexpr uint16_t kMaxEntries = 0xFFFF;

  // An empty list of capacity 1, with a value per entry when `keepsValues` is set.
  explicit TAIUnitList(bool keepsValues = false);
  // An empty list without values and the given capacity (at least 1).
  struct WithCapacity {
    uint16_t capacity;
  };
  explicit TAIUnitList(WithCapacity initial);
  virtual ~TAIUnitList();
  TAIUnitList(const TAIUnitList&) = delete;
  TAIUnitList& operator=(const TAIUnitList&) = delete;

  uint16_t count() const { return count_; }
  uint16_t capacity() const { return capacity_; }
  bool keepsValues() const { return values_ != nullptr; }

  // Appends the entity's id (null: nothing); a list with values gives the entry the value 0.
  void add(const Entity* entity);
  // Sight scans fill their lists with tens of entries per unit: the common append (room left
  // before a growth step) is done here, the rest out of line.
  void add_with_value(const Entity* entity, int32_t value) {
    if (entity == nullptr) return;
    if (count_ + 1 < capacity_ && count_ < kLastCount) {
      ids_[count_] = IdOf(entity);
      if (values_) values_[count_] = value;
      ++count_;
      return;
    }
    Append(IdOf(entity), value);
  }
  void add_unique(const Entity* entity);
  // Adds every entity of the other list that still resolves, each once.
  void add_list(const TAIUnitList& other);
  bool contains(const Entity* entity) const;
  // The index of the first entry of the entity, 0xFFFF when absent or null.
  uint16_t index_of(const Entity* entity) const;
  // The entity of an entry, or null when it is gone, being destroyed or the slot was emptied.
  // An index at or past count logs the bad-index line on the tactical-AI log.
  Entity* get(uint16_t index) const;
  // The raw id of an entry (kNoEntity past the end).
  EntityID get_id(uint16_t index) const { return index < count_ ? ids_[index] : kNoEntity; }
  // The raw entries for passes that walk a whole list: count() ids (kEmptySlot for an emptied
  // slot, never resolved) and, on a list with values, count() values (null without values).
  // Valid until the list next changes.
  const EntityID* ids() const { return ids_.get(); }
  const int32_t* values() const { return values_.get(); }
  // The value of an entry, -1 at or past count (and on a list without values).
  int32_t get_value(uint16_t index) const { return index < count_ && values_ ? values_[index] : -1; }
  // Writes a value; ignored past count or on a list without values.
  void set_value(uint16_t index, int32_t value);
  void remove(const Entity* entity);
  void remove_at(uint16_t index);
  // The first entry of the entity gets the empty id; count, order and value stay.
  void clear_entry(const Entity* entity);
  // Empties the list, keeping or not keeping values as before (and its capacity).
  void clear();
  // Reorder by value (unsigned compare), emptied slots last, equal values in their old order.
  void sort_by_value_desc() { Sort(true); }
  void sort_by_value_asc() { Sort(false); }

 private:
  // The last count an append may reach: one growth step must still fit in 16 bits.
  static constexpr uint16_t kLastCount = kMaxEntries - kGrowth;
  static EntityID IdOf(const Entity* entity) { return entity->state->entityId; }
  bool Append(EntityID id, int32_t value);
  void Grow();
  void Sort(bool descending);
  void RemoveIndex(uint16_t index);

  uint16_t count_ = 0;
  uint16_t capacity_ = 1;
  std::unique_ptr<EntityID[]> ids_;
  std::unique_ptr<int32_t[]> values_;
};

}  // namespace kvz
