// Address text and bytes: see address.h.
#include "platform/net/address.h"

#include <cstdio>

namespace kvz::platform::net {
namespace {

// A decimal number of 1..`digits` digits no greater than `maximum`.
bool ParseNumber(std::string_view text, size_t digits, uint32_t maximum, uint32_t& value) {
  // The length check keeps the sum below from overflowing: the longest limit passed is five
  // digits, so at most 99999. Leading zeros count as digits, so with three allowed "007" gives 7
  // and "0007" is refused.
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= maximum;
}

}  // namespace

bool ParseDottedQuad(std::string_view text, uint32_t& out) {
  uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes all the remaining text, so in "1.2.3.4.5" it is "4.5", which ParseNumber
    // refuses because of the dot.
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    uint32_t value = 0;
    if (!ParseNumber(text.substr(0, dot), 3, 255, value)) return false;
    address = (address << 8) | value;
    text = part < 3 ? text.substr(dot + 1) : std::string_view();
  }
  out = address;
  return true;
}

std::string FormatDottedQuad(uint32_t ip) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu, ip & 0xFFu);
  return text;
}

bool ParseSocketAddress(std::string_view text, uint16_t defaultPort, SocketAddress& out) {
  const size_t colon = text.find(':');
  uint32_t ip = 0;
  if (!ParseDottedQuad(text.substr(0, colon), ip)) return false;
  uint32_t port = defaultPort;
  // A colon must be followed by a port, since ParseNumber refuses empty text. Only a written port
  // is checked against 0; `defaultPort` is taken as it comes.
  if (colon != std::string_view::npos && (!ParseNumber(text.substr(colon + 1), 5, 65535, port) || port == 0)) {
    return false;
  }
  out = {ip, static_cast<uint16_t>(port)};
  return true;
}

void WriteAddressBytes(uint32_t ip, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(ip >> 24);
  out[1] = static_cast<uint8_t>(ip >> 16);
  out[2] = static_cast<uint8_t>(ip >> 8);
  out[3] = static_cast<uint8_t>(ip);
}

uint32_t ReadAddressBytes(const uint8_t in[4]) {
  // Widened before the shift, because a byte promoted to a signed int could run into the sign bit
  // at 24.
  return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

}  // namespace kvz::platform::net
