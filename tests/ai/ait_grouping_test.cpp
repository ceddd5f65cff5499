// How a computer player groups units: its own units and the enemy's at mission start (radii per
// kind, domains, statuses, the Klaywor and the service-unit limits), the enemy regrouped at a
// turn start, the sighting counter of the enemy groups, and the isle and square lookups.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_group.h"
#include "datakit/archipelago_writer.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "support/log_capture.h"
#include "units/classes/unit_klaywor.h"
#include "world/grid_fixture.h"

namespace kvz::test {
namespace {

// World x and z of the centre of cluster c (cluster 128 starts at world 0).
constexpr int ClusterWorld(int c) { return (c - 128) * 512; }

// Isle 0 (the AI's home): clusters (128, 128) and (129, 128); isle 1 (the enemy's): (128, 130)
// and (129, 130); a cluster of no isle at (130, 128). All flat land.
const std::vector<std::string> kGroupingLand(8, "........");

class GroupingTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    const struct {
      const char* name;
      const char* cls;
      int32_t unitType;
    } templates[] = {
        {"tank", "UnitNashorn", kLightGroundUnit}, {"jet", "UnitGhost", kAirUnit},
        {"ship", "UnitOrca", kWaterUnit},          {"ant", "UnitAnt", kLightGroundUnit},
        {"magpie", "UnitMagpie", kLightGroundUnit}, {"klaywor", "UnitKlaywor", kLightGroundUnit},
        {"alligator", "UnitAlligator", kWaterUnit},
    };
    for (const auto& t : templates) {
      UnitTemplate* made = EntityWorld::Template(t.name, t.cls, kCategoryUnit);
      made->unitType = t.unitType;
      SetFootprint(made, 20, 20, 20, 20, 8);  // so that the units stand on the tiles under them
    }
    ASSERT_TRUE(archipelago_.AddBlock(128, 128, 2, 1, 0, kGroupingLand));
    ASSERT_TRUE(archipelago_.AddBlock(128, 130, 2, 1, 1, kGroupingLand));
    ASSERT_TRUE(archipelago_.Add(130, 128, datakit::kArchNoIsle, kGroupingLand));
    ASSERT_TRUE(archipelago_.Write(dir_.path()));
    archipelago_.NameIsleFolders();
    Grid& grid = Build();
    archipelago_.RestoreNoIsle(grid);
    GameStateStruct& gs = GetGameState();
    gs.AddAllianceMember(0, 0);
    gs.AddAllianceMember(1, 1);
    gs.Player(0)->alliance = 0;
    gs.Player(1)->alliance = 1;
    gs.Player(0)->teamMask = 1;
    gs.Player(1)->teamMask = 2;
    gs.Player(0)->control = kPlayerComputer;
    NewAi();
  }
  void TearDown() override {
    ai_.reset();
    GridTest::TearDown();
  }

  // A fresh AI of player 0 whose squares hold the archipelago's clusters.
  void NewAi() {
    ai_.reset();
    ai_ = std::make_unique<AIT>();
    ai_->SetPlayerIndex(0);
    std::map<int, std::pair<int, int>> origin;  // per isle the smallest cluster x and y
    for (const auto& c : archipelago_.Clusters()) {
      if (c.isle == datakit::kArchNoIsle) continue;
      auto [it, fresh] = origin.try_emplace(c.isle, c.cx, c.cy);
      it->second = {std::min(it->second.first, c.cx), std::min(it->second.second, c.cy)};
    }
    for (const auto& c : archipelago_.Clusters()) {
      if (c.isle == datakit::kArchNoIsle) continue;
      TAISquare& s = ai_->Square(c.isle, c.cy - origin[c.isle].second, c.cx - origin[c.isle].first);
      s.cluster = grid_->get_cluster_at(c.cx, c.cy);
      s.clusterX = static_cast<uint16_t>(c.cx);
      s.clusterY = static_cast<uint16_t>(c.cy);
    }
  }

  // The mission-start passes in their order, over the two isles.
  void GroupAtMissionStart() {
    for (int isle : {0, 1}) {
      ai_->GroupOwnUnits(isle);
      ai_->GroupEnemyUnits(isle);
      ai_->UpdateEnemySighting(isle);
    }
    ai_->GroupRemainingOwnUnits();
    ai_->GroupRemainingEnemyUnits();
    for (int isle : {0, 1}) ai_->FormConvoyGroups(isle);
  }

  // The group of player 0's AI that holds an entity.
  static TAIGroup* GroupOf(const Entity* e) { return e->state->tacticalAiGroups[0]; }

