// Group fights: the strength comparison of an own and an enemy group, the choice between attack,
// defence and flight by the game's difficulty, the turn's fight decision, the reaction of a
// moving or joining group met by an enemy, building targets and the enemies a group sees.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/ait.h"
#include "ai/tai_distance.h"
#include "ai/tai_fight_weights.h"
#include "ai/tai_group.h"
#include "base/log_manager.h"
#include "entities/boxed_enemies.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "platform/sys.h"

namespace kvz {

namespace {

// Flee and defence thresholds by GameDifficulty (0 middle, 1 easiest, 2 hardest).
constexpr float kFleeThresholds[3] = {3.0f, 3.0f, 3.0f};
// A comparison above the row's value makes the group defend, so a higher value means attacking at
// worse odds. A comparison of 0.85 defends in row 0 (0.8) and attacks in row 2 (0.9).
constexpr float kDefenceThresholds[3] = {0.8f, 0.7f, 0.9f};
// Squared distance (90 world units) below which an enemy group counts as near.
constexpr float kNearEnemyGroup2 = 8100.0f;
// Flag bits 1-4: travelling to a repairer, chosen as move target, repair partner engaged, path.
constexpr uint32_t kMoveFlags =
    TAIGroup::kToRepairer | TAIGroup::kChosenAsTarget | TAIGroup::kRepairEngaged | TAIGroup::kHasPath;

// A difficulty outside 0 to 2 falls back to row 0, which keeps the index inside the threshold
// tables.
int DifficultyRow() {
  const int32_t d = GetGameOptions().difficulty;
  return d >= 0 && d <= 2 ? d : 0;
}

// Gives null both for a player without a record and for one without a tactical AI, so callers need
// a single test.
AIT* AiOfPlayer(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  return record != nullptr ? record->tacticalAi : nullptr;
}

// Service, transport and collector classes do not count as combat units.
bool IsCombatUnit(const Entity& e) {
  if (e.Category() != kCategoryUnit) return false;
  switch (e.TypeCode()) {
    case kTypeAnt:
    case kTypeCrux:
    case kTypeKlaywor:
    case kTypeMagpie:
    case kTypeSpider:
    case kTypeXodom:
      return false;
    default:
      return true;
  }
}

// Health / maximum health; 0 for an entity without a maximum (or with a negative health).
float HealthFraction(const Entity& e) {
  // The maximum is tested first because it is the divisor below.
  if (e.state->maxHealth <= 0 || e.state->health <= 0) return 0.0f;
  return static_cast<float>(e.state->health) / static_cast<float>(e.state->maxHealth);
}

bool IsMovingOrJoining(uint8_t status) { return status == kGroupMove || status == kGroupJoin; }

}  // namespace

float TAIGroup::FleeThreshold() { return kFleeThresholds[DifficultyRow()]; }
float TAIGroup::DefenceThreshold() { return kDefenceThresholds[DifficultyRow()]; }

// ---------------------------------------------------------------- strength comparison

float TAIGroup::CompareGroups(TAIGroup* enemy) {
  // The scope has to live until the end of the method, since the facts collected below look up the
  // commander bonus of every member on both sides.
  const BonusScope bonuses;
  // Purging comes before the counts are taken, as it shortens the lists. It can also empty a
  // group, and RemoveUnitAt then marks that group destroyed, so a caller may find a changed status
  // after a mere comparison.
  PurgeUnresolved(*this);
  if (enemy != nullptr) PurgeUnresolved(*enemy);
  const TAIUnitList* own = units.get();
  const TAIUnitList* other = enemy != nullptr ? enemy->units.get() : nullptr;
  const uint16_t ownCount = own != nullptr ? own->count() : 0;
  const uint16_t otherCount = other != nullptr ? other->count() : 0;

  // Each member's facts are worked out once; the buffers keep their room between calls.
  static thread_local std::vector<FightFacts> ownFacts;
  // The buffers are shared by all calls on a thread, so each call must refill them before reading.
  static thread_local std::vector<FightFacts> otherFacts;
  static thread_local std::vector<float> otherHealth;
  CollectFacts(own, ownFacts);
  CollectFacts(other, otherFacts);
  // otherHealth runs parallel to otherFacts: entry j of both belongs to the same enemy, which the
  // pair loop relies on.
  otherHealth.clear();
  uint32_t ownCombat = 0;
  uint32_t enemyCombat = 0;
  for (const FightFacts& v : otherFacts) {
    otherHealth.push_back(HealthFraction(*v.entity));
    if (IsCombatUnit(*v.entity)) ++enemyCombat;
  }
  uint32_t ownPower = 0;
  uint32_t enemyPower = 0;
  // Every own member is paired with every enemy in both directions. A pair adds its hit weight
  // times the health of the one that hits, so a damaged unit counts for less.
  for (const FightFacts& u : ownFacts) {
    if (IsCombatUnit(*u.entity)) ++ownCombat;
    const float hu = HealthFraction(*u.entity);
    for (size_t j = 0; j < otherFacts.size(); ++j) {
      const FightFacts& v = otherFacts[j];
      // The product is truncated for each pair, not at the end: weight 10 at health 0.55 adds 5,
      // and the minimum weight 4 at health 0.2 adds nothing.
      if (CanHurt(*u.entity, *v.entity)) ownPower += static_cast<uint32_t>(static_cast<float>(PairWeight(u, v)) * hu);
      if (CanHurt(*v.entity, *u.entity)) {
        enemyPower += static_cast<uint32_t>(static_cast<float>(PairWeight(v, u)) * otherHealth[j]);
      }
    }
  }
  // An enemy made up only of service units would otherwise divide by zero in the head count ratio.
  if (enemyCombat == 0) enemyCombat = 1;
  // Own power is scaled by the ratio of combat units. With 6 own against 3 enemy combat units and
  // own power 100, this gives 200; an enemy power of 150 then yields 150 / 200 = 0.75, where lower
  // is better for the own group.
  const float scaled =
      static_cast<float>(ownCombat) / static_cast<float>(enemyCombat) * static_cast<float>(ownPower);
  const uint32_t c = static_cast<uint32_t>(scaled);
  // c is 0 when no own member can hurt an enemy, when the own group has no combat unit, or when
  // there is no enemy group. It then stands for an impossible attack and is not used as a divisor.
  const float result = c == 0 ? kCannotAttack : static_cast<float>(enemyPower) / static_cast<float>(c);

  LogTai("\n Comparing groups : ENEMY( ");
  for (uint16_t j = 0; j < otherCount; ++j) {
    if (const Entity* v = other->get(j)) LogTai(" %s ", v->TemplateName());
  }
  LogTai(" ) vs. MY( ");
  for (uint16_t i = 0; i < ownCount; ++i) {
    if (const Entity* u = own->get(i)) LogTai(" %s ", u->TemplateName());
  }
  LogTai(") = %f", static_cast<double>(result));
  return result;
}

// Only a comparison strictly above the threshold defends; one equal to it attacks. Flight is not
// decided here but in startattackenemygroup.
uint8_t TAIGroup::FightModeFor(float comparison) {
  return comparison > DefenceThreshold() ? kFightDefend4 : kFightAttack3;
}

// Moves one value along the mode numbering and stops at kFightNoAction; a mode already at or
// beyond it stays as it is.
void TAIGroup::RaiseFightMode() {
  if (fightMode < kFightNoAction) ++fightMode;
}

// Sets the mode of a running fight from the ratio of losses to damage dealt, then corrects it by
// the present strength of both groups. Losses of 30 against 50 dealt give 0.6 and so
// kFightAttack2. UpdateFight calls it only after it has found that the enemy can still be
// attacked.
void TAIGroup::FightStatus() {
  LogTai("\n FightStatus : losses : %d damaged %d", static_cast<int32_t>(losses), static_cast<int32_t>(damageDealt));
  uint8_t mode;
  if (damageDealt == 0) {
    // Nothing dealt yet: no losses is the best ratio, any loss the worst.
    mode = losses == 0 ? kFightAttack1 : kFightDefend7;
  } else {
    const float r = static_cast<float>(losses) / static_cast<float>(damageDealt);
    if (r < 0.4f) {
      mode = kFightAttack1;
    } else if (r < 0.75f) {
      mode = kFightAttack2;
    } else if (r < 1.0f) {
      mode = kFightAttack3;
    } else if (r < 1.3f) {
      mode = kFightDefend4;
    } else if (r < 2.5f) {
      mode = kFightDefend6;
    } else if (r < 4.0f) {
      mode = kFightNoAction;
    } else {
      mode = kFightDefend7;
    }
  }
  fightMode = mode;
  // The ratio above looks back at the fight so far, while this looks at who is left. A comparison
  // of 3.2 exceeds the flee threshold of 3 and pushes the mode one value further.
  const float c = CompareGroups(enemyGroup);
  if (c > FleeThreshold()) RaiseFightMode();
  comparison = c;
}

// ---------------------------------------------------------------- fight or flee

void TAIGroup::startattackenemygroup(TAIGroup* enemy, int fleeChance) {
  // The comparison is made and stored before the null test below, so a call without an enemy still
  // updates comparison and clears enemyGroup, but leaves the status alone.
  comparison = CompareGroups(enemy);
  enemyGroup = enemy;
  // The draw is reduced to at most 100. With a fleeChance of 20 the draws 0 to 19 permit flight;
  // with 0 none does, which is how UpdateFight makes a group that starts a fight by itself stay in
  // it.
  const int r = platform::Rand() % 101;
  LogTai("\n startattackenemygroup : rand_fleeing_value = %d", r);
  if (enemy == nullptr) return;
  // Flight needs all four conditions. A group of fewer than 5 units, or one facing an enemy that
  // is already engaged, fights however bad the odds are.
  if (comparison > FleeThreshold() && r < fleeChance && enemy->status != kEnemyEngaged && !IsSmall()) {
    status = kGroupFleeing;
    enemy->status = kEnemyReleased;
    return;
  }
  enemy->status = kEnemyEngaged;
  status = kGroupFight;
  fightMode = FightModeFor(comparison);
}

void TAIGroup::EndFight() {
  if (fightMode == kFightBuilding) {
    // A building fight has no enemy group to release; its target is an entity.
    targetEntity = 0;
  } else if (enemyGroup != nullptr && enemyGroup->status != kEnemyDestroyed) {
    // A destroyed enemy keeps its status, because UpdateFight recognises it by that and makes the
    // player's groups let go of it.
    enemyGroup->status = kEnemyReleased;
  }
  maxHealthTotal -= static_cast<int32_t>(losses);
  // CheckDamage has to run while fightMode still holds the fight. With kFightNone it would
  // overwrite savedStatus, which holds what the group was doing before, if it finds the group
  // damaged.
  CheckDamage();
  // This mode marks a finished fight: the next UpdateFight that still finds an enemy group turns
  // it into kFightNone.
  fightMode = kFightDefend5;
  if (status != kGroupDamaged) {
    status = savedStatus;
    savedStatus = 0;
  }
}

// Returns the first group that qualifies in list order, not the nearest. It must be of the same
// kind and have some member within 90 units of one of ours, height included: deltas 60, 0 and 60
// give 7200 and pass. Groups without a resolving member do not match, as MinDistance then gives
// FLT_MAX.
TAIGroup* TAIGroup::FindNearEnemyGroup() {
  AIT* ai = AiOfPlayer(player);
  if (ai == nullptr) return nullptr;
  for (TAIGroupList& list : ai->enemyGroups) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* g = list.Get(i);
      if (g != nullptr && MinDistance(this, g) < kNearEnemyGroup2 && g->kind() == kind()) return g;
    }
  }
  return nullptr;
}

