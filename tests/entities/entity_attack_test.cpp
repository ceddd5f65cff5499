// Tests of the root's attack values and target lists on open ground: shots available, attack
// strength when damaged, the hit weights, the targets a unit can fire at (none for a landed
// aircraft), its hit weight on a target, and the enemies that could fire at a candidate place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "entities/combat_math.h"
#include "entities/rules_world.h"
#include "entities/tai_unit_list.h"
#include "support/log_capture.h"
#include "units/air_unit.h"

namespace kvz {
namespace {

using test::RulesWorld;

// Every player 0 and 2 unit sees the others in these tests unless a test says otherwise.
constexpr uint32_t kSeenByAll = 0xFFFFFFFFu;

class EntityAttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tank_ = Fighter("tank", "UnitNashorn", 40);
    Fighter("heavy", "UnitOrion", 60);
    Fighter("ship", "UnitWrecker", 40);
    Fighter("artillery", "UnitVulkanum", 80)->flags |= kTemplateIndirectFire;
    UnitTemplate* plane = Fighter("plane", "UnitExterminator", 30);
    plane->unitType = kAirUnit;
    RulesWorld::Kind("creator", "UnitCreator", kCategoryUnit, 4, 4, 2);
    RulesWorld::Kind("scrap2_1", "UnitScrap", kCategoryUnit, 10, 10, 2)->unitType = kStaticUnit;
    UnitTemplate* carrier = RulesWorld::Kind("carrier", "UnitTrogos", kCategoryUnit, 12, 20, 6);
    carrier->cargoSpace = 200;
  }

  // A heavy ground unit 10 x 20 x 4 with an attack on heavy ground units, range 0..200, 30 action
  // points at 10 a shot, 100 energy at 20 a shot, armour 50 on every side and a base of 20.
  static UnitTemplate* Fighter(const char* name, const char* className, int attack) {
    UnitTemplate* t = RulesWorld::Kind(name, className, kCategoryUnit, 10, 20, 4, 100);
    t->unitType = kHeavyGroundUnit;
    t->attack[kHeavyGroundUnit] = attack;
    t->attack[kStaticUnit] = attack;
    t->rangeMax = 200;
    t->apTurn = 30;
    t->apAttack = 10;
    t->accTotal = 100;
    t->accAttack = 20;
    t->armorBase = 20;
    t->armorFront = t->armorSide = t->armorBack = t->armorTop = 50;
    return t;
  }

  // A unit of a template that every player sees, with every firing arc open.
  static Entity* Unit(const char* name, int player, int x, int z, int facing = 0) {
    Entity* e = RulesWorld::Place(name, player, x, z, facing);
    e->state->seenMask = kSeenByAll;
    e->state->arcWord = 0xF;
    return e;
  }

  static std::vector<EntityID> Ids(const TAIUnitList& list) {
    std::vector<EntityID> out;
    for (uint16_t i = 0; i < list.count(); ++i) out.push_back(list.get_id(i));
    return out;
  }

  RulesWorld world_;
  UnitTemplate* tank_ = nullptr;
};

TEST_F(EntityAttackTest, ShotsAvailableAreTheSmallerOfActionPointsAndEnergyShots) {
  Entity* tank = Unit("tank", 0, 0, 0);
  EntityState& s = *tank->state;
  struct Case {
    int32_t ap, apPerAttack, energy, energyPerAttack, shots;
  };
  const Case cases[] = {{25, 10, 50, 20, 2}, {25, 10, 100, 20, 2}, {30, 10, 50, 20, 2},
                        {9, 10, 50, 20, 0},  {25, 10, 50, 0, 0},   {25, 0, 50, 20, 0}};
  for (const Case& c : cases) {
    s.actionPoints = c.ap;
    s.actionPointsPerAttack = c.apPerAttack;
    s.energy = c.energy;
    s.energyPerAttack = c.energyPerAttack;
    EXPECT_EQ(tank->GetShotsAvailable(), c.shots) << c.ap << " " << c.energy;
  }
}

TEST_F(EntityAttackTest, BelowAQuarterOfItsHealthAUnitAttacksAtHalfStrength) {
  Entity* tank = Unit("tank", 0, 0, 0);
  EntityState& s = *tank->state;
  s.maxHealth = 100;
  struct Case {
    int32_t health, attack, strength;
  };
  const Case cases[] = {{100, 40, 40}, {25, 40, 40}, {24, 40, 20}, {24, 41, 20}, {1, 1, 1}, {24, 0, 0}};
  for (const Case& c : cases) {
    s.health = c.health;
    s.attack[kHeavyGroundUnit] = c.attack;
    EXPECT_EQ(tank->GetAttackStrength(kHeavyGroundUnit, nullptr), c.strength) << c.health << " " << c.attack;
    EXPECT_EQ(tank->GetAttackStrengthPlain(kHeavyGroundUnit), c.strength) << c.health << " " << c.attack;
  }
  // No commander stands near (there is no world at all): the armour is the plain value.
  EXPECT_EQ(tank->GetBaseArmour(), 20);
}

