// The movement kind of ships: the land kind's range (one search state per cell and facing, a
// hull mask, going ahead, astern or sidestepping, a charge for turning) on a coarser grid of
// 9-unit cells, over deep water only and against ships and harbour buildings; paths, reach
// queries, the local grid and the exit search of the placement code on that grid; and a hull
// that keeps to the waterline and rides the waves.
#pragma once

#include <cstdint>

#include "units/unit_base.h"

namespace kvz {

class UnitProjection;

class WaterUnit : public UnitBase {
 public:
  static constexpr float kMinApFraction = 0.04f;
  // World units per cell of a ship's grids.
  static constexpr int kPitch = 9;
  // A ship's integer height, whatever it is placed at.
  static constexpr int32_t kWaterline = 40;

  WaterUnit();

  void BuildActionList() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) override;
  void GetPosition(int32_t& x, int32_t& z, int32_t& height) override;

  void ComputeMoveRange() override;
  FRPath* FindPath(int32_t x, int32_t z, int32_t facing) override;
  ReachInfo* GetReachInfo(int32_t x, int32_t z) override;
  ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row) override;
  // A 31 x 31 grid of sea and clearance around the ship (no points filled).
  void PrepareLocalMoveGrid() override;
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) override;
  void PrepareExitGrid(int32_t x, int32_t z, float height) override;
  int32_t GetArrivalDirection(int32_t x, int32_t z) override;
  void BuildMoveFootprint(const UnitTemplate* unitTemplate) override;
  void BuildExitFootprint(const UnitTemplate* unitTemplate) override;
  // The sea under the grid and the cells that harbour buildings and known ships occupy.
  void PrepareMoveGrid() override;
  // The computer player's range search (the grid's own two fill steps, the ships the owner's
  // team knows as obstacles), in bounded steps.
  int32_t RTFindRangeStart() override;
  int32_t RTFindRangeRun1() override;
  int32_t RTFindRangeRun2() override;
  int32_t RTFillRun1() override;
  int32_t RTFRFillRun2() override;

  // Sets entry `facing` of a cell (points left, entered with that facing by a step in
  // `direction`), then turns in place from it.
  virtual void VisitMoveCell(int32_t facing, int32_t direction, uint16_t actionTenths, uint16_t energyTenths,
                             int32_t column, int32_t row);
  // The same counting straight runs: after three cells ahead in one direction the ship may
  // also turn by one eighth there.
  virtual void VisitMoveCellCounted(int32_t facing, int32_t previous, int32_t run, uint16_t actionTenths,
                                    uint16_t energyTenths, int32_t column, int32_t row);
  // Turning in place inside a cell from grid direction `facing` (the two middle values carry
  // nothing).
  virtual void TurnInPlace(int32_t column, int32_t row, int32_t facing, int32_t reservedA, int32_t reservedB,
                           uint16_t actionTenths, uint16_t energyTenths);

  // The model nodes whose emitters spray while the ship moves, null-terminated; set by the
  // classes that have them.
  const char* const* spray_nodes = nullptr;

 protected:
  // The hull's height for this frame: half the wave height above the waterline at its place.
  void RideWaves(float gameTime);

 private:
  // Stamps the occupied cells of a grid of `side` cells from (cornerX, cornerZ) at the ship
  // pitch: harbour buildings of every player, then the free-list entities `blocks` accepts.
  template <typename Blocks, typename Mark>
  void StampWaterObstacles(int32_t cornerX, int32_t cornerZ, int side, Blocks&& blocks, Mark&& mark);
  // Slope class 4 into the move grid's cells under the harbour buildings and the ships `team`
  // knows.
  void StampKnownWaterObstacles(uint32_t team);
};

}  // namespace kvz
