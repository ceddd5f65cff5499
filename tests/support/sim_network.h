// A simulated network in one process, behind the network layer's socket interface: virtual
// hosts with their own addresses, port tables and clocks (one fake tick count, each host with
// its own skew), a broadcast domain, and seeded loss, duplication, reordering and delay,
// partitions and host crashes. Nothing leaves the process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/net/config.h"
#include "platform/net/socket.h"

namespace kvz::test {

class SimSocket;

class SimNetwork {
 public:
  class Host : public platform::net::SocketFactory {
   public:
    Host(SimNetwork& network, uint32_t ip, int32_t skew, std::string name);
    ~Host() override;
    std::unique_ptr<platform::net::UdpSocket> Open() override;
    std::string HostName() override { return name_; }
    // The host's own address; 0 (no address: the socket layer cannot start) while `noAddress`.
    uint32_t OwnAddress(uint32_t) override { return noAddress ? 0 : ip_; }
    // The simulated network delivers when it steps, not when a host pumps.
    void Pump() override {}

    uint32_t ip() const { return ip_; }
    // The host's tick count: the network's time plus its skew.
    uint32_t Now() const;
    std::function<uint32_t()> Clock() const {
      return [this] { return Now(); };
    }
    bool alive = true;
    bool noAddress = false;

   private:
    friend class SimNetwork;
    friend class SimSocket;
    SimNetwork& network_;
    uint32_t ip_;
    int32_t skew_;
    std::string name_;
    std::map<uint16_t, SimSocket*> ports_;
    uint16_t nextEphemeral_ = 49152;
  };

  // One datagram put on the network (before faults).
  struct Sent {
    platform::net::SocketAddress from;
    platform::net::SocketAddress to;
    std::vector<uint8_t> bytes;
  };

  explicit SimNetwork(uint32_t seed = 1, uint32_t start = 100000);
  ~SimNetwork();
  SimNetwork(const SimNetwork&) = delete;
  SimNetwork& operator=(const SimNetwork&) = delete;

  Host& AddHost(uint32_t ip, int32_t skew = 0, std::string name = "");
  // The host of an address, added when there is none yet.
  Host& HostAt(uint32_t ip, int32_t skew = 0);
  Host* FindHost(uint32_t ip);

  uint32_t Now() const { return now_; }
  void Advance(uint32_t ms) { now_ += ms; }

  // Faults on every datagram from now on.
  void SetFaults(const platform::net::FaultSpec& faults) { faults_ = faults; }
  // Datagrams between the two hosts are lost (both ways) while cut.
  void Partition(uint32_t a, uint32_t b, bool cut = true);
  // Datagrams from one host to the other are lost while blocked (the other way is open).
  void Block(uint32_t from, uint32_t to, bool blocked = true);
  // The host stops for good: nothing it sends leaves, nothing reaches it.
  void Crash(uint32_t ip);
  // A datagram from anywhere, as a hostile sender would put it on the wire.
  void Inject(const platform::net::SocketAddress& from, const platform::net::SocketAddress& to,
              const std::vector<uint8_t>& bytes);

  // What is sent is recorded while `record` is set.
  bool record = false;
  std::vector<Sent> sent;
  // Datagrams to hosts or ports nobody has.
  size_t undeliverable = 0;

 private:
  friend class SimSocket;
  // Puts a datagram on the wire from `from` (a socket's address) to `to`.
  void Deliver(const platform::net::SocketAddress& from, const platform::net::SocketAddress& to,
               const uint8_t* data, size_t size, bool broadcast);
  bool Cut(uint32_t a, uint32_t b) const;

  uint32_t now_;
  std::mt19937 random_;
  platform::net::FaultSpec faults_;
  std::vector<std::unique_ptr<Host>> hosts_;
  std::vector<std::pair<uint32_t, uint32_t>> cuts_;
  uint64_t order_ = 0;
};

class SimSocket : public platform::net::UdpSocket {
 public:
  explicit SimSocket(SimNetwork::Host& host) : host_(&host) {}
  ~SimSocket() override;
  bool Bind(uint16_t port) override;
  bool SetBroadcast(bool on) override {
    broadcast_ = on;
    return true;
  }
  int SendTo(const platform::net::SocketAddress& to, const uint8_t* data, size_t size) override;
  int ReceiveFrom(uint8_t* buffer, size_t capacity, platform::net::SocketAddress& from) override;
  uint16_t LocalPort() const override { return port_; }
  size_t Waiting() const { return inbox_.size(); }

 private:
  friend class SimNetwork;
  struct Pending {
    uint32_t due;
    uint64_t order;
    platform::net::SocketAddress from;
    std::vector<uint8_t> bytes;
  };
  SimNetwork::Host* host_;
  uint16_t port_ = 0;
  bool broadcast_ = false;
  std::vector<Pending> inbox_;
};

}  // namespace kvz::test
