// Game results and combat statistics: see game_results.h.
#include "game/game_results.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_panels.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// Players whose statistics a network game writes when the local player is defeated.
constexpr int kDumpedPlayers = kNetworkPlayerCount;

// A player number without a record gives -1, so two such players compare as being in one alliance,
// while either of them counts as an enemy of any player in alliance 0 or 1.
int RecordedAlliance(int player) {
  const PlayerRecord* record = GetGameState().Player(player);
  return record ? record->alliance : -1;
}

// Adds in 64 bits first, so the sum cannot wrap before it is limited to the largest value of T. A
// uint16_t counter at 65530 plus 10 gives 65540 and is stored as 65535.
template <typename T>
void AddSaturated(T& sum, uint32_t amount) {
  const uint64_t total = static_cast<uint64_t>(sum) + amount;
  sum = static_cast<T>(std::min<uint64_t>(total, std::numeric_limits<T>::max()));
}

// The range check that must come before a type code is used as an index into the statistics
// arrays; a code of 47 or a negative one has no row.
bool CountedTypeCode(int32_t code) { return code >= 0 && code < kCombatTypeCodes; }

void DumpNetworkStatistics() {
  LogNet("\n---------------------------------------  S T A T I S T I C ------------------------------------------");
  for (int p = 0; p < kDumpedPlayers; ++p) {
    const PlayerStatistics* record = Server().GetPlayerStatistics(p);
    if (record == nullptr) continue;
    // The record keeps iron, steel, high-grade steel, aldinium, energy and water.
    LogNet("\n\n * Player ID == %d ", p);
    // These indices are not ResourceKind values: here steel is 1, high-grade steel 2 and aldinium
    // 3, while ResourceKind has aldinium at 1, steel at 2 and high-grade steel at 3. Using the
    // kResource constants would print amounts under the wrong labels.
    LogNet("\nAldinium............ %d", record->economy[3]);
    LogNet("\nEnergy.............. %d", record->economy[4]);
    LogNet("\nHighSteel........... %d", record->economy[2]);
    LogNet("\nIron................ %d", record->economy[0]);
    LogNet("\nSteel............... %d", record->economy[1]);
    LogNet("\nWater............... %d", record->economy[5]);
    for (int kind = 0; kind < kStatisticsUnitKinds; ++kind) {
      LogNet("\nCreated unit type %d    == %d  ", kind, record->unitsCreated[kind]);
      LogNet("\nDestroyed unit type %d  == %d\n ", kind, record->unitsDestroyed[kind]);
    }
  }
  LogNet("\n----------------------------------------------------------------------------------------------------");
}

}  // namespace

// ---------------------------------------------------------------- results

int ShowGameResult(int defeated) {
  GameStateStruct& game = GetGameState();
  const int ownAlliance = RecordedAlliance(game.localPlayer);
  int32_t active[kPlayerCount] = {};
  // The count bounds the loop over `active`, so it is held to 0..13 whatever the server returns.
  const int count = std::clamp(Server().GetActivePlayers(active), 0, kPlayerCount);
  int allies = 0;
  int enemies = 0;
  for (int i = 0; i < count; ++i) {
    const int player = active[i];
    // When another player has fallen, the local player stays in the count and makes up one of the
    // allies himself; for -1 he is left out.
    if (player == defeated || (defeated == -1 && player == game.localPlayer)) continue;
    // A player defeated before stays connected when the server hosts him: he is no enemy left.
    if (const PlayerRecord* record = game.Player(player); record && record->lost) continue;
    if (RecordedAlliance(player) == ownAlliance) {
      ++allies;
    } else {
      ++enemies;
    }
  }
  // Example: the local player is in alliance 0, players 1 and 2 in alliance 1. When player 1
  // falls, allies and enemies are both 1, so 1 is returned and the game goes on. When player 2
  // falls later, player 1 is skipped as lost, enemies is 0 and the code goes on to the result
  // text.
  if (allies > 0 && enemies > 0) return enemies;

  const bool network = IsNetworkGameRunning();
  const char* key = nullptr;
  if (defeated == -1) {
    key = allies > 0 ? "st_lostcont" : network ? "st_alllost" : "st_lost";
  } else {
    key = network ? "st_allwon" : "st_won";
  }
  game.resultText.assign(Texts().Get(key));
  if (game.resultText.size() >= kResultTextSize) game.resultText.resize(kResultTextSize - 1);
  Missions().EnterStatisticsScreen();
  return 0;
}

