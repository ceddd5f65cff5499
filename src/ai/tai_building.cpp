// A computer player's firing buildings and stationary guns: which of its attackable targets a
// building shoots at, the shot through the game server and the wait for it to end.
#include "ai/tai_building.h"

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "base/log_manager.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "game/game_state.h"
#include "net/game_server_services.h"

namespace kvz {
namespace {

// Scrap heaps left by nobody belong to this player; they are not worth a shot.
constexpr int32_t kScrapOwner = 11;
// Next work states of the building's shot: wait for it, or go back to the saved state.
constexpr int32_t kStateWaitShot = 11;
constexpr int32_t kStateShotDone = 12;

// An entry no building should keep: gone, neutral, or a heap of ownerless scrap.
bool IsDroppedTarget(const Entity* target) {
  if (target == nullptr) return true;
  if (target->Owner() == kNeutralPlayer) return true;
  return target->Owner() == kScrapOwner && target->TypeCode() == kTypeScrap;
}

// Removes dropped entries, walking again from the start after each removal, until a walk passes
// every entry.
void CleanTargets(TAIUnitList& targets) {
  bool removed = true;
  while (removed) {
    removed = false;
    for (uint16_t i = 0; i < targets.count(); ++i) {
      if (IsDroppedTarget(targets.get(i))) {
        targets.remove_at(i);
        removed = true;
        break;
      }
    }
  }
}

}  // namespace

TAIBuilding::~TAIBuilding() {
  if (GetEntityTable().FindEntity(entityId) != nullptr) LogTai("\n deleting building : %d", static_cast<int>(entityId));
}

float TAIBuilding::TargetFactor(int32_t typeCode) {
  switch (typeCode) {
    case kTypeAlligator:
    case kTypeCrux:
    case kTypeDogster:
    case kTypeSpider:
    case kTypeXodom:
      return 3.0f;
    case kTypeAnt:
      return 2.2f;
    case kTypeBNR:
    case kTypeOrion:
    case kTypeRune:
    case kTypeEnergyRelayPost:
    case kTypeERPMilitary:
      return 2.0f;
    case kTypeCommander:
    case kTypeGeneralHarkon:
    case kTypeMajorVelsing:
      return 4.0f;
    case kTypeSpy:
      return 0.3f;
    default:
      return 1.0f;
  }
}

uint16_t TAIBuilding::TargetScore(Entity& building, Entity& target) {
  int32_t weight = CombatMath::HitWeight(GetCombatMath().BasicDamage(building, target));
  // A weight above the target's health finishes it: worth twice as much.
  if (weight > target.state->health) weight *= 2;
  const float score = static_cast<float>(weight) * TargetFactor(target.TypeCode());
  return static_cast<uint16_t>(static_cast<int32_t>(score));
}

Entity* TAIBuilding::GetBestTarget() {
  LogTai("\n\t\t\t\tTAIBuilding::GetBestTarget");
  Entity* building = GetEntityTable().FindEntity(entityId);
  if (building == nullptr) return nullptr;
  TAIUnitList* targets = building->state->attackable.get();
  if (targets != nullptr) CleanTargets(*targets);
  if (targets == nullptr || targets->count() == 0) {
    LogTai(" no target found");
    return nullptr;
  }
  Entity* best = nullptr;
  uint16_t bestScore = 0;
  for (uint16_t j = 0; j < targets->count(); ++j) {
    Entity* target = targets->get(j);
    if (target == nullptr) continue;
    const uint16_t score = TargetScore(*building, *target);
    if (score > bestScore) {
      bestScore = score;
      best = target;
    }
  }
  if (best == nullptr) {
    LogTai(" no target found");
    return nullptr;
  }
  LogTai(" best_target = %s", best->TemplateName());
  return best;
}

int32_t TAIBuilding::RTCommandAttack(Entity* target) {
  LogTai("\n\t\t\t\tTAIBuilding::RTCommandAttack");
  Entity* building = GetEntityTable().FindEntity(entityId);
  if (target == nullptr || building == nullptr) return kStateShotDone;
  GetPlayerCommandTable().ClearCommand(building->Owner());
  Server().AttackUnit(building, target, nullptr);
  return RTWaitEndAction();
}

int32_t TAIBuilding::RTWaitEndAction() {
  const Entity* building = GetEntityTable().FindEntity(entityId);
  if (building != nullptr && (building->state->flags & kStateBusy) != 0) return kStateWaitShot;
  return kStateShotDone;
}

}  // namespace kvz
