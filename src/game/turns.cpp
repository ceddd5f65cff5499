// Turn start and end: see turns.h.
#include "game/turns.h"

#include <algorithm>
#include <cstdio>

#include "ai/ai_services.h"
#include "base/float_int.h"
#include "base/text_database.h"
#include "base/log_manager.h"
#include "economy/economy_services.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/player_visibility.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Hands the turn from one alliance to another and applies speeds and tube paths sent by remote
// players. StartAllianceTurn first ends the sides of the other alliances, then starts those of the
// given one, and last informs the local player. Starting a side refreshes its entities one by one,
// and those that refill from their owner's energy stock share it through DrawEnergyFromStock.
// PauseGame leaves the remaining turn time in the game state, where ResumeGame picks it up.
void PlayVoice(const char* sample) { Sound().PlayEffect(sample, nullptr, kVoiceFolder, nullptr); }

// Gives -1 without a local player, which equals neither alliance 0 nor 1, so the turn then counts
// as another side's.
int LocalAlliance() {
  const PlayerRecord* local = GetGameState().LocalPlayer();
  return local ? local->alliance : -1;
}

Entity* FirstSelectedUnit() {
  Entity* first = GetGameState().selectionHead;
  return first && first->Category() == kCategoryUnit ? first : nullptr;
}

// The side that stops: its computer players close their turn, its entities forget this turn's
// orders and hits, and what they carry leaves the world grid.
void EndSide(int player, PlayerRecord& record) {
  GameStateStruct& game = GetGameState();
  if (player == game.localPlayer) ClearCommandOrderList();
  if (record.control == kPlayerComputer) {
    ComputerPlayers().SetRunFlag(player, false);
    ComputerPlayers().CloseTurn(player);
    Ui().AddListMessage(MessageListId::kComputerPlayers, "TAI end of turn", false);
  }
  for (Entity* e = record.entityList; e != nullptr; e = e->nextOfOwner) {
    // Both hit marks go when the side stops, so a mark found at its next start comes from a hit
    // taken in between.
    e->state->flags &= ~static_cast<uint32_t>(kStateHitThisTurn | kStateHitLastTurn);
    e->ClearActionCommands();
    for (Entity* cargo : e->state->cargo) {
      if (cargo) GridSetEntityMode(cargo, 2);
    }
  }
}

// One entity of the side that starts: action points, energy and the turn's flags.
void StartEntityTurn(Entity* e, PlayerRecord& owner, bool refillEnergy) {
  EntityState& s = *e->state;
  s.actionPoints = s.maxActionPoints;
  if (refillEnergy) s.energy = s.maxEnergy;
  s.flags &= ~static_cast<uint32_t>(kStateBusy);
  // Four percent of the maximum comes back, rounded down and capped: with a maximum of 1000, 970
  // becomes 1000 and not 1010, and a maximum below 25 regains nothing.
  const int64_t regained = (4 * static_cast<int64_t>(s.maxEnergy)) / 100;
  s.energy = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s.energy) + regained, s.maxEnergy));
  if (s.flags & kStateHitThisTurn) {
    s.flags |= kStateHitLastTurn;
  } else {
    s.flags &= ~static_cast<uint32_t>(kStateHitLastTurn);
  }
  s.flags &= ~static_cast<uint32_t>(kStateHitThisTurn);
  s.serviceEnergy = Max_MaitenancePerTurn;

  // A reference, so each draw lowers the owner's stock at once and entities earlier in the list
  // are served first.
  float& stock = owner.stocks[kResourceEnergy];
  // A service vehicle with a supply building fills up from the whole stock at the turn start
  // (its refill frame by frame leaves 150 in it, as a supplied pillbox does).
  if (e->TypeCode() == kTypeAnt && e->SelfRecharges()) DrawEnergyFromStock(s, stock, 0);
  if (s.transpId != kNoEntity) {
    Entity* transport = GetEntityTable().FindEntity(s.transpId);
    // The id no longer finds a carrier. It is dropped because SelectUnit refuses a unit whose
    // transpId is set.
    if (transport == nullptr) {
      s.transpId = kNoEntity;
    } else if (transport->TypeCode() == kTypePillbox && transport->state->supplyFlag) {
      DrawEnergyFromStock(s, stock, kPillboxStockReserve);
    }
  }
}

