// The name tables of the in-game interface (unit actions, HUD icons, bottom-bar commands,
// resources) and the text-database indices of each key and of its help key ("hl" + key), looked
// up once at start-up.
#pragma once

#include <array>
#include <cstdint>

#include "entities/unit_actions.h"

namespace kvz {

constexpr int kUnitActionSlots = 64;
constexpr int kHudIconSlots = 40;
constexpr int kBottomBarButtonSlots = 14;
constexpr int kResourceNameSlots = 6;

constexpr uint32_t kEmptyIcon = 0x200003cu;

extern const std::array<const char*, kUnitActionSlots> UnitActionNames;
extern const std::array<const char*, kHudIconSlots> HudIconNames;
extern const std::array<const char*, kBottomBarButtonSlots> BottomBarButtonNames;
extern const std::array<const char*, kResourceNameSlots> ResourceNames;

// Each non-empty key and its "hl" key turned into text indices (-1 for empty slots and missing
// keys).
void LoadHudTextIds();

// The texts of slot n (the text database's "MissingText" for -1); null outside the table.
const char* UnitActionText(int n);
const char* HudIconText(int n);
const char* HudIconHelp(int n);
const char* ResourceText(int n);
// The text index of a slot's key, -1 when empty or missing (tests).
int32_t UnitActionTextId(int n);

}  // namespace kvz
