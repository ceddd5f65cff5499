// The searches of a unit: the nearest shipyard of a ship's owner, and its limit distance.
#include <gtest/gtest.h>

#include <memory>

#include "../entities/entity_world.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

void SetFootprint(UnitTemplate* t, int32_t width, int32_t depth) {
  t->footprint = std::make_unique<UnitProjection>();
  t->footprint->width = width;
  t->footprint->depth = depth;
}

void PlaceAt(Entity* entity, int32_t x, int32_t z) {
  entity->state->position[0] = x;
  entity->state->position[2] = z;
}

class UnitSearchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFootprint(test::EntityWorld::Template("ship", "UnitAlligator", kCategoryUnit), 5, 3);
    SetFootprint(test::EntityWorld::Template("yard", "BShipyard", kCategoryBuilding), 6, 8);
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  }
  test::EntityWorld world_;
};

TEST_F(UnitSearchesTest, NearestShipyardWithinTheFootprintsReach) {
  auto* ship = dynamic_cast<UnitBase*>(test::EntityWorld::Spawn("ship", 0));
  ASSERT_NE(ship, nullptr);
  PlaceAt(ship, 0, 0);
  // The sides 8 and 5 reach 13: the limit is trunc(169 x 1.1) = 185, which itself is too far.
  Entity* yard = test::EntityWorld::Spawn("yard", 0);
  struct Case {
    int32_t x, z;
    bool found;
  };
  const Case cases[] = {{13, 4, false}, {13, 3, true}, {0, 0, true}, {-12, -6, true}, {-14, 0, false}};
  for (const Case& c : cases) {
    PlaceAt(yard, c.x, c.z);
    EXPECT_EQ(ship->FindNearestShipyard(), c.found ? yard : nullptr) << c.x << " " << c.z;
  }
  // The nearer of two counts; another owner's and a dying one's do not.
  PlaceAt(yard, 10, 0);
  Entity* nearer = test::EntityWorld::Spawn("yard", 0);
  PlaceAt(nearer, 0, 9);
  Entity* foreign = test::EntityWorld::Spawn("yard", 2);
  PlaceAt(foreign, 1, 0);
  EXPECT_EQ(ship->FindNearestShipyard(), nearer);
  nearer->state->destructionTime = 0.5f;
  EXPECT_EQ(ship->FindNearestShipyard(), yard);
  // A land unit has no shipyard.
  auto* tank = dynamic_cast<UnitBase*>(test::EntityWorld::Spawn("tank", 0));
  ASSERT_NE(tank, nullptr);
  PlaceAt(tank, 10, 0);
  EXPECT_EQ(tank->FindNearestShipyard(), nullptr);
}

}  // namespace
}  // namespace kvz
