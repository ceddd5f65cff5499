// Tests of the entity pass and the player entity lists: updates, visibility to the local team,
// deletion of dead entities with every reference cleared, and the list searches.
#include "entities/entity_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "buildings/b_academy.h"
#include "entities/bullet.h"
#include "entities/entity_world.h"
#include "entities/tai_unit_list.h"
#include "render/screen_marks.h"
#include "support/entity_seam_recorders.h"
#include "support/log_capture.h"
#include "support/null_services.h"

namespace kvz {
namespace {

std::vector<EntityID> g_updated;

class EntityPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_updated.clear();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    test::EntityWorld::Template("boom", "Explosion", kCategoryObject);
    test::EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
    test::EntityWorld::Template("thq", "BHQMilitary", kCategoryBuilding);
    test::EntityWorld::Template("academy", "BAcademy", kCategoryBuilding);
    GetGameState().Player(0)->teamMask = 0x3;
  }

  static int ListLength(int player) {
    int n = 0;
    for (Entity* e = GetGameState().Player(player)->entityList; e; e = e->nextOfOwner) ++n;
    return n;
  }

  test::EntityWorld world_;
  test::EntityUiRecorder ui_;
  test::EntityMissionRecorder missions_;
};

TEST_F(EntityPassTest, NewEntitiesGoToTheHeadOfTheirPlayersList) {
  Entity* a = test::EntityWorld::Spawn("tank", 4);
  Entity* b = test::EntityWorld::Spawn("tank", 4);
  EXPECT_EQ(GetGameState().Player(4)->entityList, b);
  EXPECT_EQ(b->nextOfOwner, a);
  EXPECT_EQ(a->Owner(), 4);
  EXPECT_EQ(RemoveEntityFromPlayer(b), 0);
  EXPECT_EQ(RemoveEntityFromPlayer(b), -2);
  EXPECT_EQ(GetGameState().Player(4)->entityList, a);
  AddEntityToPlayer(b, 4);
  EXPECT_EQ(FindPlayerEntityOfType(kTypeNashorn, 4, nullptr), b);
  EXPECT_EQ(FindPlayerEntityOfType(kTypeNashorn, 4, a), a);  // the start itself counts
  EXPECT_EQ(FindPlayerEntityOfType(kTypeHQEconomyMode, 4, nullptr), nullptr);
  Entity* hq = test::EntityWorld::Spawn("hq", 4);
  EXPECT_EQ(FindEconomyHQ(4), hq);
  EXPECT_EQ(FindEconomyHQ(5), nullptr);
}

TEST_F(EntityPassTest, EveryEntityIsUpdatedAndTwoDeadOnesGoInOnePass) {
  struct Counting : public Entity {
    Counting() = default;
    int Update(float gameTime) override {
      g_updated.push_back(state->entityId);
      lastTime = gameTime;
      return Entity::Update(gameTime);
    }
    float lastTime = 0.0f;
  };
  std::vector<Counting*> made;
  for (int i = 0; i < 4; ++i) {
    auto* e = new Counting();
    e->state->entityId = GetGameServer().AllocateEntityID(2);
    GetGameServer().RegisterEntity(e->Id(), e);
    AddEntityToPlayer(e, 2);
    made.push_back(e);
  }
  // A shot in flight at three of them: the dead leave its targets, the living one stays.
  auto shot = std::make_unique<Bullet>();
  TAIUnitList& targets = shot->GetTargets();
  for (Entity* e : {made[0], made[1], made[3]}) targets.add(e);
  GetBulletList().Add(std::move(shot));
  // The first in the list (made last) and the last in the list die.
  made[3]->Destroy(-1.0f);
  made[0]->Destroy(-1.0f);
  EntityID firstId = made[0]->Id();
  EntityID lastId = made[3]->Id();
  RunEntityPass(12.5f);
  EXPECT_EQ(g_updated.size(), 4u);
  EXPECT_FLOAT_EQ(made[1]->lastTime, 12.5f);
  EXPECT_EQ(ListLength(2), 2);
  EXPECT_EQ(GetGameServer().FindRegisteredEntity(firstId), nullptr);
  ASSERT_EQ(targets.count(), 3);
  EXPECT_NE(targets.get_id(0), firstId);
  EXPECT_EQ(targets.get_id(1), made[1]->Id());
  EXPECT_NE(targets.get_id(2), lastId);
  GetBulletList().Clear();
}