// Works through three cases in order: a fight against a building, a fight against a group, and no
// fight at all. The first two return early, so a group looks for a new enemy only when its
// fightMode was kFightNone on entry.
void TAIGroup::UpdateFight() {
  if (fightMode == kFightBuilding) {
    // The target is looked up by its id each time, since it may have been destroyed since the last
    // call.
    if (GetEntityTable().FindEntity(targetEntity) == nullptr) {
      EndFight();
      targetEntity = 0;
    } else {
      status = kGroupFight;
    }
    return;
  }
  if (fightMode != kFightNone) {
    TAIGroup* enemy = enemyGroup;
    if (enemy == nullptr) {
      EndFight();
      fightMode = kFightNone;
    } else if (fightMode == kFightDefend5) {
      // The finished fight is cleared in a call of its own; a new enemy is sought on the next one
      // at the earliest.
      fightMode = kFightNone;
    } else if (enemy->status == kEnemyDestroyed) {
      EndFight();
      // Every group of the player lets go of the destroyed enemy, this one included.
      if (AIT* ai = AiOfPlayer(player)) {
        for (TAIGroupList& list : ai->ownGroups) {
          for (uint16_t i = 0; i < list.Count(); ++i) {
            TAIGroup* g = list.Get(i);
            if (g != nullptr && g->enemyGroup == enemy) g->enemyGroup = nullptr;
          }
        }
      }
      // The loop above does not run when the player has no tactical AI, so the own pointer is
      // cleared here in any case.
      enemyGroup = nullptr;
    } else if ((enemy->flags & (1u << kSightShift)) != 0) {
      // Three flag bits starting at kSightShift decide how the fight goes on. With the lowest set,
      // the fight continues as long as the enemy can be attacked.
      comparison = CompareGroups(enemy);
      if (comparison >= kCannotAttack) {
        EndFight();
      } else {
        FightStatus();
        status = kGroupFight;
      }
    } else if ((enemy->flags & (6u << kSightShift)) != 0) {
      // 6 is binary 110, so this case is either of the two bits above the lowest. The fight is
      // opened anew, which gives the group another chance to flee.
      startattackenemygroup(enemy, 20);
    } else {
      EndFight();
      enemy->status = kEnemyReleased;
      enemyGroup = nullptr;
    }
    return;
  }

  // An attack takes precedence over sight: when kAttacked is set, only attackerGroup is considered
  // and the seen list is not searched, even if attackerGroup is null.
  const uint16_t seenCount = seenEnemies != nullptr ? seenEnemies->count() : 0;
  const bool attacked = (flags & kAttacked) != 0;
  LogTai("\n group %d see : %d enemies was_attacked = %d", static_cast<int32_t>(id), seenCount, attacked ? 1 : 0);
  TAIGroup* g = nullptr;
  if (attacked) {
    g = attackerGroup;
  } else if (seenCount > 0 && player < kTacticalAiSlots) {
    // The first seen unit that belongs to an enemy group decides, and the search stops there. The
    // player test above keeps the index inside tacticalAiGroups.
    for (uint16_t i = 0; i < seenCount && g == nullptr; ++i) {
      const Entity* e = seenEnemies->get(i);
      TAIGroup* holder = e != nullptr ? e->state->tacticalAiGroups[player] : nullptr;
      // Only an enemy group is fought (a seen unit of this player's own groups is not).
      if (holder != nullptr && !holder->IsOwn()) g = holder;
    }
  }
  // The status is copied because startattackenemygroup overwrites it. The cases below store what
  // the group should return to in savedStatus, after that call.
  const uint8_t old = status;
  if (g != nullptr) {
    switch (old) {
      case kGroupFree:
      case kGroupNewFree:
      case kGroupGrowing:
      case kGroupFree19:
        // An idle group has no task to return to, so its saved status is cleared.
        startattackenemygroup(g, 20);
        savedStatus = 0;
        break;
      case kGroupDefence:
      case kGroupKamikazeDefence:
      case kGroupExplore:
      case kGroupDefendPoint:
      case kGroupDefendUnit:
      case kGroupPatrol:
        // These groups have a standing task, which is remembered so that it can be taken up again
        // after the fight or flight.
        startattackenemygroup(g, 20);
        savedStatus = old;
        break;
      case kGroupMove:
      case kGroupJoin:
        // CheckInterception sets savedStatus itself, and may also leave the group on its way.
        CheckInterception(g);
        break;
      case kGroupBuilding:
        // A building group does not compare strength; it flees at once and remembers its work.
        status = kGroupFleeing;
        savedStatus = kGroupBuilding;
        break;
      case kGroupDamaged:
        ReleaseRepairTarget();
        startattackenemygroup(g, 20);
        savedStatus = kGroupDamaged;
        break;
      default:
        break;
    }
    return;
  }
  // Nobody was met, so only idle groups look around for an enemy group nearby.
  if (old == kGroupFree || old == kGroupNewFree || old == kGroupGrowing || old == kGroupFree19) {
    if (TAIGroup* near = FindNearEnemyGroup()) startattackenemygroup(near, 0);
  }
}

