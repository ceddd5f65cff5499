// Addresses on the loopback for tests that use the real sockets: each test process takes a /24
// of 127.0.0.0/8 of its own (from its process id), so that tests running side by side can bind
// the game's fixed ports without meeting.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "platform/net/address.h"

namespace kvz::test {

// 127.a.b.host, with a.b chosen by the process.
inline uint32_t LoopbackAddress(uint32_t host) {
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  return platform::net::MakeAddress(127, 20 + pid % 200, (pid / 200) % 250, host);
}

}  // namespace kvz::test
