// The game server's entity table and its entity operations in a single-player game: see
// game_server.h.
#include "net/game_server.h"

#include <cctype>
#include <string>
#include <string_view>

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "ai/tai_trace_dump.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "economy/economy_install.h"
#include "economy/items_net.h"
#include "economy/tubes_net.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_results.h"
#include "game/game_state.h"
#include "game/player_visibility.h"
#include "mission/briefing_player.h"
#include "mission/editor_state.h"
#include "mission/game_data_file.h"
#include "mission/mission_def_file.h"
#include "mission/mission_loader.h"
#include "mission/mission_services.h"
#include "mission/scenario_script.h"
#include "net/datagram.h"
#include "net/game_messages.h"
#include "net/multiplayer_services.h"
#include "net/net_context.h"
#include "net/net_driver.h"
#include "net/voice_chat.h"
#include "platform/net/posix_sockets.h"
#include "platform/sys.h"
#include "ui/interface_services.h"
#include "ui/screens/screen_services.h"
#include "units/classes/unit_klaywor.h"
#include "units/fr_path.h"
#include "units/stationary_unit.h"
#include "units/unit_base.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
GameServer::GameServer() { ResetOwnDriver(); }
GameServer::~GameServer() = default;

INetDriver* GameServer::OwnDriver() const { return ownDriver_.get(); }

void GameServer::ResetOwnDriver() {
  ownDriver_.reset();
  ownContext_ = std::make_unique<NetContext>(platform::net::ProcessSockets());
  ownDriver_ = std::make_unique<CNetDriver>(*ownContext_);
  InstallGameServerDriverCallbacks(*ownContext_);
  driver_ = ownDriver_.get();
}

void GameServer::ClearMoveBookkeeping() {
  pendingMoves_.clear();
  moveCompletions_.clear();
  attackGroup_ = AttackGroupRecord{};
}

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
  server.ResetOwnDriver();
  server.ownTurnDone = false;
  server.otherAlliancePlayers = 0;
  server.endedTurnCount = 0;
  server.SetCombatMode(kCombatModeNormal);
  server.SetTurnTimeLimit(-1);
  for (NetPlayerSlot& slot : server.netPlayerSlots) slot = NetPlayerSlot{};
  server.ResetStatistics();
  server.ClearReservations();
  server.ClearMoveBookkeeping();
  server.ClearTurnsAndPause();
  server.ResetMessages();
}

// The slots of a network game are its game players.
static_assert(kNetPlayerSlotCount == kNetworkPlayerCount);

namespace {

// The creation record of an entity of a template and owner at a place (height -1: the surface)
// facing one of the eight directions.
EntityCreateInfo PlacedCreateInfo(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                                  int32_t facing) {
  EntityCreateInfo info;
  info.templateName = templateName;
  info.owner = owner;
  info.x = x;
  info.z = z;
  info.height = height;
  info.facing = static_cast<uint8_t>(facing & 7);
  return info;
}

}  // namespace

Entity* GameServer::CreateScrapHeap(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                                    const ScrapResources& amounts) {
  // A heap lies on the surface.
  EntityCreateInfo info = PlacedCreateInfo(templateName, owner, x, z, -1, facing);
  info.scrap[0] = amounts.water;
  info.scrap[1] = amounts.energy;
  info.scrap[2] = amounts.steel;
  info.scrap[3] = amounts.highSteel;
  return CreateEntity(info);
}

Entity* GameServer::CreatePlacedEntity(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                                       int32_t facing) {
  return CreateEntity(PlacedCreateInfo(templateName, owner, x, z, height, facing));
}

Entity* GameServer::CreateProducedUnit(const char* templateName, int owner, int32_t x, int32_t z, int32_t height,
                                       int32_t facing, uint16_t carriedTypeCode, int32_t upgradeLevel) {
  EntityCreateInfo info = PlacedCreateInfo(templateName, owner, x, z, height, facing);
  info.carriedTypeCode = carriedTypeCode;
  info.upgradeLevel = upgradeLevel;
  return CreateEntity(info);
}

