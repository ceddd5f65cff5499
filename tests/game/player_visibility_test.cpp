// Tests of the player visibility recomputes: the always-visible rules, the masks the sighting
// lists turn into, which players each recompute touches, and what the team then knows.
#include "game/player_visibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/entity_world.h"
#include "entities/tai_unit_list.h"
#include "support/null_services.h"

namespace kvz {
namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Every sight call of this test, in call order: the entity and which of the two scans it was.
std::vector<std::pair<EntityID, char>> g_sightCalls;

// An entity whose sight finds what the test says: its detection list (entity, kind) and its
// hearing list are filled from the script on every UpdateSight, as the entity classes fill them.
class ScriptedEntity : public Entity {
 public:
  bool UpdateSight() override { return Fill('s'); }
  bool UpdateSightAlt() override { return Fill('a'); }
  bool IsRadarJammer() override { return jammer; }
  void UpdateFriendsInRadar() override { ++friendCalls; }

  std::vector<std::pair<Entity*, int32_t>> detects;
  std::vector<std::pair<Entity*, int32_t>> hears;
  bool jammer = false;
  int friendCalls = 0;

 private:
  bool Fill(char scan) {
    g_sightCalls.emplace_back(Id(), scan);
    state->seen->clear();
    state->heard->clear();
    for (auto& [e, kind] : detects) state->seen->add_with_value(e, kind);
    for (auto& [e, kind] : hears) state->heard->add_with_value(e, kind);
    return !detects.empty();
  }
};

class PlayerVisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sightCalls.clear();
    ResetPlayerVisibility();
    test::EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    test::EntityWorld::Template("depot", "BDummyBuilding", kCategoryBuilding);
    test::EntityWorld::Template("creator", "UnitCreator", kCategoryUnit);
    GameStateStruct& game = GetGameState();
    // Players 0 and 1 against 2 and 3; player 0 plays here.
    game.AddAllianceMember(0, 0);
    game.AddAllianceMember(0, 1);
    game.AddAllianceMember(1, 2);
    game.AddAllianceMember(1, 3);
    for (int p : {0, 1}) {
      game.Player(p)->alliance = 0;
      game.Player(p)->teamMask = 0x3;
    }
    for (int p : {2, 3}) {
      game.Player(p)->alliance = 1;
      game.Player(p)->teamMask = 0xC;
    }
    game.localPlayer = 0;
    game.allianceWithTurn = 0;
  }
  void TearDown() override { ResetPlayerVisibility(); }

  // A scripted entity of a template for a player, registered so that id lists find it.
  static ScriptedEntity* Make(const char* templateName, int player) {
    auto* e = new ScriptedEntity();
    e->unitTemplate = FindUnitTemplate(templateName, false);
    AddEntityToPlayer(e, player);
    e->state->entityId = GetEntityTable().AllocateEntityID(player);
    GetEntityTable().RegisterEntity(e->Id(), e);
    return e;
  }

  static void SetMasks(Entity* e, uint32_t seen, uint32_t radar, uint32_t jammed, uint32_t heard) {
    e->state->seenMask = seen;
    e->state->radarMask = radar;
    e->state->jammedMask = jammed;
    e->state->heardMask = heard;
  }

  static std::vector<uint32_t> Masks(const Entity* e) {
    return {e->state->seenMask, e->state->radarMask, e->state->jammedMask, e->state->heardMask};
  }

  test::EntityWorld world_;
};

TEST_F(PlayerVisibilityTest, EnemyBuildingsCreatorsAndNeutralEntitiesAreSeenByAllAfterARecompute) {
  ScriptedEntity* depot = Make("depot", 2);
  ScriptedEntity* creator = Make("creator", 3);
  ScriptedEntity* neutralTank = Make("tank", kNeutralPlayer);
  ScriptedEntity* neutralDepot = Make("depot", kNeutralPlayer);
  ScriptedEntity* enemyTank = Make("tank", 2);
  for (Entity* e : {static_cast<Entity*>(depot), static_cast<Entity*>(creator), static_cast<Entity*>(neutralTank),
                    static_cast<Entity*>(neutralDepot), static_cast<Entity*>(enemyTank)}) {
    SetMasks(e, 0, 0, 0, 0);
  }
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(depot->state->seenMask, kAll);
  EXPECT_EQ(creator->state->seenMask, kAll);
  EXPECT_EQ(neutralTank->state->seenMask, kAll);
  EXPECT_EQ(neutralDepot->state->seenMask, kAll);
  // An enemy unit nobody sights is known to its owner alone.
  EXPECT_EQ(Masks(enemyTank), (std::vector<uint32_t>{0x4, 0, 0, 0x4}));

  SetMasks(neutralTank, 0, 0, 0, 0);
  SetMasks(depot, 0, 0, 0, 0);
  GetPlayerVisibility().RecomputeForAiPlayer(2);
  EXPECT_EQ(neutralTank->state->seenMask, kAll);
  EXPECT_EQ(depot->state->seenMask, kAll);
}

