// Tests of sight, hearing, radar and detection at the root, on open ground (no terrain stands
// between two points): the range and cone tests, the detection factors of mines and
// submarines, radar contacts and jammers, hearing by noise, and the masks the single tests set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "entities/boxed_enemies.h"
#include "entities/engage_watch.h"
#include "entities/entity_rules.h"
#include "entities/entity_table.h"
#include "entities/rules_world.h"
#include "entities/tai_unit_list.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "units/classes/unit_orca.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

using test::RulesWorld;

constexpr float kNever = 3.4028235e38f;

// A tank that jams the radar of its enemies.
class Jammer final : public UnitBase {
 public:
  bool IsRadarJammer() override { return true; }
};

class EntitySightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Footprints: tanks 10 wide, 20 deep, 4 high; infantry 2 x 2 x 2.
    RulesWorld::Kind("tank", "UnitNashorn", kCategoryUnit, 10, 20, 4, 100);
    RulesWorld::Kind("man", "UnitLightInfantry", kCategoryUnit, 2, 2, 2, 30);
    RulesWorld::Kind("scout", "UnitLightInfantry", kCategoryUnit, 2, 2, 2, 100);
    RulesWorld::Kind("mine", "UnitMine", kCategoryUnit, 2, 2, 2, 0);
    RulesWorld::Kind("sub", "UnitOrca", kCategoryUnit, 8, 24, 6, 80);
    RulesWorld::Kind("ship", "UnitWrecker", kCategoryUnit, 8, 24, 6, 80);
    UnitTemplate* plane = RulesWorld::Kind("plane", "UnitExterminator", kCategoryUnit, 10, 10, 2, 50);
    plane->unitType = kAirUnit;
    plane->flags |= kTemplateRadarVisible;
    plane->radar = 300;
    RulesWorld::Kind("pillbox", "BPillbox", kCategoryBuilding, 12, 12, 6, 0)->cargoSpace = 100;
  }

  // Lists as (id, value) pairs.
  static std::vector<std::pair<EntityID, int32_t>> Entries(const TAIUnitList& list) {
    std::vector<std::pair<EntityID, int32_t>> out;
    for (uint16_t i = 0; i < list.count(); ++i) out.emplace_back(list.get_id(i), list.get_value(i));
    return out;
  }

  static Jammer* MakeJammer(int player, int x, int z) {
    auto* e = new Jammer();
    e->unitTemplate = FindUnitTemplate("tank", false);
    AddEntityToPlayer(e, player);
    e->state->entityId = GetEntityTable().AllocateEntityID(player);
    GetEntityTable().RegisterEntity(e->Id(), e);
    e->RecalculateParameters();
    e->SetPosition(x, z, 0, true, false);
    return e;
  }

  RulesWorld world_;
};

// A point on the observer's eye is at squared distance 0, which counts as 0.5: out of a sight
// range of 0, within one of 1.
TEST_F(EntitySightTest, APointOnTheEyeCountsAsHalfAUnitAway) {
  // The observer's eye is 2 above (0, 0) (a footprint 2 high); the target's side point 5 across
  // its width, 2 above the ground, lands there for a target at (-5, 0) facing 0 with a footprint
  // 4 high. The observer looks along -x, at the target.
  Entity* observer = RulesWorld::Place("man", 0, 0, 0, 4);
  UnitTemplate* post = RulesWorld::Kind("post", "UnitNashorn", kCategoryUnit, 10, 2, 4);
  post->sight = 0;
  Entity* target = RulesWorld::Place("post", 2, -5, 0, 0);
  const float point[3] = {-5.0f, 0.0f, 0.0f};
  observer->state->sightRange = 0;
  EXPECT_FALSE(target->TestSightFrom(observer, target, point, 0, false));
  observer->state->sightRange = 1;
  EXPECT_TRUE(target->TestSightFrom(observer, target, point, 0, false));
}

// A target is seen by the nearer of its sides however far its centre lies: a post 10 wide (its
// sides 5 from its centre, at the eye's height) whose centre lies d before the observer, on the
// line the observer looks along, has its nearer side d - 5 away. Nothing is seen when that side
// is beyond the range, nor when the observer looks away.
TEST_F(EntitySightTest, ATargetIsSeenByItsNearerSideWithinRangeAndNotBeyondIt) {
  Entity* observer = RulesWorld::Place("man", 0, 0, 0, 4);
  UnitTemplate* post = RulesWorld::Kind("post", "UnitNashorn", kCategoryUnit, 10, 2, 4);
  post->sight = 0;
  Entity* target = RulesWorld::Place("post", 2, -20, 0, 0);
  struct Case {
    int d;
    int32_t range;
    int observerFacing;
    bool seen;
  };
  const Case cases[] = {
      {20, 15, 4, true},    {20, 14, 4, false},  {20, 20, 4, true},    {20, 19, 4, true},
      {200, 195, 4, true},  {200, 194, 4, false}, {700, 695, 4, true}, {700, 694, 4, false},
      {20, 15, 0, false},   {200, 400, 0, false},
  };
  for (const Case& c : cases) {
    target->SetPosition(-c.d, 0, 0, true, false);
    observer->SetFacing(c.observerFacing, true);
    observer->state->sightRange = c.range;
    const float point[3] = {static_cast<float>(-c.d), 0.0f, 0.0f};
    EXPECT_EQ(target->TestSightFrom(observer, target, point, 0, false), c.seen)
        << "centre " << c.d << " away, range " << c.range << ", observer facing " << c.observerFacing;
  }
}

