// IPv4 addresses as the network code handles them: a.b.c.d held as (a << 24) | (b << 16) |
// (c << 8) | d, with the strict dotted-quad text form the menus and the configuration use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvz::platform::net {

constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

// An address and a UDP port.
struct SocketAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

constexpr uint32_t MakeAddress(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}
constexpr bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

// Exactly four decimal parts 0..255 of at most three digits each, separated by single dots and
// nothing else. False (and `out` untouched) for anything else.
bool ParseDottedQuad(std::string_view text, uint32_t& out);
// "a.b.c.d".
std::string FormatDottedQuad(uint32_t ip);
// "a.b.c.d" or "a.b.c.d:port" with the port 1..65535; without a port `defaultPort` is taken.
bool ParseSocketAddress(std::string_view text, uint16_t defaultPort, SocketAddress& out);

// The four bytes of an address in network order (a first), as the wire carries it.
void WriteAddressBytes(uint32_t ip, uint8_t out[4]);
uint32_t ReadAddressBytes(const uint8_t in[4]);

}  // namespace kvz::platform::net
