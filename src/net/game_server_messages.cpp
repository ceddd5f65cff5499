// The game server's messages: sending through the driver or the loopback queue, receiving, the
// dispatcher that carries out each received message, the hello exchange and the network columns
// of creation and destruction. See game_server.h.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "base/log_manager.h"
#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "entities/upgrade_table.h"
#include "game/game_state.h"
#include "game/turns.h"
#include "net/game_server.h"
#include "net/multiplayer_services.h"
#include "net/multiplayer_setup.h"
#include "net/net_driver.h"
#include "net/transport.h"
#include "net/voice_chat.h"
#include "platform/sys.h"
#include "sound/sound_device.h"
#include "render/byte_fields.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

// The driver's receive buffer: a game message and its SafeID.
constexpr int kReceiveBuffer = static_cast<int>(kMaxGameMessage) + 4;

bool ValidSender(int sender) { return sender >= 0 && sender < kNetPlayerSlotCount; }

// Who sends a message of a type, as the computers of a network game send them.
enum class Senders {
  kNobody,         // no game message of this type exists
  kServer,         // the server's announcements and answers: a client carries them out from the server only
  kClient,         // a client's requests and reports: only the server carries them out
  kEither,         // a client's request to the server, which announces it to the others
  kAnyone,         // changes any computer announces for entities it does not own (a rocket's
                   // impact, a kill its shot made), trusted from every player
};

Senders SendersOf(int type) {
  switch (type) {
    case KVMSG_MissionInfo:
    case KVMSG_Attack:
    case KVMSG_CreateEntity:
    case KVMSG_LoadMission:
    case KVMSG_StartMission:
    case KVMSG_MoveFailed:
    case KVMSG_MovePath:
    case KVMSG_ChangeWeather:
    case KVMSG_PauseAll:
    case KVMSG_ContinueAll:
    case KVMSG_ReadyCheck:
    case KVMSG_TubeCentersCreated:
    case KVMSG_ShowMission:
      return Senders::kServer;
    case KVMSG_CreateEntityRequest:
    case KVMSG_LoadingDone:
    case KVMSG_EndMove:
    case KVMSG_AttackRequest:
    case KVMSG_ClientReady:
    case KVMSG_PauseRequest:
    case KVMSG_TubeCentersRequest:
    case KVMSG_TalkState:
    case KVMSG_EAIInitDone:
      return Senders::kClient;
    case KVMSG_Hello:
    case KVMSG_MoveRequest:
    case KVMSG_TurnControl:
    case KVMSG_SendEntOut:
    case KVMSG_GoInside:
    case KVMSG_TransferCargo:
    case KVMSG_EntityCommandBatch:  // a client's goes to the server, whose game relays it
      return Senders::kEither;
    case KVMSG_EntityCommand:
    case KVMSG_Chat:
    case KVMSG_Statistics:
    case KVMSG_DestroyEntity:
    case KVMSG_PlayerSetting:
      return Senders::kAnyone;
    default:
      return Senders::kNobody;
  }
}

// While the server carries out a client's request, the announcement it sends carries the
// request's SafeID, so that a computer holding either copy drops the other.
class PresetSafeID {
 public:
  PresetSafeID(INetDriver* driver, int32_t safeId) : driver_(driver) {
    if (driver_) driver_->SetPresetSafeID(safeId);
  }
  ~PresetSafeID() {
    if (driver_) driver_->SetPresetSafeID(-1);
  }
  PresetSafeID(const PresetSafeID&) = delete;
  PresetSafeID& operator=(const PresetSafeID&) = delete;

 private:
  INetDriver* driver_;
};

// The upgrade levels a template has: one for each step of its upgrade research (the items net
// offers no other, so no computer makes a unit of a higher level).
int32_t TemplateUpgradeLevels(const UnitTemplate& t) {
  int32_t levels = 0;
  while (levels < kMaxUpgradeLevel && t.upgradeResearchCost[levels].time != 0) ++levels;
  return levels;
}

// The highest upgrade level a creation may carry: its template's, and for a Klaywor that carries a
// structure the structure's (it is made at the level the structure has).
int32_t AllowedUpgradeLevel(const CreateEntityMessage& m, const UnitTemplate& t) {
  int32_t levels = TemplateUpgradeLevels(t);
  if (t.typeCode == kTypeKlaywor) {
    if (const UnitTemplate* carried = FindTemplateByTypeCode(m.carriedTypeCode))
      levels = std::max(levels, TemplateUpgradeLevels(*carried));
  }
  return levels;
}

// The entity commands that only the program commanding the entity sends: its upgrade level (0),
// a building's progress, dismantling and drones (2-5), an aircraft's take-off and landing or a
// soldier's mine (8), a submarine's dive (9), a scrap collector's take (10), a serving entity's
// acts (11-26) and its scrapping by its owner (28). The tube connections (6, 7) are the tubes
// net's, which any computer may lay.
bool CommandersCommand(int32_t command) {
  return command == 0 || (command >= 2 && command <= 5) || (command >= 8 && command <= 26) || command == 28;
}

