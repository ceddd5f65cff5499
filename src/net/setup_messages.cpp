// The setup screen's messages: see setup_messages.h.
#include "net/setup_messages.h"

#include <algorithm>

#include "net/datagram.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

// Builds the setup screen's messages as bytes and turns received bytes back into a SetupMessage.
// The type is in byte 0, fields sit at fixed offsets, and a text comes last with its length in the
// fixed part. Encoders start from a zeroed buffer, so bytes they don't set go out as 0; they
// shorten long texts but don't check numbers. DecodeSetupMessage does the checking and must use
// the same offsets, so a change of layout has to be made on both sides. The start table is only
// decoded here.
std::vector<uint8_t> Message(uint8_t type, size_t size) {
  std::vector<uint8_t> m(size, 0);
  m[0] = type;
  return m;
}

// Returns false so that a check can refuse and leave in one statement; `reason` may be null when
// the caller doesn't want the text.
bool Fail(std::string* reason, const char* why) {
  if (reason != nullptr) *reason = why;
  return false;
}

bool Alliance(int32_t a) { return a == 0 || a == 1; }
bool Island(int32_t i) { return i >= 0 && i < kSetupMaxIslands; }

}  // namespace

std::vector<uint8_t> EncodeSetupKick(int32_t player) {
  auto m = Message(kSetupKick, 8);
  PutU32(&m[4], static_cast<uint32_t>(player));
  return m;
}

std::vector<uint8_t> EncodeSetupAlliance(int32_t alliance) {
  auto m = Message(kSetupAlliance, 3);
  // Only the low byte travels: -1 goes out as 255, which the decoder refuses.
  m[2] = static_cast<uint8_t>(alliance);
  return m;
}

std::vector<uint8_t> EncodeSetupIsland(int32_t island) {
  auto m = Message(kSetupIsland, 3);
  // The caller must pass an island in range, since 256 would be cut to 0 and arrive as a valid
  // island.
  m[2] = static_cast<uint8_t>(island);
  return m;
}

std::vector<uint8_t> EncodeSetupChat(const std::string& text) {
  // The length field has 16 bits, so a longer text is cut to 65535 bytes to keep the field and the
  // bytes sent in agreement.
  const size_t n = std::min<size_t>(text.size(), 0xffff);
  auto m = Message(kSetupChat, 4 + n);
  PutU16(&m[2], static_cast<uint16_t>(n));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), m.begin() + 4);
  return m;
}

std::vector<uint8_t> EncodeSetupSettings(const std::string& mapName, int32_t combatMode, int32_t turnTimeLimit,
                                         int32_t techLevel) {
  // The length has one byte here, hence the cut at 255. The name "Map1" makes a message of 16
  // bytes: 4 in byte 2 and the characters in bytes 12 to 15.
  const size_t n = std::min<size_t>(mapName.size(), 0xff);
  auto m = Message(kSetupSettings, 12 + n);
  m[2] = static_cast<uint8_t>(n);
  m[3] = static_cast<uint8_t>(combatMode);
  // The cast keeps the bits, so -1 (no limit) travels as 0xffffffff and is read back as -1.
  PutU32(&m[4], static_cast<uint32_t>(turnTimeLimit));
  m[8] = static_cast<uint8_t>(techLevel);
  std::copy(mapName.begin(), mapName.begin() + static_cast<std::ptrdiff_t>(n), m.begin() + 12);
  return m;
}

std::vector<uint8_t> EncodeSetupLeave(int32_t player) {
  auto m = Message(kSetupLeave, 8);
  PutU32(&m[4], static_cast<uint32_t>(player));
  return m;
}

std::vector<uint8_t> EncodeSetupStartAck() { return Message(kSetupStartAck, 2); }

std::vector<uint8_t> EncodeSetupSlotState(int32_t player, bool added) {
  auto m = Message(kSetupSlotState, 12);
  PutU32(&m[4], static_cast<uint32_t>(player));
  m[8] = added ? 1 : 0;
  return m;
}

std::vector<uint8_t> EncodeSetupLogo(int32_t alliance, int32_t island, int32_t player) {
  auto m = Message(kSetupLogo, 8);
  m[2] = static_cast<uint8_t>(alliance);
  m[3] = static_cast<uint8_t>(island);
  PutU32(&m[4], static_cast<uint32_t>(player));
  return m;
}

std::vector<uint8_t> EncodeSetupPlayerInfo(int32_t player, const std::string& name, int32_t alliance, int32_t island) {
  // The decoder refuses names above the same bound, so a longer one is cut here rather than lost
  // with its message.
  const size_t n = std::min(name.size(), kSetupNameMax);
  auto m = Message(kSetupPlayerInfo, 12 + n);
  // The player takes a single byte here, not the 32 bits at offset 4 that the kick, leave, slot
  // state and logo messages use.
  m[2] = static_cast<uint8_t>(player);
  m[3] = static_cast<uint8_t>(n);
  m[8] = static_cast<uint8_t>(alliance);
  m[9] = static_cast<uint8_t>(island);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), m.begin() + 12);
  return m;
}

