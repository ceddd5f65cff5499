// Tests of the id list: growth, reads that resolve ids through the game server (a dead entity
// reads as none), removal, emptied slots and the sorts.
#include "entities/tai_unit_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

class TAIUnitListTest : public ::testing::Test {
 protected:
  // A registered entity of player 1 with the next serial.
  Entity* Make() {
    auto* entity = new Technology();
    entity->state->entityId = GetGameServer().AllocateEntityID(1);
    GetGameServer().RegisterEntity(entity->Id(), entity);
    AddEntityToPlayer(entity, 1);
    return entity;
  }

  test::EntityWorld world_;
};

TEST_F(TAIUnitListTest, GrowsByTenWhenAnAppendFillsTheArrays) {
  TAIUnitList list(true);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 1);
  Entity* e = Make();
  list.add(e);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.capacity(), 11);
  for (int i = 1; i < 11; ++i) list.add(e);
  EXPECT_EQ(list.count(), 11);
  EXPECT_EQ(list.capacity(), 21);
  // New entries of a list with values read 0 until written.
  EXPECT_EQ(list.get_value(5), 0);
  EXPECT_TRUE(list.keepsValues());
}

// Counts are 16-bit: a list stops at 65,525 entries, where one more growth step of 10 slots
// still fits. Every kind of append is refused there with a line on the tactical-AI log, and
// the entries stay intact. (The list starts large, so that filling it takes few growth steps.)
TEST_F(TAIUnitListTest, AListStopsAt65525EntriesAndSaysSo) {
  test::LogCapture log;
  TAIUnitList list(TAIUnitList::WithCapacity{65501});
  Entity* first = Make();
  Entity* other = Make();
  for (int i = 0; i < 65524; ++i) list.add(first);
  list.add(other);
  ASSERT_EQ(list.count(), 65525);
  EXPECT_EQ(list.capacity(), 65531);
  list.add(first);
  list.add_with_value(first, 1);
  list.add_unique(Make());
  TAIUnitList more(false);
  more.add(Make());
  list.add_list(more);
  EXPECT_EQ(list.count(), 65525);
  EXPECT_EQ(list.capacity(), 65531);
  EXPECT_EQ(list.get(65524), other);
  EXPECT_EQ(list.get(65523), first);
  EXPECT_EQ(list.get(65525), nullptr);
  // Room again after a removal.
  list.remove_at(0);
  list.add(other);
  EXPECT_EQ(list.count(), 65525);
  EXPECT_EQ(list.get(65524), other);
  EXPECT_EQ(list.index_of(other), 65523);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n TAIUnitList : add, list full (65525) "), std::string::npos) << tai.substr(0, 200);
}

TEST_F(TAIUnitListTest, ReadPastTheEndLogsForGetButNotForGetValue) {
  test::LogCapture log;
  TAIUnitList list(true);
  list.add_with_value(Make(), 7);
  EXPECT_EQ(list.get(1), nullptr);
  EXPECT_EQ(list.get_value(1), -1);
  EXPECT_EQ(list.get_value(0), 7);
  std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n TAIUnitList : get, bad index[1] "), std::string::npos);
  EXPECT_EQ(tai.find("bad index[0]"), std::string::npos);
}

TEST_F(TAIUnitListTest, AnEntityBeingDestroyedOrUnregisteredReadsAsNone) {
  TAIUnitList list(false);
  Entity* alive = Make();
  Entity* dying = Make();
  Entity* gone = Make();
  list.add(alive);
  list.add(dying);
  list.add(gone);
  dying->Destroy(5.0f);
  GetGameServer().UnregisterEntity(gone->Id());
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.get(0), alive);
  EXPECT_EQ(list.get(1), nullptr);
  EXPECT_EQ(list.get(2), nullptr);
}

