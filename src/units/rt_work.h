// The scratch record the computer player's tactical routines keep in a unit between the steps
// of one piece of work: the three-step fill of the move grid and the fight-position scan.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"
#include "units/move_fill.h"

namespace kvz {

// At most this many entities are collected for one fill.
constexpr int kRTWorkIds = 768;
// The fill's progress after its terrain pass.
constexpr uint32_t kRTFillTerrainDone = 101;
// Fill window coordinates are world coordinates shifted by this, so that they stay positive.
constexpr int32_t kRTWorldShift = 65536;

struct RTWork {
  uint32_t id_count = 0;
  // The fight-position scan's next cell.
  uint32_t cursor_x = 0;
  uint32_t cursor_z = 0;
  // Fill progress: 0 after the start, kRTFillTerrainDone after the terrain pass.
  uint32_t phase = 0;
  // Corner of the fill window, shifted by kRTWorldShift.
  int32_t origin_x = 0;
  int32_t origin_z = 0;
  EntityID ids[kRTWorkIds] = {};
};

// The computer player's range search of a unit, spread over several steps of its work-state
// machine: where the fill over the unit's move grid stands between two steps.
struct RangeSearchRecord {
  int32_t start_facing = 0;  // grid direction
  int32_t movement_kind = 0;
  MoveStepCosts costs;
  MoveQueues queues;
};

// Work states of the range search.
constexpr int32_t kStateFindRangeRun1 = 66;
constexpr int32_t kStateFindRangeRun2 = 67;
constexpr int32_t kStateFindRangeEnd = 68;
constexpr int32_t kStateFillStart = 69;
constexpr int32_t kStateFillRun1 = 70;
constexpr int32_t kStateFillRun2 = 71;
// Rounds of the fill one step of the range search runs at most.
constexpr int kRangeSearchRounds = 400;

}  // namespace kvz
