// kvz-net decode on hand-written datagrams and game messages: its lines, its refusals and its
// exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

// Hands kvz-net bytes written out by hand and compares every printed line and the exit status.
// Decode stores the bytes as input.bin in the test's own folder, replacing those of an earlier
// call, and runs the decoder named by its first argument on that file. Status 0 means the input
// was decoded, 1 that its content was refused, and 2 that the arguments were wrong or a file could
// not be opened.
class KvzNetTest : public ::testing::Test {
 protected:
  test::ToolRun Decode(const std::string& what, const std::vector<uint8_t>& bytes) {
    dir_.Write("input.bin", std::string(bytes.begin(), bytes.end()));
    return test::RunTool("kvz-net", "decode " + what + " '" + dir_.Path("input.bin") + "'");
  }
  test::TempDir dir_;
};

TEST_F(KvzNetTest, ADataDatagramWithItsSafeIdAndGameMessage) {
  // NETMSG_DATA to every player from net id 2, id 9: a chat message "hi" framed with SafeID 10.
  const std::vector<uint8_t> datagram = {3, 0, 0, 0, 0xe8, 3, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0,
                                         18, 0, 2, 0, 'h', 'i', 10, 0, 0, 0};
  // The header takes 20 bytes, low byte first: 0xe8, 3 is 3 x 256 + 232 = 1000. Type, tag and
  // unused share the first four. The length of 10 covers the six bytes of the chat message and the
  // four of the safe id, which stands last in the payload but is printed before the message.
  const test::ToolRun run = Decode("datagram", datagram);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "type 3\ndestination 1000\nsource 2\nid 9\nlength 10\ntag 0\nunused 0\nsafe_id 10\ntype 18\nresent 0\n"
            "length 2\ntext \"hi\"\n");
}

TEST_F(KvzNetTest, AForceConnectDatagram) {
  const std::vector<uint8_t> datagram = {13, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 100, 0, 0, 0, 4, 0, 0, 0, 127, 0, 0, 2};
  const test::ToolRun run = Decode("datagram", datagram);
  EXPECT_EQ(run.exitCode, 0);
  // The four payload bytes are an address printed in the order they stand, and no safe id or game
  // message is looked for behind it.
  EXPECT_EQ(run.out, "type 13\ndestination 3\nsource 7\nid 100\nlength 4\ntag 0\nunused 0\naddress 127.0.0.2\n");
}

TEST_F(KvzNetTest, AGameMessage) {
  const test::ToolRun run = Decode("game", {17, 0, 1});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "type 17\nresent 0\nalliance 1\n");
  // The numbers are chosen to show signs and widths: 0xF0, 0xFF, 0xFF, 0xFF must come out as z
  // -16, height and placement share the next four bytes as -1 each, and the four 0xFF of the
  // transport are printed as unsigned hex instead.
  const test::ToolRun creation = Decode("game", {6,  0, 0x22, 0, 0x10, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 2,  0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 1,  0, 79, 0, 3, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(creation.exitCode, 0);
  EXPECT_EQ(creation.out,
            "type 6\nresent 0\ntype_code 34\nx 16\nz -16\nheight -1\nplacement -1\nfacing 2\ntransport 0xffffffff\n"
            "tube_value1 0\ntube_value2 0\ncreators_wanted 1\ncarried_type_code 79\nowner 3\nupgrade_level 1\n");
}

TEST_F(KvzNetTest, RefusalsAndUsage) {
  // The length field says 7 bytes, 6 follow.
  const test::ToolRun cut = Decode("datagram", {3, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0,
                                                18, 0, 0, 0, 0, 0});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(cut.out, "refused: size is not 20 + the payload length\n");
  // The type is checked before the body, so the bytes after it do not matter here.
  const test::ToolRun unknown = Decode("game", {99, 0, 1, 2});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "refused: unknown message type 99\n");
  const test::ToolRun alliance = Decode("game", {17, 0, 2});
  EXPECT_EQ(alliance.exitCode, 1);
  EXPECT_EQ(alliance.out, "refused: alliance is neither 0 nor 1\n");
  // From here on nothing gets as far as decoding: too few arguments, an unknown kind of input, or
  // a path that does not exist, each with status 2.
  EXPECT_EQ(test::RunTool("kvz-net", "decode").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "decode packet x").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "decode datagram /nonexistent/file").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "mapdesc").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "mapdesc /nonexistent/file").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "maps").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-net", "maps /nonexistent/folder").exitCode, 2);
}