// The side that starts: its computer players plan the turn, its entities get their points.
void StartSide(int player, PlayerRecord& record, bool refillEnergy) {
  if (record.control == kPlayerComputer) {
    Ui().AddListMessage(MessageListId::kComputerPlayers, "TAI pre-start turn computing", false);
    ComputerPlayers().NewGroupCommand(player);
    ComputerPlayers().SetRunFlag(player, true);
  }
  for (Entity* e = record.entityList; e != nullptr; e = e->nextOfOwner) StartEntityTurn(e, record, refillEnergy);
  ResetPathOrderPhases();
}

}  // namespace

// Moves whole units of energy from the stock into the entity, limited by what it lacks and by what
// lies above the reserve. With a stock of 500, a reserve of 150 and 400 lacking, 350 moves and 150
// stays; a stock at or under the reserve gives nothing.
int32_t DrawEnergyFromStock(EntityState& s, float& stock, int32_t reserve) {
  const int64_t wanted = static_cast<int64_t>(s.maxEnergy) - s.energy;
  const int64_t available = static_cast<int64_t>(TruncToInt(stock)) - reserve;
  const int32_t amount = static_cast<int32_t>(std::max<int64_t>(0, std::min(wanted, available)));
  stock -= static_cast<float>(amount);
  s.energy += amount;
  return amount;
}

void PauseGame() {
  GameStateStruct& game = GetGameState();
  game.paused = true;
  game.pausedTurnSeconds = Ui().TurnTimerRemaining();
  Ui().ShowBottomBar(false);
  Ui().DeselectAll();
  game.placementMode = 0;
  game.pauseMenu = 0;
  SetGameSpeed(0.0f);
}

void ResumeGame() {
  GameStateStruct& game = GetGameState();
  game.paused = false;
  Ui().TurnTimerStart(game.pausedTurnSeconds);
  Ui().ShowBottomBar(true);
  SetGameSpeed(1.0f);
}

void StartAllianceTurn(int alliance, uint32_t seconds, bool quiet) {
  GameStateStruct& game = GetGameState();
  game.queuedAttack = false;
  game.queuedAttacker = 0;
  game.queuedTarget = 0;
  game.allianceWithTurn = static_cast<uint16_t>(alliance);

  // Without a bottom bar no side is ended or started and no turn is counted; only the fields
  // above, the visibility and the mission call below are handled.
  if (Ui().HasBottomBar()) {
    Ui().TurnTimerStart(static_cast<int32_t>(std::min<uint32_t>(seconds, INT32_MAX)));
    GridClearRangeDisplay();
    game.oneMinuteWarningArmed = false;
    Ui().TurnTimerSetActive(LocalAlliance() == alliance);

    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* record = game.Player(p);
      if (record && record->alliance != alliance) EndSide(p, *record);
    }
    // Only a network game in combat mode refills energy completely; elsewhere an entity gets the
    // four percent and whatever its owner's stock provides.
    const bool refillEnergy = IsNetworkGameRunning() && Server().CombatMode() == kCombatModeCombat;
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* record = game.Player(p);
      if (record && record->alliance == alliance) StartSide(p, *record, refillEnergy);
    }

    if (LocalAlliance() == alliance) {
      // Raised only when the local alliance starts, so it counts that alliance's turns and not
      // every change of side.
      ++game.turnCounter;
      game.oneMinuteWarningArmed = true;
      if (!quiet) {
        Ui().AddListMessage(MessageListId::kGame, Texts().Get("msg_startturn"), true);
        PlayVoice("c028.wav");
        char line[32];
        std::snprintf(line, sizeof line, "- %d -", game.turnCounter);
        Ui().AddListMessage(MessageListId::kGame, line, true);
      }
      if (FirstSelectedUnit()) game.frameFlags |= kFrameFlagRefreshSelection;
      // The timer was already started with the new turn's seconds, so PauseGame stores this turn's
      // time for ResumeGame. The counter test keeps turn 1 from pausing.
      if (!IsNetworkGameRunning() && !Missions().BriefingRunning() && GetGameOptions().autoPause &&
          game.turnCounter >= 2) {
        PauseGame();
      }
    } else {
      Missions().OnTurn(game.turnCounter);
      if (Entity* unit = FirstSelectedUnit()) unit->commandMode = 0;
      if (!quiet) {
        Ui().AddListMessage(MessageListId::kGame, Texts().Get("msg_endturn"), true);
        PlayVoice("c027.wav");
      }
    }
  }

  GetPlayerVisibility().RecomputeLocal();
  Missions().OnObjectDestroyed(nullptr);
}

