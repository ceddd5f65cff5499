// The HUD action ids of units and of the service panel: a unit action n (0-63) is 0x2000040 + n
// and is named by entry n of the unit-action name table; a HUD icon n (0-39) is 0x20000a0 + n.
// Panels show an action with its name and its help text ("hl" + name).
#pragma once

#include <cstdint>

namespace kvz {

constexpr int32_t kUnitActionBase = 0x2000040;
constexpr int32_t kUnitActionCount = 64;
constexpr int32_t kHudIconBase = 0x20000A0;

enum UnitActionId : int32_t {
  kActionMove = kUnitActionBase + 0,
  kActionAttack = kUnitActionBase + 1,
  kActionRecharge = kUnitActionBase + 2,
  kActionGetIn = kUnitActionBase + 3,
  kActionService = kUnitActionBase + 4,  // "ua_capture": any of repair, recharge, upgrade
  kActionRepair = kUnitActionBase + 5,
  kActionUpgrade = kUnitActionBase + 6,
  kActionRechargeTarget = kUnitActionBase + 7,
  kActionTransform = kUnitActionBase + 8,
  kActionTakeScrap = kUnitActionBase + 9,
  kActionLand = kUnitActionBase + 10,
  kActionTakeOff = kUnitActionBase + 11,
  kActionSubmerge = kUnitActionBase + 12,
  kActionEmerge = kUnitActionBase + 13,
  kActionAimTarget = kUnitActionBase + 14,
  kActionSetMine = kUnitActionBase + 49,  // "ua_setmine"
};

// The id of an empty panel cell, and the HUD icon that sends all cargo out.
constexpr int32_t kActionEmptyCell = 0x200003C;
constexpr int32_t kActionSendAllOut = kHudIconBase + 38;

// The text key of a unit action ("ua_move" .. "ua_creatconvoy") or of the send-all-out icon
// ("ic2_sendallout"); null for an empty slot or any other id.
const char* UnitActionName(int32_t actionId);

}  // namespace kvz