TEST_F(TAIUnitListTest, UniqueAddsRemovalAndIndexKeepOrderAndValues) {
  TAIUnitList list(true);
  Entity* a = Make();
  Entity* b = Make();
  Entity* c = Make();
  list.add_with_value(a, 1);
  list.add_with_value(b, 2);
  list.add_unique(a);
  EXPECT_EQ(list.count(), 2);
  list.add(a);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.index_of(a), 0);
  EXPECT_EQ(list.index_of(c), 0xFFFF);
  EXPECT_EQ(list.index_of(nullptr), 0xFFFF);
  list.add(nullptr);
  list.add_unique(nullptr);
  EXPECT_EQ(list.count(), 3);

  list.remove(a);  // the first of the two entries of a
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.get(0), b);
  EXPECT_EQ(list.get_value(0), 2);
  EXPECT_EQ(list.get(1), a);
  list.remove_at(7);
  EXPECT_EQ(list.count(), 2);
  list.remove_at(1);
  EXPECT_EQ(list.count(), 1);
  EXPECT_FALSE(list.contains(a));
}

TEST_F(TAIUnitListTest, ClearEntryKeepsTheSlotAndItsValue) {
  TAIUnitList list(true);
  Entity* a = Make();
  Entity* b = Make();
  list.add_with_value(a, 10);
  list.add_with_value(b, 20);
  list.clear_entry(a);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.get(0), nullptr);
  EXPECT_EQ(list.get_value(0), 10);
  EXPECT_FALSE(list.contains(a));
  EXPECT_EQ(list.get(1), b);
  // The raw entries that whole-list passes walk: the emptied slot holds the empty id.
  EXPECT_EQ(list.ids()[0], TAIUnitList::kEmptySlot);
  EXPECT_EQ(list.ids()[1], b->Id());
  EXPECT_EQ(list.values()[0], 10);
  EXPECT_EQ(list.values()[1], 20);
}

TEST_F(TAIUnitListTest, SortsCompareUnsignedAndKeepEqualValuesInOrder) {
  TAIUnitList list(true);
  Entity* a = Make();
  Entity* b = Make();
  Entity* c = Make();
  Entity* d = Make();
  Entity* e = Make();
  list.add_with_value(a, 5);
  list.add_with_value(b, 9);
  list.add_with_value(c, 5);
  list.add_with_value(d, -1);
  list.add_with_value(e, 3);
  list.clear_entry(e);
  list.sort_by_value_desc();
  ASSERT_EQ(list.count(), 5);
  std::vector<Entity*> order;
  for (uint16_t i = 0; i < list.count(); ++i) order.push_back(list.get(i));
  // -1 is the largest as an unsigned number; the emptied slot goes last.
  EXPECT_EQ(order, (std::vector<Entity*>{d, b, a, c, nullptr}));
  EXPECT_EQ(list.get_value(0), -1);
  list.sort_by_value_asc();
  order.clear();
  for (uint16_t i = 0; i < list.count(); ++i) order.push_back(list.get(i));
  EXPECT_EQ(order, (std::vector<Entity*>{a, c, b, d, nullptr}));
}

TEST_F(TAIUnitListTest, AddListTakesEveryResolvingEntityOnce) {
  TAIUnitList source(false);
  TAIUnitList target(false);
  Entity* a = Make();
  Entity* b = Make();
  Entity* dead = Make();
  source.add(a);
  source.add(a);
  source.add(dead);
  source.add(b);
  dead->Destroy(-1.0f);
  target.add(b);
  target.add_list(source);
  ASSERT_EQ(target.count(), 2);
  EXPECT_EQ(target.get(0), b);
  EXPECT_EQ(target.get(1), a);
}

TEST_F(TAIUnitListTest, ClearKeepsTheValueKind) {
  TAIUnitList withValues(true);
  withValues.add(Make());
  withValues.add(Make());
  withValues.clear();
  EXPECT_EQ(withValues.count(), 0);
  EXPECT_EQ(withValues.get_id(0), kNoEntity);
  EXPECT_TRUE(withValues.keepsValues());
  // Refilled after a clear, the entries read as new ones.
  Entity* c = Make();
  withValues.add(c);
  EXPECT_EQ(withValues.count(), 1);
  EXPECT_EQ(withValues.get(0), c);
  EXPECT_EQ(withValues.get_value(0), 0);
  TAIUnitList plain(TAIUnitList::WithCapacity{128});
  EXPECT_EQ(plain.capacity(), 128);
  EXPECT_FALSE(plain.keepsValues());
  EXPECT_EQ(plain.values(), nullptr);
}

}  // namespace
}  // namespace kvz