// Takes the longest time among the members, each being units times TurnTimePerUnit held between
// that player's minimum and maximum. At 20 seconds per unit, 10 units ask for 200; with a maximum
// of 180 the member counts 180, and another member's 90 does not change it. An alliance other than
// 0 or 1 gets 0.
uint32_t GetTurnTimeLimit(int alliance) {
  if (alliance < 0 || alliance >= 2) return 0;
  // A network game's limit, in seconds like everywhere else in the session settings.
  if (IsNetworkGameRunning() && Server().TurnTimeLimit() > 0) return static_cast<uint32_t>(Server().TurnTimeLimit());
  GameStateStruct& game = GetGameState();
  uint32_t limit = 0;
  const uint32_t members = std::min<uint32_t>(game.allianceMemberCount[alliance], kPlayerCount);
  for (uint32_t i = 0; i < members; ++i) {
    const PlayerRecord* record = game.Player(game.allianceMembers[alliance][i]);
    if (record == nullptr) continue;
    uint64_t units = 0;
    for (const Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
      if (e->Category() == kCategoryUnit) ++units;
    }
    // Multiplied in 64 bits and capped, since a wrapped 32-bit product could turn a large army's
    // time into a short one.
    const uint64_t perUnit = static_cast<uint32_t>(TurnTimePerUnit);
    uint32_t t = static_cast<uint32_t>(std::min<uint64_t>(units * perUnit, UINT32_MAX));
    t = std::max(t, static_cast<uint32_t>(record->minTurnTime));
    t = std::min(t, static_cast<uint32_t>(record->maxTurnTime));
    limit = std::max(limit, t);
  }
  return limit;
}

bool IsPlayersTurn(int player) { return IsAlliesTurn(player); }

void SetRemoteUnitSpeed(int player, bool senderIsLocal, int32_t speed) {
  GameStateStruct& game = GetGameState();
  if (senderIsLocal || player == game.localPlayer) return;
  if (PlayerRecord* record = game.Player(player)) record->unitSpeed = speed >= 0 && speed < 4 ? speed : 0;
}

bool ApplyRemoteTubePath(int player, const uint8_t* data, int length) {
  GameStateStruct& game = GetGameState();
  if (player == game.localPlayer || game.Player(player) == nullptr) return false;
  if (data == nullptr || length != 16) {
    LogGeneral("ApplyRemoteTubePath: player %d sent %d octets instead of 16, refused\n", player, length);
    return false;
  }
  int32_t c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<int32_t>(static_cast<uint32_t>(data[4 * i]) | static_cast<uint32_t>(data[4 * i + 1]) << 8 |
                                static_cast<uint32_t>(data[4 * i + 2]) << 16 |
                                static_cast<uint32_t>(data[4 * i + 3]) << 24);
  }
  // A cell outside the grid or a segment of another slope would make a run of billions of
  // cells or one whose steps are not between neighbours.
  constexpr int32_t kLastCell = 8191;
  bool valid = true;
  for (int32_t v : c) valid = valid && v >= 0 && v <= kLastCell;
  // Subtracted only for cells in range, since the difference of two arbitrary 32-bit values could
  // overflow.
  const int32_t dx = valid ? c[2] - c[0] : 0;
  const int32_t dy = valid ? c[3] - c[1] : 0;
  // Straight and exactly diagonal segments pass: (10, 10)-(14, 6) has dx 4 and dy -4, while (10,
  // 10)-(14, 12) is refused. A single cell, with both differences 0, passes too.
  if (!valid || (dx != 0 && dy != 0 && dx != dy && dx != -dy)) {
    LogGeneral("ApplyRemoteTubePath: player %d sent the segment (%d, %d)-(%d, %d), refused\n", player, c[0], c[1], c[2],
               c[3]);
    return false;
  }
  EconomyServices& economy = Economy();
  economy.CreateRealTubes(player);
  economy.CreateTubePath(player, c);
  economy.ClearTubePathMarks(player);
  economy.CheckHQConnections(player);
  return true;
}

}  // namespace kvz
