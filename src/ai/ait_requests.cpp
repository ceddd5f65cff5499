// The computer player's unit requests: once a turn it weighs its army against the enemy's by
// unit type, picks the type of a new group, sizes it and asks its economy for the units, the
// transporters, the support units and the military headquarters it lacks.
#include <cfloat>
#include <cstdint>

#include "ai/ai_entity_lookup.h"
#include "ai/ait.h"
#include "base/log_manager.h"
#include "economy/eai_services.h"
#include "economy/player_economy.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_template.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// RequestUnits drives the others. It empties the request list and stops when the player has
// reached its unit limit or its economy is in phase 0 or 1; otherwise it only adds to the list.
// Nothing is built here: each decision ends in PlayerEconomy::RequestItem, and only after
// CanObtain has accepted the template. The group's type comes from the ratio of own to enemy units
// or, more often, from a draw, and WalkRequests turns the group's size into requests along that
// type's column of the attack-order table.
constexpr int32_t kStaticMovement = 10;
// Above this many units on the request list no further unit is asked for.
constexpr int32_t kRequestListFull = 20;
// Groups requested while there are fewer convoy entries than this get transporters.
constexpr int kConvoysWanted = 4;

// Gives 0 to 100 inclusive, 101 values, so a test for less than 25 passes in 25 of 101 cases and
// one for more than 15 in 85.
int Draw101() { return platform::Rand() % 101; }

// Null when the player has no record or no economy; callers must test the result.
PlayerEconomy* EconomyOf(int player) {
  PlayerRecord* record = GetGameState().Player(player);
  return record != nullptr ? record->economy : nullptr;
}

bool Obtainable(PlayerEconomy& economy, const UnitTemplate* t) { return t != nullptr && economy.CanObtain(t); }

// Requests one unit of the type code when the economy can obtain it, with its log line.
void RequestSupport(PlayerEconomy& economy, int32_t typeCode, bool wanted, const char* line) {
  if (!wanted || !Obtainable(economy, FindTemplateByTypeCode(typeCode))) return;
  LogTai("%s", line);
  economy.RequestItem(typeCode, 1);
}

// One walk of the attack-order column: up to three templates share out the count from `c` to
// `target` (30-60 %, 15-30 %, 7-14 % of what remains), the last chosen one takes the rest.
void WalkRequests(PlayerEconomy& economy, int primary, int target, bool fitTest, int& c) {
  const AttackOrderTable& table = GetAttackOrderTable();
  int share = 30;
  int chosen = 0;
  const UnitTemplate* last = nullptr;
  for (int row = 0; row < AttackOrderTable::kRows; ++row) {
    const UnitTemplate* t = table.cells[row][primary];
    if (t == nullptr) break;
    // Without the fit test any type in the column may fill the group, but static units and the two
    // transporters stay out of both kinds of walk.
    const bool eligible = (!fitTest || AIT::UnitFitsPrimaryType(t, primary)) && t->unitType != kStaticUnit &&
                          t->typeCode != kTypeAlligator && t->typeCode != kTypeSpider && economy.CanObtain(t);
    if (eligible) {
      // With target 14 and c 0, a drawn 45 % gives 45 * 14 / 100 = 6; the next share of 15-30 %
      // then applies to the remaining 8.
      int n = (share + Draw101() % (share + 1)) * (target - c) / 100;
      share /= 2;
      // Small remainders round down to 0; asking for at least one keeps the walk advancing. As c
      // is below target here, c still cannot pass it.
      if (n < 1) n = 1;
      LogTai("\n\t%s %d", t->name.c_str(), n);
      economy.RequestItem(t->typeCode, n);
      c += n;
      ++chosen;
      last = t;
    }
    // Leaves the loop rather than the function, so that the remainder below still goes to the last
    // template.
    if (chosen >= 3) break;
    if (c >= target) return;
  }
  // Also reached when the column ends early. If no row was eligible, nothing is requested and c
  // stays as it was.
  if (c < target && last != nullptr) {
    LogTai("\n\t%s %d", last->name.c_str(), target - c);
    economy.RequestItem(last->typeCode, target - c);
    c = target;
  }
}

}  // namespace

const char* AIT::UnitTypeName(int type) {
  static constexpr const char* kNames[kUnitTypeCount] = {"LightGroundUnit", "HeavyGroundUnit", "AirUnit",
                                                         "WaterUnit",       "DeepWaterUnit",   "StaticUnit"};
  return type >= 0 && type < kUnitTypeCount ? kNames[type] : "?";
}