TEST_F(PlayerVisibilityTest, TheLocalRecomputeTurnsSightingListsIntoMasksInAllianceOrder) {
  ScriptedEntity* own = Make("tank", 0);
  ScriptedEntity* ally = Make("tank", 1);
  ScriptedEntity* enemy = Make("tank", 2);
  ScriptedEntity* enemy2 = Make("tank", 3);
  ScriptedEntity* stranger = Make("tank", 5);  // in no alliance: untouched
  SetMasks(stranger, 0x20, 0x1, 0x1, 0x20);
  own->detects = {{enemy, kDetectedBySight}, {enemy2, kDetectedByRadar}};
  ally->detects = {{enemy2, kDetectedAsJammer}};  // jammed for the ally's enemies, 2 and 3
  ally->hears = {{enemy, kDetectedBySight}, {enemy2, kDetectedByRadar}};
  enemy->detects = {{own, kDetectedBySight}, {ally, 7}};  // kind 7 changes no mask
  GetPlayerVisibility().RecomputeLocal();

  EXPECT_EQ(GetPlayerVisibility().passPlayer, 0);
  EXPECT_EQ(Masks(enemy), (std::vector<uint32_t>{0x4 | 0x1, 0, 0, 0x4 | 0x2}));
  EXPECT_EQ(Masks(enemy2), (std::vector<uint32_t>{0x8, 0x1, 0xC, 0x8}));
  EXPECT_EQ(Masks(own), (std::vector<uint32_t>{0x1 | 0x4, 0, 0, 0x1}));
  EXPECT_EQ(Masks(ally), (std::vector<uint32_t>{0x2, 0, 0, 0x2}));
  EXPECT_EQ(Masks(stranger), (std::vector<uint32_t>{0x20, 0x1, 0x1, 0x20}));
  // Own player, ally, then the enemies in the order of the alliance table.
  const std::vector<std::pair<EntityID, char>> order = {
      {own->Id(), 's'}, {ally->Id(), 's'}, {enemy->Id(), 's'}, {enemy2->Id(), 's'}};
  EXPECT_EQ(g_sightCalls, order);
}

// An enemy jammer lists its friends: their radar contacts are lost to the local team, which
// still knows what it hears.
TEST_F(PlayerVisibilityTest, OnlyOnRadarWhileJammedIsNotKnownButHeardIs) {
  ScriptedEntity* own = Make("tank", 0);
  ScriptedEntity* enemyJammer = Make("tank", 3);
  ScriptedEntity* jammed = Make("tank", 2);
  ScriptedEntity* jammedButHeard = Make("tank", 3);
  ScriptedEntity* onRadar = Make("tank", 3);
  own->detects = {{jammed, kDetectedByRadar}, {jammedButHeard, kDetectedByRadar}, {onRadar, kDetectedByRadar}};
  own->hears = {{jammedButHeard, kDetectedBySight}};
  enemyJammer->detects = {{jammed, kDetectedAsJammer}, {jammedButHeard, kDetectedAsJammer}};
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(Masks(jammed), (std::vector<uint32_t>{0x4, 0x1, 0x3, 0x4}));
  const uint32_t team = GetGameState().Player(0)->teamMask;
  EXPECT_FALSE(jammed->state->VisibleToTeam(team));
  EXPECT_TRUE(jammedButHeard->state->VisibleToTeam(team));
  EXPECT_TRUE(onRadar->state->VisibleToTeam(team));
}

