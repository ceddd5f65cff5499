// The end of a game for a player whose headquarters fell (the result text on the statistics
// screen, the network statistics dump) and the combat statistics of hits between enemies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kvz {

class Entity;

// Whether the game goes on once player `defeated` (-1: the local player) has lost: counts the
// active players but him (and the local player for -1) and those defeated before by alliance. While both alliances keep
// players, the count of enemies left; otherwise the result text is chosen ("st_won",
// "st_allwon", "st_lost", "st_alllost", "st_lostcont"), the statistics screen entered and 0
// returned.
int ShowGameResult(int defeated);
// The local player's headquarters is gone: a single-player mission is lost; a network game
// writes every player's statistics to the network log and shows the result.
void OnLocalPlayerDefeated();
// Another player's headquarters is gone (network games only).
void OnPlayerDefeated(int player);

// Type codes below this are counted by the combat statistics; the arrays have one row each.
constexpr int kCombatTypeCodes = 47;

// The combat statistics of one tracked player: damage sums and hit counts by type code and by
// pair of type codes (attacker x 47 + target, and target x 47 + attacker for the damage taken).
struct CombatStatisticsBlock {
  virtual ~CombatStatisticsBlock() = default;
  uint32_t damageDealtBy[kCombatTypeCodes] = {};
  uint32_t damageTakenBy[kCombatTypeCodes] = {};
  uint32_t damageDealtPair[kCombatTypeCodes * kCombatTypeCodes] = {};
  uint32_t damageTakenPair[kCombatTypeCodes * kCombatTypeCodes] = {};
  uint16_t hitsDealtBy[kCombatTypeCodes] = {};
  uint16_t hitsTakenBy[kCombatTypeCodes] = {};  // counted by the attacker's type code
  uint16_t hitsDealtPair[kCombatTypeCodes * kCombatTypeCodes] = {};
  uint16_t hitsTakenPair[kCombatTypeCodes * kCombatTypeCodes] = {};  // attacker x 47 + target
};

// The program-wide combat statistics. Nothing in the game tracks a player; tests and tools may.
class CombatStatistics {
 public:
  static constexpr int kMaxTracked = 13;

  CombatStatistics() = default;
  virtual ~CombatStatistics() = default;
  CombatStatistics(const CombatStatistics&) = delete;
  CombatStatistics& operator=(const CombatStatistics&) = delete;

  // A shot was fired at a target: nothing between players of one alliance; otherwise the
  // blocks of the tracked owners of attacker and target count it, and the computer players'
  // records of both entities learn of it. Counts and sums stop at their largest value; type
  // codes the arrays have no row for are not counted.
  void RecordHit(Entity* attacker, Entity* target, int32_t damage);

  // Starts tracking a player 0..12 (once); false when he cannot be tracked.
  bool TrackPlayer(int player);
  // The block of a tracked player, or null.
  const CombatStatisticsBlock* Block(int player) const;
  uint32_t TrackedCount() const { return static_cast<uint32_t>(tracked_.size()); }
  // No player tracked (tests).
  void Reset() { tracked_.clear(); }

 private:
  struct Tracked {
    int player;
    std::unique_ptr<CombatStatisticsBlock> block;
  };
  std::vector<Tracked> tracked_;
};

CombatStatistics& GetCombatStatistics();

}  // namespace kvz