  // An entity of a template for a player, placed exactly at (x, z) (the creation snaps the
  // position to the template's placement step).
  static Entity* Place(const char* name, int owner, int x, int z) {
    Entity* e = EntityWorld::Spawn(name, owner, x, z);
    if (e != nullptr) MoveTo(e, x, z);
    return e;
  }

  // Moves an entity (its integer and float positions).
  static void MoveTo(Entity* e, int x, int z) {
    e->state->position[0] = x;
    e->state->position[2] = z;
    e->state->floatPosition[0] = static_cast<float>(x);
    e->state->floatPosition[2] = static_cast<float>(z);
  }

  datakit::Archipelago archipelago_;
  std::unique_ptr<AIT> ai_;
};

TEST_F(GroupingTest, UnitsShareAGroupWithinTheRadiusOfTheirKindAndDomain) {
  // Units with one letter share a group, with the status given; others do not.
  struct Unit {
    const char* name;
    int owner;
    int x;
    int32_t aiOrder;
    char group;
    int status;
  };
  const int own = 100;                  // z on isle 0
  const int enemy = ClusterWorld(130);  // z on isle 1
  const struct {
    const char* what;
    int z;
    std::vector<Unit> units;
  } cases[] = {
      {"tanks 80 apart (6400)", own, {{"tank", 0, 100, 0, 'a', 0}, {"tank", 0, 180, 0, 'a', 0}}},
      {"tanks 95 apart (9025)", own, {{"tank", 0, 100, 0, 'a', 0}, {"tank", 0, 195, 0, 'b', 0}}},
      {"tank and jet 200 apart (6666)", own, {{"tank", 0, 100, 0, 'a', 0}, {"jet", 0, 300, 0, 'a', 0}}},
      {"tank and jet 230 apart (8816)", own, {{"tank", 0, 100, 0, 'a', 0}, {"jet", 0, 330, 0, 'b', 0}}},
      {"ships 250 apart (6944)", own, {{"ship", 0, 100, 0, 'a', 0}, {"ship", 0, 350, 0, 'a', 0}}},
      {"ship and tank side by side", own, {{"ship", 0, 100, 0, 'a', 0}, {"tank", 0, 110, 0, 'b', 0}}},
      {"lone Ant, Magpie, Klaywor", own,
       {{"ant", 0, 100, 0, 'a', kGroupRepair}, {"magpie", 0, 300, 0, 'b', kGroupCollect},
        {"klaywor", 0, 500, 0, 'c', kGroupBuilding}}},
      {"a defence order whatever the type", own,
       {{"ant", 0, 100, kGroupDefence, 'a', kGroupDefence}, {"tank", 0, 400, kGroupDefence, 'b', kGroupDefence}}},
      {"a Klaywor neither takes nor joins", own,
       {{"klaywor", 0, 100, 0, 'a', kGroupBuilding}, {"tank", 0, 110, 0, 'b', 0}, {"tank", 0, 120, 0, 'b', 0}}},
      {"enemies 120 apart (14400)", enemy,
       {{"tank", 1, 100, 0, 'a', kEnemyReleased}, {"tank", 1, 220, 0, 'a', kEnemyReleased}}},
      {"enemies 130 apart (16900)", enemy,
       {{"tank", 1, 100, 0, 'a', kEnemyReleased}, {"tank", 1, 230, 0, 'b', kEnemyReleased}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewAi();
    std::vector<Entity*> units;
    for (const Unit& u : c.units) {
      Entity* e = Place(u.name, u.owner, u.x, c.z);
      ASSERT_NE(e, nullptr);
      e->state->aiOrder = u.aiOrder;
      units.push_back(e);
    }
    GroupAtMissionStart();
    for (size_t i = 0; i < units.size(); ++i) {
      TAIGroup* g = GroupOf(units[i]);
      ASSERT_NE(g, nullptr) << "unit " << i;
      EXPECT_EQ(g->status, c.units[i].status) << "unit " << i;
      EXPECT_EQ(ai_->GetIsleOfEntity(units[i]), c.units[i].owner) << "unit " << i;
      for (size_t j = 0; j < i; ++j) {
        EXPECT_EQ(g == GroupOf(units[j]), c.units[i].group == c.units[j].group) << "units " << j << " and " << i;
      }
    }
    ai_.reset();
    DeleteAllEntities();
  }
}

TEST_F(GroupingTest, ANewGroupTakesAtMostOneAntAndOneMagpie) {
  std::vector<Entity*> units;
  for (const char* name : {"tank", "ant", "ant", "magpie", "magpie"}) units.push_back(Place(name, 0, 100, 100));
  GroupAtMissionStart();
  ASSERT_EQ(ai_->ownGroups[0].Count(), 2);
  int members = 0;
  for (uint16_t g = 0; g < 2; ++g) {
    TAIGroup* group = ai_->ownGroups[0].Get(g);
    int ants = 0;
    int magpies = 0;
    for (uint16_t i = 0; i < group->GetUnitCount(); ++i) {
      ants += group->GetUnit(i)->TypeCode() == kTypeAnt;
      magpies += group->GetUnit(i)->TypeCode() == kTypeMagpie;
    }
    EXPECT_EQ(ants, 1);
    EXPECT_EQ(magpies, 1);
    members += group->GetUnitCount();
  }
  EXPECT_EQ(members, 5);
}

TEST_F(GroupingTest, AnEnemyThatDrivesAwayLeavesItsGroupAtTheNextTurnStart) {
  LogCapture log;
  const int z = ClusterWorld(130);
  Entity* first = Place("tank", 1, 100, z);
  Entity* second = Place("tank", 1, 200, z);
  GroupAtMissionStart();
  TAIGroup* group = GroupOf(first);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(GroupOf(second), group);
  // Within 125 it stays.
  MoveTo(second, 225, z);
  ai_->ReorganizeEnemyGroups();
  EXPECT_EQ(GroupOf(second), group);
  // 126 away it leaves and forms a group of its own on the same isle.
  MoveTo(second, 226, z);
  ai_->ReorganizeEnemyGroups();
  TAIGroup* own = GroupOf(second);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, group);
  EXPECT_EQ(GroupOf(first), group);
  EXPECT_EQ(own->status, kEnemyReleased);
  EXPECT_TRUE(ai_->enemyGroups[1].Contains(own));
  EXPECT_EQ(group->GetUnitCount(), 1);
  const std::string tai = log.Read("tai.log");
  EXPECT_NE(tai.find("\n Unit tank is too far from origin group, remove"), std::string::npos) << tai;
  EXPECT_NE(tai.find("\n\t\tCREATING NEW GROUP : "), std::string::npos) << tai;
  EXPECT_NE(tai.find("\n\t\tEnd of creating NEW GROUP : isle = 1"), std::string::npos) << tai;
}

TEST_F(GroupingTest, AnEnemyGroupOnAnotherIsleMovesToThatIslesList) {
  const int z = ClusterWorld(130);
  Entity* tank = Place("tank", 1, 100, z);
  Entity* jet = Place("jet", 0, 300, 300);
  Entity* guard = Place("tank", 0, 900, 300);
  GroupAtMissionStart();
  TAIGroup* group = GroupOf(tank);
  ASSERT_TRUE(ai_->enemyGroups[1].Contains(group));
  TAIGroup* hunter = GroupOf(jet);
  TAIGroup* linked = GroupOf(guard);
  ASSERT_NE(hunter, linked);
  // An air group fighting it keeps it engaged; the group linked to it forgets its saved status.
  hunter->enemyGroup = group;
  linked->linkedGroup = group;
  linked->savedStatus = kGroupPatrol;
  group->status = kEnemyEngaged;
  MoveTo(tank, 100, 100);
  ai_->ReorganizeEnemyGroups();
  EXPECT_FALSE(ai_->enemyGroups[1].Contains(group));
  EXPECT_TRUE(ai_->enemyGroups[0].Contains(group));
  EXPECT_EQ(group->ownerList, &ai_->enemyGroups[0]);
  EXPECT_EQ(group->status, kEnemyEngaged);
  EXPECT_EQ(linked->savedStatus, 0);
  // Unwatched, it is released.
  hunter->enemyGroup = nullptr;
  MoveTo(tank, 100, z);
  ai_->ReorganizeEnemyGroups();
  EXPECT_TRUE(ai_->enemyGroups[1].Contains(group));
  EXPECT_EQ(group->status, kEnemyReleased);
}

TEST_F(GroupingTest, AnEnemyGroupSeenOnceCountsDownOverThreeTurnStarts) {
  const int z = ClusterWorld(130);
  Entity* tank = Place("tank", 1, 100, z);
  tank->state->seenMask = 1;  // seen by player 0's team
  GroupAtMissionStart();
  TAIGroup* group = GroupOf(tank);
  ASSERT_NE(group, nullptr);
  const auto inSight = [&] { return (group->flags >> 5) & 1; };
  const auto counter = [&] { return (group->flags >> 6) & 3; };
  EXPECT_EQ(inSight(), 1u);
  EXPECT_EQ(counter(), 0u);
  tank->state->seenMask = 0;
  for (uint32_t expected : {2u, 1u, 0u, 0u}) {
    ai_->UpdateEnemySighting(1);
    EXPECT_EQ(inSight(), 0u);
    EXPECT_EQ(counter(), expected);
  }
  // Heard counts as seen; radar only while not jammed.
  tank->state->radarMask = 1;
  tank->state->jammedMask = 1;
  ai_->UpdateEnemySighting(1);
  EXPECT_EQ(inSight(), 0u);
  tank->state->heardMask = 1;
  ai_->UpdateEnemySighting(1);
  EXPECT_EQ(inSight(), 1u);
}

TEST_F(GroupingTest, TransportersLeaveTheirGroupsForConvoys) {
  Entity* ship = Place("ship", 0, 100, 100);
  Entity* loaded = Place("alligator", 0, 150, 100);
  Entity* empty = Place("alligator", 0, 200, 100);
  Entity* lone = Place("alligator", 0, 900, 100);  // on the second square, far away
  for (Entity* t : {loaded, empty, lone}) t->state->cargoCapacity = t->state->freeCargoSpace = 4;
  loaded->state->freeCargoSpace = 2;
  GroupAtMissionStart();
  TAIGroup* fleet = GroupOf(ship);
  ASSERT_NE(fleet, nullptr);
  EXPECT_EQ(fleet->GetUnitCount(), 1);
  EXPECT_EQ(fleet->status, kGroupFree);
  TAIGroup* convoy = GroupOf(loaded);
  ASSERT_NE(convoy, nullptr);
  EXPECT_EQ(GroupOf(empty), convoy);
  EXPECT_EQ(convoy->status, kGroupConvoy);
  EXPECT_EQ(convoy->unloadingFlag, 1);
  ASSERT_NE(GroupOf(lone), nullptr);
  EXPECT_NE(GroupOf(lone), convoy);
  EXPECT_EQ(GroupOf(lone)->status, kGroupConvoy);
  EXPECT_EQ(GroupOf(lone)->unloadingFlag, 0);
  EXPECT_EQ(GroupOf(lone)->square, &ai_->Square(0, 0, 1));
  // The lone transporter's own group was emptied and stays in the list, destroyed.
  int destroyed = 0;
  for (uint16_t g = 0; g < ai_->ownGroups[0].Count(); ++g) destroyed += ai_->ownGroups[0].Get(g)->status == kGroupDestroyed;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ai_->ownGroups[0].Count(), 4);
}

