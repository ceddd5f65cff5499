// The simulated network: see sim_network.h.
#include "support/sim_network.h"

#include <algorithm>
#include <cstring>

#include "platform/net/fault_injector.h"

namespace kvz::test {

using platform::net::SocketAddress;

// ---------------------------------------------------------------- hosts

SimNetwork::Host::Host(SimNetwork& network, uint32_t ip, int32_t skew, std::string name)
    : network_(network), ip_(ip), skew_(skew), name_(std::move(name)) {}

// Sockets are owned by whoever opened them and may outlive the host. Setting their port to 0 keeps
// ~SimSocket from reaching into the port table that is going away. After this a socket may only be
// destroyed, since its other work goes through the host.
SimNetwork::Host::~Host() {
  for (auto& [port, socket] : ports_) socket->port_ = 0;
}

// Unsigned addition wraps, so a negative skew works: time 100000 with skew -500 gives 99500.
uint32_t SimNetwork::Host::Now() const { return network_.Now() + static_cast<uint32_t>(skew_); }

// The new socket has no port yet; it enters the port table when it is bound, or at its first send.
std::unique_ptr<platform::net::UdpSocket> SimNetwork::Host::Open() {
  if (!alive) return nullptr;
  return std::make_unique<SimSocket>(*this);
}

// ---------------------------------------------------------------- sockets

SimSocket::~SimSocket() {
  // An unbound socket was never entered in the table, or its host has already gone.
  if (port_ != 0) host_->ports_.erase(port_);
}

// Returns false when the socket already has a port or the wanted one is taken on this host. Port 0
// asks for the next free ephemeral port.
bool SimSocket::Bind(uint16_t port) {
  if (port_ != 0) return false;
  if (port == 0) {
    do {
      port = host_->nextEphemeral_++;
      // The counter is 16 bits wide: after 65535 it wraps to 0 and goes back to 49152, so port 0,
      // which means unbound, is not handed out.
      if (host_->nextEphemeral_ == 0) host_->nextEphemeral_ = 49152;
    } while (host_->ports_.count(port) != 0);
  } else if (host_->ports_.count(port) != 0) {
    return false;
  }
  port_ = port;
  // The table holds a plain pointer without owning it; ~SimSocket takes the entry out.
  host_->ports_[port] = this;
  return true;
}

int SimSocket::SendTo(const SocketAddress& to, const uint8_t* data, size_t size) {
  // An unbound sender gets an ephemeral port first, so the receiver has an address to answer.
  if (port_ == 0 && !Bind(0)) return -1;
  const bool broadcast = to.ip == platform::net::kBroadcastAddress;
  if (broadcast && !broadcast_) return -1;
  // A crashed host's datagram vanishes, yet the full size is returned, as a UDP sender is not told
  // of a loss.
  if (host_->alive) host_->network_.Deliver({host_->ip_, port_}, to, data, size, broadcast);
  return static_cast<int>(size);
}

int SimSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, SocketAddress& from) {
  if (!host_->alive || inbox_.empty()) return platform::net::kWouldBlock;
  // Due times are in network time, so the host's skew must not enter here.
  const uint32_t now = host_->network_.Now();
  // The inbox is kept in the order datagrams fall due.
  Pending& first = inbox_.front();
  // The signed difference survives the wrap of the tick count: now 5 and due 0xFFFFFFF0 give 21,
  // so the datagram is due.
  if (static_cast<int32_t>(now - first.due) < 0) return platform::net::kWouldBlock;
  from = first.from;
  const size_t size = first.bytes.size();
  // A zero-length datagram is delivered empty (an empty vector has no storage to copy from).
  if (size > 0) std::memcpy(buffer, first.bytes.data(), std::min(size, capacity));
  inbox_.erase(inbox_.begin());
  // This is the datagram's full size even if the buffer was smaller; the bytes beyond `capacity`
  // are lost.
  return static_cast<int>(size);
}

// ---------------------------------------------------------------- the network

SimNetwork::SimNetwork(uint32_t seed, uint32_t start) : now_(start), random_(seed) {}

SimNetwork::~SimNetwork() = default;

