// The life and death of an entity: damage and how it is reported to the local player, the start
// of a destruction and its course by entity kind, the scrap heap a destroyed unit or building
// leaves, experience from shots, and the health warnings of the two headquarters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "economy/economy_services.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_rules.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/math.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

constexpr const char* kExplosionSoundFolder = "data//sounds//explosions";
// A damage voice waits this long (game seconds) after the last one.
constexpr float kDamageVoicePause = 4.0f;
// The owner of scrap heaps and of the effects of a destruction.
constexpr int kScrapOwner = 11;
constexpr int kEffectOwner = 10;
// The experience of a full kill at level 0, and of one level.
constexpr float kExperiencePerKill = 2400.0f;
constexpr float kMineExperienceDivisor = 44.0f;

// The last damage voice: the entity warned last and the game time of that warning.
struct DamageVoice {
  EntityID entity = kNoEntity;
  float time = -1.0f;
};
DamageVoice& LastDamageVoice() {
  static DamageVoice voice;
  return voice;
}

bool IsLocal(const Entity& e) { return e.Owner() == GetGameState().localPlayer; }
bool IsUnitOrBuilding(const Entity& e) {
  return e.Category() == kCategoryUnit || e.Category() == kCategoryBuilding;
}
bool MakesThingsHere(const Entity& e) { return !IsNetworkGameRunning() || e.computerRunHere; }

int32_t FootprintSize(const UnitTemplate* t) { return t && t->footprint ? t->footprint->get_size() : 0; }

// Seconds a destruction lasts: a building by its footprint, ships 10, aircraft 5, infantry by
// its current animation, everything else 0.1.
float DestructionSeconds(const Entity& e) {
  const int32_t type = e.TypeCode();
  if (e.Category() == kCategoryBuilding && type != kTypeRailwayTube) {
    return static_cast<float>(FootprintSize(e.unitTemplate) / 7 + 3);
  }
  switch (e.UnitTypeOf()) {
    case kWaterUnit:
    case kDeepWaterUnit:
      return 10.0f;
    case kAirUnit:
      return 5.0f;
    default:
      break;
  }
  if (IsInfantryTypeCode(type)) return 0.04f * static_cast<float>(links::FrameCount(e.state->model) - 1) + 36.0f;
  return 0.1f;
}

// The voice of a surviving hit on the local player's unit or building.
const char* DamageVoiceFile(const Entity& e) {
  const EntityState& s = *e.state;
  const bool low = static_cast<float>(s.health) < 0.2f * static_cast<float>(s.maxHealth);
  if (e.Category() == kCategoryUnit) return "c015.wav";
  switch (e.TypeCode()) {
    case kTypeHQEconomyMode:
      return low ? "c020.wav" : "c022.wav";
    case kTypeHQMilitary:
      return low ? "c021.wav" : "c023.wav";
    default:
      return "c016.wav";
  }
}

// The type's name text, and the entity's given name (null without one).
const char* TypeNameText(const Entity& e) { return Texts().Get(e.unitTemplate ? e.unitTemplate->nameKey.c_str() : ""); }

std::string Printed(const char* format, const char* a, const char* b) {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The name line of a destruction or damage message: "\n    %s (%s)" with the given name and
// the type's name text, or "\n    %s" with the name text alone.
std::string NameLine(const Entity& e) {
  if (const char* name = e.state->GetName()) return Printed("\n    %s (%s)", name, TypeNameText(e));
  return Printed("\n    %s", TypeNameText(e), "");
}

// The event message of the key's text and the name line, placed where the entity stands and,
// when it is known, where the attacker stands, so that a click on its icon shows both.
void ReportEvent(const Entity& e, const Entity* attacker, const char* key, int32_t eventType) {
  Ui().AddEventMessageAt((std::string(Texts().Get(key)) + NameLine(e)).c_str(), eventType, e.state->floatPosition,
                         attacker != nullptr ? attacker->state->floatPosition : nullptr);
}

// A destruction: the key's text and the name line as two game messages, then the event.
void ReportDestruction(const Entity& e, const Entity* attacker, const char* key) {
  Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false);
  Ui().AddListMessage(MessageListId::kGame, NameLine(e).c_str(), false);
  ReportEvent(e, attacker, key, 3);
}

// ---------------------------------------------------------------- scrap

bool LeavesScrap(const Entity& e) {
  switch (e.Category()) {
    case kCategoryUnit: {
      const int32_t unitType = e.UnitTypeOf();
      if (IsInfantryTypeCode(e.TypeCode()) || unitType == kAirUnit || unitType == kWaterUnit ||
          unitType == kDeepWaterUnit) {
        return false;
      }
      return e.TypeCode() != kTypeScrap && e.TypeCode() != kTypeMine && e.state->transpId == kNoEntity;
    }
    case kCategoryBuilding:
      switch (e.TypeCode()) {
        case kTypeHarbor:
        case kTypeShipyard:
        case kTypeTidalPowerPlant:
          return false;
        case kTypeTubeCenter:
          return (platform::Rand() & 2) != 0;
        default:
          return true;
      }
    default:
      return false;
  }
}