CreateEntityMessage CreationOf(const EntityCreateInfo& info) {
  CreateEntityMessage m;
  m.typeCode = static_cast<uint16_t>(GetTypeCodeByTemplateName(info.templateName ? info.templateName : ""));
  m.x = info.x;
  m.z = info.z;
  m.height = static_cast<int16_t>(info.height);
  m.placement = info.placement;
  m.facing = info.facing;
  m.transport = info.transport;
  m.tubeNodeValue = info.tubeNodeValue;
  m.tubeNodeValue2 = info.tubeNodeValue2;
  m.creatorsWanted = info.creatorsWanted;
  m.carriedTypeCode = info.carriedTypeCode;
  m.owner = info.owner;
  m.upgradeLevel = info.upgradeLevel;
  for (int i = 0; i < 4; ++i) m.scrap[i] = info.scrap[i];
  return m;
}

// The creation record of a received message; null template name when the type code names none.
EntityCreateInfo InfoOf(const CreateEntityMessage& m, const UnitTemplate* tmpl) {
  EntityCreateInfo info;
  for (int i = 0; i < 4; ++i) info.scrap[i] = m.scrap[i];
  info.templateName = tmpl ? tmpl->name.c_str() : nullptr;
  info.owner = m.owner;
  info.x = m.x;
  info.z = m.z;
  info.height = m.height;
  info.facing = m.facing;
  info.placement = m.placement;
  info.transport = m.transport;
  info.tubeNodeValue = m.tubeNodeValue;
  info.tubeNodeValue2 = m.tubeNodeValue2;
  info.creatorsWanted = m.creatorsWanted;
  info.carriedTypeCode = m.carriedTypeCode;
  info.upgradeLevel = m.upgradeLevel;
  return info;
}

}  // namespace

// ---------------------------------------------------------------- sending and receiving

int GameServer::SendMessage(const uint8_t* message, int length, int destination) {
  if (message == nullptr || length <= 0) return 0;
  if (loopbackTarget_ != -1) {
    const int sender = loopbackTarget_;
    loopbackTarget_ = -1;
    loopback_.Push(message, static_cast<size_t>(length), sender);
    return length;
  }
  if (driver_ == nullptr) return -1;
  return driver_->Send(message, length, destination);
}

int GameServer::ReceiveMessage(uint8_t* buffer, int& sender) {
  if (!loopback_.Empty()) {
    currentSafeId_ = -1;
    currentDestination_ = kToAllPlayers;
    return loopback_.Pop(buffer, sender);
  }
  if (driver_ == nullptr) return -1;
  const int length = driver_->Receive(buffer, kReceiveBuffer, sender);
  currentSafeId_ = length >= 0 ? driver_->LastReceivedSafeID() : -1;
  currentDestination_ = length >= 0 ? driver_->LastReceivedDestination() : kToAllPlayers;
  return length;
}

int GameServer::DispatchMessages() {
  for (;;) {
    bool waiting = !loopback_.Empty();
    if (!waiting && driver_ != nullptr) {
      int source = 1001;  // the server asks about every source
      waiting = driver_->HasMessage(source);
    }
    if (!waiting) return 0;
    // A buffer of this call only: handling may run Update (a barrier wait) and receive again.
    uint8_t buffer[kReceiveBuffer];
    int sender = -1;
    const int length = ReceiveMessage(buffer, sender);
    if (length < 0) return 0;
    // The setup screen takes every message, one a frame.
    if (ProgramMultiplayer().SetupScreenExists()) {
      ProgramMultiplayer().HandleSetupMessage(buffer, length, sender);
      if (ProgramMultiplayer().SetupKicked()) {
        if (driver_ != nullptr) driver_->Close();
        LogNet("\n GS: Kicked...");
      }
      return 0;
    }
    const bool callerIdle = idle;
    idle = false;
    const int result = HandleMessage(buffer, length, sender);
    idle = callerIdle;
    if (result == 1) return 1;
  }
}

int GameServer::Update() {
  const bool callerIdle = idle;
  PruneReservations();
  if (driver_ != nullptr && driver_->GetState() == 8) driver_->Linger();
  int result = 0;
  if (IsNetworkGame()) {
    MultiplayerSetup& setup = ProgramMultiplayer();
    VoiceChatDevice().Update();
    if (setup.SetupScreenExists()) setup.SetupLogoStep();
    if (Lobby().Active()) Lobby().Receive();
    int ended = -1;
    if (driver_ != nullptr) {
      NetEvent event;
      const int code = driver_->Update(event);
      if (Lobby().StartPending()) {
        ended = LobbyStart(code);
      } else if (code != 0) {
        LogNet("\nGS: driver event %d", code);
        ended = HandleDriverEvent(code, event);
      }
    }
    if (ended == -1 && IsNetworkGame()) ended = SetupScreenStep();
    if (ended != -1) {
      result = ended;
    } else if (IsNetworkGame()) {
      PeriodicChecks();
      result = DispatchMessages();
    }
  }
  // Nested calls (the barrier waits) give the caller back its own value; the game's own calls
  // always find the flag set.
  idle = callerIdle;
  return result;
}