// When an entity's animation frame counter goes down during its update (the animation wrapped
// or restarted), the pass asks for its node effects to restart (flag 0x800). The counter
// compares unsigned, so a step to -1 counts as going up.
// The pass remembers the order it walked each list in, to ask for the coming entities ahead:
// whatever became of the list since (entities joined, left, deleted, put back in another
// place, the list emptied and filled anew), the next pass updates each entity of the list as
// it stands once, in its order, and no other.
TEST_F(EntityPassTest, EachPassWalksTheListAsItStandsNow) {
  struct Counting : public Entity {
    int Update(float) override {
      g_updated.push_back(state->entityId);
      return 0;
    }
  };
  constexpr int kPlayer = 5;
  const auto make = [] {
    auto* e = new Counting();
    e->state->entityId = GetGameServer().AllocateEntityID(kPlayer);
    GetGameServer().RegisterEntity(e->Id(), e);
    AddEntityToPlayer(e, kPlayer);
    return static_cast<Entity*>(e);
  };
  const auto listed = [] {
    std::vector<EntityID> ids;
    for (Entity* e = GetGameState().Player(kPlayer)->entityList; e; e = e->nextOfOwner) ids.push_back(e->Id());
    return ids;
  };
  // The n-th entity of the list, from its head.
  const auto at = [](int n) {
    Entity* e = GetGameState().Player(kPlayer)->entityList;
    while (n-- > 0) e = e->nextOfOwner;
    return e;
  };
  struct Case {
    const char* what;
    void (*change)(Entity* (*at)(int), Entity* (*make)());
  };
  const Case cases[] = {
      {"unchanged", [](Entity* (*)(int), Entity* (*)()) {}},
      {"one joined", [](Entity* (*)(int), Entity* (*make)()) { make(); }},
      {"twenty joined", [](Entity* (*)(int), Entity* (*make)()) { for (int i = 0; i < 20; ++i) make(); }},
      {"the head left", [](Entity* (*at)(int), Entity* (*)()) { RemoveEntityFromPlayer(at(0)); }},
      {"a middle one deleted",
       [](Entity* (*at)(int), Entity* (*)()) {
         Entity* e = at(3);
         RemoveEntityFromPlayer(e);
         DestroyEntityObject(e);
       }},
      {"the last one put back at the head",
       [](Entity* (*at)(int), Entity* (*)()) {
         Entity* e = at(0);
         while (e->nextOfOwner) e = e->nextOfOwner;
         RemoveEntityFromPlayer(e);
         AddEntityToPlayer(e, kPlayer);
       }},
      {"all but two deleted, then one joined",
       [](Entity* (*at)(int), Entity* (*make)()) {
         while (at(2) != nullptr) {
           Entity* e = at(2);
           RemoveEntityFromPlayer(e);
           DestroyEntityObject(e);
         }
         make();
       }},
      {"all deleted and ten new ones",
       [](Entity* (*at)(int), Entity* (*make)()) {
         while (Entity* e = at(0)) {
           RemoveEntityFromPlayer(e);
           DestroyEntityObject(e);
         }
         for (int i = 0; i < 10; ++i) make();
       }},
  };
  // Entities that left the list live on (out of every list) until the end of the test.
  std::vector<std::unique_ptr<Entity>> left;
  for (int i = 0; i < 12; ++i) make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_updated.clear();
    RunEntityPass(1.0f);
    ASSERT_EQ(g_updated, listed());
    std::vector<EntityID> before = listed();
    c.change(+at, +make);
    for (EntityID id : before) {
      Entity* e = GetGameServer().FindEntity(id);
      bool inList = false;
      for (Entity* l = at(0); l; l = l->nextOfOwner) inList |= l == e;
      if (e != nullptr && !inList) left.emplace_back(e);
    }
    g_updated.clear();
    RunEntityPass(2.0f);
    EXPECT_EQ(g_updated, listed());
  }
}

