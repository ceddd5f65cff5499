// The scrap collector: its scrap list (reach, owners, action points), the take's phases with the
// one transfer at the end of the reach, the owner's stocks and its own energy, buffered takes and
// the network command, two collectors on one heap, the continuous collection and the computer
// player's special command.
#include <gtest/gtest.h>

#include "ai/ai_services.h"
#include "entities/action_buffer.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/game_state.h"
#include "units/classes/unit_magpie.h"
#include "units/classes/unit_scrap.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

class ScrapCollectorTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    FlatLand(50);
    UnitKind("magpie", "UnitMagpie", kHeavyGroundUnit);
    UnitKind("heap", "UnitScrap", kHeavyGroundUnit, 3);
  }
  UnitMagpie* Magpie(int x, int z, int player = 0) { return dynamic_cast<UnitMagpie*>(Spawn("magpie", player, x, z)); }
  Entity* Heap(int x, int z, ScrapResources amounts = {5, 25, 100, 15}, int player = kNeutralPlayer) {
    Entity* heap = Spawn("heap", player, x, z);
    heap->scrap = amounts;
    return heap;
  }
  // Runs the Magpie's frames from `from` to `to` in steps of 0.05 s.
  void Run(UnitMagpie* magpie, float from, float to) {
    for (float t = from; t <= to + 1e-4f; t += 0.05f) {
      SetGameTime(t);
      magpie->Update(t);
    }
  }
  float Stock(int player, ResourceKind kind) { return GetGameState().Player(player)->stocks[kind]; }
};

// Units stand on the 6-unit grid, and on flat land the footprint distance is taken from 1.5 above
// the heap: a heap 78 units away lies within 80, one 84 units away past it; every owner's heap is
// listed, and nothing else.
TEST_F(ScrapCollectorTest, TheListHoldsHeapsWithinReachOfEveryOwner) {
  UnitMagpie* magpie = Magpie(0, 0);
  struct Case {
    int dx, dz, owner;
    bool listed;
  };
  const Case cases[] = {{78, 0, kNeutralPlayer, true}, {0, 78, 0, true},  {-78, 0, 2, true},
                        {84, 0, kNeutralPlayer, false}, {0, -84, 0, false}, {60, 60, 1, false}};
  std::vector<Entity*> heaps;
  for (const Case& c : cases) heaps.push_back(Heap(c.dx, c.dz, {0, 0, 10, 0}, c.owner));
  Spawn("magpie", 0, 10, 10);  // another unit in reach is no heap
  EXPECT_EQ(magpie->FindScrapTargets(), 3);
  for (size_t i = 0; i < heaps.size(); ++i) EXPECT_EQ(magpie->CanTakeScrap(heaps[i]), cases[i].listed) << i;
  EXPECT_FALSE(magpie->CanTakeScrap(magpie));
}

// 19 action points list nothing; 20 pay all 20 for one take, after which nothing is listed.
TEST_F(ScrapCollectorTest, ATakeCostsTwentyActionPoints) {
  UnitMagpie* magpie = Magpie(0, 0);
  Entity* heap = Heap(30, 0);
  magpie->state->actionPoints = 19;
  EXPECT_EQ(magpie->FindScrapTargets(), 0);
  EXPECT_FALSE(magpie->CanTakeScrap(heap));
  magpie->state->actionPoints = 20;
  ASSERT_EQ(magpie->FindScrapTargets(), 1);
  magpie->StartTakeScrap(heap->Id());
  EXPECT_EQ(magpie->state->actionPoints, 0);
  EXPECT_NE(magpie->state->flags & kStateBusy, 0u);
  EXPECT_EQ(magpie->FindScrapTargets(), 0);
}

