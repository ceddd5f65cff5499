// The game message codecs: see game_messages.h.
#include "net/game_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/weather.h"
#include "net/datagram.h"
#include "net/frpath_codec.h"
#include "render/byte_fields.h"
#include "units/fr_path.h"

namespace kvz {
namespace {

// A message under construction: zero-filled, its type at byte 0 and the resent flag 0.
class MessageWriter {
 public:
  // Every field is written at a fixed offset into a buffer that never grows, so `size` must cover
  // the highest field a writer sets. Gaps between fields keep the 0 from the fill, so equal fields
  // give equal bytes. `size` must be at least 1, because the type goes to byte 0 at once.
  MessageWriter(GameMessageType type, size_t size) : bytes_(size, 0) { bytes_[0] = type; }
  void U8(size_t at, uint8_t v) { bytes_[at] = v; }
  void U16(size_t at, uint16_t v) { PutU16(&bytes_[at], v); }
  void U32(size_t at, uint32_t v) { PutU32(&bytes_[at], v); }
  void I32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
  // Copies the bit pattern through memcpy, so that a float takes the same path into the buffer as
  // an integer and no pointer to float is read as one to uint32_t, which the language does not
  // allow.
  void F32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(at, bits);
  }
  // With n = 0 nothing is touched: an empty chat text has `at` 4 in a 4-byte message, where even
  // forming &bytes_[4] would be out of range, and `p` may be null for an empty vector.
  void Bytes(size_t at, const void* p, size_t n) {
    if (n > 0) std::memcpy(&bytes_[at], p, n);
  }
  // Moves the buffer out, so this must be the last call on a writer; a later field write would
  // index an empty vector.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Always returns false, so that a check can set the reason and leave in one statement. The text is
// copied into `reason`, so `why` may point into a temporary string.
bool Refuse(std::string& reason, const char* why) {
  reason = why;
  return false;
}

// The message is of `type` and exactly `expected` bytes long.
bool CheckFixed(const uint8_t* data, size_t size, GameMessageType type, size_t expected, std::string& reason) {
  // The null and length test comes first, because the next line reads byte 0. The exact length
  // settled below is what lets the callers read their fixed offsets without a test of their own.
  if (data == nullptr || size < 2) return Refuse(reason, "shorter than a game message");
  if (data[0] != type) return Refuse(reason, "wrong message type");
  if (size != expected) {
    reason = "length " + std::to_string(size) + " is not " + std::to_string(expected);
    return false;
  }
  return true;
}

// At least `minimum` bytes of `type`, at most the longest game message.
bool CheckAtLeast(const uint8_t* data, size_t size, GameMessageType type, size_t minimum, std::string& reason) {
  // As in CheckFixed, but only the first `minimum` bytes are known to be there afterwards. A
  // caller with a variable part must still match its own count field with `size` before reading
  // further.
  if (data == nullptr || size < 2) return Refuse(reason, "shorter than a game message");
  if (data[0] != type) return Refuse(reason, "wrong message type");
  if (size < minimum) {
    reason = "length " + std::to_string(size) + " is below " + std::to_string(minimum);
    return false;
  }
  if (size > kMaxGameMessage) return Refuse(reason, "longer than a game message");
  return true;
}

// Takes int64_t so that a byte, an int32_t and a size_t count all pass through one test: a player
// of -1 from a signed field stays negative and is refused instead of turning into a large positive
// number.
bool ValidPlayer(int64_t player) { return player >= 0 && player < kGameMessagePlayers; }

// Reads the two ids at bytes 4 and 8, so `expected` must be at least 12. `a` and `b` are set only
// when the message is accepted. A message with more fields, such as KVMSG_TransferCargo, reads the
// rest itself after this returns true.
bool TwoIds(const uint8_t* data, size_t size, GameMessageType type, size_t expected, EntityID& a, EntityID& b,
            std::string& reason) {
  if (!CheckFixed(data, size, type, expected, reason)) return false;
  const ByteFields in(data, size);
  a = in.U32(4);
  b = in.U32(8);
  return true;
}

// The counterpart of TwoIds. `size` may be larger than the two ids need; the bytes behind them
// stay 0 until the caller fills them.
std::vector<uint8_t> WriteTwoIds(GameMessageType type, size_t size, EntityID a, EntityID b) {
  MessageWriter w(type, size);
  w.U32(4, a);
  w.U32(8, b);
  return w.Take();
}

}  // namespace

// ------------------------------------------------------------------ hello, mission

std::vector<uint8_t> WriteHello(const HelloMessage& m) {
  MessageWriter w(KVMSG_Hello, kHelloSize);
  w.U8(2, m.player);
  w.U8(3, m.alliance);
  w.U8(4, m.voice ? 1 : 0);
  return w.Take();
}

bool ReadHello(const uint8_t* data, size_t size, HelloMessage& out, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_Hello, kHelloSize, reason)) return false;
  if (!ValidPlayer(data[2])) return Refuse(reason, "player outside 0-7");
  if (data[3] > 1) return Refuse(reason, "alliance is neither 0 nor 1");
  // Any nonzero voice byte is read as 1, so a 7 that arrives goes out as 1 when RewriteGameMessage
  // writes the message again.
  out = {data[2], data[3], static_cast<uint8_t>(data[4] != 0)};
  return true;
}

std::vector<uint8_t> WriteMissionInfo(const MissionInfoMessage& m) {
  // An empty vector means the message cannot be written, so a caller has to test for it before
  // sending. The limit is the one ReadMissionInfo enforces; a longer name would be refused at the
  // other end.
  if (m.scenario.size() > kMaxMissionName || m.mission.size() > kMaxMissionName) return {};
  MessageWriter w(KVMSG_MissionInfo, 8 + m.scenario.size() + m.mission.size());
  // Only the scenario name's length is stored; the mission name is whatever follows it. Names of 5
  // and 7 characters give 8 + 5 + 7 = 20 bytes with 5 at byte 4, and the reader finds the second
  // length as 20 - 8 - 5 = 7.
  w.U32(4, static_cast<uint32_t>(m.scenario.size()));
  w.Bytes(8, m.scenario.data(), m.scenario.size());
  w.Bytes(8 + m.scenario.size(), m.mission.data(), m.mission.size());
  return w.Take();
}