TEST_F(EntitySightTest, DetectionFactorsOfMinesAndSubmarines) {
  Entity* tank = RulesWorld::Place("tank", 0, 0, 0);
  Entity* man = RulesWorld::Place("man", 0, 0, 0);
  Entity* ship = RulesWorld::Place("ship", 0, 0, 0);
  Entity* mine = RulesWorld::Place("mine", 2, 0, 0);
  Entity* sub = RulesWorld::Place("sub", 2, 0, 0);
  struct Case {
    Entity* observer;
    Entity* target;
    float factor;
  };
  const Case surfaced[] = {{tank, mine, kNever}, {man, mine, 3.0f}, {ship, mine, kNever}, {tank, sub, 1.0f},
                           {sub, tank, 1.0f},     {sub, mine, 1.0f}, {tank, man, 1.0f}};
  for (const Case& c : surfaced) {
    EXPECT_EQ(c.observer->GetDetectionFactor(c.observer, c.target), c.factor) << c.observer->TemplateName() << " "
                                                                               << c.target->TemplateName();
  }
  dynamic_cast<UnitOrca&>(*sub).sub_status = 1;  // under water
  const Case dived[] = {{tank, sub, 40.0f}, {man, sub, 40.0f}, {ship, sub, 3.0f},
                        {sub, tank, kNever}, {sub, ship, 1.0f}, {sub, mine, kNever}};
  for (const Case& c : dived) {
    EXPECT_EQ(c.observer->GetDetectionFactor(c.observer, c.target), c.factor) << c.observer->TemplateName() << " "
                                                                               << c.target->TemplateName();
  }
}

// Infantry sees a mine within a third of its squared sight range (30 x 30 / 3 = 300, about
// 17.3 units); vehicles never.
TEST_F(EntitySightTest, AMineIsSeenByInfantryOnlyWithinAThirdOfTheSquaredRange) {
  Entity* man = RulesWorld::Place("man", 0, 0, 0, 0);
  Entity* near = RulesWorld::Place("mine", 2, 15, 0);
  Entity* far = RulesWorld::Place("mine", 2, 21, 0);  // its nearer side at 20
  EXPECT_TRUE(man->UpdateSight());
  EXPECT_EQ(Entries(*man->state->seen), (std::vector<std::pair<EntityID, int32_t>>{{near->Id(), 1}}));
  Entity* tank = RulesWorld::Place("tank", 0, 0, 0, 0);
  RulesWorld::Place("mine", 3, 1, 0);
  EXPECT_FALSE(tank->UpdateSight());
  EXPECT_EQ(tank->state->seen->count(), 0);
  (void)far;
}

TEST_F(EntitySightTest, TheConeLimitsSightButNotFromInsideABunker) {
  // Facing 4 looks along -x; the enemy stands 50 along +x, behind it.
  Entity* man = RulesWorld::Place("scout", 0, 0, 0, 4);
  Entity* enemy = RulesWorld::Place("tank", 2, 50, 0, 0);
  EXPECT_FLOAT_EQ(man->GetViewCosine(), 0.5f);
  EXPECT_FALSE(man->CanSeeTarget(enemy));
  man->SetFacing(0, true);
  EXPECT_TRUE(man->CanSeeTarget(enemy));
  man->SetFacing(4, true);
  Entity* pillbox = RulesWorld::Place("pillbox", 0, 0, 0);
  pillbox->RecalculateParameters();
  ASSERT_TRUE(man->GoInside(pillbox->Id(), true));
  EXPECT_FLOAT_EQ(man->GetViewCosine(), -1.0f);
  EXPECT_TRUE(man->CanSeeTarget(enemy));
}

