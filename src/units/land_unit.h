// The movement kind of ground vehicles: the move range (a flood fill over the move grid per
// facing, with turning in place, reversing and side-steps, and the unit's body kept clear of
// obstacles through its footprint mask), the reach queries, the local grid, the move path with
// its checks for enemy fire and sightings, and the exit search of the placement code.
#pragma once

#include <cstdint>
#include <memory>

#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/unit_base.h"

namespace kvz {

class LandUnit : public UnitBase {
 public:
  // A land unit of a group counts as spent below a tenth of its action points.
  static constexpr float kMinApFraction = 0.1f;

  LandUnit();

  int InitModels() override;
  // Unloads the cargo one unit at a time while a send-out is pending, then the destruction step.
  int Update(float gameTime) override;

  void ComputeMoveRange() override;
  FRPath* FindPath(int32_t x, int32_t z, int32_t facing) override;
  ReachInfo* GetReachInfo(int32_t x, int32_t z) override;
  ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row) override;
  // A 31 x 31 grid of terrain and clearance around the unit (no points filled).
  void PrepareLocalMoveGrid() override;
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) override;
  int32_t GetArrivalDirection(int32_t x, int32_t z) override;
  // The computer player's range search: the move range cut into steps of its work-state
  // machine, over the grid its own fill prepared with the owner's knowledge of other units.
  int32_t RTFindRangeStart() override;
  int32_t RTFindRangeRun1() override;
  int32_t RTFindRangeRun2() override;
  // The footprint mask of a template (null: the unit's own), and the one for exits, one cell
  // larger on every side.
  void BuildMoveFootprint(const UnitTemplate* unitTemplate) override;
  void BuildExitFootprint(const UnitTemplate* unitTemplate) override;

  // Turning in place inside a cell from grid direction `facing` with `actionTenths` and
  // `energyTenths`: every facing the cell's axes allow gets what is left after one tenth of each
  // per eighth turn, when that is more than it holds. The fourth argument carries nothing.
  // Final: the land fill relaxes its cells with RelaxMoveGridCell directly.
  virtual void RelaxMoveCell(int32_t column, int32_t row, int32_t facing, int32_t reserved, uint16_t actionTenths,
                             uint16_t energyTenths) final;
};

}  // namespace kvz
