// A small world for the group fight and danger-list tests: computer player 1 (alliance 0) with
// its AI object installed in its player record, enemy player 2 (alliance 1), tanks made in code
// with chosen attack values and health, and own and enemy groups filed in the AI's isle lists.
#pragma once

#include <initializer_list>

#include "ai/ait.h"
#include "ai/tai_group.h"
#include "entities/entity_world.h"
#include "game/game_state.h"

namespace kvz::test {

class FightWorld {
 public:
  static constexpr int kOwn = 1;
  static constexpr int kFoe = 2;

  FightWorld() {
    tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank->unitType = kHeavyGroundUnit;
    GameStateStruct& gs = GetGameState();
    for (int p : {kOwn, kFoe}) {
      PlayerRecord* record = gs.Player(p);
      record->alliance = p == kOwn ? 0 : 1;
      record->teamMask = 1 << p;
      gs.AddAllianceMember(record->alliance, p);
    }
    gs.Player(kOwn)->control = kPlayerComputer;
    ai.SetPlayerIndex(kOwn);
    gs.Player(kOwn)->tacticalAi = &ai;
    GetGameOptions().difficulty = 0;
  }
  ~FightWorld() {
    GetGameState().Player(kOwn)->tacticalAi = nullptr;
    GetGameOptions().difficulty = 0;
  }
  FightWorld(const FightWorld&) = delete;
  FightWorld& operator=(const FightWorld&) = delete;

  // A unit of the template at (x, z) whose attack value against every unit type is `attack`.
  Entity* Unit(int player, int x, int z, int attack, int health = 100, const char* templateName = "tank") {
    Entity* e = EntityWorld::Spawn(templateName, player, x, z);
    // Exactly where asked (the creation snaps to the placement step).
    e->state->position[0] = x;
    e->state->position[2] = z;
    for (int& a : e->state->attack) a = attack;
    e->state->armorBase = 0;
    e->state->maxHealth = 100;
    e->state->health = health;
    return e;
  }
  // Seen by the own player.
  static void Detect(Entity* e) { e->state->seenMask |= 1u << kOwn; }

  TAIGroup* OwnGroup(std::initializer_list<Entity*> members, uint8_t status = kGroupFree, int isle = 0) {
    TAIGroup* g = ai.NewGroup(&ai.ownGroups[isle], 0);
    ai.ownGroups[isle].Add(g);
    for (Entity* e : members) g->AddUnit(e);
    g->status = status;
    g->UpdateKind();
    return g;
  }
  TAIGroup* EnemyGroup(std::initializer_list<Entity*> members, int isle = 0) {
    TAIGroup* g = ai.NewGroup(&ai.enemyGroups[isle], 0);
    ai.enemyGroups[isle].Add(g);
    for (Entity* e : members) g->AddUnit(e);
    g->status = kEnemyReleased;
    g->UpdateKind();
    return g;
  }

  EntityWorld world;
  AIT ai;
  UnitTemplate* tank = nullptr;
};

}  // namespace kvz::test
