// The movement kind of aircraft. An aircraft is airborne (it hovers at its flight height above
// the terrain, lives in the world grid's list of free entities, flies over everything but other
// airborne aircraft and has a move range of 6-unit cells) or landed (it stands on the ground,
// blocks ground units and has no range until it takes off). Taking off and landing are short
// vertical manoeuvres that lock the unit and charge their costs when they end. This file also
// holds the air kind's grid work: the range fill, the flight path, the footprint mask, the exit
// search and the ground and airspace tests behind landing and take-off.
#pragma once

#include <cstdint>
#include <vector>

#include "entities/unit_actions.h"
#include "units/fr_path.h"
#include "units/move_grid.h"
#include "units/unit_base.h"

namespace kvz {

// Air status values of an aircraft.
constexpr uint8_t kAirLanded = 1;
constexpr uint8_t kAirAirborne = 2;

// The manoeuvre under way.
constexpr int32_t kLandingNone = 0;
constexpr int32_t kLandingDescending = 1;
constexpr int32_t kLandingClimbing = 2;

// The entity command of take-off (argument non-zero) and landing.
constexpr int32_t kAirNetCommand = 8;
// World units between two cells of an aircraft's grids (exits, range square).
constexpr int kAirPitch = 6;

class AirUnit : public UnitBase {
 public:
  // An aircraft of a group counts as spent below 3 % of its action points.
  static constexpr float kMinApFraction = 0.03f;
  // Two thirds of pi.
  static constexpr float kViewAngle = 2.0943952f;
  // The flight height above the terrain surface.
  static constexpr int32_t kFlightHeight = 60;
  // A landing ends this far above the ground.
  static constexpr float kLandedHeight = 8.0f;

  AirUnit();
  ~AirUnit() override;

  // ------------------------------------------------------------ the air kind's operations
  // Stores the action and energy of facing k entered by direction d in cell (c, r) and relaxes
  // the cell's other facings from it.
  virtual void VisitMoveCell(int32_t facing, int32_t direction, uint16_t actionTenths, uint16_t energyTenths,
                             int32_t column, int32_t row);
  // Turning in place inside a cell (the fourth argument carries nothing).
  virtual void RelaxMoveCell(int32_t column, int32_t row, int32_t facing, int32_t reserved, uint16_t actionTenths,
                             uint16_t energyTenths);
  // The free spot nearest to the aircraft where it could stand on the ground: its position and a
  // facing; false (with its own position and facing) when there is none within the grid.
  virtual bool FindNearestExit(int32_t& x, int32_t& z, int32_t& facing);
  // Called after every attack step; the aircraft classes pose their models there.
  virtual void AnimateAttackStep(float time, const MotionSample& sample);
  virtual void StartTakeOff();
  virtual void StartLanding();
  // A landing (or a take-off) as the player's command gives it, through the game server: false
  // when the aircraft is not airborne (not landed) or cannot land (take off) where it stands.
  bool OrderManoeuvre(bool landing);
  int32_t GetFlightHeight() override;

  // ------------------------------------------------------------ Entity and UnitBase operations
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void ExecuteAction(int32_t actionId) override;
  void BindModelNodes() override;
  void BuildActionList() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) override;
  void GetPosition(int32_t& x, int32_t& z, int32_t& height) override;
  int32_t GetBaseArmour() override;
  bool FindLandingSpot(int32_t x, int32_t z, bool checkCosts) override;
  bool CanLand() override;
  bool CanTakeOff() override;
  void RebaseTimes(float now) override;
  // Network command 8: take off (non-zero) or land.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  void ShowJets(bool on) override;
  void ShowLandingGear(bool on) override;

  void ComputeMoveRange() override;
  FRPath* FindPath(int32_t x, int32_t z, int32_t facing) override;
  ReachInfo* GetReachInfo(int32_t x, int32_t z) override;
  ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row) override;
  void PrepareLocalMoveGrid() override;
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) override;
  void PrepareExitGrid(int32_t x, int32_t z, float height) override;
  int32_t GetArrivalDirection(int32_t x, int32_t z) override;
  void BuildMoveFootprint(const UnitTemplate* unitTemplate) override;
  void BuildExitFootprint(const UnitTemplate* unitTemplate) override;
  void PrepareMoveGrid() override;
  // The computer player's range search: the fill's own two steps (the terrain cleared, the
  // airborne aircraft the owner's team perceives stamped), then the range in bounded steps.
  int32_t RTFindRangeStart() override;
  int32_t RTFindRangeRun1() override;
  int32_t RTFindRangeRun2() override;
  int32_t RTFillRun1() override;
  int32_t RTFRFillRun2() override;

  // The object loader's aircraft placed on a ground or water marker: airborne, no manoeuvre.
  void SetAirborne();
  // The per-unit phase 0..31 of the hover bobbing.
  int32_t HoverPhase() const { return hover_phase; }

  // ------------------------------------------------------------ fields, in order
  uint8_t air_status = kAirAirborne;
  // Model nodes whose names begin with "_jet" and "_land" (any letter case), in model order.
  std::vector<int32_t> jet_nodes;
  std::vector<int32_t> land_nodes;
  // The height at which the running take-off or landing ends, and the game time it began.
  float target_altitude = 0.0f;
  float landing_start_time = 0.0f;
  int32_t landing_state = kLandingNone;
  // The height the running manoeuvre started from, so that the height follows the time passed
  // whatever the frame rate.
  float start_height = 0.0f;
  int32_t hover_phase = 0;

 private:
  // Clears the terrain class of the move grid's cells and stamps the airborne aircraft that
  // `team` perceives around `centre` with slope class 4.
  void StampKnownAirborneAircraft(const UnitBase& centre, uint32_t team);
  // Shows (the emitters started, shown when the local team perceives the aircraft) or hides
  // (stopped) the emitters of a list of model nodes.
  void ShowNodes(const std::vector<int32_t>& nodes, bool on);
  // The manoeuvre's end: the height is the target, the costs are charged (never below 0), the
  // lock is released and the selection refreshed.
  void FinishManoeuvre(uint8_t status, int32_t actionCost, int32_t energyCost);
  // The start height of a manoeuvre loaded from a save, which keeps only its target.
  void DeriveStartHeight();
  // The ground grid (around a point) and the airspace test grid (around the unit) in the exit
  // grid; whether the centre keeps the axis of the unit's facing.
  void PrepareGroundGrid(int32_t x, int32_t z);
  void PrepareAirspaceTestGrid();
  bool CentreKeepsOwnAxis() const;
};

// An aircraft in the air: of the air movement kind with the air status "airborne".
bool IsAirborneAirUnit(const Entity* entity);

}  // namespace kvz