TEST_F(EntitySightTest, TheScanListsRadarContactsAndSkipsWhatTheTeamKnows) {
  Entity* plane = RulesWorld::Place("plane", 0, 0, 0, 0);
  Entity* farPlane = RulesWorld::Place("plane", 2, 200, 0);   // out of sight, on radar
  Entity* nearPlane = RulesWorld::Place("plane", 3, 30, 0);   // in sight and on radar
  Entity* farTank = RulesWorld::Place("tank", 2, 200, 0);     // not radar-visible
  Entity* known = RulesWorld::Place("plane", 2, 20, 0);
  RulesWorld::SetMasks(known, 0x2, 0, 0, 0);  // seen by the ally
  ASSERT_TRUE(plane->UpdateSight());
  // The enemy players in alliance order (2, then 3), each list newest first; the radar entry of
  // an entity before its sight entry.
  const std::vector<std::pair<EntityID, int32_t>> expected = {
      {farPlane->Id(), kDetectedByRadar}, {nearPlane->Id(), kDetectedByRadar}, {nearPlane->Id(), kDetectedBySight}};
  EXPECT_EQ(Entries(*plane->state->seen), expected);
  // The full scan takes the known one too.
  ASSERT_TRUE(plane->UpdateSightFull());
  EXPECT_EQ(plane->state->seen->count(), 5);
  EXPECT_TRUE(plane->state->seen->contains(known));
  EXPECT_FALSE(plane->state->seen->contains(farTank));
}

TEST_F(EntitySightTest, AJammerIsNotOnEnemyRadarAndListsNoRadarContacts) {
  Entity* plane = RulesWorld::Place("plane", 0, 0, 0, 0);
  Entity* target = RulesWorld::Place("plane", 2, 200, 0);
  const float at[3] = {200.0f, 0.0f, 0.0f};
  EXPECT_TRUE(target->TestSightFrom(plane, target, at, 0, true));
  EXPECT_FALSE(target->TestSightFrom(plane, target, at, 0, false));
  // A jamming aircraft stays off the radar.
  Jammer* jammer = MakeJammer(2, 200, 0);
  jammer->unitTemplate = FindUnitTemplate("plane", false);
  EXPECT_FALSE(jammer->TestSightFrom(plane, jammer, at, 0, true));
  // A jammer's own scan has no radar.
  Jammer* ownJammer = MakeJammer(0, 0, 0);
  ownJammer->unitTemplate = FindUnitTemplate("plane", false);
  ownJammer->RecalculateParameters();
  ownJammer->UpdateSight();
  EXPECT_FALSE(ownJammer->state->seen->contains(target));
  // It lists its own and its allies' entities within its radar range as jammed.
  Entity* ally = RulesWorld::Place("tank", 1, 250, 0);
  Entity* outside = RulesWorld::Place("tank", 1, 350, 0);
  ownJammer->UpdateFriendsInRadar();
  EXPECT_TRUE(ownJammer->state->seen->contains(ally));
  EXPECT_TRUE(ownJammer->state->seen->contains(plane));
  EXPECT_FALSE(ownJammer->state->seen->contains(outside));
  EXPECT_FALSE(ownJammer->state->seen->contains(target));
  EXPECT_EQ(ownJammer->state->seen->get_value(0), kDetectedAsJammer);
}

// No keyword sets noise or hearing: with all of them 0 nothing is heard. With values, an enemy
// whose noise outweighs the hearing and the distance is.
TEST_F(EntitySightTest, HearingByNoise) {
  Entity* man = RulesWorld::Place("man", 0, 0, 0, 4);  // looking away
  Entity* tank = RulesWorld::Place("tank", 2, 20, 0);
  man->UpdateSight();
  EXPECT_EQ(man->state->heard->count(), 0);
  EXPECT_FALSE(tank->IsAttackAudibleToEnemy());
  EXPECT_EQ(man->CanDetect(man, tank, 3), 0);

  UnitTemplate* tankKind = FindUnitTemplate("tank", false);
  tankKind->noiseStill = 30;   // 900 - 400 = 500 > 0
  tankKind->noiseAttack = 25;  // 625 - 400 = 225 > 0
  tankKind->noiseMove = 20;    // 400 - 400 = 0, not above
  man->UpdateSight();
  EXPECT_EQ(Entries(*man->state->heard), (std::vector<std::pair<EntityID, int32_t>>{{tank->Id(), 1}}));
  EXPECT_EQ(man->state->seen->count(), 0);  // behind it
  EXPECT_TRUE(tank->IsAttackAudibleToEnemy());
  const float at[3] = {20.0f, 0.0f, 0.0f};
  EXPECT_EQ(man->CanDetectAt(man, tank, at, 3), 1);
  EXPECT_EQ(man->CanDetectAt(man, tank, at, 2), 0);
  // Known to player 0: detected whatever the noise.
  RulesWorld::SetMasks(tank, 0x1, 0, 0, 0);
  EXPECT_EQ(man->CanDetectAt(man, tank, at, 2), 1);
  EXPECT_FALSE(tank->IsAttackAudibleToEnemy());
}