// ---------------------------------------------------------------- interception

void TAIGroup::CheckInterception(TAIGroup* enemy) {
  if (enemy == nullptr) return;
  if (status == kGroupMove) {
    LogTai("\n  Moving group was intercepted by enemy group : %d", static_cast<int32_t>(enemy->id));
    comparison = CompareGroups(enemy);
    // An enemy that cannot be attacked does not stop the march: status, route and target stay as
    // they were, and the comparison is reset so that the marker value does not linger.
    if (comparison >= kCannotAttack) {
      LogTai(" can't attack");
      comparison = 0.0f;
      return;
    }
    LogTai(" can attack");
    // Meeting the very group it was heading for means the march has reached its goal, so nothing
    // is marked for resuming.
    if (enemy == moveTargetGroup) {
      LogTai(" it's origin target");
      moveTargetGroup = nullptr;
    } else {
      LogTai(" it isn't origin target");
      // The group keeps what it was going to (its target group, which goes on waiting for it, or
      // its target entity) and goes on once this fight is over (AIT::ResumeInterruptedMove).
      // Letting go of it here, with the route gone, left the group free after the fight and its
      // objective dropped.
      if (moveTargetGroup != nullptr || targetEntity != 0) flags |= kMoveInterrupted;
    }
    savedStatus = kGroupMove;
  } else if (status == kGroupJoin) {
    LogTai("\n Joinnig group was intercepted by enemy group : %d", static_cast<int32_t>(enemy->id));
    // A joining group may be on the run from enemyGroup. Meeting that one again does not turn it
    // round; it keeps heading for the group it wants to join.
    if (enemy == enemyGroup) {
      LogTai(" it's origin group before which I flee");
      return;
    }
    LogTai(" it's another group, fight with it");
    comparison = CompareGroups(enemy);
    if (comparison >= kCannotAttack) {
      comparison = 0.0f;
      return;
    }
    // The group it was going to join is freed as well, since this one no longer comes. It loses
    // its route and its link, and takes back its saved status only if it was itself moving or
    // joining.
    if (TAIGroup* target = moveTargetGroup; target != nullptr && target->status <= 30) {
      target->path.reset();
      target->flags &= ~kMoveFlags;
      target->moveTargetGroup = nullptr;
      if (IsMovingOrJoining(target->status)) {
        target->status = target->savedStatus;
        target->savedStatus = 0;
      }
    }
    // The enemy it was fleeing from must be released here, before enemyGroup is overwritten below
    // and the link to it is lost.
    if (enemyGroup != nullptr) enemyGroup->status = kEnemyReleased;
    savedStatus = 0;
    moveTargetGroup = nullptr;
  } else {
    return;
  }
  // Both cases arrive here with a fresh comparison. An intercepted group attacks or defends but
  // does not flee.
  status = kGroupFight;
  fightMode = FightModeFor(comparison);
  enemyGroup = enemy;
  enemy->status = kEnemyEngaged;
  path.reset();
  // kMoveInterrupted is not part of kMoveFlags, so the mark set above outlives this clearing.
  flags &= ~kMoveFlags;
}

