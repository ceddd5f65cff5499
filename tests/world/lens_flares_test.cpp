// The lens-flare definitions: each line of the definition file one element of the flare.
#include <gtest/gtest.h>

#include <string>

#include "world/lens_flares.h"

namespace kvz {
namespace {

TEST(LensFlareDefinition, LinesBecomeElementsInHundredths) {
  LensFlares flares;
  const int n = ParseLensFlareDefinition("2 50 10 100\n9 0 20 50\nnot a line\n-3 100 5 0\n1 2 3\n", flares);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(flares.elements[0].kind, 2);
  EXPECT_FLOAT_EQ(flares.elements[0].position, 0.5f);
  EXPECT_FLOAT_EQ(flares.elements[0].size, 0.1f);
  EXPECT_EQ(flares.elements[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(flares.elements[1].kind, 4);  // kinds above 4 are half rings
  EXPECT_EQ(flares.elements[1].colour, 0xFF808080u);
  EXPECT_EQ(flares.elements[2].kind, 0);  // negative ones are the first kind
  EXPECT_EQ(flares.elements[2].colour, 0xFF000000u);

  std::string many;
  for (int i = 0; i < 40; ++i) many += "0 " + std::to_string(i) + " 10 100\n";
  EXPECT_EQ(ParseLensFlareDefinition(many, flares), kLensFlareCapacity);
  EXPECT_FLOAT_EQ(flares.elements[kLensFlareCapacity - 1].position, 0.31f);
}

}  // namespace
}  // namespace kvz