void GameServer::LogRefused(int type, int sender, const std::string& reason) {
  // Once a second per type and sender: a flood of refused messages writes a bounded log.
  const int kind = type >= 0 && type < kGameMessageTypeCount ? type : kGameMessageTypeCount;
  uint32_t& last = lastRefusalLog_[kind][ValidSender(sender) ? sender : kNetPlayerSlotCount];
  const uint32_t now = platform::GetTickCount();
  if (last != 0 && now - last < 1000) return;
  last = now == 0 ? 1 : now;
  LogNet("\nGS: message of type %d from player %d dropped: %s", type, sender, reason.c_str());
}

bool GameServer::FromServer(int sender) const {
  return driver_ != nullptr && sender >= 0 && sender == driver_->ServerPlayer();
}

GameServer::Route GameServer::RouteOf(const uint8_t* message, int length, int sender) const {
  if (!IsResentAnnouncement(message, length)) return Route::kOwn;
  if (GetMode() == Mode::kClient) return FromServer(sender) ? Route::kResentByServer : Route::kOwn;
  // A survivor gives what it holds of the old server's announcements to the new server alone,
  // for a while after the host change.
  const bool toThisServer = driver_ != nullptr && currentDestination_ == driver_->ServerPlayer();
  if (GetMode() != Mode::kServer || FromServer(sender) || !toThisServer || !hostChangedAt_) return Route::kOwn;
  return platform::GetTickCount() - *hostChangedAt_ < kResentFromSurvivorsMs ? Route::kResentToPass : Route::kOwn;
}

bool GameServer::CarriedOut(int32_t safeId) const {
  if (safeId == -1) return false;
  return carriedOut_.count(safeId) != 0 || (driver_ != nullptr && driver_->FindReceivedSafeID(safeId) >= 0);
}

void GameServer::NoteCarriedOut(int32_t safeId) {
  if (safeId == -1 || !carriedOut_.insert(safeId).second) return;
  carriedOutOrder_.push_back(safeId);
  if (carriedOutOrder_.size() > kCarriedOutKept) {
    carriedOut_.erase(carriedOutOrder_.front());
    carriedOutOrder_.pop_front();
  }
}

std::string GameServer::SenderRefusal(int type, int sender) const {
  const bool server = GetMode() == Mode::kServer;
  switch (SendersOf(type)) {
    case Senders::kServer:
      return !server && FromServer(sender) ? std::string() : "only the server sends it";
    case Senders::kClient:
      return server ? std::string() : "only the server carries it out";
    case Senders::kEither:
      return server || FromServer(sender) ? std::string() : "a client carries it out from the server only";
    default:
      return {};
  }
}

// ---------------------------------------------------------------- who commands what

bool GameServer::Commands(const Originator& who, const Entity& entity) const {
  if (who.player < 0) return false;
  const int owner = entity.Owner();
  // A human player of the session commands his own entities from his program; the computer
  // players' entities and everything no human player owns are the server's program's.
  const bool human = ValidSender(owner) && !IsComputerPlayer(owner) &&
                     (netPlayerSlots[owner].present != 0 || (driver_ != nullptr && driver_->IsPlayerConnected(owner)));
  return human ? owner == who.player : who.server;
}

bool GameServer::OwnRequest(const Entity* entity, int type, int sender) {
  if (entity == nullptr) return false;
  if (entity->Owner() == sender) return true;
  LogRefused(type, sender, "request for an entity of player " + std::to_string(entity->Owner()));
  return false;
}

bool GameServer::FromCommanderOf(const Entity& entity) const {
  return std::any_of(originators_.begin(), originators_.end(),
                     [&](const Originator& who) { return Commands(who, entity); });
}

std::string GameServer::CommandRefusal(const Entity& entity, int subKind, int32_t command, int32_t argument) const {
  const bool fromServer = std::any_of(originators_.begin(), originators_.end(),
                                      [](const Originator& who) { return who.player >= 0 && who.server; });
  switch (subKind) {
    case kEntityCommandValue:
      // The experience a shot earned: the server fires every shot.
      return fromServer || FromCommanderOf(entity) ? std::string() : "a value of another player's entity";
    case kEntityCommandCommand:
    case kEntityCommandData:
      if (CommandersCommand(command) && !FromCommanderOf(entity)) {
        return "command " + std::to_string(command) + " of entity of player " + std::to_string(entity.Owner());
      }
      // An upgrade level beyond the template's own levels is none a unit can reach: the same
      // bound as a creation's.
      if (subKind == kEntityCommandCommand && command == 0 && entity.unitTemplate != nullptr &&
          (argument < 0 || argument > TemplateUpgradeLevels(*entity.unitTemplate))) {
        return "upgrade level " + std::to_string(argument) + " of " + entity.unitTemplate->name;
      }
      return {};
    default:
      return {};
  }
}

// ---------------------------------------------------------------- the dispatcher