Entity* GameServer::CreateDeployedEntity(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing) {
  EntityCreateInfo info = PlacedCreateInfo(templateName, owner, x, z, -1, facing);
  info.placement = 0;
  return CreateEntity(info);
}

Entity* GameServer::CreatePlacedBuilding(const char* templateName, int owner, int32_t x, int32_t z, int32_t facing,
                                         uint8_t creatorsWanted, int32_t upgradeLevel) {
  EntityCreateInfo info = PlacedCreateInfo(templateName, owner, x, z, -1, facing);
  // Placed (not -1): the game server lays the building out as a construction site.
  info.placement = 0;
  info.creatorsWanted = creatorsWanted;
  info.upgradeLevel = upgradeLevel;
  return CreateEntity(info);
}

GameServer::Mode GameServer::GetMode() const {
  if (!IsNetworkGame()) return Mode::kSinglePlayer;
  return driver_ && driver_->IsServer() ? Mode::kServer : Mode::kClient;
}

// ---------------------------------------------------------------- entity operations

Entity* GameServer::CreateEntity(const EntityCreateInfo& info) {
  if (paused && idle) return nullptr;
  // A network game whose mission does not run yet counts as single player here.
  if (GetMode() != Mode::kSinglePlayer && missionRunning) return CreateEntityNetwork(info);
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
  if (entity->TypeCode() == kTypeTubeCenter) {
    PlaceTubeEntity(entity, info.tubeNodeValue, info.tubeNodeValue2);
    // A new piece may close a run to a building: which buildings and pieces the tubes join to
    // the headquarters is worked out again at once, as a load works it out, instead of at the
    // economy's next check (a game saved between the two loaded with other joins than it had).
    ProgramEconomy().CheckHQConnections(entity->Owner());
  }
  LogNet("\nCreate: %s, ID: %x, Position(%d, %d)\n", info.templateName, entity->Id(), info.x, info.z);
  return entity;
}

void GameServer::SetEntityValue(EntityID id, int32_t key, int32_t value) {
  if (GetMode() != Mode::kSinglePlayer) {
    // Every other computer applies it; the caller acted here already.
    SendMessage(WriteEntityCommand({id, key, kEntityCommandValue, value, {}}), kToAllPlayers);
    return;
  }
  if (Entity* entity = FindEntity(id)) entity->ApplyNetValue(key, value);
}

int32_t GameServer::EntityCommand(EntityID id, int32_t command, int32_t argument) {
  if (GetMode() != Mode::kSinglePlayer)
    return SendMessage(WriteEntityCommand({id, command, kEntityCommandCommand, argument, {}}), kToAllPlayers);
  Entity* entity = FindEntity(id);
  return entity ? entity->ApplyNetCommand(command, argument) : 0;
}

void GameServer::SendServiceAct(EntityID server, int32_t command, EntityID target, int32_t amount) {
  if (GetMode() == Mode::kSinglePlayer || command < 11 || command > 26) return;
  std::vector<uint8_t> data(kServiceActDataSize);
  PutU32(data.data(), target);
  PutU32(data.data() + 4, static_cast<uint32_t>(amount));
  SendMessage(WriteEntityCommand({server, command, kEntityCommandData, static_cast<int32_t>(data.size()), data}),
              kToAllPlayers);
}

namespace {

// A player is out of the game: the own player's defeat ends the session for this computer (once
// per run), another's is only reported.
void DefeatPlayer(GameServer& server, int owner, bool network) {
  const bool local = network ? owner == server.OwnPlayer() : owner == 0;
  if (!local) {
    OnPlayerDefeated(owner);
    return;
  }
  if (network) server.gameOver = true;
  OnLocalPlayerDefeated();
  if (network) server.ResetSession();
}

}  // namespace

int GameServer::OwnPlayer() const { return IsNetworkGame() && driver_ != nullptr ? driver_->GetOwnPlayer() : 0; }