// The highest Draw101 value that still lets a group through: 15 passes 16 of 101 draws, 65 passes
// 66, and 100 passes them all.
int AIT::GroupAcceptance(int difficulty) {
  switch (difficulty) {
    case 1: return 15;
    case 2: return 100;
    default: return 65;
  }
}

bool AIT::UnitFitsPrimaryType(const UnitTemplate* unitTemplate, int primaryType) {
  if (unitTemplate == nullptr) return false;
  switch (unitTemplate->unitType) {
    case kLightGroundUnit:
    case kHeavyGroundUnit: return primaryType == kLightGroundUnit || primaryType == kHeavyGroundUnit;
    case kAirUnit: return primaryType == kAirUnit;
    case kWaterUnit:
    case kDeepWaterUnit: return primaryType == kWaterUnit || primaryType == kDeepWaterUnit;
    default: return false;
  }
}

int AIT::CountConvoyEntries() const {
  int count = 0;
  for (const TAIGroupList& list : ownGroups) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
      const TAIGroup* group = list.Get(i);
      if (group == nullptr || group->status == kGroupConvoy) ++count;
    }
  }
  return count;
}

void AIT::RequestHQs() {
  if (mobileHqFlag != 0) return;
  PlayerEconomy* economy = EconomyOf(playerIndex);
  if (economy == nullptr) return;
  const UnitTemplate* hq = FindTemplateByTypeCode(kTypeHQMilitary);
  int32_t players[kPlayerCount] = {};
  const int count = Server().GetActivePlayers(players);
  const int32_t ownAlliance = AllianceOfPlayer(playerIndex);
  for (int i = 0; i < count && i < kPlayerCount; ++i) {
    const int32_t player = players[i];
    // A negative alliance means none; without that test two players without an alliance would
    // count as allies.
    if (player == playerIndex || (ownAlliance >= 0 && AllianceOfPlayer(player) == ownAlliance)) continue;
    // The enemy's own home isle is the one to hold a headquarters of ours.
    if (player < 0 || player >= kIsleCount || isleHqFlags[player] != 0) continue;
    if (economy->IsRequested(hq) || !Obtainable(*economy, hq)) continue;
    LogTai("\n Request for HQMilitary!");
    economy->RequestItem(kTypeHQMilitary, 1);
    break;
  }
  if (isleStatus[kNeutralPlayer] != kIsleNoCluster && isleHqFlags[kNeutralPlayer] == 0 && Obtainable(*economy, hq)) {
    LogTai("\n Request for HQMilitary!");
    economy->RequestItem(kTypeHQMilitary, 1);
  }
}

