// A ground kind's answers to the move fill for the fill's tests: the terrain costs of a movement
// kind, steps charged (diagonal ? diagonalAp : straightAp) x factor, cells entered and turned in as
// every kind does. `kSideBySide` says whether the fill may work out a cell's steps side by side
// (the land kind's fast path) or must take them one by one (the general path, the yardstick).
#pragma once

#include <cstdint>

#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "units/move_fill.h"
#include "units/move_grid.h"

namespace kvz::test {

template <bool kSideBySide>
class FillTestKind {
 public:
  static constexpr bool kChargesStepTimesFactor = kSideBySide;
  FillTestKind(MoveBufferSet& buffers, int kind) : buffers_(buffers), costs_(TerrainCosts::OfKind(kind)) {}
  float Cost(uint8_t terrain) const { return costs_(terrain); }
  static float Charge(float factor, bool diagonal, bool, const MoveStepCosts& costs) {
    return (diagonal ? costs.diagonalAp : costs.straightAp) * factor;
  }
  void Visit(int k, int d, uint16_t action, uint16_t energy, int column, int row) {
    VisitMoveGridCell(buffers_, k, d, action, energy, column, row);
  }
  void Relax(int column, int row, int k, uint16_t action, uint16_t energy) {
    RelaxMoveGridCell(buffers_, column, row, k, action, energy);
  }

 private:
  MoveBufferSet& buffers_;
  const TerrainCosts& costs_;
};
static_assert(ChargesStepTimesFactor<FillTestKind<true>> && !ChargesStepTimesFactor<FillTestKind<false>>);

}  // namespace kvz::test
