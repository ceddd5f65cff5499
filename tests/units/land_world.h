// A land unit on painted ground for the move-range and path tests: a tracked vehicle at
// (300, 600) facing 0 with 200 action points and energy, 1 of each a move, its move grid painted
// by the test (road unless told otherwise) and read into the shared buffers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "entities/entity_world.h"
#include "game/movement_cost.h"
#include "units/land_unit.h"
#include "units/move_grid.h"

namespace kvz::test {

constexpr int32_t kX = 300;  // the unit's position
constexpr int32_t kZ = 600;
constexpr int C = kMoveGridCentre;

// A land unit whose move grid is painted by the test instead of read from a world grid, and
// whose enemies, when the test gives them, are tables of places: where an enemy could fire at
// it (with the players that would notice it there) and where it would see an enemy.
class PaintedLandUnit : public LandUnit {
 public:
  int CollectAttackersAt(const float point[3], int facing, int noiseKind, uint32_t& outMask) override {
    if (!attackersAt) return LandUnit::CollectAttackersAt(point, facing, noiseKind, outMask);
    return attackersAt(point, outMask);
  }
  bool ScanSightFrom(const float eye[3], int facing, int noiseKind) override {
    if (!sightingAt) return LandUnit::ScanSightFrom(eye, facing, noiseKind);
    return sightingAt(eye, facing);
  }
  std::function<int(const float* point, uint32_t& mask)> attackersAt;
  std::function<bool(const float* eye, int facing)> sightingAt;

  void PrepareMoveGrid() override {
    MoveBufferSet& buffers = MoveBuffers();
    for (int c = 0; c < kMoveGridSide; ++c)
      for (int r = 0; r < kMoveGridSide; ++r) buffers.SetTerrain(c, r, ground(c, r), 0);
  }
  std::function<int(int, int)> ground = [](int, int) { return static_cast<int>(TerrainClass::Road); };
};

class LandWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityWorld::Reset();
    ResetMoveGrids();
    tank_.movementKind = static_cast<int>(MoveKind::Chain);
    unit_ = std::make_unique<PaintedLandUnit>();
    unit_->unitTemplate = &tank_;
    unit_->UseSharedMoveBuffers();
    EntityState& s = *unit_->state;
    s.position[0] = kX;
    s.position[2] = kZ;
    s.facing = 0;
    s.actionPoints = 200;
    s.energy = 200;
    s.actionPointsPerMove = 1;
    s.energyPerMove = 1;
  }
  void TearDown() override {
    unit_.reset();
    ShortRangeMode() = false;
    ResetMoveGrids();
    EntityWorld::Reset();
  }

  const MoveGridCell& Cell(int column, int row) const { return unit_->MoveBuffers().Cell(column, row); }
  static int Best(const MoveGridCell& cell) { return *std::max_element(cell.ap_reach, cell.ap_reach + kMoveDirections); }

  UnitTemplate tank_;
  std::unique_ptr<PaintedLandUnit> unit_;
};

}  // namespace kvz::test