bool ReadMissionInfo(const uint8_t* data, size_t size, MissionInfoMessage& out, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_MissionInfo, 8, reason)) return false;
  const uint32_t l = ByteFields(data, size).U32(4);
  // This must stay ahead of the mission name's test: the subtraction size - 8 - l is unsigned and
  // would wrap to a huge number if l were larger than what is left. size - 8 itself cannot wrap,
  // as CheckAtLeast has required 8 bytes.
  if (l > size - 8) return Refuse(reason, "scenario name longer than the message");
  if (l > kMaxMissionName) return Refuse(reason, "scenario name longer than 259 characters");
  if (size - 8 - l > kMaxMissionName) return Refuse(reason, "mission name longer than 259 characters");
  // Neither name has a terminator in the message, so both are taken by length. `out` is written
  // only now, after all the tests, and so keeps its old names on a refusal.
  const char* text = reinterpret_cast<const char*>(data + 8);
  out.scenario.assign(text, l);
  out.mission.assign(text + l, size - 8 - l);
  return true;
}

// ------------------------------------------------------------------ attacks

std::vector<uint8_t> WriteAttack(const AttackMessage& m) {
  // The shot is encoded first because its length decides the size of the message. It fills
  // everything behind the header and has no length field in this header.
  const std::vector<uint8_t> shot = EncodeAttackPayload(m.shot);
  MessageWriter w(KVMSG_Attack, kAttackHeaderSize + shot.size());
  w.U32(4, m.attacker);
  w.U32(8, m.target);
  w.Bytes(kAttackHeaderSize, shot.data(), shot.size());
  return w.Take();
}

bool ReadAttack(const uint8_t* data, size_t size, AttackMessage& out, std::string& reason) {
  // The minimum covers the attack header and the shot's own header, so the decoder below is handed
  // at least a full shot header.
  if (!CheckAtLeast(data, size, KVMSG_Attack, kAttackHeaderSize + kAttackPayloadHeaderSize, reason)) return false;
  AttackPayload shot;
  std::string why;
  // The shot is decoded into a local, so that a refusal leaves `out` as it was. The decoder's own
  // reason is passed on behind "shot: ", which tells a bad payload from a bad message.
  if (!DecodeAttackPayload(data + kAttackHeaderSize, size - kAttackHeaderSize, shot, &why))
    return Refuse(reason, ("shot: " + why).c_str());
  const ByteFields in(data, size);
  out.attacker = in.U32(4);
  out.target = in.U32(8);
  out.shot = std::move(shot);
  return true;
}

std::vector<uint8_t> WriteAttackRequest(const AttackRequestMessage& m) {
  return WriteTwoIds(KVMSG_AttackRequest, kAttackRequestSize, m.attacker, m.target);
}

bool ReadAttackRequest(const uint8_t* data, size_t size, AttackRequestMessage& out, std::string& reason) {
  // Read into a local and copied only on success, so that a refused message never leaves half its
  // fields in `out`. The other readers that fill a message structure keep the same rule.
  AttackRequestMessage m;
  if (!TwoIds(data, size, KVMSG_AttackRequest, kAttackRequestSize, m.attacker, m.target, reason)) return false;
  out = m;
  return true;
}

// ------------------------------------------------------------------ creation

namespace {

// Both creation messages share the layout up to byte 43, so one function writes them and
// ReadCreateEntity reads them alike. A field added or moved here has to be changed there too, for
// both types.
std::vector<uint8_t> WriteCreateFields(const CreateEntityMessage& m, GameMessageType type, size_t size) {
  MessageWriter w(type, size);
  w.U16(2, m.typeCode);
  w.I32(4, m.x);
  w.I32(8, m.z);
  // The cast keeps the 16 bits of a negative value: a height of -5 goes out as 65531 (0xFFFB), and
  // the cast to int16_t in ReadCreateEntity makes it -5 again. Placement and tubeNodeValue travel
  // the same way.
  w.U16(12, static_cast<uint16_t>(m.height));
  w.U16(14, static_cast<uint16_t>(m.placement));
  w.U8(16, m.facing);
  w.U32(20, m.transport);
  w.U16(24, static_cast<uint16_t>(m.tubeNodeValue));
  w.I32(28, m.tubeNodeValue2);
  w.U8(32, m.creatorsWanted);
  w.U16(34, m.carriedTypeCode);
  w.I32(36, m.owner);
  w.I32(40, m.upgradeLevel);
  // The size, not the type, tells the announcement from the request. Only the announcement has
  // room for the id at byte 44 and the scrap values at 48, 52, 56 and 60; writing them into a
  // request would run past its buffer.
  if (size == kCreateEntitySize) {
    w.U32(44, m.id);
    for (int i = 0; i < 4; ++i) w.I32(48 + 4 * static_cast<size_t>(i), m.scrap[i]);
  }
  return w.Take();
}

}  // namespace

std::vector<uint8_t> WriteCreateEntity(const CreateEntityMessage& m) {
  return WriteCreateFields(m, KVMSG_CreateEntity, kCreateEntitySize);
}

std::vector<uint8_t> WriteCreateEntityRequest(const CreateEntityMessage& m) {
  return WriteCreateFields(m, KVMSG_CreateEntityRequest, kCreateEntityRequestSize);
}