// A description written here: its lines, and the refusal of one with a character outside the
// code page (the exit status tells that one of the files was refused).
TEST_F(KvzNetTest, MapDescriptions) {
  // "Ab", map set "S", mode flags 2, reserved 7, one island "\u00e9" (0xe9 in the code page).
  dir_.Write("good.def", std::string("A\0b\0\0\0S\0\0\0\2\7\1\xe9\0\0\0", 17));
  // The bytes hold zeros, so the length has to be given; without it the string would end at the
  // first one. The name's only character is 0x0416, two bytes low byte first, which the code page
  // lacks.
  dir_.Write("bad.def", std::string("\x16\x04\0\0S\0\0\0\2\7\0", 11));
  const test::ToolRun run =
      test::RunTool("kvz-net", "mapdesc '" + dir_.Path("good.def") + "' '" + dir_.Path("bad.def") + "'");
  // The good file comes first and its lines are still printed, although the refusal of the second
  // decides the status.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "name \"Ab\" mapset \"S\" modes 2 islands 1\nisland 0 \"\xe9\"\n"
                     "refused: a string has a character outside Windows-1252\n");
}

}  // namespace
}  // namespace kvz

namespace kvz {
namespace {

TEST_F(KvzNetTest, SetupMessagesAndLobbyDatagrams) {
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    int exitCode;
    std::string out;
  };
  // Numbers are stored low byte first: 0x2c, 1 is a turn limit of 300, 0xc4, 9 a size of 2500,
  // 0xd2, 4 a tick of 1234. In types 104 and 110 the text stands at the end, with its length in an
  // earlier byte, yet the map is printed first and the name second. Type 17 is a good game
  // message, as AGameMessage shows, but no setup message.
  const std::vector<Case> cases = {
      {"setup", {103, 0, 5, 0, 'h', 'e', 'l', 'l', 'o'}, 0, "type 103\nresent 0\ntext \"hello\"\n"},
      {"setup", {110, 0, 2, 3, 0, 0, 0, 0, 1, 2, 0, 0, 'A', 'n', 'n'}, 0,
       "type 110\nresent 0\nplayer 2\nname \"Ann\"\nalliance 1\nisland 2\n"},
      {"setup", {104, 0, 3, 2, 0x2c, 1, 0, 0, 1, 0, 0, 0, 'n', 'e', 't'}, 0,
       "type 104\nresent 0\nmap \"net\"\ncombat 2\nturnlimit 300\ntech 1\n"},
      {"setup", {111, 0, 1, 0, 0xc4, 9, 0, 0, 0x5a, 0, 0, 0}, 0, "type 111\nresent 0\nowner 1\nsize 2500\nchecksum 90\n"},
      // An alliance of 2, a chat text reaching past the message, a logo chunk of 0 bytes.
      {"setup", {101, 0, 2}, 1, "refused: alliance not 0 or 1\n"},
      {"setup", {103, 0, 9, 0, 'h', 'i'}, 1, "refused: text beyond the message\n"},
      {"setup", {113, 0, 0, 0, 1, 0}, 1, "refused: bad logo chunk\n"},
      {"setup", {17, 0, 1}, 1, "refused: not a setup message\n"},
      {"lobby", {2, 0, 0x58, 2, 24, 0, 0, 0, 10, 0, 0, 2, 1, 0, 0, 0, 0xd2, 4, 0, 0, 0xf5, 1, 0, 0}, 0,
       "version 2\ntype 600\nlength 24\naddress 10.0.0.2\nack 1\ntick 1234\ndata 501\n"},
      {"lobby", {2, 0, 1, 0, 24, 0, 0, 0, 10}, 1, "refused: not a lobby datagram of 24 bytes and version 2\n"},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = Decode(c.what, c.bytes);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.out;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(KvzNetTest, LobbyParametersAsTheGameReadsThem) {
  dir_.Write("lobby.txt",
             "GameParamName=netdemo\r\nMapSet=netdemo\r\nNumberOfPlayers=2\r\nLocalPlayerNickname=Ann\r\n"
             "LocalPlayerCreator=false\r\nPlayerID0=71\r\nPlayerID1=72\r\nPlayerIP0=10.0.0.1:6000\r\n"
             "PlayerIP1=10.0.0.2:6000\r\nPlayer0=a.tga\r\nPlayer1=b.tga\r\nPlayer2=c.tga\r\nTurnTime=3\r\n"
             "CombatMode=Normal\r\nTechLevel=Level1\r\nLocalPlayerTeamID=1\r\nLocalPlayerIslandID=2\r\n");
  const test::ToolRun run =
      test::RunTool("kvz-net", "lobby-params '" + dir_.Path("lobby.txt") + "' --own-address 10.0.0.2");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "own_address 10.0.0.2\nlobby_id 72\ngame_host 10.0.0.1\ncreator 0\nplayers 2\nnickname \"Ann\"\n"
            "island 2\nlogo0 \"a.tga\"\nlogo1 \"b.tga\"\nmission \"netdemo\"\nscenario \"netdemo\"\nalliance 1\n"
            "turnlimit 180\ncombat 1\ntech 1\nresult 1\n");
  // The count announces three parameters and the list gives two. The own address is still printed
  // before the result of 0.
  dir_.Write("short.txt", "ParameterCount=3\nParameter=1,2\n");
  const test::ToolRun refused =
      test::RunTool("kvz-net", "lobby-params '" + dir_.Path("short.txt") + "' --own-address 10.0.0.2");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "own_address 10.0.0.2\nresult 0\n");
}

}  // namespace
}  // namespace kvz