// The marked flags of the computer players' tactical-AI records are cleared by a sighting or a
// radar contact, not by a jammer entry, which jams the entity for the jammer's enemies (2 and 3
// of player 0).
TEST_F(PlayerVisibilityTest, AJammerEntrySetsTheJammedBitAndKeepsTheMarkedFlags) {
  struct Records : test::NullComputerPlayers {
    void ClearMarked(Entity* entity, int player) override { cleared.emplace_back(entity->Id(), player); }
    std::vector<std::pair<EntityID, int>> cleared;
  } ai;
  InstallComputerPlayers(&ai);
  GetGameState().Player(1)->control = kPlayerComputer;
  GetGameState().Player(3)->control = kPlayerComputer;
  GetGameState().Player(0)->control = kPlayerHuman;
  ScriptedEntity* target = Make("tank", 2);
  ScriptedEntity* other = Make("tank", 2);
  SetMasks(target, 0, 0, 0, 0);
  TAIUnitList list(true);
  list.add_with_value(target, kDetectedAsJammer);
  GetPlayerVisibility().MarkDetected(list, 0);
  EXPECT_EQ(Masks(target), (std::vector<uint32_t>{0, 0, 0xC, 0}));
  EXPECT_TRUE(ai.cleared.empty());

  list.clear();
  list.add_with_value(other, kDetectedByRadar);
  list.add_with_value(target, kDetectedBySight);
  GetPlayerVisibility().MarkDetected(list, 0);
  const std::vector<std::pair<EntityID, int>> cleared = {
      {other->Id(), 1}, {other->Id(), 3}, {target->Id(), 1}, {target->Id(), 3}};
  EXPECT_EQ(ai.cleared, cleared);
  EXPECT_EQ(Masks(target), (std::vector<uint32_t>{0x1, 0, 0xC, 0}));
  InstallComputerPlayers(nullptr);
}

// A list that keeps no values reads -1 for every entry: marking it clears the computer players'
// marks of every entity it still names and sets no mask; nobody is heard from it.
TEST_F(PlayerVisibilityTest, AListWithoutValuesOnlyClearsMarks) {
  struct Records : test::NullComputerPlayers {
    void ClearMarked(Entity* entity, int player) override { cleared.emplace_back(entity->Id(), player); }
    std::vector<std::pair<EntityID, int>> cleared;
  } ai;
  InstallComputerPlayers(&ai);
  GetGameState().Player(3)->control = kPlayerComputer;
  ScriptedEntity* target = Make("tank", 2);
  ScriptedEntity* gone = Make("tank", 2);
  ScriptedEntity* emptied = Make("tank", 2);
  SetMasks(target, 0x4, 0, 0, 0x4);
  TAIUnitList list(false);
  list.add(target);
  list.add(gone);
  list.add(emptied);
  list.clear_entry(emptied);
  gone->state->destructionTime = 0.5f;
  GetPlayerVisibility().MarkDetected(list, 0);
  GetPlayerVisibility().MarkSeenThisPass(list, 0);
  EXPECT_EQ(ai.cleared, (std::vector<std::pair<EntityID, int>>{{target->Id(), 3}}));
  EXPECT_EQ(Masks(target), (std::vector<uint32_t>{0x4, 0, 0, 0x4}));
  gone->state->destructionTime = -1.0f;
  InstallComputerPlayers(nullptr);
}

TEST_F(PlayerVisibilityTest, RecomputeForPlayerChangesNothingForTheAllianceOnTurnOrTheNeutralPlayer) {
  ScriptedEntity* own = Make("tank", 0);
  ScriptedEntity* enemy = Make("tank", 2);
  ScriptedEntity* neutral = Make("tank", kNeutralPlayer);
  own->detects = {{enemy, kDetectedBySight}};
  enemy->detects = {{own, kDetectedBySight}};
  for (Entity* e : {static_cast<Entity*>(own), static_cast<Entity*>(enemy), static_cast<Entity*>(neutral)}) {
    SetMasks(e, 0x100, 0x200, 0x400, 0x800);
  }
  GetGameState().allianceWithTurn = 0;
  for (int player : {0, 1, kNeutralPlayer}) {
    GetPlayerVisibility().RecomputeForPlayer(player);
    for (Entity* e : {static_cast<Entity*>(own), static_cast<Entity*>(enemy), static_cast<Entity*>(neutral)}) {
      EXPECT_EQ(Masks(e), (std::vector<uint32_t>{0x100, 0x200, 0x400, 0x800})) << player;
    }
  }
  EXPECT_TRUE(g_sightCalls.empty());

  // Player 2 waits: its enemies' masks are rebuilt, its own side sights with the other scan.
  GetPlayerVisibility().RecomputeForPlayer(2);
  EXPECT_EQ(Masks(own), (std::vector<uint32_t>{0x1 | 0x4, 0, 0, 0x1}));
  EXPECT_EQ(Masks(enemy), (std::vector<uint32_t>{0x100 | 0x1, 0x200, 0x400, 0x800}));
  const std::vector<std::pair<EntityID, char>> order = {{enemy->Id(), 'a'}, {own->Id(), 's'}};
  EXPECT_EQ(g_sightCalls, order);
}

