// The transport's datagrams: the 20-byte header and the payloads of the set-up and control
// types, read and written field by field (little-endian; addresses in network order), and the
// one rule per type that a received datagram must satisfy before anything uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

constexpr size_t kDatagramHeaderSize = 20;
constexpr size_t kMaxDatagramPayload = 1300;
constexpr size_t kMaxDatagramSize = kDatagramHeaderSize + kMaxDatagramPayload;

// Datagram types.
enum NetMsgType : int32_t {
  NETMSG_CONNECT = 0,
  NETMSG_CONNACK = 1,
  NETMSG_CONNREF = 2,
  NETMSG_DATA = 3,
  NETMSG_ACK = 4,
  NETMSG_DISCONNECT = 5,
  NETMSG_DISCOVER = 6,
  NETMSG_SERVERINFO = 7,
  NETMSG_SERVERLEFT = 8,
  NETMSG_SESSIONINFO = 9,
  NETMSG_SYN = 10,
  NETMSG_READY = 11,
  NETMSG_PING = 12,
  NETMSG_FORCECON = 13,
  NETMSG_VOICE = 15,
  NETMSG_SETUPDATA = 16,
};

// Net ids: clients 0-6, the server 7; 1000 every player; -1 a client without an id yet.
constexpr int32_t kServerNetId = 7;
constexpr int32_t kClientSlots = 7;
constexpr int32_t kNetIdSlots = 8;
constexpr int32_t kAllPlayers = 1000;
constexpr int32_t kNoNetId = -1;
// The fixed id of NETMSG_FORCECON.
constexpr uint32_t kForceConnectId = 100;
// Payload sizes of the types that have a fixed one.
constexpr size_t kConnectPayloadSize = 650;
constexpr size_t kServerInfoPayloadSize = 650;
constexpr size_t kConnAckPayloadSize = 20;
constexpr size_t kSessionRecordSize = 20;
constexpr size_t kForceConnectPayloadSize = 4;
constexpr size_t kReadyPayloadSize = 1;
constexpr size_t kDisconnectNoticeSize = 2;
// Names of players (the own-name field less its terminator) and of listed servers.
constexpr size_t kMaxPlayerName = 29;
constexpr size_t kMaxServerName = 31;

struct DatagramHeader {
  int32_t type = 0;
  int32_t destination = 0;
  int32_t source = 0;
  uint32_t id = 0;
  uint16_t length = 0;
  uint8_t tag = 0;
  uint8_t unused = 0;
  bool operator==(const DatagramHeader&) const = default;
};

void WriteDatagramHeader(const DatagramHeader& header, uint8_t out[kDatagramHeaderSize]);
DatagramHeader ReadDatagramHeader(const uint8_t in[kDatagramHeaderSize]);
// Header and payload in one buffer (the header's length is the payload's).
std::vector<uint8_t> BuildDatagram(DatagramHeader header, const uint8_t* payload, size_t size);

// ---------------------------------------------------------------- payloads

// NETMSG_CONNECT: u16 name length, the name, the rest of the 650 bytes 0.
std::vector<uint8_t> EncodeConnect(std::string_view name);
bool DecodeConnect(const uint8_t* payload, size_t size, std::string& name, std::string& reason);

// NETMSG_CONNACK: the player count as decimal text with its terminator in bytes 0-3, the server's
// tick count at 4, bytes 8-19 0.
struct ConnAck {
  int32_t playerCount = 0;
  uint32_t serverTick = 0;
};
std::vector<uint8_t> EncodeConnAck(const ConnAck& ack);
bool DecodeConnAck(const uint8_t* payload, size_t size, ConnAck& ack, std::string& reason);

// NETMSG_SESSIONINFO: the 20-byte player record, then the player's name.
struct SessionInfo {
  uint8_t previousId = 0xFF;  // the net id before a host change, 0xFF none
  uint8_t netId = 0;
  uint32_t address = 0;       // a.b.c.d as (a << 24) | ...
  uint8_t playerCount = 0;
  int32_t order = -1;         // the player's server-creation order
  int32_t ownOrder = -1;      // the receiver's
  std::string name;
};
std::vector<uint8_t> EncodeSessionInfo(const SessionInfo& info);
bool DecodeSessionInfo(const uint8_t* payload, size_t size, SessionInfo& info, std::string& reason);

// NETMSG_FORCECON: the new server's address.
std::vector<uint8_t> EncodeForceConnect(uint32_t address);
bool DecodeForceConnect(const uint8_t* payload, size_t size, uint32_t& address, std::string& reason);

// NETMSG_DISCONNECT from the server: the net id of the player who left and whether he said so
// (1) or was lost (0). From a client it has no payload.
struct DisconnectNotice {
  uint8_t netId = 0;
  uint8_t announced = 0;
};
std::vector<uint8_t> EncodeDisconnectNotice(const DisconnectNotice& notice);
bool DecodeDisconnectNotice(const uint8_t* payload, size_t size, DisconnectNotice& notice, std::string& reason);

// NETMSG_SERVERINFO: "%d%s", the client count and the server's name, in 650 bytes. The count is
// one digit; a longer name is cut to 31 characters.
struct ServerInfo {
  int32_t clients = 0;
  std::string name;
};
std::vector<uint8_t> EncodeServerInfo(const ServerInfo& info);
bool DecodeServerInfo(const uint8_t* payload, size_t size, ServerInfo& info, std::string& reason);

// The game message a data datagram carries ends in the 4-byte SafeID the network driver appends;
// with its type and resent bytes in front it is at least 6 bytes.
constexpr size_t kSafeIdSize = 4;
constexpr size_t kMinFramedMessage = 2 + kSafeIdSize;

// ---------------------------------------------------------------- received datagrams

// Checks a received datagram against its type's rule: the size is the header's 20 bytes plus
// its length, at most 1300 bytes of payload, source and destination in range for the type, and
// the payload of the size (and content) its type has. `size` is the datagram's full size as
// received. False with the reason for anything else.
bool CheckDatagram(const uint8_t* data, size_t size, DatagramHeader& header, std::string& reason);

// Little-endian fields written by the codecs (ByteFields reads them).
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace kvz
