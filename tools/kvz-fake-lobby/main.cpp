// kvz-fake-lobby ADDRESS PORT COUNT SECONDS: a lobby server for the tests of the lobby start. It
// listens on ADDRESS:PORT, prints every lobby datagram it receives as
// `from A.B.C.D type T ack K address A.B.C.D data D`, acknowledges those that ask for it, and
// ends with status 0 once COUNT game-ended messages (2001) came, or 1 after SECONDS.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/lobby_link.h"
#include "platform/net/address.h"
#include "platform/net/config.h"
#include "platform/net/posix_sockets.h"
#include "platform/net/socket.h"
#include "platform/sys.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kvz-fake-lobby ADDRESS PORT COUNT SECONDS\n");
  return 2;
}

bool Number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  namespace net = kvz::platform::net;
  if (argc != 5) return Usage();
  uint32_t address = 0;
  long port = 0, count = 0, seconds = 0;
  if (!net::ParseDottedQuad(argv[1], address) || !Number(argv[2], 1, 65535, port) || !Number(argv[3], 1, 100, count) ||
      !Number(argv[4], 1, 3600, seconds)) {
    return Usage();
  }
  net::NetConfig config;
  config.bindAddress = address;
  net::SetProcessNetConfig(config);
  auto socket = net::ProcessSockets().Open();
  if (!socket || !socket->Bind(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "kvz-fake-lobby: cannot listen on %s:%ld\n", argv[1], port);
    return 1;
  }
  const uint32_t start = kvz::platform::GetTickCount();
  long ended = 0;
  while (kvz::platform::GetTickCount() - start < static_cast<uint32_t>(seconds) * 1000u) {
    uint8_t buffer[200];
    net::SocketAddress from;
    const int n = socket->ReceiveFrom(buffer, sizeof buffer, from);
    if (n <= 0) {
      kvz::platform::SleepMs(5);
      continue;
    }
    kvz::LobbyMessage m;
    if (!kvz::DecodeLobbyMessage(buffer, static_cast<size_t>(n), m)) {
      std::printf("from %s refused %d bytes\n", net::FormatDottedQuad(from.ip).c_str(), n);
      continue;
    }
    std::printf("from %s type %u ack %d address %s data %u\n", net::FormatDottedQuad(from.ip).c_str(), m.type,
                m.ackWanted ? 1 : 0, net::FormatDottedQuad(m.address).c_str(), m.data);
    std::fflush(stdout);
    if (m.ackWanted) {
      kvz::LobbyMessage ack;
      ack.type = kvz::kLobbyAck;
      ack.address = address;
      ack.tick = kvz::platform::GetTickCount();
      ack.data = m.type;
      const auto bytes = kvz::EncodeLobbyMessage(ack);
      socket->SendTo(from, bytes.data(), bytes.size());
    }
    if (m.type == kvz::kLobbyGameEnded && ++ended >= count) return 0;
  }
  std::printf("timeout\n");
  return 1;
}