void GameServer::OnKeyEntityLost(Entity* entity) {
  if (gameOver || entity == nullptr) return;
  DefeatPlayer(*this, EntityIdOwner(entity->Id()), IsNetworkGame());
}

// ---------------------------------------------------------------- attacks

Bullet* GameServer::AttackUnit(Entity* attacker, Entity* target, std::unique_ptr<AttackRecord> group) {
  if (attacker == nullptr) return nullptr;
  TraceAiAttack(*attacker, target);
  const EntityState& s = *attacker->state;
  if (s.energy < s.energyPerAttack || s.actionPoints < s.actionPointsPerAttack) return nullptr;
  if (paused && idle) return nullptr;
  const Mode mode = GetMode();
  if (mode == Mode::kSinglePlayer) return FireShot(attacker, target, std::move(group));
  const EntityID targetId = target != nullptr ? target->Id() : kNoEntity;
  if (mode == Mode::kClient) {
    // One group attack waits for the server's shot at a time.
    if (group != nullptr && attackGroup_.group == nullptr) {
      attackGroup_.group = std::move(group);
      attackGroup_.target = target != nullptr ? targetId : 0;
      attackGroup_.attacker = attacker->Id();
    }
    SendMessage(WriteAttackRequest({attacker->Id(), targetId}), kToServerPlayer);
    return nullptr;
  }
  // The request's SafeID marks the announcement only, not what the shot sets off.
  const int32_t announce = driver_ != nullptr ? driver_->PresetSafeID() : -1;
  if (driver_ != nullptr) driver_->SetPresetSafeID(-1);
  Bullet* shot = FireShot(attacker, target, std::move(group));
  if (shot != nullptr) {
    const uint32_t serverTime = driver_ != nullptr ? driver_->GetServerTime() : 0;
    if (target != nullptr)
      LogNet("\nAttack: Unit %x attacked unit %x at servers time %u!\n", attacker->Id(), targetId, serverTime);
    SendAnnouncement(BuildAttackMessage(attacker->Id(), targetId, *shot), kToAllPlayers, announce);
  }
  if (driver_ != nullptr) driver_->SetPresetSafeID(announce);
  return shot;
}