bool DecodeSetupMessage(const uint8_t* message, int length, SetupMessage& out, std::string* reason) {
  // This also catches a negative length, which would turn into a huge size in the cast below.
  if (message == nullptr || length < 2) return Fail(reason, "too short");
  const size_t size = static_cast<size_t>(length);
  const ByteFields f(message, size);
  // Filled apart from `out`, so a message refused halfway leaves the caller's object unchanged.
  SetupMessage m;
  m.type = message[0];
  // Sets a minimum, not an exact size: extra bytes at the end are accepted and ignored.
  auto need = [&](size_t bytes) { return size >= bytes; };
  switch (m.type) {
    case kSetupKick:
    case kSetupLeave:
      if (!need(8)) return Fail(reason, "too short");
      // Taken as sent without a range check, so the number can be negative or beyond any table;
      // check it before using it as an index.
      m.player = f.I32(4);
      break;
    case kSetupAlliance:
      if (!need(3)) return Fail(reason, "too short");
      m.alliance = f.U8(2);
      if (!Alliance(m.alliance)) return Fail(reason, "alliance not 0 or 1");
      break;
    case kSetupIsland:
      if (!need(3)) return Fail(reason, "too short");
      m.island = f.U8(2);
      if (!Island(m.island)) return Fail(reason, "island beyond the tables");
      break;
    case kSetupChat: {
      if (!need(4)) return Fail(reason, "too short");
      const size_t n = f.U16(2);
      // The length is the sender's claim and is held against the bytes that arrived: a message of
      // 10 bytes claiming 7 characters from offset 4 would need 11 and is refused.
      if (!f.Has(4, n)) return Fail(reason, "text beyond the message");
      m.text.assign(reinterpret_cast<const char*>(message + 4), n);
      break;
    }
    case kSetupSettings: {
      if (!need(12)) return Fail(reason, "too short");
      const size_t n = f.U8(2);
      if (!f.Has(12, n)) return Fail(reason, "map name beyond the message");
      // Combat mode, time limit and tech level are passed on without a range check.
      m.combatMode = f.U8(3);
      m.turnTimeLimit = f.I32(4);
      m.techLevel = f.U8(8);
      m.text.assign(reinterpret_cast<const char*>(message + 12), n);
      break;
    }
    case kSetupStartAck:
      break;
    case kSetupStart: {
      if (!need(26)) return Fail(reason, "too short");
      // The table keeps the message's own offsets, type byte included. It holds three columns of
      // eight: setup numbers from 2, alliances from 10, islands from 18, so entry 3 is made of
      // bytes 5, 13 and 21.
      std::copy(message, message + 26, m.table.begin());
      bool seen[256] = {};
      for (int k = 0; k < 8; ++k) {
        const uint8_t player = m.table[2 + k];
        // 0xff ends the list. Entries behind it are not checked but stay in the table, so a reader
        // must stop at the same mark; a table that begins with it is accepted as empty.
        if (player == 0xff) break;
        if (seen[player]) return Fail(reason, "a setup number twice in the start table");
        seen[player] = true;
        if (!Alliance(m.table[10 + k]) || !Island(m.table[18 + k])) return Fail(reason, "bad start entry");
      }
      break;
    }
    case kSetupSlotState:
      if (!need(12)) return Fail(reason, "too short");
      m.player = f.I32(4);
      m.added = f.U8(8) != 0;
      break;
    case kSetupLogo:
      if (!need(8)) return Fail(reason, "too short");
      m.alliance = f.U8(2);
      m.island = f.U8(3);
      m.player = f.I32(4);
      if (!Alliance(m.alliance) || !Island(m.island)) return Fail(reason, "bad alliance or island");
      break;
    case kSetupPlayerInfo: {
      if (!need(12)) return Fail(reason, "too short");
      const size_t n = f.U8(3);
      // Both bounds count: the name may be no longer than an encoder would send, and it must lie
      // within the message.
      if (n > kSetupNameMax || !f.Has(12, n)) return Fail(reason, "bad name");
      m.player = f.U8(2);
      m.alliance = f.U8(8);
      m.island = f.U8(9);
      m.text.assign(reinterpret_cast<const char*>(message + 12), n);
      if (!Alliance(m.alliance) || !Island(m.island)) return Fail(reason, "bad alliance or island");
      break;
    }
    default:
      return Fail(reason, "not a setup message");
  }
  out = m;
  return true;
}

}  // namespace kvz
