// The base class of every unit: the execution of its order queue (move and attack orders), the
// move along a path and the attack sequence, the move-range buffers, the virtual operations that
// the movement kinds, the computer player's tactical routines and the interface call, and the
// unit's part of the save block; with the movement-kind bases as far as they exist.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "entities/engage_watch.h"
#include "entities/entity.h"
#include "game/move_buffers.h"
#include "units/move_grid.h"

namespace kvz {

class ConstAnim;
class FRPath;
class ReachInfo;
class MovePath;
class TAIUnitList;
class UnitTemplate;
struct FightPosition;
struct RTWork;
struct RangeSearchRecord;

// What the path movement and the attack sequence deliver each frame for the movement kinds'
// Update, which place, turn and aim the model from it.
struct MotionSample {
  float x = 0.0f;
  float z = 0.0f;
  float yaw = 0.0f;         // hull heading, radians in [0, 2 pi)
  float turret_yaw = 0.0f;  // turret heading relative to the hull
  float pitch = 0.0f;       // gun elevation (attack)
  float phase = 0.0f;       // attack phase (attack)
  float fraction = 0.0f;    // linear progress 0..1 in the segment or phase
  float smooth = 0.0f;      // eased progress f f (3 - 2 f)
  float speed = 0.0f;       // 6 f (1 - f) (movement)
  float turn_rate = 0.0f;   // signed turning measure (movement)
  float rear = 0.0f;        // 1 when the weapon fires to the rear (attack)
};

// The movement time units per world unit by the owner's unit-speed setting 0..3.
extern const float UnitSpeedTimeFactor[4];
// The movement clock runs at 80 units per second of game time.
constexpr float kMovementClockRate = 80.0f;
// An angle wrapped into [0, 2 pi).
float NormalizeAngle(float angle);

// Path requests of one move order; after the last refused one the order is dropped.
constexpr int32_t kUnitMoveRetryLimit = 28;

class UnitBase : public Entity {
 public:
  UnitBase();
  ~UnitBase() override;

  // ------------------------------------------------------------ the 58 operations of units
  // Kept in this order after the root's 118; the movement kinds append theirs after these.

