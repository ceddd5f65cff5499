// The real sockets of the network layer: see posix_sockets.h.
#include "platform/net/posix_sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/net/fault_injector.h"
#include "platform/net/handles.h"
#include "platform/sys.h"

namespace kvz::platform::net {

// Moves IPv4 datagrams through non-blocking sockets and works out which address this computer
// gives to others. Addresses and ports stay in host byte order and are converted only where they
// enter or leave a sockaddr_in. An outgoing datagram passes through SendTo, which may bind first
// or fan a broadcast out, then Transmit, which gives it to the fault injector or directly to
// RawSend. Sockets opened under one configuration share one injector, which the factory's Pump
// drives.
SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far must be closed before it is overwritten, or it would leak.
    // Without the self-check above, moving a handle onto itself would close its own socket.
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void SocketHandle::Reset() {
  // Descriptor 0 is valid, so only negative values count as empty. Setting -1 afterwards makes a
  // second Reset, or the destructor of a moved-from handle, close nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

sockaddr_in ToSockaddr(const SocketAddress& address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address.ip);
  sa.sin_port = htons(address.port);
  return sa;
}

int RawSend(int fd, const SocketAddress& to, const uint8_t* data, size_t size) {
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t sent = ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

class PosixUdpSocket : public UdpSocket {
 public:
  PosixUdpSocket(SocketHandle fd, const NetConfig& config, std::shared_ptr<FaultInjector> faults)
      : fd_(std::make_shared<SocketHandle>(std::move(fd))),
        bindAddress_(config.bindAddress),
        discovery_(config.discovery),
        faults_(std::move(faults)) {
    if (faults_) {
      // Held datagrams keep the descriptor open until they are sent.
      std::shared_ptr<SocketHandle> fd = fd_;
      // The function captures the shared handle and not `this`, so a held datagram can still be
      // sent after the socket object is gone.
      send_ = std::make_shared<FaultInjector::SendFunction>(
          [fd](const SocketAddress& to, const std::vector<uint8_t>& bytes) {
            RawSend(fd->get(), to, bytes.data(), bytes.size());
          });
    }
  }

  bool Bind(uint16_t port) override {
    const sockaddr_in sa = ToSockaddr({bindAddress_, port});
    if (::bind(fd_->get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return false;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Port 0 lets the system choose, so the real port is read back. If that fails, port_ stays 0
    // and LocalPort asks again.
    if (::getsockname(fd_->get(), reinterpret_cast<sockaddr*>(&bound), &length) == 0) port_ = ntohs(bound.sin_port);
    bound_ = true;
    return true;
  }

  bool SetBroadcast(bool on) override {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd_->get(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
  }

  int SendTo(const SocketAddress& to, const uint8_t* data, size_t size) override {
    // A socket the caller leaves unbound still sends from the configured address.
    if (!bound_ && bindAddress_ != kAnyAddress && !Bind(0)) return -1;
    if (to.ip == kBroadcastAddress) {
      if (!discovery_.empty()) {
        // The discovery list replaces the broadcast, and one success is enough: with 100 bytes and
        // three targets of which two fail, the result is 100. It is -1 only when no target took
        // the datagram.
        int result = -1;
        for (const SocketAddress& target : discovery_) {
          if (Transmit(target, data, size) >= 0) result = static_cast<int>(size);
        }
        return result;
      }
      if (!BroadcastAllowed(bindAddress_)) {
        Log("\nNet: broadcast to 255.255.255.255 refused: bound to the loopback address %s",
            FormatDottedQuad(bindAddress_).c_str());
        return -1;
      }
    }
    return Transmit(to, data, size);
  }

  int ReceiveFrom(uint8_t* buffer, size_t capacity, SocketAddress& from) override {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // MSG_TRUNC gives the datagram's full size, so the caller sees one that did not fit.
    const ssize_t n = ::recvfrom(fd_->get(), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
    // An empty datagram gives 0, which is a real result and differs from both error codes. On an
    // error `from` is left untouched.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : kReceiveError;
    from = {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
    return static_cast<int>(n);
  }

  uint16_t LocalPort() const override {
    if (port_ != 0) return port_;
    // The system gave the socket its port with its first send.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Before any bind or send this succeeds with port 0, which is how an unbound socket reports
    // itself.
    if (::getsockname(fd_->get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(bound.sin_port);
  }

 private:
  int Transmit(const SocketAddress& to, const uint8_t* data, size_t size) {
    if (faults_) {
      faults_->Send(send_, to, data, size);
      // The full size is reported even for a datagram the injector drops or holds, so the caller
      // sees no difference from a real send.
      return static_cast<int>(size);
    }
    return RawSend(fd_->get(), to, data, size);
  }

  std::shared_ptr<SocketHandle> fd_;
  uint32_t bindAddress_;
  std::vector<SocketAddress> discovery_;
  std::shared_ptr<FaultInjector> faults_;
  std::shared_ptr<FaultInjector::SendFunction> send_;
  bool bound_ = false;
  uint16_t port_ = 0;
};

// The source address the kernel picks for datagrams to `peer`; 0 when there is no route.
uint32_t RouteAddress(uint32_t peer) {
  SocketHandle fd(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!fd) return 0;
  const sockaddr_in sa = ToSockaddr({peer, 9});
  // Connecting a UDP socket sends nothing; it only makes the kernel choose a route and with it the
  // local address read below.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohl(local.sin_addr.s_addr);
}

uint32_t FirstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs* i = list; i != nullptr && found == 0; i = i->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (!IsLoopback(ip) && ip != kAnyAddress) found = ip;
  }
  ::freeifaddrs(list);
  return found;
}

uint32_t HostNameAddress(const std::string& name) {
  if (name.empty()) return 0;
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return 0;
  const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(result);
  return ip;
}

}  // namespace

bool BroadcastAllowed(uint32_t bindAddress) { return !IsLoopback(bindAddress); }

PosixSocketFactory::PosixSocketFactory(const NetConfig& config) { Reconfigure(config); }

PosixSocketFactory::~PosixSocketFactory() = default;

void PosixSocketFactory::Reconfigure(const NetConfig& config) {
  config_ = config;
  // Sockets already open hold their own reference to the old injector, so they keep it. With no
  // active faults the pointer stays null and new sockets send directly.
  faults_.reset();
  if (config_.faults.Active()) faults_ = std::make_shared<FaultInjector>(config_.faults, [] { return GetTickCount(); });
}

std::unique_ptr<UdpSocket> PosixSocketFactory::Open() {
  SocketHandle fd(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!fd) return nullptr;
  const int flags = ::fcntl(fd.get(), F_GETFL, 0);
  // The existing flags are read first so that adding O_NONBLOCK keeps them. On failure the handle
  // closes the socket.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return nullptr;
  return std::make_unique<PosixUdpSocket>(std::move(fd), config_, faults_);
}

std::string PosixSocketFactory::HostName() { return platform::HostName(); }

uint32_t PosixSocketFactory::OwnAddress(uint32_t peer) {
  if (config_.ownAddress != 0) return config_.ownAddress;
  if (config_.bindAddress != kAnyAddress) return config_.bindAddress;
  if (peer != 0) {
    if (const uint32_t routed = RouteAddress(peer)) return routed;
  }
  if (const uint32_t first = FirstInterfaceAddress()) return first;
  if (const uint32_t named = HostNameAddress(HostName())) return named;
  // With nothing else found the loopback is returned, so a computer without a network can still
  // reach itself.
  return MakeAddress(127, 0, 0, 1);
}

void PosixSocketFactory::Pump() {
  if (faults_) faults_->Pump();
}

PosixSocketFactory& ProcessSockets() {
  static PosixSocketFactory factory(ProcessNetConfig());
  // Comparing first matters because Reconfigure replaces the injector each time, and this function
  // may be called often.
  if (!(factory.Config() == ProcessNetConfig())) factory.Reconfigure(ProcessNetConfig());
  return factory;
}

}  // namespace kvz::platform::net
