// The AI's small containers (state stack, building lists, squares) and the program-wide
// attack-order table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_containers.h"
#include "support/ai_core_world.h"
#include "support/log_capture.h"

namespace kvz {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TAIIntStackTest, PopsInReverseOrderAndRefusesToOverflowOrUnderflow) {
  test::LogCapture log;
  TAIIntStack stack;
  ASSERT_TRUE(stack.push(3));
  ASSERT_TRUE(stack.push(7));
  int32_t value = 0;
  ASSERT_TRUE(stack.pop(value));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(stack.pop(value));
  EXPECT_EQ(value, 3);
  // An empty stack is not popped: the caller learns it and the stack stays empty.
  EXPECT_FALSE(stack.pop(value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(stack.length(), 0);

  for (int i = 1; i <= TAIIntStack::kSlots; ++i) ASSERT_TRUE(stack.push(i)) << i;
  EXPECT_EQ(stack.length(), 50);
  // The 51st push is refused and leaves the stack cleared.
  EXPECT_FALSE(stack.push(51));
  EXPECT_EQ(stack.length(), 0);
  for (int i = 0; i < TAIIntStack::kSlots; ++i) EXPECT_EQ(stack.at(i), 0) << i;
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("stack full"), std::string::npos);
  EXPECT_NE(tai.find("stack empty"), std::string::npos);
}

class TAIBuildingListTest : public ::testing::Test {
 protected:
  test::AiCoreWorld world_;
};

TEST_F(TAIBuildingListTest, GrowsByFiveAtTheFifthRecordAndKeepsTheFirstRecordOfAnEntity) {
  TAIBuildingList list;
  TAISquare square;
  EXPECT_EQ(list.capacity(), 5);
  std::vector<Entity*> units;
  for (int i = 0; i < 5; ++i) units.push_back(world_.Unit("tank", 1));
  for (int i = 0; i < 4; ++i) list.register_building(units[i], &square);
  EXPECT_EQ(list.capacity(), 5);
  list.register_building(units[4], &square);
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.capacity(), 10);

  TAIBuilding* first = list.Get(2);
  TAISquare other;
  EXPECT_EQ(list.register_building(units[2], &other), first);
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.Get(2)->square, &square);
  EXPECT_EQ(list.Get(5), nullptr);

  // Removal closes the gap; an index past the count changes nothing.
  list.remove_at(7);
  EXPECT_EQ(list.count(), 5);
  list.remove(first);
  delete first;  // a record removed from its list is the remover's to delete
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.Get(2)->entityId, units[3]->Id());
  list.DeleteAll();
  EXPECT_EQ(list.count(), 0);
}

TEST(TAISquareTest, StartsWithoutClusterAndWithClearedMarks) {
  TAISquare square;
  EXPECT_EQ(square.cluster, nullptr);
  EXPECT_EQ(square.flags, 0u);
  square.flags = 0xFFFFFFFFu;
  EXPECT_EQ(square.terrainClass(), 3u);
}

// ------------------------------------------------------------------ the attack-order table

class AttackOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAttackOrderTable(); }
  void TearDown() override { ResetAttackOrderTable(); }

  struct Spec {
    const char* name;
    int32_t typeCode;
    int32_t attack[6];
    int32_t apTurn, apAttack, accTotal, accAttack;
  };
  static UnitTemplate* Make(const Spec& s) {
    UnitTemplate* t = test::EntityWorld::Template(s.name, "UnitNashorn", kCategoryUnit);
    t->typeCode = s.typeCode;
    for (int k = 0; k < 6; ++k) t->attack[k] = s.attack[k];
    t->apTurn = s.apTurn;
    t->apAttack = s.apAttack;
    t->accTotal = s.accTotal;
    t->accAttack = s.accAttack;
    return t;
  }
  static std::string Cell(const char* name, int value) {
    char cell[64];
    std::snprintf(cell, sizeof cell, " %-15s %4d ", name, value);
    return cell;
  }

  test::AiCoreWorld world_;
};

