// The scratch record the computer player's tactical routines keep in a unit between the steps
// of one piece of work: the three-step fill of the move grid and the fight-position scan.
#pragma once

#include <cstdint>

#include "base/log_manager.h"
#include "entities/entity_id.h"
#include "entities/unit_template.h"
#include "units/move_fill.h"
#include "units/unit_base.h"

namespace kvz {

// At most this many entities are collected for one fill.
constexpr int kRTWorkIds = 768;
// The fill's progress after its terrain pass.
constexpr uint32_t kRTFillTerrainDone = 101;
// Fill window coordinates are world coordinates shifted by this, so that they stay positive.
constexpr int32_t kRTWorldShift = 65536;
// The work state in which a unit carries out its tactical action (the tactical AI's table).
constexpr int32_t kRTStateExecuteAction = 49;
// The actions of `tactical_state` that both the actions and the fight routines set.
constexpr int32_t kRTTacticalNone = 0;
constexpr int32_t kRTTacticalMove = 2;
// Shifted positions lie this many cells away; kRTNoShift marks a position not shifted.
constexpr int kRTShiftCells = 3;
constexpr uint8_t kRTNoShift = 9;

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
  // Only the first id_count are meaningful: the record is made without clearing the rest.
  EntityID ids[kRTWorkIds];
};

// The computer player's range search of a unit, spread over several steps of its work-state
// machine: where the fill over the unit's move grid stands between two steps.
struct RangeSearchRecord {
  int32_t start_facing = 0;  // grid direction
  int32_t movement_kind = 0;
  MoveStepCosts costs;
  MoveQueues queues;
};

// Removes from a list every entity that is gone, belongs to the neutral player, or is a wreck
// of the wreck player: none of them is ever a target or a threat.
void PurgeNeutralEntities(TAIUnitList* list);

// Work states of the range search.
constexpr int32_t kStateFindRangeRun1 = 66;
constexpr int32_t kStateFindRangeRun2 = 67;
constexpr int32_t kStateFindRangeEnd = 68;
constexpr int32_t kStateFillStart = 69;
constexpr int32_t kStateFillRun1 = 70;
constexpr int32_t kStateFillRun2 = 71;
// Rounds of the fill one step of the range search runs at most.
constexpr int kRangeSearchRounds = 400;

// The first step of every kind's range search: clears the unit's move grid (every axis free)
// and, when the unit can pay one move, hangs a new record for `movementKind` with the unit's
// grid facing on it and answers `next` (the fill that follows); otherwise it keeps no record
// and answers 68.
int32_t BeginRangeSearch(UnitBase& unit, int32_t movementKind, int32_t next);

// The second step, once the grid holds the obstacles: the record takes the step costs (no
// not-entered marks) and empty queues; a fill over the record's costs and queues then starts
// from the unit's cell with the budget of the buffer set (StartRangeSearchFill), answering 67.
RangeSearchRecord& SetRangeSearchCosts(UnitBase& unit, const MoveStepCosts& costs);
template <typename Fill>
int32_t StartRangeSearchFill(UnitBase& unit, Fill& fill) {
  const MoveBufferSet& buffers = unit.MoveBuffers();
  fill.Start(unit.range_search->start_facing, static_cast<uint16_t>(buffers.budget.actionPoints * 10),
             static_cast<uint16_t>(buffers.budget.energy * 10));
  LogTai("\t\t\tRTFindRangeRun1 ( %s ) : place for unit", unit.unitTemplate ? unit.unitTemplate->name.c_str() : "");
  return kStateFindRangeRun2;
}

// Every later step: at most kRangeSearchRounds rounds of the fill over the record's queues;
// 67 while work is left, else the record is freed and 68.
template <typename Fill>
int32_t RunRangeSearchSlice(UnitBase& unit, Fill& fill) {
  if (fill.Run(kRangeSearchRounds)) return kStateFindRangeRun2;
  unit.range_search.reset();
  return kStateFindRangeEnd;
}

}  // namespace kvz