TEST_F(EntitySightTest, UpdateDetectionAtRebuildsTheMasksOfAMovedEntity) {
  Entity* tank = RulesWorld::Place("tank", 2, 500, 0, 4);
  RulesWorld::SetMasks(tank, 0xFF, 0xFF, 0xFF, 0xFF);
  Entity* man = RulesWorld::Place("man", 0, 0, 0, 0);
  UnitTemplate* tankKind = FindUnitTemplate("tank", false);
  tankKind->noiseMove = 40;
  // Moved next to the man: seen by player 0 (range 30), heard (1600 - 400 > 0).
  tank->UpdateDetectionAt(20.0f, 0.0f, 4);
  EXPECT_EQ(tank->state->seenMask, 0x4u | 0x1u);
  EXPECT_EQ(tank->state->heardMask, 0x4u | 0x1u);
  EXPECT_EQ(tank->state->radarMask, 0u);
  EXPECT_EQ(tank->state->jammedMask, 0u);
  // Far away only its owner knows it; a jammer of its side covers it from the jammer's enemies.
  Jammer* jammer = MakeJammer(3, 450, 0);
  jammer->state->radarRange = 100;
  tank->UpdateDetectionAt(480.0f, 0.0f, 4);
  EXPECT_EQ(tank->state->seenMask, 0x4u);
  EXPECT_EQ(tank->state->heardMask, 0x4u);
  EXPECT_EQ(tank->state->jammedMask, 0x3u);
  (void)man;
}

// An enemy's radar loses a contact that the contact's jammer covers: on the move
// (UpdateDetectionAt) and after a recompute of the masks, in which the jammers list their friends.
TEST_F(EntitySightTest, AnEnemyRadarLosesTheContactsAJammerCovers) {
  Entity* radar = RulesWorld::Place("plane", 0, 0, 0, 0);
  Entity* contact = RulesWorld::Place("plane", 2, 200, 0);  // out of sight, within radar range
  const uint32_t localTeam = GetGameState().Player(0)->teamMask;
  GetPlayerVisibility().RecomputeLocal();
  ASSERT_EQ(contact->state->radarMask & 0x1u, 0x1u);
  EXPECT_TRUE(contact->state->VisibleToTeam(localTeam));

  Jammer* jammer = MakeJammer(2, 220, 0);
  jammer->state->radarRange = 100;
  contact->UpdateDetectionAt(200.0f, 0.0f, 0);
  EXPECT_EQ(contact->state->radarMask & 0x1u, 0x1u);  // still a contact of the radar...
  EXPECT_FALSE(contact->state->VisibleToTeam(localTeam));  // ...but jammed
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(contact->state->radarMask & 0x1u, 0x1u);
  EXPECT_EQ(contact->state->jammedMask, 0x3u);
  EXPECT_FALSE(contact->state->VisibleToTeam(localTeam));
  // Out of the jammer's range the contact is back on the radar.
  jammer->state->radarRange = 5;
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_TRUE(contact->state->VisibleToTeam(localTeam));
  (void)radar;
}

TEST_F(EntitySightTest, RadarDetectionNeedsARadarVisibleTargetAndAnObserverThatDoesNotJam) {
  Entity* plane = RulesWorld::Place("plane", 0, 0, 0);
  Entity* target = RulesWorld::Place("plane", 2, 250, 0);
  Entity* tank = RulesWorld::Place("tank", 2, 250, 0);
  const float at[3] = {250.0f, 0.0f, 0.0f};
  plane->DetectByRadar(plane, tank, at);
  EXPECT_EQ(tank->state->radarMask, 0u);
  plane->DetectByRadar(plane, target, at);
  EXPECT_EQ(target->state->radarMask, 0x1u);
  const float beyond[3] = {400.0f, 0.0f, 0.0f};
  target->state->radarMask = 0;
  plane->DetectByRadar(plane, target, beyond);
  EXPECT_EQ(target->state->radarMask, 0u);
  Jammer* jammer = MakeJammer(0, 0, 0);
  jammer->state->radarRange = 300;
  jammer->DetectByRadar(jammer, target, at);
  EXPECT_EQ(target->state->radarMask, 0u);
}