TEST_F(AttackOrderTest, RanksTemplatesPerKindByScaledAttackAndLogsTheTableOnce) {
  test::LogCapture log;
  // Light attack 10 x (100 / 30 = 3) x max(1, min(60 / 10, 15) / 4 = 1) = 30.
  UnitTemplate* a = Make({"ranger", 5, {10, 0, 0, 0, 0, 0}, 100, 30, 60, 10});
  // 10 x 1 x (min(80 / 5, 15) / 4 = 3) = 30: equal to the ranger, and the higher type code.
  UnitTemplate* b = Make({"lancer", 6, {10, 0, 0, 0, 0, 0}, 10, 10, 80, 5});
  // Type code 13 ranks by its bare attack (20) and is logged scaled (20 x 10 = 200).
  UnitTemplate* x = Make({"exterminator", 13, {20, 0, 0, 0, 0, 0}, 100, 10, 10, 10});
  // No attack-point divisor: factor 1 and a line naming it; accuracy 0 the same.
  UnitTemplate* e = Make({"odd", 8, {7, 0, 0, 0, 0, 0}, 50, 0, 50, 0});
  // Never in the light column (attack 0); alone in the heavy one.
  UnitTemplate* h = Make({"mortar", 7, {0, 5, 0, 0, 0, 0}, 10, 10, 10, 10});
  UnitTemplate* spider = Make({"spider", 36, {0, 0, 0, 0, 0, 0}, 10, 10, 10, 10});
  UnitTemplate* alligator = Make({"alligator", 1, {0, 0, 0, 0, 0, 0}, 10, 10, 10, 10});
  // Outside the 47 type codes: never looked at.
  Make({"outsider", 47, {99, 99, 99, 99, 99, 99}, 10, 10, 10, 10});

  // Two missions in one run build and log the table once.
  AIT& ai = world_.Ai(1);
  ai.SetPlayerIndex(1);
  ai.Init();
  ai.Init();
  ASSERT_TRUE(AttackOrderTableBuilt());
  const AttackOrderTable& table = GetAttackOrderTable();
  const UnitTemplate* light[] = {b, a, x, e, nullptr};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(table.cells[row][0], light[row]) << row;
  EXPECT_EQ(table.cells[0][1], h);
  EXPECT_EQ(table.cells[1][1], nullptr);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(table.cells[0][k], nullptr) << k;
  EXPECT_EQ(table.spider, spider);
  EXPECT_EQ(table.alligator, alligator);
  EXPECT_EQ(table.spare, 0);

  const std::string tai = log.Read("tai.log");
  EXPECT_EQ(Occurrences(tai, "\n Units Attacks Order : \n"), 1u);
  EXPECT_NE(tai.find("odd has APAttack 0, factor 1"), std::string::npos);
  EXPECT_NE(tai.find("odd has AccAttack 0, factor 1"), std::string::npos);
  const std::string null5 = Cell("null", 0) + Cell("null", 0) + Cell("null", 0) + Cell("null", 0);
  EXPECT_NE(tai.find("\n" + Cell("lancer", 30) + Cell("mortar", 5) + null5), std::string::npos);
  EXPECT_NE(tai.find("\n" + Cell("ranger", 30) + Cell("null", 0) + null5), std::string::npos);
  EXPECT_NE(tai.find("\n" + Cell("exterminator", 200) + Cell("null", 0) + null5), std::string::npos);
  EXPECT_NE(tai.find("\n" + Cell("odd", 7) + Cell("null", 0) + null5), std::string::npos);
  // 47 rows of six cells.
  const size_t start = tai.find("\n Units Attacks Order : ");
  EXPECT_EQ(Occurrences(tai.substr(start), "\n" + Cell("null", 0) + Cell("null", 0) + null5), 47u - 4u);
}

TEST_F(AttackOrderTest, TheResetLetsTheNextMissionStartBuildItAgain) {
  Make({"ranger", 5, {10, 0, 0, 0, 0, 0}, 10, 10, 10, 10});
  AIT& ai = world_.Ai(1);
  ai.Init();
  ASSERT_TRUE(AttackOrderTableBuilt());
  ResetAttackOrderTable();
  EXPECT_FALSE(AttackOrderTableBuilt());
  EXPECT_EQ(GetAttackOrderTable().cells[0][0], nullptr);
  ai.Init();
  EXPECT_NE(GetAttackOrderTable().cells[0][0], nullptr);
}

}  // namespace
}  // namespace kvz
