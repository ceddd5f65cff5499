// The detection-mask recomputes over the player table and the two alliances: see
// player_visibility.h.
#include "game/player_visibility.h"

#include <vector>

#include "ai/ai_services.h"
#include "entities/boxed_enemies.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr uint32_t kEverybody = 0xFFFFFFFFu;

uint32_t Bit(int32_t player) { return player >= 0 && player < 32 ? 1u << player : 0u; }

// The recomputes walk the entity lists player by player: the entities of a player's list are
// that player's own, so the owner comes from the list rather than from each entity's state.
template <typename Fn>
void ForEachOwnEntity(int32_t player, Fn&& fn) {
  ForEachEntityOf(player, [&fn, player](Entity* e) { fn(e, player); });
}

bool AlwaysVisible(const Entity* e, int32_t owner) {
  return owner == kNeutralPlayer || e->Category() == kCategoryBuilding || e->TypeCode() == kTypeCreator;
}

// Masks of an entity of player q before the sighting: only its owner knows of it.
void ResetMasks(Entity* e, int32_t owner) {
  EntityState& s = *e->state;
  if (AlwaysVisible(e, owner)) {
    s.seenMask = kEverybody;
    return;
  }
  const uint32_t own = Bit(owner);
  s.seenMask = own;
  s.radarMask = 0;
  s.jammedMask = 0;
  s.heardMask = own;
}

// All four masks, also those of an always-visible entity, which is then seen by all.
void ResetAllMasks(Entity* e, int32_t owner) {
  EntityState& s = *e->state;
  const uint32_t own = Bit(owner);
  s.radarMask = 0;
  s.jammedMask = 0;
  s.heardMask = own;
  s.seenMask = AlwaysVisible(e, owner) ? kEverybody : own;
}

void ResetSeen(Entity* e, int32_t owner) { e->state->seenMask = AlwaysVisible(e, owner) ? kEverybody : Bit(owner); }

void SeenByAll(int32_t player) {
  ForEachEntityOf(player, [](Entity* e) { e->state->seenMask = kEverybody; });
}

// The entities of a player, each in list order with its owner, whose sight scans fn runs: while it
// does, each scan asks only the enemies that could be listed from the square of the map the
// entity stands in (nothing moves during a recompute; the marks fn sets change only what the
// sides know, which each scan reads as it goes).
template <typename Fn>
void ForEachOwnObserver(int32_t player, Fn&& fn) {
  std::vector<Entity*> observers;
  ForEachEntityOf(player, [&observers](Entity* e) { observers.push_back(e); });
  const ScanCells near(player, observers);
  for (Entity* e : observers) fn(e, player);
}

// One entity sights with the given scan and marks what it found for its owner.
template <typename Scan>
void SightAndMark(PlayerVisibility& visibility, Entity* e, int32_t owner, Scan scan) {
  scan(e);
  visibility.MarkDetected(*e->state->seen, owner);
  visibility.MarkSeenThisPass(*e->state->heard, owner);
}

// The players whose tactical AI may keep records of entities: the computer players.
PlayerSet ComputerPlayerSet() {
  PlayerSet set;
  GameStateStruct& game = GetGameState();
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    if (record != nullptr && record->control == kPlayerComputer) set.players[set.count++] = p;
  }
  return set;
}

// The mask each detection kind sets (kinds 1 to 3).
constexpr uint32_t EntityState::* kMaskOfKind[4] = {nullptr, &EntityState::seenMask, &EntityState::radarMask,
                                                    &EntityState::jammedMask};

