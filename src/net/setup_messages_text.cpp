// The setup screen's messages and the lobby's datagrams as text: see setup_messages_text.h.
#include "net/setup_messages_text.h"

#include "net/lobby_link.h"
#include "net/logo_cache.h"
#include "net/setup_messages.h"

namespace kvz {
namespace {

// The fields after the type and resent bytes.
bool DescribeSetupFields(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason) {
  const int length = static_cast<int>(size);
  // The caller must have made sure of at least one byte. The three logo types go to the logo
  // cache's decoders, which give only true or false, so the reason is written here; everything
  // else is left to DecodeSetupMessage below, which fills in its own reason.
  switch (data[0]) {
    case kLogoAnnounceType: {
      LogoAnnounce a;
      if (!DecodeLogoAnnounce(data, length, a)) return (reason = "bad logo announcement", false);
      out.Int("owner", a.owner);
      out.Int("size", a.size);
      out.Int("checksum", a.checksum);
      return true;
    }
    case kLogoRequestType: {
      int wanted = 0;
      if (!DecodeLogoRequest(data, length, wanted)) return (reason = "bad logo request", false);
      out.Int("wanted", wanted);
      return true;
    }
    case kLogoDataType: {
      LogoChunk chunk;
      if (!DecodeLogoData(data, length, chunk)) return (reason = "bad logo chunk", false);
      out.Int("length", chunk.length);
      out.Int("owner", chunk.owner);
      // The chunk's own length bounds the dump, so bytes of the buffer beyond it are not printed.
      out.Hex("chunk", chunk.data, static_cast<size_t>(chunk.length));
      return true;
    }
    default:
      break;
  }
  SetupMessage m;
  if (!DecodeSetupMessage(data, length, m, &reason)) return false;
  switch (m.type) {
    case kSetupKick:
    case kSetupLeave:
      out.Int("player", m.player);
      break;
    case kSetupAlliance:
      out.Int("alliance", m.alliance);
      break;
    case kSetupIsland:
      out.Int("island", m.island);
      break;
    case kSetupChat:
      out.Text("text", m.text);
      break;
    case kSetupSettings:
      out.Text("map", m.text);
      out.Int("combat", m.combatMode);
      out.Int("turnlimit", m.turnTimeLimit);
      out.Int("tech", m.techLevel);
      break;
    case kSetupStart:
      // After the type and resent bytes the table is three runs of eight bytes: players from 2,
      // alliances from 10, islands from 18. Place 3 is thus read from bytes 5, 13 and 21. All
      // eight places are printed, used or not.
      for (int k = 0; k < 8; ++k) {
        const std::string n = std::to_string(k);
        out.Int("player" + n, m.table[2 + k]);
        out.Int("alliance" + n, m.table[10 + k]);
        out.Int("island" + n, m.table[18 + k]);
      }
      break;
    case kSetupSlotState:
      out.Int("player", m.player);
      out.Int("added", m.added ? 1 : 0);
      break;
    case kSetupLogo:
      out.Int("alliance", m.alliance);
      out.Int("island", m.island);
      out.Int("player", m.player);
      break;
    case kSetupPlayerInfo:
      out.Int("player", m.player);
      out.Text("name", m.text);
      out.Int("alliance", m.alliance);
      out.Int("island", m.island);
      break;
    // A start acknowledgement has no fields of its own, so it prints nothing here and still counts
    // as described.
    default:
      break;
  }
  return true;
}

}  // namespace

bool DescribeSetupMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason) {
  // Bytes 0 and 1 are read before a decoder has checked the length, so both must exist.
  if (data == nullptr || size < 2) return (reason = "too short", false);
  if (data[0] < kSetupKick || data[0] > kLogoDataType) return (reason = "not a setup message", false);
  // These two lines are out before the decoder runs, so a message it refuses has still printed its
  // type and flag.
  out.Int("type", data[0]);
  out.Int("resent", data[1]);
  return DescribeSetupFields(data, size, out, reason);
}

bool DescribeLobbyMessage(const uint8_t* data, size_t size, FieldPrinter& out, std::string& reason) {
  LobbyMessage m;
  if (!DecodeLobbyMessage(data, size, m)) return (reason = "not a lobby datagram of 24 bytes and version 2", false);
  out.Int("version", m.version);
  out.Int("type", m.type);
  out.Int("length", m.length);
  out.Address("address", m.address);
  out.Int("ack", m.ackWanted ? 1 : 0);
  out.Int("tick", m.tick);
  out.Int("data", m.data);
  return true;
}

void RegisterSetupMessageDescribers() {
  // The fields-only describer is registered, so it does not print the type and the resent flag
  // itself.
  for (int type = kSetupKick; type <= kLogoDataType; ++type) RegisterGameMessageDescriber(type, DescribeSetupFields);
}

}  // namespace kvz
