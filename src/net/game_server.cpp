// The game server's entity table and its entity operations in a single-player game: see
// game_server.h.
#include "net/game_server.h"

#include "ai/ai_services.h"
#include "base/log_manager.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_hooks.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_results.h"
#include "game/game_state.h"
#include "units/classes/unit_klaywor.h"
#include "units/stationary_unit.h"
#include "units/unit_base.h"
#include "units/unit_services.h"

namespace kvz {
namespace {

void NoNetwork(const char* operation) {
  LogNet("GS: %s: no network game side installed\n", operation);
}

}  // namespace

GameServer& GetGameServer() {
  static GameServer server;
  return server;
}

void ResetGameServer() {
  GameServer& server = GetGameServer();
  server.ClearEntityTable();
  NetworkGameFlag() = 0;
  server.missionRunning = false;
  server.paused = false;
  server.idle = true;
  server.gameOver = false;
  server.SetDriver(nullptr);
  server.SetNetwork(nullptr);
  server.Hooks() = GameServerHooks{};
  server.ownTurnDone = false;
  server.otherAlliancePlayers = 0;
  server.endedTurnCount = 0;
  server.SetCombatMode(kCombatModeNormal);
  server.SetTurnTimeLimit(-1);
  for (NetPlayerSlot& slot : server.netPlayerSlots) slot = NetPlayerSlot{};
  server.ResetStatistics();
  server.ClearReservations();
}

GameServerServices& Server() { return GetGameServer(); }

void InstallGameServerEntityHooks() {
  EntityHooks& hooks = GetEntityHooks();
  hooks.isNetworkGame = [] { return GetGameServer().IsNetworkGame(); };
  hooks.isNetworkServer = [] { return GetGameServer().GetMode() == GameServer::Mode::kServer; };
  hooks.onKeyEntityLost = [](Entity* entity) { GetGameServer().OnKeyEntityLost(entity); };
  hooks.checkPlayerEliminated = [](Entity* entity) { GetGameServer().CheckPlayerEliminated(entity); };
  hooks.goInside = [](Entity* entity, EntityID transport, bool checkSpace) {
    return GetGameServer().GoInside(entity, transport, checkSpace);
  };
  hooks.sendEntityOut = [](Entity* transport, EntityID cargo) { return GetGameServer().SendEntityOut(transport, cargo); };
  // The unit speed chosen in the options reaches every computer.
  GetGameStateHooks().sendPlayerSetting = [](int player, int setting, int value) {
    GetGameServer().SendUnitSpeed(player, setting, value);
  };
  hooks.attackUnit = [](Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) {
    return GetGameServer().AttackUnit(attacker, target, std::move(group));
  };
  hooks.createScrapHeap = [](const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                             const ScrapResources& amounts) {
    EntityCreateInfo info;
    info.scrap[0] = amounts.water;
    info.scrap[1] = amounts.energy;
    info.scrap[2] = amounts.steel;
    info.scrap[3] = amounts.highSteel;
    info.templateName = templateName;
    info.owner = owner;
    info.x = x;
    info.z = z;
    info.facing = static_cast<uint8_t>(facing & 7);
    return GetGameServer().CreateEntity(info);
  };
  hooks.setEntityValue = [](EntityID id, int32_t key, int32_t value) { GetGameServer().SetEntityValue(id, key, value); };
  hooks.entityCommand = [](EntityID id, int32_t command, int32_t argument) {
    return GetGameServer().EntityCommand(id, command, argument);
  };
  hooks.destroyEntity = [](EntityID id) {
    // Single player: dead at once (the network game adds its message to every computer).
    if (Entity* entity = GetGameServer().FindEntity(id)) entity->Destroy(-1.0f);
  };
  hooks.createEntity = [](const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                          int32_t facing) {
    EntityCreateInfo info;
    info.templateName = templateName;
    info.owner = owner;
    info.x = x;
    info.z = z;
    info.height = height;
    info.facing = static_cast<uint8_t>(facing & 7);
    return GetGameServer().CreateEntity(info);
  };
}

void InstallGameServerResultHooks() {
  GameServerHooks& hooks = GetGameServer().Hooks();
  hooks.onLocalPlayerDefeated = OnLocalPlayerDefeated;
  hooks.onPlayerDefeated = OnPlayerDefeated;
}

GameServer::Mode GameServer::GetMode() const {
  if (!IsNetworkGame()) return Mode::kSinglePlayer;
  return driver_ && driver_->IsServer() ? Mode::kServer : Mode::kClient;
}

// ---------------------------------------------------------------- entity operations

Entity* GameServer::CreateEntity(const EntityCreateInfo& info) {
  if (paused && idle) return nullptr;
  // A network game whose mission does not run yet counts as single player here.
  if (GetMode() != Mode::kSinglePlayer && missionRunning) {
    if (network_) return network_->CreateEntity(info);
    NoNetwork("CreateEntity");
    return nullptr;
  }
  return CreateEntityHere(info, kNoEntity);
}

Entity* GameServer::CreateEntityHere(const EntityCreateInfo& info, EntityID id) {
  if (info.templateName == nullptr) return nullptr;
  Entity* entity = CreateUnit(info.templateName, info.owner, id);
  if (entity == nullptr) return nullptr;
  if (Entity* hq = FindEconomyHQ(info.owner)) {
    if (auto* ehq = dynamic_cast<BHQEconomyMode*>(hq)) ehq->AskForCreator(entity->Id(), info.creatorsWanted);
  }
  int32_t height = info.height;
  if (height == -1) {
    height = static_cast<int32_t>(
        GetEntityServices().GetSurfaceHeight(static_cast<float>(info.x), static_cast<float>(info.z)));
  }
  entity->SetPosition(info.x, info.z, height, true, false);
  ScrapResources scrap;
  scrap.water = info.scrap[0];
  scrap.energy = info.scrap[1];
  scrap.steel = info.scrap[2];
  scrap.highSteel = info.scrap[3];
  entity->SetScrapResources(scrap);
  const float point[3] = {static_cast<float>(info.x), static_cast<float>(height), static_cast<float>(info.z)};
  entity->SetFloatPosition(point);
  entity->SetFacing(info.facing, true);
  InitUnit(entity);
  entity->SetUpgradeLevel(info.upgradeLevel);
  entity->RecalculateParameters();
  entity->RestoreFull();
  if (auto* klaywor = dynamic_cast<UnitKlaywor*>(entity)) klaywor->SetEntityInside(info.carriedTypeCode);
  entity->GoInside(info.transport, true);
  if (info.placement >= 0) {
    if (auto* building = dynamic_cast<BuildingBase*>(entity)) {
      building->OnPlaced(info.placement);
    } else if (IsStationaryGunTypeCode(entity->TypeCode())) {
      if (auto* gun = dynamic_cast<StationaryUnit*>(entity)) gun->RequestBuildAnimation();
    }
  }
  if (entity->TypeCode() == kTypeTubeCenter && GetEntityHooks().placeTubeEntity) {
    GetEntityHooks().placeTubeEntity(entity, info.tubeNodeValue, info.tubeNodeValue2);
  }
  LogNet("\nCreate: %s, ID: %x, Position(%d, %d)\n", info.templateName, entity->Id(), info.x, info.z);
  return entity;
}

void GameServer::SetEntityValue(EntityID id, int32_t key, int32_t value) {
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) {
      network_->SetEntityValue(id, key, value);
    } else {
      NoNetwork("SetEntityValue");
    }
    return;
  }
  if (Entity* entity = FindEntity(id)) entity->ApplyNetValue(key, value);
}

