// The movement kind of foot soldiers: whole animations swapped instead of moving model nodes (an
// idle loop with two occasional variations, a run cycle with footsteps, three firing poses by
// the target's elevation and a death that sinks the body), all at 25 frames per second of game
// time; and a move range of one search state per cell in which a turn only costs as part of a
// step, with its reach queries, path and exit search.
#pragma once

#include <cstdint>
#include <string>

#include "units/unit_base.h"

namespace kvz {

class ConstAnim;

class InfantryUnit : public UnitBase {
 public:
  static constexpr float kMinApFraction = 0.1f;
  static constexpr float kFramesPerSecond = 25.0f;
  // Animation states.
  enum : uint16_t { kIdle = 0, kFiring = 1, kRunning = 2, kDying = 3 };
  // The run animation starts at this frame.
  static constexpr int kRunStartFrame = 6;

  InfantryUnit();

  int InitModels() override;
  int Update(float gameTime) override;
  void Fire(float time, EntityID target) override;
  void OnMoveStart(float time) override;
  void OnMoveEnd(float time) override;

  void ComputeMoveRange() override;
  FRPath* FindPath(int32_t x, int32_t z, int32_t facing) override;
  ReachInfo* GetReachInfo(int32_t x, int32_t z) override;
  ReachInfo* GetReachInfoAtCell(int32_t column, int32_t row) override;
  // A soldier needs no clearance: its own cell is free on every axis.
  void PrepareLocalMoveGrid() override;
  void ComputeExits(int32_t x, int32_t z, const UnitTemplate* unitTemplate, float referenceHeight) override;
  int32_t GetArrivalDirection(int32_t x, int32_t z) override;
  // The computer player's range search over the unit base's fill: one queue, at most 400
  // cells a step.
  int32_t RTFindRangeStart() override;
  int32_t RTFindRangeRun1() override;
  int32_t RTFindRangeRun2() override;

  // Sets entry 0 of a cell: the points left, and the step's direction as both the entering
  // direction and the facing (a soldier faces the way he walked).
  virtual void VisitMoveCell(int32_t direction, int32_t ignored, uint16_t actionTenths, uint16_t energyTenths,
                             int32_t column, int32_t row);

  // Idle animation k (0 the base loop, 1 and 2 the variations) from frame 0.
  void PlayIdle(float time, int index);
  // The next variation 4 to 12 s from now.
  void ScheduleNextIdle();

  // The base name of a template's default model: its name without extension, cut at its last
  // "_" (the whole name when it has none).
  static std::string AnimationBaseName(const std::string& modelName);
  // The firing animation 0..2 for a target at elevation angle a (radians, 0..2 pi).
  static int FiringPoseOf(float elevation);
  // A footstep when the run has passed one of the template's step frames since the last frame
  // seen (also across a wrap), for a soldier the local team knows; the frame is kept.
  void PlayFootsteps(uint32_t frame);

  ConstAnim* idle_animations[3] = {};
  ConstAnim* fire_animations[3] = {};
  ConstAnim* death_animation = nullptr;
  ConstAnim* run_animation = nullptr;
  float fire_start_time = 0.0f;
  float idle_start_time = 0.0f;
  float variation_time = 0.0f;
  uint32_t step_tracker = 0;
  uint16_t animation_state = kIdle;
  // Game time of the move's start, from which the run animation counts its frames.
  float run_start_time = 0.0f;

 private:
  void ShowModel(ConstAnim* model, int frame);
  void ShowFrame(int frame);
  void UpdateIdle(float time);
};

}  // namespace kvz