std::vector<uint8_t> GameServer::BuildAttackMessage(EntityID attacker, EntityID target, const Bullet& shot) {
  std::vector<uint8_t> message(kAttackHeaderSize, 0);
  message[0] = KVMSG_Attack;
  for (int i = 0; i < 4; ++i) {
    message[4 + i] = static_cast<uint8_t>(attacker >> (8 * i));
    message[8 + i] = static_cast<uint8_t>(target >> (8 * i));
  }
  const std::vector<uint8_t> payload = shot.Serialize();
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

std::unique_ptr<Bullet> GameServer::ReadAttackMessage(const uint8_t* message, int length, EntityID& attacker,
                                                      EntityID& target, std::unique_ptr<AttackRecord>& group) {
  AttackMessage m;
  std::string why;
  if (!ReadAttack(message, static_cast<size_t>(length), m, why)) return nullptr;
  attacker = m.attacker;
  target = m.target;
  auto shot = std::make_unique<Bullet>();
  if (!shot->Deserialize(message + kAttackHeaderSize, static_cast<size_t>(length) - kAttackHeaderSize, &why)) {
    LogNet("\nGS: KVMSG_Attack of 0x%08x refused: %s", m.attacker, why.c_str());
    return nullptr;
  }
  const EntityID recordedTarget = m.target == kNoEntity ? 0 : m.target;
  if (attackGroup_.group != nullptr && attackGroup_.attacker == m.attacker && attackGroup_.target == recordedTarget) {
    group = std::move(attackGroup_.group);
    attackGroup_ = AttackGroupRecord{};
  }
  return shot;
}

void GameServer::ExecuteAttack(EntityID attackerId, EntityID targetId, std::unique_ptr<Bullet> shot,
                               std::unique_ptr<AttackRecord> group) {
  Entity* attacker = FindEntity(attackerId);
  Entity* target = FindEntity(targetId);
  if (shot == nullptr) {
    // A client's request: carried out by the server as its own attack.
    if (attacker != nullptr && target != nullptr) AttackUnit(attacker, target, nullptr);
    return;
  }
  const uint32_t serverTime = driver_ != nullptr ? driver_->GetServerTime() : 0;
  if (target == nullptr) {
    shot->SetStartTime(GetEntityServices().GetGameTime());
    GetBulletList().Add(std::move(shot));
    LogNet("\nAttack: Unit exploded at servers time %u!\n", serverTime);
    return;
  }
  if (attacker == nullptr) return;
  Bullet* fired = shot.release();
  if (group != nullptr) fired->SetAttackRecord(std::move(group));
  ProgramUnitFramework().StartAttack(*attacker, fired, target);
  GetPlayerCommandTable().SetCommandWithTarget(attacker->Owner(), kCommandStartAttack, fired->GetShotId());
  LogNet("\nAttack: Unit %x attacked unit %x at servers time %u!\n", attackerId, targetId, serverTime);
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
  ProgramUnitFramework().StartAttack(*attacker, shot, target);
  attacker->GainExperienceFromShot(*shot);
  GetPlayerCommandTable().SetCommandWithTarget(attacker->Owner(), kCommandStartAttack, shot->GetShotId());
  return shot;
}

void GameServer::CheckPlayerEliminated(Entity* entity) {
  // Only combat games eliminate a player whose last unit and building are gone.
  if (!IsNetworkGame() || entity == nullptr || gameOver || combatMode_ != kCombatModeCombat) return;
  const int owner = EntityIdOwner(entity->Id());
  const bool connected = driver_ != nullptr && driver_->IsPlayerConnected(owner);
  if (!connected && !IsComputerPlayer(owner)) return;
  const PlayerRecord* record = GetGameState().Player(owner);
  if (record == nullptr) return;
  for (const Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
    if (e == entity) continue;
    const int32_t category = e->Category();
    if (category == kCategoryBuilding || category == kCategoryUnit) return;
  }
  DefeatPlayer(*this, owner, true);
}

// ---------------------------------------------------------------- mission start

namespace {

// A network game's camera starts this high above the own headquarters or isle.
constexpr float kNetworkStartCameraHeight = 64.0f;

// The scenario of that name becomes the current one, or a log line says there is none.
void SelectScenarioByName(const char* name) {
  if (!SelectMissionScenario(name)) LogGeneral("GS: LoadMissionGame: no scenario \"%s\"\n", name);
}

// A single-player mission's limit list (named by mission.def) applied to a player's items net.
void ApplyMissionLimitList(int player) {
  const std::string& file = GetMissionDefinition().techLevelFile;
  items_net* net = ItemsNetOf(player);
  if (file.empty() || net == nullptr) return;
  net->load_list_file(file);
  net->apply_list_release();
}

}  // namespace

void GameServer::ApplyTechLevelList(int player) {
  const int32_t level = SessionSettings().techLevel;
  if (level != 1 && level != 2) return;
  items_net* net = ItemsNetOf(player);
  if (net == nullptr) return;
  net->load_list_file(level == 1 ? "data\\game\\UpgLevel1.txt" : "data\\game\\UpgLevel2.txt");
  net->apply_list();
}

// The common part of every mission start: the present players' buffers, the units' move
// buffers, the team masks of the alliances and the sight of the local team.
void GameServer::PrepareMissionPlayers() {
  GameStateStruct& game = GetGameState();
  int32_t active[kPlayerCount] = {};
  const int count = GetActivePlayers(active);
  for (int i = 0; i < count; ++i) {
    PlayerRecord* record = game.Player(active[i]);
    if (record == nullptr) continue;
    record->AllocateBuffers();
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
      const int32_t type = e->TypeCode();
      if (e->Category() != kCategoryUnit || type == kTypeCreator || type == kTypeRocket) continue;
      if (auto* unit = dynamic_cast<UnitBase*>(e)) unit->UsePlayerMoveBuffers();
    }
  }
  for (int i = 0; i < count; ++i) {
    PlayerRecord* record = game.Player(active[i]);
    if (record == nullptr) continue;
    int32_t mask = 1 << active[i];
    for (int j = 0; j < count; ++j) {
      const PlayerRecord* other = game.Player(active[j]);
      if (other != nullptr && other->alliance == record->alliance) mask |= 1 << active[j];
    }
    record->teamMask = mask;
  }
  GetPlayerVisibility().RecomputeLocal();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr) continue;
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) e->ResetWorkTarget();
  }
}