// The enemies' watch over a unit answers for every place and facing what CanEngageAnyEnemy
// answers there: enemies of both enemy players around it, near and far, looking at it and away,
// one of them hearing it; then with an enemy player that knows the unit, and with no enemies.
// A watch over a box answers the same inside the box, where it leaves out the enemies that could
// notice the unit nowhere in it, and outside it.
TEST_F(EntitySightTest, TheEnemiesWatchAnswersAsCanEngageAnyEnemyEverywhere) {
  UnitTemplate* loud = RulesWorld::Kind("loud", "UnitNashorn", kCategoryUnit, 10, 20, 4, 100);
  loud->noiseStill = 40;
  Entity* unit = RulesWorld::Place("loud", 2, 0, 0, 0);
  RulesWorld::Place("scout", 0, 120, 0, 4);  // looks along -x, at the unit
  RulesWorld::Place("scout", 0, -90, 40, 4);  // looks away from it
  RulesWorld::Place("tank", 1, 20, 160, 6);
  RulesWorld::Place("man", 1, 30, -30, 2);   // short sight, but hears within 40
  RulesWorld::Place("tank", 0, 900, 900, 4);  // far from everything
  // Every place on a field around the unit at three facings; `engaged` counts the yes answers.
  auto compare = [&](int& engaged) {
    EngageWatch watch(*unit);
    EngageWatch boxed(*unit, -150.0f, -60.0f, 90.0f, 150.0f);
    int total = 0;
    engaged = 0;
    for (int x = -240; x <= 240; x += 12) {
      for (int z = -240; z <= 240; z += 12) {
        for (int facing : {0, 3, 6}) {
          const float p[3] = {static_cast<float>(x), 0.0f, static_cast<float>(z)};
          const bool expected = unit->CanEngageAnyEnemy(p, facing);
          EXPECT_EQ(watch.AnyEngages(p, facing), expected) << x << ", " << z << " facing " << facing;
          EXPECT_EQ(boxed.AnyEngages(p, facing), expected) << "boxed " << x << ", " << z << " facing " << facing;
          engaged += expected ? 1 : 0;
          ++total;
        }
      }
    }
    return total;
  };
  int engaged = 0;
  const int total = compare(engaged);
  EXPECT_GT(engaged, 0);
  EXPECT_LT(engaged, total);
  // Known to player 1: every enemy of it notices the unit anywhere.
  RulesWorld::SetMasks(unit, 0x2, 0, 0, 0);
  EXPECT_EQ(compare(engaged), engaged);
  // Without enemies nobody does.
  RulesWorld::SetMasks(unit, 0, 0, 0, 0);
  GetGameState().allianceMemberCount[0] = 0;
  compare(engaged);
  EXPECT_EQ(engaged, 0);
}

// The enemies kept for a box of places answer the path search's checks at every place of it as
// all enemies do: while the set lives, the unit's CollectAttackersAt (its result, mask and
// attackers with their weights) and sight scan (its result, seen and heard lists) ask only them;
// with the unit unknown to its enemies and known to one of them. The enemy far from the box is
// left out.
TEST_F(EntitySightTest, TheEnemiesOfABoxAnswerThePathChecksAsAllEnemies) {
  UnitTemplate* loud = RulesWorld::Kind("loud", "UnitNashorn", kCategoryUnit, 10, 20, 4, 100);
  loud->noiseStill = 40;
  Entity* unit = RulesWorld::Place("loud", 2, 0, 0, 0);
  RulesWorld::Place("scout", 0, 120, 0, 4);
  RulesWorld::Place("scout", 0, -90, 40, 4);
  RulesWorld::Place("tank", 1, 20, 160, 6);
  RulesWorld::Place("man", 1, 30, -30, 2);
  RulesWorld::Place("tank", 0, 900, 900, 4);
  using Entries = std::vector<std::pair<EntityID, int>>;
  auto entries = [](const TAIUnitList& list) {
    Entries out;
    for (uint16_t i = 0; i < list.count(); ++i) out.emplace_back(list.get_id(i), list.get_value(i));
    return out;
  };
  struct Checks {
    int fire = 0;
    uint32_t mask = 0;
    Entries attackers;
    bool sighted = false;
    Entries seen, heard;
    bool operator==(const Checks&) const = default;
  };
  auto checks = [&](const float p[3], int facing) {
    Checks c;
    c.fire = unit->CollectAttackersAt(p, facing, 2, c.mask);
    c.attackers = entries(*unit->state->attackers);
    c.sighted = unit->ScanSightFrom(p, facing, 2);
    c.seen = entries(*unit->state->seen);
    c.heard = entries(*unit->state->heard);
    return c;
  };
  // Every place of the box at three facings; returns the places where the scan saw something.
  auto compare = [&] {
    int sighted = 0;
    for (int x = -150; x <= 90; x += 10) {
      for (int z = -60; z <= 150; z += 10) {
        for (int facing : {0, 3, 6}) {
          const float p[3] = {static_cast<float>(x), 0.0f, static_cast<float>(z)};
          const Checks all = checks(p, facing);
          BoxedEnemies boxed(*unit, -150.0f, -60.0f, 90.0f, 150.0f, 2);
          EXPECT_EQ(boxed.enemies().size(), 4u);
          // The unit's checks at the place with the set's noise kind go through the set.
          EXPECT_EQ(BoxedEnemies::For(*unit, p, 2), &boxed);
          EXPECT_EQ(BoxedEnemies::For(*unit, p, 1), nullptr);
          EXPECT_TRUE(checks(p, facing) == all) << x << ", " << z << " facing " << facing;
          sighted += all.sighted ? 1 : 0;
        }
      }
    }
    return sighted;
  };
  EXPECT_GT(compare(), 0);
  RulesWorld::SetMasks(unit, 0x2, 0, 0, 0);
  EXPECT_GT(compare(), 0);
  // Outside the box and once the set is gone, the checks ask every enemy.
  const float origin[3] = {0.0f, 0.0f, 0.0f}, outside[3] = {200.0f, 0.0f, 0.0f};
  {
    BoxedEnemies boxed(*unit, -150.0f, -60.0f, 90.0f, 150.0f, 2);
    EXPECT_EQ(BoxedEnemies::For(*unit, outside, 2), nullptr);
  }
  EXPECT_EQ(BoxedEnemies::For(*unit, origin, 2), nullptr);
}

