// The game messages of a network game as codecs of their own: pure functions over byte buffers,
// one writer and one reader per layout. Every field is little-endian at its offset; bytes a
// layout leaves undefined are written as zero and never read. A reader takes exactly the bytes
// of one message (without the driver's SafeID) and checks every size, count, index and id before
// anything is used: what it refuses leaves `out` unchanged and says why in `reason`.
// The move messages (types 2, 11, 12, 13) have their codec in frpath_codec.h; the shot carried
// by KVMSG_Attack is the attack payload's (entities/attack_payload.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/entity_id.h"
#include "net/game_message_types.h"

namespace kvz {

// The longest scenario and mission name (their fields hold 260 characters with the terminator).
constexpr size_t kMaxMissionName = 259;
// The longest chat text one message carries.
constexpr size_t kMaxChatText = kMaxGameMessage - 4;
// The game players of a network game.
constexpr int kGameMessagePlayers = 8;

// ------------------------------------------------------------------ hello, mission
struct HelloMessage {
  uint8_t player = 0;    // 0-7
  uint8_t alliance = 0;  // 0 or 1
  uint8_t voice = 0;     // voice input available
};
constexpr size_t kHelloSize = 5;
std::vector<uint8_t> WriteHello(const HelloMessage& m);
bool ReadHello(const uint8_t* data, size_t size, HelloMessage& out, std::string& reason);

struct MissionInfoMessage {
  std::string scenario;
  std::string mission;
};
// Empty when a name is longer than kMaxMissionName.
std::vector<uint8_t> WriteMissionInfo(const MissionInfoMessage& m);
bool ReadMissionInfo(const uint8_t* data, size_t size, MissionInfoMessage& out, std::string& reason);

// ------------------------------------------------------------------ attacks
struct AttackMessage {
  EntityID attacker = kNoEntity;
  EntityID target = kNoEntity;  // -1: an explosion at the attacker
  AttackPayload shot;
};
constexpr size_t kAttackHeaderSize = 12;
std::vector<uint8_t> WriteAttack(const AttackMessage& m);
bool ReadAttack(const uint8_t* data, size_t size, AttackMessage& out, std::string& reason);

struct AttackRequestMessage {
  EntityID attacker = kNoEntity;
  EntityID target = kNoEntity;
};
constexpr size_t kAttackRequestSize = 12;
std::vector<uint8_t> WriteAttackRequest(const AttackRequestMessage& m);
bool ReadAttackRequest(const uint8_t* data, size_t size, AttackRequestMessage& out, std::string& reason);

// ------------------------------------------------------------------ creation
// KVMSG_CreateEntity (64 bytes); a client's KVMSG_CreateEntityRequest is its first 44 bytes
// (no id, no scrap amounts).
struct CreateEntityMessage {
  uint16_t typeCode = 0;
  int32_t x = 0;
  int32_t z = 0;
  int16_t height = -1;     // -1: the surface height
  int16_t placement = -1;
  uint8_t facing = 0;      // 0-7
  EntityID transport = kNoEntity;
  int16_t tubeNodeValue = 0;
  int32_t tubeNodeValue2 = 0;
  uint8_t creatorsWanted = 0;
  uint16_t carriedTypeCode = 79;
  int32_t owner = 0;       // 0-12
  int32_t upgradeLevel = 0;
  EntityID id = kNoEntity;  // KVMSG_CreateEntity only
  int32_t scrap[4] = {};    // KVMSG_CreateEntity only
};
constexpr size_t kCreateEntitySize = 64;
constexpr size_t kCreateEntityRequestSize = 44;
// The farthest a created entity may stand from the world's origin, in world units.
constexpr int32_t kMinCreatePosition = -65536;
constexpr int32_t kMaxCreatePosition = 65535;
std::vector<uint8_t> WriteCreateEntity(const CreateEntityMessage& m);
std::vector<uint8_t> WriteCreateEntityRequest(const CreateEntityMessage& m);
// Reads either type (by byte 0). Whether the type code names a template and the upgrade level is
// one the template has is the receiver's check; the codec checks owner, facing, position, a
// non-negative upgrade level and (type 5) an id below 0xD0000000 whose owner bits are the owner.
bool ReadCreateEntity(const uint8_t* data, size_t size, CreateEntityMessage& out, std::string& reason);

// ------------------------------------------------------------------ type-only and tick messages
// Types 7, 8, 23-27 and 32: 4 bytes, the type only.
constexpr size_t kSignalSize = 4;
bool IsSignalType(int type);
std::vector<uint8_t> WriteSignal(GameMessageType type);
bool ReadSignal(const uint8_t* data, size_t size, GameMessageType type, std::string& reason);
// Types 9 and 33: 8 bytes, the server's tick count at 4.
constexpr size_t kTickMessageSize = 8;
std::vector<uint8_t> WriteTickMessage(GameMessageType type, uint32_t tick);
bool ReadTickMessage(const uint8_t* data, size_t size, GameMessageType type, uint32_t& tick, std::string& reason);

// ------------------------------------------------------------------ entity commands
enum EntityCommandKind : uint8_t {
  kEntityCommandValue = 1,
  kEntityCommandCommand = 2,
  kEntityCommandText = 3,
  kEntityCommandData = 4,
};
struct EntityCommandMessage {
  EntityID id = kNoEntity;
  int32_t key = 0;          // key (sub-kind 1) or command (the others)
  uint8_t subKind = kEntityCommandValue;
  int32_t value = 0;        // value or argument; sub-kinds 3 and 4: the byte count of `data`
  std::vector<uint8_t> data;  // sub-kinds 3 and 4
};
constexpr size_t kEntityCommandSize = 20;
// The data of a service act (commands 11-26, sub-kind 4): the target's id and the amount given.
constexpr size_t kServiceActDataSize = 8;
// Sub-kinds 3 and 4 carry `data` (its size is written as the count); empty when it does not fit.
std::vector<uint8_t> WriteEntityCommand(const EntityCommandMessage& m);
bool ReadEntityCommand(const uint8_t* data, size_t size, EntityCommandMessage& out, std::string& reason);

// ------------------------------------------------------------------ weather
struct WeatherMessage {
  float windStrength = 0.0f;
  float windDirection = 0.0f;
  float temperature = 0.0f;
  int32_t type = 0;
  float time = 0.0f;
  uint8_t index = 0;  // the schedule record
};
constexpr size_t kChangeWeatherSize = 28;
std::vector<uint8_t> WriteChangeWeather(const WeatherMessage& m);
// The index must lie below the receiver's schedule capacity; the floats must be finite.
bool ReadChangeWeather(const uint8_t* data, size_t size, int capacity, WeatherMessage& out, std::string& reason);

// ------------------------------------------------------------------ turns, chat, talking
constexpr size_t kTurnControlSize = 3;
std::vector<uint8_t> WriteTurnControl(uint8_t alliance);
bool ReadTurnControl(const uint8_t* data, size_t size, uint8_t& alliance, std::string& reason);

// The text is cut to kMaxChatText characters.
std::vector<uint8_t> WriteChat(const std::string& text);
bool ReadChat(const uint8_t* data, size_t size, std::string& text, std::string& reason);

constexpr size_t kTalkStateSize = 8;
std::vector<uint8_t> WriteTalkState(int32_t state);
bool ReadTalkState(const uint8_t* data, size_t size, int32_t& state, std::string& reason);

// ------------------------------------------------------------------ cargo
struct SendEntOutMessage {
  EntityID cargo = kNoEntity;
  EntityID container = kNoEntity;
  float x = 0.0f, y = 0.0f, z = 0.0f;  // exit position (the server's announcement)
  int32_t direction = 0;               // 0-7 (the server's announcement)
  int32_t directionPosition = 0;
};
constexpr size_t kSendEntOutSize = 32;
std::vector<uint8_t> WriteSendEntOut(const SendEntOutMessage& m);
// A client's request fills only the two ids; the server's announcement (`announcement`) also
// the exit, which must be a direction 0-7 and a finite position within the world's coordinates.
bool ReadSendEntOut(const uint8_t* data, size_t size, bool announcement, SendEntOutMessage& out, std::string& reason);

struct GoInsideMessage {
  EntityID entity = kNoEntity;
  EntityID target = kNoEntity;
};
constexpr size_t kGoInsideSize = 12;
std::vector<uint8_t> WriteGoInside(const GoInsideMessage& m);
bool ReadGoInside(const uint8_t* data, size_t size, GoInsideMessage& out, std::string& reason);

struct TransferCargoMessage {
  EntityID cargo = kNoEntity;
  EntityID destination = kNoEntity;
  EntityID source = kNoEntity;
};
constexpr size_t kTransferCargoSize = 16;
std::vector<uint8_t> WriteTransferCargo(const TransferCargoMessage& m);
bool ReadTransferCargo(const uint8_t* data, size_t size, TransferCargoMessage& out, std::string& reason);

constexpr size_t kDestroyEntitySize = 8;
std::vector<uint8_t> WriteDestroyEntity(EntityID id);
bool ReadDestroyEntity(const uint8_t* data, size_t size, EntityID& id, std::string& reason);

// ------------------------------------------------------------------ statistics
struct MineRecord {
  EntityID id = kNoEntity;
  float deposit1 = 0.0f;
  float deposit2 = 0.0f;
};
constexpr size_t kMaxStatisticsMines = 100;
constexpr size_t kStatisticsHeaderSize = 88;
constexpr size_t kMineRecordSize = 12;
struct StatisticsMessage {
  uint8_t player = 0;  // 0-7
  int32_t values[6] = {};
  std::vector<MineRecord> mines;  // at most kMaxStatisticsMines (more are not written)
};
std::vector<uint8_t> WriteStatistics(const StatisticsMessage& m);
bool ReadStatistics(const uint8_t* data, size_t size, StatisticsMessage& out, std::string& reason);

// ------------------------------------------------------------------ player settings
enum PlayerSettingKind : uint8_t {
  kPlayerSettingUnitSpeed = 2,
  kPlayerSettingTubePath = 4,
};
// A tube path is one segment: start x, start z, end x, end z as 32-bit integers.
constexpr size_t kTubePathDataSize = 16;
struct PlayerSettingMessage {
  int32_t player = 0;  // 0-7
  int32_t setting = 0;
  uint8_t subKind = kPlayerSettingUnitSpeed;
  int32_t speed = 0;   // 0-3 (unit speed; read outside that range as 0)
  std::vector<uint8_t> tubePath;  // kTubePathDataSize bytes (tube path)
};
constexpr size_t kPlayerSettingSize = 20;
// Empty for a tube path that is not kTubePathDataSize bytes.
std::vector<uint8_t> WritePlayerSetting(const PlayerSettingMessage& m);
bool ReadPlayerSetting(const uint8_t* data, size_t size, PlayerSettingMessage& out, std::string& reason);

// ------------------------------------------------------------------ batches
constexpr size_t kBatchHeaderSize = 12;
constexpr size_t kTubeRequestRecordSize = 20;
constexpr size_t kTubeCreatedRecordSize = 24;
constexpr size_t kCommandRecordSize = 12;
constexpr size_t kMaxTubeRequestRecords = 63;
constexpr size_t kMaxTubeCreatedRecords = 53;
constexpr size_t kMaxCommandRecords = 106;
// The most records a receiver queues for one player before the last part arrives.
constexpr size_t kMaxQueuedBatchRecords = 4096;

struct TubeCenterRecord {
  int32_t x = 0;
  int32_t z = 0;
  int32_t height = -1;
  int32_t value1 = 0;
  int32_t value2 = 0;
  EntityID id = 0;  // created records only
};
// KVMSG_TubeCentersRequest (client's nodes, 20-byte records) or KVMSG_TubeCentersCreated (the
// server's, 24-byte records with the id): header {4 u16 part, 6 u16 part count, 8 u16 records,
// 10 u8 player}.
struct TubeCentersMessage {
  GameMessageType type = KVMSG_TubeCentersRequest;
  uint16_t part = 1;
  uint16_t partCount = 1;
  uint8_t player = 0;
  std::vector<TubeCenterRecord> records;
};
std::vector<uint8_t> WriteTubeCenters(const TubeCentersMessage& m);
bool ReadTubeCenters(const uint8_t* data, size_t size, TubeCentersMessage& out, std::string& reason);
// A player's queue cut into parts of at most 63 (request) or 53 (created) records, numbered 1..n.
std::vector<std::vector<uint8_t>> SplitTubeCenters(GameMessageType type, uint8_t player,
                                                   const std::vector<TubeCenterRecord>& records);

struct EntityCommandRecord {
  EntityID id = kNoEntity;
  int32_t command = 0;
  int32_t argument = 0;
};
// KVMSG_EntityCommandBatch: header {2 u16 records, 4 u8 player, 8 u16 part, 10 u16 part count}.
struct CommandBatchMessage {
  uint16_t part = 1;
  uint16_t partCount = 1;
  uint8_t player = 0;
  std::vector<EntityCommandRecord> records;
};
std::vector<uint8_t> WriteCommandBatch(const CommandBatchMessage& m);
bool ReadCommandBatch(const uint8_t* data, size_t size, CommandBatchMessage& out, std::string& reason);
// A player's command queue cut into parts of at most 106 records, numbered 1..n.
std::vector<std::vector<uint8_t>> SplitCommandBatch(uint8_t player, const std::vector<EntityCommandRecord>& records);

// ------------------------------------------------------------------ one rule per type
// Checks a received game message against its type's rule (the reader of its layout; for
// KVMSG_ChangeWeather against `weatherCapacity`). Types without a layout here (4, 10, 36 and
// above) pass: their receivers ignore them or hand them on. False with the reason otherwise.
bool CheckGameMessage(const uint8_t* data, size_t size, int weatherCapacity, std::string& reason);
// The same rule, and what was read written again into `again`: the message as this program writes
// it (undefined bytes zero; a move message and a type without a layout are kept as they are).
bool RewriteGameMessage(const uint8_t* data, size_t size, int weatherCapacity, std::vector<uint8_t>& again,
                        std::string& reason);

}  // namespace kvz
