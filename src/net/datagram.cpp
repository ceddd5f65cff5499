// The transport's datagrams: see datagram.h.
#include "net/datagram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/net/address.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

// Turns the headers and payloads of the transport's datagrams into bytes and back, and decides
// whether a received datagram is well formed. To send, an Encode function makes the payload and
// BuildDatagram puts the header in front of it. To receive, CheckDatagram settles size, type and
// ids from the header alone, and the Decode function of the type then judges what the payload
// holds. Every refusal returns false and leaves its text in `reason`. Nothing is kept between
// calls.
bool Fail(std::string& reason, const char* text) {
  reason = text;
  return false;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// A name of `length` bytes at `offset`: at most 29 characters, inside the payload, no zero byte.
bool ReadName(const uint8_t* payload, size_t size, size_t offset, size_t length, std::string& name,
              std::string& reason) {
  // The cap comes first, so the sum below stays small. A session name of 29 bytes at offset 20
  // ends at 49, which is the longest such payload.
  if (length > kMaxPlayerName) return Fail(reason, "name longer than 29 characters");
  if (offset + length > size) return Fail(reason, "name beyond the payload");
  // Without this test the string's size and its length as C text could differ. A name of length 0
  // passes and comes out empty.
  if (std::memchr(payload + offset, 0, length) != nullptr) return Fail(reason, "name holds a zero byte");
  name.assign(reinterpret_cast<const char*>(payload + offset), length);
  return true;
}

}  // namespace

// The fields lie at fixed offsets: type 0, destination 4, source 8, id 12, length 16, tag 18,
// unused 19. A source of -1 goes out as four 0xFF bytes and is read back as -1, because the reader
// takes the ids as signed.
void WriteDatagramHeader(const DatagramHeader& h, uint8_t out[kDatagramHeaderSize]) {
  PutU32(out, static_cast<uint32_t>(h.type));
  PutU32(out + 4, static_cast<uint32_t>(h.destination));
  PutU32(out + 8, static_cast<uint32_t>(h.source));
  PutU32(out + 12, h.id);
  PutU16(out + 16, h.length);
  out[18] = h.tag;
  out[19] = h.unused;
}

// Only splits the bytes and judges nothing, so the caller must hold at least 20 of them;
// CheckDatagram tests that before it calls.
DatagramHeader ReadDatagramHeader(const uint8_t in[kDatagramHeaderSize]) {
  const ByteFields f(in, kDatagramHeaderSize);
  DatagramHeader h;
  h.type = f.I32(0);
  h.destination = f.I32(4);
  h.source = f.I32(8);
  h.id = f.U32(12);
  h.length = f.U16(16);
  h.tag = f.U8(18);
  h.unused = f.U8(19);
  return h;
}

std::vector<uint8_t> BuildDatagram(DatagramHeader header, const uint8_t* payload, size_t size) {
  // The caller's own length is overwritten, so the header agrees with the payload that follows.
  // The header is a copy, and the caller's stays as it was.
  header.length = static_cast<uint16_t>(size);
  std::vector<uint8_t> bytes(kDatagramHeaderSize + size);
  WriteDatagramHeader(header, bytes.data());
  // An empty payload may come with a null pointer, which memcpy must not be given.
  if (size > 0) std::memcpy(bytes.data() + kDatagramHeaderSize, payload, size);
  return bytes;
}

std::vector<uint8_t> EncodeConnect(std::string_view name) {
  std::vector<uint8_t> out(kConnectPayloadSize, 0);
  // A longer name is cut here, not refused: 35 characters are sent as 29, and the length field
  // says 29 too, so DecodeConnect accepts the result.
  const size_t length = std::min(name.size(), kMaxPlayerName);
  PutU16(out.data(), static_cast<uint16_t>(length));
  std::memcpy(out.data() + 2, name.data(), length);
  return out;
}

bool DecodeConnect(const uint8_t* payload, size_t size, std::string& name, std::string& reason) {
  if (size != kConnectPayloadSize) return Fail(reason, "payload is not 650 bytes");
  // The length field at 0 is whatever the sender wrote; ReadName holds it to 29 characters before
  // any byte of the name is copied. `name` is unchanged on a refusal.
  return ReadName(payload, size, 2, ByteFields(payload, size).U16(0), name, reason);
}

std::vector<uint8_t> EncodeConnAck(const ConnAck& ack) {
  std::vector<uint8_t> out(kConnAckPayloadSize, 0);
  char count[8];
  std::snprintf(count, sizeof count, "%d", ack.playerCount);
  // At most three characters are copied into the zeroed buffer, so byte 3 stays 0 and the text
  // ends within its four bytes. A count of 8 gives '8', 0, 0, 0.
  std::memcpy(out.data(), count, std::min<size_t>(std::strlen(count), 3));
  PutU32(out.data() + 4, ack.serverTick);
  return out;
}

