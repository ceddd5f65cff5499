// The transport's datagrams, byte for byte: the header, each payload against hand-written bytes
// and back, the rule each received type is checked against, and the text kvz-net prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/datagram_text.h"
#include "platform/net/address.h"

namespace kvz {
namespace {

using Bytes = std::vector<uint8_t>;

// The length is the caller's own value and is not checked against a payload, so tests can build
// headers that disagree with the bytes behind them.
Bytes Header(int32_t type, int32_t destination, int32_t source, uint32_t id, uint16_t length, uint8_t tag = 0) {
  Bytes b(20);
  WriteDatagramHeader({type, destination, source, id, length, tag, 0}, b.data());
  return b;
}

// The length in the braces is 0 because BuildDatagram fills it in from the payload size.
Bytes Datagram(int32_t type, int32_t destination, int32_t source, uint32_t id, const Bytes& payload) {
  return BuildDatagram({type, destination, source, id, 0, 0, 0}, payload.data(), payload.size());
}

// Fills up with zero bytes to the fixed payload sizes, 650 for connect and serverinfo and 20 for
// connack. The head must not be longer than `size`, or resize would cut it.
Bytes Padded(Bytes head, size_t size) {
  head.resize(size, 0);
  return head;
}

TEST(DatagramTest, HeaderFieldsAtTheirOffsets) {
  // Little-endian throughout: type at 0, destination at 4, source at 8, id at 12, the 16-bit
  // length at 16, then tag and an unused byte. The destination 0xe8 0x03 is 0x03e8 = 1000, the
  // value of kAllPlayers, and -1 becomes four 0xff bytes.
  const Bytes expected = {0x03, 0, 0, 0, 0xe8, 0x03, 0, 0, 0xff, 0xff, 0xff, 0xff,
                          0x04, 0x03, 0x02, 0x01, 0x06, 0x00, 0x00, 0x00};
  const DatagramHeader h{NETMSG_DATA, kAllPlayers, -1, 0x01020304u, 6, 0, 0};
  uint8_t bytes[20];
  WriteDatagramHeader(h, bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 20), expected);
  EXPECT_EQ(ReadDatagramHeader(expected.data()), h);
}

TEST(DatagramTest, PayloadsByteForByte) {
  struct Case {
    const char* what;
    Bytes encoded;
    Bytes expected;
  };
  SessionInfo info;
  info.previousId = 0xFF;
  info.netId = 2;
  info.address = platform::net::MakeAddress(127, 0, 0, 3);
  info.playerCount = 4;
  info.order = 2;
  info.ownOrder = 1;
  info.name = "Bo";
  // Numbers are little-endian, but addresses keep their dotted order and the player counts of
  // connack and serverinfo are text digits. Connect and sessioninfo begin with a 16-bit name
  // length. Sessioninfo is not padded: 20 fixed bytes plus "Bo" make 22.
  const Case cases[] = {
      {"connect", EncodeConnect("Ann"), Padded({3, 0, 'A', 'n', 'n'}, 650)},
      {"connack", EncodeConnAck({8, 0x12345678}), Padded({'8', 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, 20)},
      {"sessioninfo", EncodeSessionInfo(info),
       {2, 0, 0xFF, 2, 127, 0, 0, 3, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'B', 'o'}},
      {"forcecon", EncodeForceConnect(platform::net::MakeAddress(10, 1, 2, 3)), {10, 1, 2, 3}},
      {"disconnect", EncodeDisconnectNotice({3, 1}), {3, 1}},
      {"serverinfo", EncodeServerInfo({3, "Alpha"}), Padded({'3', 'A', 'l', 'p', 'h', 'a'}, 650)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encoded, c.expected) << c.what;
}

TEST(DatagramTest, PayloadsReadBack) {
  std::string reason;
  std::string name;
  // The encoded vector is a temporary that lives until the end of the full expression, so its data
  // stays valid for the call. The cases below also need its size and keep it in a variable.
  ASSERT_TRUE(DecodeConnect(EncodeConnect("Ann").data(), 650, name, reason));
  EXPECT_EQ(name, "Ann");

  ConnAck ack;
  const Bytes ackBytes = EncodeConnAck({8, 0x12345678});
  ASSERT_TRUE(DecodeConnAck(ackBytes.data(), ackBytes.size(), ack, reason));
  EXPECT_EQ(ack.playerCount, 8);
  EXPECT_EQ(ack.serverTick, 0x12345678u);

  // The field values all differ, so a decoder that swaps two of them cannot pass.
  SessionInfo in;
  in.previousId = 4;
  in.netId = 7;
  in.address = platform::net::MakeAddress(127, 1, 2, 3);
  in.playerCount = 3;
  in.order = 0;
  in.ownOrder = 2;
  in.name = "Carla";
  const Bytes infoBytes = EncodeSessionInfo(in);
  SessionInfo out;
  ASSERT_TRUE(DecodeSessionInfo(infoBytes.data(), infoBytes.size(), out, reason));
  EXPECT_EQ(out.previousId, 4);
  EXPECT_EQ(out.netId, 7);
  EXPECT_EQ(out.address, in.address);
  EXPECT_EQ(out.playerCount, 3);
  EXPECT_EQ(out.order, 0);
  EXPECT_EQ(out.ownOrder, 2);
  EXPECT_EQ(out.name, "Carla");

  ServerInfo server;
  const Bytes serverBytes = EncodeServerInfo({5, "Gamma"});
  ASSERT_TRUE(DecodeServerInfo(serverBytes.data(), serverBytes.size(), server, reason));
  EXPECT_EQ(server.clients, 5);
  EXPECT_EQ(server.name, "Gamma");

  // A longer name from another server is cut to what the list holds.
  const Bytes longName = Padded({'1', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
                                 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g'},
                                650);
  // The name sent has 33 letters, A to Z and a to g. The first 31 are kept, which is A to Z and a
  // to e, and the excess is no reason to refuse the payload.
  ASSERT_TRUE(DecodeServerInfo(longName.data(), longName.size(), server, reason));
  EXPECT_EQ(server.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
}

TEST(DatagramTest, MalformedPayloadsAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing. They give the
    // decoders one common signature and drop the decoded value, since only the verdict and the
    // reason matter here.
    bool (*decode)(const Bytes&, std::string&);
    Bytes payload;
  };
  auto connect = [](const Bytes& b, std::string& r) {
    std::string name;
    return DecodeConnect(b.data(), b.size(), name, r);
  };
  auto connack = [](const Bytes& b, std::string& r) {
    ConnAck a;
    return DecodeConnAck(b.data(), b.size(), a, r);
  };
  auto session = [](const Bytes& b, std::string& r) {
    SessionInfo i;
    return DecodeSessionInfo(b.data(), b.size(), i, r);
  };
  auto disconnect = [](const Bytes& b, std::string& r) {
    DisconnectNotice n;
    return DecodeDisconnectNotice(b.data(), b.size(), n, r);
  };
  auto serverinfo = [](const Bytes& b, std::string& r) {
    ServerInfo i;
    return DecodeServerInfo(b.data(), b.size(), i, r);
  };
  // A valid record with an empty name, from which each session case spoils one thing. Name length
  // is at 0, previous id at 2, net id at 3, address at 4, player count at 8, order at 12 and own
  // order at 16.
  const Bytes session20 = {0, 0, 0xFF, 2, 127, 0, 0, 3, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  // Takes the bytes by value, so session20 itself stays intact for the next case.
  auto withByte = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  // Most cases sit just past a limit. A name may have 29 characters, so 30 is the first length
  // refused, and 60000 is 0xEA60 with its low byte first. Four digits fill the count field of
  // connack and leave no room for its terminator. A name length of 5 after a 20-byte record points
  // past the end.
  const Case cases[] = {
      {"name of 30", connect, Padded({30, 0}, 650)},
      {"name length 60000", connect, Padded({0x60, 0xEA}, 650)},
      {"name with a zero byte", connect, Padded({2, 0, 'A', 0}, 650)},
      {"connect of 649 bytes", connect, Padded({1, 0, 'A'}, 649)},
      {"count 9", connack, Padded({'9', 0}, 20)},
      {"count 0", connack, Padded({'0', 0}, 20)},
      {"count not decimal", connack, Padded({'x', 0}, 20)},
      {"count without terminator", connack, Padded({'1', '2', '3', '4'}, 20)},
      {"net id 8", session, withByte(session20, 3, 8)},
      {"previous id 9", session, withByte(session20, 2, 9)},
      {"player count 0", session, withByte(session20, 8, 0)},
      {"order 9", session, withByte(session20, 12, 9)},
      {"name length beyond the payload", session, withByte(session20, 0, 5)},
      {"record cut short", session, Bytes(session20.begin(), session20.begin() + 19)},
      {"disconnect net id 7", disconnect, {7, 0}},
      {"disconnect flag 2", disconnect, {1, 2}},
      {"server count not a digit", serverinfo, Padded({'x', 'A'}, 650)},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(c.decode(c.payload, reason)) << c.what;
    // A refusal must also say why, so an empty reason counts as a failure.
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(DatagramTest, EachTypeIsCheckedAgainstItsRule) {
  struct Case {
    const char* what;
    Bytes datagram;
    bool accepted;
  };
  // The header still announces 6 payload bytes while only 5 remain after the last one is dropped.
  Bytes truncated = Datagram(NETMSG_DATA, 7, 0, 3, {1, 0, 2, 3, 4, 5});
  truncated.pop_back();
  Bytes lengthTooBig = Datagram(NETMSG_DATA, 7, 0, 3, {1, 0, 2, 3, 4, 5});
  // Offset 16 is the low byte of the length field, so the header now claims 7 bytes where 6
  // follow.
  lengthTooBig[16] = 7;
  // Id 7 is the server, 1000 addresses all players and -1 is a sender without an id yet. A
  // disconnect may be empty or carry the 2-byte notice, but nothing in between. The last two rows
  // have a length field that agrees with their size (1380 + 20 = 1400 and 1301 + 20 = 1321), so it
  // is the size itself that gets them refused.
  const Case cases[] = {
      {"connect", Datagram(NETMSG_CONNECT, 7, -1, 1, EncodeConnect("A")), true},
      {"connect from a former id", Datagram(NETMSG_CONNECT, 7, 3, 1, EncodeConnect("A")), true},
      {"connect to a client", Datagram(NETMSG_CONNECT, 2, -1, 1, EncodeConnect("A")), false},
      {"connect of 649 bytes", Datagram(NETMSG_CONNECT, 7, -1, 1, Bytes(649)), false},
      {"connack", Datagram(NETMSG_CONNACK, 3, 7, 1, EncodeConnAck({8, 0})), true},
      {"connack from a client", Datagram(NETMSG_CONNACK, 3, 2, 1, EncodeConnAck({8, 0})), false},
      {"connref", Datagram(NETMSG_CONNREF, 0, 7, 0, {}), true},
      {"data to all", Datagram(NETMSG_DATA, 1000, 2, 5, {1, 0, 1, 2, 3, 4}), true},
      {"data from source 99", Datagram(NETMSG_DATA, 7, 99, 5, {1, 0, 1, 2, 3, 4}), false},
      {"data to 5000", Datagram(NETMSG_DATA, 5000, 2, 5, {1, 0, 1, 2, 3, 4}), false},
      {"data cut by one byte", truncated, false},
      {"data with a wrong length field", lengthTooBig, false},
      {"ack", Datagram(NETMSG_ACK, 2, 1000, 5, {}), true},
      {"ack with a payload", Datagram(NETMSG_ACK, 2, 7, 5, {1}), false},
      {"disconnect from a client", Datagram(NETMSG_DISCONNECT, 7, 2, 9, {}), true},
      {"disconnect notice", Datagram(NETMSG_DISCONNECT, 1, 7, 9, {2, 1}), true},
      {"disconnect of 1 byte", Datagram(NETMSG_DISCONNECT, 1, 7, 9, {2}), false},
      {"discover", Datagram(NETMSG_DISCOVER, 0, -1, 0, {}), true},
      {"serverinfo", Datagram(NETMSG_SERVERINFO, 0, 7, 0, EncodeServerInfo({1, "S"})), true},
      {"serverleft", Datagram(NETMSG_SERVERLEFT, 4, 7, 3, {}), true},
      {"sessioninfo", Datagram(NETMSG_SESSIONINFO, 1, 7, 1, EncodeSessionInfo(SessionInfo{0xFF, 7, 0, 2, 0, 1, "H"})),
       true},
      {"sessioninfo to the server", Datagram(NETMSG_SESSIONINFO, 7, 7, 1, Bytes(20)), false},
      {"syn", Datagram(NETMSG_SYN, 7, 4, 1, {}), true},
      {"syn from the server", Datagram(NETMSG_SYN, 7, 7, 1, {}), false},
      {"ready", Datagram(NETMSG_READY, 7, 4, 2, {0}), true},
      {"ready without its byte", Datagram(NETMSG_READY, 7, 4, 2, {}), false},
      {"ping", Datagram(NETMSG_PING, 7, 4, 0, {}), true},
      {"forcecon", Datagram(NETMSG_FORCECON, 2, 7, 100, {127, 0, 0, 1}), true},
      {"forcecon of 3 bytes", Datagram(NETMSG_FORCECON, 2, 7, 100, {127, 0, 0}), false},
      {"voice", Datagram(NETMSG_VOICE, 7, 3, 8, Bytes(54)), true},
      {"voice from source 12", Datagram(NETMSG_VOICE, 7, 12, 8, Bytes(54)), false},
      {"type 14", Datagram(14, 7, 3, 0, {}), false},
      {"setupdata", Datagram(NETMSG_SETUPDATA, 0, 7, 1, {103, 0, 0, 0, 1, 0, 0, 0}), true},
      {"header only, cut", Bytes(19), false},
      {"1400 bytes", Padded(Header(NETMSG_DATA, 7, 0, 1, 1380), 1400), false},
      {"payload above 1300", Padded(Header(NETMSG_DATA, 7, 0, 1, 1301), 1321), false},
  };
  for (const Case& c : cases) {
    DatagramHeader h;
    std::string reason;
    // The reason is printed with the case, so a datagram refused by mistake names the rule that
    // stopped it.
    EXPECT_EQ(CheckDatagram(c.datagram.data(), c.datagram.size(), h, reason), c.accepted) << c.what << ": " << reason;
  }
}

TEST(DatagramTest, DescribedOneFieldALine) {
  struct Case {
    const char* what;
    Bytes datagram;
    const char* text;
  };
  // In the data case the payload is type 18, resent 0, the body and a four-byte id at the end,
  // which is printed first as safe_id 10. The body is hex as long as type 18 has no describer.
  // Ready prints "unused" twice, once for the header's last byte and once for its single payload
  // byte.
  const Case cases[] = {
      {"connect", Datagram(NETMSG_CONNECT, 7, -1, 1, EncodeConnect("Ann")),
       "type 0\ndestination 7\nsource -1\nid 1\nlength 650\ntag 0\nunused 0\nname_length 3\nname \"Ann\"\n"},
      {"connack", Datagram(NETMSG_CONNACK, 2, 7, 4, EncodeConnAck({3, 5000})),
       "type 1\ndestination 2\nsource 7\nid 4\nlength 20\ntag 0\nunused 0\nplayer_count 3\nserver_tick 5000\n"},
      {"data", Datagram(NETMSG_DATA, 1000, 2, 9, {18, 0, 2, 0, 'h', 'i', 10, 0, 0, 0}),
       "type 3\ndestination 1000\nsource 2\nid 9\nlength 10\ntag 0\nunused 0\nsafe_id 10\ntype 18\nresent 0\n"
       "body 02006869\n"},
      {"ack", Datagram(NETMSG_ACK, 7, 1000, 9, {}),
       "type 4\ndestination 7\nsource 1000\nid 9\nlength 0\ntag 0\nunused 0\n"},
      {"disconnect notice", Datagram(NETMSG_DISCONNECT, 1, 7, 6, {2, 0}),
       "type 5\ndestination 1\nsource 7\nid 6\nlength 2\ntag 0\nunused 0\nnet_id 2\nflag 0\n"},
      {"serverinfo", Datagram(NETMSG_SERVERINFO, 0, 7, 0, EncodeServerInfo({2, "Alpha"})),
       "type 7\ndestination 0\nsource 7\nid 0\nlength 650\ntag 0\nunused 0\nclients 2\nname \"Alpha\"\n"},
      {"sessioninfo",
       Datagram(NETMSG_SESSIONINFO, 1, 7, 2,
                EncodeSessionInfo({0xFF, 0, platform::net::MakeAddress(127, 0, 0, 2), 3, 1, 2, "Bo"})),
       "type 9\ndestination 1\nsource 7\nid 2\nlength 22\ntag 0\nunused 0\nname_length 2\nprevious_id 255\n"
       "net_id 0\naddress 127.0.0.2\nplayer_count 3\norder 1\nown_order 2\nname \"Bo\"\n"},
      {"ready", Datagram(NETMSG_READY, 7, 1, 2, {0}),
       "type 11\ndestination 7\nsource 1\nid 2\nlength 1\ntag 0\nunused 0\nunused 0\n"},
      {"forcecon", Datagram(NETMSG_FORCECON, 3, 7, 100, {127, 0, 0, 9}),
       "type 13\ndestination 3\nsource 7\nid 100\nlength 4\ntag 0\nunused 0\naddress 127.0.0.9\n"},
  };
  for (const Case& c : cases) {
    // The printer collects text, so each case needs a fresh one.
    FieldPrinter out;
    std::string reason;
    ASSERT_TRUE(DescribeDatagram(c.datagram.data(), c.datagram.size(), out, reason)) << c.what << ": " << reason;
    EXPECT_EQ(out.Out(), c.text) << c.what;
  }
}

TEST(DatagramTest, DescriptionRefusesWhatTheRulesRefuse) {
  struct Case {
    const char* what;
    Bytes datagram;
    const char* reason;
  };
  // A game message needs 6 bytes here: type, resent and the four-byte id at the end. Type 77
  // passes the size rules and is refused only when the message itself is looked at.
  const Case cases[] = {
      {"data of 5 bytes", Datagram(NETMSG_DATA, 7, 0, 3, {1, 0, 2, 3, 4}), "game message shorter than 6 bytes"},
      {"unknown message type", Datagram(NETMSG_DATA, 7, 0, 3, {77, 0, 1, 2, 3, 4}), "unknown message type 77"},
      {"connect name 60000", Datagram(NETMSG_CONNECT, 7, -1, 1, Padded({0x60, 0xEA}, 650)),
       "name longer than 29 characters"},
      {"source 99", Datagram(NETMSG_DATA, 7, 99, 3, {1, 0, 2, 3, 4, 5}),
       "source or destination out of range for the type"},
  };
  for (const Case& c : cases) {
    FieldPrinter out;
    std::string reason;
    EXPECT_FALSE(DescribeDatagram(c.datagram.data(), c.datagram.size(), out, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    // Nothing may be printed on a refusal, not even the header fields, although the header of the
    // name case is valid in itself.
    EXPECT_EQ(out.Out(), "") << c.what;
  }
}

TEST(DatagramTest, GameMessageCodecsPlugInByType) {
  // Type 18 and the resent mark 1, then a 16-bit 2 and the text. No id follows, as
  // DescribeGameMessage takes the message without those four bytes.
  const Bytes chat = {18, 1, 2, 0, 'h', 'i'};
  FieldPrinter plain;
  std::string reason;
  ASSERT_TRUE(DescribeGameMessage(chat.data(), chat.size(), plain, reason));
  EXPECT_EQ(plain.Out(), "type 18\nresent 1\nbody 02006869\n");

  // The describer gets the whole message, including the two bytes already printed as type and
  // resent, so its own fields start at offset 2. Its lines replace the hex body.
  RegisterGameMessageDescriber(18, [](const uint8_t* m, size_t size, FieldPrinter& out, std::string& why) {
    // Must come before the reads below: m[3] needs four bytes, and size - 4 would wrap around for
    // a shorter message.
    if (size < 4) {
      why = "cut";
      return false;
    }
    out.Int("n", m[2] | (m[3] << 8));
    out.Text("text", std::string(reinterpret_cast<const char*>(m + 4), size - 4));
    return true;
  });
  FieldPrinter decoded;
  ASSERT_TRUE(DescribeGameMessage(chat.data(), chat.size(), decoded, reason));
  EXPECT_EQ(decoded.Out(), "type 18\nresent 1\nn 2\ntext \"hi\"\n");
  FieldPrinter refused;
  // Three bytes are enough for type and resent but not for the describer, whose refusal and reason
  // are handed on to the caller.
  EXPECT_FALSE(DescribeGameMessage(chat.data(), 3, refused, reason));
  EXPECT_EQ(reason, "cut");
  // The registration outlives this test. Left in place, it would change the hex body that
  // DescribedOneFieldALine expects for type 18 if that test ran afterwards.
  RegisterGameMessageDescriber(18, nullptr);
}

}  // namespace
}  // namespace kvz