ScrapResources ScrapAmounts(const Entity& e) {
  const TimeCost& cost = e.unitTemplate->buildCost;
  ScrapResources amounts;
  if ((e.state->flags & kStateScrappedByOwner) != 0) {
    auto part = [](int32_t value) { return static_cast<int32_t>(0.9 * value); };
    amounts.water = part(cost.water);
    amounts.energy = part(cost.energy);
    amounts.steel = part(cost.steel);
    amounts.highSteel = part(cost.highSteel);
  } else {
    amounts.water = static_cast<int32_t>(static_cast<float>(cost.water) * Scrap_WaterRatio);
    amounts.energy = static_cast<int32_t>(static_cast<float>(e.state->energy) * Scrap_EnergyRatio);
    amounts.steel = static_cast<int32_t>(static_cast<float>(cost.steel) * Scrap_SteelRatio);
    amounts.highSteel = static_cast<int32_t>(static_cast<float>(cost.highSteel) * Scrap_HighSteelRatio);
  }
  return amounts;
}

// "bscrapN_V" for a building, "scrapN_V" for a unit: N the first size whose heap is smaller than
// the destroyed entity (3 when none is), V a random variant 1..3.
std::string ScrapTemplateName(const Entity& e) {
  const int32_t size = FootprintSize(e.unitTemplate);
  const int variant = platform::Rand() % 3 + 1;
  // A unit's heap is named like a building's without the first letter.
  const size_t skip = e.Category() == kCategoryUnit ? 1 : 0;
  auto name = [variant, skip](int n) {
    return std::string("bscrap").append(std::to_string(n)).append("_").append(std::to_string(variant)).substr(skip);
  };
  for (int n = 1; n <= 3; ++n) {
    const UnitTemplate* t = FindUnitTemplate(name(n), false);
    if (t != nullptr && FootprintSize(t) < size) return name(n);
  }
  return name(3);
}

void LeaveScrap(Entity& e) {
  if (!IsUnitOrBuilding(e) || e.unitTemplate == nullptr || !MakesThingsHere(e) || !LeavesScrap(e)) return;
  const ScrapResources amounts = ScrapAmounts(e);
  const std::string name = ScrapTemplateName(e);
  const int32_t facing = platform::Rand() % 8;
  int32_t x = e.state->position[0];
  int32_t z = e.state->position[2];
  if (e.Category() == kCategoryUnit) {
    const UnitTemplate* heap = FindUnitTemplate(name, false);
    if (heap == nullptr) return;
    float point[3] = {static_cast<float>(x), e.state->floatPosition[1], static_cast<float>(z)};
    float place[3];
    int32_t direction = 0;
    uint32_t exits = 0;
    if (!GetCombatMath().FindPlacementNear(point, e.state->floatPosition[1], *heap, place, direction, exits)) return;
    x = static_cast<int32_t>(place[0]);
    z = static_cast<int32_t>(place[2]);
  }
  Server().CreateScrapHeap(name.c_str(), kScrapOwner, x, z, facing, amounts);
}

// An entity of the neutral effects owner at a point with a random facing.
Entity* CreateEffectAt(const std::string& templateName, const float point[3]) {
  Entity* effect = CreateUnit(templateName.c_str(), kEffectOwner);
  if (effect == nullptr) return nullptr;
  effect->SetPosition(static_cast<int32_t>(point[0]), static_cast<int32_t>(point[2]), static_cast<int32_t>(point[1]),
                      true, false);
  effect->SetFloatPosition(point);
  effect->SetFacing(platform::Rand() % 8, true);
  InitUnit(effect);
  return effect;
}

// The rotation about x by a, then about z by b, then the facing's about the vertical axis.
void TiltRotation(Entity& e, float aboutX, float aboutZ) {
  Quaternion qx;
  qx.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), aboutX);
  Quaternion qz;
  qz.FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), aboutZ);
  Quaternion heading;
  heading.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), static_cast<float>(e.state->facing) * (3.1415927f / 4.0f));
  Quaternion tilt;
  qx.Multiply(qz, tilt);
  Quaternion rotation;
  heading.Multiply(tilt, rotation);
  const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  e.SetRotation(q);
}

}  // namespace

void ResetDamageVoice() { LastDamageVoice() = DamageVoice{}; }

// ---------------------------------------------------------------- damage