int GameServer::LoadMissionGame(const char* scenario, const char* mission, const char* saveFolder) {
  if (IsNetworkGame()) return LoadMissionGameNetwork(saveFolder);
  GameStateStruct& game = GetGameState();
  const char* scenarioName = scenario != nullptr ? scenario : "";
  const char* missionName = mission != nullptr ? mission : "";
  // 1. The scenario, when none is chosen yet, with its saved map position.
  if (game.scenario.current == nullptr && scenarioName[0] != '\0') {
    SelectScenarioByName(scenarioName);
    if (saveFolder != nullptr) LoadScenarioPos((std::string(saveFolder) + "\\scenario_pos").c_str());
  }
  // 2. This computer plays the first player; the screens show the local load.
  game.localPlayer = 0;
  game.appMode = AppMode::LoadingLocal;
  // 3. The mission itself.
  const int loaded = LoadMission(missionName, saveFolder);
  if (loaded != kLoadMissionOk) {
    // No world stands: the player goes back to the menu instead of into an empty mission.
    LogGeneral("GS: LoadMissionGame: mission %s not loaded (%d), back to the main menu\n", missionName, loaded);
    game.appMode = AppMode::MainMenu;
    Interface().ShowMainMenu();
    return loaded;
  }
  game.appMode = AppMode::Mission;
  LogGeneral("\nLoaded: Scenario: %s, Mission: %s\n", scenarioName, missionName);
  // 4. The weather starts with the mission and takes its first frame.
  InitWeather();
  game.weather_frame();
  // 5. The computer players' AIs start; on a fresh start the first turn's alliance plans.
  InitComputerPlayers(saveFolder == nullptr);
  // 6. When the game constant asks for it, the players' items nets take the mission's limit
  // list and the computer players' economic AI runs.
  if (EAI_IsActive != 0) {
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord* record = game.Player(p);
      if (record == nullptr || record->control == kPlayerEmpty) continue;
      ApplyMissionLimitList(p);
      if (record->control != kPlayerComputer) continue;
      ProgramEconomy().ActivateEconomicAI(p);
      record->unitSpeed = 2;
    }
  }
  // 7. The turn counts start anew, then the players' buffers and the first turn.
  otherAlliancePlayers = CountOtherAlliancePlayers();
  endedTurnCount = 0;
  PrepareMissionPlayers();
  FinishMissionStart(saveFolder);
  return loaded;
}

