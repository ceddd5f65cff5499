// The player entity lists and the per-frame entity pass: see entity_pass.h.
#include "entities/entity_pass.h"

#include <cstdint>
#include <vector>

#include "base/log_manager.h"
#include "entities/bullet.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/node_effects.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "render/screen_marks.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// Economy headquarters the pass took out of their lists: the pass reports their loss but does
// not destroy them; they are deleted with the mission's entities.
std::vector<Entity*>& RetiredEntities() {
  static std::vector<Entity*> retired;
  return retired;
}

// The entities the node effects near the camera may have something to do for, gathered by the
// entity pass, which reads the flags of every entity anyway, and by the list and emitter changes
// after it, until the node effects take them: they then need not read the record of every entity
// in their window.
struct NodeEffectsWaitingList {
  std::vector<const Entity*> entities;
  bool gathering = false;  // an entity pass ran since the node effects last took the list
};
NodeEffectsWaitingList& WaitingForNodeEffects() {
  static NodeEffectsWaitingList list;
  return list;
}

void NoteIfWaitingForNodeEffects(const Entity* entity) {
  NodeEffectsWaitingList& waiting = WaitingForNodeEffects();
  if (waiting.gathering && entity->NodeEffectsWaiting()) waiting.entities.push_back(entity);
}

// Where the entities of each player's list lay when the last pass walked it, in its order: the
// list's links lead from one entity to the next, so a walk by them alone waits for each record
// before it can ask for the next one, while the last walk's order lets the pass ask for the
// records several entities ahead. The addresses are only prefetched, never read: an entity
// deleted or moved since costs a wasted fetch and nothing else.
struct WalkHint {
  const void* head;  // the entity's first line (its class table, state and list links, order count)
  // The state's address, its lowest bit set when the pass ran the entity's order step and update
  // (and read the state's frame line): a state starts on a cache line, and two words a hint keep
  // the hints of 4,000 entities in 1,000 lines instead of 1,500.
  uintptr_t stateAndUpdated;
  static WalkHint Of(const void* head, const EntityState* state, bool updated) {
    return {head, reinterpret_cast<uintptr_t>(state) | (updated ? 1u : 0u)};
  }
  const EntityState* state() const { return reinterpret_cast<const EntityState*>(stateAndUpdated & ~uintptr_t{1}); }
  bool updated() const { return (stateAndUpdated & 1u) != 0; }
};
static_assert(sizeof(WalkHint) == 2 * sizeof(void*));
static_assert(alignof(EntityState) > 1, "the state's lowest address bit marks the update");
std::vector<WalkHint>& WalkHints(int player) {
  static std::vector<WalkHint> hints[kPlayerCount];
  return hints[player];
}

// Entities whose records the pass asks for ahead of the one it updates.
constexpr size_t kPrefetchAhead = 8;

// An entity of a class whose order step and update do nothing while it rests, resting: the pass
// leaves both out. What it reads lies in the record's first line and in the state's first line,
// which the pass reads of every entity anyway; the state's movement line (the move under way and
// the attack's shot) only while a move or a shot started since the pass last found both over,
// which it then notes in the record. The class is asked last.
bool Resting(Entity& entity, const EntityState& s) {
  if (entity.orders.count != 0 || entity.cargoSendOutPending || s.destructionTime >= 0.0f) return false;
  if (entity.moveOrShotStarted) {
    if (!s.move_segments.empty() || s.attack_shot != nullptr) return false;
    entity.moveOrShotStarted = false;
  }
  return entity.RestsWhenIdle();
}