bool DecodeConnAck(const uint8_t* payload, size_t size, ConnAck& ack, std::string& reason) {
  if (size != kConnAckPayloadSize) return Fail(reason, "payload is not 20 bytes");
  // Decimal digits ending in their terminator within the first four bytes.
  int32_t count = 0;
  size_t i = 0;
  for (; i < 4 && payload[i] >= '0' && payload[i] <= '9'; ++i) count = count * 10 + (payload[i] - '0');
  // i is the number of digits read. None at all, four without room for the terminator, or a digit
  // run that ends in something other than 0 is refused: "8" passes with i = 1, while "8x" stops at
  // the x and fails.
  if (i == 0 || i == 4 || payload[i] != 0) return Fail(reason, "player count is not decimal text");
  // The count includes the server, so 8 is the full house of seven clients and the server.
  if (!InRange(count, 1, kNetIdSlots)) return Fail(reason, "player count outside 1-8");
  ack.playerCount = count;
  ack.serverTick = ByteFields(payload, size).U32(4);
  return true;
}

std::vector<uint8_t> EncodeSessionInfo(const SessionInfo& info) {
  const size_t length = std::min(info.name.size(), kMaxPlayerName);
  // The payload is only as long as the record and the cut name: a name of 5 characters gives 25
  // bytes. Bytes 9-11 are not written below and stay 0.
  std::vector<uint8_t> out(kSessionRecordSize + length, 0);
  PutU16(out.data(), static_cast<uint16_t>(length));
  out[2] = info.previousId;
  out[3] = info.netId;
  platform::net::WriteAddressBytes(info.address, out.data() + 4);
  out[8] = info.playerCount;
  PutU32(out.data() + 12, static_cast<uint32_t>(info.order));
  PutU32(out.data() + 16, static_cast<uint32_t>(info.ownOrder));
  std::memcpy(out.data() + kSessionRecordSize, info.name.data(), length);
  return out;
}

bool DecodeSessionInfo(const uint8_t* payload, size_t size, SessionInfo& info, std::string& reason) {
  if (size < kSessionRecordSize) return Fail(reason, "payload shorter than the 20-byte record");
  const ByteFields f(payload, size);
  // Everything is decoded into a local record and moved to `info` at the very end, so a refusal
  // leaves the caller's record untouched.
  SessionInfo out;
  out.previousId = f.U8(2);
  out.netId = f.U8(3);
  out.address = platform::net::ReadAddressBytes(payload + 4);
  out.playerCount = f.U8(8);
  out.order = f.I32(12);
  out.ownOrder = f.I32(16);
  // 0xFF stands for no earlier id and is the one value above 7 that passes.
  if (out.previousId > kServerNetId && out.previousId != 0xFF) return Fail(reason, "previous net id outside 0-7");
  if (out.netId > kServerNetId) return Fail(reason, "net id outside 0-7");
  if (!InRange(out.playerCount, 1, kNetIdSlots)) return Fail(reason, "player count outside 1-8");
  if (!InRange(out.order, -1, kClientSlots) || !InRange(out.ownOrder, -1, kClientSlots)) {
    return Fail(reason, "server-creation order outside -1-7");
  }
  const size_t length = f.U16(0);
  // The length must account for every byte after the record. With 25 bytes received it has to be
  // 5; 4 would leave a stray byte and 6 would run past the end.
  if (kSessionRecordSize + length != size) return Fail(reason, "name length does not fill the payload");
  if (!ReadName(payload, size, kSessionRecordSize, length, out.name, reason)) return false;
  info = std::move(out);
  return true;
}

std::vector<uint8_t> EncodeForceConnect(uint32_t address) {
  std::vector<uint8_t> out(kForceConnectPayloadSize);
  platform::net::WriteAddressBytes(address, out.data());
  return out;
}

bool DecodeForceConnect(const uint8_t* payload, size_t size, uint32_t& address, std::string& reason) {
  if (size != kForceConnectPayloadSize) return Fail(reason, "payload is not 4 bytes");
  address = platform::net::ReadAddressBytes(payload);
  return true;
}

std::vector<uint8_t> EncodeDisconnectNotice(const DisconnectNotice& notice) { return {notice.netId, notice.announced}; }

bool DecodeDisconnectNotice(const uint8_t* payload, size_t size, DisconnectNotice& notice, std::string& reason) {
  if (size != kDisconnectNoticeSize) return Fail(reason, "payload is not 2 bytes");
  // 7 is the server's own id and is refused, since the notice is about a client.
  if (payload[0] >= kClientSlots) return Fail(reason, "net id outside 0-6");
  if (payload[1] > 1) return Fail(reason, "flag is neither 0 nor 1");
  notice = {payload[0], payload[1]};
  return true;
}

std::vector<uint8_t> EncodeServerInfo(const ServerInfo& info) {
  std::vector<uint8_t> out(kServerInfoPayloadSize, 0);
  // The count and the name follow each other with no separator, so the count has to be a single
  // digit: 3 and "2nd" become "32nd", which reads back as 3 and "2nd". snprintf keeps the text
  // inside the 650 bytes with its terminator.
  std::snprintf(reinterpret_cast<char*>(out.data()), out.size(), "%d%s", info.clients, info.name.c_str());
  return out;
}