bool ReadCreateEntity(const uint8_t* data, size_t size, CreateEntityMessage& out, std::string& reason) {
  // Repeats the first test of CheckFixed because the type byte is needed before it, to choose the
  // expected length. Any type other than KVMSG_CreateEntity is treated as a request here, and
  // CheckFixed then refuses it if it is not one.
  if (data == nullptr || size < 2) return Refuse(reason, "shorter than a game message");
  const bool announcement = data[0] == KVMSG_CreateEntity;
  const GameMessageType type = announcement ? KVMSG_CreateEntity : KVMSG_CreateEntityRequest;
  if (!CheckFixed(data, size, type, announcement ? kCreateEntitySize : kCreateEntityRequestSize, reason)) return false;
  const ByteFields in(data, size);
  CreateEntityMessage m;
  m.typeCode = in.U16(2);
  m.x = in.I32(4);
  m.z = in.I32(8);
  m.height = static_cast<int16_t>(in.U16(12));
  m.placement = static_cast<int16_t>(in.U16(14));
  m.facing = in.U8(16);
  m.transport = in.U32(20);
  m.tubeNodeValue = static_cast<int16_t>(in.U16(24));
  m.tubeNodeValue2 = in.I32(28);
  m.creatorsWanted = in.U8(32);
  m.carriedTypeCode = in.U16(34);
  m.owner = in.I32(36);
  m.upgradeLevel = in.I32(40);
  // Besides its own range, this keeps the owner comparable with the id of an announcement, whose
  // top four bits are tested against it below.
  if (m.owner < 0 || m.owner > 12) return Refuse(reason, "owner outside 0-12");
  if (m.facing > 7) return Refuse(reason, "facing outside 0-7");
  if (m.x < kMinCreatePosition || m.x > kMaxCreatePosition || m.z < kMinCreatePosition || m.z > kMaxCreatePosition)
    return Refuse(reason, "position outside the world");
  if (m.upgradeLevel < 0) return Refuse(reason, "negative upgrade level");
  if (announcement) {
    m.id = in.U32(44);
    for (int i = 0; i < 4; ++i) m.scrap[i] = in.I32(48 + 4 * static_cast<size_t>(i));
    // The top four bits of an id are its owner, so 0xD0000000 is the first id past owner 12. An id
    // of 0x30000012 gives 3 after the shift and is accepted only with owner 3. A request has no id
    // and skips both tests.
    if (m.id >= 0xD0000000u) return Refuse(reason, "id of no player");
    if (static_cast<int32_t>(m.id >> 28) != m.owner) return Refuse(reason, "id's owner bits are not the owner");
  }
  out = m;
  return true;
}

// ------------------------------------------------------------------ type-only and tick messages

bool IsSignalType(int type) {
  // A type listed here has no fields beyond type and resent flag. RewriteGameMessage asks this
  // before its switch, so a type that carries data must not be added: its messages would be
  // refused for their length, and its own case would never be reached.
  switch (type) {
    case KVMSG_LoadMission:
    case KVMSG_LoadingDone:
    case KVMSG_PauseAll:
    case KVMSG_ContinueAll:
    case KVMSG_ReadyCheck:
    case KVMSG_ClientReady:
    case KVMSG_PauseRequest:
    case KVMSG_EAIInitDone:
      return true;
    default:
      return false;
  }
}

// The caller must pass a signal type; the type is not tested here. All bytes but the first stay 0.
std::vector<uint8_t> WriteSignal(GameMessageType type) { return MessageWriter(type, kSignalSize).Take(); }

bool ReadSignal(const uint8_t* data, size_t size, GameMessageType type, std::string& reason) {
  return CheckFixed(data, size, type, kSignalSize, reason);
}

// One layout for every message that carries just a tick, at byte 4. RewriteGameMessage uses it for
// KVMSG_StartMission and KVMSG_ShowMission.
std::vector<uint8_t> WriteTickMessage(GameMessageType type, uint32_t tick) {
  MessageWriter w(type, kTickMessageSize);
  w.U32(4, tick);
  return w.Take();
}

// `type` is what the caller expects, and a message of the other tick type is refused. `tick` keeps
// its value on a refusal.
bool ReadTickMessage(const uint8_t* data, size_t size, GameMessageType type, uint32_t& tick, std::string& reason) {
  if (!CheckFixed(data, size, type, kTickMessageSize, reason)) return false;
  tick = ByteFields(data, size).U32(4);
  return true;
}

// ------------------------------------------------------------------ entity commands

std::vector<uint8_t> WriteEntityCommand(const EntityCommandMessage& m) {
  // The sub-kind decides what byte 16 means: the number of bytes that follow for text and data,
  // the value itself otherwise. A text of 5 bytes makes a 25-byte message with 5 at byte 16. For a
  // plain value m.data is ignored, and for text or data m.value is.
  const bool carries = m.subKind == kEntityCommandText || m.subKind == kEntityCommandData;
  const size_t n = carries ? m.data.size() : 0;
  // Too much data gives an empty result and is not cut, as a shortened command would no longer
  // mean the same. With the 20 bytes in front, at most 1276 bytes of data fit.
  if (kEntityCommandSize + n > kMaxGameMessage) return {};
  MessageWriter w(KVMSG_EntityCommand, kEntityCommandSize + n);
  w.U32(4, m.id);
  w.I32(8, m.key);
  w.U8(12, m.subKind);
  w.I32(16, carries ? static_cast<int32_t>(n) : m.value);
  w.Bytes(kEntityCommandSize, m.data.data(), n);
  return w.Take();
}

bool ReadEntityCommand(const uint8_t* data, size_t size, EntityCommandMessage& out, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_EntityCommand, kEntityCommandSize, reason)) return false;
  const ByteFields in(data, size);
  EntityCommandMessage m;
  m.id = in.U32(4);
  m.key = in.I32(8);
  m.subKind = in.U8(12);
  m.value = in.I32(16);
  // Takes the sub-kinds as one unbroken run of numbers. A new one has to lie inside this range and
  // needs a decision below on whether it carries bytes.
  if (m.subKind < kEntityCommandValue || m.subKind > kEntityCommandData) return Refuse(reason, "unknown sub-kind");
  if (m.subKind == kEntityCommandText || m.subKind == kEntityCommandData) {
    // The subtraction cannot wrap, since CheckAtLeast has required the fixed part. The count and
    // the actual length must agree exactly: a count of 5 is accepted only in a message of 25
    // bytes. After reading, m.value still holds this count.
    if (m.value < 0 || static_cast<size_t>(m.value) != size - kEntityCommandSize)
      return Refuse(reason, "byte count does not match the length");
    m.data.assign(data + kEntityCommandSize, data + size);
  } else if (size != kEntityCommandSize) {
    return Refuse(reason, "length is not 20");
  }
  out = std::move(m);
  return true;
}