void UpdatePlayerEntities(PlayerRecord& record, float gameTime, uint32_t team, std::vector<WalkHint>& hints) {
  std::vector<const Entity*>& waiting = WaitingForNodeEffects().entities;
  size_t index = 0;
  for (Entity* entity = record.entityList; entity; ++index) {
    if (index + kPrefetchAhead < hints.size()) {
      // The lines of the record and of its state that the pass reads: the record's first line,
      // the state's first line with the flags and the detection masks, and for an entity that
      // was updated the last time, the movement line with the attack's shot and the frame's
      // line (a resting entity's movement line is read only once after its move or shot).
      const WalkHint& ahead = hints[index + kPrefetchAhead];
      const EntityState* state = ahead.state();
      __builtin_prefetch(ahead.head);
      __builtin_prefetch(&state->flags);
      if (ahead.updated()) {
        __builtin_prefetch(&state->move_segments);
        __builtin_prefetch(&state->animationFrame);
      }
    }
    // The next one's first line, with its state and list links, is asked for while this one is
    // updated (a list that changed since the last pass has no hint for it).
    if (const Entity* ahead = entity->nextOfOwner) __builtin_prefetch(ahead);
    EntityState& s = *entity->state;
    const bool rests = Resting(*entity, s);
    const WalkHint hint = WalkHint::Of(entity, &s, !rests);
    if (index < hints.size()) {
      // Written only when it changed: a hint line left clean is not written back to memory.
      WalkHint& kept = hints[index];
      if (kept.head != hint.head || kept.stateAndUpdated != hint.stateAndUpdated) kept = hint;
    } else {
      hints.push_back(hint);
    }
    if (!rests) {
      uint32_t frame = static_cast<uint32_t>(s.animationFrame);
      entity->ProcessOrders(gameTime);
      entity->Update(gameTime);
      EntityState& updated = *entity->state;
      if (static_cast<uint32_t>(updated.animationFrame) < frame) updated.flags |= kStateNodeEffectsRestart;
    }
    EntityState& after = *entity->state;
    bool visible = after.VisibleToTeam(team);
    if (visible != ((after.flags & kStateLocallyVisible) != 0)) {
      if (visible) {
        after.flags |= kStateLocallyVisible;
      } else {
        after.flags &= ~static_cast<uint32_t>(kStateLocallyVisible);
      }
      entity->SetAllEmitterParameter(visible);
      if (visible) Missions().OnObjectVisible(entity);
    }
    if (entity->NodeEffectsWaiting()) waiting.push_back(entity);
    entity = entity->nextOfOwner;
  }
  hints.resize(index);
}

// Clears every program-wide reference to a dead entity and deletes it. True when something
// real was lost (not an explosion or a rocket).
bool DeleteDeadEntity(Entity* entity) {
  GameStateStruct& game = GetGameState();
  LogGeneral("%s:%d: Deleting entity %8x\n", SourceTreePath(__FILE__), __LINE__, entity->Id());
  if (game.selectionHead && game.selectionHead->state->attackable) {
    game.selectionHead->state->attackable->clear_entry(entity);
  }
  int32_t type = entity->TypeCode();
  if (type == kTypeHQEconomyMode && !entity->state->lossKeepsMission) Server().OnKeyEntityLost(entity);
  if (entity->hintWindow) entity->HideHint();
  GetBulletList().ForgetEntity(entity);
  ForgetHoverEntity(entity);
  if (UnlinkFromSelection(entity)) Ui().CloseActionPanel();
  ForgetScreenMarksOf(entity);
  bool real = type != kTypeExplosion && type != kTypeRocket;
  RemoveEntityFromPlayer(entity);
  if (real) Server().CheckPlayerEliminated(entity);
  if (type != kTypeHQEconomyMode) {
    DestroyEntityObject(entity);
  } else {
    RetiredEntities().push_back(entity);
  }
  return real;
}

void DeleteDeadEntities(PlayerRecord& record) {
  bool lost = false;
  bool restart = true;
  while (restart) {
    restart = false;
    for (Entity* entity = record.entityList; entity; entity = entity->nextOfOwner) {
      if (entity->state->isDead == 0.0f) continue;
      lost |= DeleteDeadEntity(entity);
      restart = true;
      break;
    }
  }
  GameStateStruct& game = GetGameState();
  if (lost && game.selectionHead && game.selectionHead->Category() == kCategoryUnit) {
    game.frameFlags |= kFrameFlagRefreshSelection;
  }
}

}  // namespace

void AddEntityToPlayer(Entity* entity, int player) {
  PlayerRecord* record = GetGameState().Player(player);
  entity->state->owner = player;
  if (record == nullptr) {
    LogGeneral("AddEntityToPlayer: no player %d\n", player);
    return;
  }
  entity->nextOfOwner = record->entityList;
  record->entityList = entity;
  NoteEntityMarkedDead();
  NoteIfWaitingForNodeEffects(entity);
}

const std::vector<const Entity*>* TakeNodeEffectsWaiting() {
  NodeEffectsWaitingList& waiting = WaitingForNodeEffects();
  if (!waiting.gathering) return nullptr;
  waiting.gathering = false;
  return &waiting.entities;
}

void NoteNodeEmitterStarted(const Entity* entity) { NoteIfWaitingForNodeEffects(entity); }