int GameServer::LoadMissionGameNetwork(const char* saveFolder) {
  GameStateStruct& game = GetGameState();
  const std::string scenarioName = SessionSettings().scenarioName;
  const std::string missionName = SessionSettings().missionName;
  const bool server = GetMode() == Mode::kServer;
  // 1. Reports of the barriers count from here; the load itself resends slowly.
  receivedCount = 0;
  barrierPassed = false;
  if (driver_ != nullptr) driver_->SetResendPeriod(5000);
  LogNet("\nGS: local_player_index == %d", game.localPlayer);
  // 2. The session's scenario; the screens show the network load.
  SelectScenarioByName(scenarioName.c_str());
  game.appMode = AppMode::LoadingNetwork;
  // 3. Who plays each slot: a connected computer a human, the session's computer players the AI.
  for (int p = 0; p < kNetPlayerSlotCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr) continue;
    if (driver_ != nullptr && driver_->IsPlayerConnected(p)) record->control = kPlayerHuman;
    else if (IsComputerPlayer(p)) record->control = kPlayerComputer;
  }
  // 4. A failed load is not reported as loaded, but the others wait for this computer: it goes
  // through the barriers all the same.
  const int loaded = LoadMission(missionName.c_str(), saveFolder);
  if (loaded == kLoadMissionOk)
    LogGeneral("\nLoaded: Scenario: %s, Mission: %s\n", scenarioName.c_str(), missionName.c_str());
  // 5. This computer's own player; the loading screen says it waits for the others.
  game.localPlayer = OwnPlayer();
  ScreenService().SetLoadingProgress(1.0f, Texts().Get("i_ld_synchro"));
  // 6. The first barrier: this computer has loaded.
  waitingBarrier = kBarrierLoaded;
  ReportBarrier(kBarrierLoaded);
  // 7. The alliances of the session's players, by their slots.
  game.allianceMemberCount[0] = 0;
  game.allianceMemberCount[1] = 0;
  auto inSession = [this](int p) { return IsComputerPlayer(p) || (driver_ != nullptr && driver_->IsPlayerConnected(p)); };
  for (int p = 0; p < kNetPlayerSlotCount; ++p) {
    if (!inSession(p)) continue;
    const int alliance = netPlayerSlots[p].alliance == 1 ? 1 : 0;
    game.AddAllianceMember(alliance, p);
    if (PlayerRecord* record = game.Player(p)) record->alliance = alliance;
  }
  // 8. The human players with their names. (The tech level's item lists come with the items
  // net's list files.)
  for (int p = 0; p < kNetPlayerSlotCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr || driver_ == nullptr || !driver_->IsPlayerConnected(p)) continue;
    record->control = kPlayerHuman;
    if (const char* name = driver_->GetPlayerName(p)) record->name = name;
    LogNet("\nGS: Player %d is in alliance %d ", p, record->alliance);
    ApplyTechLevelList(p);
  }
  // 9. Every computer has loaded: the mission runs, and the server keeps the turns.
  if (!WaitForBarrier(kBarrierLoaded)) return loaded;
  LogNet("\nMission loaded on all computers !\n");
  if (driver_ != nullptr) driver_->SetResendPeriod(2000);
  missionRunning = true;
  if (server) BuildTurnTracker();
  // 10. The server runs the computer players.
  if (server) {
    for (int p = 0; p < kNetPlayerSlotCount; ++p) {
      PlayerRecord* record = game.Player(p);
      if (record == nullptr || !IsComputerPlayer(p)) continue;
      record->control = kPlayerComputer;
      ApplyTechLevelList(p);
      ProgramEconomy().ActivateEconomicAI(p);
    }
  }
  // 11. The computer players' AIs start on the server; every computer's own AI analyses the
  // terrain for the route planner.
  StartNetworkComputerPlayers(server, game.localPlayer);
  // The common part, then the second barrier: every computer has started its computer players.
  PrepareMissionPlayers();
  if (Lobby().Active()) Lobby().SendMissionStarted();
  waitingBarrier = kBarrierShown;
  ReportBarrier(kBarrierShown);
  if (!WaitForBarrier(kBarrierShown)) return loaded;
  if (driver_ != nullptr) driver_->ResetSilenceTimers();
  LogNet("\nEAI intitialized on all computers !\n");
  if (driver_ != nullptr) driver_->SetResendPeriod(1000);
  // 13. The setup chat window, hidden until its key shows it.
  Interface().CreateSetupChatWindow();
  // 14. The voice chat; the game goes on without it.
  if (!VoiceChatDevice().Init()) {
    VoiceChatDevice().Shutdown();
    LogNet("\nGS: Voice chat initialization error !");
  }
  FinishMissionStart(saveFolder);
  return loaded;
}

void GameServer::ReportBarrier(Barrier barrier) {
  if (GetMode() == Mode::kServer) {
    CountBarrierReport(barrier);
    return;
  }
  SendMessage(WriteSignal(barrier == kBarrierLoaded ? KVMSG_LoadingDone : KVMSG_EAIInitDone), kToServerPlayer);
}

