// The real sockets of the network layer: BSD UDP sockets, bound to the configured address,
// with discovery sent to the configured list, and the configured faults applied to what goes
// out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/config.h"
#include "platform/net/socket.h"

namespace kvz::platform::net {

class FaultInjector;

class PosixSocketFactory : public SocketFactory {
 public:
  explicit PosixSocketFactory(const NetConfig& config);
  ~PosixSocketFactory() override;

  std::unique_ptr<UdpSocket> Open() override;
  std::string HostName() override;
  // The override; else the bind address when one is set; else the address of the interface
  // that routes to the peer; else the first IPv4 address of an interface that is not the
  // loopback; else the first address of the host name.
  uint32_t OwnAddress(uint32_t peer) override;
  void Pump() override;

  const NetConfig& Config() const { return config_; }
  // Takes another configuration for the sockets opened from now on.
  void Reconfigure(const NetConfig& config);

 private:
  NetConfig config_;
  std::shared_ptr<FaultInjector> faults_;
};

// The factory of the game, on the process's configuration as it stands.
PosixSocketFactory& ProcessSockets();

// Whether a broadcast to 255.255.255.255 may leave a socket bound to `bindAddress`: never from
// the loopback, so that no test run outside a network namespace of its own can send one.
bool BroadcastAllowed(uint32_t bindAddress);

}  // namespace kvz::platform::net