// ------------------------------------------------------------------ weather

std::vector<uint8_t> WriteChangeWeather(const WeatherMessage& m) {
  MessageWriter w(KVMSG_ChangeWeather, kChangeWeatherSize);
  w.F32(4, m.windStrength);
  w.F32(8, m.windDirection);
  w.F32(12, m.temperature);
  w.I32(16, m.type);
  w.F32(20, m.time);
  w.U8(24, m.index);
  return w.Take();
}

bool ReadChangeWeather(const uint8_t* data, size_t size, int capacity, WeatherMessage& out, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_ChangeWeather, kChangeWeatherSize, reason)) return false;
  const ByteFields in(data, size);
  WeatherMessage m;
  m.windStrength = in.F32(4);
  m.windDirection = in.F32(8);
  m.temperature = in.F32(12);
  m.type = in.I32(16);
  m.time = in.F32(20);
  m.index = in.U8(24);
  // The index is a place in the receiver's own record table, so the limit comes from the caller
  // and not from the message. With a capacity of 0 every record is refused.
  if (static_cast<int>(m.index) >= capacity) return Refuse(reason, "record index at or beyond the capacity");
  // The server sends only records it generated: sunny, cloudy, rainy or snowy.
  if (m.type < kWeatherSunny || m.type > kWeatherSnowy) return Refuse(reason, "weather type out of range");
  // NaN and the infinities can arrive as ordinary bit patterns, and one NaN would spread through
  // every calculation made with it.
  for (float f : {m.windStrength, m.windDirection, m.temperature, m.time})
    if (!std::isfinite(f)) return Refuse(reason, "value not finite");
  out = m;
  return true;
}

// ------------------------------------------------------------------ turns, chat, talking

std::vector<uint8_t> WriteTurnControl(uint8_t alliance) {
  MessageWriter w(KVMSG_TurnControl, kTurnControlSize);
  w.U8(2, alliance);
  return w.Take();
}

bool ReadTurnControl(const uint8_t* data, size_t size, uint8_t& alliance, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_TurnControl, kTurnControlSize, reason)) return false;
  // Tested before `alliance` is assigned, so that a refused message does not change the caller's
  // value.
  if (data[2] > 1) return Refuse(reason, "alliance is neither 0 nor 1");
  alliance = data[2];
  return true;
}

std::vector<uint8_t> WriteChat(const std::string& text) {
  // A longer text is cut to the limit and not refused, unlike an entity command. The count at byte
  // 2 is that of the cut text, so it agrees with the length as ReadChat demands.
  const size_t n = std::min(text.size(), kMaxChatText);
  MessageWriter w(KVMSG_Chat, 4 + n);
  w.U16(2, static_cast<uint16_t>(n));
  w.Bytes(4, text.data(), n);
  return w.Take();
}

bool ReadChat(const uint8_t* data, size_t size, std::string& text, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_Chat, 4, reason)) return false;
  const size_t n = ByteFields(data, size).U16(2);
  // CheckAtLeast has secured the 4 bytes in front of the text, and this equality secures the rest:
  // a count of 5 needs exactly 9 bytes.
  if (4 + n != size) return Refuse(reason, "text length does not match the length");
  // The bytes are copied into the string before the end is looked for, because a string always has
  // a terminator behind its content and a message need not have one. The five bytes h, i, 0, x, x
  // end up as "hi"; a text without a zero byte keeps its full length.
  text.assign(reinterpret_cast<const char*>(data + 4), n);
  // The text ends at its first zero byte, as every receiver shows it.
  text.resize(std::strlen(text.c_str()));
  return true;
}

std::vector<uint8_t> WriteTalkState(int32_t state) {
  MessageWriter w(KVMSG_TalkState, kTalkStateSize);
  w.I32(4, state);
  return w.Take();
}

bool ReadTalkState(const uint8_t* data, size_t size, int32_t& state, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_TalkState, kTalkStateSize, reason)) return false;
  state = ByteFields(data, size).I32(4);
  return true;
}

// ------------------------------------------------------------------ cargo

std::vector<uint8_t> WriteSendEntOut(const SendEntOutMessage& m) {
  MessageWriter w(KVMSG_SendEntOut, kSendEntOutSize);
  w.U32(4, m.cargo);
  w.U32(8, m.container);
  w.F32(12, m.x);
  w.F32(16, m.y);
  w.F32(20, m.z);
  w.I32(24, m.direction);
  w.I32(28, m.directionPosition);
  return w.Take();
}

bool ReadSendEntOut(const uint8_t* data, size_t size, bool announcement, SendEntOutMessage& out, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_SendEntOut, kSendEntOutSize, reason)) return false;
  const ByteFields in(data, size);
  SendEntOutMessage m;
  m.cargo = in.U32(4);
  m.container = in.U32(8);
  // Only an announcement states where the cargo came out. In a request these bytes are neither
  // read nor tested, and the exit fields of `out` get the defaults of SendEntOutMessage.
  if (announcement) {
    m.x = in.F32(12);
    m.y = in.F32(16);
    m.z = in.F32(20);
    m.direction = in.I32(24);
    m.directionPosition = in.I32(28);
    if (m.direction < 0 || m.direction > 7) return Refuse(reason, "direction outside 0-7");
    // This must come before the range test: every comparison with NaN is false, so a NaN position
    // would pass "below the minimum or above the maximum" as if it were inside. The y value has no
    // range test, only this one.
    for (float f : {m.x, m.y, m.z})
      if (!std::isfinite(f)) return Refuse(reason, "exit position not finite");
    if (m.x < kMinCreatePosition || m.x > kMaxCreatePosition || m.z < kMinCreatePosition || m.z > kMaxCreatePosition)
      return Refuse(reason, "exit position outside the world");
  }
  out = m;
  return true;
}

