// The detection-mask recomputes over the player table and the two alliances: see
// player_visibility.h.
#include "game/player_visibility.h"

#include <algorithm>

#include "ai/ai_services.h"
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

// Masks of an entity of player q before the sighting: only its owner knows of it.
void ResetMasks(Entity* e) {
  EntityState& s = *e->state;
  if (IsAlwaysVisible(e)) {
    s.seenMask = kEverybody;
    return;
  }
  const uint32_t own = Bit(s.owner);
  s.seenMask = own;
  s.radarMask = 0;
  s.jammedMask = 0;
  s.heardMask = own;
}

// All four masks, also those of an always-visible entity, which is then seen by all.
void ResetAllMasks(Entity* e) {
  EntityState& s = *e->state;
  const uint32_t own = Bit(s.owner);
  s.radarMask = 0;
  s.jammedMask = 0;
  s.heardMask = own;
  s.seenMask = IsAlwaysVisible(e) ? kEverybody : own;
}

void ResetSeen(Entity* e) { e->state->seenMask = IsAlwaysVisible(e) ? kEverybody : Bit(e->state->owner); }

void SeenByAll(int32_t player) {
  ForEachEntityOf(player, [](Entity* e) { e->state->seenMask = kEverybody; });
}

// One entity sights with the given scan and marks what it found for its owner.
template <typename Scan>
void SightAndMark(PlayerVisibility& visibility, Entity* e, Scan scan) {
  scan(e);
  const int32_t owner = e->state->owner;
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

// The entity registered for a list entry, also one being destroyed, which TAIUnitList::get (and
// so the marking) passes over; the table is fetched once per list.
Entity* EntryEntity(const EntityTable& table, const TAIUnitList& list, uint16_t i) {
  const EntityID id = list.get_id(i);
  return id == TAIUnitList::kEmptySlot ? nullptr : table.FindRegisteredEntity(id);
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

bool IsAlwaysVisible(const Entity* entity) {
  return entity->Category() == kCategoryBuilding || entity->TypeCode() == kTypeCreator ||
         entity->state->owner == kNeutralPlayer;
}

PlayerVisibility& GetPlayerVisibility() {
  static PlayerVisibility visibility;
  return visibility;
}

void ResetPlayerVisibility() { GetPlayerVisibility() = PlayerVisibility{}; }

void PlayerVisibility::MarkDetected(const TAIUnitList& list, int32_t player) {
  const uint32_t bit = Bit(player);
  // A new sighting clears the "marked" flag of the entity's per-player tactical-AI records; only
  // computer players keep such records.
  const PlayerSet keepers = passKeepers_ != nullptr ? *passKeepers_ : ComputerPlayerSet();
  ComputerPlayerServices& ai = ComputerPlayers();
  const EntityTable& table = GetEntityTable();
  uint32_t enemies = 0;
  bool enemiesKnown = false;
  // The entries are resolved a batch at a time before any is marked: the look-ups of a batch
  // do not wait on one another, so their memory reads overlap.
  constexpr uint16_t kBatch = 32;
  Entity* batch[kBatch];
  const uint16_t count = list.count();
  for (uint16_t first = 0; first < count; first = static_cast<uint16_t>(first + kBatch)) {
    const uint16_t size = std::min<uint16_t>(kBatch, static_cast<uint16_t>(count - first));
    for (uint16_t j = 0; j < size; ++j) batch[j] = EntryEntity(table, list, static_cast<uint16_t>(first + j));
    for (uint16_t j = 0; j < size; ++j) {
      Entity* e = batch[j];
      if (e == nullptr || e->IsBeingDestroyed()) continue;
      const int32_t kind = list.get_value(static_cast<uint16_t>(first + j));
      if (kind != kDetectedAsJammer && keepers.count != 0) {
        for (int32_t keeper : keepers) ai.ClearMarked(e, keeper);
      }
      EntityState& s = *e->state;
      switch (kind) {
        case kDetectedBySight:
          s.seenMask |= bit;
          break;
        case kDetectedByRadar:
          s.radarMask |= bit;
          break;
        case kDetectedAsJammer:
          // A jammer lists its friends: their radar contacts are lost to the jammer's enemies,
          // whose bits the radar test reads (never to the jammer's own side).
          if (!enemiesKnown) {
            enemies = EnemyMaskOf(player);
            enemiesKnown = true;
          }
          s.jammedMask |= enemies;
          break;
        default:
          break;
      }
    }
  }
}

void PlayerVisibility::MarkSeenThisPass(const TAIUnitList& list, int32_t player) {
  const uint32_t bit = Bit(player);
  const EntityTable& table = GetEntityTable();
  const uint16_t count = list.count();
  for (uint16_t i = 0; i < count; ++i) {
    if (list.get_value(i) != kDetectedBySight) continue;
    Entity* e = EntryEntity(table, list, i);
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
  ForEachEntityOf(p, ResetMasks);
  for (int32_t q : allies) ForEachEntityOf(q, ResetMasks);
  for (int32_t q : enemies) ForEachEntityOf(q, ResetMasks);
  SeenByAll(kNeutralPlayer);
  MergeAllianceSightings();
  NotifyLocalEntities();
}

void PlayerVisibility::MergeAllianceSightings() {
  const int32_t p = GetGameState().localPlayer;
  auto sight = [this](Entity* e) { SightAndMark(*this, e, UpdateSight); };
  ForEachEntityOf(p, sight);
  for (int32_t q : AlliesOf(p)) ForEachEntityOf(q, sight);
  for (int32_t q : EnemiesOf(p)) ForEachEntityOf(q, sight);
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
  for (int32_t q : enemies) ForEachEntityOf(q, ResetAllMasks);
  auto sightAlt = [this](Entity* e) { SightAndMark(*this, e, UpdateSightAlt); };
  ForEachEntityOf(p, sightAlt);
  for (int32_t q : AlliesOf(p)) ForEachEntityOf(q, sightAlt);
  for (int32_t q : enemies) ForEachEntityOf(q, [this](Entity* e) { SightAndMark(*this, e, UpdateSight); });
  NotifyLocalEntities();
}

void PlayerVisibility::RecomputeForAiPlayer(int32_t p) {
  const ComputerPlayersOfPass keepers(*this);
  const Grid::FrozenEntityLines still(RunningWorldGrid());
  passPlayer = p;
  ForEachEntityOf(p, ResetSeen);
  for (int32_t q : AlliesOf(p)) ForEachEntityOf(q, ResetSeen);
  for (int32_t q : EnemiesOf(p)) {
    ForEachEntityOf(q, [this](Entity* e) {
      ResetSeen(e);
      SightAndMark(*this, e, UpdateSight);
    });
  }
  SeenByAll(kNeutralPlayer);
}

}  // namespace kvz
