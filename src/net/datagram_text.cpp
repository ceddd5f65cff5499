// Datagrams and game messages as text: see datagram_text.h.
#include "net/datagram_text.h"

#include <cstdio>

#include "net/datagram.h"
#include "platform/net/address.h"
#include "render/byte_fields.h"

namespace kvz {

// Renders datagrams and game messages as lines of text, refusing what does not decode.
// DescribeDatagram checks the datagram, decodes the payload by type into a printer of its own, and
// adds those lines to the caller's after the header's. Data datagrams go on to
// DescribeGameMessage, which looks up a describer in a table shared by the whole process. Codecs
// must be registered in that table before the first message of their type is described, or its
// body is shown as hex.
void FieldPrinter::Line(std::string_view name, std::string_view value) {
  out_.append(name);
  out_.push_back(' ');
  out_.append(value);
  out_.push_back('\n');
}

void FieldPrinter::Append(const FieldPrinter& other) { out_ += other.out_; }

void FieldPrinter::Int(std::string_view name, int64_t value) { Line(name, std::to_string(value)); }

// The digits are padded to eight, so 0x1a prints as 0x0000001a, 10 characters and a terminator.
void FieldPrinter::Id(std::string_view name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  Line(name, text);
}

void FieldPrinter::Float(std::string_view name, float value) {
  // The largest float has 39 digits before the point; with a sign, the point and six decimals that
  // is 47 characters, so 64 are enough.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
  Line(name, text);
}

// The value is not escaped: a quote inside it is printed as it is. The quotes make an empty value
// visible as "".
void FieldPrinter::Text(std::string_view name, std::string_view value) {
  std::string quoted = "\"";
  quoted.append(value);
  quoted.push_back('"');
  Line(name, quoted);
}

void FieldPrinter::Address(std::string_view name, uint32_t ip) { Line(name, platform::net::FormatDottedQuad(ip)); }

void FieldPrinter::Hex(std::string_view name, const uint8_t* data, size_t size) {
  std::string text;
  // Two digits and the terminator that snprintf adds for each byte.
  char byte[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    text += byte;
  }
  Line(name, text);
}

namespace {

GameMessageDescriber& DescriberSlot(int type) {
  // The table is all null before any code runs, so a codec may register even from a static
  // initialiser, and a null entry means no describer.
  static GameMessageDescriber describers[256] = {};
  return describers[type & 0xFF];
}

// The game message types (0-35) and the setup-screen message types (100-113).
bool KnownMessageType(int type) { return (type >= 0 && type <= 35) || (type >= 100 && type <= 113); }

bool Refuse(std::string& reason, const std::string& text) {
  reason = text;
  return false;
}

}  // namespace

void RegisterGameMessageDescriber(int type, GameMessageDescriber describer) {
  // Without the range test the mask in DescriberSlot would fold type 256 onto slot 0. A second
  // registration for a type replaces the first.
  if (type >= 0 && type < 256) DescriberSlot(type) = describer;
}

// The type and resent lines are printed before the describer runs, so they remain in `out` when it
// refuses. A describer gets the whole message, with those two bytes still in front.
bool DescribeGameMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason) {
  if (size < 2) return Refuse(reason, "message shorter than its type and resent bytes");
  if (!KnownMessageType(data[0])) return Refuse(reason, "unknown message type " + std::to_string(data[0]));
  out.Int("type", data[0]);
  out.Int("resent", data[1]);
  if (GameMessageDescriber describer = DescriberSlot(data[0])) return describer(data, size, out, reason);
  // A message of just two bytes gets no body line.
  if (size > 2) out.Hex("body", data + 2, size - 2);
  return true;
}

bool DescribeDatagram(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason) {
  DatagramHeader h;
  // Has to come first: it proves that `length` bytes follow the header, which the reads below rely
  // on.
  if (!CheckDatagram(data, size, h, reason)) return false;
  const uint8_t* payload = data + kDatagramHeaderSize;
  const size_t length = h.length;
  // The payload is decoded before anything is printed, so a refusal prints nothing else.
  FieldPrinter fields;
  switch (h.type) {
    case NETMSG_CONNECT: {
      std::string name;
      if (!DecodeConnect(payload, length, name, reason)) return false;
      fields.Int("name_length", static_cast<int64_t>(name.size()));
      fields.Text("name", name);
      break;
    }
    case NETMSG_CONNACK: {
      ConnAck ack;
      if (!DecodeConnAck(payload, length, ack, reason)) return false;
      fields.Int("player_count", ack.playerCount);
      fields.Int("server_tick", ack.serverTick);
      break;
    }
    case NETMSG_DATA:
    case NETMSG_SETUPDATA: {
      // Keeps the subtraction below from wrapping and leaves at least the two bytes
      // DescribeGameMessage needs.
      if (length < kMinFramedMessage) return Refuse(reason, "game message shorter than 6 bytes");
      // The SafeID is the last four bytes but is printed ahead of the message. In a payload of 10
      // bytes the message is bytes 0-5 and the SafeID bytes 6-9.
      fields.Int("safe_id", ByteFields(payload + length - kSafeIdSize, kSafeIdSize).I32(0));
      if (!DescribeGameMessage(payload, length - kSafeIdSize, fields, reason)) return false;
      break;
    }
    case NETMSG_DISCONNECT:
      // A disconnect without a payload is valid and prints only its header lines.
      if (length > 0) {
        DisconnectNotice notice;
        if (!DecodeDisconnectNotice(payload, length, notice, reason)) return false;
        fields.Int("net_id", notice.netId);
        fields.Int("flag", notice.announced);
      }
      break;
    case NETMSG_SERVERINFO: {
      ServerInfo info;
      if (!DecodeServerInfo(payload, length, info, reason)) return false;
      fields.Int("clients", info.clients);
      fields.Text("name", info.name);
      break;
    }
    case NETMSG_SESSIONINFO: {
      SessionInfo info;
      if (!DecodeSessionInfo(payload, length, info, reason)) return false;
      fields.Int("name_length", static_cast<int64_t>(info.name.size()));
      fields.Int("previous_id", info.previousId);
      fields.Int("net_id", info.netId);
      fields.Address("address", info.address);
      fields.Int("player_count", info.playerCount);
      fields.Int("order", info.order);
      fields.Int("own_order", info.ownOrder);
      fields.Text("name", info.name);
      break;
    }
    case NETMSG_READY:
      // CheckDatagram has already made sure that this type has exactly one byte.
      fields.Int("unused", payload[0]);
      break;
    case NETMSG_FORCECON: {
      uint32_t address = 0;
      if (!DecodeForceConnect(payload, length, address, reason)) return false;
      fields.Address("address", address);
      break;
    }
    case NETMSG_VOICE:
      fields.Hex("data", payload, length);
      break;
    default:
      break;  // no payload
  }
  // Reached only when the payload was accepted, so a refused datagram adds no line to the caller's
  // printer.
  out.Int("type", h.type);
  out.Int("destination", h.destination);
  out.Int("source", h.source);
  out.Int("id", h.id);
  out.Int("length", h.length);
  out.Int("tag", h.tag);
  out.Int("unused", h.unused);
  out.Append(fields);
  return true;
}

}  // namespace kvz