// The enemies kept for the sight scans of entities close together answer each one's scan as all
// enemies do: while the set lives, the scan of an entity of the player with ranges no larger from
// an eye within the box of their places lists the same (answer, seen and heard lists), with
// enemies in steps across the edges of sight and radar reach; what the side knows is read as the
// scans go. Far enemies are left out; an entity with a longer sight, of another player or beyond
// the box, and every entity once the set is gone, scans all enemies.
TEST_F(EntitySightTest, TheEnemiesOfAGroupAnswerItsScansAsAllEnemies) {
  RulesWorld::Kind("eagle", "UnitNashorn", kCategoryUnit, 10, 20, 4, 300);
  const std::vector<Entity*> group = {RulesWorld::Place("tank", 2, 0, 0, 4), RulesWorld::Place("tank", 2, 40, 30, 0),
                                      RulesWorld::Place("plane", 2, 20, -20, 3)};
  std::vector<Entity*> enemies;
  for (int k = 84; k <= 120; k += 2) {
    enemies.push_back(RulesWorld::Place("scout", 0, 40 + k, 10, 4));    // looks back at the group
    enemies.push_back(RulesWorld::Place("man", 1, -k, 0, 2));
    enemies.push_back(RulesWorld::Place("plane", 1, 20, -20 - 2 * k));  // on the plane's radar
  }
  Entity* farPlane = RulesWorld::Place("plane", 0, 20, 340);  // beyond the radar
  Entity* farTank = RulesWorld::Place("tank", 0, 900, 900);
  struct Scan {
    bool saw = false;
    std::vector<std::pair<EntityID, int32_t>> seen, heard;
    bool operator==(const Scan&) const = default;
  };
  auto scan = [](Entity* o) {
    Scan s;
    s.saw = o->UpdateSight();
    s.seen = Entries(*o->state->seen);
    s.heard = Entries(*o->state->heard);
    return s;
  };
  for (uint32_t known : {0u, 0x4u}) {
    // The second round: the group's side knows every third enemy.
    for (size_t i = 0; i < enemies.size(); i += 3) RulesWorld::SetMasks(enemies[i], known, 0, 0, 0);
    std::vector<Scan> all;
    for (Entity* o : group) all.push_back(scan(o));
    const ScanBox box(2, group);
    EXPECT_LT(box.enemies().size(), enemies.size());
    EXPECT_GT(box.enemies().size(), 0u);
    EXPECT_EQ(std::count(box.enemies().begin(), box.enemies().end(), farPlane), 0);
    EXPECT_EQ(std::count(box.enemies().begin(), box.enemies().end(), farTank), 0);
    for (size_t i = 0; i < group.size(); ++i) {
      float eye[3];
      EyeOf(group[i], eye);
      EXPECT_EQ(ScanBox::For(*group[i], eye), &box);
      EXPECT_TRUE(scan(group[i]) == all[i]) << "member " << i << " known " << known;
    }
    EXPECT_GT(all[0].seen.size() + all[1].seen.size(), 0u);
    EXPECT_GT(all[2].seen.size(), all[0].seen.size());
    Entity* eagle = RulesWorld::Place("eagle", 2, 10, 10);
    Entity* other = RulesWorld::Place("tank", 3, 10, 10);
    const float inside[3] = {10.0f, 4.0f, 10.0f}, outside[3] = {10.0f, 4.0f, 60.0f};
    EXPECT_EQ(ScanBox::For(*eagle, inside), nullptr);
    EXPECT_EQ(ScanBox::For(*other, inside), nullptr);
    EXPECT_EQ(ScanBox::For(*group[0], outside), nullptr);
  }
  const float origin[3] = {0.0f, 4.0f, 0.0f};
  EXPECT_EQ(ScanBox::For(*group[0], origin), nullptr);
}

