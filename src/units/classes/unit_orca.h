// The submarine: a ship that dives and surfaces on order (through the game server, so every
// computer sees it), lies at a fixed depth while submerged, and fires torpedoes at ships and a
// vertically launched rocket at everything else.
#pragma once

#include <cstdint>
#include <string>

#include "units/water_unit.h"

namespace kvz {

// The entity command of the game server that dives (argument 0) or surfaces (any other).
constexpr int32_t kOrcaNetCommand = 9;

class UnitOrca : public WaterUnit {
 public:
  // Heights of the hull: surfaced at the waterline, submerged at the diving depth.
  static constexpr float kSurfacedHeight = 40.0f;
  static constexpr float kSubmergedHeight = -5.0f;

  enum DiveState : int32_t { kNoDive = 0, kEmerging = 1, kSubmerging = 2 };

  UnitOrca();

  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void ExecuteAction(int32_t actionId) override;
  void BuildActionList() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void RebaseTimes(float now) override;
  void Fire(float time, EntityID target) override;
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;
  bool IsSubmerged() override { return sub_status == 1; }

  // Whether the Orca may dive or surface here: it has the action points and energy for it, and
  // its hull at its place and heading stays clear of the submerged submarines (diving) or of the
  // surface ships (surfacing).
  virtual bool CanSubmerge();
  virtual bool CanEmerge();
  // Begin a dive; neither checks the costs or the present state (the callers do).
  virtual void StartEmerge();
  virtual void StartSubmerge();

  float dive_target_height = 0.0f;
  float dive_start_time = 0.0f;
  int32_t sub_status = 0;  // 0 surfaced, 1 submerged
  int32_t dive_state = kNoDive;

 private:
  void StartDive(int32_t kind);
  bool HullClear(bool submerging);
};

}  // namespace kvz
