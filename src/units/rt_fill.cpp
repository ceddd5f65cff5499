// The computer player's fill of a unit's move grid before a range search, cut into three steps
// of its work-state machine: the terrain, then the collection of what stands in the window,
// then the stamping of their footprints. Unlike the interface's fill it sees other units with
// the eyes of the unit's owner and his allies, not of whoever sits at this screen.
#include <algorithm>
#include <memory>

#include "base/log_manager.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "units/move_grid.h"
#include "units/rt_work.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

uint32_t OwnersTeamMask(const UnitBase& unit) { return TeamMaskOf(unit.Owner()); }

// What blocks the owner's fill: ground that something other than the unit stands on, alive,
// and known to the owner's team.
bool BlocksOwnersFill(Entity* e, const UnitBase& unit, uint32_t team) {
  return e != nullptr && !e->IsBeingDestroyed() && StandsOnGround(e, &unit) && e->state->VisibleToTeam(team);
}

}  // namespace

int32_t BeginRangeSearch(UnitBase& unit, int32_t movementKind, int32_t next) {
  LogTai("\n\t\t\t\t\tRTFindRangeStart ( %s )", unit.TemplateName());
  MoveBufferSet& buffers = unit.MoveBuffers();
  ClearMoveBuffers(buffers);
  buffers.budget = MoveBudget{};
  const EntityState& s = *unit.state;
  if (s.actionPointsPerMove <= 0 || s.actionPoints < s.actionPointsPerMove || s.energy < s.energyPerMove) {
    unit.range_search.reset();
    return kStateFindRangeEnd;
  }
  unit.range_search = std::make_unique<RangeSearchRecord>();
  unit.range_search->start_facing = GridDirectionOfFacing(s.facing);
  unit.range_search->movement_kind = movementKind;
  return next;
}

RangeSearchRecord& SetRangeSearchCosts(UnitBase& unit, const MoveStepCosts& costs) {
  RangeSearchRecord& search = *unit.range_search;
  search.costs = costs;
  search.costs.writeMarks = false;
  search.queues = MoveQueues{};
  return search;
}

int32_t UnitBase::RTFRFillStart() {
  LogTai("\tRTFRFillStart ( %s )", TemplateName());
  rt_work = std::make_unique_for_overwrite<RTWork>();
  rt_work->origin_x = state->position[0] - kMoveGridTerrainReach + kRTWorldShift;
  rt_work->origin_z = state->position[2] - kMoveGridTerrainReach + kRTWorldShift;
  rt_work->phase = 0;
  return kStateFillRun1;
}

int32_t UnitBase::RTFillRun1() {
  LogTai("\tRTFillRun1 ( %s )", TemplateName());
  // A run without its start (a state restored out of order) starts the fill here.
  if (rt_work == nullptr) RTFRFillStart();
  RTWork& work = *rt_work;
  const int32_t cornerX = work.origin_x - kRTWorldShift;
  const int32_t cornerZ = work.origin_z - kRTWorldShift;
  if (work.phase < kRTFillTerrainDone) {
    FillMoveGridTerrain(MoveBuffers(), cornerX, cornerZ);
    work.phase = kRTFillTerrainDone;
    return kStateFillRun1;
  }
  work.id_count = 0;
  Entity* found[kMaxGridEntities];
  const int32_t extent = kMoveGridTerrainPitch * kMoveGridSide;
  const int n = CollectGridEntities(cornerX, cornerZ, cornerX + extent - 1, cornerZ + extent - 1, this,
                                    &GroundFreeEntity, found, kMaxGridEntities);
  const uint32_t team = OwnersTeamMask(*this);
  for (int k = 0; k < n && work.id_count < static_cast<uint32_t>(kRTWorkIds); ++k) {
    if (BlocksOwnersFill(found[k], *this, team)) work.ids[work.id_count++] = found[k]->Id();
  }
  LogTai("\tFRFill run1 end ( %s )", TemplateName());
  return kStateFillRun2;
}

int32_t UnitBase::RTFRFillRun2() {
  if (rt_work != nullptr) {
    const RTWork& work = *rt_work;
    MoveBufferSet& buffers = MoveBuffers();
    const uint32_t team = OwnersTeamMask(*this);
    const uint32_t count = std::min(work.id_count, static_cast<uint32_t>(kRTWorkIds));
    for (uint32_t k = 0; k < count; ++k) {
      // Whatever went or was hidden since the collection blocks nothing.
      Entity* e = GetEntityTable().FindEntity(work.ids[k]);
      if (!BlocksOwnersFill(e, *this, team)) continue;
      StampFootprint(*e, work.origin_x - kRTWorldShift, work.origin_z - kRTWorldShift, kMoveGridTerrainPitch,
                     kMoveGridSide, [&](int c, int r) { buffers.SetSlopeClass(c, r, 4); });
    }
  }
  rt_work.reset();
  return kStateFindRangeRun1;
}

}  // namespace kvz
