// Faults on what this process sends, for tests of several processes: datagrams are dropped,
// doubled, held back and delayed by a seeded generator, and the held-back ones are sent from the
// frame (no thread) once they are due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/net/address.h"
#include "platform/net/config.h"

namespace kvz::platform::net {

// The copies of one datagram the faults let through (none when it is lost, two when it is
// doubled), each with its delay in milliseconds. A copy held back past the ones after it waits
// longer than the longest delay.
struct FaultCopies {
  int count = 0;
  uint32_t delay[2] = {};
};
FaultCopies DrawFaults(const FaultSpec& spec, std::mt19937& random);

class FaultInjector {
 public:
  // `send` puts one datagram on the wire through the socket that held it.
  using SendFunction = std::function<void(const SocketAddress& to, const std::vector<uint8_t>& bytes)>;

  FaultInjector(const FaultSpec& spec, std::function<uint32_t()> clock);

  // Sends the datagram now, later, twice or not at all. The size of the datagram (as a send
  // that succeeded) is what the caller reports.
  void Send(std::shared_ptr<SendFunction> through, const SocketAddress& to, const uint8_t* data, size_t size);
  // Sends every held datagram that is due, in the order they fall due.
  void Pump();
  size_t Held() const { return held_.size(); }

 private:
  struct HeldDatagram {
    uint32_t due;
    uint64_t order;
    std::shared_ptr<SendFunction> through;
    SocketAddress to;
    std::vector<uint8_t> bytes;
  };
  FaultSpec spec_;
  std::function<uint32_t()> clock_;
  std::mt19937 random_;
  std::vector<HeldDatagram> held_;
  uint64_t order_ = 0;
  // How often each datagram (a hash of its address and bytes) was lost, under a loss limit.
  std::unordered_map<uint64_t, uint32_t> losses_;
};

}  // namespace kvz::platform::net