SimNetwork::Host& SimNetwork::AddHost(uint32_t ip, int32_t skew, std::string name) {
  // The default name uses the lowest address byte: an ip ending in 0x05 becomes "host5".
  if (name.empty()) name = "host" + std::to_string(ip & 0xFF);
  hosts_.push_back(std::make_unique<Host>(*this, ip, skew, std::move(name)));
  return *hosts_.back();
}

// The skew counts only when the host is made here; an existing host keeps its own.
SimNetwork::Host& SimNetwork::HostAt(uint32_t ip, int32_t skew) {
  Host* host = FindHost(ip);
  return host ? *host : AddHost(ip, skew);
}

SimNetwork::Host* SimNetwork::FindHost(uint32_t ip) {
  for (auto& h : hosts_) {
    if (h->ip_ == ip) return h.get();
  }
  return nullptr;
}

void SimNetwork::Block(uint32_t from, uint32_t to, bool blocked) {
  // Removing the pair first keeps it in the list at most once, so one unblock undoes repeated
  // blocks.
  cuts_.erase(std::remove(cuts_.begin(), cuts_.end(), std::make_pair(from, to)), cuts_.end());
  if (blocked) cuts_.emplace_back(from, to);
}

void SimNetwork::Partition(uint32_t a, uint32_t b, bool cut) {
  Block(a, b, cut);
  Block(b, a, cut);
}

bool SimNetwork::Cut(uint32_t from, uint32_t to) const {
  return std::find(cuts_.begin(), cuts_.end(), std::make_pair(from, to)) != cuts_.end();
}

// Ports stay bound, but waiting datagrams are dropped. What the host sent earlier still arrives
// from other inboxes.
void SimNetwork::Crash(uint32_t ip) {
  if (Host* h = FindHost(ip)) {
    h->alive = false;
    for (auto& [port, socket] : h->ports_) socket->inbox_.clear();
  }
}

// The sender need not be a host here, but cuts on its ip and the faults still apply.
void SimNetwork::Inject(const SocketAddress& from, const SocketAddress& to, const std::vector<uint8_t>& bytes) {
  Deliver(from, to, bytes.data(), bytes.size(), to.ip == platform::net::kBroadcastAddress);
}

void SimNetwork::Deliver(const SocketAddress& from, const SocketAddress& to, const uint8_t* data, size_t size,
                         bool broadcast) {
  // Recorded before the targets are known, so datagrams that are lost or cut appear too.
  if (record) sent.push_back({from, to, std::vector<uint8_t>(data, data + size)});
  std::vector<Host*> targets;
  for (auto& h : hosts_) {
    // A broadcast also reaches the sender's own host.
    if (broadcast || h->ip_ == to.ip) targets.push_back(h.get());
  }
  if (targets.empty()) ++undeliverable;
  for (Host* host : targets) {
    // Dead or cut-off hosts are passed over without counting as undeliverable and without a draw
    // from the random generator.
    if (!host->alive || Cut(from.ip, host->ip_)) continue;
    auto port = host->ports_.find(to.port);
    if (port == host->ports_.end()) {
      // Counted per host: a broadcast to three live hosts with one listener adds 2.
      ++undeliverable;
      continue;
    }
    SimSocket* socket = port->second;
    // Drawn separately for each target, so one host may lose a broadcast that another gets twice.
    // A count of 0 means the datagram is lost.
    const platform::net::FaultCopies copies = platform::net::DrawFaults(faults_, random_);
    for (int i = 0; i < copies.count; ++i) {
      SimSocket::Pending pending{now_ + copies.delay[i], order_++, from, std::vector<uint8_t>(data, data + size)};
      // Keeps the inbox sorted by due time, which ReceiveFrom relies on. At time 1000 a datagram
      // delayed by 50 is due at 1050; one sent next with delay 10 is due at 1010 and goes before
      // it.
      auto at = std::upper_bound(socket->inbox_.begin(), socket->inbox_.end(), pending,
                                 [](const SimSocket::Pending& a, const SimSocket::Pending& b) {
                                   const int32_t d = static_cast<int32_t>(a.due - b.due);
                                   // Equal due times keep the order of sending.
                                   return d != 0 ? d < 0 : a.order < b.order;
                                 });
      socket->inbox_.insert(at, std::move(pending));
    }
  }
}

}  // namespace kvz::test