std::vector<uint8_t> WriteGoInside(const GoInsideMessage& m) {
  return WriteTwoIds(KVMSG_GoInside, kGoInsideSize, m.entity, m.target);
}

bool ReadGoInside(const uint8_t* data, size_t size, GoInsideMessage& out, std::string& reason) {
  GoInsideMessage m;
  if (!TwoIds(data, size, KVMSG_GoInside, kGoInsideSize, m.entity, m.target, reason)) return false;
  out = m;
  return true;
}

std::vector<uint8_t> WriteTransferCargo(const TransferCargoMessage& m) {
  std::vector<uint8_t> bytes = WriteTwoIds(KVMSG_TransferCargo, kTransferCargoSize, m.cargo, m.destination);
  // The buffer was made with the full size of the message by WriteTwoIds, so the third id only
  // fills bytes that are already there.
  PutU32(&bytes[12], m.source);
  return bytes;
}

bool ReadTransferCargo(const uint8_t* data, size_t size, TransferCargoMessage& out, std::string& reason) {
  TransferCargoMessage m;
  if (!TwoIds(data, size, KVMSG_TransferCargo, kTransferCargoSize, m.cargo, m.destination, reason)) return false;
  // TwoIds has already required the full length, so byte 12 can be read without another test.
  m.source = ByteFields(data, size).U32(12);
  out = m;
  return true;
}

std::vector<uint8_t> WriteDestroyEntity(EntityID id) {
  MessageWriter w(KVMSG_DestroyEntity, kDestroyEntitySize);
  w.U32(4, id);
  return w.Take();
}

bool ReadDestroyEntity(const uint8_t* data, size_t size, EntityID& id, std::string& reason) {
  if (!CheckFixed(data, size, KVMSG_DestroyEntity, kDestroyEntitySize, reason)) return false;
  id = ByteFields(data, size).U32(4);
  return true;
}

// ------------------------------------------------------------------ statistics

std::vector<uint8_t> WriteStatistics(const StatisticsMessage& m) {
  // Mines beyond the limit are left out silently. The cut also keeps the count within the single
  // byte at 85, and ReadStatistics refuses a larger count.
  const size_t n = std::min(m.mines.size(), kMaxStatisticsMines);
  MessageWriter w(KVMSG_Statistics, kStatisticsHeaderSize + kMineRecordSize * n);
  // The six values take bytes 4 to 27. Bytes 28 to 83 are not written and stay 0; the player and
  // the count follow at 84 and 85.
  for (int i = 0; i < 6; ++i) w.I32(4 + 4 * static_cast<size_t>(i), m.values[i]);
  w.U8(84, m.player);
  w.U8(85, static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kStatisticsHeaderSize + kMineRecordSize * i;
    w.U32(at, m.mines[i].id);
    w.F32(at + 4, m.mines[i].deposit1);
    w.F32(at + 8, m.mines[i].deposit2);
  }
  return w.Take();
}

bool ReadStatistics(const uint8_t* data, size_t size, StatisticsMessage& out, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_Statistics, kStatisticsHeaderSize, reason)) return false;
  const ByteFields in(data, size);
  const uint8_t player = in.U8(84);
  const size_t n = in.U8(85);
  if (!ValidPlayer(player)) return Refuse(reason, "player outside 0-7");
  // The count comes from the message, so it is limited and then matched with the length before it
  // sizes the vector and drives the loop below. Only then does every record offset lie inside the
  // message.
  if (n > kMaxStatisticsMines) return Refuse(reason, "more than 100 mine records");
  if (size != kStatisticsHeaderSize + kMineRecordSize * n) return Refuse(reason, "mine records do not match the length");
  StatisticsMessage m;
  m.player = player;
  for (int i = 0; i < 6; ++i) m.values[i] = in.I32(4 + 4 * static_cast<size_t>(i));
  m.mines.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kStatisticsHeaderSize + kMineRecordSize * i;
    m.mines[i] = {in.U32(at), in.F32(at + 4), in.F32(at + 8)};
  }
  out = std::move(m);
  return true;
}

// ------------------------------------------------------------------ player settings

std::vector<uint8_t> WritePlayerSetting(const PlayerSettingMessage& m) {
  const bool path = m.subKind == kPlayerSettingTubePath;
  // A tube path has one fixed size, and any other gives an empty result, which a caller has to
  // tell from a message.
  if (path && m.tubePath.size() != kTubePathDataSize) return {};
  MessageWriter w(KVMSG_PlayerSetting, kPlayerSettingSize + (path ? kTubePathDataSize : 0));
  w.I32(4, m.player);
  w.I32(8, m.setting);
  w.U8(12, m.subKind);
  // Byte 16 has two uses, as in an entity command: the length of the path that follows, or the
  // speed. ReadPlayerSetting therefore leaves the path's length in `speed` when it has read a tube
  // path.
  w.I32(16, path ? static_cast<int32_t>(kTubePathDataSize) : m.speed);
  if (path) w.Bytes(kPlayerSettingSize, m.tubePath.data(), kTubePathDataSize);
  return w.Take();
}

bool ReadPlayerSetting(const uint8_t* data, size_t size, PlayerSettingMessage& out, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_PlayerSetting, kPlayerSettingSize, reason)) return false;
  const ByteFields in(data, size);
  PlayerSettingMessage m;
  m.player = in.I32(4);
  m.setting = in.I32(8);
  m.subKind = in.U8(12);
  m.speed = in.I32(16);
  // The player is a signed 32-bit field here, not a byte as in most messages, so negative values
  // can arrive and are refused too.
  if (!ValidPlayer(m.player)) return Refuse(reason, "player outside 0-7");
  // A wrong speed is corrected and the message still accepted, unlike other bad fields. Since
  // RewriteGameMessage writes from the corrected structure, a speed of 7 goes out as 0.
  if (m.subKind == kPlayerSettingUnitSpeed) {
    if (size != kPlayerSettingSize) return Refuse(reason, "length is not 20");
    // A speed outside the four settings is the slowest, so nobody indexes past them.
    if (m.speed < 0 || m.speed > 3) m.speed = 0;
  } else if (m.subKind == kPlayerSettingTubePath) {
    // Both the stated length and the real one must be right, so that the bytes copied below are
    // exactly one path.
    if (m.speed != static_cast<int32_t>(kTubePathDataSize) || size != kPlayerSettingSize + kTubePathDataSize)
      return Refuse(reason, "a tube path is not 16 bytes");
    m.tubePath.assign(data + kPlayerSettingSize, data + size);
  } else {
    return Refuse(reason, "unknown sub-kind");
  }
  out = std::move(m);
  return true;
}