void Entity::TakeDamage(int32_t damage, Entity* attacker) {
  LogGeneral("entity 0x%08x took dmg=%d\n", state->entityId, damage);
  const int32_t type = TypeCode();
  if (type == kTypeCreator || state->isDead != 0.0f || state->destructionTime >= 0.0f) return;
  if (!IsNetworkGameRunning() && type == kTypeHQEconomyMode) {
    PlayerRecord* owner = GetGameState().Player(state->owner);
    if (owner && (owner->missionFlags & kPlayerUndestroyableEhq) != 0) damage = 0;
  }
  if (state->health <= damage) {
    state->health = 0;
    // The economy forgets a destroyed building in Destroy, once.
    Destroy(DestructionSeconds(*this));
    GetPlayerVisibility().RecomputeForPlayer(state->owner);
    Missions().OnObjectDestroyed(this);
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    if (MakesThingsHere(*this)) Server().AttackUnit(this, nullptr, nullptr);
    if (IsUnitOrBuilding(*this)) Server().RecordUnitStatistic(this, false);
    if (IsLocal(*this) && IsUnitOrBuilding(*this)) {
      const bool unit = Category() == kCategoryUnit;
      ReportDestruction(*this, attacker, unit ? "war_unitkilled" : "war_blddestr");
      links::PlaySound(unit ? "c017.wav" : "c018.wav", kVoiceFolder);
    }
    return;
  }
  state->health -= damage;
  if (damage > 0 && IsLocal(*this) && IsUnitOrBuilding(*this)) {
    state->flags |= kStateHitThisTurn;
    const bool unit = Category() == kCategoryUnit;
    const char* name = state->GetName() ? state->GetName() : TypeNameText(*this);
    char line[512];
    std::snprintf(line, sizeof line, "    %s (%d)", name, damage);
    Ui().AddListMessage(MessageListId::kGame, Texts().Get(unit ? "war_unitdmg" : "war_blddmg"), false);
    Ui().AddListMessage(MessageListId::kGame, line, false);
    std::snprintf(line, sizeof line, "    %s: %d", Texts().Get("par_health"), state->health);
    Ui().AddListMessage(MessageListId::kGame, line, false);
    ReportEvent(*this, attacker, unit ? "war_unitdmg" : "war_blddmg", 5);
    DamageVoice& last = LastDamageVoice();
    const float now = GetEntityServices().GetGameTime();
    if (last.entity != state->entityId && (last.time < 0.0f || now - last.time > kDamageVoicePause)) {
      last.entity = state->entityId;
      last.time = now;
      links::PlaySound(DamageVoiceFile(*this), kVoiceFolder);
    }
  }
  UpdateHealthWarnings();
  Missions().OnUnitWounded(this);
}

void Entity::UpdateHealthWarnings() {
  constexpr uint32_t kBoth = kStateLowHealthWarned | kStateLowEnergy;
  if (!IsLocal(*this)) {
    state->flags &= ~kBoth;
    return;
  }
  state->flags &= ~static_cast<uint32_t>(kStateLowEnergy);
  if (Category() == kCategoryUnit && state->energy < state->maxEnergy * 10 / 100) state->flags |= kStateLowEnergy;
  if (state->health >= state->maxHealth * 10 / 100) {
    state->flags &= ~static_cast<uint32_t>(kStateLowHealthWarned);
    return;
  }
  if ((state->flags & kStateLowHealthWarned) != 0) return;
  const char* key = nullptr;
  if (TypeCode() == kTypeHQEconomyMode) key = "war_ehqlowhealth";
  if (TypeCode() == kTypeHQMilitary) key = "war_thqlowhealth";
  if (key != nullptr) {
    Ui().AddEventMessage(Texts().Get(key), 1);
    links::PlaySound(key, kVoiceFolder);
  }
  state->flags |= kStateLowHealthWarned;
}

// ---------------------------------------------------------------- destruction

void Entity::Destroy(float seconds) {
  if (state->destructionTime >= 0.0f) return;
  // The only place the economy forgets a destroyed building, so it hears of it once.
  if (Category() == kCategoryBuilding && TypeCode() != kTypeRailwayTube) Economy().OnBuildingRemoved(this);
  if (UnlinkFromSelection(this)) Ui().CloseActionPanel();
  state->flags &= ~static_cast<uint32_t>(kStateActive);
  state->flags |= kStateBusy;
  state->presence = 0;
  ShowJets(false);
  const float now = GetEntityServices().GetGameTime();
  if (seconds < 0.0f) {
    state->SetDead(true);
    state->destructionTime = 0.0f;
    state->destructionTimeBegin = now;
  } else {
    PlayDeathSoundOnce();
    state->destructionTime = seconds;
    state->destructionTimeBegin = now;
    state->workState = 0;
    LeaveScrap(*this);
  }
  // The cargo goes down with its transport.
  const std::vector<Entity*> cargo = state->cargo;
  for (Entity* carried : cargo) {
    if (carried == nullptr) continue;
    Server().RecordUnitStatistic(carried, false);
    carried->Destroy(seconds);
  }
  LeaveTacticalAiGroups(this);
}