void OnLocalPlayerDefeated() {
  if (!IsNetworkGameRunning()) {
    EndMission(9);
    return;
  }
  DumpNetworkStatistics();
  ShowGameResult(-1);
}

void OnPlayerDefeated(int player) {
  if (!IsNetworkGameRunning()) return;
  // Runs before the record is marked as lost, so the fallen player is left out here by his number.
  // The mark set below leaves him out of the counts made for later defeats.
  ShowGameResult(player);
  GameStateStruct& game = GetGameState();
  // Tested only after ShowGameResult, which may have ended the game with the statistics screen;
  // the mark and the new chat recipients matter only while the mission runs on.
  if (game.appMode != AppMode::Mission) return;
  if (PlayerRecord* record = game.Player(player)) record->lost = true;
  Ui().RefreshChatRecipients();
}

// ---------------------------------------------------------------- combat statistics

CombatStatistics& GetCombatStatistics() {
  static CombatStatistics statistics;
  return statistics;
}

bool CombatStatistics::TrackPlayer(int player) {
  if (player < 0 || player >= kPlayerCount) return false;
  // Tracking a player again succeeds and keeps his block with the sums gathered so far.
  if (Block(player) != nullptr) return true;
  if (tracked_.size() >= static_cast<size_t>(kMaxTracked)) return false;
  // The block starts zeroed and lives on the heap, so a pointer handed out by Block stays valid
  // when the vector grows; Reset frees it.
  tracked_.push_back({player, std::make_unique<CombatStatisticsBlock>()});
  return true;
}

const CombatStatisticsBlock* CombatStatistics::Block(int player) const {
  for (const Tracked& t : tracked_) {
    if (t.player == player) return t.block.get();
  }
  return nullptr;
}

void CombatStatistics::RecordHit(Entity* attacker, Entity* target, int32_t damage) {
  if (attacker == nullptr || target == nullptr) return;
  const int attackerOwner = attacker->Owner();
  const int targetOwner = target->Owner();
  // Hits within one alliance end here, before the computer players' records as well as the
  // statistics.
  if (RecordedAlliance(attackerOwner) == RecordedAlliance(targetOwner)) return;
  // The damage is counted as a 16-bit amount.
  const uint32_t amount = static_cast<uint32_t>(std::clamp<int32_t>(damage, 0, 0xFFFF));
  const int32_t a = attacker->TypeCode();
  const int32_t t = target->TypeCode();
  // A type code out of range skips only the blocks; the computer players are still told of the hit
  // below.
  if (CountedTypeCode(a) && CountedTypeCode(t)) {
    // With attacker type 3 and target type 5 the dealt pair is 3 x 47 + 5 = 146 and the taken pair
    // 5 x 47 + 3 = 238.
    const int dealtPair = a * kCombatTypeCodes + t;
    const int takenPair = t * kCombatTypeCodes + a;
    // Both owners may be tracked, so the loop does not stop at the first match. Their alliances
    // differ, so they are two players and one block takes only one of the two branches.
    for (Tracked& tracked : tracked_) {
      CombatStatisticsBlock& block = *tracked.block;
      if (tracked.player == attackerOwner) {
        AddSaturated(block.damageDealtBy[a], amount);
        AddSaturated(block.damageDealtPair[dealtPair], amount);
        AddSaturated(block.hitsDealtBy[a], 1);
        AddSaturated(block.hitsDealtPair[dealtPair], 1);
      }
      if (tracked.player == targetOwner) {
        AddSaturated(block.damageTakenBy[t], amount);
        // Damage taken and hits taken use different pair indices. For attacker type 3 and target
        // type 5, the average damage of a hit is damageTakenPair[238] divided by
        // hitsTakenPair[146].
        AddSaturated(block.damageTakenPair[takenPair], amount);
        AddSaturated(block.hitsTakenBy[a], 1);
        AddSaturated(block.hitsTakenPair[dealtPair], 1);
      }
    }
  }
  ComputerPlayerServices& ai = ComputerPlayers();
  // The computer players get the limited amount too: a negative damage reaches them as 0, one
  // above 65535 as 65535.
  ai.AddDamageDealt(attacker, attackerOwner, static_cast<int32_t>(amount));
  ai.RecordHitTaken(target, attackerOwner, static_cast<int32_t>(amount), attacker, targetOwner);
}

}  // namespace kvz