// ------------------------------------------------------------------ batches

namespace {

// What sets one kind of batch apart from another in CheckBatch: the bytes per record and the most
// records a single part may hold.
struct BatchShape {
  size_t recordSize;
  size_t maxRecords;
};

// A created record also carries an id, so it has its own size and its own limit. Every type but
// KVMSG_TubeCentersCreated gets the shape of a request; the callers must pass one of the two.
BatchShape TubeShape(GameMessageType type) {
  return type == KVMSG_TubeCentersCreated ? BatchShape{kTubeCreatedRecordSize, kMaxTubeCreatedRecords}
                                          : BatchShape{kTubeRequestRecordSize, kMaxTubeRequestRecords};
}

// The header fields shared by both batch layouts, checked alike.
bool CheckBatch(size_t size, const BatchShape& shape, size_t count, size_t part, size_t partCount, size_t player,
                std::string& reason) {
  if (!ValidPlayer(static_cast<int64_t>(player))) return Refuse(reason, "player outside 0-7");
  // Keeps the count from the message small before it is multiplied for the length test and before
  // the readers size their vectors with it.
  if (count > shape.maxRecords) return Refuse(reason, "more records than a part holds");
  if (size != kBatchHeaderSize + shape.recordSize * count) return Refuse(reason, "records do not match the length");
  // Parts count from 1. In the next test the extra maxRecords allows for a last part that is not
  // full: with 100 records to a part and a queue of 250, 3 parts give 300, which is within 350,
  // and 4 parts give 400 and are refused.
  if (partCount == 0 || part == 0 || part > partCount) return Refuse(reason, "part number outside 1..part count");
  // No player queues more records than this, so no longer series of parts can be complete.
  if (partCount * shape.maxRecords > kMaxQueuedBatchRecords + shape.maxRecords)
    return Refuse(reason, "more parts than a queue holds");
  return true;
}

// Cuts a list into parts and has `write` encode each one. maxRecords must not be 0, and the number
// of parts must fit the 16-bit part fields. The order of the records is kept across the parts.
template <typename Write, typename Record>
std::vector<std::vector<uint8_t>> Split(const std::vector<Record>& records, size_t maxRecords, Write write) {
  std::vector<std::vector<uint8_t>> parts;
  // Rounds up: 25 records at 10 to a part give (25 + 9) / 10 = 3 parts of 10, 10 and 5. An empty
  // list still gives one part without records, so that the receiver gets a complete series, 1 of
  // 1.
  const size_t count = std::max<size_t>(1, (records.size() + maxRecords - 1) / maxRecords);
  for (size_t p = 0; p < count; ++p) {
    // The limits stop at the end of the list: for the third part of 25 records the range is 20 to
    // min(25, 30) = 25, and for an empty list it is 0 to 0. An iterator past the end would be
    // undefined.
    const auto first = records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), p * maxRecords));
    const auto last = records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), (p + 1) * maxRecords));
    parts.push_back(write(static_cast<uint16_t>(p + 1), static_cast<uint16_t>(count), std::vector<Record>(first, last)));
  }
  return parts;
}

}  // namespace

std::vector<uint8_t> WriteTubeCenters(const TubeCentersMessage& m) {
  const BatchShape shape = TubeShape(m.type);
  // One message is one part, and records beyond its limit are dropped here. A list of any length
  // has to go through SplitTubeCenters.
  const size_t n = std::min(m.records.size(), shape.maxRecords);
  MessageWriter w(m.type, kBatchHeaderSize + shape.recordSize * n);
  // This header is laid out differently from that of WriteCommandBatch: part, part count, record
  // count and player lie at 4, 6, 8 and 10 here, and at 8, 10, 2 and 4 there. The two readers
  // cannot be exchanged.
  w.U16(4, m.part);
  w.U16(6, m.partCount);
  w.U16(8, static_cast<uint16_t>(n));
  w.U8(10, m.player);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kBatchHeaderSize + shape.recordSize * i;
    const TubeCenterRecord& r = m.records[i];
    w.I32(at, r.x);
    w.I32(at + 4, r.z);
    w.I32(at + 8, r.height);
    w.I32(at + 12, r.value1);
    w.I32(at + 16, r.value2);
    // Only a created tube centre has an id to tell. A request leaves it out, and ReadTubeCenters
    // then sets it to 0.
    if (m.type == KVMSG_TubeCentersCreated) w.U32(at + 20, r.id);
  }
  return w.Take();
}

bool ReadTubeCenters(const uint8_t* data, size_t size, TubeCentersMessage& out, std::string& reason) {
  // Byte 0 chooses the record shape, so it has to be readable first. A message that is neither
  // tube type is taken for a request and refused for its type by CheckAtLeast.
  if (data == nullptr || size < 2) return Refuse(reason, "shorter than a game message");
  const GameMessageType type =
      data[0] == KVMSG_TubeCentersCreated ? KVMSG_TubeCentersCreated : KVMSG_TubeCentersRequest;
  if (!CheckAtLeast(data, size, type, kBatchHeaderSize, reason)) return false;
  const ByteFields in(data, size);
  const BatchShape shape = TubeShape(type);
  TubeCentersMessage m;
  m.type = type;
  m.part = in.U16(4);
  m.partCount = in.U16(6);
  const size_t count = in.U16(8);
  m.player = in.U8(10);
  // Has to precede the resize: until here the count is just a 16-bit number from the message, up
  // to 65535, and nothing ties it to the bytes that are really there.
  if (!CheckBatch(size, shape, count, m.part, m.partCount, m.player, reason)) return false;
  m.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kBatchHeaderSize + shape.recordSize * i;
    TubeCenterRecord& r = m.records[i];
    r = {in.I32(at), in.I32(at + 4), in.I32(at + 8), in.I32(at + 12), in.I32(at + 16), 0};
    if (type == KVMSG_TubeCentersCreated) r.id = in.U32(at + 20);
  }
  out = std::move(m);
  return true;
}