int GameServer::HandleMessage(const uint8_t* message, int length, int sender) {
  if (message == nullptr || length < 2) return 0;
  const size_t size = static_cast<size_t>(length);
  const int type = message[0];
  std::string why;
  if (!ValidSender(sender)) {
    LogRefused(type, sender, "sender is no game player");
    return 0;
  }
  if (!CheckGameMessage(message, size, WeatherCapacity(), why)) {
    LogRefused(type, sender, why);
    return 0;
  }
  // Every message is carried out once. The driver drops a copy whose SafeID it still holds (30 s);
  // copies that come later, long after the first (the old server's announcements a survivor of
  // a host change holds, a request sent again to a new server), are known by the SafeIDs
  // carried out in the session.
  if (currentSafeId_ != -1 && carriedOut_.count(currentSafeId_) != 0) {
    LogNet("\nGS: message of type %d with SafeID == %d carried out already", type, currentSafeId_);
    return 0;
  }
  const Route route = RouteOf(message, length, sender);
  if (route == Route::kResentToPass) {
    why = OwnSafeIdRefusal(message, length);
    if (!why.empty()) {
      LogRefused(type, sender, "announcement sent again with SafeID == " + std::to_string(currentSafeId_) + ": " + why);
      return 0;
    }
  }
  if (route == Route::kOwn) {
    // Each message is carried out only from the computers that send its type: the server relays
    // what a client sends to all before the game sees it, so every receiver checks, not the
    // server alone.
    why = SenderRefusal(type, sender);
    if (!why.empty()) {
      LogRefused(type, sender, why);
      return 0;
    }
  }
  // A change every computer carries out alike counts only when it came to every player: one a
  // program sent to this computer alone (the server would not have relayed it, another program
  // acting as the server might) would change this world alone. A survivor's copy for the new
  // server is passed on to all below.
  if (GoesToEveryPlayer(type) && route != Route::kResentToPass && currentDestination_ != kToAllPlayers) {
    LogRefused(type, sender, "sent to player " + std::to_string(currentDestination_) + " alone");
    return 0;
  }
  const int previousServer = driver_ != nullptr ? driver_->PreviousServerPlayer() : -1;
  const int thisServer = driver_ != nullptr ? driver_->ServerPlayer() : -1;
  const std::array<Originator, 2> callerOriginators = originators_;
  switch (route) {
    case Route::kOwn:
      originators_ = {Originator{sender, FromServer(sender)}, Originator{}};
      break;
    case Route::kResentByServer:
      // The old server's announcement, or the present server's own that it sends again.
      originators_ = {Originator{thisServer, true}, Originator{previousServer, true}};
      break;
    case Route::kResentToPass:
      originators_ = {Originator{previousServer, true}, Originator{}};
      break;
  }
  NoteCarriedOut(currentSafeId_);
  const bool callerResent = handlingResent_;
  handlingResent_ = route != Route::kOwn;
  const int result = HandleMessageOfType(message, length, sender);
  handlingResent_ = callerResent;
  originators_ = callerOriginators;
  if (route == Route::kResentToPass && currentSafeId_ != -1) {
    // Beyond the resend after a host change, where the new server sends only what it sent
    // itself: the old server's announcements a survivor holds come to the new server, which
    // carries each out once (a copy it holds is dropped above) and passes it to every survivor
    // with its SafeID and the resent mark, to the sender too. Who had it drops it by its
    // SafeID, who missed it carries it out: a copy lands on every computer or on none, and a
    // forged one is at most agreed on by all.
    std::vector<uint8_t> framed(message, message + length);
    framed.resize(framed.size() + kSafeIdSize);
    PutU32(framed.data() + length, static_cast<uint32_t>(currentSafeId_));
    LogNet("\nGS: pass on the announcement sent again with SafeID == %d", currentSafeId_);
    driver_->SendStored(framed.data(), static_cast<int>(framed.size()), kToAllPlayers);
  }
  return result;
}