// A heap straight behind: the tower turns half way round in T, the take follows the turn at once
// (no reach), the heap's amounts go to the owner's stocks and a tenth of its energy to the
// Magpie, the heap is destroyed, and the work lasts 2.5 s before the tower turns back.
TEST_F(ScrapCollectorTest, TheTakeEmptiesTheHeapOnceIntoTheOwnersStocks) {
  UnitMagpie* magpie = Magpie(0, 0);  // facing 0: along +x
  Entity* heap = Heap(-40, 0, {5, 25, 100, 15});
  magpie->state->energy = 50;
  const float steel = Stock(0, kResourceSteel);
  const float high = Stock(0, kResourceHighSteel);
  const float energy = Stock(0, kResourceEnergy);
  const float water = Stock(0, kResourceWater);
  SetGameTime(10.0f);
  magpie->StartTakeScrap(heap->Id());
  // Unit speed 0: T = 1 s; the heap is behind, so the turn takes 1 s.
  EXPECT_NEAR(magpie->take.durations[0], 1.0f, 1e-3f);
  EXPECT_EQ(magpie->take.durations[1], 0.0f);
  Run(magpie, 10.0f, 10.95f);
  EXPECT_EQ(Stock(0, kResourceSteel), steel);
  EXPECT_FALSE(heap->IsBeingDestroyed());
  Run(magpie, 11.05f, 11.1f);
  EXPECT_EQ(Stock(0, kResourceSteel), steel + 100.0f);
  EXPECT_EQ(Stock(0, kResourceHighSteel), high + 15.0f);
  EXPECT_EQ(Stock(0, kResourceEnergy), energy + 25.0f);
  EXPECT_EQ(Stock(0, kResourceWater), water + 5.0f);
  EXPECT_EQ(magpie->state->energy, 52);
  EXPECT_TRUE(heap->IsBeingDestroyed());
  // Work 2.5 s from 11 s, then 1 s of return: busy until 14.5 s, and nothing is taken twice.
  Run(magpie, 11.15f, 14.4f);
  EXPECT_NE(magpie->state->flags & kStateBusy, 0u);
  EXPECT_EQ(Stock(0, kResourceSteel), steel + 100.0f);
  Run(magpie, 14.45f, 14.6f);
  EXPECT_EQ(magpie->state->flags & kStateBusy, 0u);
  EXPECT_EQ(magpie->target, kNoEntity);
  EXPECT_EQ(Stock(0, kResourceEnergy), energy + 25.0f);
}

// The Magpie's own share stops at its maximum energy.
TEST_F(ScrapCollectorTest, ItsOwnEnergyStopsAtItsMaximum) {
  UnitMagpie* magpie = Magpie(0, 0);
  Entity* heap = Heap(30, 0, {0, 250, 0, 0});
  magpie->state->energy = 95;
  magpie->TakeScrap(0.0f, heap->Id());
  EXPECT_EQ(magpie->state->energy, magpie->state->maxEnergy);
}

// Two Magpies on one heap: the second take finds it emptied and gives nothing.
TEST_F(ScrapCollectorTest, TheSecondCollectorOnAHeapGetsNothing) {
  UnitMagpie* first = Magpie(0, 0);
  UnitMagpie* second = Magpie(60, 0);
  Entity* heap = Heap(30, 0, {0, 30, 40, 0});
  first->StartTakeScrap(heap->Id());
  second->StartTakeScrap(heap->Id());
  const float steel = Stock(0, kResourceSteel);
  first->TakeScrap(0.0f, heap->Id());
  second->TakeScrap(0.0f, heap->Id());
  EXPECT_EQ(Stock(0, kResourceSteel), steel + 40.0f);
  EXPECT_EQ(first->state->energy, 100);
  EXPECT_EQ(second->state->energy, 100);
  second->state->energy = 10;
  second->TakeScrap(0.0f, heap->Id());
  EXPECT_EQ(second->state->energy, 10);
}