TEST_F(GroupingTest, OwnGroupsTurnFromAnEmptiedEnemyGroupToTheNearestOne) {
  LogCapture log;
  const int z = ClusterWorld(130);
  Entity* scout = Place("tank", 0, 100, z + 300);
  Entity* near = Place("tank", 1, 600, z);
  Entity* far = Place("tank", 1, 1000, z);
  // Made last, the mover is the first of its player's entities, so the regrouping meets it
  // before the group it drives to.
  Entity* mover = Place("tank", 1, 100, z);
  GroupAtMissionStart();
  TAIGroup* mine = GroupOf(scout);
  TAIGroup* emptied = GroupOf(mover);
  TAIGroup* nearGroup = GroupOf(near);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(emptied, nullptr);
  ASSERT_NE(nearGroup, emptied);
  ASSERT_NE(GroupOf(far), nearGroup);
  mine->enemyGroup = emptied;
  mine->moveTargetGroup = emptied;
  mine->linkedGroup = emptied;
  // The only member drives next to another group: it changes group, and the emptied group's
  // last known place is where it went.
  MoveTo(mover, 620, z);
  ai_->ReorganizeEnemyGroups();
  EXPECT_EQ(GroupOf(mover), nearGroup);
  EXPECT_EQ(emptied->GetUnitCount(), 0);
  EXPECT_EQ(emptied->status, kEnemyDestroyed);
  EXPECT_EQ(emptied->originX, 620);
  EXPECT_EQ(mine->enemyGroup, nearGroup);
  EXPECT_EQ(mine->moveTargetGroup, nearGroup);
  EXPECT_EQ(mine->linkedGroup, nearGroup);
  EXPECT_EQ(ai_->FindNearestEnemyGroup(nearGroup), GroupOf(far));
  // A group whose members all died remembers no place (INT_MAX): its heir is still found.
  TAIGroup* dead = GroupOf(far);
  mine->enemyGroup = dead;
  far->state->destructionTime = 1.0f;
  ai_->ReorganizeEnemyGroups();
  EXPECT_EQ(dead->GetUnitCount(), 0);
  EXPECT_EQ(dead->originX, INT_MAX);
  EXPECT_EQ(mine->enemyGroup, nearGroup);
  EXPECT_NE(log.Read("tai.log").find("\n\t\tAdding unit tank(" + std::to_string(static_cast<int>(mover->Id())) + ") to " +
                                     std::to_string(nearGroup->id) + " unit is changing group"),
            std::string::npos);
}