// MarkDetected over the entries of one list: with kClearMarks the keepers' records of each entry
// that is not a jammer's are cleared, and without kHasKinds every entry reads as kind -1.
template <bool kClearMarks, bool kHasKinds>
void MarkEntries(const TAIUnitList& list, int32_t player, const PlayerSet& keepers) {
  const EntityTable& table = GetEntityTable();
  ComputerPlayerServices& ai = ComputerPlayers();
  const EntityID* ids = list.ids();
  const int32_t* kinds = list.values();
  // What each kind adds to its mask: the player's bit for sight and radar; for a jammer's entry
  // the bits of the player's enemies, found at the first such entry.
  uint32_t added[4] = {0, Bit(player), Bit(player), 0};
  bool enemiesKnown = false;
  const uint16_t count = list.count();
  for (uint16_t i = 0; i < count; ++i) {
    const EntityID id = ids[i];
    if (id == TAIUnitList::kEmptySlot) continue;
    Entity* e = table.FindRegisteredEntity(id);
    if (e == nullptr || e->IsBeingDestroyed()) continue;
    const int32_t kind = kHasKinds ? kinds[i] : -1;
    if (kClearMarks && kind != kDetectedAsJammer) {
      for (int32_t keeper : keepers) ai.ClearMarked(e, keeper);
    }
    if (static_cast<uint32_t>(kind) - 1u > 2u) continue;  // kinds 1 to 3 set a mask
    if (kind == kDetectedAsJammer && !enemiesKnown) {
      // A jammer lists its friends: their radar contacts are lost to the jammer's enemies,
      // whose bits the radar test reads (never to the jammer's own side).
      added[kDetectedAsJammer] = EnemyMaskOf(player);
      enemiesKnown = true;
    }
    (*e->state).*kMaskOfKind[kind] |= added[kind];
  }
}

void UpdateSight(Entity* e) { e->UpdateSight(); }
void UpdateSightAlt(Entity* e) { e->UpdateSightAlt(); }

}  // namespace

// The computer players of one recompute, for its MarkDetected calls, while it runs.
class ComputerPlayersOfPass {
 public:
  explicit ComputerPlayersOfPass(PlayerVisibility& visibility)
      : visibility_(visibility), set_(ComputerPlayerSet()) {
    visibility_.passKeepers_ = &set_;
  }
  ~ComputerPlayersOfPass() { visibility_.passKeepers_ = nullptr; }
  ComputerPlayersOfPass(const ComputerPlayersOfPass&) = delete;
  ComputerPlayersOfPass& operator=(const ComputerPlayersOfPass&) = delete;

 private:
  PlayerVisibility& visibility_;
  PlayerSet set_;
};

PlayerVisibility& GetPlayerVisibility() {
  static PlayerVisibility visibility;
  return visibility;
}

void ResetPlayerVisibility() { GetPlayerVisibility() = PlayerVisibility{}; }

void PlayerVisibility::MarkDetected(const TAIUnitList& list, int32_t player) {
  if (list.count() == 0) return;
  // A new sighting clears the "marked" flag of the entity's per-player tactical-AI records; only
  // computer players keep such records.
  PlayerSet found;
  const PlayerSet& keepers = passKeepers_ != nullptr ? *passKeepers_ : (found = ComputerPlayerSet());
  const bool clearMarks = keepers.count != 0;
  if (list.keepsValues()) {
    if (clearMarks) {
      MarkEntries<true, true>(list, player, keepers);
    } else {
      MarkEntries<false, true>(list, player, keepers);
    }
  } else if (clearMarks) {
    // A list without values reads -1 for every entry: it only clears marks.
    MarkEntries<true, false>(list, player, keepers);
  }
}

void PlayerVisibility::MarkSeenThisPass(const TAIUnitList& list, int32_t player) {
  // Only entries of kind 1 count, and a list without values has none.
  const int32_t* kinds = list.values();
  if (kinds == nullptr) return;
  const uint32_t bit = Bit(player);
  const EntityTable& table = GetEntityTable();
  const EntityID* ids = list.ids();
  const uint16_t count = list.count();
  for (uint16_t i = 0; i < count; ++i) {
    if (kinds[i] != kDetectedBySight || ids[i] == TAIUnitList::kEmptySlot) continue;
    Entity* e = table.FindRegisteredEntity(ids[i]);
    if (e != nullptr && !e->IsBeingDestroyed()) e->state->heardMask |= bit;
  }
}