std::vector<std::vector<uint8_t>> SplitTubeCenters(GameMessageType type, uint8_t player,
                                                   const std::vector<TubeCenterRecord>& records) {
  // Every part repeats the type and the player, so each can be read on its own; the part number
  // and count tell the receiver when the series is complete.
  return Split(records, TubeShape(type).maxRecords,
               [&](uint16_t part, uint16_t count, std::vector<TubeCenterRecord> slice) {
                 return WriteTubeCenters({type, part, count, player, std::move(slice)});
               });
}

std::vector<uint8_t> WriteCommandBatch(const CommandBatchMessage& m) {
  // As in WriteTubeCenters, records beyond one part are dropped, so longer lists go through
  // SplitCommandBatch.
  const size_t n = std::min(m.records.size(), kMaxCommandRecords);
  MessageWriter w(KVMSG_EntityCommandBatch, kBatchHeaderSize + kCommandRecordSize * n);
  w.U16(2, static_cast<uint16_t>(n));
  w.U8(4, m.player);
  w.U16(8, m.part);
  w.U16(10, m.partCount);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kBatchHeaderSize + kCommandRecordSize * i;
    w.U32(at, m.records[i].id);
    w.I32(at + 4, m.records[i].command);
    w.I32(at + 8, m.records[i].argument);
  }
  return w.Take();
}

bool ReadCommandBatch(const uint8_t* data, size_t size, CommandBatchMessage& out, std::string& reason) {
  if (!CheckAtLeast(data, size, KVMSG_EntityCommandBatch, kBatchHeaderSize, reason)) return false;
  const ByteFields in(data, size);
  CommandBatchMessage m;
  const size_t count = in.U16(2);
  m.player = in.U8(4);
  m.part = in.U16(8);
  m.partCount = in.U16(10);
  // The same rules as for the tube batches with this batch's own record size and limit, and again
  // before the vector is sized by the count.
  if (!CheckBatch(size, {kCommandRecordSize, kMaxCommandRecords}, count, m.part, m.partCount, m.player, reason))
    return false;
  m.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kBatchHeaderSize + kCommandRecordSize * i;
    m.records[i] = {in.U32(at), in.I32(at + 4), in.I32(at + 8)};
  }
  out = std::move(m);
  return true;
}

std::vector<std::vector<uint8_t>> SplitCommandBatch(uint8_t player, const std::vector<EntityCommandRecord>& records) {
  // An empty list still gives one message without records, see Split.
  return Split(records, kMaxCommandRecords, [&](uint16_t part, uint16_t count, std::vector<EntityCommandRecord> slice) {
    return WriteCommandBatch({part, count, player, std::move(slice)});
  });
}

// ------------------------------------------------------------------ one rule per type

namespace {

// `ok` and a written message, or the refusal.
bool Written(bool ok, std::vector<uint8_t> bytes, std::vector<uint8_t>& again) {
  // `again` is assigned only for an accepted message and otherwise keeps what it held. The bytes
  // are already built by the time this runs, so what a case passes along with a refusal is simply
  // thrown away.
  if (ok) again = std::move(bytes);
  return ok;
}

}  // namespace