TEST_F(GroupingTest, IslesAndSquaresOfEntities) {
  Entity* home = Place("tank", 0, 100, 100);
  Entity* enemyIsle = Place("tank", 0, ClusterWorld(129) + 10, ClusterWorld(130) + 10);
  Entity* noIsle = Place("tank", 0, ClusterWorld(130) + 100, 100);  // nearest square: (129, 128)
  Entity* offMap = Place("tank", 0, -20000, -20000);
  EXPECT_EQ(ai_->GetIsleOfEntity(home), 0);
  EXPECT_EQ(ai_->GetIsleOfEntity(enemyIsle), 1);
  EXPECT_EQ(ai_->GetIsleOfEntity(noIsle), 0);
  EXPECT_EQ(ai_->GetIsleOfEntity(offMap), kNoIsle);
  EXPECT_EQ(ai_->GetIsleOfEntity(nullptr), kNoIsle);
  // A cluster origin met exactly answers at once; otherwise the nearest origin.
  EXPECT_EQ(ai_->FindNearestSquare(129 * 64, 130 * 64), &ai_->Square(1, 0, 1));
  EXPECT_EQ(ai_->FindNearestSquare(130 * 64 + 40, 128 * 64 + 5), &ai_->Square(0, 0, 1));
  // Units the passes leave over (here: the one on no isle) go to the nearest square's isle.
  GroupAtMissionStart();
  ASSERT_NE(GroupOf(noIsle), nullptr);
  EXPECT_EQ(GroupOf(noIsle)->square, &ai_->Square(0, 0, 1));
  EXPECT_TRUE(ai_->ownGroups[0].Contains(GroupOf(noIsle)));
  EXPECT_EQ(ai_->FindGroupSquare(GroupOf(home)), &ai_->Square(0, 0, 0));
}