int Entity::UpdateDestruction(float now, DestructionProgress* out) {
  if (state->destructionTime < 0.0f || state->isDead != 0.0f) return -1;
  if (GetGameState().selectionHead == this) ClearSelectionChain();
  if (Ui().ActionPanelShows(this)) Ui().CloseActionPanel();
  float progress = 1.0f;
  if (state->destructionTime > 0.0f) progress = (now - state->destructionTimeBegin) / state->destructionTime;
  const bool airborne = UnitTypeOf() == kAirUnit && state->model != nullptr && IsFlyingAircraft(this);
  const bool sinking = UnitTypeOf() == kWaterUnit && state->model != nullptr;
  if (state->destructionTime == 0.0f || progress > 1.0f) {
    state->SetDead(true);
    progress = 1.0f;
    state->presence = 0;
    if (IsUnitOrBuilding(*this) && unitTemplate && !unitTemplate->destructionEffect.empty()) {
      float point[3] = {state->floatPosition[0], state->floatPosition[1], state->floatPosition[2]};
      if (airborne) point[1] -= 20.0f;
      if (sinking) point[1] -= 60.0f;
      CreateEffectAt(unitTemplate->destructionEffect, point);
    }
    PlayDeathSoundOnce();
  }
  const float e = progress * progress;
  if (airborne) {
    TiltRotation(*this, -e, -3.0f * e);
    state->floatPosition[1] = static_cast<float>(state->position[1]) - 20.0f * e;
  } else if (sinking) {
    TiltRotation(*this, e, -e);
    state->floatPosition[1] = static_cast<float>(state->position[1]) - 60.0f * e;
  }
  if (destructionEffects != nullptr && destructionEffectCount > 0) {
    if (destructionEffectFired.empty()) {
      SetSmokeEmitters(true);
      destructionEffectFired.assign(static_cast<size_t>(destructionEffectCount), 0);
    }
    for (int32_t i = 0; i < destructionEffectCount; ++i) {
      const DestructionEffect& effect = destructionEffects[i];
      if (destructionEffectFired[static_cast<size_t>(i)] != 0 || !(effect.threshold < progress)) continue;
      destructionEffectFired[static_cast<size_t>(i)] = 1;
      float at[3];
      if (effect.effectTemplate == nullptr || effect.effectTemplate[0] == '\0' || !GetNodePosition(effect.nodeName, at)) {
        continue;
      }
      CreateEffectAt(effect.effectTemplate, at);
      if (effect.soundFile != nullptr) {
        GetEntityServices().PlaySoundAt(effect.soundFile, kExplosionSoundFolder, Vector3(at[0], at[1], at[2]));
      }
    }
  }
  if (out) {
    out->progress = progress;
    out->squared = e;
  }
  return 0;
}

void Entity::DestroyKlayworAt(int32_t x, int32_t z) {
  PlayerRecord* owner = GetGameState().Player(state->owner);
  for (Entity* e = owner ? owner->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    if (e->TypeCode() != kTypeKlaywor) continue;
    const int64_t dx = static_cast<int64_t>(e->state->position[0]) - x;
    const int64_t dz = static_cast<int64_t>(e->state->position[2]) - z;
    if (dx * dx + dz * dz < 4) {
      e->Destroy(-1.0f);
      return;
    }
  }
}

// ---------------------------------------------------------------- experience

void Entity::GainExperienceFromShot(const Bullet& shot) {
  const float factor = state->level <= 2 ? static_cast<float>(1 << std::max(state->level, 0)) : 256.0f;
  const TAIUnitList& targets = shot.GetTargets();
  const std::vector<uint16_t>& damages = shot.GetDamages();
  const uint16_t count = targets.count();
  uint16_t largest = 0;
  for (uint16_t i = 1; i < count; ++i) {
    if (damages[i] > damages[largest]) largest = i;
  }
  for (uint16_t i = 0; i < count; ++i) {
    // A target that is gone earns nothing, and the others still count.
    const Entity* target = targets.get(i);
    if (target == nullptr || target->state->maxHealth <= 0 || target->TypeCode() == kTypeScrap) continue;
    float gain = static_cast<float>(damages[i]) / static_cast<float>(target->state->maxHealth) * kExperiencePerKill /
                 factor;
    if (target->TypeCode() == kTypeMine) gain /= kMineExperienceDivisor;
    if (i != largest) gain /= static_cast<float>(count);
    SetExperience(state->experience + gain);
  }
  Server().SetEntityValue(state->entityId, 27, static_cast<int32_t>(state->experience));
  if (IsLocal(*this)) UpdatePanel();
}

}  // namespace kvz
