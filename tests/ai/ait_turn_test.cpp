// The tactical AI's turn level: the census and headquarters flags, the turn end's tidying, the
// scripted convoy of the first turn, the deployment of mobile headquarters and the unloading of
// transports.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "game/game_state.h"
#include "support/server_double.h"
#include "units/classes/unit_klaywor.h"
#include "units/unit_base.h"
#include "ait_turn_world.h"

namespace kvz::test {
namespace {

// Runs single steps of one computer player's AI on a small loaded world and checks what they leave
// in its groups, flags, counters and log. The tests put entities on the map, set by hand the state
// a step should change, call that step and read the fields back. The AI under test also sits in
// its player's record, which is how the static square lookup reaches the same object. Position
// matters throughout: clusters 13 and 14 are home isle 1, 19 is isle 3, 40 is isle 10, and 43 is
// sea that belongs to no isle.
class AitTurnTest : public AitTurnWorld {};

// Sets what the unit carries and hands it back typed. The result is null when the template's class
// is not a UnitKlaywor, so callers assert on it before relying on the unit.
UnitKlaywor* Klaywor(Entity* e, int32_t carried) {
  auto* k = dynamic_cast<UnitKlaywor*>(e);
  if (k != nullptr) k->entity_inside = carried;
  return k;
}

TEST_F(AitTurnTest, TheCensusCountsByIsleAndAKlayworWithAHeadquartersAtHomeIsMobile) {
  ASSERT_NE(Klaywor(Put("klaywor", kAi, kHomeA), 68), nullptr);  // at home: mobile
  ASSERT_NE(Klaywor(Put("klaywor", kAi, kIsle3), 68), nullptr);  // abroad: that isle's flag
  Put("hq", kAi, kIsle10);                                        // a headquarters on isle 10
  Put("tank", kAi, kHomeB);
  Put("tank", kAi, kIsle10);
  Put("tank", kAi, kIsle3)->state->aiOrder = 1;  // scripted: not counted away from home
  Put("creator", kAi, kHomeA);                   // never counted
  Put("tank", kEnemy, kHomeB);
  Put("tank", kEnemy, kIsle10);
  Put("tank", kEnemy, kIsle3);  // elsewhere: not counted
  Put("creator", kEnemy, kIsle10);

  // Both flags start with the opposite of the expected result, so the test passes only if the
  // census rebuilds them instead of adding to what was there.
  ai_->mobileHqFlag = 0;
  ai_->isleHqFlags[kAi] = 1;
  ai_->CountUnits();

  EXPECT_EQ(ai_->mobileHqFlag, 1);
  // Entry 1 is 0 although it was set above: the loaded Klaywor at home raises the mobile flag, not
  // the flag of its isle. Entry 3 comes from the Klaywor abroad, entry 10 from the building.
  const uint8_t expectedFlags[kIsleCount] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < kIsleCount; ++i) EXPECT_EQ(ai_->isleHqFlags[i], expectedFlags[i]) << "isle " << i;
  // Home: the Klaywor and the tank; away: the other Klaywor and the tank on isle 10.
  EXPECT_EQ(ai_->unitCounters[AIT::kCountOwnHome], 2);
  EXPECT_EQ(ai_->unitCounters[AIT::kCountOwnAway], 2);
  EXPECT_EQ(ai_->unitCounters[AIT::kCountOwnIsle10], 1);
  EXPECT_EQ(ai_->unitCounters[AIT::kCountEnemyHome], 1);
  EXPECT_EQ(ai_->unitCounters[AIT::kCountEnemyIsle10], 1);
  // The log line carries the same five totals: 2, 2, 1, 1 and 1.
  EXPECT_NE(Tai().find("\n all_my_units = 2 ( 2 / 1 ) enemy_units = 1 1 "), std::string::npos);
}

TEST_F(AitTurnTest, TheTurnEndDropsLostBuildingsResetsGroupsAndAgesSquares) {
  Entity* kept = Put("powerplant", kAi, kHomeA);
  Entity* lost = Put("powerplant", kAi, kHomeB);
  ai_->ownBuildings[kAi].register_building(kept, &ai_->squares[kAi][0][0]);
  ai_->ownBuildings[kAi].register_building(lost, &ai_->squares[kAi][0][1]);
  // This record has no square, so the tidying must also cope with a null one. It lies right behind
  // the other lost building: a loop that removed entry 1 and then stepped on to entry 2 would miss
  // it, and the count would end at 2 instead of 1.
  ai_->ownBuildings[kAi].register_building(Put("powerplant", kAi, kHomeB, 5), nullptr);
  lost->Destroy(1.0f);  // destroyed during the turn
  GetEntityTable().FindEntity(ai_->ownBuildings[kAi].Get(2)->entityId)->Destroy(1.0f);

  TAIGroup* group = Group(kAi, {Put("tank", kAi, kHomeA)}, kGroupFree);
  TAIGroup* other = EnemyGroup(kAi, {Put("tank", kEnemy, kHomeA, 6)}, kEnemyReleased);
  group->attackerGroup = other;
  group->flags |= TAIGroup::kAttacked | TAIGroup::kToRepairer;
  // The turn end brings pathIndex to this value, which is why 3 is expected there below.
  group->turnPathIndex = 3;
  // The age wraps at the top of its range: 255 becomes 0, while 4 simply becomes 5.
  ai_->squares[kAi][0][0].age = 255;
  ai_->squares[kAi][0][1].age = 4;
  ai_->squares[kAi][1][0].age = 9;  // no cluster: not aged
  ai_->workState = 0;

  ai_->CloseTurn();

  ASSERT_EQ(ai_->ownBuildings[kAi].count(), 1);
  EXPECT_EQ(ai_->ownBuildings[kAi].Get(0)->entityId, kept->Id());
  EXPECT_EQ(group->attackerGroup, nullptr);
  EXPECT_EQ(group->flags & (TAIGroup::kAttacked | TAIGroup::kToRepairer), 0u);
  EXPECT_EQ(group->pathIndex, 3);
  EXPECT_EQ(ai_->squares[kAi][0][0].age, 0);
  EXPECT_EQ(ai_->squares[kAi][0][1].age, 5);
  EXPECT_EQ(ai_->squares[kAi][1][0].age, 9);
  EXPECT_EQ(ai_->workState, 1);
  // Tai() closes the log channels before reading, so the text is fetched once, after the turn end
  // has written both markers.
  const std::string tai = Tai();
  const std::string stars = "\n ************************** ";
  EXPECT_NE(tai.find(stars + "\n    Close turn start" + stars), std::string::npos) << tai;
  EXPECT_NE(tai.find(stars + "\n    Close turn end" + stars), std::string::npos) << tai;
}

TEST_F(AitTurnTest, TheMoveUnitsMarkerWithoutNamedShipsFormsNoConvoyButClearsTheFirstTurn) {
  GameStateStruct& game = GetGameState();
  game.aiEventSwitch = 1;
  game.aiEventValues[0] = World(kSea, 5);
  game.aiEventValues[2] = World(kRow, 5);
  Put("orca", kAi, kSea, 1)->state->SetEventName("other");
  ASSERT_EQ(ai_->firstTurn, 1);

  ai_->NewGroupCommand();

  EXPECT_EQ(ai_->firstTurn, 0);
  EXPECT_EQ(ai_->workState, 1);
  // Every isle is searched, so a convoy filed under an unexpected isle would be found too.
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (uint16_t i = 0; i < ai_->ownGroups[isle].Count(); ++i) {
      EXPECT_NE(ai_->ownGroups[isle].Get(i)->status, kGroupConvoy) << "isle " << isle;
    }
  }
}