// The detection recomputes scan each side's entities against only the enemies near the square of
// the map each stands in: the masks and every entity's sighting and hearing lists come out as
// those of the plain recomputes (each entity scanning all its enemies, in the order of the alliance
// tables and the entity lists, what its side knows read as the scans go). Around squares and
// across their borders, both alliances' tanks, infantry, loud tanks, radar planes and jammers
// stand in steps across the edges of each other's sight and radar reach, and part of what each
// side knows is set beforehand.
TEST_F(EntitySightTest, TheRecomputesListAndMarkAsScansOverAllEnemies) {
  UnitTemplate* loud = RulesWorld::Kind("loud", "UnitNashorn", kCategoryUnit, 10, 20, 4, 100);
  loud->noiseStill = 150;  // heard within about 148 by a quiet tank
  std::vector<Entity*> all;
  // The first square's centre, one next to a border (512) and one across two borders.
  const int centres[][2] = {{0, 0}, {500, 30}, {-530, 490}, {1020, -1040}};
  const char* const enemyKinds[] = {"man", "scout", "loud", "tank"};
  for (const auto& c : centres) {
    for (int i = 0; i < 10; ++i) {
      const int side = i % 2, enemy = 2 + (i / 2) % 2;
      all.push_back(RulesWorld::Place(i % 3 == 0 ? "loud" : "tank", side, c[0], c[1] + 3 * i, i % 8));
      // Across the sight edge (100, the side points half a width nearer) and the radar edge (300).
      all.push_back(RulesWorld::Place(enemyKinds[i % 4], enemy, c[0] + 84 + 4 * i, c[1] + 3 * i, (4 + i) % 8));
      all.push_back(RulesWorld::Place("plane", enemy, c[0] - 280 - 4 * i, c[1] + 5 * i, i % 8));
      all.push_back(RulesWorld::Place("tank", side, c[0] - 190 - 4 * i, c[1] - 3 * i, (i + 2) % 8));
    }
    all.push_back(RulesWorld::Place("plane", 0, c[0], c[1] - 10));
    all.push_back(RulesWorld::Place("plane", 3, c[0] + 200, c[1] + 200));
  }
  all.push_back(MakeJammer(1, 20, 20));
  all.push_back(MakeJammer(2, 600, 40));
  std::mt19937 rng(7);
  auto bits = [&rng] { return static_cast<uint32_t>(rng() & 0xFu); };
  std::vector<std::vector<uint32_t>> before;
  for (size_t i = 0; i < all.size(); ++i) before.push_back({bits(), bits(), bits(), bits()});

  struct Outcome {
    std::vector<uint32_t> masks;
    std::vector<std::pair<EntityID, int32_t>> seen, heard;
    bool operator==(const Outcome&) const = default;
  };
  auto outcome = [&] {
    std::vector<Outcome> out;
    for (Entity* e : all) {
      const EntityState& s = *e->state;
      out.push_back({{s.seenMask, s.radarMask, s.jammedMask, s.heardMask}, Entries(*s.seen), Entries(*s.heard)});
    }
    return out;
  };
  auto start = [&] {
    for (size_t i = 0; i < all.size(); ++i) {
      RulesWorld::SetMasks(all[i], before[i][0], before[i][1], before[i][2], before[i][3]);
      all[i]->state->seen->clear();
      all[i]->state->heard->clear();
    }
  };
  // The plain steps: resets, then every entity of the players given scans all its enemies and
  // marks its lists for its owner.
  PlayerVisibility& visibility = GetPlayerVisibility();
  auto own = [](Entity* e) { return 1u << e->state->owner; };
  // No entity here is always visible: every reset leaves only the owner knowing of it.
  auto resetAll = [&](int player) { ForEachEntityOf(player, [&](Entity* e) { RulesWorld::SetMasks(e, own(e), 0, 0, own(e)); }); };
  auto resetSeen = [&](Entity* e) { e->state->seenMask = own(e); };
  auto sight = [&](int player, bool alt, bool reset) {
    ForEachEntityOf(player, [&](Entity* e) {
      if (reset) resetSeen(e);
      if (alt) {
        e->UpdateSightAlt();
      } else {
        e->UpdateSight();
      }
      visibility.MarkDetected(*e->state->seen, player);
      visibility.MarkSeenThisPass(*e->state->heard, player);
    });
  };
  struct Case {
    const char* name;
    uint32_t turn;
    std::function<void()> recompute, plain;
  };
  const Case cases[] = {
      {"local", 0, [&] { visibility.RecomputeLocal(); },
       [&] {
         for (int p : {0, 1, 2, 3}) resetAll(p);
         for (int p : {0, 1, 2, 3}) sight(p, false, false);
         visibility.NotifyLocalEntities();
       }},
      {"after a hit on 2", 0, [&] { visibility.RecomputeForPlayer(2); },
       [&] {
         for (int p : {0, 1}) resetAll(p);
         for (int p : {2, 3}) sight(p, true, false);
         for (int p : {0, 1}) sight(p, false, false);
         visibility.NotifyLocalEntities();
       }},
      {"after a hit on 1", 1, [&] { visibility.RecomputeForPlayer(1); },
       [&] {
         for (int p : {2, 3}) resetAll(p);
         for (int p : {1, 0}) sight(p, true, false);
         for (int p : {2, 3}) sight(p, false, false);
         visibility.NotifyLocalEntities();
       }},
      {"computer player 2", 0, [&] { visibility.RecomputeForAiPlayer(2); },
       [&] {
         for (int p : {2, 3}) ForEachEntityOf(p, resetSeen);
         for (int p : {0, 1}) sight(p, false, true);
       }},
      {"computer player 1", 0, [&] { visibility.RecomputeForAiPlayer(1); },
       [&] {
         for (int p : {1, 0}) ForEachEntityOf(p, resetSeen);
         for (int p : {2, 3}) sight(p, false, true);
       }},
  };
  for (const Case& c : cases) {
    GetGameState().allianceWithTurn = c.turn;
    start();
    c.plain();
    const std::vector<Outcome> expected = outcome();
    start();
    c.recompute();
    const std::vector<Outcome> got = outcome();
    size_t seen = 0, heard = 0, radar = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(got[i] == expected[i]) << c.name << ": entity " << i << " of player " << all[i]->state->owner;
      for (const auto& [id, kind] : expected[i].seen) (kind == kDetectedByRadar ? radar : seen) += 1;
      heard += expected[i].heard.size();
    }
    // Every way of noticing took part, and far from all entities were noticed.
    EXPECT_GT(seen, 0u) << c.name;
    EXPECT_GT(heard, 0u) << c.name;
    EXPECT_GT(radar, 0u) << c.name;
  }

  // The squares: one box for the entities of a player in each, whose scans ask only enemies near it.
  std::vector<Entity*> own0;
  ForEachEntityOf(0, [&](Entity* e) { own0.push_back(e); });
  size_t enemies = 0;
  for (int p : EnemiesOf(0)) ForEachEntityOf(p, [&](Entity*) { ++enemies; });
  {
    ScanCells cells(0, own0);
    EXPECT_GE(cells.count(), 4u);
    for (Entity* e : own0) {
      float eye[3];
      EyeOf(e, eye);
      const ScanBox* box = ScanCells::For(*e, eye);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(ScanBox::For(*e, eye), box);
      EXPECT_LT(box->enemies().size(), enemies);
    }
    float eye[3];
    EyeOf(all[1], eye);
    EXPECT_EQ(ScanCells::For(*all[1], eye), nullptr);  // an enemy's scan
    EyeOf(all[0], eye);
    eye[2] += 2000.0f;
    EXPECT_EQ(ScanCells::For(*all[0], eye), nullptr);  // from beyond the squares
  }
  float eye[3];
  EyeOf(all[0], eye);
  EXPECT_EQ(ScanCells::For(*all[0], eye), nullptr);
}