bool DecodeServerInfo(const uint8_t* payload, size_t size, ServerInfo& info, std::string& reason) {
  if (size != kServerInfoPayloadSize) return Fail(reason, "payload is not 650 bytes");
  if (payload[0] < '0' || payload[0] > '9') return Fail(reason, "client count is not a digit");
  info.clients = payload[0] - '0';
  info.name.clear();
  // The name ends at the first zero byte, at 31 characters or at the end of the payload, whichever
  // comes first, so a missing terminator is no reason to refuse.
  for (size_t i = 1; i < size && payload[i] != 0 && info.name.size() < kMaxServerName; ++i) {
    info.name.push_back(static_cast<char>(payload[i]));
  }
  return true;
}

// Works from the outside in: the size as received, the length field, then the ids and the payload
// size for the type. Payload bytes are not looked at. `header` is filled only when all of it
// holds.
bool CheckDatagram(const uint8_t* data, size_t size, DatagramHeader& header, std::string& reason) {
  if (size < kDatagramHeaderSize) return Fail(reason, "shorter than the 20-byte header");
  if (size > kMaxDatagramSize) return Fail(reason, "longer than 1320 bytes");
  const DatagramHeader h = ReadDatagramHeader(data);
  if (h.length > kMaxDatagramPayload) return Fail(reason, "payload length above 1300");
  // Neither missing nor surplus bytes pass: a header with length 2 needs exactly 22 bytes. The
  // decoders can therefore take the length as the number of bytes present.
  if (size != kDatagramHeaderSize + h.length) return Fail(reason, "size is not 20 + the payload length");
  const bool client = InRange(h.source, 0, kClientSlots - 1);
  const bool anyPlayer = InRange(h.source, 0, kServerNetId);
  const bool toClient = InRange(h.destination, 0, kClientSlots - 1);
  const bool toPlayer = InRange(h.destination, 0, kServerNetId);
  const bool fromServer = h.source == kServerNetId;
  const bool toServer = h.destination == kServerNetId;
  bool ids = false;
  // Types that leave this alone below must have no payload. `ids` starts false, so a new case that
  // forgets to set it refuses every datagram of its type.
  bool length = h.length == 0;
  switch (h.type) {
    case NETMSG_CONNECT:
      // -1 is allowed as the source because a client that is still connecting has no id yet.
      ids = toServer && InRange(h.source, kNoNetId, kClientSlots - 1);
      length = h.length == kConnectPayloadSize;
      break;
    case NETMSG_CONNACK:
      ids = fromServer && toClient;
      length = h.length == kConnAckPayloadSize;
      break;
    case NETMSG_CONNREF:
    case NETMSG_SERVERLEFT:
      ids = fromServer && toPlayer;
      break;
    case NETMSG_DATA:
    case NETMSG_SETUPDATA:
      ids = anyPlayer && (toPlayer || h.destination == kAllPlayers);
      // Any length up to 1300 passes here; DescribeDatagram asks for the least size of a game
      // message itself.
      length = true;
      break;
    case NETMSG_ACK:
      // The data rule turned round: here the source may be 1000 and the destination must be a
      // single player.
      ids = toPlayer && (anyPlayer || h.source == kAllPlayers);
      break;
    case NETMSG_DISCONNECT:
      ids = (client && toServer) || (fromServer && toClient);
      length = h.length == 0 || h.length == kDisconnectNoticeSize;
      break;
    case NETMSG_DISCOVER:
      ids = InRange(h.source, kNoNetId, kServerNetId) && toPlayer;
      break;
    case NETMSG_SERVERINFO:
      ids = fromServer && toPlayer;
      length = h.length == kServerInfoPayloadSize;
      break;
    case NETMSG_SESSIONINFO:
      ids = fromServer && toClient;
      // The name may be 0 to 29 characters, so 20 to 49 bytes pass; DecodeSessionInfo then
      // compares the exact length.
      length = h.length >= kSessionRecordSize && h.length <= kSessionRecordSize + kMaxPlayerName;
      break;
    case NETMSG_SYN:
      ids = client && toServer;
      break;
    case NETMSG_READY:
      ids = (client && toServer) || (fromServer && toClient);
      length = h.length == kReadyPayloadSize;
      break;
    case NETMSG_PING:
      ids = anyPlayer && toPlayer;
      break;
    case NETMSG_FORCECON:
      ids = fromServer && toClient;
      length = h.length == kForceConnectPayloadSize;
      break;
    case NETMSG_VOICE:
      ids = anyPlayer && (toPlayer || h.destination == kAllPlayers);
      length = true;
      break;
    default:
      return Fail(reason, "unknown datagram type");
  }
  if (!ids) return Fail(reason, "source or destination out of range for the type");
  if (!length) return Fail(reason, "payload length wrong for the type");
  header = h;
  return true;
}

}  // namespace kvz