void AIT::RequestUnits() {
  PlayerEconomy* economy = EconomyOf(playerIndex);
  if (economy == nullptr) return;
  if (unitCounters[kCountOwnAway] >= maxUnitCount) {
    economy->ClearRequests();
    return;
  }
  // A missing plan counts as phase 0, so the list is cleared in that case too.
  const int32_t phase = economy->plan != nullptr ? economy->plan->phase : 0;
  if (phase == 0 || phase == 1) {
    LogTai("\n No request for units, EAI is growing ");
    economy->ClearRequests();
    return;
  }
  // Comes before the test for a full list, so a headquarters can be requested even when no other
  // unit is.
  RequestHQs();
  if (economy->GetRequestTotal() > kRequestListFull) return;
  const int convoys = CountConvoyEntries();

  int own[kUnitTypeCount] = {};
  int enemy[kUnitTypeCount] = {};
  const auto countable = [](const Entity* e) {
    return e->Category() == kCategoryUnit && e->TypeCode() != kTypeCreator && e->TypeCode() != kTypeMine;
  };
  ForEachEntityOf(playerIndex, [&](Entity* e) {
    const int type = e->UnitTypeOf();
    if (countable(e) && AiMovementKindOf(e) != kStaticMovement && type >= 0 && type < kUnitTypeCount) ++own[type];
  });
  for (int32_t player : EnemiesOf(playerIndex)) {
    ForEachEntityOf(player, [&](Entity* e) {
      if (!countable(e)) return;
      if (AiMovementKindOf(e) == kStaticMovement) {
        // Enemy static units raise the count of a mobile type, which lowers that type's ratio and
        // favours it as primary. Own static units are left out altogether.
        ++enemy[e->TypeCode() == kTypeMedusa ? kHeavyGroundUnit : kAirUnit];
        return;
      }
      const int type = e->UnitTypeOf();
      if (type >= 0 && type < kUnitTypeCount) ++enemy[type];
    });
  }
  // Adding one to both sides avoids division by zero: 3 own against 0 enemies gives 4 / 1 = 4, and
  // 0 against 4 gives 1 / 5 = 0.2.
  for (int j = 0; j < kUnitTypeCount; ++j) {
    ++own[j];
    ++enemy[j];
  }
  LogTai("\n My units :");
  for (int j = 0; j < kUnitTypeCount; ++j) LogTai("\n %s : %d", UnitTypeName(j), own[j]);
  LogTai("\n Enemy units :");
  for (int j = 0; j < kUnitTypeCount; ++j) LogTai("\n %s : %d ", UnitTypeName(j), enemy[j]);

  if (convoys < kConvoysWanted) {
    const AttackOrderTable& table = GetAttackOrderTable();
    for (const UnitTemplate* transporter : {table.spider, table.alligator}) {
      if (!Obtainable(*economy, transporter)) continue;
      LogTai("\n\tBuild new transporter unit : %s", transporter->name.c_str());
      economy->RequestItem(transporter->typeCode, 1);
    }
  }

  LogTai("\n Units types ratio : ");
  int primary = kHeavyGroundUnit;
  float best = FLT_MAX;
  for (int j = 0; j < kUnitTypeCount; ++j) {
    const float ratio = static_cast<float>(own[j]) / static_cast<float>(enemy[j]);
    LogTai("\n %s : %f", UnitTypeName(j), static_cast<double>(ratio));
    // The lowest ratio marks the type where the player is weakest against its enemies. On a tie
    // the lower index stays, and the static type is logged but not chosen.
    if (j < kStaticUnit && ratio < best) {
      best = ratio;
      primary = j;
    }
  }

  // A rejected group leaves the headquarters and transporter requests made above in place.
  if (Draw101() > GroupAcceptance(GetGameOptions().difficulty)) {
    LogTai("\n New group rejected because of GameDifficulty");
    return;
  }
  // The weighed choice survives only draws of 0 to 15; otherwise one of the five non-static types
  // replaces it.
  if (Draw101() > 15) {
    primary = platform::Rand() % 5;
    LogTai("\n\n\n\n\n");
    LogTai("\n New random primary type = %s", UnitTypeName(primary));
    LogTai("\n\n\n\n\n");
  }
  // On turn 5 a draw of 10 gives 10 + 20 + 40 = 70 %, so a maximum of 20 makes a group of 14. From
  // turn 15 on the result is 100 % whatever the draw.
  int p = Draw101() + 4 * GetGameState().turnCounter + 40;
  if (p > 100) p = 100;
  const int size = p * maxAttackGroupSize / 100;
  // Rounds down: 14 gives 9, and 1 gives 0, which skips the first walk.
  const int compatible = static_cast<int>(static_cast<float>(size) * 0.7f);

  RequestHQs();

  if (primary == kLightGroundUnit || primary == kHeavyGroundUnit) {
    // Support units come on top of the group's size, since they are not counted in c.
    if (size > 8) {
      RequestSupport(*economy, kTypeAnt, true, "\n\tUnit ant is build");
      const int erp = Draw101();
      RequestSupport(*economy, kTypeERPMilitary, erp < 25, "\n\tUnit ERP is build");
      const int magpie = Draw101();
      RequestSupport(*economy, kTypeMagpie, magpie < 35, "\n\tUnit MAGPIE is build");
    }
  } else if (primary == kWaterUnit || primary == kDeepWaterUnit) {
    RequestSupport(*economy, kTypeSpider, true, "\n\tUnit SPIDER is build");
  }

  LogTai("\n Building group : primary target type : %s count = %d", UnitTypeName(primary), size);
  LogTai("\n Compatible units : %d", compatible);
  // c carries over between the walks: for size 14 the first fills up to 9 with fitting types, and
  // the second shares out the other 5 from the top of the same column.
  int c = 0;
  if (compatible > 0) WalkRequests(*economy, primary, compatible, true, c);
  LogTai("\n All units : ");
  if (c >= size) return;
  WalkRequests(*economy, primary, size, false, c);
}

}  // namespace kvz