TEST_F(GroupingTest, BuildingsAreFiledAndUnitsInsideThemWaitToGrow) {
  SetFootprint(EntityWorld::Template("pillbox", "BPillbox", kCategoryBuilding), 20, 20, 20, 20, 8);
  UnitTemplate* stationary = EntityWorld::Template("ionstar", "UnitIonstar", kCategoryUnit);
  stationary->unitType = kStaticUnit;
  SetFootprint(stationary, 20, 20, 20, 20, 8);
  Entity* pillbox = Place("pillbox", 0, 300, 100);
  Entity* gun = Place("ionstar", 0, 600, 100);
  Entity* enemyPillbox = Place("pillbox", 1, 300, ClusterWorld(130));
  Entity* inside = Place("tank", 0, 300, 100);
  Entity* hq = Place("klaywor", 0, 300, 100);
  Entity* transporter = Place("alligator", 0, 100, 300);
  Entity* carried = Place("tank", 0, 100, 300);
  for (Entity* e : {inside, hq}) e->state->transpId = pillbox->Id();
  carried->state->transpId = transporter->Id();
  transporter->state->cargoCapacity = 4;
  ASSERT_NE(dynamic_cast<UnitKlaywor*>(hq), nullptr);
  dynamic_cast<UnitKlaywor*>(hq)->entity_inside = kTypeHQMilitary;
  GroupAtMissionStart();
  ASSERT_NE(GroupOf(inside), nullptr);
  EXPECT_EQ(GroupOf(inside)->status, kGroupGrowing);
  EXPECT_EQ(GroupOf(hq), nullptr);
  EXPECT_EQ(GroupOf(carried), nullptr);
  EXPECT_NE(GroupOf(transporter), nullptr);
  EXPECT_EQ(GroupOf(pillbox), nullptr);
  EXPECT_EQ(GroupOf(gun), nullptr);
  ASSERT_EQ(ai_->ownBuildings[0].count(), 2);
  EXPECT_EQ(ai_->ownBuildings[0].Get(0)->entityId, pillbox->Id());
  EXPECT_EQ(ai_->ownBuildings[0].Get(1)->entityId, gun->Id());
  EXPECT_EQ(ai_->ownBuildings[0].Get(1)->square, &ai_->Square(0, 0, 1));
  ASSERT_EQ(ai_->enemyBuildings[1].count(), 1);
  EXPECT_EQ(ai_->enemyBuildings[1].Get(0)->entityId, enemyPillbox->Id());
  for (Entity* e : {pillbox, gun, enemyPillbox}) EXPECT_NE(e->state->groupMask & 1, 0) << e->TemplateName();
  EXPECT_TRUE(AIT::IsFiringType(gun));
  EXPECT_FALSE(AIT::IsFiringType(pillbox));
}

