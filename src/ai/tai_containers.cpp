/*
 * Keeps work states on a fixed stack and building records in a list keyed by entity id. A refused
 * push or pop empties the stack, so the caller must check the result before relying on any saved
 * state. Registering a building hands a new record to the list, or answers the one already listed
 * for that id. The list holds bare pointers: removal only unlinks a record, while DeleteAll also
 * frees it.
 */
#include "ai/tai_containers.h"

#include "ai/tai_building.h"
#include "base/log_manager.h"
#include "entities/entity.h"
#include "entities/entity_state.h"

namespace kvz {

// ------------------------------------------------------------------ TAIIntStack

TAIIntStack::TAIIntStack() { clear(); }

bool TAIIntStack::push(int32_t value) {
  if (length_ >= kSlots) {
    LogTai("\n ERROR : TAI state stack full, push of %d refused, stack cleared", value);
    clear();
    return false;
  }
  // The length is the index of the next free slot: at length 2 the value goes into slot 2, and the
  // next pop reads it from there.
  values_[length_++] = value;
  return true;
}

bool TAIIntStack::pop(int32_t& value) {
  if (length_ == 0) {
    LogTai("\n ERROR : TAI state stack empty, pop refused");
    clear();
    value = 0;
    return false;
  }
  value = values_[--length_];
  return true;
}

void TAIIntStack::clear() {
  length_ = 0;
  for (int32_t& slot : values_) slot = 0;
}

// ------------------------------------------------------------------ TAIBuildingList

TAIBuilding* TAIBuildingList::register_building(Entity* entity, TAISquare* square) {
  if (entity == nullptr) return nullptr;
  auto record = std::make_unique<TAIBuilding>();
  record->entityId = entity->Id();
  record->square = square;
  // Ownership passes to the list only after a successful append; until then the unique_ptr still
  // frees the record.
  if (add_unique(record.get())) return record.release();
  // Listed already: the new record is dropped and the first one stays.
  record.reset();
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i)->entityId == entity->Id()) return Get(i);
  }
  // Reached when the append failed because the list is full, not because of a duplicate id.
  return nullptr;
}

bool TAIBuildingList::add_unique(TAIBuilding* record) {
  if (record == nullptr) return false;
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i)->entityId == record->entityId) return false;
  }
  return Append(record);
}

void TAIBuildingList::remove(TAIBuilding* record) {
  // Compares pointers, not entity ids; the record itself stays alive for the caller.
  for (uint16_t i = 0; i < count(); ++i) {
    if (Get(i) == record) {
      RemoveIndex(i);
      return;
    }
  }
}

void TAIBuildingList::remove_at(uint16_t index) { RemoveIndex(index); }

void TAIBuildingList::DeleteAll() {
  while (count() > 0) {
    TAIBuilding* record = Get(0);
    // Unlinked before the delete, so the list never holds a pointer to a freed record.
    RemoveIndex(0);
    delete record;
  }
}

// ------------------------------------------------------------------ TAISquare

TAISquare::TAISquare() { flags &= ~(0x7Fu | kClassMask); }

}  // namespace kvz
