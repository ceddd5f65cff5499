// The base class of all units and its movement kinds, as far as the entity framework calls
// them: a unit is an active attack target from its construction; the air and water kinds offer
// the operations the game server's entity commands start.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "game/move_buffers.h"
#include "units/move_grid.h"

namespace kvz {

class FRPath;
class UnitTemplate;

class UnitBase : public Entity {
 public:
  UnitBase();
  UnitCombatFields* GetUnitCombatFields() override { return &combat; }

  // ------------------------------------------------------------ move grids, exits and paths
  // The unit's move range into its current move buffers; the base only marks its own cell free
  // on every axis.
  virtual void ComputeMoveRange();
  // A new path to (x, z) arriving with the facing, null when there is none (the base has none);
  // the caller owns it.
  virtual FRPath* FindPath(int32_t x, int32_t z, int32_t facing);
  // What the unit has left at the cell of world point (x, z), in world order of the facings,
  // and at a cell by index, in grid order; null outside the grid or in the base. The caller
  // owns it.
  virtual ReachInfo* GetReachInfo(int32_t x, int32_t z);
  virtual ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row);
  virtual void PrepareLocalMoveGrid();
  // Marks in the exit grid around (x, z) the axes a unit of the template can leave along.
  virtual void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight);
  // The exit grid's terrain around (x, z), with the cells under entities and those higher than
  // the reference height + 20 blocked.
  virtual void PrepareExitGrid(int32_t x, int32_t z, float height);
  // The arrival facing of the best way into the cell of (x, z); 200 when unreachable.
  virtual int32_t GetArrivalDirection(int32_t x, int32_t z);
  // The move range and the footprint painted into a texture for the interface.
  virtual void DrawMoveRange(int32_t texture);
  virtual void DrawFootprint(int32_t facing, int32_t texture);
  virtual void BuildMoveFootprint(const UnitTemplate* unitTemplate);
  virtual void BuildExitFootprint(const UnitTemplate* unitTemplate);
  // Point the four move buffers at the owner's set (the shared one while the owner has none) or
  // at the shared set.
  virtual void UsePlayerMoveBuffers();
  virtual void UseSharedMoveBuffers();
  // The terrain and the occupied cells of the move range; nothing while no range unit is
  // current.
  virtual void PrepareMoveGrid();

  // World units per move-grid cell: 6 for aircraft, 9 for ships, 3 for every other kind.
  int32_t GetMoveGridPitch() const;
  // The buffer set the unit points at, the owner's when it points at none yet.
  MoveBufferSet& MoveBuffers();

  // The local player's commands (unit_commands.cpp).
  int32_t GetCommandForTarget(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  void ExecuteAction(int32_t actionId) override;
  void OpenActionPanel() override;
  void OpenServicePanel(Entity* target) override;
  // The owner's nearest living shipyard when this ship lies close enough to it (the footprints'
  // larger sides together, squared and a tenth more); null otherwise and for any other unit.
  virtual Entity* FindNearestShipyard();

  // ------------------------------------------------------------ searches over the move range
  // They read the range the last ComputeMoveRange left in the unit's current buffers.
  // Refills the transporter list with the owner's entities that can load the unit and that it
  // can reach.
  virtual void RTFindTransporters();
  // The reachable cell nearest a move-grid cell (target column, row) with points left on
  // arrival, as a world point and an arrival index (-1 on input: any); false, with the own
  // position and arrival index, when no cell but the own one counts.
  virtual bool RTFindAttackPosition(int32_t column, int32_t row, int32_t& x, int32_t& z, int32_t& arrival);
  // The reachable cell that best weighs the points left against the distance to the target,
  // with the facing of its arrival; the own position and facing when there is none.
  virtual void RTFindTargetPosition(Entity* target, int32_t& x, int32_t& z, int32_t& facing);

  // The mode word, planned-shot counter and indirect-fire aim point the combat reads.
  UnitCombatFields combat;
  // Below this fraction of its maximum action points a unit of a group counts as spent (set by
  // the movement kinds).
  float min_ap_fraction = 0.0f;
  // The move-range buffers the unit uses: its owner's or the shared set, never owned.
  MoveBufferSet* move_buffers = nullptr;

 private:
  friend void SetCurrentRangeUnit(UnitBase* unit);
  // Forgets the unit as the current range unit when it goes.
  RangeUnitLink rangeLink_;
};

// Air status values of an aircraft.
constexpr uint8_t kAirLanded = 1;
constexpr uint8_t kAirAirborne = 2;

class AirUnit : public UnitBase {
 public:
  // Network command 8: take off (non-zero) or land.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  virtual void StartTakeOff();
  virtual void StartLanding();
  float GetFlightHeight() override;
  void ShowJets(bool on) override;
  void ShowLandingGear(bool on) override;

  uint8_t airStatus = kAirLanded;
};

// Installs the entity hooks the unit classes answer (done at program start; tests that reset
// the hooks call it again).
void InstallUnitEntityHooks();

class WaterUnit : public UnitBase {
 public:
  virtual void StartSubmerge();
  virtual void StartEmerge();
  bool IsSubmerged() override { return submerged; }

  // Until the diving is built a submarine only records whether it is under water.
  bool submerged = false;
};

class InfantryUnit : public UnitBase {};

class StationaryUnit : public UnitBase {
 public:
  // The one-time build animation of a deployed emplacement.
  virtual void RequestBuildAnimation();
};

}  // namespace kvz
