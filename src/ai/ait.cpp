#include "ai/ait.h"

#include <algorithm>
#include <vector>

#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "ai/tai_trace_dump.h"
#include "base/log_manager.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz {
namespace {

// Every AI alive, in creation order: deleting a group clears the references the other AIs keep
// of it (an attacker group names a group of another player's AI).
// Never destroyed: a player record may delete its AI during the program's exit.
std::vector<AIT*>& LiveAis() {
  static auto* ais = new std::vector<AIT*>();
  return *ais;
}

void ForgetGroupIn(TAIGroup* holder, const TAIGroup* gone) {
  if (holder->enemyGroup == gone) holder->enemyGroup = nullptr;
  if (holder->attackerGroup == gone) {
    holder->attackerGroup = nullptr;
    holder->flags &= ~TAIGroup::kAttacked;
  }
  if (holder->moveTargetGroup == gone) holder->moveTargetGroup = nullptr;
  if (holder->linkedGroup == gone) holder->linkedGroup = nullptr;
}

void ForgetGroupInLists(TAIGroupList* lists, const TAIGroup* gone) {
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (uint16_t i = 0; i < lists[isle].count(); ++i) ForgetGroupIn(lists[isle].Get(i), gone);
  }
}

// The group handlers that pick a working unit from their group's list and hand it to the range
// search: the moving group (14), the two fight passes (18, 39), the damaged and repair groups
// (20, 21), the growing group (25) and the convoy's loading and unloading walks (28, 34). A unit
// state that asks for a range search (a convoy unit's next leg, a service unit moving on) waits
// for the next call like every other step.
bool PicksWorkingUnit(int32_t state) {
  switch (state) {
    case 14: case 18: case 39: case 20: case 21: case 25: case 28: case 34:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ------------------------------------------------------------------ life

AIT::AIT() {
  isleStatus[kIsleCount - 1] = kIsleWorked;
  LiveAis().push_back(this);
}

AIT::~AIT() {
  for (int isle = 0; isle < kIsleCount; ++isle) {
    DeleteIsleGroups(isle);
    enemyBuildings[isle].DeleteAll();
    ownBuildings[isle].DeleteAll();
  }
  std::vector<AIT*>& ais = LiveAis();
  ais.erase(std::remove(ais.begin(), ais.end(), this), ais.end());
}

void AIT::Reset() {
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (auto& row : squares[isle]) {
      for (TAISquare& square : row) square.cluster = nullptr;
    }
    DeleteIsleGroups(isle);
    enemyBuildings[isle].DeleteAll();
    ownBuildings[isle].DeleteAll();
  }
  firstTurn = 1;
  std::fill(std::begin(isleHqFlags), std::end(isleHqFlags), 0);
  mobileHqFlag = 1;
  // The groups are gone: nothing may point at them, and the next ones are numbered from 1.
  currentGroup = nullptr;
  partnerGroup = nullptr;
  nextGroupId = 1;
}

void AIT::SetPlayerIndex(int player) { playerIndex = static_cast<uint8_t>(player); }

// ------------------------------------------------------------------ groups

TAIGroup* AIT::NewGroup(TAIGroupList* ownerList, int32_t creationDatum) {
  auto* group = new TAIGroup(playerIndex, ownerList, creationDatum);
  group->id = nextGroupId++;
  return group;
}

void AIT::DeleteGroupObject(TAIGroup* group) {
  if (group == nullptr) return;
  for (int isle = 0; isle < kIsleCount; ++isle) {
    while (ownGroups[isle].Contains(group)) ownGroups[isle].Remove(group, false);
    while (enemyGroups[isle].Contains(group)) enemyGroups[isle].Remove(group, false);
  }
  for (AIT* ai : LiveAis()) {
    ForgetGroupInLists(ai->ownGroups, group);
    ForgetGroupInLists(ai->enemyGroups, group);
    if (ai->currentGroup == group) ai->currentGroup = nullptr;
    if (ai->partnerGroup == group) ai->partnerGroup = nullptr;
  }
  delete group;
}

void AIT::DeleteIsleGroups(int isle) {
  if (isle < 0 || isle >= kIsleCount) return;
  for (TAIGroupList* list : {&ownGroups[isle], &enemyGroups[isle]}) {
    while (list->count() > 0) DeleteGroupObject(list->Get(0));
  }
}

// ------------------------------------------------------------------ mission start

void AIT::Init() {
  TaiTracePlayerScope running(playerIndex);
  Reset();
  // A loaded game must not run on what the previous mission left: the turn start sets these.
  runFlag = 0;
  workState = 0;
  returnStack.clear();

  if (!AttackOrderTableBuilt()) DumpAttackOrder();

  static constexpr int32_t kDefaults[4] = {50, 10, 35, 15};
  int32_t settings[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t given = playerIndex < kPlayerCount ? GetGameState().aiLimits[playerIndex][k] : 0;
    settings[k] = given != 0 ? given : kDefaults[k];
  }
  maxUnitCount = settings[kTaiMaxUnitCount];
  minEnemyIsleUnitCount = settings[kTaiMinEisleUnitCount];
  maxEnemyIsleUnitCount = settings[kTaiMaxEisleUnitCount];
  maxAttackGroupSize = settings[kTaiMaxAttackGroupSize];

  FindIsleClusters();
  AnalyseTiles();

  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] == kIsleNoCluster) continue;
    GroupOwnUnits(isle);
    GroupEnemyUnits(isle);
    UpdateEnemySighting(isle);
  }
  GroupRemainingOwnUnits();
  GroupRemainingEnemyUnits();
  for (int isle = 0; isle < kIsleCount; ++isle) {
    if (isleStatus[isle] != kIsleNoCluster) FormConvoyGroups(isle);
  }
  DumpAiTrace(*this, "init");
}

void AIT::RunRealTime() {
  if (runFlag == 0) return;
  TaiTracePlayerScope running(playerIndex);
  int32_t from = workState;
  RunState();
  // Within the same call: the building scan goes on from a finished building to the next one
  // (10 -> 6) and works a firing one at once (6 -> 8); a working unit picked by a group handler
  // starts its range search at once (65).
  while (runFlag != 0) {
    const int32_t to = workState;
    const bool chained =
        (from == 6 && to == 8) || (from == 10 && to == 6) || (to == kStateFindRangeStart && PicksWorkingUnit(from));
    if (!chained) break;
    from = to;
    RunState();
  }
}

void AIT::AnalyseTerrainOnly() {
  Reset();
  FindIsleClusters();
  AnalyseTiles();
}

}  // namespace kvz
