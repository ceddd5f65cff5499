// The small containers of the tactical AI: the work-state machine's stack of return states, the
// per-isle lists of building records (and, sharing their shape, the group lists of
// tai_group.h), and the record of one square (one grid cluster) of an isle.
#pragma once

#include <cstdint>
#include <memory>

namespace kvz {

struct GridCluster;
class TAIBuilding;
class Entity;

// A fixed stack of 50 work states. A push onto a full stack or a pop of an empty one is refused
// and reported: the stack is then cleared and the caller goes to its end state.
class TAIIntStack {
 public:
  static constexpr int kSlots = 50;

  TAIIntStack();
  virtual ~TAIIntStack() = default;
  TAIIntStack(const TAIIntStack&) = delete;
  TAIIntStack& operator=(const TAIIntStack&) = delete;

  // Stores the value on top; false (nothing stored, the stack cleared) when it is full.
  bool push(int32_t value);
  // Takes the top value into `value`; false (the stack cleared, value 0) when it is empty.
  bool pop(int32_t& value);
  // Length 0 and every slot 0.
  void clear();

  uint8_t length() const { return length_; }
  int32_t at(int index) const { return values_[index]; }

 private:
  int32_t values_[kSlots] = {};  // work states to return to
  uint8_t length_ = 0;           // values pushed
};

// A growable array of pointers that does not own what it points to: a 16-bit count, a 16-bit
// capacity starting at 5, grown by 5 after an append that fills it. The shape of the building
// lists and of the group lists.
template <typename T>
class TAIPointerList {
 public:
  static constexpr uint16_t kGrowth = 5;

  TAIPointerList() : capacity_(kGrowth), items_(new T*[kGrowth]()) {}
  virtual ~TAIPointerList() = default;
  TAIPointerList(const TAIPointerList&) = delete;
  TAIPointerList& operator=(const TAIPointerList&) = delete;

  uint16_t count() const { return count_; }
  uint16_t capacity() const { return capacity_; }
  // The entry at an index; null at or past the count.
  T* Get(uint16_t index) const { return index < count_ ? items_[index] : nullptr; }

 protected:
  // Appends; false when the 16-bit count is full.
  bool Append(T* item);
  // Inserts before `index` (index <= count).
  bool InsertAt(uint16_t index, T* item);
  // Removes the entry at an index (nothing at or past the count); later entries move down and
  // the freed last slot is nulled.
  void RemoveIndex(uint16_t index);
  // Frees the array: a new one of 5, count 0.
  void Reset();

 private:
  void GrowIfFull();

  uint16_t count_ = 0;
  uint16_t capacity_ = 0;
  std::unique_ptr<T*[]> items_;
};

// The building records of one isle: the enemy's buildings, or the AI's own buildings and
// stationary guns. The list frees only its array; the AI deletes the records.
class TAIBuildingList : public TAIPointerList<TAIBuilding> {
 public:
  // Makes a record of the entity's id and the square and adds it unless the entity is listed;
  // answers the listed record (null for a null entity).
  TAIBuilding* register_building(Entity* entity, class TAISquare* square);
  // Appends the record unless a listed record has the same entity id; true when appended.
  bool add_unique(TAIBuilding* record);
  // Removes the first entry that is this record.
  void remove(TAIBuilding* record);
  void remove_at(uint16_t index);
  // Removes and deletes every record (entry 0 first, until the list is empty).
  void DeleteAll();
};

// The record of one square of an isle, one cluster of the world grid.
class TAISquare {
 public:
  // Flag bits.
  static constexpr uint32_t kKindMask = 0x0Fu;         // bits 0-3 square kind
  static constexpr uint32_t kHarbourMark = 1u << 4;
  static constexpr uint32_t kBigAirportMark = 1u << 5;
  static constexpr uint32_t kSmallAirportMark = 1u << 6;
  static constexpr uint32_t kExploreChosen = 1u << 9;  // chosen by an exploring group
  static constexpr int kClassShift = 10;               // bits 10-11 terrain class
  static constexpr uint32_t kClassMask = 3u << kClassShift;
  static constexpr uint32_t kClassWater = 1, kClassMixed = 2, kClassLand = 3;

  // Cluster null; flag bits 0-6, 10 and 11 cleared, the others kept.
  TAISquare();
  virtual ~TAISquare() = default;
  TAISquare(const TAISquare&) = delete;
  TAISquare& operator=(const TAISquare&) = delete;

  uint32_t terrainClass() const { return (flags & kClassMask) >> kClassShift; }

  uint16_t clusterY = 0;           // cluster y index in the grid's 256 x 256 table
  uint16_t clusterX = 0;           // cluster x index
  GridCluster* cluster = nullptr;  // null when the square has no cluster
  uint32_t flags = 0;              // kind, marks, bit 9, terrain class (above)
  uint8_t age = 0;                 // turns since the square was last looked at (turn level)
};

// ------------------------------------------------------------------ template definitions

template <typename T>
void TAIPointerList<T>::GrowIfFull() {
  if (count_ != capacity_ || capacity_ > 0xFFFF - kGrowth) return;
  uint16_t grown = static_cast<uint16_t>(capacity_ + kGrowth);
  std::unique_ptr<T*[]> items(new T*[grown]());
  for (uint16_t i = 0; i < count_; ++i) items[i] = items_[i];
  items_ = std::move(items);
  capacity_ = grown;
}

template <typename T>
bool TAIPointerList<T>::Append(T* item) {
  return InsertAt(count_, item);
}

template <typename T>
bool TAIPointerList<T>::InsertAt(uint16_t index, T* item) {
  if (count_ >= capacity_ || index > count_) return false;
  for (uint16_t i = count_; i > index; --i) items_[i] = items_[i - 1];
  items_[index] = item;
  ++count_;
  GrowIfFull();
  return true;
}

template <typename T>
void TAIPointerList<T>::RemoveIndex(uint16_t index) {
  if (index >= count_) return;
  for (uint16_t i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
  --count_;
  items_[count_] = nullptr;
}

template <typename T>
void TAIPointerList<T>::Reset() {
  items_.reset(new T*[kGrowth]());
  capacity_ = kGrowth;
  count_ = 0;
}

}  // namespace kvz