TEST_F(GroupingTest, DockMarkersAreTheNeutralPlayersNearestOnTheIsle) {
  EntityWorld::Template("DC_Air", "GeneralHelper", kCategoryObject);
  EntityWorld::Template("dc_water", "GeneralHelper", kCategoryObject);
  Entity* ship = Place("ship", 0, 300, 100);
  const int z = ClusterWorld(130);
  Entity* farAir = Place("DC_Air", kNeutralPlayer, 900, 100);
  Entity* nearAir = Place("DC_Air", kNeutralPlayer, 500, 100);
  Place("DC_Air", 1, 310, 100);                 // not the neutral player's
  Place("DC_Air", kNeutralPlayer, 300, z);      // on isle 1
  Entity* harbour = Place("dc_water", kNeutralPlayer, 100, 100);
  Entity* otherIsle = Place("dc_water", kNeutralPlayer, 300, z);
  GroupAtMissionStart();
  TAIGroup* group = GroupOf(ship);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(farAir, nullptr);
  EXPECT_EQ(ai_->FindDockMarker(group, 2), nearAir);
  EXPECT_EQ(ai_->FindDockMarker(group, 3), harbour);
  EXPECT_EQ(ai_->FindNearestDockMarker(1, group, 3), otherIsle);
  EXPECT_EQ(ai_->FindDockMarker(group, 1), nullptr);
  TAIGroup empty;
  EXPECT_EQ(ai_->FindDockMarker(&empty, 2), nullptr);
}

TEST_F(GroupingTest, TheHomeIslesFreeGroupIsTheFirstOfStatusNineteen) {
  Entity* a = Place("tank", 0, 100, 100);
  Entity* b = Place("tank", 0, 400, 100);
  Entity* c = Place("tank", 0, 800, 100);
  GroupAtMissionStart();
  EXPECT_EQ(ai_->FindHomeFreeGroup(), nullptr);
  GroupOf(c)->status = kGroupFree19;
  GroupOf(b)->status = kGroupFree19;
  // The list holds a's, b's and c's groups in that order (squares, then tiles in order).
  ASSERT_EQ(ai_->ownGroups[0].Get(0), GroupOf(a));
  EXPECT_EQ(ai_->FindHomeFreeGroup(), GroupOf(b));
}

TEST_F(GroupingTest, ALaterUnitJoinsTheNearGroupsThatTakeItOrFormsItsOwn) {
  Entity* tank = Place("tank", 0, 100, 100);
  GroupAtMissionStart();
  TAIGroup* group = GroupOf(tank);
  ASSERT_NE(group, nullptr);
  Entity* near = Place("tank", 0, 150, 100);
  ai_->AssignUnitToGroup(near);
  EXPECT_EQ(GroupOf(near), group);
  EXPECT_EQ(group->GetUnitCount(), 2);
  // Held already: nothing changes.
  ai_->AssignUnitToGroup(near);
  EXPECT_EQ(group->GetUnitCount(), 2);
  // A ship does not fit a ground group: a free group of its own.
  Entity* ship = Place("ship", 0, 120, 100);
  ai_->AssignUnitToGroup(ship);
  ASSERT_NE(GroupOf(ship), nullptr);
  EXPECT_NE(GroupOf(ship), group);
  EXPECT_EQ(GroupOf(ship)->status, kGroupFree);
  EXPECT_TRUE(ai_->ownGroups[0].Contains(GroupOf(ship)));
  // On no isle it stays alone.
  Entity* lost = Place("tank", 0, -20000, -20000);
  ai_->AssignUnitToGroup(lost);
  EXPECT_EQ(GroupOf(lost), nullptr);
}

}  // namespace
}  // namespace kvz::test
