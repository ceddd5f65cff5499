// The unit-action name table: see unit_actions.h.
#include "entities/unit_actions.h"

namespace kvz {
namespace {

// The slots in use; every other slot is empty.
struct NamedSlot {
  // Counted from kUnitActionBase, not a full action id.
  int32_t slot;
  const char* key;
};
// The lookup scans and compares slots, so gaps in the numbering need no entries.
constexpr NamedSlot kUnitActionNames[] = {
    {0, "ua_move"},        {1, "ua_attack"},         {2, "ua_recharge"},      {3, "ua_getin"},
    {4, "ua_capture"},     {5, "ua_repair"},         {6, "ua_upgrade"},       {7, "ua_rechargetarget"},
    {8, "ua_transform"},   {9, "ua_takescrap"},      {10, "ua_land"},         {11, "ua_takeoff"},
    {12, "ua_submerge"},   {13, "ua_emerge"},        {14, "ua_aimtarget"},    {44, "ua_goout"},
    {47, "ua_stopwork"},   {48, "ua_startwork"},     {49, "ua_setmine"},      {50, "ua_turnon"},
    {51, "ua_turnoff"},    {52, "ua_demolish"},      {53, "ua_contubes"},     {54, "ua_prodinfo"},
    {56, "ua_unittab"},    {58, "ua_buildingtab"},   {60, "ua_techtab"},      {62, "ua_creatconvoy"},
};

}  // namespace

// Turns the id into a slot and scans the table: 0x200006C is slot 44 and gives "ua_goout".
const char* UnitActionName(int32_t actionId) {
  // Tested first because this id lies in the HUD icon range, slot 134 from the action base, which
  // the range check below would refuse.
  if (actionId == kActionSendAllOut) return "ic2_sendallout";
  const int32_t slot = actionId - kUnitActionBase;
  if (slot < 0 || slot >= kUnitActionCount) return nullptr;
  for (const NamedSlot& named : kUnitActionNames) {
    if (named.slot == slot) return named.key;
  }
  // A slot in range but without a name, such as 15.
  return nullptr;
}

}  // namespace kvz