void PlayerVisibility::RecomputeLocal() {
  const ComputerPlayersOfPass keepers(*this);
  const Grid::FrozenEntityLines still(RunningWorldGrid());
  const int32_t p = GetGameState().localPlayer;
  passPlayer = p;
  const PlayerSet allies = AlliesOf(p);
  const PlayerSet enemies = EnemiesOf(p);
  ForEachOwnEntity(p, ResetMasks);
  for (int32_t q : allies) ForEachOwnEntity(q, ResetMasks);
  for (int32_t q : enemies) ForEachOwnEntity(q, ResetMasks);
  SeenByAll(kNeutralPlayer);
  MergeAllianceSightings();
  NotifyLocalEntities();
}

void PlayerVisibility::MergeAllianceSightings() {
  const int32_t p = GetGameState().localPlayer;
  auto sight = [this](Entity* e, int32_t owner) { SightAndMark(*this, e, owner, UpdateSight); };
  ForEachOwnObserver(p, sight);
  for (int32_t q : AlliesOf(p)) ForEachOwnObserver(q, sight);
  for (int32_t q : EnemiesOf(p)) ForEachOwnObserver(q, sight);
}

// The recomputes have reset the jammed masks of both sides: every radar jammer of the local
// player, its allies and its enemies lists its friends within its radar range again, and the
// list is marked, so that the friends stay off the radar of the jammer's enemies. (Telling only
// the local player's jammers, and never marking what they list, left every radar contact of a
// recompute unjammed.)
void PlayerVisibility::NotifyLocalEntities() {
  const int32_t p = GetGameState().localPlayer;
  auto notify = [this](Entity* e) {
    if (!e->IsRadarJammer()) return;
    e->UpdateFriendsInRadar();
    if (e->state->seen) MarkDetected(*e->state->seen, e->state->owner);
  };
  ForEachEntityOf(p, notify);
  for (int32_t q : AlliesOf(p)) ForEachEntityOf(q, notify);
  for (int32_t q : EnemiesOf(p)) ForEachEntityOf(q, notify);
}

void PlayerVisibility::RecomputeForPlayer(int32_t p) {
  if (p == kNeutralPlayer) return;
  if (AllianceOfPlayer(p) == static_cast<int32_t>(GetGameState().allianceWithTurn)) return;
  const ComputerPlayersOfPass keepers(*this);
  const Grid::FrozenEntityLines still(RunningWorldGrid());
  passPlayer = p;
  const PlayerSet enemies = EnemiesOf(p);
  for (int32_t q : enemies) ForEachOwnEntity(q, ResetAllMasks);
  auto sightAlt = [this](Entity* e, int32_t owner) { SightAndMark(*this, e, owner, UpdateSightAlt); };
  ForEachOwnObserver(p, sightAlt);
  for (int32_t q : AlliesOf(p)) ForEachOwnObserver(q, sightAlt);
  auto sight = [this](Entity* e, int32_t owner) { SightAndMark(*this, e, owner, UpdateSight); };
  for (int32_t q : enemies) ForEachOwnObserver(q, sight);
  NotifyLocalEntities();
}

void PlayerVisibility::RecomputeForAiPlayer(int32_t p) {
  const ComputerPlayersOfPass keepers(*this);
  const Grid::FrozenEntityLines still(RunningWorldGrid());
  passPlayer = p;
  ForEachOwnEntity(p, ResetSeen);
  for (int32_t q : AlliesOf(p)) ForEachOwnEntity(q, ResetSeen);
  for (int32_t q : EnemiesOf(p)) {
    ForEachOwnObserver(q, [this](Entity* e, int32_t owner) {
      ResetSeen(e, owner);
      SightAndMark(*this, e, owner, UpdateSight);
    });
  }
  SeenByAll(kNeutralPlayer);
}

}  // namespace kvz
