// The UDP layer the transport runs on, in place of Winsock: non-blocking datagram sockets owned
// by small objects, and the factory of one computer that makes them. The real factory uses the
// operating system's sockets; tests give the transport a simulated network through the same
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/address.h"

namespace kvz::platform::net {

// What ReceiveFrom reports besides a datagram.
constexpr int kWouldBlock = -1;   // nothing is waiting
constexpr int kReceiveError = -2; // a datagram could not be read (skipped; more may wait)

// A non-blocking UDP socket; closed when the object goes.
class UdpSocket {
 public:
  virtual ~UdpSocket() = default;
  // Binds the socket to `port` at the computer's bind address (any address unless configured).
  // A socket never bound takes port 0 at that address with its first send.
  virtual bool Bind(uint16_t port) = 0;
  virtual bool SetBroadcast(bool on) = 0;
  // The bytes sent, or -1.
  virtual int SendTo(const SocketAddress& to, const uint8_t* data, size_t size) = 0;
  // The full size of the next datagram (of which at most `capacity` bytes are copied, so a
  // result above `capacity` means a datagram too long for the buffer), kWouldBlock, or
  // kReceiveError.
  virtual int ReceiveFrom(uint8_t* buffer, size_t capacity, SocketAddress& from) = 0;
  // The port the socket is bound to, 0 while it is not.
  virtual uint16_t LocalPort() const = 0;
};

// The sockets of one computer.
class SocketFactory {
 public:
  virtual ~SocketFactory() = default;
  // A new non-blocking UDP socket, or null.
  virtual std::unique_ptr<UdpSocket> Open() = 0;
  // The socket layer's start and stop, which the endpoints call as they are made and shut down.
  // Nothing needs starting on this platform: they are counted, and Startup fails only when the
  // computer has no address at all.
  bool Startup();
  void Cleanup();
  int StartupCount() const { return startups_; }
  // The computer's host name, at most 255 characters (empty when it cannot be had).
  virtual std::string HostName() = 0;
  // The computer's own address as others reach it: towards `peer` when one is given (0 none).
  // 0 when the computer has none.
  virtual uint32_t OwnAddress(uint32_t peer) = 0;
  // Sends what a delayed sender holds back once it is due; run once per frame.
  virtual void Pump() = 0;

 private:
  int startups_ = 0;
};

// Where the layer reports what it refuses (the network log once the network code is running).
void SetLogSink(std::function<void(const char*)> sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvz::platform::net