TEST_F(AitTurnTest, ShipsNamedMwuBecomeAConvoy) {
  GameStateStruct& game = GetGameState();
  game.aiEventSwitch = 1;
  // Elements 0 and 2 take a world x and z. For cluster 43, tile 5, x is (43 * 64 + 5 * 8 + 4) * 8
  // - 65536 = -43168; row 20 gives z = -54944.
  game.aiEventValues[0] = World(kSea, 5);
  game.aiEventValues[2] = World(kRow, 5);
  Entity* first = Put("orca", kAi, kHomeA, 2);
  Entity* second = Put("orca", kAi, kHomeB, 6);
  Entity* tank = Put("tank", kAi, kHomeB, 7);
  // The two spellings show that the name is matched without regard to case.
  first->state->SetEventName("MWU");
  second->state->SetEventName("mwu");
  tank->state->SetEventName("mwu");  // not a ship
  // The first ship sat in a group of this AI: it leaves it.
  TAIGroup* old = Group(kAi, {first}, kGroupFree);

  ai_->FormScriptedConvoy();

  EXPECT_EQ(old->GetUnitCount(), 0);
  // The emptied old group keeps its place at index 0, so the convoy is the second entry.
  ASSERT_EQ(ai_->ownGroups[kAi].Count(), 2);
  TAIGroup* convoy = ai_->ownGroups[kAi].Get(1);
  EXPECT_EQ(convoy->status, kGroupConvoy);
  EXPECT_EQ(convoy->GetUnitCount(), 2);
  EXPECT_EQ(convoy->kind(), kKindWater);
  EXPECT_EQ(convoy->targetEntity, 0u);
  EXPECT_EQ(first->state->tacticalAiGroups[kAi], convoy);
  EXPECT_EQ(second->state->tacticalAiGroups[kAi], convoy);
  EXPECT_EQ(tank->state->tacticalAiGroups[kAi], nullptr);
  // The members start from the new route's first point.
  for (Entity* ship : {first, second}) EXPECT_EQ(dynamic_cast<UnitBase*>(ship)->path_point_index, 0);
}