// Only the messages this computer takes from their sender get here (HandleMessage).
int GameServer::HandleMessageOfType(const uint8_t* message, int length, int sender) {
  const size_t size = static_cast<size_t>(length);
  const int type = message[0];
  std::string why;
  const bool server = ServerColumn();
  switch (type) {
    case KVMSG_Hello:
      HandleHello(message, length, sender);
      return 0;
    case KVMSG_MissionInfo: {
      MissionInfoMessage m;
      ReadMissionInfo(message, size, m, why);
      SessionSettings().scenarioName = m.scenario;
      SessionSettings().missionName = m.mission;
      return 0;
    }
    case KVMSG_CreateEntity: {
      CreateEntityMessage m;
      ReadCreateEntity(message, size, m, why);
      const UnitTemplate* tmpl = KnownTemplate(m, type, sender);
      if (tmpl == nullptr) return 0;
      // An id names one entity for the whole game: a creation under an id in use (or one of an
      // entity being destroyed) is a copy of an earlier one.
      if (FindRegisteredEntity(m.id) != nullptr) {
        LogRefused(type, sender, "entity " + std::to_string(m.id) + " exists already");
        return 0;
      }
      if (CreateEntityHere(InfoOf(m, tmpl), m.id) == nullptr)
        LogNet("\nGS: KVMSG_CreateEntity: 0x%08x of %s not created", m.id, tmpl->name.c_str());
      return 0;
    }
    case KVMSG_CreateEntityRequest: {
      CreateEntityMessage m;
      ReadCreateEntity(message, size, m, why);
      if (m.owner != sender) {
        LogRefused(type, sender, "creation for player " + std::to_string(m.owner));
        return 0;
      }
      const UnitTemplate* tmpl = KnownTemplate(m, type, sender);
      if (tmpl == nullptr) return 0;
      PresetSafeID preset(driver_, currentSafeId_);
      CreateEntity(InfoOf(m, tmpl));
      return 0;
    }
    case KVMSG_EntityCommand: {
      EntityCommandMessage m;
      ReadEntityCommand(message, size, m, why);
      Entity* entity = FindEntity(m.id);
      if (entity == nullptr) return 0;
      why = CommandRefusal(*entity, m.subKind, m.key, m.value);
      if (!why.empty()) {
        LogRefused(type, sender, why);
        return 0;
      }
      if (m.subKind == kEntityCommandValue) entity->ApplyNetValue(m.key, m.value);
      if (m.subKind == kEntityCommandCommand) entity->ApplyNetCommand(m.key, m.value);
      // A service act with the amount the acting computer gave: {u32 target, i32 amount}.
      if (m.subKind == kEntityCommandData && m.data.size() == kServiceActDataSize) {
        const ByteFields act(m.data.data(), m.data.size());
        entity->ApplyNetServiceAct(m.key, act.U32(0), act.I32(4));
      }
      return 0;
    }
    case KVMSG_Chat: {
      std::string text;
      if (!ReadChat(message, size, text, why)) {
        LogRefused(type, sender, why);
        return 0;
      }
      LogNet("\nGS: chat of player %d: %s", sender, text.c_str());
      // The newest lines only: a sender that floods the chat keeps no more than these.
      if (receivedChat.size() >= kChatLinesKept) receivedChat.erase(receivedChat.begin());
      receivedChat.push_back({text, sender});
      // The line reaches the chat window: logged only, the players never saw what others wrote.
      Ui().ShowChatLine(text.c_str(), sender);
      return 0;
    }
    case KVMSG_SendEntOut: {
      SendEntOutMessage m;
      if (server) {
        ReadSendEntOut(message, size, false, m, why);
        LogNet("\nGS: Receive KVMSG_SendEntOut for entity = %d", m.container);
        if (!OwnRequest(FindEntity(m.cargo), type, sender)) return 0;
        if (Entity* container = FindEntity(m.container)) {
          PresetSafeID preset(driver_, currentSafeId_);
          SendEntityOut(container, m.cargo);
        }
        return 0;
      }
      if (!ReadSendEntOut(message, size, true, m, why)) {
        LogRefused(type, sender, why);
        return 0;
      }
      LogNet("\nGS: Receive KVMSG_SendEntOut  - call entity->SendEntityOut for ent_ID = %d", m.cargo);
      LogNet("\nGS: seo.dir = %d, seo.dir_pos = %d , seo.v3d.x = %d", m.direction, m.directionPosition,
             static_cast<int>(m.x));
      if (Entity* container = FindEntity(m.container)) {
        CargoExitRecord exit;
        exit.position[0] = m.x;
        exit.position[1] = m.y;
        exit.position[2] = m.z;
        exit.direction = m.direction;
        exit.arcWord = static_cast<uint8_t>(m.directionPosition);
        container->SendEntityOut(m.cargo, &exit);
      }
      return 0;
    }
    case KVMSG_DestroyEntity: {
      EntityID id = kNoEntity;
      ReadDestroyEntity(message, size, id, why);
      if (Entity* entity = FindEntity(id)) entity->Destroy(-1.0f);
      return 0;
    }
    case KVMSG_PlayerSetting: {
      PlayerSettingMessage m;
      ReadPlayerSetting(message, size, m, why);
      // A player's program tells its own player's settings.
      if (std::none_of(originators_.begin(), originators_.end(), [&m](const Originator& who) { return who.player == m.player; })) {
        LogRefused(type, sender, "setting of player " + std::to_string(m.player));
        return 0;
      }
      if (m.subKind == kPlayerSettingUnitSpeed) {
        if (m.setting == 0) SetRemoteUnitSpeed(m.player, m.player == GetGameState().localPlayer, m.speed);
      } else {
        ApplyRemoteTubePath(m.player, m.tubePath.data(), static_cast<int>(m.tubePath.size()));
      }
      return 0;
    }
    case KVMSG_EntityCommandBatch:
      HandleCommandBatch(message, length, sender);
      return 0;
    case KVMSG_MoveRequest:
    case KVMSG_MovePath:
    case KVMSG_MoveFailed:
    case KVMSG_EndMove:
      HandleMoveMessage(message, length, sender);
      return 0;
    case KVMSG_AttackRequest: {
      AttackRequestMessage m;
      ReadAttackRequest(message, size, m, why);
      const Entity* attacker = FindEntity(m.attacker);
      if (attacker != nullptr && attacker->Owner() != sender) {
        LogRefused(type, sender, "attack of a unit of player " + std::to_string(attacker->Owner()));
        return 0;
      }
      PresetSafeID preset(driver_, currentSafeId_);
      ExecuteAttack(m.attacker, m.target, nullptr, nullptr);
      return 0;
    }
    case KVMSG_Attack: {
      std::unique_ptr<AttackRecord> group;
      EntityID attacker = kNoEntity;
      EntityID target = kNoEntity;
      std::unique_ptr<Bullet> shot = ReadAttackMessage(message, length, attacker, target, group);
      if (shot == nullptr) return 0;
      ExecuteAttack(attacker, target, std::move(shot), std::move(group));
      return 0;
    }
    case KVMSG_ChangeWeather: {
      WeatherMessage m;
      ReadChangeWeather(message, size, WeatherCapacity(), m, why);
      ReceiveWeatherRecord(m);
      return 0;
    }
    case KVMSG_TurnControl: {
      if (server) {
        if (turnTracker_) turnTracker_->Toggle(sender, GetGameState().allianceWithTurn);
        CheckAllianceDone();
        return 0;
      }
      uint8_t alliance = 0;
      ReadTurnControl(message, size, alliance, why);
      forcedTurnEndPending = false;
      StartTurn(alliance, false);
      return 0;
    }
    case KVMSG_PauseAll:
    case KVMSG_ContinueAll:
      paused = type == KVMSG_PauseAll;
      return 0;
    case KVMSG_ReadyCheck:
      ReportReady();
      return 0;
    case KVMSG_ClientReady:
      ReadyReportOf(sender);
      return 0;
    case KVMSG_PauseRequest:
      RequestPause();
      return 0;
    case KVMSG_TubeCentersRequest:
    case KVMSG_TubeCentersCreated:
      HandleTubeCenters(message, length, sender);
      return 0;
    case KVMSG_TalkState: {
      int32_t state = 0;
      ReadTalkState(message, size, state, why);
      talkStates[sender] = state;
      return 0;
    }
    case KVMSG_GoInside: {
      GoInsideMessage m;
      ReadGoInside(message, size, m, why);
      Entity* entity = FindEntity(m.entity);
      if (entity == nullptr) return 0;
      if (server) {
        if (!OwnRequest(entity, type, sender)) return 0;
        PresetSafeID preset(driver_, currentSafeId_);
        GoInside(entity, m.target, false);
      } else {
        entity->GoInside(m.target, false);
        LogNet("\nCall entity->GoInside enity: %d, targetID = %d", m.entity, m.target);
      }
      return 0;
    }
    case KVMSG_TransferCargo: {
      TransferCargoMessage m;
      ReadTransferCargo(message, size, m, why);
      Entity* cargo = FindEntity(m.cargo);
      Entity* destination = FindEntity(m.destination);
      Entity* source = FindEntity(m.source);
      if (server) {
        if (cargo == nullptr || destination == nullptr || source == nullptr) return 0;
        if (!OwnRequest(cargo, type, sender)) return 0;
        PresetSafeID preset(driver_, currentSafeId_);
        TransferCargo(cargo, destination, source);
      } else if (destination != nullptr && source != nullptr && cargo != nullptr && Carries(*source, *cargo)) {
        source->state->RemoveCargo(m.cargo);
        destination->state->AddCargo(m.cargo);
      }
      return 0;
    }
    case KVMSG_Statistics: {
      StatisticsMessage m;
      ReadStatistics(message, size, m, why);
      if (m.player != sender && !IsComputerPlayer(m.player)) {
        LogRefused(type, sender, "statistics of player " + std::to_string(m.player));
        return 0;
      }
      ReceiveStatistics(m, sender);
      return 0;
    }
    case KVMSG_LoadMission:
      GetGameState().scenario.current = nullptr;
      LoadMissionGame(nullptr, nullptr, nullptr);
      return 0;
    case KVMSG_LoadingDone:
    case KVMSG_EAIInitDone:
      LogNet(type == KVMSG_LoadingDone ? "\nGS: Receive KVMSG_LoadingDone" : "\nGS: Receive KVMSG_EAIInitDone");
      return CountBarrierReport(type == KVMSG_LoadingDone ? kBarrierLoaded : kBarrierShown);
    case KVMSG_StartMission:
    case KVMSG_ShowMission:
      LogNet(type == KVMSG_StartMission ? "\nGS: Receive KVMSG_StartMission at %d" : "\nGS: Receive KVMSG_ShowMission at %d",
             driver_ != nullptr ? static_cast<int>(driver_->GetServerTime()) : 0);
      barrierPassed = true;
      return 1;
    case 4:
    case 10:
      return 0;
    default:
      if (type >= kGameMessageTypeCount) return 0;
      // The mission start and statistics are carried out by their own protocols.
      LogRefused(type, sender, "not carried out by this computer");
      return 0;
  }
}