// The enemies' watch over a box and the enemies kept for a box turn an enemy down by its distance
// to the box only where it could notice the unit nowhere in it: with an enemy that hears and one
// that sees, the box's near edge moved in half steps across the edge of the enemy's reach, the
// watch and the kept enemies answer at places along that edge as all enemies do.
TEST_F(EntitySightTest, TheBoxesTurnDownOnlyEnemiesBeyondTheirReach) {
  UnitTemplate* loud = RulesWorld::Kind("loud", "UnitNashorn", kCategoryUnit, 10, 20, 4, 100);
  loud->noiseStill = 40;
  loud->noiseMove = 40;
  Entity* unit = RulesWorld::Place("loud", 2, 0, 0, 0);
  struct Case {
    const char* kind;
    int facing;         // toward the box (-x) or away
    float near, far;    // the edge's distances from the enemy
  };
  const Case cases[] = {{"man", 0, 25.0f, 55.0f}, {"scout", 4, 95.0f, 125.0f}};
  for (const Case& c : cases) {
    Entity* enemy = RulesWorld::Place(c.kind, 0, 400, 0, c.facing);
    const float ex = static_cast<float>(enemy->state->position[0]);
    int noticed = 0, steps = 0;
    for (float d = c.near; d <= c.far; d += 0.5f, ++steps) {
      const float edge = ex - d;
      const float box[4] = {edge - 100.0f, -50.0f, edge, 50.0f};
      EngageWatch watch(*unit, box[0], box[1], box[2], box[3]);
      for (float z : {-50.0f, -10.0f, 0.0f, 20.0f, 50.0f}) {
        const float p[3] = {edge, 0.0f, z};
        const bool expected = unit->CanEngageAnyEnemy(p, 0);
        EXPECT_EQ(watch.AnyEngages(p, 0), expected) << c.kind << " " << d << " away, place z " << z;
        noticed += expected ? 1 : 0;
        uint32_t maskAll = 0, maskBoxed = 0;
        const int fireAll = unit->CollectAttackersAt(p, 0, 2, maskAll);
        const bool sightAll = unit->ScanSightFrom(p, 0, 2);
        const auto seenAll = Entries(*unit->state->seen);
        BoxedEnemies boxed(*unit, box[0], box[1], box[2], box[3], 2);
        EXPECT_EQ(unit->CollectAttackersAt(p, 0, 2, maskBoxed), fireAll) << c.kind << " " << d << " away";
        EXPECT_EQ(maskBoxed, maskAll);
        EXPECT_EQ(unit->ScanSightFrom(p, 0, 2), sightAll) << c.kind << " " << d << " away";
        EXPECT_EQ(Entries(*unit->state->seen), seenAll);
      }
    }
    // The steps run from where the enemy notices the unit to where it no longer does.
    EXPECT_GT(noticed, 0) << c.kind;
    EXPECT_LT(noticed, steps * 5) << c.kind;
    enemy->SetPosition(4000, 4000, 0, true, false);
  }
}
}  // namespace
}  // namespace kvz