  // The firing moment of an attack: the shot effect of the template's weapon for the target's
  // unit type; the fire phase lasts at least as long as the effect.
  virtual void Fire(float time, EntityID target);
  // Empty hooks the movement kinds' Update calls after each attack and movement step.
  virtual void AfterAttackStep(float time);
  // 0 while an attack plays (the sample filled), -1 when none plays.
  virtual int UpdateAttack(float time, MotionSample& sample);
  // Starts the move along the path (kept by the caller); `enter` is the entity the unit goes
  // into when the move completes, -1 none. Returns 0.
  virtual int StartPathMovement(float time, FRPath* path, EntityID enter);
  // 0 while moving (the sample filled), -1 when the move has just finished or none runs.
  virtual int UpdatePathMovement(float time, MotionSample& sample);
  virtual void OnMoveStart(float time);
  virtual void OnMoveEnd(float time);
  virtual void AfterMoveStep(float time);
  // The smoke emitters of the "_MoveSmoke" and "_StartSmoke" nodes.
  virtual void SetMovementEffects(bool on, float time);
  // The unit's move range into its current move buffers; the base only marks its own cell free
  // on every axis.
  virtual void ComputeMoveRange();
  // A new path to (x, z) arriving with the facing, null when there is none (the base has none).
  virtual FRPath* FindPath(int32_t x, int32_t z, int32_t facing);
  virtual ReachInfo* GetReachInfo(int32_t x, int32_t z);
  virtual ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row);
  virtual void PrepareLocalMoveGrid();
  virtual void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight);
  virtual void PrepareExitGrid(int32_t x, int32_t z, float height);
  // The computer player's range search; each returns the next work state (0 in the base).
  virtual int32_t RTFindRangeStart();
  virtual int32_t RTFindRangeRun1();
  virtual int32_t RTFindRangeRun2();
  // The 22 tactical routines of the computer player, each the next work state or a value.
  virtual int32_t RTFRFillStart();
  virtual int32_t RTFillRun1();
  virtual int32_t RTFRFillRun2();
  virtual int32_t RTComputeAttackFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies);
  virtual int32_t RTComputeAttackFightPositionsRun(TAIUnitList* enemies, TAIUnitList* own);
  virtual int32_t RTComputeDefendFightPositionsStart(TAIUnitList* own, TAIUnitList* enemies);
  virtual int32_t RTComputeDefendFightPositionsRun(TAIUnitList* enemies, TAIUnitList* own);
  virtual int32_t RTRateAttackPosition(const float position[3], int32_t arrival, int32_t facing, uint32_t directions,
                                       int32_t actionPoints, int32_t energy, TAIUnitList* enemies, TAIUnitList* own,
                                       int32_t attacks, FightPosition* record);
  virtual int32_t RTRateDefendPosition(const float position[3], int32_t arrival, int32_t facing, uint32_t directions,
                                       int32_t actionPoints, int32_t energy, TAIUnitList* enemies, TAIUnitList* own,
                                       FightPosition* record);
  virtual int32_t RTSelectTargets(TAIUnitList* own, int32_t shots, TAIUnitList* candidates);
  virtual int32_t RTFindNearestUnit(TAIUnitList* units);
  virtual int32_t RTFollowPath(MovePath* path, int32_t* pointIndex);
  virtual int32_t RTRateThreat(const float position[3], int32_t arrival, TAIUnitList* enemies);
  virtual int32_t RTChooseAttackFightAction(TAIUnitList* enemies);
  virtual int32_t RTChooseDefendFightAction(TAIUnitList* enemies);
  virtual int32_t RTChooseDefendNonFightAction(TAIUnitList* enemies);
  virtual int32_t RTCommandMoveToTarget(int32_t x, int32_t z, int32_t facing, Entity* target);
  virtual int32_t RTCommandMove(int32_t x, int32_t z, int32_t facing);
  virtual int32_t RTCommandAttack(Entity* target);
  virtual int32_t RTCommandSpecial();
  virtual int32_t RTWaitStartUnitAction();
  virtual int32_t RTWaitEndUnitAction();
  // The arrival facing of the best way into the cell of (x, z); 200 when unreachable.
  virtual int32_t GetArrivalDirection(int32_t x, int32_t z);
  // The move range and the footprint painted into a texture for the interface (no screen shows the
  // footprint yet, so nothing calls DrawFootprint).
  virtual void DrawMoveRange(int32_t texture);
  virtual void DrawFootprint(int32_t facing, int32_t texture);
  // The position searches of the computer player.
  virtual void RTFindTransporters();
  virtual bool RTFindPositionNear(Entity* target, int32_t squaredDistance, bool inside);
  virtual bool RTFindAttackPosition(int32_t column, int32_t row, int32_t& outX, int32_t& outZ, int32_t& arrival);
  virtual void RTFindTargetPosition(Entity* target, int32_t& outX, int32_t& outZ, int32_t& outFacing);
  // Hands the sighting lists to the owner's visibility and the attackers to the combat.
  virtual void PublishSightings();
  virtual void BuildMoveFootprint(const UnitTemplate* unitTemplate);
  virtual void BuildExitFootprint(const UnitTemplate* unitTemplate);
  // Point the four move buffers at the owner's set or at the shared set.
  virtual void UsePlayerMoveBuffers();
  virtual void UseSharedMoveBuffers();
  // The terrain and the occupied cells of the move range.
  virtual void PrepareMoveGrid();

  // ------------------------------------------------------------ Entity operations of units
  void ProcessOrders(float gameTime) override;
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void UpdatePanel() override;
  void OnPanelListCommand(int32_t item, int32_t event, int32_t index) override;
  void BindModelNodes() override;
  void BuildActionList() override;
  int InitModels() override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) override;
  bool GetProgressBar(float& fraction, uint32_t& colour) override;
  UnitCombatFields* GetUnitCombatFields() override { return &combat; }
  TargetPos* GetTargetPos() override { return &target_pos; }

  // ------------------------------------------------------------ shared helpers
  // Sets up the attack the shot plays out against the target and pays for it; a null shot does
  // nothing. The unit holds the shot until it fires.
  void StartAttack(Bullet* shot, Entity* target);
  // World units per move-grid cell: 6 for aircraft, 9 for ships, 3 for every other kind.
  int32_t GetMoveGridPitch() const;
  // The buffer set the unit points at, the owner's when it points at none yet.
  MoveBufferSet& MoveBuffers();
  // A move is under way (its segments exist); an attack is being played.
  bool IsMoving() const { return !state->move_segments.empty(); }
  bool IsAttacking() const { return state->attack_shot != nullptr; }

  // The local player's commands (unit_commands.cpp).
  int32_t GetCommandForTarget(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  void ExecuteAction(int32_t actionId) override;
  void OpenActionPanel() override;
  // The unit panel of this unit's actions (and, when asked, the local player's cargo list),
  // placed from the pointer or from the screen's origin.
  void ShowUnitPanel(bool withCargo, bool atScreenOrigin);
  void OpenServicePanel(Entity* target) override;
  // The owner's nearest living shipyard when this ship lies close enough to it (the footprints'
  // larger sides together, squared and a tenth more); null otherwise and for any other unit.
  virtual Entity* FindNearestShipyard();


  // ------------------------------------------------------------ helpers of the fight routines
  // The action points per attack the ratings use: 0 when above the maximum action points.
  int32_t RatingAttackCost() const;
  // The world position of a move-grid cell at the height the unit would stand there, and only
  // its x and z (out[1] left as it is).
  void FightPositionOfCell(int32_t column, int32_t row, float out[3]);
  void FightPlaceOfCell(int32_t column, int32_t row, float out[3]) const;
  // The units of the computer player's group the unit belongs to; null while it is in none.
  const TAIUnitList* OwnGroupUnits() const;
  // found_x and found_z the unit's own position, and with `keepFacing` found_facing its own.
  void StayWhereStanding(bool keepFacing);
  // found_x, found_z and found_facing of a fight-position record, shifted when it says so.
  void MoveToRecord(int ix, int iz, bool logShift);
  // found_facing towards the first enemy of the list, or the unit's own facing without one.
  void TurnTowardsFirstEnemy(const TAIUnitList* enemies);
  // Attack from where the unit stands: the targets chosen among the enemies it can fire at (or
  // its attackable list); with `clearWhenNone` no target means no action and no command.
  int32_t AttackFromHere(TAIUnitList* enemies, bool clearWhenNone);
  // Refreshes and purges the attackable list; true when it names an enemy.
  bool RefreshPurgedAttackable();

 protected:
  // The update that passes the move's duration: the unit stands at the end with the path's
  // points, its sightings are published and everybody is told.
  void FinishPathMovement(float time);

 public:

  // ------------------------------------------------------------ fields, in order
  // Path requests made for the move order at the head of the order queue, and the game time
  // before which no new one is made.
  int32_t order_retry_count = 0;
  float order_retry_time = 0.0f;
  // The game time the last move ended (the unit's one record of it); the player's move clicks
  // wait a second after it. A unit that never moved is not held back.
  float move_end_time = -1.0e9f;
  // Model nodes whose names begin with "_MoveSmoke" and "_StartSmoke".
  std::vector<int32_t> move_smoke_nodes;
  std::vector<int32_t> start_smoke_nodes;
  // The targets chosen by the tactical routines, each with its planned attacks.
  std::unique_ptr<TAIUnitList> target_list;
  // The action the tactical routines chose for the computer player to carry out next.
  int32_t tactical_state = 0;
  // The enemy whose interception cut the unit's move short; -1 none.
  EntityID intercepting_enemy = kNoEntity;
  int32_t found_x = 0;
  int32_t found_z = 0;
  // The group path point the unit has reached, and the points the move under way passes.
  int32_t path_point_index = -1;
  int32_t path_points_pending = -1;
  int32_t found_facing = 0;
  // Below this fraction of its maximum action points a unit of a group counts as spent (set by
  // the movement kinds).
  float min_ap_fraction = 0.0f;
  // A computer player's transporter unloading: the next cargo slot to send out, and a second
  // index cleared with it.
  int32_t unload_index = 0;
  int32_t unload_index2 = 0;
  TargetPos target_pos;

  // The group's planning values the combat arithmetic keeps in the unit.
  UnitCombatFields combat;
  // The move-range buffers the unit uses: its owner's or the shared set, never owned.
  MoveBufferSet* move_buffers = nullptr;
  // The tactical routines' scratch record while a piece of their work spans several steps.
  std::unique_ptr<RTWork> rt_work;
  // The computer player's range search under way over the unit's move grid.
  std::unique_ptr<RangeSearchRecord> range_search;

 private:
  friend void SetCurrentRangeUnit(UnitBase* unit);
  // Forgets the unit as the current range unit when it goes.
  RangeUnitLink rangeLink_;
  // While a step of the fight-position rating runs, and only then: the enemies' watch over the
  // unit that its threat ratings share (see RTComputeDefendFightPositionsRun).
  std::optional<EngageWatch> engage_watch_;
};

// The marker of an enemy that cut a move short: a "Cursor" object above it and a beam from it to
// the unit.
void ShowInterceptionMarker(Entity& unit, Entity& enemy);

// The indices of the model nodes whose names begin with the prefix (any letter case), in model
// order.
std::vector<int32_t> ModelNodesWithPrefix(const ConstAnim* model, std::string_view prefix);

// The frame of an animation of `frames` frames that started at `start`, at 25 frames per second
// of game time (the truncated count modulo the frames); frame 0 for an animation without frames.
int AnimationFrameAt(float now, float start, int frames);

}  // namespace kvz