const UnitTemplate* GameServer::KnownTemplate(const CreateEntityMessage& m, int type, int sender) {
  const UnitTemplate* tmpl = FindTemplateByTypeCode(m.typeCode);
  if (tmpl == nullptr) {
    LogRefused(type, sender, "unknown type code " + std::to_string(m.typeCode));
    return nullptr;
  }
  if (m.upgradeLevel > AllowedUpgradeLevel(m, *tmpl)) {
    LogRefused(type, sender, "upgrade level " + std::to_string(m.upgradeLevel) + " of " + tmpl->name);
    return nullptr;
  }
  return tmpl;
}

void GameServer::HandleHello(const uint8_t* message, int length, int sender) {
  HelloMessage hello;
  std::string why;
  ReadHello(message, static_cast<size_t>(length), hello, why);
  const bool computer = IsComputerPlayer(sender);
  // The server forwards the other clients' hellos to each client as its own messages, so a
  // client believes the server's word about any player but itself.
  const bool forwarded = GetMode() == Mode::kClient && driver_ != nullptr && sender == driver_->ServerPlayer() &&
                         static_cast<int>(hello.player) != OwnPlayer();
  if (!computer && hello.player != sender && !forwarded) {
    LogRefused(KVMSG_Hello, sender, "hello of player " + std::to_string(hello.player));
    return;
  }
  if (!computer) {
    netPlayerSlots[hello.player].alliance = hello.alliance;
    netPlayerSlots[hello.player].present = 1;
    if (hello.voice) voiceFlags[hello.player] = 1;
  }
  if (GetMode() != Mode::kServer) return;
  if (driver_ != nullptr && driver_->GetPlayerCount() > 2)
    savedHellos_[hello.player].assign(message, message + length);
  if (!computer) {
    ++receivedCount;
    SendHello(sender);
    SendMissionInfo(sender);
  }
  // The loopback hello of a game against computer players only finds nobody to wait for.
  if ((expectedCount > 0 || computer) && receivedCount >= expectedCount) {
    receivedCount = 0;
    expectedCount = driver_ != nullptr ? driver_->GetPlayerCount() : 0;
    ForwardHellos();
    SendMessage(WriteSignal(KVMSG_LoadMission), kToAllPlayers);
    GetGameState().scenario.current = nullptr;
    LoadMissionGame(SessionSettings().scenarioName.c_str(), SessionSettings().missionName.c_str(), nullptr);
  }
}

