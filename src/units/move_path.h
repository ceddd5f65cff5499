// Point lists of routes: a `MovePath` is a growable array of `MovePoint`s. It carries a finished
// route (of a group, of the route planner) and is the sorted open list of the route searches.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

namespace kvz {

struct MovePoint {
  // Bit 0: the caller's flag (the planners: a whole-tile node); bit 1: expanded; bits 2-4: the
  // index of the step that led here.
  uint8_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  // 0 for plain points; the planners keep the point's accumulated cost here as float bits.
  int32_t z = 0;
  float cost = 0.0f;
  int32_t link = -1;  // key of the point this one was reached from; -1 for none
  int32_t key = 0;

  int direction() const { return (flags >> 2) & 7; }
  float accumulated() const { return std::bit_cast<float>(z); }

  // Clears bits 1-4 of the flags and the position, third value and cost; link and key stay.
  void Clear();
  // Copies position, third value, cost, key and flag bits 0-4; the link and bits 5-7 stay.
  void CopyFrom(const MovePoint& other);
};

class MovePath {
 public:
  // The open list of a search: no points, room for kGrowth.
  MovePath();
  // A finished route of exactly n cleared points.
  explicit MovePath(int32_t n);
  virtual ~MovePath();
  MovePath(const MovePath&) = delete;
  MovePath& operator=(const MovePath&) = delete;

  static constexpr int32_t kGrowth = 250;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

  // Inserts before the first point whose cost is not lower, so the list keeps ascending costs
  // with the newest first among equal ones (bit 1 cleared, bit 0 the kind bit, bits 2-4 the
  // direction); grows by kGrowth when the insertion fills the array.
  void InsertSorted(int32_t x, int32_t y, int32_t z, float cost, bool kindBit, int32_t key, int32_t link,
                    int direction);
  // The first point with the key, null when none has it.
  MovePoint* FindByKey(int32_t key);
  // Writes a point at `count` (bit 0 the flag, link -1, key 0); grows when the array is full.
  void AddPoint(int32_t x, int32_t y, int32_t z, float cost, bool flag);
  // The point at i; null when i is not a point of the path.
  MovePoint* GetPoint(int32_t i);
  const MovePoint* GetPoint(int32_t i) const;
  // With at least two points, point 0 takes the step index of point 1.
  void CopyFirstFlags();
  // The path's points followed by other's, in an array of exactly their sum; other unchanged.
  void Append(const MovePath* other);
  // Removes every point that repeats the position of the one after it, so a run of equal
  // points leaves one.
  void RemoveDuplicates();

 private:
  void Grow(int32_t newCapacity);

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  std::unique_ptr<MovePoint[]> items_;
};

}  // namespace kvz