TEST_F(EntityPassTest, AFrameCounterThatGoesDownRestartsTheNodeEffects) {
  struct Stepping : public Entity {
    int Update(float) override {
      state->animationFrame = next;
      return 0;
    }
    int32_t next = 0;
  };
  struct Case {
    int32_t before;
    int32_t after;
    bool restart;
  };
  const Case cases[] = {
      {10, 11, false}, {10, 10, false}, {10, 9, true}, {49, 0, true}, {5, -1, false}, {-1, 3, true}, {0, 0, false},
  };
  auto* e = new Stepping();
  e->state->entityId = GetGameServer().AllocateEntityID(3);
  GetGameServer().RegisterEntity(e->Id(), e);
  AddEntityToPlayer(e, 3);
  for (const Case& c : cases) {
    e->state->flags &= ~0x800u;
    e->state->animationFrame = c.before;
    e->next = c.after;
    RunEntityPass(1.0f);
    EXPECT_EQ((e->state->flags & 0x800u) != 0, c.restart) << c.before << " -> " << c.after;
  }
  // Set, the flag stays for the node-effect pass, which clears it.
  e->state->flags |= 0x800u;
  e->state->animationFrame = 1;
  e->next = 2;
  RunEntityPass(2.0f);
  EXPECT_NE(e->state->flags & 0x800u, 0u);
}

// A tank at rest is left out of the order step and the update, which would do nothing; each thing
// that gives it something to do brings them back in the same pass.
TEST_F(EntityPassTest, ATankAtRestIsLeftAloneUntilItHasSomethingToDo) {
  struct Case {
    const char* what;
    void (*give)(Entity&);
    bool (*done)(const Entity&);
  };
  const Case cases[] = {
      {"an order queued", [](Entity& e) { e.AddActionCommand(5, 0, 0, kNoEntity, 0); },
       [](const Entity& e) { return e.orders.count == 0; }},
      {"cargo waiting to go out", [](Entity& e) { e.SetSendOutPending(); },
       [](const Entity& e) { return !e.cargoSendOutPending; }},
      {"a move starting",
       [](Entity& e) {
         // As StartPathMovement starts it: the segments with the record's mark.
         e.state->move_segments.resize(3);
         e.state->move_start_pending = 1;
         e.state->move_duration = 1000.0f;
         e.moveOrShotStarted = true;
       },
       [](const Entity& e) { return e.state->move_start_pending == 0 && (e.state->flags & kStateBusy) != 0; }},
      {"its destruction begun", [](Entity& e) { e.state->destructionTime = 0.0f; },
       [](const Entity&) { return GetGameState().Player(4)->entityList == nullptr; }},
  };
  for (const Case& c : cases) {
    Entity* tank = test::EntityWorld::Spawn("tank", 4);
    ASSERT_TRUE(tank->RestsWhenIdle());
    RunEntityPass(1.0f);
    c.give(*tank);
    RunEntityPass(2.0f);
    EXPECT_TRUE(c.done(*tank)) << c.what;
    while (Entity* e = GetGameState().Player(4)->entityList) {
      e->state->destructionTime = 0.0f;
      RunEntityPass(3.0f);
    }
  }
}

// The mark of a started move or shot stays until the pass finds both over: while either lasts
// the tank is updated; once both are over the mark goes and the tank rests again.
TEST_F(EntityPassTest, AStartedMoveOrShotKeepsATankUpdatedUntilBothAreOver) {
  Entity* tank = test::EntityWorld::Spawn("tank", 4);
  ASSERT_TRUE(tank->RestsWhenIdle());
  EntityState& s = *tank->state;
  RunEntityPass(1.0f);
  EXPECT_FALSE(tank->moveOrShotStarted);
  // A move under way: the update takes its start (and makes the unit busy).
  s.move_segments.resize(3);
  s.move_start_pending = 1;
  s.move_duration = 1000.0f;
  tank->moveOrShotStarted = true;
  RunEntityPass(2.0f);
  EXPECT_EQ(s.move_start_pending, 0);
  EXPECT_TRUE(tank->moveOrShotStarted);
  // Over: the next pass drops the mark and leaves the tank alone (a pending start it would take
  // if it updated the tank stays pending).
  s.move_segments.clear();
  s.move_start_pending = 1;
  RunEntityPass(3.0f);
  EXPECT_FALSE(tank->moveOrShotStarted);
  EXPECT_EQ(s.move_start_pending, 1);
  s.move_start_pending = 0;
}

