// The movement rules: the cost factor of entering a cell for each movement kind, terrain class
// and slope class, as one compile-time table read by every flood fill and route search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvz {

// Movement kind of a unit template. Static units never move and have no costs.
enum class MoveKind : int32_t {
  Air = 0,
  Infantry = 1,
  Wheel = 2,
  Chain = 3,
  Hover = 4,
  SmallWater = 5,
  Water = 6,
  InfHover = 7,
  WheelHover = 8,
  ChainHover = 9,
  Static = 10,
};

// Terrain (ground) class of a cell, as the move grid stores it. DeepWater is also what lies off
// the map; class 10 is never an obstacle but the move ranges of land, water and infantry never
// enter it.
enum class TerrainClass : int32_t {
  Road = 0,
  FieldPath = 1,
  LevelGround = 2,
  Mud = 3,
  Swamp = 4,
  Snow = 5,
  ShallowWater = 6,
  Water = 7,
  DeepWater = 8,
  FrozenWater = 9,
  Class10 = 10,
};

constexpr int kMovementKindCount = 10;   // kinds with costs: 0..9
constexpr int kTerrainClassCount = 11;   // 0..10
constexpr int kSlopeClassCount = 5;      // 0 flat .. 4 steepest
constexpr int kMovementCostCount = kMovementKindCount * kTerrainClassCount * kSlopeClassCount;

// The value written for an impassable cell, and the limit readers compare with: a cost above
// the limit blocks, exactly the limit still passes.
constexpr float kMovementCostBlocked = 20.0f;
constexpr float kMovementCostLimit = 10.0f;

// Index = kind * 55 + terrain * 5 + slope. Rows: terrain classes 0..10 of one kind, each with
// its five slope classes.
inline constexpr std::array<float, kMovementCostCount> MovementCostTable = [] {
  constexpr float X = kMovementCostBlocked;
  constexpr float rows[kMovementKindCount][kTerrainClassCount][kSlopeClassCount] = {
      // 0 Air: free up to slope class 3 everywhere.
      {{0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X},
       {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, X}, {0, 0, 0, 0, 0}},
      // 1 Infantry
      {{1.0f, 1.1f, 1.3f, 1.5f, X}, {1.2f, 1.4f, 1.6f, 2.0f, X}, {1.5f, 1.7f, 2.0f, 2.5f, X},
       {2.2f, 2.6f, 2.8f, 2.9f, X}, {2.0f, X, X, X, X}, {2.6f, 2.8f, 3.0f, 2.8f, X},
       {3.0f, 3.2f, 3.4f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {1.6f, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 2 Wheel
      {{1.0f, 1.3f, 1.8f, X, X}, {1.2f, 1.5f, 2.0f, X, X}, {1.5f, 1.8f, 2.2f, X, X},
       {2.4f, 2.6f, 2.9f, X, X}, {X, X, X, X, X}, {2.6f, 2.8f, 2.9f, X, X},
       {3.0f, 3.2f, 3.4f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {2.4f, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 3 Chain
      {{1.0f, 1.3f, 1.6f, X, X}, {1.1f, 1.4f, 1.7f, X, X}, {1.4f, 1.6f, 2.0f, X, X},
       {1.8f, 2.2f, 2.6f, X, X}, {X, X, X, X, X}, {1.9f, 2.3f, 2.9f, X, X},
       {2.4f, 2.6f, 2.8f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 4 Hover
      {{1.0f, 1.4f, 1.6f, X, X}, {1.0f, 1.4f, 1.6f, X, X}, {1.0f, 1.4f, 1.6f, X, X},
       {1.0f, 1.4f, 1.6f, X, X}, {1.0f, X, X, X, X}, {1.0f, 1.4f, 1.6f, X, X},
       {1.0f, 1.4f, 1.6f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 5 SmallWater: deep water only.
      {{X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X},
       {X, X, X, X, X}, {X, X, X, X, X}, {1.0f, 1.0f, 1.0f, 1.0f, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 6 Water: water and deep water.
      {{X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X},
       {X, X, X, X, X}, {1.0f, 1.0f, 1.0f, 1.0f, X}, {1.0f, 1.0f, 1.0f, 1.0f, X}, {X, X, X, X, X},
       {0, 0, 0, 0, 0}},
      // 7 InfHover
      {{1.0f, 1.1f, 1.6f, X, X}, {1.2f, 1.4f, 1.7f, X, X}, {1.5f, 1.7f, 2.0f, X, X},
       {1.8f, 2.0f, 2.2f, X, X}, {2.0f, 1.8f, X, X, X}, {1.7f, 1.9f, 2.0f, X, X},
       {2.0f, 2.1f, 2.3f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 8 WheelHover
      {{1.0f, 1.3f, 1.6f, X, X}, {1.2f, 1.5f, 1.7f, X, X}, {1.5f, 1.8f, 2.0f, X, X},
       {1.6f, 2.0f, 2.2f, X, X}, {X, X, X, X, X}, {1.7f, 2.0f, 2.0f, X, X},
       {3.0f, 3.1f, 3.3f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
      // 9 ChainHover
      {{1.0f, 1.3f, 1.6f, X, X}, {1.1f, 1.4f, 1.7f, X, X}, {1.4f, 1.6f, 2.0f, X, X},
       {1.4f, 1.8f, 2.2f, X, X}, {X, X, X, X, X}, {1.4f, 1.8f, 2.0f, X, X},
       {2.4f, 2.6f, 2.8f, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {X, X, X, X, X}, {0, 0, 0, 0, 0}},
  };
  std::array<float, kMovementCostCount> table{};
  int i = 0;
  for (const auto& kind : rows)
    for (const auto& terrain : kind)
      for (float cost : terrain) table[static_cast<std::size_t>(i++)] = cost;
  return table;
}();

constexpr int MovementCostIndex(int kind, int terrainClass, int slopeClass) {
  return kind * (kTerrainClassCount * kSlopeClassCount) + terrainClass * kSlopeClassCount + slopeClass;
}

// The cost for indices in range (kind 0..9, terrain 0..10, slope 0..4); the hot path of the
// flood fills, so it checks nothing. Callers compare with kMovementCostLimit themselves.
constexpr float MovementCost(int kind, int terrainClass, int slopeClass) {
  return MovementCostTable[static_cast<std::size_t>(MovementCostIndex(kind, terrainClass, slopeClass))];
}

constexpr float MovementCost(MoveKind kind, TerrainClass terrainClass, int slopeClass) {
  return MovementCost(static_cast<int>(kind), static_cast<int>(terrainClass), slopeClass);
}

constexpr bool MovementCostBlocks(float cost) { return cost > kMovementCostLimit; }

// The cost of a move-grid cell byte (terrain class in bits 0..3, slope class in bits 4..6).
// A class the table does not know (terrain 11..15, slope 5..7) and a kind without costs
// (Static or anything else) read as blocked, so no reader ever indexes past the table.
constexpr float MovementCostOfCell(int kind, uint8_t cell) {
  int terrain = cell & 0x0F;
  int slope = (cell >> 4) & 0x07;
  if (kind < 0 || kind >= kMovementKindCount || terrain >= kTerrainClassCount || slope >= kSlopeClassCount)
    return kMovementCostBlocked;
  return MovementCost(kind, terrain, slope);
}

// The cost row a template's movement kind reads in a placement search: a Static template (no
// costs of its own) is placed where a tracked vehicle could stand.
constexpr int MovementCostKindOf(int kind) {
  return kind == static_cast<int>(MoveKind::Static) ? static_cast<int>(MoveKind::Chain) : kind;
}

}  // namespace kvz
