// Point lists of routes and the route searches' open list.
#include "units/move_path.h"

#include <algorithm>

namespace kvz {

void MovePoint::Clear() {
  // The mask spares bit 0 and bits 5-7, so flags of 0xFF become 0xE1.
  flags = static_cast<uint8_t>(flags & ~0x1Eu);
  x = y = z = 0;
  cost = 0.0f;
}

void MovePoint::CopyFrom(const MovePoint& other) {
  x = other.x;
  y = other.y;
  z = other.z;
  cost = other.cost;
  key = other.key;
  // The link is left alone because it names a key in the list the point came from; in a route
  // built by MovePath(n) it stays -1.
  flags = static_cast<uint8_t>((flags & 0xE0u) | (other.flags & 0x1Fu));
}

MovePath::MovePath() : capacity_(kGrowth), items_(std::make_unique<MovePoint[]>(kGrowth)) {}

MovePath::MovePath(int32_t n) {
  // A negative n would turn into a huge size in the cast below.
  n = std::max(n, 0);
  count_ = capacity_ = n;
  items_ = std::make_unique<MovePoint[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) items_[i].Clear();
}

MovePath::~MovePath() = default;

void MovePath::Grow(int32_t newCapacity) {
  auto grown = std::make_unique<MovePoint[]>(static_cast<size_t>(newCapacity));
  // Only the first count_ points move over, so newCapacity must not be below count_; pointers from
  // GetPoint or FindByKey dangle afterwards.
  std::copy(items_.get(), items_.get() + count_, grown.get());
  items_ = std::move(grown);
  capacity_ = newCapacity;
}

void MovePath::InsertSorted(int32_t x, int32_t y, int32_t z, float cost, bool kindBit, int32_t key, int32_t link,
                            int direction) {
  // The shift below writes to slot count_, which does not exist when a sized or appended path is
  // full.
  if (count_ >= capacity_) Grow(count_ + kGrowth);
  int32_t i = 0;
  while (i < count_ && items_[i].cost < cost) ++i;
  // The ranges overlap and move right, so copying starts from the back. With costs 1, 2, 2 a new 2
  // goes to index 1.
  std::copy_backward(items_.get() + i, items_.get() + count_, items_.get() + count_ + 1);
  MovePoint& p = items_[i];
  p.flags = static_cast<uint8_t>((kindBit ? 1u : 0u) | ((static_cast<unsigned>(direction) & 7u) << 2));
  p.x = x;
  p.y = y;
  p.z = z;
  p.cost = cost;
  p.key = key;
  p.link = link;
  // The reference p is invalid once this grows the array.
  if (++count_ == capacity_) Grow(capacity_ + kGrowth);
}

MovePoint* MovePath::FindByKey(int32_t key) {
  for (int32_t i = 0; i < count_; ++i) {
    // Keys need not be unique: points from AddPoint all carry 0, and the lowest index wins.
    if (items_[i].key == key) return &items_[i];
  }
  return nullptr;
}

void MovePath::AddPoint(int32_t x, int32_t y, int32_t z, float cost, bool flag) {
  if (count_ >= capacity_) Grow(count_ + kGrowth);
  MovePoint& p = items_[count_++];
  p.flags = static_cast<uint8_t>((p.flags & ~1u) | (flag ? 1u : 0u));
  p.x = x;
  p.y = y;
  p.z = z;
  p.cost = cost;
  p.link = -1;
  p.key = 0;
}

MovePoint* MovePath::GetPoint(int32_t i) { return i >= 0 && i < count_ ? &items_[i] : nullptr; }
const MovePoint* MovePath::GetPoint(int32_t i) const { return i >= 0 && i < count_ ? &items_[i] : nullptr; }

void MovePath::CopyFirstFlags() {
  if (count_ < 2) return;
  // A planner's start point was reached by no step, so its own bits would read as direction 0.
  items_[0].flags = static_cast<uint8_t>((items_[0].flags & ~0x1Cu) | (items_[1].flags & 0x1Cu));
}

void MovePath::Append(const MovePath* other) {
  if (other == nullptr) return;
  const int32_t total = count_ + other->count_;
  // Both copies finish before items_ is replaced, so a path can be appended to itself.
  auto joined = std::make_unique<MovePoint[]>(static_cast<size_t>(total));
  std::copy(items_.get(), items_.get() + count_, joined.get());
  std::copy(other->items_.get(), other->items_.get() + other->count_, joined.get() + count_);
  items_ = std::move(joined);
  count_ = capacity_ = total;
}

void MovePath::RemoveDuplicates() {
  // A removed point's successor is compared with the next one again, so no repeat survives.
  int32_t i = 0;
  while (i < count_ - 1) {
    // Only x and y count; points that differ in z or cost still match, and the later one's values
    // survive.
    if (items_[i].x == items_[i + 1].x && items_[i].y == items_[i + 1].y) {
      std::copy(items_.get() + i + 1, items_.get() + count_, items_.get() + i);
      --count_;
    } else {
      ++i;
    }
  }
}

}  // namespace kvz