// ---------------------------------------------------------------- targets and sight

void TAIGroup::SetTargetEntity(EntityID target) {
  Entity* e = GetEntityTable().FindEntity(target);
  if (e == nullptr) return;
  // Within reach the fight begins at once, otherwise a route is sought. The limit is exclusive: a
  // ground group has a reach of 100 units, and a target at deltas 60, 0 and 80 (exactly 10000)
  // still needs a route.
  if (DistanceTo(e) < GetReach2()) {
    if (!IsFightableTarget(*e)) return;
    targetEntity = target;
    status = kGroupFight;
    fightMode = kFightBuilding;
    enemyGroup = nullptr;
    return;
  }
  pathIndex = 0;
  AIT* ai = AiOfPlayer(player);
  // Status and target change only once a route was found; a failed search leaves the group with
  // its earlier task.
  if (ai != nullptr && ai->PathTowardEntity(this, target)) {
    status = kGroupMove;
    targetEntity = target;
  }
}

bool TAIGroup::IsFightableTarget(const Entity& target) const {
  return target.Owner() != player && target.Owner() != 11;
}

// Rebuilds the group's seen list from its members' own lists and passes on to the player's
// knowledge what they saw and heard. UpdateFight picks its opponents from this list.
void TAIGroup::CollectSeenEnemies() {
  if (seenEnemies == nullptr) {
    seenEnemies = std::make_unique<TAIUnitList>();
  } else {
    seenEnemies->clear();
  }
  bool sawSomething = false;
  const uint16_t count = units != nullptr ? units->count() : 0;
  // The members are resolved once, and the scan box and the loop below share the result; entries
  // that no longer resolve drop out here.
  std::vector<Entity*> members;
  members.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (Entity* m = units->get(i)) members.push_back(m);
  }
  // The members stand close together: their scans ask only the enemies that could be listed
  // from somewhere among them (nothing moves here; the markings below change only what the
  // player knows, which each scan reads as it goes).
  const ScanBox near(player, members);
  for (Entity* m : members) {
    const bool saw = m->UpdateSight();
    TAIUnitList* seen = m->state->seen.get();
    if (seen != nullptr) {
      for (uint16_t j = 0; j < seen->count(); ++j) {
        if (const Entity* e = seen->get(j)) {
          LogTai(" %s", e->TemplateName());
        } else {
          LogTai(" bad seen-list index : %d", j);
        }
      }
    }
    // A member whose sight update reports nothing adds nothing, and its lists are neither passed
    // on nor cleared.
    if (!saw) continue;
    sawSomething = true;
    if (seen != nullptr) {
      seenEnemies->add_list(*seen);
      GetPlayerVisibility().MarkDetected(*seen, player);
    }
    if (m->state->heard != nullptr) GetPlayerVisibility().MarkSeenThisPass(*m->state->heard, player);
    // Clearing comes last, because both the group list and the detection marking read the member's
    // list first.
    if (seen != nullptr) seen->clear();
  }
  // A new group counts as new until it first sees something or is attacked.
  if (status == kGroupNewFree && (sawSomething || (flags & kAttacked) != 0)) status = kGroupFree;
}