bool RewriteGameMessage(const uint8_t* data, size_t size, int weatherCapacity, std::vector<uint8_t>& again,
                        std::string& reason) {
  // Needed before data[0] and before the copy below, which would run from a null pointer.
  if (data == nullptr || size < 2) return Refuse(reason, "shorter than a game message");
  // Holds for every type at once. Numbers without a case in the switch have no other length test.
  if (size > kMaxGameMessage) return Refuse(reason, "longer than a game message");
  const int type = data[0];
  const auto t = static_cast<GameMessageType>(type);
  // A copy of the message as it came: the result for the types that are not written again, and a
  // filler on a refusal for several others.
  const std::vector<uint8_t> same(data, data + size);
  // Signals are handled ahead of the switch, which has no cases for them. The rewritten signal has
  // its resent flag and spare bytes at 0, whatever came in.
  if (IsSignalType(type)) return Written(ReadSignal(data, size, t, reason), WriteSignal(t), again);
  switch (type) {
    case KVMSG_Hello: {
      HelloMessage m;
      // Reading is a statement of its own because the order in which function arguments are
      // evaluated is not fixed: inside the call to Written, WriteHello(m) could run before
      // ReadHello had filled m. The other cases that write from what they read do the same.
      const bool ok = ReadHello(data, size, m, reason);
      return Written(ok, ok ? WriteHello(m) : same, again);
    }
    case KVMSG_MissionInfo: {
      MissionInfoMessage m;
      // The reader enforces the same name limits as the writer, so WriteMissionInfo cannot return
      // its empty result for an accepted message.
      const bool ok = ReadMissionInfo(data, size, m, reason);
      return Written(ok, ok ? WriteMissionInfo(m) : same, again);
    }
    case KVMSG_MoveRequest: {
      // A move message is written again only by its own export, which may cut it; it stays as it is.
      MoveMessage m;
      // `m` serves only the check. The bytes go on unchanged, including the resent flag that a
      // rewritten message would lose.
      return Written(ReadMoveMessage(data, size, m, reason), same, again);
    }
    case KVMSG_Attack: {
      AttackMessage m;
      const bool ok = ReadAttack(data, size, m, reason);
      return Written(ok, ok ? WriteAttack(m) : same, again);
    }
    case KVMSG_CreateEntity:
    case KVMSG_CreateEntityRequest: {
      CreateEntityMessage m;
      const bool ok = ReadCreateEntity(data, size, m, reason);
      if (!ok) return false;
      // Both types were read by one function, so the type has to choose the writer: the request's
      // leaves out the id and the scrap, which ReadCreateEntity did not read for it.
      return Written(true, type == KVMSG_CreateEntity ? WriteCreateEntity(m) : WriteCreateEntityRequest(m), again);
    }
    case KVMSG_StartMission:
    case KVMSG_ShowMission: {
      uint32_t tick = 0;
      const bool ok = ReadTickMessage(data, size, t, tick, reason);
      // On a refusal this writes a message with tick 0 that Written drops. For small messages of
      // fixed size that costs little, so these cases do without the choice of `same`.
      return Written(ok, WriteTickMessage(t, tick), again);
    }
    case KVMSG_MoveFailed:
    case KVMSG_EndMove: {
      EntityID unit = kNoEntity;
      const bool ok = ReadMoveNotice(data, size, t, unit, reason);
      return Written(ok, ok ? WriteMoveNotice(t, unit) : same, again);
    }
    case KVMSG_MovePath: {
      MovePathMessage m;
      // As with KVMSG_MoveRequest, the message is checked, with any move message inside it, and
      // passed on byte for byte.
      return Written(ReadMovePath(data, size, m, reason), same, again);
    }
    case KVMSG_AttackRequest: {
      AttackRequestMessage m;
      const bool ok = ReadAttackRequest(data, size, m, reason);
      return Written(ok, WriteAttackRequest(m), again);
    }
    case KVMSG_EntityCommand: {
      EntityCommandMessage m;
      const bool ok = ReadEntityCommand(data, size, m, reason);
      // The data came out of a message within kMaxGameMessage, so it fits again and the writer's
      // empty result cannot occur here.
      return Written(ok, ok ? WriteEntityCommand(m) : same, again);
    }
    case KVMSG_ChangeWeather: {
      WeatherMessage m;
      const bool ok = ReadChangeWeather(data, size, weatherCapacity, m, reason);
      return Written(ok, WriteChangeWeather(m), again);
    }
    case KVMSG_TurnControl: {
      uint8_t alliance = 0;
      const bool ok = ReadTurnControl(data, size, alliance, reason);
      return Written(ok, WriteTurnControl(alliance), again);
    }
    case KVMSG_Chat: {
      std::string text;
      const bool ok = ReadChat(data, size, text, reason);
      // The result can be shorter than what came in: the 9-byte message with the text h, i, 0, x,
      // x becomes one of 6 bytes with "hi", so nothing hidden behind the zero byte is passed on.
      return Written(ok, WriteChat(text), again);
    }
    case KVMSG_SendEntOut: {
      // Whether the exit counts depends on who sent it; the rule here is that of a request.
      SendEntOutMessage m;
      // With `announcement` false the exit is not read, so the rewritten message carries the
      // default exit of SendEntOutMessage and not the one that was sent. A caller that wants to
      // keep an announced exit must not take `again` for it.
      const bool ok = ReadSendEntOut(data, size, false, m, reason);
      return Written(ok, WriteSendEntOut(m), again);
    }
    case KVMSG_Statistics: {
      StatisticsMessage m;
      const bool ok = ReadStatistics(data, size, m, reason);
      return Written(ok, ok ? WriteStatistics(m) : same, again);
    }
    case KVMSG_DestroyEntity: {
      EntityID id = kNoEntity;
      const bool ok = ReadDestroyEntity(data, size, id, reason);
      return Written(ok, WriteDestroyEntity(id), again);
    }
    case KVMSG_PlayerSetting: {
      PlayerSettingMessage m;
      const bool ok = ReadPlayerSetting(data, size, m, reason);
      // Writes the speed as ReadPlayerSetting corrected it, so the other computers get a value
      // within 0-3.
      return Written(ok, ok ? WritePlayerSetting(m) : same, again);
    }
    case KVMSG_TubeCentersRequest:
    case KVMSG_TubeCentersCreated: {
      TubeCentersMessage m;
      const bool ok = ReadTubeCenters(data, size, m, reason);
      // The reader refuses more records than a part holds, so the cut in WriteTubeCenters drops
      // none here.
      return Written(ok, ok ? WriteTubeCenters(m) : same, again);
    }
    case KVMSG_EntityCommandBatch: {
      CommandBatchMessage m;
      const bool ok = ReadCommandBatch(data, size, m, reason);
      return Written(ok, ok ? WriteCommandBatch(m) : same, again);
    }
    case KVMSG_TalkState: {
      int32_t state = 0;
      const bool ok = ReadTalkState(data, size, state, reason);
      return Written(ok, WriteTalkState(state), again);
    }
    case KVMSG_GoInside: {
      GoInsideMessage m;
      const bool ok = ReadGoInside(data, size, m, reason);
      return Written(ok, WriteGoInside(m), again);
    }
    case KVMSG_TransferCargo: {
      TransferCargoMessage m;
      const bool ok = ReadTransferCargo(data, size, m, reason);
      return Written(ok, WriteTransferCargo(m), again);
    }
    // Reached by numbers that GameMessageType does not name, such as 4, 10 or 36 and above: they
    // pass unchanged with only their length limited. A type newly added to the enum lands here
    // too, unchecked, until it gets a reader and a case.
    default:
      again = same;
      return true;
  }
}

bool CheckGameMessage(const uint8_t* data, size_t size, int weatherCapacity, std::string& reason) {
  // Runs the full rewrite and drops its result, so that checking and rewriting cannot come to
  // follow different rules. True does not mean that the bytes are already in the form
  // RewriteGameMessage would give them: corrected speeds and cut chat texts are accepted as well.
  std::vector<uint8_t> again;
  return RewriteGameMessage(data, size, weatherCapacity, again, reason);
}

}  // namespace kvz
