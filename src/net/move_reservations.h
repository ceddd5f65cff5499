// The move reservations of the game server: for every move under way, the cells of 16 x 16
// world units its unit will pass (with the path length at which it enters each), against which
// every new move is checked so that moving units keep apart. The game server keeps the list
// (GameServer::CheckAndAdaptPath, PruneReservations, ReleaseReservation); this header holds the
// records and the set of cells the checks look cells up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

struct ReservedCell {
  int32_t x = 0;
  int32_t z = 0;
  int32_t distance = 0;  // world units along the path at which the unit enters the cell
  bool operator==(const ReservedCell&) const = default;
};

struct MoveReservation {
  EntityID id = kNoEntity;
  uint32_t startTime = 0;  // tick count when the move was accepted
  std::vector<ReservedCell> cells;
};

// Sideways factors and offsets of the eight path directions (0 = +x, 2 = +z, counting toward
// +z): per sub-step the trace moves by (dx, dz) times the pitch; (a, b) turn the unit's width
// into its sideways sweep (a on x, b on z) and its half length into the front cell (b on x, a
// on z).
struct TraceDirection {
  int32_t dx;
  int32_t dz;
  float a;
  float b;
};
extern const TraceDirection kTraceDirections[8];

// A set of cells (x, z) for the checks: open addressing over a power-of-two table, so that a
// path of many sub-steps is checked against many reserved cells in time linear in both.
class CellSet {
 public:
  void Clear();
  void Reserve(size_t count);
  // True when the cell was not in the set.
  bool Insert(int32_t x, int32_t z);
  bool Contains(int32_t x, int32_t z) const;
  size_t size() const { return count_; }

 private:
  static uint64_t Key(int32_t x, int32_t z) {
    return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
  }
  size_t Slot(uint64_t key) const;
  void Grow();
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
  bool hasEmptyKey_ = false;  // the one cell whose key marks a free slot
};

}  // namespace kvz
