// The id list shared by the computer players, the entity states and the shots: see
// tai_unit_list.h.
#include "entities/tai_unit_list.h"

#include <algorithm>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_table.h"

namespace kvz {

// One slot exists from the start because Append writes before it grows. Whether values_ is
// allocated decides for good if the list carries values; the other methods test that pointer.
TAIUnitList::TAIUnitList(bool keepsValues) : ids_(std::make_unique<EntityID[]>(1)) {
  if (keepsValues) values_ = std::make_unique<int32_t[]>(1);
}

// A capacity of 0 is raised to 1 for Append's first write. The ids are sized from capacity_, so
// the class must declare capacity_ before ids_. Such a list carries no values.
TAIUnitList::TAIUnitList(WithCapacity initial)
    : capacity_(std::max<uint16_t>(initial.capacity, 1)), ids_(std::make_unique<EntityID[]>(capacity_)) {}

TAIUnitList::~TAIUnitList() = default;

// Both arrays must grow together, as they share one index and one capacity.
void TAIUnitList::Grow() {
  uint16_t capacity = static_cast<uint16_t>(capacity_ + kGrowth);
  auto ids = std::make_unique<EntityID[]>(capacity);
  std::copy(ids_.get(), ids_.get() + count_, ids.get());
  ids_ = std::move(ids);
  if (values_) {
    auto values = std::make_unique<int32_t[]>(capacity);
    std::copy(values_.get(), values_.get() + count_, values.get());
    values_ = std::move(values);
  }
  capacity_ = capacity;
}

// Keeps count_ below capacity_ on return by growing as soon as the last slot is filled. A full
// list refuses the entry, and since the add methods drop the result, only the log shows it.
bool TAIUnitList::Append(EntityID id, int32_t value) {
  if (count_ >= kLastCount) {
    LogTai("\n TAIUnitList : add, list full (%d) ", count_);
    return false;
  }
  ids_[count_] = id;
  if (values_) values_[count_] = value;
  ++count_;
  if (count_ == capacity_) Grow();
  return true;
}

void TAIUnitList::add(const Entity* entity) {
  if (entity) Append(IdOf(entity), 0);
}

void TAIUnitList::add_unique(const Entity* entity) {
  if (entity && !contains(entity)) Append(IdOf(entity), 0);
}

// Goes through get, so emptied slots and ids that the entity table does not resolve are skipped.
// The other list's values are not carried over: new entries get 0.
void TAIUnitList::add_list(const TAIUnitList& other) {
  for (uint16_t i = 0; i < other.count(); ++i) {
    if (Entity* entity = other.get(i)) add_unique(entity);
  }
}

bool TAIUnitList::contains(const Entity* entity) const { return index_of(entity) != 0xFFFF; }

// Compares ids and answers the first match; 0xFFFF means not found, which the callers test before
// using the index.
uint16_t TAIUnitList::index_of(const Entity* entity) const {
  if (!entity) return 0xFFFF;
  EntityID id = IdOf(entity);
  for (uint16_t i = 0; i < count_; ++i) {
    if (ids_[i] == id) return i;
  }
  return 0xFFFF;
}

// Null has three causes: a bad index, which is logged, an emptied slot, or an id the table does
// not find. Callers walking the list must expect it.
Entity* TAIUnitList::get(uint16_t index) const {
  if (index >= count_) {
    LogTai("\n TAIUnitList : get, bad index[%d] ", index);
    return nullptr;
  }
  EntityID id = ids_[index];
  if (id == kEmptySlot) return nullptr;
  return GetEntityTable().FindEntity(id);
}


void TAIUnitList::set_value(uint16_t index, int32_t value) {
  if (index < count_ && values_) values_[index] = value;
}

// The index must be below count_, which both callers check. Later entries move down one place in
// order: removing index 1 from A B C D leaves A C D, so a forward loop must not advance after a
// removal.
void TAIUnitList::RemoveIndex(uint16_t index) {
  for (uint16_t i = index; i + 1 < count_; ++i) {
    ids_[i] = ids_[i + 1];
    if (values_) values_[i] = values_[i + 1];
  }
  --count_;
}

void TAIUnitList::remove(const Entity* entity) {
  uint16_t index = index_of(entity);
  if (index != 0xFFFF) RemoveIndex(index);
}

void TAIUnitList::remove_at(uint16_t index) {
  if (index < count_) RemoveIndex(index);
}

// Leaves count_ and the other indices unchanged, so a walk by index can go on; get then answers
// null for this slot.
void TAIUnitList::clear_entry(const Entity* entity) {
  uint16_t index = index_of(entity);
  if (index != 0xFFFF) ids_[index] = kEmptySlot;
}

void TAIUnitList::clear() {
  // The arrays stay: the sight scans empty and refill their lists for every observer.
  count_ = 0;
}

// Selection sort that compares values as unsigned, so -1 ranks highest: 5, -1, 3 in descending
// order become -1, 5, 3. Equal values keep their order, and emptied slots end up last with value 0
// in either direction.
void TAIUnitList::Sort(bool descending) {
  if (!values_) return;
  // Sized by capacity_ rather than count_, because these arrays replace the old ones and Append
  // relies on the spare slots.
  auto ids = std::make_unique<EntityID[]>(capacity_);
  auto values = std::make_unique<int32_t[]>(capacity_);
  for (uint16_t out = 0; out < count_; ++out) {
    int best = -1;
    for (uint16_t i = 0; i < count_; ++i) {
      if (ids_[i] == kEmptySlot) continue;
      if (best < 0) {
        best = i;
        continue;
      }
      uint32_t v = static_cast<uint32_t>(values_[i]);
      uint32_t b = static_cast<uint32_t>(values_[best]);
      if (descending ? v > b : v < b) best = i;
    }
    if (best < 0) {
      ids[out] = kEmptySlot;
      values[out] = 0;
      continue;
    }
    ids[out] = ids_[best];
    values[out] = values_[best];
    // Marks the entry as taken so later rounds pass over it; the old array is discarded
    // afterwards.
    ids_[best] = kEmptySlot;
  }
  ids_ = std::move(ids);
  values_ = std::move(values);
}

}  // namespace kvz