int RemoveEntityFromPlayer(Entity* entity) {
  PlayerRecord* record = GetGameState().Player(entity->state->owner);
  if (record == nullptr) return -2;
  for (Entity** link = &record->entityList; *link; link = &(*link)->nextOfOwner) {
    if (*link == entity) {
      *link = entity->nextOfOwner;
      entity->nextOfOwner = nullptr;
      return 0;
    }
  }
  return -2;
}

int DestroyEntityObject(Entity* entity) {
  GameStateStruct& game = GetGameState();
  GetEntityTable().UnregisterEntity(entity->Id());
  if (!IsNetworkGameRunning() && entity->Owner() == game.localPlayer && entity->TypeCode() == kTypeHQMilitary &&
      (entity->state->flags & kStateNetworkCreated) == 0) {
    EndMission(static_cast<int>(AppMode::MissionLost));
  }
  links::RemoveSoundEmitter(entity);
  // The entity's destructor clears the hover slots.
  ReleaseNodeEffects(entity, true);
  entity->UnlinkFromWorld();
  Ui().RefreshQuickIcons();
  delete entity;
  return 0;
}

Entity* FindEconomyHQ(int player) { return FindPlayerEntityOfType(kTypeHQEconomyMode, player, nullptr); }

Entity* FindPlayerEntityOfType(int32_t typeCode, int player, Entity* start) {
  Entity* entity = start;
  if (entity == nullptr) {
    PlayerRecord* record = GetGameState().Player(player);
    entity = record ? record->entityList : nullptr;
  }
  for (; entity; entity = entity->nextOfOwner) {
    if (entity->TypeCode() == typeCode) return entity;
  }
  return nullptr;
}

void RefreshAcademies() {
  GameStateStruct& game = GetGameState();
  for (int player = 0; player < kPlayerCount; ++player) {
    PlayerRecord* record = game.Player(player);
    for (Entity* e = record ? record->entityList : nullptr; e; e = e->nextOfOwner) {
      if (e->TypeCode() == kTypeAcademy) e->OnGameLoaded();
    }
  }
}

void RunEntityPass(float gameTime) {
  // Gathered anew: the pass looks at every entity of every list.
  NodeEffectsWaitingList& waiting = WaitingForNodeEffects();
  waiting.entities.clear();
  waiting.gathering = true;
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  uint32_t team = local ? static_cast<uint32_t>(local->teamMask) : 0;
  for (int player = 0; player < kPlayerCount; ++player) {
    PlayerRecord* record = game.Player(player);
    if (record == nullptr) continue;
    UpdatePlayerEntities(*record, gameTime, team, WalkHints(player));
    // A list that no entity was marked dead in or joined since it was last looked through
    // holds no dead entity.
    static bool looked[kPlayerCount] = {};
    static uint32_t lookedAtMarks[kPlayerCount] = {};
    const uint32_t marks = EntityDeathMarks();
    if (looked[player] && lookedAtMarks[player] == marks) continue;
    DeleteDeadEntities(*record);
    looked[player] = true;
    lookedAtMarks[player] = marks;
  }
  // The economy headquarters taken out of their lists stand on the world grid until unload.
  for (const Entity* entity : RetiredEntities()) {
    if (entity->NodeEffectsWaiting()) waiting.entities.push_back(entity);
  }
}

void MarkDyingEntitiesDead() {
  GameStateStruct& game = GetGameState();
  for (int player = 0; player < kPlayerCount; ++player) {
    PlayerRecord* record = game.Player(player);
    for (Entity* e = record ? record->entityList : nullptr; e; e = e->nextOfOwner) {
      if (e->state->destructionTime >= 0.0f) e->state->SetDead(true);
    }
  }
}

void DeleteAllEntities() {
  // With every entity going, the last frame's status bars and screen points mark nothing: emptied
  // first, they leave each destructor nothing to forget (a pick before the next frame, a click
  // right after a mission was unloaded, finds none of them).
  ResetStatusBarRects();
  ResetEntityScreenPoints();
  // Each entity's destructor drops its own entry of the entity table.
  GameStateStruct& game = GetGameState();
  for (int player = 0; player < kPlayerCount; ++player) {
    PlayerRecord* record = game.Player(player);
    while (record && record->entityList) {
      Entity* entity = record->entityList;
      record->entityList = entity->nextOfOwner;
      entity->nextOfOwner = nullptr;
      delete entity;
    }
  }
  for (Entity* entity : RetiredEntities()) delete entity;
  RetiredEntities().clear();
  WaitingForNodeEffects() = NodeEffectsWaitingList();
}

}  // namespace kvz