// ---------------------------------------------------------------- target searches of the AI

Entity* AIT::NearestEnemyEntity(const Entity& from, bool (*wanted)(const Entity&)) const {
  // Walks all entities of all enemy players and keeps the nearest wanted one; on a tie the first
  // found stays. Ranking uses the scaled distance, so from a ground unit a ship 250 units away
  // (62500 / 9 = 6944) comes before a building on a ground step 100 units away (10000). Null when
  // nothing is wanted.
  Entity* best = nullptr;
  int32_t bestDistance = 0;
  for (int32_t p : EnemiesOf(playerIndex)) {
    ForEachEntityOf(p, [&](Entity* e) {
      if (!wanted(*e)) return;
      const int32_t d = ScaledDistance2(from, *e);
      if (best == nullptr || d < bestDistance) {
        best = e;
        bestDistance = d;
      }
    });
  }
  return best;
}

Entity* AIT::FindAirTarget(TAIGroup* group) {
  // The first member stands for the whole group; without it there is no starting point and no
  // target.
  const Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (first == nullptr) return nullptr;
  // The filter is passed as a plain function pointer, so this lambda cannot capture anything.
  return NearestEnemyEntity(*first, [](const Entity& e) {
    if (e.IsBeingDestroyed() || e.TypeCode() == kTypeTubeCenter) return false;
    return e.Category() == kCategoryBuilding || e.UnitTypeOf() == kStaticUnit;
  });
}

Entity* AIT::FindNearestEnemyPort(Entity* unit) {
  if (unit == nullptr) return nullptr;
  // The type test alone selects the targets, so the unit's own kind matters only through the
  // distance scaling.
  return NearestEnemyEntity(*unit, [](const Entity& e) {
    if (e.IsBeingDestroyed()) return false;
    const int32_t code = e.TypeCode();
    return code == kTypeShipyard || code == kTypeTidalPowerPlant || code == kTypePumpingStation || code == kTypeHarbor;
  });
}

}  // namespace kvz
