// The unit framework as the group order steps ask it: a unit's move-grid pitch and path progress,
// its move range and the position searches on its local move grid, its route to a position
// handed to the game server, the transporters and targets it reaches, and an aircraft's take-off
// and landing; the air status is also what the entity framework's combat, sight and placement
// read of any entity. The unit framework implements it over the unit classes
// (group_unit_services.cpp).
#pragma once

#include <cstdint>

#include "base/service_seam.h"
#include "entities/entity_id.h"

namespace kvz {

class Entity;

class GroupUnitServices {
 public:
  virtual ~GroupUnitServices() = default;

  // World units per move-grid cell: 6 for aircraft, 9 for ships, 3 for the others; -1 for an
  // entity without a move grid.
  virtual int32_t Pitch(Entity& unit) = 0;
  // Below this fraction of its maximum action points the unit counts as spent.
  virtual float MinActionFraction(Entity& unit) = 0;
  // The unit's progress along a group path: the point index it has reached and the points its
  // move under way passes.
  virtual int32_t PathIndex(Entity& unit) = 0;
  virtual int32_t PathOffset(Entity& unit) = 0;
  virtual void SetPathProgress(Entity& unit, int32_t index, int32_t offset) = 0;
  // Where the unit's last move was sent (world units).
  virtual void GetMoveTarget(Entity& unit, int32_t& x, int32_t& z) = 0;
  virtual void SetMoveTarget(Entity& unit, int32_t x, int32_t z) = 0;

  // The wait byte of a unit: raised when a move starts a route that ends at an interception; a
  // group order step takes it (true once, clearing it) and holds the order for one call.
  virtual void SetWaitByte(Entity& unit, bool on) = 0;
  virtual bool TakeWaitByte(Entity& unit) = 0;
  // The unit framework's short range (move ranges 25 steps deep instead of 45), set around one
  // unit's range, position or route.
  virtual void SetShortRange(bool on) = 0;
  // UnitBase::ComputeMoveRange into the unit's move buffers.
  virtual void ComputeMoveRange(Entity& unit) = 0;
  // UnitBase::RTFindAttackPosition toward a cell (column, row) of the local move grid, the unit
  // standing in (50, 50); the facing is the air facing for aircraft, -1 for others, and is
  // replaced by the facing of the position found. False when none is found.
  virtual bool FindPosition(Entity& unit, int32_t column, int32_t row, int32_t& x, int32_t& z,
                            int32_t& facing) = 0;
  // UnitBase::FindPath to (x, z) arriving with (-facing) mod 8 and GameServer::MoveUnit with that
  // route and the entity to enter at the end (-1 none).
  virtual void MoveTo(Entity& unit, int32_t x, int32_t z, int32_t facing, EntityID enter) = 0;
  // UnitBase::RTFindTransporters after the move range: the target is among the transporters the
  // unit reaches.
  virtual bool ReachesTransporter(Entity& unit, Entity& target) = 0;
  // UnitBase::RTFindTargetPosition: the position next to the target and the facing there.
  virtual void FindTargetPosition(Entity& unit, Entity& target, int32_t& x, int32_t& z, int32_t& facing) = 0;
  // The local move grid (short range) and the attackable list refreshed: the target is in it.
  virtual bool CanFireAt(Entity& unit, Entity& target) = 0;

  // Whether the entity is an aircraft, and whether it is in the air (its air status; an entity
  // that is no aircraft answers true).
  virtual bool IsAircraft(Entity& unit) = 0;
  virtual bool IsAirborne(const Entity& unit) = 0;
  // Entity::TakeOff (can it take off here) and AirUnit::StartTakeOff: false when it cannot.
  virtual bool TakeOff(Entity& unit) = 0;
  // Entity::Land (can it land here).
  virtual bool CanLandHere(Entity& unit) = 0;
  // AirUnit::StartLanding.
  virtual void StartLanding(Entity& unit) = 0;
  // AirUnit::FindNearestExit: a landing spot and the facing there.
  virtual bool FindLandingSpot(Entity& unit, int32_t& x, int32_t& z, int32_t& facing) = 0;
  // A landed aircraft: air status 1.
  virtual void SetLanded(Entity& unit) = 0;
  // AirUnit::ShowLandingGear: lowers (shows) or raises (hides) an aircraft's landing gear.
  virtual void ShowLandingGear(Entity& unit, bool on) = 0;
};

// The program's services, or the installed ones.
inline GroupUnitServices& GroupUnits() { return ServiceSeam<GroupUnitServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallGroupUnits(GroupUnitServices* services) {
  ServiceSeam<GroupUnitServices>::Install(services);
}
// The program's own, which the program's start-up installs.
GroupUnitServices& ProgramGroupUnits();

}  // namespace kvz