void GameServer::HandleCommandBatch(const uint8_t* message, int length, int sender) {
  CommandBatchMessage m;
  std::string why;
  ReadCommandBatch(message, static_cast<size_t>(length), m, why);
  const bool relay = ServerColumn() && driver_ != nullptr;
  std::vector<uint8_t> relayed(message, message + length);
  if (relay) {
    // A client sends its own player's queue, and of the commands that only an entity's commander
    // gives, those for its own entities: the others are taken out of the part before the
    // server carries it out and relays it, so every computer applies the same records.
    if (m.player != sender) {
      LogRefused(KVMSG_EntityCommandBatch, sender, "commands of player " + std::to_string(m.player));
      return;
    }
    const size_t given = m.records.size();
    m.records.erase(std::remove_if(m.records.begin(), m.records.end(),
                                   [this](const EntityCommandRecord& r) {
                                     const Entity* entity = FindEntity(r.id);
                                     if (entity == nullptr) return CommandersCommand(r.command);
                                     return !CommandRefusal(*entity, kEntityCommandCommand, r.command, r.argument).empty();
                                   }),
                    m.records.end());
    if (m.records.size() != given) {
      LogRefused(KVMSG_EntityCommandBatch, sender, std::to_string(given - m.records.size()) + " commands of others' entities");
      relayed = WriteCommandBatch(m);
    }
  }
  std::vector<EntityCommandRecord>& queue = commandQueues_[m.player];
  if (queue.size() + m.records.size() > kMaxQueuedBatchRecords) {
    LogRefused(KVMSG_EntityCommandBatch, sender, "more queued commands than a queue holds; the queue is dropped");
    queue.clear();
    return;
  }
  queue.insert(queue.end(), m.records.begin(), m.records.end());
  if (m.part == m.partCount) {
    // Moved out first: a command may lead to more messages of this player.
    const std::vector<EntityCommandRecord> commands = std::move(queue);
    queue.clear();
    for (const EntityCommandRecord& r : commands)
      if (Entity* entity = FindEntity(r.id)) entity->ApplyNetCommand(r.command, r.argument);
  }
  if (relay) driver_->RelayToOthers(relayed.data(), static_cast<int>(relayed.size()), sender);
}

// ---------------------------------------------------------------- the smaller senders

int32_t GameServer::SendChat(const char* text, int destination) {
  return SendMessage(WriteChat(text ? text : ""), destination);
}

void GameServer::SetTalkState(int32_t state) {
  if (!IsNetworkGame()) return;
  ownTalkState = state;
  if (GetMode() == Mode::kServer) {
    const int own = driver_ ? driver_->GetOwnPlayer() : 0;
    if (ValidSender(own)) talkStates[own] = state;
    return;
  }
  SendMessage(WriteTalkState(state), kToServerPlayer);
}

void GameServer::SendHello(int destination) {
  const int own = driver_ ? driver_->GetOwnPlayer() : 0;
  HelloMessage hello;
  hello.player = static_cast<uint8_t>(ValidSender(own) ? own : 0);
  hello.alliance = static_cast<uint8_t>(SessionSettings().ownAlliance == 1 ? 1 : 0);
  // The sound device opened its input (or the game server was told so).
  hello.voice = voiceInputAvailable || VoiceInputAvailable() ? 1 : 0;
  // The own slot holds what the hello says: the mission start takes every player's alliance,
  // its own too, from the slots (in a two-player session no hello comes back forwarded).
  netPlayerSlots[hello.player].alliance = hello.alliance;
  netPlayerSlots[hello.player].present = 1;
  SendMessage(WriteHello(hello), destination);
}

