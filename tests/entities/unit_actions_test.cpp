// The unit-action name table: the key of each HUD action id, the send-all-out icon, and no key
// for empty slots and other ids.
#include "entities/unit_actions.h"

#include <gtest/gtest.h>

#include <string>

namespace kvz {
namespace {

TEST(UnitActionsTest, ActionIdsNameTheirKeys) {
  struct Case {
    int32_t id;
    const char* key;
  };
  const Case cases[] = {
      {0x2000040, "ua_move"},       {0x2000041, "ua_attack"},       {0x2000043, "ua_getin"},
      {0x2000044, "ua_capture"},    {0x200004A, "ua_land"},          {0x200004B, "ua_takeoff"},
      {0x200004E, "ua_aimtarget"},  {0x2000040 + 44, "ua_goout"},    {0x2000040 + 62, "ua_creatconvoy"},
      {0x20000C6, "ic2_sendallout"}, {0x200003C, nullptr},           {0x2000040 + 15, nullptr},
      {0x2000040 + 63, nullptr},    {0x2000040 + 64, nullptr},       {0x20000A0, nullptr},
  };
  for (const Case& c : cases) {
    const char* key = UnitActionName(c.id);
    if (c.key == nullptr) {
      EXPECT_EQ(key, nullptr) << std::hex << c.id;
    } else {
      ASSERT_NE(key, nullptr) << std::hex << c.id;
      EXPECT_STREQ(key, c.key);
    }
  }
  EXPECT_EQ(kActionSendAllOut, 0x20000C6);
}

}  // namespace
}  // namespace kvz
