// The network layer's configuration, read in one place: the address every socket of the process
// binds to, the unicast addresses that take the place of the broadcast discovery, an override of
// the own address, and the faults injected into what this process sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/address.h"

namespace kvz::platform::net {

// Faults applied to each datagram this process sends: it is lost, sent twice, held back past
// the datagrams after it, and delayed by a time drawn from [delayMin, delayMax] ms. With a loss
// limit, the same datagram (byte for byte, to the same address: a resend, or the acknowledgement
// of a resend) is lost at most that many times, and gets through after that (0: no limit).
struct FaultSpec {
  uint32_t seed = 1;
  double loss = 0.0;
  double duplicate = 0.0;
  double reorder = 0.0;
  uint32_t delayMin = 0;
  uint32_t delayMax = 0;
  uint32_t lossLimit = 0;
  bool Active() const { return loss > 0.0 || duplicate > 0.0 || reorder > 0.0 || delayMax > 0; }
  bool operator==(const FaultSpec&) const = default;
};

// "seed=7,loss=0.1,dup=0.05,reorder=0.1,delay=0-150,losslimit=3": any of the keys in any order;
// the probabilities 0..1, the delays in milliseconds (a single number is a fixed delay), the loss
// limit 0..255. False with a reason for anything else.
bool ParseFaultSpec(std::string_view text, FaultSpec& out, std::string& error);

struct NetConfig {
  // Every socket binds to this address (0: any); an unbound socket takes port 0 on it.
  uint32_t bindAddress = kAnyAddress;
  // Discovery goes to these addresses instead of the broadcast address (port 6002 unless one
  // is given).
  std::vector<SocketAddress> discovery;
  // The own address others reach this computer at (0: found from the bind address or the
  // interfaces).
  uint32_t ownAddress = 0;
  FaultSpec faults;
  bool operator==(const NetConfig&) const = default;
};

// Reads KVZ_NET_BIND (a dotted quad), KVZ_NET_DISCOVERY (comma-separated addresses, each with
// an optional ":port"), KVZ_NET_ADDRESS (the own address) and KVZ_NET_FAULTS (a fault spec) from
// the environment. A value that does not parse is left out with its reason in `errors`.
NetConfig ConfigFromEnvironment(std::vector<std::string>& errors);
// The comma-separated discovery list; false when an entry is not an address.
bool ParseDiscoveryList(std::string_view text, std::vector<SocketAddress>& out);

// The process's configuration: taken from the environment on first use, replaced by tools that
// take it from their options.
const NetConfig& ProcessNetConfig();
void SetProcessNetConfig(const NetConfig& config);

}  // namespace kvz::platform::net