int GameServer::CountBarrierReport(Barrier barrier) {
  if (++receivedCount < expectedCount) return 0;
  receivedCount = 0;
  const uint32_t now = platform::GetTickCount();
  if (barrier == kBarrierLoaded) {
    InitWeather();
    SendMessage(WriteTickMessage(KVMSG_StartMission, now), kToAllPlayers);
    LogNet("\nGS: Send KVMSG_StartMission to all players at %d", static_cast<int>(now));
  } else {
    SendMessage(WriteTickMessage(KVMSG_ShowMission, now), kToAllPlayers);
    LogNet("\nGS: Send KVMSG_ShowMission to all players at %d", static_cast<int>(now));
  }
  barrierPassed = true;
  return 1;
}

bool GameServer::WaitForBarrier(Barrier barrier) {
  // A session that ends while this computer waits (the other alliance left, the connection was
  // refused) leaves the start instead of waiting for ever.
  while (!barrierPassed && IsNetworkGame()) {
    Update();
    ScreenService().UpdateLoadingScreen();
  }
  const bool passed = barrierPassed;
  receivedCount = 0;
  barrierPassed = false;
  waitingBarrier = 0;
  if (!passed) {
    LogNet("\nGS: the network game ended before barrier %d was passed", static_cast<int>(barrier));
    GetGameState().appMode = AppMode::MainMenu;
    Interface().ShowMainMenu();
  }
  return passed;
}

// The end of every mission start: the unit speed announced, the first turn (or the saved one)
// and the camera.
void GameServer::FinishMissionStart(const char* saveFolder) {
  GameStateStruct& game = GetGameState();
  GetGameOptions().SetUnitSpeed(GetGameOptions().unitSpeed);
  if (saveFolder == nullptr) {
    StartTurn(1, true);
  } else {
    const LoadedTurn& turn = GetLoadedTurn();
    game.allianceWithTurn = static_cast<uint16_t>(turn.alliance);
    Interface().TurnTimerStart(turn.remainingSeconds);
    const PlayerRecord* local = game.LocalPlayer();
    Interface().TurnTimerSetActive(local != nullptr && local->alliance == turn.alliance);
    if (!IsNetworkGame()) ResumeComputerPlayers(turn.alliance);
  }
  FrameState& frame = GetFrameState();
  if (IsNetworkGame()) {
    // Above the own economy headquarters, else the middle of the own isle.
    frame.yaw = 0.0f;
    frame.pitch = kCameraPi / 4.0f;
    float centre[3] = {};
    if (Entity* hq = FindEconomyHQ(game.localPlayer)) {
      int32_t x = 0, z = 0, height = 0;
      hq->GetPosition(x, z, height);
      frame.SetCameraTarget(static_cast<float>(x), static_cast<float>(z), kNetworkStartCameraHeight);
    } else if (GetIsleCentre(game.localPlayer, centre)) {
      frame.SetCameraTarget(centre[0], centre[2], kNetworkStartCameraHeight);
    }
    forcedTurnEndPending = false;
  } else {
    // The briefing's start camera: x, height above the ground, z.
    float position[3] = {};
    float pitch = 0.0f;
    float yaw = 0.0f;
    if (saveFolder == nullptr && GetBriefingPlayer().GetStartCamera(position, pitch, yaw)) {
      const float height = position[1];
      frame.SetCameraTarget(position[0], position[2], height);
      frame.yaw = yaw;
      frame.pitch = pitch;
      frame.SetCameraHeight(height);
    } else {
      GetEditorState().LoadStateFile();
    }
  }
  SetGameSpeed(1.0f);
  FreshStartFlag() = 0;
  ResetDamageVoice();
  game.appMode = AppMode::Mission;
}

NetSessionSettings& SessionSettings() {
  static NetSessionSettings settings;
  return settings;
}

}  // namespace kvz
