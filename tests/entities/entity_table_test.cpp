// Tests of the entity table: ids with the owner in the top bits, look-ups that hide entities
// being destroyed and ids of players 13-15, and registrations that hide each other.
#include "entities/entity_table.h"

#include <gtest/gtest.h>

#include "entities/entity_world.h"
#include "entities/static_objects.h"

namespace kvz {
namespace {

class EntityTableTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
  EntityTable& table_ = GetEntityTable();
};

TEST_F(EntityTableTest, IdsCarryTheOwnerInTheTopBitsAndCountItsSerial) {
  GetGameState().Player(3)->nextEntitySerial = 0;
  EntityID id = 0;
  for (int i = 0; i < 5; ++i) id = table_.AllocateEntityID(3);
  EXPECT_EQ(id, 0x30000004u);
  EXPECT_EQ(GetGameState().Player(3)->nextEntitySerial, 5);
  EXPECT_EQ(table_.AllocateEntityID(13), kNoEntity);
  EXPECT_EQ(table_.AllocateEntityID(-1), kNoEntity);
}

TEST_F(EntityTableTest, FindEntityTable) {
  Technology a;
  Technology b;
  Technology dying;
  table_.RegisterEntity(0x30000001u, &a);
  table_.RegisterEntity(0x30000101u, &b);  // the same bucket of the original table
  table_.RegisterEntity(0x30000002u, &dying);
  table_.RegisterEntity(0xD0000000u, &a);  // owner 13: never stored
  dying.state->destructionTime = 2.0f;

  struct Case {
    EntityID id;
    Entity* expected;
  };
  const Case cases[] = {
      {kNoEntity, nullptr}, {0xD0000001u, nullptr}, {0xD0000000u, nullptr}, {0x30000001u, &a},
      {0x30000101u, &b},    {0x30000002u, nullptr}, {0x30000003u, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(table_.FindEntity(c.id), c.expected) << std::hex << c.id;
  // The node of an entity being destroyed stays until it is unregistered.
  EXPECT_EQ(table_.FindRegisteredEntity(0x30000002u), &dying);
  EXPECT_EQ(table_.RegisteredCount(), 3u);
  table_.UnregisterEntity(0x30000002u);
  EXPECT_EQ(table_.FindRegisteredEntity(0x30000002u), nullptr);
  table_.ClearEntityTable();
  EXPECT_EQ(table_.RegisteredCount(), 0u);
  EXPECT_EQ(table_.FindEntity(0x30000001u), nullptr);
}

TEST_F(EntityTableTest, SecondRegistrationHidesTheFirstUntilUnregistered) {
  Technology first;
  Technology second;
  table_.RegisterEntity(0x10000001u, &first);
  table_.RegisterEntity(0x10000001u, &second);
  EXPECT_EQ(table_.FindEntity(0x10000001u), &second);
  table_.UnregisterEntity(0x10000001u);
  EXPECT_EQ(table_.FindEntity(0x10000001u), &first);
}

}  // namespace
}  // namespace kvz
