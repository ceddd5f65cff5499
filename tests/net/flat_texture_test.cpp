// The setup screen's textures load with a single mip level in the mission group, and the
// renderer's mip-level override is off again afterwards.
#include <gtest/gtest.h>

#include "datakit/datakit.h"
#include "datakit/setup_pictures.h"
#include "net/player_files.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "ui/ui_fixture.h"

namespace kvz::test {
namespace {

class FlatTextureTest : public UiTest {};

TEST_F(FlatTextureTest, TheFlagsLoadWithOneMipLevelInTheMissionGroup) {
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\flags.tga", datakit::MakeFlagsPicture()));
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\layout\\other.tga", datakit::MakeFlagsPicture()));
  const int flags = LoadFlatTexture("data\\layout", "flags");
  EXPECT_EQ(Cr().crMipLevels, -1);
  ASSERT_NE(crTGetTexture(flags), nullptr);
  EXPECT_EQ(crTGetTexture(flags)->mipLevels, 1u);
  EXPECT_EQ(crTGetTexture(flags)->group, kCrGroupMissionA);
  // The same picture loaded the ordinary way has its mip chain.
  const int other = crTGet("data\\layout", "other", kCrGroupMissionA);
  ASSERT_NE(crTGetTexture(other), nullptr);
  EXPECT_GT(crTGetTexture(other)->mipLevels, 1u);
  EXPECT_EQ(LoadFlatTexture("data\\layout", "missing"), -1);
  EXPECT_EQ(Cr().crMipLevels, -1);
}

}  // namespace
}  // namespace kvz::test