TEST_F(EntityAttackTest, HitWeights) {
  struct Case {
    int32_t damage;
    uint16_t weight;
  };
  // 120 / (1 + e^(1 - x / 10)), at least 4.
  const Case cases[] = {{-100, 4}, {-30, 4}, {0, 32}, {10, 60}, {15, 74}, {20, 87}, {30, 105}, {40, 114}};
  for (const Case& c : cases) EXPECT_EQ(CombatMath::HitWeight(c.damage), c.weight) << c.damage;
}

TEST_F(EntityAttackTest, TheAttackableListHoldsTheKnownEnemiesInRangeAndTheScrapHeaps) {
  Entity* tank = Unit("tank", 0, 0, 0);
  Entity* inRange = Unit("tank", 2, 100, 0);
  Entity* tooFar = Unit("tank", 2, 300, 0);
  Entity* unseen = Unit("tank", 2, 50, 0);
  unseen->state->seenMask = 0x4;
  Unit("creator", 2, 60, 0);
  Entity* otherPlayer = Unit("tank", 3, 90, 0);
  Entity* heap = Unit("scrap2_1", 11, 120, 0);
  Unit("scrap2_1", 10, 130, 0);  // heaps of other players are no targets
  tank->RefreshAttackableList();
  // The enemy players in alliance order, each list newest first, then the heaps.
  EXPECT_EQ(Ids(*tank->state->attackable), (std::vector<EntityID>{inRange->Id(), otherPlayer->Id(), heap->Id()}));
  EXPECT_TRUE(tank->IsAttackable(inRange));
  EXPECT_FALSE(tank->IsAttackable(tooFar));
  EXPECT_FALSE(tank->IsAttackable(unseen));
  // An inactive entity is no target.
  inRange->state->flags &= ~static_cast<uint32_t>(kStateActive);
  tank->RefreshAttackableList();
  EXPECT_FALSE(tank->IsAttackable(inRange));
}

// Around the edge of the range, tanks (their distance taken to their eye), ships and buildings
// (to the nearest edge of their footprints) of every facing: the list holds exactly the targets
// that the firing tests one by one allow, among them buildings whose middle lies beyond the range
// but whose edge lies within it.
TEST_F(EntityAttackTest, TheAttackableListAtTheRangesEdgeIsTheTargetsTheFiringTestsAllow) {
  // Indirect fire: no line of fire, so that the targets do not hide one another.
  UnitTemplate* gun = Fighter("longgun", "UnitVulkanum", 80);
  gun->flags |= kTemplateIndirectFire;
  gun->attack[kWaterUnit] = 80;
  UnitTemplate* ship = Fighter("frigate", "UnitWrecker", 40);
  ship->unitType = kWaterUnit;
  RulesWorld::Kind("depot", "BDummyBuilding", kCategoryBuilding, 80, 40, 10)->unitType = kStaticUnit;
  Entity* shooter = Unit("longgun", 0, 0, 0);
  std::vector<Entity*> targets;
  const char* kinds[] = {"tank", "frigate", "depot"};
  for (int a = 0; a < 16; ++a) {
    const double angle = 2.0 * 3.14159265358979 * (a + 0.3) / 16.0;
    for (int d = 160; d <= 250; d += 6) {
      const int x = static_cast<int>(std::lround(d * std::cos(angle)));
      const int z = static_cast<int>(std::lround(d * std::sin(angle)));
      targets.push_back(Unit(kinds[(a + d) % 3], 2, x, z, (a + d / 6) % 8));
      ASSERT_NE(targets.back(), nullptr);
    }
  }
  shooter->RefreshAttackableList();
  int listed = 0, buildingsBeyond = 0, refused = 0;
  for (Entity* t : targets) {
    const bool allowed = shooter->AttackRefusal(*t) == FireRefusal::kAllowed;
    EXPECT_EQ(shooter->IsAttackable(t), allowed) << t->state->position[0] << " " << t->state->position[2];
    const int64_t x = t->state->position[0], z = t->state->position[2];
    listed += allowed ? 1 : 0;
    refused += allowed ? 0 : 1;
    if (allowed && t->Category() == kCategoryBuilding && x * x + z * z > 200 * 200) ++buildingsBeyond;
  }
  EXPECT_GT(listed, 100);
  EXPECT_GT(refused, 100);
  EXPECT_GT(buildingsBeyond, 10);
}