TEST_F(PlayerVisibilityTest, RecomputeForPlayerResetsEveryMaskOfAnAlwaysVisibleEnemy) {
  ScriptedEntity* depot = Make("depot", 0);
  SetMasks(depot, 0, 0x10, 0x10, 0x10);
  GetGameState().allianceWithTurn = 0;
  GetPlayerVisibility().RecomputeForPlayer(3);
  EXPECT_EQ(Masks(depot), (std::vector<uint32_t>{kAll, 0, 0, 0x1}));
  // The local recompute sets only its seen mask.
  SetMasks(depot, 0, 0x10, 0x10, 0x10);
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(Masks(depot), (std::vector<uint32_t>{kAll, 0x10, 0x10, 0x10}));
}

TEST_F(PlayerVisibilityTest, TheComputerPlayersRecomputeResetsOnlySeenMasks) {
  ScriptedEntity* aiUnit = Make("tank", 2);
  ScriptedEntity* human = Make("tank", 0);
  human->detects = {{aiUnit, kDetectedBySight}};
  aiUnit->detects = {{human, kDetectedByRadar}};
  SetMasks(aiUnit, 0x10, 0x10, 0x10, 0x10);
  SetMasks(human, 0x10, 0x10, 0x10, 0x10);
  GetPlayerVisibility().RecomputeForAiPlayer(2);
  EXPECT_EQ(Masks(aiUnit), (std::vector<uint32_t>{0x4 | 0x1, 0x10, 0x10, 0x10}));
  EXPECT_EQ(Masks(human), (std::vector<uint32_t>{0x1, 0x10, 0x10, 0x10}));
  // Only the enemies of the computer player sight.
  const std::vector<std::pair<EntityID, char>> order = {{human->Id(), 's'}};
  EXPECT_EQ(g_sightCalls, order);
}

TEST_F(PlayerVisibilityTest, AOnePlayerMissionReSightsOnlyTheLocalPlayersEntities) {
  GameStateStruct& game = GetGameState();
  game.allianceMemberCount[0] = 0;
  game.allianceMemberCount[1] = 0;
  ScriptedEntity* own = Make("tank", 0);
  ScriptedEntity* other = Make("tank", 2);
  SetMasks(other, 0x10, 0x10, 0x10, 0x10);
  SetMasks(own, 0x10, 0x10, 0x10, 0x10);
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(Masks(own), (std::vector<uint32_t>{0x1, 0, 0, 0x1}));
  EXPECT_EQ(Masks(other), (std::vector<uint32_t>{0x10, 0x10, 0x10, 0x10}));
  const std::vector<std::pair<EntityID, char>> order = {{own->Id(), 's'}};
  EXPECT_EQ(g_sightCalls, order);
}

// The recompute reset the jammed masks of both sides: the jammers of both list their friends.
TEST_F(PlayerVisibilityTest, EveryRadarJammerListsItsFriendsAtTheEndOfARecompute) {
  ScriptedEntity* jammer = Make("tank", 0);
  ScriptedEntity* plain = Make("tank", 0);
  ScriptedEntity* enemyJammer = Make("tank", 2);
  ScriptedEntity* stranger = Make("tank", 5);  // in no alliance
  jammer->jammer = true;
  enemyJammer->jammer = true;
  stranger->jammer = true;
  GetPlayerVisibility().RecomputeLocal();
  EXPECT_EQ(jammer->friendCalls, 1);
  EXPECT_EQ(plain->friendCalls, 0);
  EXPECT_EQ(enemyJammer->friendCalls, 1);
  EXPECT_EQ(stranger->friendCalls, 0);
  GetGameState().allianceWithTurn = 1;
  GetPlayerVisibility().RecomputeForPlayer(0);
  EXPECT_EQ(jammer->friendCalls, 2);
  EXPECT_EQ(enemyJammer->friendCalls, 2);
}

