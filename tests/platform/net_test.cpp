// The network layer in place of Winsock: address text, the configuration, the faults it can
// inject, and the real sockets on addresses of the loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/address.h"
#include "platform/net/config.h"
#include "platform/net/fault_injector.h"
#include "platform/net/posix_sockets.h"
#include "platform/net/socket.h"
#include "platform/sys.h"
#include "support/loopback.h"

namespace kvz::platform::net {
namespace {

// Tests the UDP layer from the text of addresses up to real sockets. Parsed settings become a
// NetConfig, whose fault settings decide which datagrams are dropped, doubled or held; held ones
// go out from Pump once a clock that the test moves by hand reaches their time. The later tests
// open sockets through PosixSocketFactory on loopback addresses and send for real. Environment
// variables, the log sink and the tick source outlive a single test, so a test that sets one
// clears it again.
TEST(NetAddressTest, DottedQuadsAreReadStrictly) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      {"127.0.0.1", true, MakeAddress(127, 0, 0, 1)},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"10.020.3.4", true, MakeAddress(10, 20, 3, 4)},
      {"256.0.0.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.", false, 0},
      {"1..3.4", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"1.2.3.-4", false, 0},
      {"1.2.3.0004", false, 0},
      {"a.b.c.d", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // A refused text must leave the output as it was, which the 77 shows. The table also settles
    // how zeros are read: 020 is decimal 20 and not octal 16, and a part of four digits such as
    // 0004 is refused.
    uint32_t value = 77;
    EXPECT_EQ(ParseDottedQuad(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
  }
  EXPECT_EQ(FormatDottedQuad(MakeAddress(192, 0, 2, 255)), "192.0.2.255");
  uint8_t bytes[4];
  WriteAddressBytes(MakeAddress(1, 2, 3, 4), bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ReadAddressBytes(bytes), MakeAddress(1, 2, 3, 4));
}

TEST(NetAddressTest, AnAddressWithAnOptionalPort) {
  SocketAddress a;
  ASSERT_TRUE(ParseSocketAddress("127.0.0.2:4000", 6002, a));
  EXPECT_EQ(a, (SocketAddress{MakeAddress(127, 0, 0, 2), 4000}));
  ASSERT_TRUE(ParseSocketAddress("127.0.0.3", 6002, a));
  EXPECT_EQ(a, (SocketAddress{MakeAddress(127, 0, 0, 3), 6002}));
  // Port 0 is refused like one past 65535, and a colon needs a number after it and an address
  // before it.
  for (const char* bad : {"127.0.0.2:0", "127.0.0.2:65536", "127.0.0.2:", "127.0.0.2:x", ":4000"}) {
    EXPECT_FALSE(ParseSocketAddress(bad, 6002, a)) << bad;
  }
}

TEST(NetConfigTest, FaultSpecs) {
  FaultSpec spec;
  std::string error;
  ASSERT_TRUE(ParseFaultSpec("seed=7,loss=0.1,dup=0.05,reorder=0.1,delay=0-150", spec, error)) << error;
  EXPECT_EQ(spec.seed, 7u);
  EXPECT_DOUBLE_EQ(spec.loss, 0.1);
  EXPECT_DOUBLE_EQ(spec.duplicate, 0.05);
  EXPECT_DOUBLE_EQ(spec.reorder, 0.1);
  EXPECT_EQ(spec.delayMin, 0u);
  EXPECT_EQ(spec.delayMax, 150u);
  EXPECT_TRUE(spec.Active());
  EXPECT_EQ(spec.lossLimit, 0u);
  ASSERT_TRUE(ParseFaultSpec("losslimit=3,loss=0.3", spec, error)) << error;
  EXPECT_EQ(spec.lossLimit, 3u);
  // A single number sets both ends of the range.
  ASSERT_TRUE(ParseFaultSpec("delay=40", spec, error));
  EXPECT_EQ(spec.delayMin, 40u);
  EXPECT_EQ(spec.delayMax, 40u);
  // The spec still holds the delay of 40 from the parse before, so it ends up inactive only if the
  // parser starts afresh instead of adding to what it finds.
  ASSERT_TRUE(ParseFaultSpec("", spec, error));
  EXPECT_FALSE(spec.Active());
  // 1e-2 lies in range but its form is refused; so are a range that runs backwards, an empty item
  // between commas and a loss limit of 256.
  for (const char* bad : {"loss=1.5", "loss=-0.1", "loss=1e-2", "dup", "jitter=3", "delay=50-10", "delay=a-b", "seed=x",
                          "loss=0.1,,dup=0.1",
                          "losslimit=256", "losslimit=-1"}) {
    EXPECT_FALSE(ParseFaultSpec(bad, spec, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(NetConfigTest, TheEnvironmentIsReadInOnePlace) {
  struct Env {
    const char* name;
    const char* value;
  };
  const Env env[] = {{"KVZ_NET_BIND", "127.0.0.5"},
                     {"KVZ_NET_DISCOVERY", "127.0.0.1,127.0.0.2:7000"},
                     {"KVZ_NET_ADDRESS", "127.0.0.9"},
                     {"KVZ_NET_FAULTS", "seed=3,loss=0.5"}};
  for (const Env& e : env) ::setenv(e.name, e.value, 1);
  std::vector<std::string> errors;
  NetConfig config = ConfigFromEnvironment(errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(config.bindAddress, MakeAddress(127, 0, 0, 5));
  EXPECT_EQ(config.discovery, (std::vector<SocketAddress>{{MakeAddress(127, 0, 0, 1), 6002}, {MakeAddress(127, 0, 0, 2), 7000}}));
  EXPECT_EQ(config.ownAddress, MakeAddress(127, 0, 0, 9));
  EXPECT_EQ(config.faults.seed, 3u);
  EXPECT_DOUBLE_EQ(config.faults.loss, 0.5);
  ::setenv("KVZ_NET_BIND", "localhost", 1);
  ::setenv("KVZ_NET_FAULTS", "loss=2", 1);
  // The two bad values give one message each, added to a list that was still empty. A host name is
  // no dotted quad, so the address falls back to any, and a loss of 2 leaves the faults off.
  config = ConfigFromEnvironment(errors);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(config.bindAddress, kAnyAddress);
  EXPECT_FALSE(config.faults.Active());
  // The variables belong to the whole process and would reach a later test that reads the
  // configuration.
  for (const Env& e : env) ::unsetenv(e.name);
}

TEST(NetFaultTest, EachDatagramIsLostDoubledDelayedOrHeldBack) {
  std::mt19937 random(1);
  // The braces give seed, loss, duplicate, reorder, then the lowest and highest delay. Chances of
  // 0 or 1 make the outcome certain whatever the generator returns, and a lost datagram has no
  // copies.
  EXPECT_EQ(DrawFaults({1, 1.0, 0, 0, 0, 0}, random).count, 0);
  const FaultCopies doubled = DrawFaults({1, 0, 1.0, 0, 40, 40}, random);
  EXPECT_EQ(doubled.count, 2);
  EXPECT_EQ(doubled.delay[0], 40u);
  EXPECT_EQ(doubled.delay[1], 40u);
  const FaultCopies held = DrawFaults({1, 0, 0, 1.0, 0, 100}, random);
  ASSERT_EQ(held.count, 1);
  EXPECT_GT(held.delay[0], 100u);  // behind every datagram that is only delayed
  const FaultCopies plain = DrawFaults({1, 0, 0, 0, 0, 0}, random);
  EXPECT_EQ(plain.count, 1);
  EXPECT_EQ(plain.delay[0], 0u);
  // The same seed gives the same faults.
  std::mt19937 r1(9), r2(9);
  const FaultSpec spec{9, 0.3, 0.3, 0.3, 0, 50};
  for (int i = 0; i < 100; ++i) {
    const FaultCopies a = DrawFaults(spec, r1), b = DrawFaults(spec, r2);
    ASSERT_EQ(a.count, b.count);
    for (int k = 0; k < a.count; ++k) ASSERT_EQ(a.delay[k], b.delay[k]);
  }
}

TEST(NetFaultTest, HeldDatagramsGoOutFromThePumpOnceDue) {
  uint32_t now = 1000;
  // The injector asks this function for the time, so changing now moves its clock. Both delay
  // limits are 30, which fixes the due times: a is sent at 1000 and due at 1030, b is sent at 1010
  // and due at 1040. The pumps run at 1010, 1030 and 1040 and so release nothing, then a, then b.
  FaultInjector injector({1, 0, 0, 0, 30, 30}, [&] { return now; });
  std::vector<std::string> out;
  auto through = std::make_shared<FaultInjector::SendFunction>(
      [&](const SocketAddress&, const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); });
  const uint8_t a[] = {'a'}, b[] = {'b'};
  injector.Send(through, {}, a, 1);
  now += 10;
  injector.Send(through, {}, b, 1);
  injector.Pump();
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(injector.Held(), 2u);
  now += 20;
  injector.Pump();
  EXPECT_EQ(out, (std::vector<std::string>{"a"}));
  now += 10;
  injector.Pump();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
}

TEST(NetFaultTest, ALossLimitLetsTheSameDatagramThroughAfterThatManyLosses) {
  // Everything is lost, but a datagram sent again (the same bytes to the same address) gets
  // through on its fourth send; another datagram, or the same to another address, counts apart.
  FaultSpec spec;
  spec.loss = 1.0;
  spec.lossLimit = 3;
  FaultInjector injector(spec, [] { return 0u; });
  std::vector<std::string> out;
  auto through = std::make_shared<FaultInjector::SendFunction>(
      [&](const SocketAddress& to, const std::vector<uint8_t>& bytes) {
        out.push_back(std::to_string(to.port) + std::string(bytes.begin(), bytes.end()));
      });
  const uint8_t a[] = {'a'}, b[] = {'b'};
  const SocketAddress one{1, 1}, two{1, 2};
  // Three rounds use up the limit for each of the three pairs of address and bytes, and the fourth
  // lets one of each through, in sending order. With one shared count a datagram would already get
  // through in the second round.
  for (int send = 0; send < 4; ++send) {
    injector.Send(through, one, a, 1);
    injector.Send(through, one, b, 1);
    injector.Send(through, two, a, 1);
  }
  EXPECT_EQ(out, (std::vector<std::string>{"1a", "1b", "2a"}));
  // Without a limit nothing gets through.
  spec.lossLimit = 0;
  FaultInjector unlimited(spec, [] { return 0u; });
  for (int send = 0; send < 20; ++send) unlimited.Send(through, one, a, 1);
  EXPECT_EQ(out.size(), 3u);
}

// ---------------------------------------------------------------- the real sockets

class LoopbackTest : public ::testing::Test {
 protected:
  static NetConfig Bound(uint32_t host) {
    NetConfig config;
    config.bindAddress = test::LoopbackAddress(host);
    return config;
  }
  // Reads one datagram, waiting a little for the loopback.
  static int Read(UdpSocket& socket, uint8_t* buffer, size_t capacity, SocketAddress& from) {
    // Up to 200 tries with a pause of 1 ms after each, so roughly 200 ms before it gives up with
    // kWouldBlock. Any other result, a failure included, is returned at once.
    for (int i = 0; i < 200; ++i) {
      const int n = socket.ReceiveFrom(buffer, capacity, from);
      if (n != kWouldBlock) return n;
      SleepMs(1);
    }
    return kWouldBlock;
  }
};

TEST_F(LoopbackTest, DatagramsGoBetweenTwoAddressesOfTheLoopback) {
  PosixSocketFactory a(Bound(1)), b(Bound(2));
  std::unique_ptr<UdpSocket> sender = a.Open();
  std::unique_ptr<UdpSocket> receiver = b.Open();
  ASSERT_TRUE(sender && receiver);
  ASSERT_TRUE(receiver->Bind(0));
  const uint16_t port = receiver->LocalPort();
  ASSERT_NE(port, 0);
  const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(sender->SendTo({test::LoopbackAddress(2), port}, hello, sizeof hello), 5);
  uint8_t buffer[64];
  SocketAddress from;
  ASSERT_EQ(Read(*receiver, buffer, sizeof buffer, from), 5);
  // The socket left unbound took the configured address.
  EXPECT_EQ(from.ip, test::LoopbackAddress(1));
  EXPECT_EQ(from.port, sender->LocalPort());
  EXPECT_EQ(std::string(buffer, buffer + 5), "hello");
  EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof buffer, from), kWouldBlock);
  // A datagram longer than the buffer shows its full size.
  const std::vector<uint8_t> big(1400, 7);
  // The count returned is 1400 although the buffer holds 64 bytes, so a caller has to compare it
  // with the buffer's size before using that many bytes.
  ASSERT_EQ(sender->SendTo({test::LoopbackAddress(2), port}, big.data(), big.size()), 1400);
  EXPECT_EQ(Read(*receiver, buffer, sizeof buffer, from), 1400);
}

TEST_F(LoopbackTest, DiscoveryGoesToTheListInsteadOfTheBroadcastAddress) {
  PosixSocketFactory listener(Bound(2));
  std::unique_ptr<UdpSocket> server = listener.Open();
  ASSERT_TRUE(server && server->Bind(0));
  NetConfig config = Bound(1);
  config.discovery = {{test::LoopbackAddress(2), server->LocalPort()}};
  PosixSocketFactory looking(config);
  std::unique_ptr<UdpSocket> socket = looking.Open();
  ASSERT_TRUE(socket);
  const uint8_t discover[] = {6};
  // The send names port 6002 of the broadcast address, yet the datagram arrives at the port in the
  // list; the result is still its length, 1.
  EXPECT_EQ(socket->SendTo({kBroadcastAddress, 6002}, discover, 1), 1);
  uint8_t buffer[8];
  SocketAddress from;
  EXPECT_EQ(Read(*server, buffer, sizeof buffer, from), 1);
}

TEST_F(LoopbackTest, NoBroadcastLeavesASocketBoundToTheLoopback) {
  std::vector<std::string> logged;
  SetLogSink([&](const char* text) { logged.emplace_back(text); });
  PosixSocketFactory factory(Bound(3));
  std::unique_ptr<UdpSocket> socket = factory.Open();
  ASSERT_TRUE(socket);
  const uint8_t discover[] = {6};
  // The broadcast flag stays off, so the system would refuse as well.
  EXPECT_EQ(socket->SendTo({kBroadcastAddress, 6002}, discover, 1), -1);
  // Taken off before the next assertion, which may leave the test early: the sink refers to the
  // local list.
  SetLogSink(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("refused"), std::string::npos);
  EXPECT_FALSE(BroadcastAllowed(MakeAddress(127, 0, 0, 1)));
  EXPECT_FALSE(BroadcastAllowed(test::LoopbackAddress(3)));
  EXPECT_TRUE(BroadcastAllowed(kAnyAddress));
  EXPECT_TRUE(BroadcastAllowed(MakeAddress(198, 18, 0, 1)));
}

TEST_F(LoopbackTest, TheOwnAddressAndTheCountedStart) {
  NetConfig config = Bound(4);
  PosixSocketFactory bound(config);
  EXPECT_EQ(bound.OwnAddress(0), test::LoopbackAddress(4));
  config.ownAddress = MakeAddress(127, 0, 0, 77);
  PosixSocketFactory overridden(config);
  EXPECT_EQ(overridden.OwnAddress(test::LoopbackAddress(1)), MakeAddress(127, 0, 0, 77));
  // Unbound, the computer reaches the peer from the address of the route to it.
  PosixSocketFactory open(NetConfig{});
  EXPECT_TRUE(IsLoopback(open.OwnAddress(test::LoopbackAddress(1))));
  EXPECT_NE(open.OwnAddress(0), 0u);
  EXPECT_TRUE(bound.Startup());
  EXPECT_TRUE(bound.Startup());
  EXPECT_EQ(bound.StartupCount(), 2);
  bound.Cleanup();
  bound.Cleanup();
  // One more than the two starts: the count stays at zero instead of going below it.
  bound.Cleanup();
  EXPECT_EQ(bound.StartupCount(), 0);
}

TEST_F(LoopbackTest, InjectedFaultsDropAndDelayWhatIsSent) {
  uint32_t now = 5000;
  SetTickCountSource([&] { return now; });
  PosixSocketFactory receiving(Bound(6));
  std::unique_ptr<UdpSocket> receiver = receiving.Open();
  ASSERT_TRUE(receiver && receiver->Bind(0));
  const SocketAddress to{test::LoopbackAddress(6), receiver->LocalPort()};
  NetConfig lossy = Bound(5);
  lossy.faults = {1, 1.0, 0, 0, 0, 0};
  PosixSocketFactory losing(lossy);
  NetConfig slow = Bound(5);
  slow.faults = {1, 0, 0, 0, 50, 50};
  PosixSocketFactory delaying(slow);
  const uint8_t data[] = {1, 2, 3};
  std::unique_ptr<UdpSocket> lost = losing.Open();
  // The sender is told that 3 bytes went out although the datagram is dropped, as with a loss on a
  // real network.
  EXPECT_EQ(lost->SendTo(to, data, 3), 3);
  std::unique_ptr<UdpSocket> late = delaying.Open();
  EXPECT_EQ(late->SendTo(to, data, 3), 3);
  late.reset();  // a held datagram keeps its socket's descriptor
  // Sent at 5000 with a delay of 50, the datagram is due at 5050. The tick source stands still
  // until the test changes now, so this pump releases nothing, however long Read waits.
  delaying.Pump();
  uint8_t buffer[8];
  SocketAddress from;
  EXPECT_EQ(Read(*receiver, buffer, sizeof buffer, from), kWouldBlock);
  now += 50;
  delaying.Pump();
  EXPECT_EQ(Read(*receiver, buffer, sizeof buffer, from), 3);
  EXPECT_EQ(from.ip, test::LoopbackAddress(5));
  // Nothing more arrives: the lost datagram is gone, and the delayed one came as a single copy.
  EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof buffer, from), kWouldBlock);
  // The source refers to the local now, which ends with this test.
  SetTickCountSource(nullptr);
}

}  // namespace
}  // namespace kvz::platform::net
