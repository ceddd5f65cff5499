// The queue of pending orders every entity carries: at most sixteen entries, executed head first
// by the unit base and filled by the game server and the input code.
#pragma once

#include <bit>
#include <cstdint>

#include "entities/entity_id.h"

namespace kvz {

// One pending order. Command 0 moves to the point whose x and z are the bits of two floats in
// `value` and `value2` (and `direction` is the facing wanted on arrival); 1 attacks `object`;
// 2-6 are further orders on `object` that the unit base interprets.
struct ActionCommand {
  int32_t command = 0;
  int32_t value = 0;
  int32_t value2 = 0;
  EntityID object = kNoEntity;
  int32_t direction = 0;
};

// A move order's coordinate as its queue entry keeps it, and back.
inline int32_t MoveOrderValue(float coordinate) { return std::bit_cast<int32_t>(coordinate); }
inline float MoveOrderCoordinate(int32_t value) { return std::bit_cast<float>(value); }

struct ActionBuffer {
  static constexpr int32_t kCapacity = 16;
  // The count first: every unit's order step reads it each frame, and as an entity's orders
  // follow the few fields of its record's first line, it shares that line with the class table
  // (and the first entries).
  int32_t count = 0;
  ActionCommand entries[kCapacity];
};

// Command modes: the HUD action that turns the next click into a command.
enum CommandMode : int32_t {
  kCommandModeNone = 0,
  kCommandModeAttack = 1,
  kCommandModeMove = 2,
  kCommandModeGetIn = 3,
  kCommandModeRepair = 4,
  kCommandModeRecharge = 5,
  kCommandModeCapture = 8,
  kCommandModeUpgrade = 9,
  kCommandModeTakeScrap = 10,
  kCommandModeBuilding = 11,
  kCommandModeNothing = 12,
};

// Codes of Entity::GetCommandForTarget.
enum TargetCommand : int32_t {
  kTargetNothing = 0,
  kTargetAttack = 1,
  kTargetMove = 2,
  kTargetGetIn = 3,
  kTargetRecharge = 9,
  kTargetRepair = 10,
  kTargetUpgrade = 11,
  kTargetSelect = 12,
  kTargetCapture = 13,
  kTargetBuildingMode = 14,
  kTargetTakeScrap = 15,
  kTargetRefused = 0x8000,  // the command mode does not apply to this target
};

}  // namespace kvz