void GameServer::SendMissionInfo(int player) {
  const std::vector<uint8_t> info = WriteMissionInfo({SessionSettings().scenarioName, SessionSettings().missionName});
  if (info.empty()) {
    LogNet("\nGS: SendMissionInfo: a name is longer than %d characters", static_cast<int>(kMaxMissionName));
    return;
  }
  SendMessage(info, player);
}

void GameServer::ForwardHellos() {
  if (driver_ == nullptr) return;
  const int own = driver_->GetOwnPlayer();
  const bool two = driver_->GetPlayerCount() == 2;
  for (int p = 0; p < kNetPlayerSlotCount; ++p) {
    std::vector<uint8_t>& hello = savedHellos_[p];
    if (hello.empty()) continue;
    if (!two && p != own && driver_->IsPlayerConnected(p))
      driver_->RelayToOthers(hello.data(), static_cast<int>(hello.size()), p);
    hello.clear();
  }
}

bool GameServer::IsComputerPlayer(int player) const {
  for (int32_t p : computerPlayers)
    if (p >= 0 && p == player) return true;
  return false;
}

int GameServer::WeatherCapacity() const { return static_cast<int>(GetGameState().scheduleCapacity); }

void GameServer::ResetMessages() {
  // The session's records go with it: the next session starts from the prepared ten again.
  loopback_ = LoopbackQueue{};
  loopbackTarget_ = -1;
  currentSafeId_ = -1;
  currentDestination_ = kToAllPlayers;
  carriedOut_.clear();
  carriedOutOrder_.clear();
  for (auto& hello : savedHellos_) hello.clear();
  for (auto& queue : commandQueues_) queue.clear();
  for (auto& queue : tubeCommandQueues_) queue.clear();
  for (auto& queue : tubeQueues_) queue.clear();
  for (auto& queue : receivedTubes_) queue.clear();
  for (auto& kind : lastRefusalLog_) std::fill(std::begin(kind), std::end(kind), 0u);
  hostChangedAt_.reset();
  ownSentAtHostChange_.clear();
  receivedChat.clear();
  for (int32_t& s : talkStates) s = 0;
  for (uint8_t& v : voiceFlags) v = 0;
  for (int32_t& p : computerPlayers) p = -1;
  ownTalkState = 0;
  voiceInputAvailable = false;
  expectedCount = 0;
  receivedCount = 0;
  barrierPassed = false;
  waitingBarrier = 0;
}

// ---------------------------------------------------------------- creation and destruction

Entity* GameServer::CreateEntityNetwork(const EntityCreateInfo& info) {
  if (info.templateName == nullptr) return nullptr;
  if (std::string_view(info.templateName) == "TubeCenter") {
    // Tube nodes travel in batches of their own, never as a single creation.
    QueueTubeCenter(info);
    return nullptr;
  }
  CreateEntityMessage m = CreationOf(info);
  if (GetMode() == Mode::kClient) {
    // A client asks only for its own player's creations: what the shared game makes for others
    // (a scrap heap, a rocket's impact) the server makes on its own copy and announces, and it
    // refuses any other player's request.
    if (info.owner != OwnPlayer()) {
      LogNet("\nGS: creation of %s for player %d is not this computer's to ask for", info.templateName, info.owner);
      return nullptr;
    }
    SendMessage(WriteCreateEntityRequest(m), kToServerPlayer);
    return nullptr;
  }
  // The server decides every creation of a network game, so the mission's bound is kept here:
  // the clients make what it announces and never ask themselves.
  if (!GetEntityTable().RoomForEntities(1)) {
    LogNet("\nGS: creation of %s for player %d refused: the mission holds %zu entities, the most a mission may",
           info.templateName, info.owner, GetEntityTable().RegisteredCount());
    return nullptr;
  }
  // The creation names its template by type code, and every computer makes the first template
  // of that code: so does the server, or a template sharing its code with an earlier one would
  // be another unit here than on the others.
  EntityCreateInfo here = info;
  const UnitTemplate* named = FindTemplateByTypeCode(m.typeCode);
  if (named != nullptr && !platform::EqualsI(named->name, info.templateName)) {
    LogNet("\nGS: creation of %s made as %s, the template of its type code %d", info.templateName, named->name.c_str(),
           static_cast<int>(m.typeCode));
    here.templateName = named->name.c_str();
  }
  Entity* entity = CreateEntityHere(here, AllocateEntityID(info.owner));
  if (entity == nullptr) return nullptr;
  m.id = entity->Id();
  SendMessage(WriteCreateEntity(m), kToAllPlayers);
  return entity;
}

void GameServer::DestroyEntity(EntityID id) {
  if (Entity* entity = FindEntity(id)) entity->Destroy(-1.0f);
  if (IsNetworkGame()) SendMessage(WriteDestroyEntity(id), kToAllPlayers);
}

}  // namespace kvz