// A plain reference of the rebuild after a hit on a player of the waiting alliance, against
// seeded worlds: every kind of entry (also unknown kinds), entries of entities being destroyed or
// unregistered, always-visible enemies, jammers of both sides and, with odd seeds, two computer
// players whose records each sighting clears (with even seeds nobody keeps records).
TEST_F(PlayerVisibilityTest, RecomputeForPlayerMatchesAPlainReferenceOnSeededWorlds) {
  struct Records : test::NullComputerPlayers {
    void ClearMarked(Entity* entity, int player) override { cleared.emplace_back(entity->Id(), player); }
    std::vector<std::pair<EntityID, int>> cleared;
  };
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto roll = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    Records ai;
    InstallComputerPlayers(&ai);
    const bool computers = seed % 2 == 1;
    GetGameState().Player(1)->control = computers ? kPlayerComputer : kPlayerEmpty;
    GetGameState().Player(3)->control = computers ? kPlayerComputer : kPlayerEmpty;
    std::vector<ScriptedEntity*> all;
    for (int i = 0; i < 40; ++i) {
      const int owner = i % 9 == 8 ? kNeutralPlayer : roll(4);
      const int shape = roll(10);
      all.push_back(Make(shape == 0 ? "depot" : shape == 1 ? "creator" : "tank", owner));
      all.back()->jammer = roll(6) == 0;
      SetMasks(all.back(), rng(), rng(), rng(), rng());
    }
    std::set<const Entity*> gone;
    for (int i = 0; i < 4; ++i) {
      ScriptedEntity* e = all[static_cast<size_t>(roll(40))];
      gone.insert(e);
      if (i % 2 == 0) {
        e->state->destructionTime = 0.5f;
      } else {
        GetEntityTable().UnregisterEntity(e->Id());
      }
    }
    for (ScriptedEntity* e : all) {
      for (int k = roll(12); k > 0; --k) e->detects.emplace_back(all[static_cast<size_t>(roll(40))], roll(5));
      for (int k = roll(6); k > 0; --k) e->hears.emplace_back(all[static_cast<size_t>(roll(40))], roll(3));
    }
    const int hit = 2 + roll(2);
    GetGameState().allianceWithTurn = 0;

    // The reference: the enemies of the hit player start over, then every entity of the two
    // alliances marks its lists for its owner, and every jammer among them marks its list again.
    std::map<const Entity*, std::vector<uint32_t>> expected;
    for (ScriptedEntity* e : all) {
      const int owner = e->state->owner;
      const uint32_t own = 1u << owner;
      const bool always = owner == kNeutralPlayer || e->Category() == kCategoryBuilding || e->TypeCode() == kTypeCreator;
      expected[e] = owner < 2 ? std::vector<uint32_t>{always ? kAll : own, 0, 0, own} : Masks(e);
    }
    std::vector<std::pair<EntityID, int>> cleared;
    auto mark = [&](const ScriptedEntity* e) {
      const int owner = e->state->owner;
      for (const auto& [target, kind] : e->detects) {
        if (gone.count(target) != 0) continue;
        if (computers && kind != kDetectedAsJammer) {
          for (int keeper : {1, 3}) cleared.emplace_back(target->Id(), keeper);
        }
        if (kind == kDetectedBySight) expected[target][0] |= 1u << owner;
        if (kind == kDetectedByRadar) expected[target][1] |= 1u << owner;
        if (kind == kDetectedAsJammer) expected[target][2] |= owner < 2 ? 0xCu : 0x3u;
      }
    };
    for (ScriptedEntity* e : all) {
      if (e->state->owner == kNeutralPlayer) continue;
      mark(e);
      for (const auto& [target, kind] : e->hears) {
        if (gone.count(target) == 0 && kind == kDetectedBySight) expected[target][3] |= 1u << e->state->owner;
      }
    }
    for (ScriptedEntity* e : all) {
      if (e->state->owner != kNeutralPlayer && e->jammer) mark(e);
    }

    GetPlayerVisibility().RecomputeForPlayer(hit);
    for (ScriptedEntity* e : all) EXPECT_EQ(Masks(e), expected[e]) << "entity of player " << e->state->owner;
    std::sort(cleared.begin(), cleared.end());
    std::sort(ai.cleared.begin(), ai.cleared.end());
    EXPECT_EQ(ai.cleared, cleared);
    InstallComputerPlayers(nullptr);
    for (ScriptedEntity* e : all) e->state->destructionTime = -1.0f;
    DeleteAllEntities();
  }
}

}  // namespace
}  // namespace kvz