TEST_F(EntityAttackTest, ALandedAircraftHasNoTargets) {
  Entity* plane = Unit("plane", 0, 0, 0);
  Entity* target = Unit("tank", 2, 100, 0);
  auto* air = dynamic_cast<AirUnit*>(plane);
  ASSERT_NE(air, nullptr);
  // Each manoeuvre changes the air status when it ends.
  plane->ApplyNetCommand(8, 0);
  air->Update(air->landing_start_time + 1000.0f);
  plane->RefreshAttackableList();
  EXPECT_EQ(plane->state->attackable->count(), 0);
  plane->ApplyNetCommand(8, 1);
  air->Update(air->landing_start_time + 1000.0f);
  // The manoeuvres were paid for; the plane gets the points of an attack back.
  plane->state->actionPoints = plane->state->maxActionPoints;
  plane->state->energy = plane->state->maxEnergy;
  plane->RefreshAttackableList();
  EXPECT_EQ(Ids(*plane->state->attackable), std::vector<EntityID>{target->Id()});
}

// 3 shots of W(40 - trunc(50 x 20 x 0.01)) = W(30) = 105.
TEST_F(EntityAttackTest, TheHitWeightIsTheShotsTimesTheWeightOfTheDamage) {
  Entity* tank = Unit("tank", 0, 0, 0);
  Entity* target = Unit("tank", 2, 300, 0);
  const float point[3] = {100.0f, 0.0f, 0.0f};
  EXPECT_EQ(tank->GetHitWeightAt(target, point, 4), 315);
  const float tooFar[3] = {300.0f, 0.0f, 0.0f};
  EXPECT_EQ(tank->GetHitWeightAt(target, tooFar, 4), 0);
  tank->state->actionPoints = 10;
  EXPECT_EQ(tank->GetHitWeightAt(target, point, 4), 105);
  tank_->flags |= kTemplateIndirectFire;
  EXPECT_EQ(tank->GetHitWeightAt(target, point, 4), 0);
  tank_->flags &= ~static_cast<uint32_t>(kTemplateIndirectFire);
  tank->state->flags &= ~static_cast<uint32_t>(kStateCanFire);
  EXPECT_EQ(tank->GetHitWeightAt(target, point, 4), 0);
}

TEST_F(EntityAttackTest, TheAttackersOfACandidatePlaceAreListedByWeight) {
  test::LogCapture log;
  Entity* mover = RulesWorld::Place("tank", 2, 500, 0, 4);
  Entity* tank = Unit("tank", 0, 0, 0);         // W(40 - 20) = 87
  Entity* heavy = Unit("heavy", 1, 0, 20);      // W(60 - 20) = 114
  Unit("ship", 0, 0, -20);                      // water units do not count
  Unit("artillery", 0, 0, -40);                 // nor does indirect fire
  Entity* carrier = Unit("carrier", 0, 0, 40);
  Entity* carried = Unit("tank", 0, 0, 40);     // nor a unit carried outside a bunker
  ASSERT_TRUE(carried->GoInside(carrier->Id(), true));

  const float near[3] = {80.0f, 0.0f, 0.0f};
  uint32_t mask = 0;
  EXPECT_EQ(mover->CollectAttackersAt(near, 4, 1, mask), 5);
  EXPECT_EQ(mask, 0x4u | 0x1u);  // player 0 saw it first
  EXPECT_EQ(Ids(*mover->state->attackers), (std::vector<EntityID>{heavy->Id(), tank->Id()}));
  EXPECT_EQ(mover->state->attackers->get_value(0), 114);
  EXPECT_EQ(mover->state->attackers->get_value(1), 87);
  EXPECT_TRUE(mover->CanEngageAnyEnemy(near, 4));

  // Far from every enemy nobody notices it there.
  const float far[3] = {450.0f, 0.0f, 0.0f};
  EXPECT_EQ(mover->CollectAttackersAt(far, 4, 1, mask), 0);
  EXPECT_EQ(mask, 0x4u);
  EXPECT_EQ(mover->state->attackers->count(), 0);
  EXPECT_FALSE(mover->CanEngageAnyEnemy(far, 4));

  // Once the enemy team knows it, every enemy that can fire is listed at once.
  mover->state->seenMask |= 0x2;
  EXPECT_EQ(mover->CollectAttackersAt(far, 4, 1, mask), 0);  // out of everyone's range
  EXPECT_EQ(mover->CollectAttackersAt(near, 4, 1, mask), 5);
  EXPECT_EQ(mask, 0x4u);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n opponent : heavy " + std::to_string(heavy->Id())), std::string::npos);
  EXPECT_NE(tai.find("\n attacking units : heavy 114\n attacking units : tank 87"), std::string::npos);
}

TEST_F(EntityAttackTest, WithoutEnemiesNobodyAttacks) {
  GameStateStruct& game = GetGameState();
  game.allianceMemberCount[1] = 0;
  Entity* tank = Unit("tank", 0, 0, 0);
  const float point[3] = {10.0f, 0.0f, 0.0f};
  uint32_t mask = 0xFF;
  EXPECT_EQ(tank->CollectAttackersAt(point, 0, 1, mask), 0);
  EXPECT_EQ(mask, 0x1u);
  EXPECT_FALSE(tank->CanEngageAnyEnemy(point, 0));
}

}  // namespace
}  // namespace kvz