TEST_F(AitTurnTest, AKlayworDeploysItsHeadquartersOnDryLandAndLeavesItsGroup) {
  UnitKlaywor* hq = Klaywor(Put("klaywor", kAi, kIsle3, 2), 68);
  UnitKlaywor* aboard = Klaywor(Put("klaywor", kAi, kIsle3, 4), 68);
  Entity* tank = Put("tank", kAi, kIsle3, 5);
  Entity* carrier = Put("alligator", kAi, kIsle3, 6);
  ASSERT_NE(hq, nullptr);
  ASSERT_NE(aboard, nullptr);
  TAIGroup* group = Group(3, {hq, aboard, tank}, kGroupFree);
  ASSERT_EQ(carrier->state->AddCargo(aboard->Id()), 1);  // inside a transport: stays

  ai_->DeployMobileHQs(3);

  EXPECT_TRUE(hq->deploying);
  EXPECT_FALSE(aboard->deploying);
  // Of three members only the deploying one leaves; the carried Klaywor and the tank remain.
  EXPECT_EQ(group->GetUnitCount(), 2);
  EXPECT_EQ(hq->state->tacticalAiGroups[kAi], nullptr);
  // Membership is held twice, as a group pointer per player and as one bit per player in this
  // mask, and leaving has to clear both.
  EXPECT_EQ(hq->state->groupMask & (1u << kAi), 0u);
  EXPECT_NE(Tai().find("\n Good place for Military HQ"), std::string::npos);
}

// A local class cannot use the automatic variables of the test around it, so the server double
// records here. The list outlives a test, hence the clear at the start.
std::vector<EntityID>& SentOut() {
  static std::vector<EntityID> sent;
  return sent;
}

TEST_F(AitTurnTest, UnknownUnitsLeaveTransportsButThoseOfTheAlligatorCruxAndSpider) {
  SentOut().clear();
  struct SendOutServer : ServerDouble {
    bool SendEntityOut(Entity* transport, EntityID cargo) override {
      SentOut().push_back(cargo);
      // The server lets it out beside the transport.
      transport->state->RemoveCargo(cargo);
      // The unit's own link to its transport is cleared as well, so both sides agree that it is
      // outside.
      GetEntityTable().FindEntity(cargo)->state->transpId = kNoEntity;
      return true;
    }
  } server;
  std::vector<Entity*> stay;
  for (const char* carrier : {"alligator", "crux", "spider"}) {
    Entity* transport = Put(carrier, kAi, kHomeA, 2);
    Entity* cargo = Put("tank", kAi, kHomeA, 2);
    ASSERT_EQ(transport->state->AddCargo(cargo->Id()), 1) << carrier;
    stay.push_back(cargo);
  }
  Entity* xodom = Put("xodom", kAi, kHomeA, 4);
  Entity* leaves = Put("tank", kAi, kHomeA, 4);
  ASSERT_EQ(xodom->state->AddCargo(leaves->Id()), 1);

  ai_->UnloadUnits(kAi);

  // Comparing the whole list also proves that the tank was sent out once and that nothing left the
  // other three carriers.
  EXPECT_EQ(SentOut(), std::vector<EntityID>{leaves->Id()});
  for (Entity* cargo : stay) {
    EXPECT_NE(cargo->state->transpId, kNoEntity);
    EXPECT_EQ(cargo->state->tacticalAiGroups[kAi], nullptr);
  }
  // Out of the transport, the AI takes it into a group of its isle.
  EXPECT_NE(leaves->state->tacticalAiGroups[kAi], nullptr);
}

TEST_F(AitTurnTest, TheSquareOfAnEntityIsInItsOwnersAi) {
  Entity* home = Put("tank", kAi, kHomeB);
  Entity* sea = Put("orca", kAi, kSea);
  Entity* enemy = Put("tank", kEnemy, kHomeB);  // player 0 has no AI here
  // Home isle squares are filled from cluster 13 onwards, so cluster 14 is column 1 of row 0.
  EXPECT_EQ(AIT::SquareOfEntity(home), &ai_->squares[kAi][0][1]);
  EXPECT_EQ(AIT::SquareOfEntity(sea), nullptr);
  EXPECT_EQ(AIT::SquareOfEntity(enemy), nullptr);
  EXPECT_EQ(AIT::SquareOfEntity(nullptr), nullptr);
}

}  // namespace
}  // namespace kvz::test
