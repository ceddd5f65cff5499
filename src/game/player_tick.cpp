// The player tick: see player_tick.h.
#include "game/player_tick.h"

#include <string>

#include "base/text_database.h"
#include "economy/economy_services.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/unit_template.h"
#include "game/commands.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

constexpr float kStatisticsPeriod = 1.0f;

// The players this computer drives: the local player and the computer players.
bool DrivenHere(int player, const PlayerRecord& record) {
  return player == GetGameState().localPlayer || record.control == kPlayerComputer;
}

// Stops only Work and the economy update: time stamps, capacity limits, statistics and panels go
// on while it holds.
bool Halted() { return GetGameState().paused || Missions().BriefingRunning(); }

void BuildingWorkStep(Entity* e, int player, float t) {
  // Cleared before the first early return, so an entity that does no work this tick keeps no
  // output from an earlier one.
  for (float& output : e->state->tickOutput) output = 0.0f;
  if (e->Category() != kCategoryBuilding || e->TypeCode() == kTypeTubeCenter) return;
  BuildingWork* work = e->GetBuildingWork();
  if (work == nullptr || work->buildingState != kBuildingWorking) return;
  const bool local = player == GetGameState().localPlayer;
  // A waiting building uses up one count per tick and does no work, unless it is the local
  // player's and has bit 0 of isleFlags set. A negative count becomes 0.
  if (work->workWaitCount != 0 && !((e->state->isleFlags & 1) != 0 && local)) {
    work->workWaitCount = work->workWaitCount > 0 ? work->workWaitCount - 1 : 0;
    // Marks the clock as unset, so the first tick after the wait gets a workTime of 0 rather than
    // the whole wait.
    work->lastWorkTime = -1.0f;
    return;
  }
  const float dt = work->lastWorkTime == -1.0f ? 0.0f : t - work->lastWorkTime;
  e->ClearWarnings();
  if (local) e->CheckEnergyConnection();
  if (!Halted()) {
    e->state->flags &= ~static_cast<uint32_t>(kStateBuildingWorked);
    e->Work(t);
  }
  // Stored after Work, which therefore still finds the previous stamp, and also while halted, so
  // that halted ticks don't add up into one long step. From 10.0 to 10.5, workTime is 0.5.
  work->lastWorkTime = t;
  e->state->workTime = dt;
}

// One message for the listed resources: the key's text and a line per resource.
void Warn(const std::vector<int>& listed, const char* key, int32_t type, const char* voice) {
  if (listed.empty()) return;
  TextDatabase& texts = Texts();
  std::string message = texts.Get(key);
  for (int k : listed) message += std::string("\n- ") + texts.Get(kResourceNameKeys[k]);
  Ui().AddEventMessage(message.c_str(), type);
  Sound().PlayEffect(voice, nullptr, kVoiceFolder, nullptr);
}

void RunWarnings(PlayerRecord& record) {
  std::vector<int> low;
  std::vector<int> empty;
  for (int k = 0; k < kResourceCount; ++k) CheckResourceWarning(record, k, low, empty);
  Warn(empty, "war_resempty", 1, "c013.wav");
  Warn(low, "war_reslow", 0, "c014.wav");
}

void EconomyStep(int player, PlayerRecord& record, float t) {
  if (!Halted()) Economy().UpdateEconomy(player, t);
  for (int k = 0; k < kResourceCount; ++k) {
    if (record.stocks[k] > record.capacities[k]) record.stocks[k] = record.capacities[k];
  }
  float& stamp = GetPlayerTickState().statisticsTime[player];
  // A negative stamp sends at once. After a send at 10.0, one at 11.0 is still too early, since
  // the difference must exceed the period.
  if (stamp < 0.0f || t - stamp > kStatisticsPeriod) {
    stamp = t;
    Server().SetPlayerStatistics(player, record.productionRates);
    if (player == GetGameState().localPlayer) RunWarnings(record);
  }
}

}  // namespace

PlayerTickState& GetPlayerTickState() {
  static PlayerTickState state;
  return state;
}

void ResetPlayerTickForMission() {
  PlayerTickState& state = GetPlayerTickState();
  // A stamp kept from a mission that ended at 600 would hold back statistics until the new clock
  // passed 601.
  state = PlayerTickState{};
  state.warmUp = kEconomyWarmUpTicks;
}

void PlayerTick(float gameTime) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr || !DrivenHere(p, *record)) continue;
    // The next link is read after the step, so the step must leave the entity valid and in this
    // list.
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) BuildingWorkStep(e, p, gameTime);
  }

  PlayerTickState& state = GetPlayerTickState();
  // From 4, four ticks only count down, halted or not. The fifth runs the economies with
  // economyResync still set; if halted then, the flag stays for the first tick that really updates
  // them.
  if (state.warmUp > 0) {
    --state.warmUp;
    state.economyResync = 1;
  } else {
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* record = game.Player(p);
      if (record != nullptr && DrivenHere(p, *record)) EconomyStep(p, *record, gameTime);
    }
    // Every economy took the new time base of the warm-up.
    if (!Halted()) state.economyResync = 0;
  }

  Entity* selected = game.selectionHead;
  if (selected && selected->Category() == kCategoryBuilding && Ui().ActionPanelOpen()) {
    selected->UpdatePanel();
  }
  UpdateResourceCounters();
}

// Two flags per resource keep a message from repeating. With thresholds 100 and 200, a stock of
// 0.5 is listed as empty and sets both; at 150 the empty flag clears but the low one stays, so
// refilling brings no low message; above 200 that clears too, and a later 99 is listed as low.
void CheckResourceWarning(PlayerRecord& record, int k, std::vector<int>& low, std::vector<int>& empty) {
  if (k < 0 || k >= kResourceCount) return;
  const float stock = record.stocks[k];
  const float lowThreshold = static_cast<float>(Warning_ReserveLow[k][0]);
  const float clearThreshold = static_cast<float>(Warning_ReserveLow[k][1]);
  if (record.emptyWarning[k]) {
    if (stock > lowThreshold) record.emptyWarning[k] = 0;
  } else if (stock < 1.0f) {
    empty.push_back(k);
    record.emptyWarning[k] = 1;
    record.lowWarning[k] = 1;
  }
  // While the empty flag stands the low state is left alone, so a resource never enters both lists
  // in one call.
  if (record.emptyWarning[k]) return;
  if (record.lowWarning[k]) {
    if (stock > clearThreshold) record.lowWarning[k] = 0;
  } else if (stock < lowThreshold) {
    low.push_back(k);
    record.lowWarning[k] = 1;
  }
}

}  // namespace kvz