int32_t GameServer::EntityCommand(EntityID id, int32_t command, int32_t argument) {
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) return network_->EntityCommand(id, command, argument);
    NoNetwork("EntityCommand");
    return 0;
  }
  Entity* entity = FindEntity(id);
  return entity ? entity->ApplyNetCommand(command, argument) : 0;
}

void GameServer::OnKeyEntityLost(Entity* entity) {
  if (gameOver || entity == nullptr) return;
  if (IsNetworkGame()) {
    if (network_) network_->OnKeyEntityLost(entity);
    return;
  }
  int owner = EntityIdOwner(entity->Id());
  if (owner == 0) {
    if (hooks_.onLocalPlayerDefeated) hooks_.onLocalPlayerDefeated();
  } else if (hooks_.onPlayerDefeated) {
    hooks_.onPlayerDefeated(owner);
  }
}

Bullet* GameServerNetwork::AttackUnit(Entity*, Entity*, std::unique_ptr<AttackRecord>) {
  NoNetwork("AttackUnit");
  return nullptr;
}

// ---------------------------------------------------------------- attacks

Bullet* GameServer::AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) {
  if (attacker == nullptr) return nullptr;
  const EntityState& s = *attacker->state;
  if (s.energy < s.energyPerAttack || s.actionPoints < s.actionPointsPerAttack) return nullptr;
  if (paused && idle) return nullptr;
  if (GetMode() != Mode::kSinglePlayer) {
    if (network_) return network_->AttackUnit(attacker, target, std::move(group));
    NoNetwork("AttackUnit");
    return nullptr;
  }
  return FireShot(attacker, target, std::move(group));
}

Bullet* GameServer::FireShot(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) {
  if (attacker == nullptr) return nullptr;
  if (target == nullptr) {
    auto explosion = std::make_unique<Bullet>();
    explosion->Explode(*attacker);
    explosion->SetStartTime(GetEntityServices().GetGameTime());
    Bullet* shot = explosion.get();
    GetBulletList().Add(std::move(explosion));
    return shot;
  }
  Bullet* shot = attacker->FireAt(target);
  if (shot == nullptr) return nullptr;
  shot->SetAttackRecord(std::move(group));
  UnitFramework().StartAttack(*attacker, shot, target);
  attacker->GainExperienceFromShot(*shot);
  PlayerCommands().SetCommandWithTarget(attacker->Owner(), kCommandStartAttack, shot->GetShotId());
  return shot;
}

void GameServer::CheckPlayerEliminated(Entity* entity) {
  // Only network games eliminate players whose last unit or building is gone.
  if (IsNetworkGame() && network_ && entity) network_->CheckPlayerEliminated(entity);
}

NetSessionSettings& SessionSettings() {
  static NetSessionSettings settings;
  return settings;
}

}  // namespace kvz
