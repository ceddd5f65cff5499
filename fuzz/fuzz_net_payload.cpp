// Fuzz target of the transport's payload codecs and of the text kvz-net prints: the first byte
// picks a codec, the rest is its input. What a codec accepts keeps to its limits and reads back
// the same after being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/datagram_text.h"

// The codec is chosen by the first byte modulo 8, so a byte of 10 goes to the session info case. A
// refused payload simply ends its case; only an accepted one has promises to keep, and a broken
// promise calls abort, which the fuzzer reports as a crash. A one-byte input is allowed and hands
// the codec an empty payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  std::string reason;
  switch (data[0] % 8) {
    case 0: {
      std::string name, again;
      if (!kvz::DecodeConnect(p, n, name, reason)) break;
      if (name.size() > kvz::kMaxPlayerName) std::abort();
      const std::vector<uint8_t> encoded = kvz::EncodeConnect(name);
      // Only the name is compared, not the bytes: the second decode must accept what the encoder
      // wrote and give the same name.
      if (!kvz::DecodeConnect(encoded.data(), encoded.size(), again, reason) || again != name) std::abort();
      break;
    }
    case 1: {
      kvz::ConnAck ack, again;
      if (!kvz::DecodeConnAck(p, n, ack, reason)) break;
      if (ack.playerCount < 1 || ack.playerCount > 8) std::abort();
      const std::vector<uint8_t> encoded = kvz::EncodeConnAck(ack);
      if (!kvz::DecodeConnAck(encoded.data(), encoded.size(), again, reason)) std::abort();
      if (again.playerCount != ack.playerCount || again.serverTick != ack.serverTick) std::abort();
      break;
    }
    case 2: {
      kvz::SessionInfo info, again;
      if (!kvz::DecodeSessionInfo(p, n, info, reason)) break;
      if (info.netId > 7 || info.playerCount < 1 || info.playerCount > 8 || info.name.size() > kvz::kMaxPlayerName) {
        std::abort();
      }
      const std::vector<uint8_t> encoded = kvz::EncodeSessionInfo(info);
      // The rewritten payload must have the input's length, but its bytes are not compared; the
      // fields are checked one by one below.
      if (encoded.size() != n || !kvz::DecodeSessionInfo(encoded.data(), encoded.size(), again, reason)) std::abort();
      if (again.name != info.name || again.address != info.address || again.order != info.order ||
          again.ownOrder != info.ownOrder || again.previousId != info.previousId) {
        std::abort();
      }
      break;
    }
    case 3: {
      uint32_t address = 0;
      if (!kvz::DecodeForceConnect(p, n, address, reason)) break;
      // This comparison is of whole payloads, so every accepted byte must be reproduced by the
      // encoder.
      if (kvz::EncodeForceConnect(address) != std::vector<uint8_t>(p, p + n)) std::abort();
      break;
    }
    case 4: {
      kvz::DisconnectNotice notice;
      if (!kvz::DecodeDisconnectNotice(p, n, notice, reason)) break;
      if (kvz::EncodeDisconnectNotice(notice) != std::vector<uint8_t>(p, p + n)) std::abort();
      break;
    }
    case 5: {
      kvz::ServerInfo info;
      if (!kvz::DecodeServerInfo(p, n, info, reason)) break;
      // Nothing is written again here; only the ranges of the decoded values are checked.
      if (info.clients < 0 || info.clients > 9 || info.name.size() > kvz::kMaxServerName) std::abort();
      break;
    }
    case 6: {
      kvz::FieldPrinter out;
      kvz::DatagramHeader h;
      const bool described = kvz::DescribeDatagram(p, n, out, reason);
      // A description implies that the header check accepts the same bytes and that some text was
      // printed.
      if (described && (!kvz::CheckDatagram(p, n, h, reason) || out.Out().empty())) std::abort();
      // A refusal must leave the printer empty, with no half-printed datagram.
      if (!described && !out.Out().empty()) std::abort();
      break;
    }
    default: {
      kvz::FieldPrinter out;
      // Only remainder 7 arrives here. Unlike the case above, text left behind by a refusal is
      // tolerated.
      if (kvz::DescribeGameMessage(p, n, out, reason) && out.Out().empty()) std::abort();
      break;
    }
  }
  return 0;
}