// A take clicked while the Magpie is busy waits as command 6 and starts once it is idle; a
// buffered take whose heap is gone is dropped.
TEST_F(ScrapCollectorTest, ATakeWhileBusyIsBuffered) {
  UnitMagpie* magpie = Magpie(0, 0);
  Entity* heap = Heap(30, 0);
  Entity* gone = Heap(0, 30);
  ASSERT_EQ(magpie->FindScrapTargets(), 2);
  magpie->state->flags |= kStateBusy;
  EXPECT_EQ(magpie->ExecuteCommandOnTarget(heap), kTargetTakeScrap);
  ASSERT_EQ(magpie->orders.count, 1);
  EXPECT_EQ(magpie->GetActionCommand(0)->command, UnitMagpie::kTakeScrapOrder);
  EXPECT_EQ(magpie->GetActionCommand(0)->object, heap->Id());
  EXPECT_EQ(magpie->target, kNoEntity);
  magpie->ProcessOrders(0.0f);
  EXPECT_EQ(magpie->orders.count, 1);
  magpie->state->flags &= ~static_cast<uint32_t>(kStateBusy);
  magpie->AddActionCommand(UnitMagpie::kTakeScrapOrder, 0, 0, gone->Id(), 0);
  magpie->ProcessOrders(0.0f);
  EXPECT_EQ(magpie->target, heap->Id());
  EXPECT_EQ(magpie->orders.count, 1);
  // The second order's heap vanishes before the Magpie is free again.
  gone->TakeDamage(123456789, nullptr);
  magpie->state->flags &= ~static_cast<uint32_t>(kStateBusy);
  magpie->target = kNoEntity;
  magpie->ProcessOrders(0.0f);
  EXPECT_EQ(magpie->orders.count, 0);
  EXPECT_EQ(magpie->target, kNoEntity);
}

// Network command 10 starts the take on this computer's copy.
TEST_F(ScrapCollectorTest, TheNetworkCommandStartsTheTake) {
  UnitMagpie* magpie = Magpie(0, 0);
  Entity* heap = Heap(30, 0);
  magpie->ApplyNetCommand(10, static_cast<int32_t>(heap->Id()));
  EXPECT_EQ(magpie->target, heap->Id());
  EXPECT_EQ(magpie->state->actionPoints, 80);
}

// A click on itself collects every listed heap in turn; the collection ends with the list.
TEST_F(ScrapCollectorTest, ContinuousCollectionTakesEveryHeap) {
  UnitMagpie* magpie = Magpie(0, 0);
  Entity* a = Heap(30, 0, {0, 0, 10, 0});
  Entity* b = Heap(0, 40, {0, 0, 20, 0});
  const float steel = Stock(0, kResourceSteel);
  magpie->FindScrapTargets();
  magpie->commandMode = kCommandModeTakeScrap;
  EXPECT_EQ(magpie->ExecuteCommandOnTarget(magpie), kTargetTakeScrap);
  EXPECT_TRUE(magpie->autoCollect);
  Run(magpie, 0.0f, 20.0f);
  EXPECT_EQ(Stock(0, kResourceSteel), steel + 30.0f);
  EXPECT_TRUE(a->IsBeingDestroyed());
  EXPECT_TRUE(b->IsBeingDestroyed());
  EXPECT_FALSE(magpie->autoCollect);
  EXPECT_EQ(magpie->state->actionPoints, 60);
}

// The computer player's special command takes the first listed heap and reports a work action;
// with no heap it reports nothing started.
TEST_F(ScrapCollectorTest, TheComputerPlayerStartsATake) {
  UnitMagpie* magpie = Magpie(0, 0, 2);
  EXPECT_EQ(magpie->RTCommandSpecial(), 0);
  EXPECT_EQ(PlayerCommands().GetCommand(2), kCommandNothing);
  Entity* heap = Heap(30, 0);
  EXPECT_EQ(magpie->RTCommandSpecial(), 1);
  EXPECT_EQ(PlayerCommands().GetCommand(2), kCommandWorkAction);
  EXPECT_EQ(magpie->target, heap->Id());
}

}  // namespace
}  // namespace kvz::test