TEST_F(EntityPassTest, ADeletedEntityReadsAsNoneEverywhere) {
  test::LogCapture log;
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  Entity* other = test::EntityWorld::Spawn("tank", 0);
  GameStateStruct& game = GetGameState();
  game.selectionHead = tank;
  tank->nextSelected = other;
  game.hoverEntities[0] = enemy;
  tank->state->attackable->add(enemy);
  TAIUnitList watch(true);
  watch.add_with_value(enemy, 5);
  EntityID id = enemy->Id();
  enemy->Destroy(-1.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(GetGameServer().FindEntity(id), nullptr);
  EXPECT_EQ(GetGameServer().FindRegisteredEntity(id), nullptr);
  EXPECT_EQ(watch.get(0), nullptr);
  EXPECT_EQ(watch.count(), 1);
  EXPECT_EQ(tank->state->attackable->get_id(0), TAIUnitList::kEmptySlot);
  EXPECT_EQ(game.hoverEntities[0], nullptr);
  EXPECT_EQ(ListLength(2), 0);
  // A unit heads the rest of the selection: it is refreshed in the next frame.
  EXPECT_NE(game.frameFlags & kFrameFlagRefreshSelection, 0u);
  char line[64];
  std::snprintf(line, sizeof line, ": Deleting entity %8x\n", id);
  const std::string logged = log.Read("log.log");
  const size_t at = logged.find(line);
  ASSERT_NE(at, std::string::npos);
  // The line names the source file from the source tree's top, whatever folder the game was
  // built in, and starts a line of its own.
  const size_t start = logged.rfind('\n', at) + 1;
  EXPECT_EQ(logged.substr(start, at - start).rfind("src/entities/entity_pass.cpp:", 0), 0u) << logged.substr(start, at - start);

  // A selected entity that dies leaves the selection and closes the unit panel.
  game.frameFlags = 0;
  other->Destroy(-1.0f);
  RunEntityPass(2.0f);
  EXPECT_EQ(ui_.actionPanelClosed, 1);
  EXPECT_EQ(tank->nextSelected, nullptr);
  EXPECT_EQ(game.selectionHead, tank);
}

// Every entity deleted at once (a mission unloaded): the last frame's status bars and screen
// points go with them, so that a pick before the next frame (a click right after the unload)
// finds no freed entity among them.
TEST_F(EntityPassTest, DeletingEveryEntityEmptiesTheLastFramesScreenMarks) {
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  ResetStatusBarRects();
  ResetEntityScreenPoints();
  AddStatusBarRect(10, 10, 20, 4, 0, tank);
  AddEntityScreenPoint(10, 10, 8, tank);
  AddEntityScreenPoint(40, 10, 8, enemy);
  DeleteAllEntities();
  EXPECT_EQ(StatusBarRectCount(), 0);
  EXPECT_EQ(EntityScreenPointCount(), 0);
}

TEST_F(EntityPassTest, ExplosionsAndRocketsAreNoLoss) {
  GameStateStruct& game = GetGameState();
  Entity* tank = test::EntityWorld::Spawn("tank", 0);
  game.selectionHead = tank;
  Entity* boom = test::EntityWorld::Spawn("boom", kNeutralPlayer);
  ASSERT_NE(boom, nullptr);
  boom->Destroy(-1.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(game.frameFlags & kFrameFlagRefreshSelection, 0u);
  EXPECT_EQ(ListLength(kNeutralPlayer), 0);
}

TEST_F(EntityPassTest, VisibilityFollowsTheLocalTeamsMasks) {
  Entity* enemy = test::EntityWorld::Spawn("tank", 2);
  EntityState& s = *enemy->state;
  s.flags &= ~static_cast<uint32_t>(kStateLocallyVisible);
  struct Case {
    uint32_t seen, heard, radar, jammed;
    bool visible;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false},  {0x2, 0, 0, 0, true},  {0, 0x1, 0, 0, true},  {0, 0, 0x1, 0, true},
      {0, 0, 0x1, 0x2, false}, {0, 0x2, 0x1, 0x1, true}, {0x4, 0, 0, 0, false},
  };
  int becameVisible = 0;
  bool was = false;
  for (const Case& c : cases) {
    s.seenMask = c.seen;
    s.heardMask = c.heard;
    s.radarMask = c.radar;
    s.jammedMask = c.jammed;
    RunEntityPass(1.0f);
    EXPECT_EQ((s.flags & kStateLocallyVisible) != 0, c.visible);
    if (c.visible && !was) ++becameVisible;
    was = c.visible;
  }
  EXPECT_EQ(static_cast<int>(missions_.visible.size()), becameVisible);
}

TEST_F(EntityPassTest, LosingTheMilitaryHqEndsASinglePlayerMission) {
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  Entity* thq = test::EntityWorld::Spawn("thq", 0);
  thq->Destroy(-1.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(game.appMode, AppMode::MissionLost);

  game.appMode = AppMode::Mission;
  Entity* created = test::EntityWorld::Spawn("thq", 0);
  created->state->flags |= kStateNetworkCreated;
  created->Destroy(-1.0f);
  Entity* enemyHq = test::EntityWorld::Spawn("thq", 2);
  enemyHq->Destroy(-1.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(game.appMode, AppMode::Mission);

  Entity* network = test::EntityWorld::Spawn("thq", 0);
  NetworkGameFlag() = 1;
  network->Destroy(-1.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(game.appMode, AppMode::Mission);
}

TEST_F(EntityPassTest, TheDyingMarkedDeadAreDeletedByTheNextPass) {
  Entity* dying = test::EntityWorld::Spawn("tank", 3);
  Entity* alive = test::EntityWorld::Spawn("tank", 3);
  dying->Destroy(30.0f);
  MarkDyingEntitiesDead();
  EXPECT_FLOAT_EQ(dying->state->isDead, 1.0f);
  EXPECT_FLOAT_EQ(alive->state->isDead, 0.0f);
  RunEntityPass(1.0f);
  EXPECT_EQ(ListLength(3), 1);
  EXPECT_EQ(GetGameState().Player(3)->entityList, alive);
}

// The pass looks through a list again only after an entity was marked dead or joined a list:
// each way an entity of a list the last pass found clean comes to be dead gets it deleted by
// the next pass.
TEST_F(EntityPassTest, AnEntityThatDiesAfterACleanPassGoesInTheNext) {
  struct Case {
    const char* what;
    void (*kill)(Entity* victim);
  };
  const Case cases[] = {
      {"destroyed at once", [](Entity* victim) { victim->Destroy(-1.0f); }},
      {"its destruction time ran out",
       [](Entity* victim) {
         victim->Destroy(30.0f);
         MarkDyingEntitiesDead();
       }},
      {"dead while out of the lists, then back in its own",
       [](Entity* victim) {
         RemoveEntityFromPlayer(victim);
         victim->Destroy(-1.0f);
         RunEntityPass(2.0f);  // finds its old list without it
         AddEntityToPlayer(victim, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entity* victim = test::EntityWorld::Spawn("tank", 3);
    Entity* other = test::EntityWorld::Spawn("tank", 3);
    RunEntityPass(1.0f);
    ASSERT_EQ(ListLength(3), 2);
    c.kill(victim);
    RunEntityPass(3.0f);
    EXPECT_EQ(ListLength(3), 1);
    EXPECT_EQ(GetGameState().Player(3)->entityList, other);
    other->Destroy(-1.0f);
    RunEntityPass(4.0f);
    ASSERT_EQ(ListLength(3), 0);
  }
}

TEST_F(EntityPassTest, AnEconomyHqIsTakenOutAndReportedButKeptUntilUnload) {
  // The own player's headquarters: its report loses the mission.
  test::NullUi ui;
  test::NullMissions missions;
  InstallUi(&ui);
  InstallMissions(&missions);
  GetGameState().appMode = AppMode::Mission;
  Entity* hq = test::EntityWorld::Spawn("hq", 0);
  EntityID id = hq->Id();
  hq->Destroy(-1.0f);
  RunEntityPass(1.0f);
  InstallUi(nullptr);
  InstallMissions(nullptr);
  EXPECT_EQ(GetGameState().appMode, AppMode::MissionLost);
  EXPECT_EQ(ListLength(0), 0);
  EXPECT_EQ(GetGameServer().FindEntity(id), nullptr);
  EXPECT_EQ(GetGameServer().FindRegisteredEntity(id), hq);
  DeleteAllEntities();
  EXPECT_EQ(GetGameServer().FindRegisteredEntity(id), nullptr);
}

TEST_F(EntityPassTest, AcademiesAreRefreshed) {
  // Every player's academy that researches finishes its research; an idle one is unaffected.
  auto* academy = dynamic_cast<BAcademy*>(test::EntityWorld::Spawn("academy", 1));
  auto* second = dynamic_cast<BAcademy*>(test::EntityWorld::Spawn("academy", 6));
  auto* idle = dynamic_cast<BAcademy*>(test::EntityWorld::Spawn("academy", 6));
  ASSERT_TRUE(academy && second && idle);
  academy->state->AddProductionOrder(academy->unitTemplate, 1);
  second->state->AddProductionOrder(second->unitTemplate, 1);
  RefreshAcademies();
  EXPECT_TRUE(academy->finishNow);
  EXPECT_TRUE(second->finishNow);
  EXPECT_FALSE(idle->finishNow);
}

}  // namespace
}  // namespace kvz
